// The game server on several io threads: rooms on different threads play whole PaoHuZi rooms at
// the same time (each table's handler called one call at a time, from more than one thread over
// the server), and a log-on past the connections it serves is told the server is full.
#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "BotPlayer.h"
#include "RoomFixture.h"
#include "backend/game/paohuzi/PaoHuZiBot.h"
#include "zipai/paohuzi/CMD_PaoHuZ.h"

namespace rooms_test {
namespace {

namespace phz = NS_PaoHuZ;

// Which threads called the handlers, and whether a table was ever called from two at once.
struct CallLedger {
    std::mutex mutex;
    std::set<std::thread::id> threads;
    std::map<const void*, int> inside;  // calls in progress per table
    int nOverlaps = 0;

    void Enter(const void* pTable) {
        std::lock_guard lock(mutex);
        threads.insert(std::this_thread::get_id());
        if (inside[pTable]++ != 0) ++nOverlaps;
    }
    void Leave(const void* pTable) {
        std::lock_guard lock(mutex);
        --inside[pTable];
    }
};

// The kind's own handler, every call of it entered in the ledger.
class CWatchedHandler final : public backend::ITableHandler {
public:
    CWatchedHandler(std::unique_ptr<backend::ITableHandler> inner, CallLedger& ledger)
        : m_inner(std::move(inner)), m_ledger(ledger) {}

    template <typename Fn>
    auto Call(Fn fn) {
        m_ledger.Enter(this);
        struct Leave {
            CallLedger& ledger;
            const void* pTable;
            ~Leave() { ledger.Leave(pTable); }
        } leave{m_ledger, this};
        return fn();
    }

    void OnTableCreated(backend::ITableFrame& frame) override { Call([&] { m_inner->OnTableCreated(frame); }); }
    void OnUserSitDown(WORD wChair) override { Call([&] { m_inner->OnUserSitDown(wChair); }); }
    void OnUserStandUp(WORD wChair) override { Call([&] { m_inner->OnUserStandUp(wChair); }); }
    void OnUserOffline(WORD wChair) override { Call([&] { m_inner->OnUserOffline(wChair); }); }
    void OnUserReconnect(WORD wChair) override { Call([&] { m_inner->OnUserReconnect(wChair); }); }
    void OnUserReady(WORD wChair, std::span<const BYTE> data) override {
        Call([&] { m_inner->OnUserReady(wChair, data); });
    }
    void OnGameOption(WORD wChair, bool bLookon) override { Call([&] { m_inner->OnGameOption(wChair, bLookon); }); }
    bool OnFrameMessage(WORD wChair, WORD wSub, std::span<const BYTE> data) override {
        return Call([&] { return m_inner->OnFrameMessage(wChair, wSub, data); });
    }
    bool OnGameMessage(WORD wChair, WORD wSub, std::span<const BYTE> data) override {
        return Call([&] { return m_inner->OnGameMessage(wChair, wSub, data); });
    }
    void OnTableTimer(DWORD dwTimerID) override { Call([&] { m_inner->OnTableTimer(dwTimerID); }); }

private:
    std::unique_ptr<backend::ITableHandler> m_inner;
    CallLedger& m_ledger;
};

// One player of a room, played by the kind's bot through its own client.
using CRoomPlayer = CBotPlayer<backend::paohuzi::CPaoHuZiBot>;

// Plays until the room's final settlement: the hands it saw end, and whether the settlement came.
std::pair<int, bool> PlayRoom(CRoomPlayer& player) {
    player.Client().SendGameOption();
    const bool bSettled = player.PlayUntil([](WORD wMain, WORD wSub, const Bytes&) {
        return wMain == GF_GAME && wSub == phz::TOTAL_SCORE;
    });
    return {player.Seen(phz::GAME_END), bSettled};
}

class GameServerThreadsTest : public RoomFixture {
protected:
    // Every player comes from 127.0.0.1: the limits per source address would hold up the rooms.
    void AdjustLogon(backend::tagLogonSettings& settings) override {
        settings.OpensPerAddress = {};
        settings.JoinsPerAddress = {};
    }

    CLogLines m_refusals{TableRefusalWords()};
};

TEST_F(GameServerThreadsTest, RoomsOnSeveralThreadsPlayWholeRoomsAtOnceEachTableOneCallAtATime) {
    constexpr int kRooms = 8;
    CallLedger ledger;
    const backend::TableHandlerFactory kindHandlers = backend::TableHandlerFactoryOfKind(kKind);
    RoomTimings timings{.bBots = true, .dwBotWaitMs = 0, .dwBotThinkMs = 0, .wTableCount = kRooms};
    timings.dwThreads = 4;
    StartGame(timings, [&](const backend::tagRoomInfo& room) {
        return std::make_unique<CWatchedHandler>(kindHandlers(room), ledger);
    });
    ASSERT_EQ(m_game->GetThreadCount(), 4u);

    // One player of its own in each room; bots take the other chairs.
    std::vector<Account> owners;
    std::vector<DWORD> rooms;
    for (int i = 0; i < kRooms; ++i) {
        const std::u16string name = u"owner" + std::u16string(1, static_cast<char16_t>(u'a' + i));
        owners.push_back(MakeAccount(name, name, u"0123456789ABCDEF0123456789ABCDE" + std::u16string(1, u'0' + i)));
        rooms.push_back(OpenRoom(owners.back(), 9));
        ASSERT_NE(rooms.back(), 0u);
    }
    std::vector<std::unique_ptr<CRoomPlayer>> players;
    for (int i = 0; i < kRooms; ++i) {
        WORD wChairID = INVALID_CHAIR;
        auto client = Seated(owners[i], rooms[i], &wChairID);
        players.push_back(std::make_unique<CRoomPlayer>(std::move(client), wChairID));
    }
    std::vector<std::pair<int, bool>> results(kRooms);
    std::vector<std::thread> threads;
    for (int i = 0; i < kRooms; ++i) threads.emplace_back([&, i] { results[i] = PlayRoom(*players[i]); });
    for (auto& thread : threads) thread.join();

    for (int i = 0; i < kRooms; ++i) {
        EXPECT_TRUE(results[i].second) << "room " << i << " did not end; hands seen: " << results[i].first;
        EXPECT_EQ(results[i].first, 9) << "room " << i;
        EXPECT_TRUE(Eventually([&] { return RoomFinished(rooms[i]); })) << "room " << i;
        const auto history = m_logon->Accounts().RoomHistoryOfUser(owners[i].dwUserID, 0, 10);
        ASSERT_EQ(history.size(), 1u) << "room " << i;
        EXPECT_EQ(history[0].dwRoomNumber, rooms[i]);
        EXPECT_EQ(history[0].dwGameCount, 9u);
    }
    EXPECT_EQ(m_refusals.Count(), 0u) << "a player or a bot sent a message the table refused";
    std::lock_guard lock(ledger.mutex);
    EXPECT_EQ(ledger.nOverlaps, 0) << "a table's handler was called from two threads at once";
    EXPECT_GE(ledger.threads.size(), 2u) << "the tables' bots act on the threads of their tables";
}

// The members of a room join and sit down at the same moment on connections of different threads:
// whoever brings the room to a table first, every member is offered a chair of its own and sits.
TEST_F(GameServerThreadsTest, MembersWhoJoinAndSitDownAtOnceEachGetAChairOfTheirOwn) {
    constexpr int kRooms = 12, kRounds = 6;
    RoomTimings timings{.wTableCount = kRooms * 2};
    timings.JoinsPerAddress = {};  // every member joins from 127.0.0.1
    timings.dwThreads = 4;
    StartGame(timings, HandTables());
    std::vector<Account> members;
    for (int i = 0; i < kRooms * 3; ++i) {
        std::string digits = std::to_string(i);
        std::u16string name = u"m" + std::u16string(digits.begin(), digits.end());
        std::string digest = "0123456789ABCDEF0123456789AB" + std::string(4 - digits.size(), '0') + digits;
        members.push_back(MakeAccount(name, name, std::u16string(digest.begin(), digest.end())));
    }
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::vector<DWORD> rooms;
        for (int r = 0; r < kRooms; ++r) {
            rooms.push_back(OpenRoom(members[r * 3], 9));
            ASSERT_NE(rooms.back(), 0u);
            for (int m = 1; m < 3; ++m) ASSERT_EQ(JoinAtPlaza(members[r * 3 + m], rooms.back()), backend::SUB_MB_JOIN_ROOM);
        }
        // Every member logged on first, then all of them join and sit down together.
        std::vector<std::unique_ptr<GameClient>> clients;
        for (const Account& member : members) clients.push_back(LoggedOn(member));
        std::vector<std::string> problems(members.size());
        std::vector<std::thread> threads;
        for (std::size_t i = 0; i < members.size(); ++i) {
            threads.emplace_back([&, i] {
                GameClient& client = *clients[i];
                const CMD_GR_JoinRoomResult joined = client.Join(members[i], rooms[i / 3], m_game->GetServerID());
                for (;;) {
                    const ReadResult packet = client.Raw().ReadPacket();
                    if (packet.kind != ReadResult::Packet) {
                        problems[i] = "no seat (read " + std::to_string(packet.kind) + ")";
                        return;
                    }
                    if (packet.main == GR_USER && packet.sub == SUB_GR_REQUEST_FAILURE) {
                        problems[i] = "refused at chair " + std::to_string(joined.wChairID);
                        return;
                    }
                    const auto status = packet.main == GR_USER && packet.sub == SUB_GR_USER_STATUS
                                            ? ParseUserStatus(packet.data.data(), static_cast<WORD>(packet.data.size()))
                                            : std::nullopt;
                    if (status && status->dwUserID == members[i].dwUserID && status->UserStatus.cbUserStatus == US_SIT)
                        return;
                }
            });
        }
        for (auto& thread : threads) thread.join();
        for (std::size_t i = 0; i < members.size(); ++i) EXPECT_EQ(problems[i], "") << "member " << i;
        // Each room ends (the hand table's command 4), and its members are free for the next round.
        for (int r = 0; r < kRooms; ++r) clients[r * 3]->Raw().Send(GF_GAME, 4);
        for (DWORD dwRoom : rooms) ASSERT_TRUE(Eventually([&] { return RoomFinished(dwRoom); }));
        clients.clear();
    }
}

TEST_F(GameServerThreadsTest, ALogonPastTheConnectionsItServesIsToldTheServerIsFull) {
    RoomTimings timings;
    timings.dwMaxConnections = 1;
    StartGame(timings);
    auto alice = LoggedOn(m_alice);

    GameClient bob(m_game->GetPort());
    bob.Logon(m_bob);
    const Bytes data = bob.Expect(GR_LOGON, SUB_GR_LOGON_FAILURE);
    const auto failure = ParseLogonFailure(data.data(), static_cast<WORD>(data.size()));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->lErrorCode, backend::GAME_LOGON_FAILURE_FULL);
    EXPECT_EQ(failure->strDescribe, u"服务器人数已满，请稍后再试。");
    EXPECT_TRUE(bob.Raw().WaitClosed());
    EXPECT_EQ(m_game->GetOnlineCount(), 1u);

    alice.reset();  // a place comes free
    ASSERT_TRUE(Eventually([&] { return m_game->GetOnlineCount() == 0; }));
    auto carol = LoggedOn(m_carol);
    EXPECT_EQ(m_game->GetOnlineCount(), 1u);
}

}  // namespace
}  // namespace rooms_test
