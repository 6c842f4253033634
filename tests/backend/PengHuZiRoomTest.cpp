// Whole PengHuZi rooms on a game server of kind 324 over loopback TCP: a player whose client plays as
// the bot strategy would, and three server bots. The room is played to its final settlement with no
// message refused and its result kept in the history; a player who drops mid-hand comes back to the
// playing scene of the moment and plays on; a dissolve vote ends the room with the totals so far.
#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>

#include "RoomFixture.h"
#include "backend/game/penghuzi/PengHuZiBot.h"
#include "backend/game/penghuzi/PengHuZiHuXi.h"
#include "kernel/LvLog.h"

namespace rooms_test {
namespace {

using namespace NS_PengHuZi;
using backend::penghuzi::CPengHuZiBot;

// Counts the refusals the servers log while a test runs.
class CRefusalCounter {
public:
    CRefusalCounter() {
        m_previous = lvlog::SetLineHook([this](std::string_view line) {
            if (line.find("refused") != std::string_view::npos) {
                std::lock_guard lock(m_mutex);
                m_lines.emplace_back(line);
            }
            return false;
        });
    }
    ~CRefusalCounter() { lvlog::SetLineHook(m_previous); }
    std::vector<std::string> Lines() {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }

private:
    lvlog::LineHook m_previous;
    std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

// A client that answers its table the way a server bot does, through its own connection.
class CPlayingClient : public backend::IBotSeat {
public:
    CPlayingClient(GameClient& client, WORD wChairID)
        : m_client(client), m_wChairID(wChairID), m_bot(wChairID) {}

    WORD GetChairID() const override { return m_wChairID; }
    const backend::tagRoomInfo& GetRoomInfo() const override { return m_room; }
    void SendGameMessage(WORD wSubCmdID, std::span<const BYTE> data) override {
        m_client.Raw().Send(GF_GAME, wSubCmdID, Bytes(data.begin(), data.end()));
    }
    void SendFrameMessage(WORD wSubCmdID, std::span<const BYTE> data) override {
        m_client.Raw().Send(GF_FRAME, wSubCmdID, Bytes(data.begin(), data.end()));
    }

    // Plays until the stop condition holds after a record (true) or nothing comes for a while (false).
    bool PlayUntil(const std::function<bool(WORD wMain, WORD wSub, const Bytes& data)>& stop,
                   std::chrono::milliseconds quiet = 10s) {
        for (;;) {
            const ReadResult packet = m_client.Raw().ReadPacket(quiet);
            if (packet.kind != ReadResult::Packet) return false;
            if (packet.main != GF_FRAME && packet.main != GF_GAME) continue;
            Feed(packet.main, packet.sub, packet.data);
            if (stop(packet.main, packet.sub, packet.data)) return true;
        }
    }
    // Plays until a record for which stop holds arrives, and leaves that one unanswered (true), or
    // nothing comes for a while (false).
    bool PlayUntilUnanswered(const std::function<bool(WORD, WORD, const Bytes&)>& stop) {
        for (;;) {
            const ReadResult packet = m_client.Raw().ReadPacket(10s);
            if (packet.kind != ReadResult::Packet) return false;
            if (packet.main != GF_FRAME && packet.main != GF_GAME) continue;
            if (stop(packet.main, packet.sub, packet.data)) return true;
            Feed(packet.main, packet.sub, packet.data);
        }
    }
    // A record as if it had come over the connection.
    void Feed(WORD wMain, WORD wSub, const Bytes& data) {
        if (wMain == GF_GAME) ++m_nSeen[wSub];
        m_bot.OnTableMessage(wMain, wSub, data, *this);
    }
    int Seen(WORD wSub) const { return m_nSeen.count(wSub) ? m_nSeen.at(wSub) : 0; }
    const CPengHuZiBot& Bot() const { return m_bot; }

private:
    GameClient& m_client;
    WORD m_wChairID;
    backend::tagRoomInfo m_room;
    CPengHuZiBot m_bot;
    std::map<WORD, int> m_nSeen;
};

class PengHuZiRoomTest : public RoomFixture {
protected:
    void StartPengHuZi() {
        m_game.reset();
        backend::tagGameServerOptions options;
        options.Server = m_logon->Settings().GameServers.at(1);
        ASSERT_EQ(options.Server.wKindID, KIND_ID);
        options.Server.wPort = 0;
        options.wTableCount = 4;
        options.bBots = true;
        options.dwBotWaitMs = 0;
        options.dwBotThinkMs = 0;
        m_game = std::make_unique<CGameServer>(options, m_logon->Accounts(), m_logon->Rooms());
        ASSERT_TRUE(m_game->Start());
    }
    DWORD OpenPengHuZiRoom(const Account& owner, DWORD dwGames) {
        auto plaza = Plaza(owner);
        plaza->Send(backend::MDM_MB_ROOM, backend::SUB_MB_BUILD_ROOM,
                    BuildRoom(KIND_ID, owner.dwUserID, dwGames));
        const ReadResult reply = RoomReply(*plaza, backend::SUB_MB_BUILD_ROOM);
        return reply.sub == backend::SUB_MB_BUILD_ROOM && reply.data.size() >= 6 ? LE32(reply.data, 2) : 0;
    }
    std::unique_ptr<GameClient> LoggedOnHere(const Account& account) {
        auto client = std::make_unique<GameClient>(m_game->GetPort());
        XQJ::tagXLogonMobileArgs args;
        args.wKindID = KIND_ID;
        args.dwGameVersion = 0x07000000;
        args.wBehaviorFlags = 1;
        args.wPageTableCount = 12;
        args.dwUserID = account.dwUserID;
        args.pszPassword = account.strDigest.c_str();
        args.pszMachineID = u"MACHINE";
        client->Raw().Send(GR_LOGON, SUB_GR_LOGON_MOBILE, XQJ::MakeLogonMobile(args).message()->encode());
        client->Expect(GR_LOGON, SUB_GR_LOGON_FINISH);
        return client;
    }
    std::unique_ptr<GameClient> SeatedHere(const Account& account, DWORD dwRoom, WORD& wChairID) {
        auto client = LoggedOnHere(account);
        wChairID = client->Join(account, dwRoom, m_game->GetServerID()).wChairID;
        client->ExpectStatus(account.dwUserID, US_SIT);
        return client;
    }
    static bool Is(WORD wMain, WORD wSub, WORD wWantMain, WORD wWantSub) {
        return wMain == wWantMain && wSub == wWantSub;
    }
};

TEST_F(PengHuZiRoomTest, FourPlayABotRoomToTheFinalSettlementWithNothingRefused) {
    CRefusalCounter refusals;
    StartPengHuZi();
    const DWORD dwRoom = OpenPengHuZiRoom(m_alice, 9);
    ASSERT_NE(dwRoom, 0u);
    WORD wChair = 0;
    auto alice = SeatedHere(m_alice, dwRoom, wChair);
    CPlayingClient player(*alice, wChair);
    alice->SendGameOption();
    Bytes totals;
    int nFed = 0;  // wins on a thrown card: the thrower fed them
    ASSERT_TRUE(player.PlayUntil(
        [&](WORD wMain, WORD wSub, const Bytes& data) {
            if (Is(wMain, wSub, GF_GAME, GAME_END) && LE16(data, 40) != INVALID_CHAIR && data[80] == 0) {
                EXPECT_NE(LE16(data, 42), LE16(data, 40));
                ++nFed;
            }
            if (!Is(wMain, wSub, GF_GAME, TOTAL_SCORE)) return false;
            totals = data;
            return true;
        },
        20s))
        << "the room ends";
    EXPECT_EQ(player.Seen(GAME_START), 9);
    EXPECT_EQ(player.Seen(GAME_END), 9);
    EXPECT_GT(player.Seen(USER_HU_XI), 9);
    ASSERT_EQ(totals.size(), sizeof(CMD_S_TotalScore));
    std::int64_t nSum = 0, nWins = 0, nBanker = 0;
    for (WORD c = 0; c < GAME_PLAYER; ++c) {
        nSum += static_cast<std::int32_t>(LE32(totals, 66 + 4 * c));
        nWins += LE32(totals, 2 + 4 * c);
        nBanker += totals[82 + c];
    }
    EXPECT_EQ(nSum, 0) << "what one wins the others pay";
    EXPECT_LE(nWins, 9);
    std::int64_t nFeeds = 0;
    for (WORD c = 0; c < GAME_PLAYER; ++c)
        nFeeds += LE32(totals, 50 + 4 * c);
    EXPECT_EQ(nFeeds, nFed);
    EXPECT_EQ(nBanker, 9);
    EXPECT_TRUE(refusals.Lines().empty()) << refusals.Lines().front();

    EXPECT_TRUE(Eventually([&] { return RoomFinished(dwRoom); }));
    const auto history = m_logon->Accounts().RoomHistoryOfUser(m_alice.dwUserID, 0, 10);
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].dwRoomNumber, dwRoom);
    EXPECT_EQ(history[0].wKindID, KIND_ID);
    EXPECT_EQ(history[0].dwGameCount, 9u);
    EXPECT_EQ(history[0].lScore[wChair], static_cast<std::int32_t>(LE32(totals, 66 + 4 * wChair)));
}

// The seat records tell the table who is ready: each ready sends them again, with the ready byte of
// every chair whose player is ready, before the deal.
TEST_F(PengHuZiRoomTest, TheSeatRecordsTellTheTableWhoIsReady) {
    StartPengHuZi();
    const DWORD dwRoom = OpenPengHuZiRoom(m_alice, 9);
    WORD wChair = 0;
    auto alice = SeatedHere(m_alice, dwRoom, wChair);
    CPlayingClient player(*alice, wChair);
    alice->SendGameOption();
    std::vector<Bytes> seats;
    ASSERT_TRUE(player.PlayUntil([&](WORD wMain, WORD wSub, const Bytes& data) {
        if (Is(wMain, wSub, GF_GAME, USER_INFO)) seats.push_back(data);
        return Is(wMain, wSub, GF_GAME, GAME_START);
    }));
    ASSERT_GE(seats.size(), 2u) << "the seats on the view's option, and again on the own ready";
    auto Ready = [](const Bytes& record, WORD wSeat) {
        return record.at(wSeat * sizeof(tagRoomLeaveData) + offsetof(tagRoomLeaveData, cbReady));
    };
    EXPECT_EQ(Ready(seats.front(), wChair), 0) << "not ready while the view comes up";
    for (WORD c = 0; c < GAME_PLAYER; ++c) {
        EXPECT_EQ(seats.back().size(), GAME_PLAYER * sizeof(tagRoomLeaveData));
        EXPECT_EQ(Ready(seats.back(), c), 1) << "chair " << c;
    }
}

TEST_F(PengHuZiRoomTest, APlayerWhoDropsMidHandComesBackToThePlayingSceneAndPlaysOn) {
    CRefusalCounter refusals;
    StartPengHuZi();
    const DWORD dwRoom = OpenPengHuZiRoom(m_alice, 9);
    WORD wChair = 0;
    auto alice = SeatedHere(m_alice, dwRoom, wChair);
    BYTE cbHand[MAX_INDEX] = {};
    int nHandsEnded = 0;
    {
        CPlayingClient player(*alice, wChair);
        alice->SendGameOption();
        // Mid-hand, after the third card turned up in a hand, the player is asked to throw and
        // drops instead. Nothing at the table can move then until he throws: had he dropped at
        // any other moment, the bots' answers and the turn-ups made for him could end the hand
        // before he is back, depending on the deal and on how soon he is back.
        int nTurnUps = 0;
        ASSERT_TRUE(player.PlayUntilUnanswered([&](WORD wMain, WORD wSub, const Bytes& data) {
            if (wMain != GF_GAME) return false;
            if (wSub == GAME_START) nTurnUps = 0;
            if (wSub == SEND_CARD) ++nTurnUps;
            CMD_S_OutCardNotify notify{};
            if (wSub != OUT_CARD_NOTIFY || nTurnUps < 3 || data.size() != sizeof(notify)) return false;
            std::memcpy(&notify, data.data(), sizeof(notify));
            return notify.wCurrentUser == wChair && notify.bOutCard != 0;
        }));
        std::memcpy(cbHand, player.Bot().GetHandIndex(), MAX_INDEX);
        nHandsEnded = player.Seen(GAME_END);
        alice.reset();
    }
    auto back = LoggedOnHere(m_alice);
    back->SendGameOption();
    EXPECT_EQ(back->Expect(GF_FRAME, SUB_GF_GAME_STATUS), (Bytes{backend::GAME_STATUS_PLAY, 0}));
    const Bytes scene = back->Expect(GF_FRAME, SUB_GF_GAME_SCENE);
    ASSERT_EQ(scene.size(), sizeof(CMD_S_StatusPlay));
    CMD_S_StatusPlay play{};
    std::memcpy(&play, scene.data(), sizeof(play));
    const INT32 nRoomNumber = play.nRoomNumber, nPlayed = play.nPlayedCount;
    EXPECT_EQ(nRoomNumber, static_cast<INT32>(dwRoom));
    EXPECT_EQ(nPlayed, nHandsEnded);
    EXPECT_LE(play.cbLeftCardCount, 20);
    const WORD wCurrent = play.wCurrentUser;
    EXPECT_EQ(wCurrent, wChair) << "the hand waits for his throw";
    EXPECT_NE(play.cbMayOutCard, 0);
    // While away the hand waited for the player's throw: it is no bigger than it stood.
    int nBefore = 0, nNow = 0;
    for (int i = 0; i < MAX_INDEX; ++i) {
        nBefore += cbHand[i];
        nNow += play.cbCardIndex[i];
        EXPECT_LE(play.cbCardIndex[i], cbHand[i]) << "index " << i;
    }
    EXPECT_LE(nNow, nBefore);
    int nCards = play.cbLeftCardCount + nNow;
    for (WORD c = 0; c < GAME_PLAYER; ++c) {
        EXPECT_LE(play.cbWeaveCount[c], MAX_WEAVE);
        backend::penghuzi::tagWeaveItem weaves[MAX_WEAVE];
        std::memcpy(weaves, play.WeaveItemArray[c], sizeof(weaves));
        const INT32 nHuXi = play.nHuXi[c], nSeat = play.nSeatHuXi[c];
        EXPECT_EQ(nHuXi - nSeat, backend::penghuzi::WeavesHuXi(weaves, play.cbWeaveCount[c]))
            << "chair " << c;
        for (BYTE w = 0; w < play.cbWeaveCount[c]; ++w)
            nCards += weaves[w].cbCount;
        for (BYTE d = 0; d < MAX_DISCARD; ++d)
            nCards += play.cbDiscardCard[c][d] != 0;
    }
    EXPECT_LE(nCards, FULL_COUNT);

    // It plays on from the scene to the end of the hand, nothing refused.
    CPlayingClient again(*back, wChair);
    again.Feed(GF_FRAME, SUB_GF_GAME_STATUS, Bytes{backend::GAME_STATUS_PLAY, 0});
    again.Feed(GF_FRAME, SUB_GF_GAME_SCENE, scene);
    ASSERT_TRUE(again.PlayUntil(
        [&](WORD wMain, WORD wSub, const Bytes&) { return Is(wMain, wSub, GF_GAME, GAME_END); }));
    EXPECT_TRUE(refusals.Lines().empty()) << refusals.Lines().front();
}

TEST_F(PengHuZiRoomTest, ADissolveVoteEndsTheRoomWithTheTotalsSoFar) {
    StartPengHuZi();
    const DWORD dwRoom = OpenPengHuZiRoom(m_alice, 9);
    WORD wChair = 0;
    auto alice = SeatedHere(m_alice, dwRoom, wChair);
    CPlayingClient player(*alice, wChair);
    alice->SendGameOption();
    // The rounds' scores of the player, as the round ends tell them.
    std::int64_t nRounds = 0;
    auto score = [&](WORD wMain, WORD wSub, const Bytes& data) {
        if (Is(wMain, wSub, GF_GAME, GAME_END))
            nRounds += static_cast<std::int32_t>(LE32(data, 81 + 4 * wChair));
    };
    // One hand played, the second dealt: then the player applies.
    ASSERT_TRUE(player.PlayUntil([&](WORD wMain, WORD wSub, const Bytes& data) {
        score(wMain, wSub, data);
        return Is(wMain, wSub, GF_GAME, GAME_START) && player.Seen(GAME_START) == 2;
    }));
    const BYTE apply[] = {DISSOLVE_APPLY, static_cast<BYTE>(wChair), static_cast<BYTE>(wChair >> 8)};
    alice->Raw().Send(GF_GAME, C_ROOM_DISSOLVE, Bytes(apply, apply + 3));
    Bytes first, last, totals;
    ASSERT_TRUE(player.PlayUntil([&](WORD wMain, WORD wSub, const Bytes& data) {
        score(wMain, wSub, data);
        if (Is(wMain, wSub, GF_GAME, DISSOLVE_RESULT)) (first.empty() ? first : last) = data;
        if (Is(wMain, wSub, GF_GAME, TOTAL_SCORE)) totals = data;
        return !totals.empty();
    }));
    ASSERT_EQ(first.size(), sizeof(CMD_S_DissolveResult));
    EXPECT_EQ(first[2], 0) << "not dissolved yet";
    EXPECT_EQ(first[3], 1) << "a vote in progress";
    EXPECT_EQ(first[4 + wChair], VOTE_APPLIED);
    EXPECT_GT(static_cast<std::int32_t>(LE32(first, 8)), 290);
    ASSERT_EQ(last.size(), sizeof(CMD_S_DissolveResult));
    EXPECT_EQ(last[2], 1) << "dissolved once the three bots agreed";
    for (WORD c = 0; c < GAME_PLAYER; ++c)
        EXPECT_EQ(last[4 + c], c == wChair ? VOTE_APPLIED : VOTE_AGREED) << "chair " << c;
    ASSERT_EQ(totals.size(), sizeof(CMD_S_TotalScore));
    // The hand in progress at the vote is not counted: the total is the finished rounds' sum.
    EXPECT_GE(player.Seen(GAME_END), 1);
    EXPECT_EQ(static_cast<std::int32_t>(LE32(totals, 66 + 4 * wChair)), nRounds);
    EXPECT_TRUE(Eventually([&] { return RoomFinished(dwRoom); }));
    EXPECT_EQ(m_logon->Accounts().RoomHistoryOfUser(m_alice.dwUserID, 0, 10).size(), 1u);
}

}  // namespace
}  // namespace rooms_test
