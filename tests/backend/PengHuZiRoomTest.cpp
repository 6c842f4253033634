// Whole PengHuZi rooms on a game server of kind 324 over loopback TCP: a player whose client plays as
// the bot strategy would, and three server bots. The room is played to its final settlement with no
// message refused and its result kept in the history; a player who drops mid-hand comes back to the
// playing scene of the moment and plays on; a dissolve vote ends the room with the totals so far.
#include <cstddef>
#include <cstring>
#include <vector>

#include "BotPlayer.h"
#include "RoomFixture.h"
#include "backend/game/penghuzi/PengHuZiBot.h"
#include "backend/game/penghuzi/PengHuZiHuXi.h"
#include "kernel/LvLog.h"

namespace rooms_test {
namespace {

using namespace NS_PengHuZi;
using backend::penghuzi::CPengHuZiBot;

using CPlayingClient = CBotPlayer<CPengHuZiBot>;

class PengHuZiRoomTest : public RoomFixture {
protected:
    void StartPengHuZi() {
        StartGame({.bBots = true, .dwBotWaitMs = 0, .dwBotThinkMs = 0, .wTableCount = 4}, {}, {}, KIND_ID);
    }
    // Logged on, joined and seated; the chair in wChairID.
    std::unique_ptr<CPlayingClient> SeatedPlayer(const Account& account, DWORD dwRoom, WORD& wChairID) {
        auto client = Seated(account, dwRoom, &wChairID);
        return std::make_unique<CPlayingClient>(std::move(client), wChairID);
    }
    static bool Is(WORD wMain, WORD wSub, WORD wWantMain, WORD wWantSub) {
        return wMain == wWantMain && wSub == wWantSub;
    }
};

TEST_F(PengHuZiRoomTest, FourPlayABotRoomToTheFinalSettlementWithNothingRefused) {
    CLogLines refusals({"refused"});  // what the servers refuse while the test runs
    StartPengHuZi();
    const DWORD dwRoom = OpenRoom(m_alice, 9);
    ASSERT_NE(dwRoom, 0u);
    WORD wChair = 0;
    auto player = SeatedPlayer(m_alice, dwRoom, wChair);
    player->Client().SendGameOption();
    Bytes totals;
    int nFed = 0;  // wins on a thrown card: the thrower fed them
    ASSERT_TRUE(player->PlayUntil(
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
    EXPECT_EQ(player->Seen(GAME_START), 9);
    EXPECT_EQ(player->Seen(GAME_END), 9);
    EXPECT_GT(player->Seen(USER_HU_XI), 9);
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
    const DWORD dwRoom = OpenRoom(m_alice, 9);
    WORD wChair = 0;
    auto player = SeatedPlayer(m_alice, dwRoom, wChair);
    player->Client().SendGameOption();
    std::vector<Bytes> seats;
    ASSERT_TRUE(player->PlayUntil([&](WORD wMain, WORD wSub, const Bytes& data) {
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
    CLogLines refusals({"refused"});  // what the servers refuse while the test runs
    StartPengHuZi();
    const DWORD dwRoom = OpenRoom(m_alice, 9);
    WORD wChair = 0;
    auto player = SeatedPlayer(m_alice, dwRoom, wChair);
    BYTE cbHand[MAX_INDEX] = {};
    int nHandsEnded = 0;
    {
        player->Client().SendGameOption();
        // Mid-hand, after the third card turned up in a hand, the player is asked to throw and
        // drops instead. Nothing at the table can move then until he throws: had he dropped at
        // any other moment, the bots' answers and the turn-ups made for him could end the hand
        // before he is back, depending on the deal and on how soon he is back.
        int nTurnUps = 0;
        ASSERT_TRUE(player->PlayUntilUnanswered([&](WORD wMain, WORD wSub, const Bytes& data) {
            if (wMain != GF_GAME) return false;
            if (wSub == GAME_START) nTurnUps = 0;
            if (wSub == SEND_CARD) ++nTurnUps;
            CMD_S_OutCardNotify notify{};
            if (wSub != OUT_CARD_NOTIFY || nTurnUps < 3 || data.size() != sizeof(notify)) return false;
            std::memcpy(&notify, data.data(), sizeof(notify));
            return notify.wCurrentUser == wChair && notify.bOutCard != 0;
        }));
        std::memcpy(cbHand, player->GetBot().GetHandIndex(), MAX_INDEX);
        nHandsEnded = player->Seen(GAME_END);
        player.reset();  // the connection drops
    }
    auto back = LoggedOn(m_alice);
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
    CPlayingClient again(std::move(back), wChair);
    again.Feed(GF_FRAME, SUB_GF_GAME_STATUS, Bytes{backend::GAME_STATUS_PLAY, 0});
    again.Feed(GF_FRAME, SUB_GF_GAME_SCENE, scene);
    ASSERT_TRUE(again.PlayUntil(
        [&](WORD wMain, WORD wSub, const Bytes&) { return Is(wMain, wSub, GF_GAME, GAME_END); }));
    EXPECT_TRUE(refusals.Lines().empty()) << refusals.Lines().front();
}

TEST_F(PengHuZiRoomTest, ADissolveVoteEndsTheRoomWithTheTotalsSoFar) {
    StartPengHuZi();
    const DWORD dwRoom = OpenRoom(m_alice, 9);
    WORD wChair = 0;
    auto player = SeatedPlayer(m_alice, dwRoom, wChair);
    player->Client().SendGameOption();
    // The rounds' scores of the player, as the round ends tell them.
    std::int64_t nRounds = 0;
    auto score = [&](WORD wMain, WORD wSub, const Bytes& data) {
        if (Is(wMain, wSub, GF_GAME, GAME_END))
            nRounds += static_cast<std::int32_t>(LE32(data, 81 + 4 * wChair));
    };
    // One hand played, the second dealt: then the player applies.
    ASSERT_TRUE(player->PlayUntil([&](WORD wMain, WORD wSub, const Bytes& data) {
        score(wMain, wSub, data);
        return Is(wMain, wSub, GF_GAME, GAME_START) && player->Seen(GAME_START) == 2;
    }));
    const BYTE apply[] = {DISSOLVE_APPLY, static_cast<BYTE>(wChair), static_cast<BYTE>(wChair >> 8)};
    player->Client().Raw().Send(GF_GAME, C_ROOM_DISSOLVE, Bytes(apply, apply + 3));
    Bytes first, last, totals;
    ASSERT_TRUE(player->PlayUntil([&](WORD wMain, WORD wSub, const Bytes& data) {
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
    EXPECT_GE(player->Seen(GAME_END), 1);
    EXPECT_EQ(static_cast<std::int32_t>(LE32(totals, 66 + 4 * wChair)), nRounds);
    EXPECT_TRUE(Eventually([&] { return RoomFinished(dwRoom); }));
    EXPECT_EQ(m_logon->Accounts().RoomHistoryOfUser(m_alice.dwUserID, 0, 10).size(), 1u);
}

}  // namespace
}  // namespace rooms_test
