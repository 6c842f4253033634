// The PengHuZi table handler against a table frame that records what it is told: the records of a
// hand byte by byte at their offsets, the scene records with the true state and every chair's hu-xi,
// the jin-bao form of USER_HU_XI, and client messages that the state does not allow: each refused,
// logged, counted and never applied.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "backend/game/penghuzi/PengHuZiTableHandler.h"
#include "kernel/LvLog.h"
#include "server/UserRecords.h"
#include "tests/backend/CardText.h"
#include "tests/backend/RecordingTableFrame.h"
#include "tests/backend/WireBytes.h"

namespace {

using namespace backend;
using namespace backend::penghuzi;
using namespace NS_PengHuZi;
using testing_net::Bytes;
using testing_net::LE16;
using testing_net::LE32;

using table_test::CRecordingFrame;
using table_test::tagSent;

tagRoomInfo Room() {
    tagRoomInfo room;
    room.dwRoomNumber = 345678;
    room.Rules.wKindID = KIND_ID;
    room.Rules.dwGameCount = 9;
    room.Rules.dwRule = 1;
    room.wMaxPlayers = GAME_PLAYER;
    room.dwOwnerID = 100;  // chair 0 banks the first hand
    room.Members = {100, 101, 102, 103};
    return room;
}

// The banker (chair 0) gets fifteen different cards and no win; chair 1 four kans of s1..s4 and a
// pair of s5: the wu-fu shape at the opening.
void Deck(BYTE cbDeck[FULL_COUNT]) {
    const std::vector<BYTE> deck = card_text::DeckStartingWith("s1 s2 s3 s4 s5 s6 s7 s8 s9 s10 b1 b2 b3 b4 b5");
    std::copy(deck.begin(), deck.end(), cbDeck);
}

// Everybody is ready: the first ready starts the hand.
struct CTableFixture {
    CRecordingFrame frame{Room(), US_READY};
    CPengHuZiTableHandler handler{Room(), Deck};
    CTableFixture() {
        handler.OnTableCreated(frame);
        handler.OnUserReady(0, {});
    }
};

TEST(PengHuZiTable, TheDealSendsFifteenToTheBankerFourteenToTheOthersAndTheHuXi) {
    CTableFixture f;
    const auto starts = f.frame.Of(GAME_START);
    ASSERT_EQ(starts.size(), GAME_PLAYER);
    for (const tagSent& s : starts) {
        ASSERT_EQ(s.data.size(), 19u);
        EXPECT_EQ(LE16(s.data, 0), 0) << "banker";
        EXPECT_EQ(LE16(s.data, 2), 0) << "current";
        const auto cards = std::count_if(s.data.begin() + 4, s.data.end(), [](BYTE b) { return b != 0; });
        EXPECT_EQ(cards, s.wChairID == 0 ? 15 : 14) << "chair " << s.wChairID;
        if (s.wChairID != 0) {
            EXPECT_EQ(s.data[18], 0);
        }
    }
    EXPECT_EQ(starts[0].data[4], 0x01);
    // Chair 1's kans, each to everybody; the seats' hu-xi after them; the jin-bao of the fourth.
    const auto weis = f.frame.Of(USER_WEI_CARD);
    ASSERT_GE(weis.size(), 4u);
    EXPECT_EQ(weis[0].wChairID, INVALID_CHAIR);
    EXPECT_EQ(weis[0].data, (Bytes{1, 0, 0x01}));
    const auto huxi = f.frame.Of(USER_HU_XI);
    ASSERT_FALSE(huxi.empty());
    for (const tagSent& s : huxi)
        ASSERT_EQ(s.data.size(), 35u);
    const auto jinbao =
        std::find_if(huxi.begin(), huxi.end(), [](const tagSent& s) { return s.data[16] != 0; });
    ASSERT_NE(jinbao, huxi.end());
    EXPECT_EQ(LE16(jinbao->data, 17), 1);
    EXPECT_EQ(LE32(huxi.back().data, 4), 12u) << "chair 1: four small kans";
    EXPECT_EQ(LE32(huxi.back().data, 19 + 4), 0u) << "nothing in the room yet";
    EXPECT_EQ(f.frame.Of(OUT_CARD_NOTIFY).back().data, (Bytes{1, 0, 0}));
}

TEST(PengHuZiTable, TheScenesCarryTheTrueState) {
    CTableFixture f;
    f.handler.OnGameOption(1, false);
    ASSERT_EQ(f.frame.Scenes().size(), 1u);
    const Bytes s = f.frame.Scenes()[0];
    ASSERT_EQ(s.size(), 319u);
    EXPECT_EQ(s[6], 0) << "room owner";
    EXPECT_EQ(LE32(s, 10), 345678u);
    EXPECT_EQ(LE32(s, 14), 9u);
    EXPECT_EQ(LE32(s, 18), 0u);
    EXPECT_EQ(LE32(s, 22), 1u);
    EXPECT_EQ(LE16(s, 39), 0) << "banker";
    EXPECT_EQ(LE16(s, 41), 0) << "current";
    EXPECT_EQ(s[44], 1) << "the banker is to throw";
    EXPECT_EQ(LE16(s, 45), INVALID_CHAIR);
    EXPECT_EQ(s[48], 23);
    int nHand = 0;
    for (int i = 0; i < MAX_INDEX; ++i)
        nHand += s[49 + i];
    EXPECT_EQ(nHand, 2) << "chair 1 keeps the pair of s5 in the hand";
    EXPECT_EQ(s[49 + 4], 2);
    EXPECT_EQ(s[73 + 1], 4) << "four weaves for chair 1";
    const std::size_t weave = 77 + 1 * 5 * 7;
    EXPECT_EQ(s[weave], WEAVE_WEI);
    EXPECT_EQ(s[weave + 1], 3);
    EXPECT_EQ(s[weave + 2], 0x01);
    EXPECT_EQ(s[286], 0) << "nothing offered";
    EXPECT_EQ(LE32(s, 287 + 4), 12u) << "hu-xi of chair 1";
    EXPECT_EQ(LE32(s, 303 + 4), 0u);

    // After the room's first hand the free scene counts it.
    ASSERT_TRUE(f.handler.OnGameMessage(1, C_OPERATE_CARD, Bytes{0, 0, 0, 0, 1}));
    f.handler.OnGameOption(2, false);
    const Bytes free = f.frame.Scenes().back();
    ASSERT_EQ(free.size(), 35u);
    EXPECT_EQ(LE32(free, 18), 1u);
    EXPECT_EQ(LE16(free, 4), 1) << "LianZhuang: the banker lost, the bank passes on";
}

TEST(PengHuZiTable, AWinEndsTheHandWithItsRecordScoresAndHuXi) {
    CTableFixture f;
    ASSERT_TRUE(f.handler.OnGameMessage(1, C_OPERATE_CARD, Bytes{0, 0, 0, 0, 1}));
    const auto ends = f.frame.Of(GAME_END);
    ASSERT_EQ(ends.size(), 1u);
    const Bytes& e = ends[0].data;
    ASSERT_EQ(e.size(), 141u);
    EXPECT_EQ(e[0], 0x05) << "the pair";
    EXPECT_EQ(LE16(e, 40), 1) << "wWinUser";
    EXPECT_EQ(LE16(e, 42), 1) << "wProvideUser: self-drawn";
    EXPECT_EQ(e[60 + HU_KIND_WU_FU], 1);
    EXPECT_EQ(e[80], 1) << "bDispatch";
    // Four small kans: 12 hu-xi at wu-fu's 3, doubled: 72 from each of the three others.
    EXPECT_EQ(static_cast<std::int32_t>(LE32(e, 81 + 4)), 216);
    EXPECT_EQ(static_cast<std::int32_t>(LE32(e, 81)), -72);
    const Bytes huxi = f.frame.Of(USER_HU_XI).back().data;
    EXPECT_EQ(LE32(huxi, 4), 216u);
    EXPECT_EQ(LE32(huxi, 19 + 4), 216u);
    const INT32 nWins = f.handler.GetTotals().nHuCount[1];
    EXPECT_EQ(nWins, 1);
    EXPECT_EQ(f.frame.GetPlayedCount(), 1u);
    EXPECT_FALSE(f.frame.bFinished);
}

TEST(PengHuZiTable, MessagesTheStateDoesNotAllowAreRefusedLoggedAndNeverApplied) {
    std::vector<std::string> lines;
    std::mutex mutex;
    const auto previous = lvlog::SetLineHook([&](std::string_view line) {
        std::lock_guard lock(mutex);
        lines.emplace_back(line);
        return false;
    });
    struct Case {
        const char* what;
        WORD wChair;
        WORD wSub;
        Bytes data;
        const char* why;
    };
    const Case cases[] = {
        {"throw of no size", 0, C_OUT_CARD, {}, "wrong size"},
        {"throw of two bytes", 0, C_OUT_CARD, {0x01, 0x01}, "wrong size"},
        {"throw out of turn", 1, C_OUT_CARD, {0x05}, "throw out of turn"},
        {"throw of a byte that is no card", 0, C_OUT_CARD, {0x0B}, "no card"},
        {"throw of a card not held", 0, C_OUT_CARD, {0x16}, "not held"},
        {"operation of four bytes", 0, C_OPERATE_CARD, {0, 0, 0, 0x20}, "wrong size"},
        {"peng with nothing offered", 0, C_OPERATE_CARD, {0, 0, 0, 0x20, 0}, "nothing offered"},
        {"hu with nothing offered", 2, C_OPERATE_CARD, {0, 0, 0, 0x40, 0}, "nothing offered"},
        {"wu-fu not on offer", 2, C_OPERATE_CARD, {0, 0, 0, 0, 1}, "wu-fu not on offer"},
        {"wu-fu with an operation", 1, C_OPERATE_CARD, {0, 0, 0, 0x40, 1}, "other bytes"},
        {"wu-fu with a chi kind", 1, C_OPERATE_CARD, {0x10, 0, 0, 0, 1}, "other bytes"},
        {"a wu-fu byte of 2", 1, C_OPERATE_CARD, {0, 0, 0, 0, 2}, "other bytes"},
        {"continue with a body", 0, C_CONTINUE_CARD, {0}, "wrong size"},
        {"continue while the banker is to throw", 0, C_CONTINUE_CARD, {}, "continue out of turn"},
        {"dissolve for another chair", 0, C_ROOM_DISSOLVE, {3, 1, 0}, "another chair"},
        {"agree with no vote", 0, C_ROOM_DISSOLVE, {4, 0, 0}, "no vote"},
        {"unknown dissolve action", 0, C_ROOM_DISSOLVE, {9, 0, 0}, "unknown dissolve action"},
        {"dissolve of two bytes", 0, C_ROOM_DISSOLVE, {3, 0}, "wrong size"},
        {"quick chat of the wrong size", 0, C_USER_CHAT, {1, 2, 3}, "wrong size"},
        {"unknown command", 0, 9, {}, "unknown command"},
        {"no such chair", 7, C_OUT_CARD, {0x01}, "no chair"},
    };
    CTableFixture f;
    for (const Case& c : cases) {
        const std::size_t nSent = f.frame.sent.size();
        const std::uint64_t qwRefused = f.handler.GetRefusedCount();
        const auto phase = f.handler.GetHand().GetPhase();
        Bytes hand(f.handler.GetHand().GetHandIndex(0), f.handler.GetHand().GetHandIndex(0) + MAX_INDEX);
        EXPECT_FALSE(f.handler.OnGameMessage(c.wChair, c.wSub, c.data)) << c.what;
        EXPECT_EQ(f.handler.GetRefusedCount(), qwRefused + 1) << c.what;
        EXPECT_EQ(f.frame.sent.size(), nSent) << c.what << ": nothing is sent";
        EXPECT_EQ(f.handler.GetHand().GetPhase(), phase) << c.what;
        EXPECT_EQ(Bytes(f.handler.GetHand().GetHandIndex(0), f.handler.GetHand().GetHandIndex(0) + MAX_INDEX),
                  hand)
            << c.what;
        std::lock_guard lock(mutex);
        ASSERT_FALSE(lines.empty()) << c.what;
        EXPECT_NE(lines.back().find("qlog: penghuzi room 345678: chair"), std::string::npos) << lines.back();
        EXPECT_NE(lines.back().find("refused"), std::string::npos) << lines.back();
        EXPECT_NE(lines.back().find(c.why), std::string::npos) << c.what << ": " << lines.back();
    }
    // The moves the state allows still go through.
    EXPECT_TRUE(f.handler.OnGameMessage(0, C_OUT_CARD, Bytes{0x16 - 1}));
    EXPECT_EQ(f.frame.Of(OUT_CARD).back().data, (Bytes{0, 0, 0x15}));
    lvlog::SetLineHook(previous);
}

TEST(PengHuZiTable, TheRoomEndsAfterItsLastHandWithTheTotals) {
    tagRoomInfo room = Room();
    room.Rules.dwGameCount = 1;
    CRecordingFrame frame(room, US_READY);
    CPengHuZiTableHandler handler(room, Deck);
    handler.OnTableCreated(frame);
    handler.OnUserReady(0, {});
    ASSERT_TRUE(handler.OnGameMessage(1, C_OPERATE_CARD, Bytes{0, 0, 0, 0, 1}));
    const auto totals = frame.Of(TOTAL_SCORE);
    ASSERT_EQ(totals.size(), 1u);
    const Bytes& t = totals[0].data;
    ASSERT_EQ(t.size(), 86u);
    EXPECT_EQ(LE32(t, 2 + 4), 1u) << "one win for chair 1";
    EXPECT_EQ(static_cast<std::int32_t>(LE32(t, 66 + 4)), 216);
    EXPECT_EQ(static_cast<std::int32_t>(LE32(t, 66 + 8)), -72);
    EXPECT_EQ(t[82], 1) << "chair 0 banked once";
    EXPECT_TRUE(frame.bFinished);
    EXPECT_TRUE(handler.IsRoomOver());
    EXPECT_FALSE(handler.OnGameMessage(0, C_OUT_CARD, Bytes{0x01}));
}

}  // namespace
