// Replays of both games: a hand the bots play on the game's own table handler (fuzz/BotTable.h) is
// recorded as the servers record it; one view is given chair 0's records as the kernel hands them
// over (the live hand), and the replay plays the same hand in a table of its own. Both end on the same
// picture with the same scores; stepping back rebuilds the view to exactly what watching step by step
// shows; every chair's hand shows face up. A replay file that is damaged or cut short is refused with
// a clear reason, never read past its end. Pictures go to test-artefacts/replay/.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <span>

#include "fuzz/BotTable.h"
#include "games/table/ReplayTable.h"
#include "tests/table/PictureCompare.h"
#include "tests/table/TableGames.h"
#include "zipai/ReplayFile.h"

namespace {

using NS_ZiPaiTable::CReplayTable;
using tabletest::PaoHuZi;
using tabletest::PengHuZi;

constexpr std::uint32_t kSeed = 20270105;

template <class Game>
class ReplayTableTest : public tabletest::TableTest<Game> {
protected:
    static constexpr WORD N = Game::CHAIRS;
    engine::Size FrameSize() const override { return engine::Size(1920, 1080); }
    static WORD Kind() { return N == 3 ? backend::KIND_PAOHUZI : backend::KIND_PENGHUZI; }

    void SetUp() override {
        tabletest::TableTest<Game>::SetUp();
        NS_PaoHuZ::RegisterPaoHuZEngine();
        NS_PengHuZi::RegisterPengHuZiEngine();
    }

    // One hand of the bots, from the deal to the round end: chair 0's records, and the replay.
    void PlayHand() {
        fuzz_support::Table table(Kind(), kSeed);
        BYTE cbStatus = 0;
        table.SetTap([&](WORD wChair, WORD wMain, WORD wSub, std::span<const BYTE> data) {
            if (wChair != 0 || !table.Replays().empty()) return;
            if (wMain == GF_FRAME && wSub == SUB_GF_GAME_STATUS && !data.empty()) cbStatus = data[0];
            if (wMain == GF_FRAME && wSub == SUB_GF_GAME_SCENE)
                m_live.push_back({true, cbStatus, std::vector<BYTE>(data.begin(), data.end())});
            if (wMain == GF_GAME)
                m_live.push_back({false, wSub, std::vector<BYTE>(data.begin(), data.end())});
        });
        ASSERT_TRUE(table.PlayHands(1)) << "the hand did not end";
        std::string error;
        ASSERT_TRUE(zipai::ReadReplay(table.Replays()[0], m_replay, &error)) << error;
        m_bytes = table.Replays()[0];
    }

    // The live view: the seats as the game server names the bots' chairs, then chair 0's records.
    void PlayLive() {
        std::vector<BYTE> seats;
        for (WORD c = 0; c < N; ++c) {
            const zipai::tagReplaySeat& player = m_replay.seats.at(c);
            this->kernel.Seat(c, player.dwUserID, player.cbGender);
            typename Game::Seat seat{};
            seat.cbOccupied = 1;
            TCHAR szName[32] = {};
            std::copy(player.strNickName.begin(), player.strNickName.end(), szName);
            std::memcpy(reinterpret_cast<BYTE*>(&seat) + offsetof(typename Game::Seat, szNickName), szName,
                        sizeof(szName));
            seat.cbGender = player.cbGender;
            seat.dwUserID = player.dwUserID;
            seat.dwGameID = player.dwGameID;
            const auto bytes = tabletest::Bytes(seat);
            seats.insert(seats.end(), bytes.begin(), bytes.end());
        }
        this->game(NS_ZiPaiTable::USER_INFO, seats);
        for (const Live& record : m_live) {
            if (record.bScene)
                this->scene_(static_cast<BYTE>(record.wCode), record.data);
            else
                this->game(record.wCode, record.data);
            if (!record.bScene && record.wCode == NS_ZiPaiTable::GAME_START) this->pView->finishDeal();
        }
    }

    // The replay's table in place of the live view.
    CReplayTable* ShowReplay() {
        CReplayTable* pReplay = CReplayTable::create(m_replay, 0, [this] { ++m_nLeft; });
        if (pReplay == nullptr) return nullptr;
        this->pView->removeFromParent();
        this->scene->addChild(pReplay, 10);
        engine::testing::step(0.0f);
        return pReplay;
    }

    std::string Shoot(const std::string& strName) {
        CReplayTable::settleAnimations();
        engine::testing::step(0.0f);
        // The clock shows the time of day: a fixed one keeps the pictures comparable.
        if (auto* pClock = dynamic_cast<engine::ui::Text*>(this->find("Text_Time")))
            pClock->setString("6/18 12:00");
        engine::testing::step(0.0f);
        const std::string strPath = tabletest::ArtefactDir("replay") + Game::NAME + "-" + strName + ".png";
        EXPECT_TRUE(engine::testing::screenshot(strPath));
        return strPath;
    }
    std::string Diff(const std::string& strName) const {
        return tabletest::ArtefactDir("replay") + Game::NAME + "-" + strName + ".diff.png";
    }

    // The round end's scores of the records to chair 0.
    static std::vector<std::int32_t> Scores(const std::vector<BYTE>& end) {
        typename Game::GameEnd record{};
        EXPECT_EQ(end.size(), sizeof(record));
        std::memcpy(&record, end.data(), std::min(end.size(), sizeof(record)));
        std::vector<std::int32_t> scores;
        for (WORD c = 0; c < N; ++c)
            scores.push_back(+record.lGameScore[c]);  // a packed field, copied
        return scores;
    }

    struct Live {
        bool bScene;
        WORD wCode;
        std::vector<BYTE> data;
    };
    std::vector<Live> m_live;
    zipai::tagHandReplay m_replay;
    std::vector<BYTE> m_bytes;
    int m_nLeft = 0;
};

using Games = ::testing::Types<PaoHuZi, PengHuZi>;
TYPED_TEST_SUITE(ReplayTableTest, Games);

TYPED_TEST(ReplayTableTest, ARecordedHandEndsAsTheLiveHandDidWithItsScores) {
    ASSERT_NO_FATAL_FAILURE(this->PlayHand());
    ASSERT_NO_FATAL_FAILURE(this->PlayLive());
    const std::string live = this->Shoot("live-end");
    const auto liveEnd = std::find_if(this->m_live.rbegin(), this->m_live.rend(), [](const auto& r) {
        return !r.bScene && r.wCode == NS_ZiPaiTable::GAME_END;
    });
    ASSERT_NE(liveEnd, this->m_live.rend());
    const std::vector<std::int32_t> liveScores = this->Scores(liveEnd->data);

    CReplayTable* pReplay = this->ShowReplay();
    ASSERT_NE(pReplay, nullptr);
    pReplay->seek(pReplay->stepCount());
    EXPECT_EQ(pReplay->position(), pReplay->stepCount());
    // The hand ends in the round end, as the live hand did, with the same scores.
    const auto last = std::find_if(this->m_replay.records.rbegin(), this->m_replay.records.rend(),
                                   [](const auto& r) { return r.wCode == NS_ZiPaiTable::GAME_END; });
    ASSERT_NE(last, this->m_replay.records.rend());
    EXPECT_EQ(this->Scores(last->data), liveScores);
    EXPECT_TRUE(tabletest::Visible(pReplay->view()->getRoundEndPanel()));
    pReplay->setOverlayVisible(false);
    const std::string replayed = this->Shoot("replay-end");
    EXPECT_EQ(tabletest::ComparePictures(live, replayed, this->Diff("replay-end")), "");
    pReplay->setOverlayVisible(true);
    this->Shoot("replay-end-with-controls");
}

TYPED_TEST(ReplayTableTest, SteppingBackRebuildsWhatWatchingStepByStepShows) {
    ASSERT_NO_FATAL_FAILURE(this->PlayHand());
    CReplayTable* pReplay = this->ShowReplay();
    ASSERT_NE(pReplay, nullptr);
    const int nMiddle = pReplay->stepCount() / 2;
    ASSERT_GT(nMiddle, 4);
    // Watched one action at a time, each given two seconds (the card on show pulses every two
    // seconds: the pictures meet at the same moment of its pulse).
    while (pReplay->position() < nMiddle) {
        pReplay->stepForward();
        engine::testing::stepFor(2.0f, 0.1f);
    }
    const std::string watched = this->Shoot("middle-watched");
    // From the end, back one action at a time (with the buttons).
    pReplay->seek(pReplay->stepCount());
    auto* pBack = this->find("Button_replayBack");
    ASSERT_NE(pBack, nullptr);
    for (int n = pReplay->stepCount(); n > nMiddle; --n)
        this->tapWidget(pBack);
    EXPECT_EQ(pReplay->position(), nMiddle);
    const std::string rebuilt = this->Shoot("middle-rebuilt");
    EXPECT_EQ(tabletest::ComparePictures(watched, rebuilt, this->Diff("middle-rebuilt")), "");

    // Every other chair's hand is face up beside its seat: a card picture for each card.
    const auto& hands = pReplay->handsShown();
    ASSERT_EQ(hands.size(), TestFixture::N);
    std::size_t nOthers = 0;
    for (WORD c = 1; c < TestFixture::N; ++c)
        for (BYTE n : hands[c])
            nOthers += n;
    EXPECT_GT(nOthers, 0u);
    ASSERT_NE(pReplay->handsNode(), nullptr);
    EXPECT_EQ(pReplay->handsNode()->getChildrenCount(), nOthers);
}

TYPED_TEST(ReplayTableTest, PlayPausesAtTheEndAndTheControlsSayWhereItStands) {
    ASSERT_NO_FATAL_FAILURE(this->PlayHand());
    CReplayTable* pReplay = this->ShowReplay();
    ASSERT_NE(pReplay, nullptr);
    EXPECT_FALSE(pReplay->isPlaying());
    this->tapWidget(this->find("Button_replaySpeed"));
    this->tapWidget(this->find("Button_replaySpeed"));
    EXPECT_EQ(pReplay->speed(), 4);
    this->tapWidget(this->find("Button_replayPlay"));
    EXPECT_TRUE(pReplay->isPlaying());
    auto* pPlay = dynamic_cast<engine::ui::Button*>(this->find("Button_replayPlay"));
    ASSERT_NE(pPlay, nullptr);
    EXPECT_EQ(pPlay->getTitleText(), "暂停");
    this->Shoot("playing");
    // At x4 no wait is longer than half a second.
    for (int i = 0; i < 4 * pReplay->stepCount() && pReplay->isPlaying(); ++i)
        engine::testing::step(0.125f);
    EXPECT_FALSE(pReplay->isPlaying());
    EXPECT_EQ(pReplay->position(), pReplay->stepCount());
    EXPECT_EQ(tabletest::TextOf(this->find("Text_replayStep")),
              std::to_string(pReplay->stepCount()) + " / " + std::to_string(pReplay->stepCount()));
    EXPECT_EQ(tabletest::TextOf(this->find("Text_replayHand")), "回放 第1局");
    this->tapWidget(this->find("Button_replayLeave"));
    engine::testing::step(0.0f);
    EXPECT_EQ(this->m_nLeft, 1);
}

// The engine pauses a node that leaves the screen (a scene going, a transition): a replay playing
// then stands still until it is resumed.
TYPED_TEST(ReplayTableTest, APausedTableStandsStillWhilePlaying) {
    ASSERT_NO_FATAL_FAILURE(this->PlayHand());
    CReplayTable* pReplay = this->ShowReplay();
    ASSERT_NE(pReplay, nullptr);
    pReplay->play();
    engine::Node* pNode = pReplay;
    pNode->pause();
    engine::testing::stepFor(5.0f, 0.1f);
    EXPECT_EQ(pReplay->position(), 1) << "it went on while the engine had paused it";
    EXPECT_TRUE(pReplay->isPlaying());
    pNode->resume();
    engine::testing::stepFor(5.0f, 0.1f);
    EXPECT_GT(pReplay->position(), 1);
}

// ---- the file

TEST(ReplayFileTest, AWholeReplayReadsBackAsItWasWritten) {
    fuzz_support::Table table(backend::KIND_PAOHUZI, kSeed);
    ASSERT_TRUE(table.PlayHands(1));
    const std::vector<BYTE>& bytes = table.Replays()[0];
    // Kept beside the pictures: a file `tarnwick --replay` shows.
    std::ofstream(tabletest::ArtefactDir("replay") + "paohuzi-hand1.replay", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    zipai::tagHandReplay replay;
    std::string error;
    ASSERT_TRUE(zipai::ReadReplay(bytes, replay, &error)) << error;
    EXPECT_EQ(zipai::WriteReplay(replay), bytes);
    EXPECT_EQ(replay.wKindID, backend::KIND_PAOHUZI);
    EXPECT_EQ(replay.wHandNumber, 1);
    EXPECT_EQ(replay.strTime.size(), 19u);
    // Every chair's hand is known after the deal: 20 cards, and 21 for the banker.
    const auto deal = std::find_if(replay.records.begin(), replay.records.end(),
                                   [](const auto& r) { return r.wCode == NS_ZiPaiTable::GAME_START; });
    ASSERT_NE(deal, replay.records.end());
    ASSERT_EQ(deal->hands.size(), 3u);
    int nCards = 0;
    for (const auto& hand : deal->hands)
        for (BYTE n : hand)
            nCards += n;
    EXPECT_EQ(nCards, 3 * 20 + 1);

    // Damaged and cut short: each refused with its reason.
    auto flipped = [&](std::size_t at) {
        std::vector<BYTE> damaged = bytes;
        damaged[at] ^= 0x40;
        return damaged;
    };
    auto cut = [&](std::size_t n) {
        return std::vector<BYTE>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
    };
    std::vector<BYTE> newer = bytes;
    newer[4] = 9;
    std::vector<BYTE> longer = bytes;
    longer.push_back(0);
    const struct {
        const char* pszCase;
        std::vector<BYTE> bytes;
        const char* pszReason;
    } cases[] = {
        {"empty", {}, "not a replay"},
        {"another file", {'P', 'K', 3, 4, 0, 0, 0, 0, 0, 0, 0, 0}, "not a replay"},
        {"a later version", newer, "version 9"},
        {"the magic alone", cut(6), "cut short"},
        {"cut in the header", cut(20), "damaged or cut short"},
        {"cut in the middle", cut(bytes.size() / 2), "damaged or cut short"},
        {"the check sum gone", cut(bytes.size() - 4), "damaged or cut short"},
        {"a byte after the end", longer, "damaged or cut short"},
        {"a record's byte changed", flipped(bytes.size() / 2), "damaged"},
        {"too large", std::vector<BYTE>(zipai::REPLAY_MAX_BYTES + 1, 'T'), "larger than"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszCase);
        zipai::tagHandReplay out;
        out.wKindID = 1;
        std::string reason;
        EXPECT_FALSE(zipai::ReadReplay(c.bytes, out, &reason));
        EXPECT_NE(reason.find(c.pszReason), std::string::npos) << reason;
        EXPECT_EQ(out, zipai::tagHandReplay{}) << "nothing half read is left";
    }
}

// The replays of whole rooms stay small: a room of 18 hands far under a megabyte.
TEST(ReplayFileTest, TheHandsOfARoomStayFarUnderAMegabyte) {
    for (WORD wKind : {backend::KIND_PAOHUZI, backend::KIND_PENGHUZI}) {
        fuzz_support::Table table(wKind, kSeed);
        ASSERT_TRUE(table.PlayHands(9)) << wKind;
        std::size_t nLargest = 0, nRoom = 0;
        for (const auto& replay : table.Replays()) {
            nLargest = std::max(nLargest, replay.size());
            nRoom += replay.size();
        }
        std::printf("replays of kind %u: %zu bytes for 9 hands, the largest hand %zu\n", wKind, nRoom, nLargest);
        EXPECT_LT(18 * nLargest, 1024u * 1024 / 4) << "18 hands as large as the largest";
    }
}

// What the check sum cannot see is still checked: a record for a chair the table has not, a kind no
// replay has, counts beyond their bounds.
TEST(ReplayFileTest, AWellFormedFileThatSaysWhatCannotBeIsRefused) {
    zipai::tagHandReplay replay;
    replay.wKindID = backend::KIND_PAOHUZI;
    replay.seats.resize(3);
    replay.records.push_back({0, 5, zipai::ReplayRecordKind::Game, 100, {1, 2, 3}, {}});
    std::string reason;
    zipai::tagHandReplay out;
    EXPECT_FALSE(zipai::ReadReplay(zipai::WriteReplay(replay), out, &reason));
    EXPECT_NE(reason.find("no chair"), std::string::npos) << reason;
    replay.records[0].wChairID = INVALID_CHAIR;
    replay.records[0].kind = static_cast<zipai::ReplayRecordKind>(7);
    EXPECT_FALSE(zipai::ReadReplay(zipai::WriteReplay(replay), out, &reason));
    EXPECT_NE(reason.find("no known kind"), std::string::npos) << reason;
    replay.records[0].kind = zipai::ReplayRecordKind::Scene;
    EXPECT_TRUE(zipai::ReadReplay(zipai::WriteReplay(replay), out, &reason)) << reason;
    EXPECT_EQ(out, replay);
    replay.seats.clear();
    EXPECT_FALSE(zipai::ReadReplay(zipai::WriteReplay(replay), out, &reason));
    EXPECT_NE(reason.find("0 chairs"), std::string::npos) << reason;
}

}  // namespace
