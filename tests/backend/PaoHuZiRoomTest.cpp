// Whole PaoHuZi rooms against the reference servers over loopback TCP, with the kind's own table
// handler and bots: a room of 9 hands that three bots play to the final settlement (one of them plays
// through a real client connection), a player who drops mid-hand and comes back into the hand where
// it stood, and a dissolve vote in a bot room. Refusals are counted from the server's log.
#include <cstring>

#include "BotPlayer.h"
#include "RoomFixture.h"
#include "backend/game/paohuzi/PaoHuZiBot.h"
#include "zipai/paohuzi/CMD_PaoHuZ.h"
#include "kernel/LvLog.h"

namespace rooms_test {
namespace {

using backend::paohuzi::CPaoHuZiBot;
using backend::BotLevel;
using backend::BotStrategyFactoryOfKind;
using backend::KIND_PAOHUZI;
namespace phz = NS_PaoHuZ;
using phz::INT32;

template <class T>
T Record(const Bytes& data) {
    T record{};
    EXPECT_EQ(data.size(), sizeof(T));
    std::memcpy(&record, data.data(), std::min(sizeof(T), data.size()));
    return record;
}
template <class T>
Bytes AsBytes(const T& record) {
    Bytes b(sizeof(T));
    std::memcpy(b.data(), &record, sizeof(T));
    return b;
}

using CClientPlayer = CBotPlayer<CPaoHuZiBot>;

class PaoHuZiRoomTest : public RoomFixture {
protected:
    void SetUp() override {
        m_refused = std::make_unique<CLogLines>(TableRefusalWords());
        RoomFixture::SetUp();
    }
    void TearDown() override {
        m_players.clear();
        RoomFixture::TearDown();
        m_refused.reset();
    }
    std::size_t Refused() { return m_refused->Count(); }

    CClientPlayer& Join(const Account& account, DWORD dwRoom) {
        WORD wChairID = INVALID_CHAIR;
        auto client = Seated(account, dwRoom, &wChairID);
        client->SendGameOption();
        m_players.push_back(std::make_unique<CClientPlayer>(std::move(client), wChairID));
        return *m_players.back();
    }
    // Every player reads in turn until the condition holds for a packet; that packet reaches the
    // player's strategy too unless bDeliverLast is false.
    using Until = std::function<bool(const ReadResult&, CClientPlayer&)>;
    bool PlayUntil(const Until& until, bool bDeliverLast = true, std::chrono::seconds timeout = 60s) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            for (auto& player : m_players) {
                const ReadResult packet = player->Read(2ms);
                if (packet.kind != ReadResult::Packet) continue;
                const bool bDone = until(packet, *player);
                if (!bDone || bDeliverLast) player->Deliver(packet);
                if (bDone) return true;
            }
        }
        return false;
    }

    std::unique_ptr<CLogLines> m_refused;
    std::vector<std::unique_ptr<CClientPlayer>> m_players;
};

TEST_F(PaoHuZiRoomTest, ThreeBotsPlayANineHandRoomToTheFinalSettlement) {
    StartGame({.bBots = true, .dwBotWaitMs = 0, .dwBotThinkMs = 0});
    const DWORD dwRoom = OpenRoom(m_alice, 9);
    ASSERT_NE(dwRoom, 0u);
    CClientPlayer& alice = Join(m_alice, dwRoom);

    int nHands = 0;
    INT32 lRoundSum[phz::GAME_PLAYER] = {};
    std::optional<phz::CMD_S_TotalScore> totals;
    ASSERT_TRUE(PlayUntil([&](const ReadResult& packet, CClientPlayer&) {
        if (packet.main != GF_GAME) return false;
        if (packet.sub == phz::GAME_END) {
            const auto end = Record<phz::CMD_S_GameEnd>(packet.data);
            for (WORD c = 0; c < phz::GAME_PLAYER; ++c) lRoundSum[c] += end.lGameScore[c];
            ++nHands;
        } else if (packet.sub == phz::TOTAL_SCORE) {
            totals = Record<phz::CMD_S_TotalScore>(packet.data);
            return true;
        }
        return false;
    })) << "the room did not end; hands played: " << nHands;

    EXPECT_EQ(nHands, 9);
    EXPECT_EQ(Refused(), 0u) << "a bot sent a message the table refused";
    int nBanker = 0;
    for (WORD c = 0; c < phz::GAME_PLAYER; ++c) {
        EXPECT_EQ(+totals->lTotalScore[c], lRoundSum[c]) << "chair " << c;
        nBanker += totals->cbBankerCount[c];
    }
    EXPECT_EQ(nBanker, 9);

    // The room is over and its result is in the history, with each chair's total.
    ASSERT_TRUE(Eventually([&] { return RoomFinished(dwRoom); }));
    const auto history = m_logon->Accounts().RoomHistoryOfUser(m_alice.dwUserID, 0, 10);
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].dwRoomNumber, dwRoom);
    EXPECT_EQ(history[0].dwGameCount, 9u);
    EXPECT_EQ(history[0].dwUserID[alice.GetChairID()], m_alice.dwUserID);
    for (WORD c = 0; c < phz::GAME_PLAYER; ++c) EXPECT_EQ(history[0].lScore[c], +totals->lTotalScore[c]) << c;

    // The seats the client was shown carry the players' names and face addresses.
    ASSERT_EQ(alice.LastSeats().size(), phz::GAME_PLAYER * sizeof(phz::tagRoomLeaveData));
    phz::tagRoomLeaveData seat;
    std::memcpy(&seat, alice.LastSeats().data() + alice.GetChairID() * sizeof(seat), sizeof(seat));
    EXPECT_EQ(seat.cbOccupied, 1);
    EXPECT_EQ(+seat.dwUserID, m_alice.dwUserID);
    char16_t szFace[256];
    std::memcpy(szFace, seat.szFaceUrl, sizeof(szFace));
    EXPECT_EQ(std::u16string(szFace), u"http://127.0.0.1:8280/face/alice");
}

TEST_F(PaoHuZiRoomTest, StrongBotsThinkOnTheirOwnThreadsAndPlayARoomThroughTheTable) {
    StartGame({.bBots = true, .dwBotWaitMs = 0, .dwBotThinkMs = 0}, {},
              BotStrategyFactoryOfKind(KIND_PAOHUZI, BotLevel::Strong));
    const DWORD dwRoom = OpenRoom(m_alice, 9);
    ASSERT_NE(dwRoom, 0u);
    Join(m_alice, dwRoom);
    int nHands = 0;
    ASSERT_TRUE(PlayUntil([&](const ReadResult& packet, CClientPlayer&) {
        if (packet.main == GF_GAME && packet.sub == phz::GAME_END) ++nHands;
        return packet.main == GF_GAME && packet.sub == phz::TOTAL_SCORE;
    })) << "hands played: " << nHands;
    EXPECT_EQ(nHands, 9);
    EXPECT_EQ(Refused(), 0u) << "a strong bot sent a message the table refused";
}

TEST_F(PaoHuZiRoomTest, APlayerWhoDropsMidHandComesBackIntoTheHand) {
    StartGame({.bBots = false});
    const DWORD dwRoom = OpenRoom(m_alice, 9);
    ASSERT_EQ(JoinAtPlaza(m_bob, dwRoom), backend::SUB_MB_JOIN_ROOM);
    ASSERT_EQ(JoinAtPlaza(m_carol, dwRoom), backend::SUB_MB_JOIN_ROOM);
    Join(m_alice, dwRoom);
    Join(m_bob, dwRoom);
    Join(m_carol, dwRoom);
    const WORD wAlice = m_players[0]->GetChairID();

    // Play until the table waits for Alice's throw; that record does not reach her: she drops.
    ASSERT_TRUE(PlayUntil([&](const ReadResult& packet, CClientPlayer& player) {
        if (&player != m_players[0].get() || packet.main != GF_GAME || packet.sub != phz::OUT_CARD_NOTIFY) return false;
        const auto notify = Record<phz::CMD_S_OutCardNotify>(packet.data);
        return notify.bOutCard == 1 && notify.wCurrentUser == wAlice;
    }, false));
    // What she holds is what her client was told.
    BYTE cbHeld[phz::MAX_INDEX];
    std::memcpy(cbHeld, m_players[0]->GetBot().GetHandIndex(), sizeof(cbHeld));
    m_players.erase(m_players.begin());
    // The others see her go offline, and the hand waits for her.
    GameClient& bob = m_players[0]->Client();
    const auto status = bob.ExpectStatus(m_alice.dwUserID, backend::US_OFFLINE);
    EXPECT_EQ(status.UserStatus.wChairID, wAlice);
    EXPECT_TRUE(bob.NoneOf(GF_GAME, phz::OUT_CARD, 300ms));

    // Back: logged on again, she is at her chair; her game view asks for the scene.
    auto client = LoggedOn(m_alice);
    client->SendGameOption();
    const Bytes gameStatus = client->Expect(GF_FRAME, SUB_GF_GAME_STATUS);
    ASSERT_FALSE(gameStatus.empty());
    EXPECT_EQ(gameStatus[0], phz::GS_PLAYING);
    const Bytes sceneBytes = client->Expect(GF_FRAME, SUB_GF_GAME_SCENE);
    ASSERT_EQ(sceneBytes.size(), sizeof(phz::CMD_S_StatusPlay));
    const auto scene = Record<phz::CMD_S_StatusPlay>(sceneBytes);
    EXPECT_EQ(+scene.nRoomNumber, static_cast<INT32>(dwRoom));
    EXPECT_EQ(+scene.wCurrentUser, wAlice);
    EXPECT_EQ(scene.cbMayOutCard, 1);
    EXPECT_EQ(scene.cbUserAction, 0);
    EXPECT_EQ(std::memcmp(scene.cbCardIndex, cbHeld, sizeof(cbHeld)), 0) << "her hand as it stood";
    EXPECT_LE(scene.cbLeftCardCount, phz::WALL_AFTER_DEAL);

    // A throw of a card she does not hold is refused and logged; the connection and the hand go on.
    BYTE cbNotHeld = 0;
    for (BYTE i = 0; i < phz::MAX_INDEX && cbNotHeld == 0; ++i)
        if (cbHeld[i] == 0) cbNotHeld = phz::CGameLogic::SwitchToCardData(i);
    client->Raw().Send(GF_GAME, phz::C_OUT_CARD, Bytes{cbNotHeld});
    EXPECT_TRUE(Eventually([&] { return Refused() == 1; }));
    EXPECT_TRUE(client->NoneOf(GF_GAME, phz::OUT_CARD, 100ms));

    // She plays on from the scene, and the hand runs to its end.
    auto back = std::make_unique<CClientPlayer>(std::move(client), wAlice);
    back->GetBot().OnTableMessage(GF_FRAME, SUB_GF_GAME_STATUS, gameStatus, *back);
    back->GetBot().OnTableMessage(GF_FRAME, SUB_GF_GAME_SCENE, sceneBytes, *back);
    m_players.push_back(std::move(back));
    bool bThrown = false;
    ASSERT_TRUE(PlayUntil([&](const ReadResult& packet, CClientPlayer&) {
        if (packet.main != GF_GAME) return false;
        if (packet.sub == phz::OUT_CARD && Record<phz::CMD_S_OutCard>(packet.data).wOutCardUser == wAlice)
            bThrown = true;
        return packet.sub == phz::GAME_END;
    }));
    EXPECT_TRUE(bThrown) << "her throw from the scene went through";
    EXPECT_EQ(Refused(), 1u) << "nothing else was refused";
}

TEST_F(PaoHuZiRoomTest, ADissolveVoteInABotRoomEndsItWithTheFinishedHands) {
    StartGame({.bBots = true, .dwBotWaitMs = 0, .dwBotThinkMs = 0});
    const DWORD dwRoom = OpenRoom(m_alice, 9);
    const DWORD dwCards = Cards(m_alice);
    CClientPlayer& alice = Join(m_alice, dwRoom);
    const WORD wAlice = alice.GetChairID();

    // One hand to its end, then Alice applies during the deal of the next. The hands that ended count.
    INT32 lEnded[phz::GAME_PLAYER] = {};
    int nEnded = 0;
    auto count = [&](const ReadResult& packet) {
        if (packet.main != GF_GAME || packet.sub != phz::GAME_END) return;
        const auto end = Record<phz::CMD_S_GameEnd>(packet.data);
        for (WORD c = 0; c < phz::GAME_PLAYER; ++c) lEnded[c] += end.lGameScore[c];
        ++nEnded;
    };
    ASSERT_TRUE(PlayUntil([&](const ReadResult& packet, CClientPlayer&) {
        count(packet);
        return nEnded == 1;
    }));
    ASSERT_TRUE(PlayUntil([](const ReadResult& packet, CClientPlayer&) {
        return packet.main == GF_GAME && packet.sub == phz::GAME_START;
    }));
    alice.SendGameMessage(phz::C_ROOM_DISSOLVE, AsBytes(phz::CMD_C_RoomDissolve{phz::DISSOLVE_APPLY, wAlice}));

    std::vector<phz::CMD_S_DissolveResult> results;
    std::optional<phz::CMD_S_TotalScore> totals;
    ASSERT_TRUE(PlayUntil([&](const ReadResult& packet, CClientPlayer&) {
        if (packet.main != GF_GAME) return false;
        count(packet);
        if (packet.sub == phz::DISSOLVE_RESULT) results.push_back(Record<phz::CMD_S_DissolveResult>(packet.data));
        if (packet.sub == phz::TOTAL_SCORE) totals = Record<phz::CMD_S_TotalScore>(packet.data);
        return totals.has_value();
    }));
    EXPECT_LT(nEnded, 9);
    ASSERT_FALSE(results.empty());
    EXPECT_EQ(results.front().cbInProgress, 1);
    EXPECT_EQ(results.front().cbState[wAlice], phz::VOTE_APPLIED);
    EXPECT_EQ(results.back().cbDissolved, 1) << "both bots agreed";
    for (WORD c = 0; c < phz::GAME_PLAYER; ++c) {
        if (c != wAlice) {
            EXPECT_EQ(results.back().cbState[c], phz::VOTE_AGREED);
        }
        EXPECT_EQ(+totals->lTotalScore[c], lEnded[c]) << "the hand under way does not count";
    }
    ASSERT_TRUE(Eventually([&] { return RoomFinished(dwRoom); }));
    const auto history = m_logon->Accounts().RoomHistoryOfUser(m_alice.dwUserID, 0, 10);
    ASSERT_EQ(history.size(), 1u);
    for (WORD c = 0; c < phz::GAME_PLAYER; ++c) EXPECT_EQ(history[0].lScore[c], lEnded[c]);
    EXPECT_EQ(Cards(m_alice), dwCards) << "a room that finished a hand keeps its cost";
    EXPECT_EQ(Refused(), 0u);
}

}  // namespace
}  // namespace rooms_test
