// tarnwick-server deployed on several hosts, as an operator runs it: a small network of test hosts
// (network namespaces on one bridge, 10.77.0.0/24, no route out) with PostgreSQL on one, the
// log-on server on another, a game server of kind 316 on each of two more, tarnwick-load on one and
// the graphical client's autoplay on one; the test itself speaks from a host of its own. Rooms are
// played across the hosts; a game host dies, and its rooms end through the heartbeat rule while
// the players open new ones on the other; a game host is cut off from the database and heals; a
// link is delayed and the load's p99 shows it.
//
// Skipped, with the reason, where no such network can be built (not root, no `ip netns`).
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "PostgresServer.h"
#include "ProcessRoles.h"
#include "StrategyClient.h"
#include "TestNetwork.h"
#include "zipai/paohuzi/CMD_PaoHuZ.h"

namespace {

using namespace testing_net;
using testing_deploy::CTestNetwork;
using namespace std::chrono_literals;

constexpr WORD kLogonPort = 8200;
constexpr WORD kGamePort = 8316;
constexpr WORD kKind = 316;
// Game server id of each game host.
const std::map<std::string, WORD> kGameHosts = {{"game1", 11}, {"game2", 12}};

class SeveralHosts : public ::testing::Test {
protected:
    void SetUp() override {
        if (const std::string why = CTestNetwork::Unavailable(); !why.empty()) GTEST_SKIP() << why;
        CTestNetwork::RemoveLeftovers();
        m_pNet = std::make_unique<CTestNetwork>(
            std::vector<std::string>{"db", "logon", "game1", "game2", "load", "client", "tester"});
        ASSERT_EQ(m_pNet->Error(), "");

        std::string error;
        m_pDatabase = testing_pg::CPostgresServer::StartListening(
            {m_pNet->Namespace("db"), m_pNet->Address("db"), CTestNetwork::kSubnet, m_pNet->Folder()}, error);
        ASSERT_NE(m_pDatabase, nullptr) << error;
        ASSERT_TRUE(m_pDatabase->Execute(m_pDatabase->UrlOf("postgres"), "CREATE DATABASE tarnwick", &error))
            << error;
        m_strOwnStore = m_pDatabase->UrlOf("tarnwick");  // the test's own way in, through the socket
        // Each host's settings file names the database, so that its password is on no command line.
        m_strSettings = m_pNet->Folder() + "/server.conf";
        std::ofstream(m_strSettings) << "store = " << m_pDatabase->NetworkUrlOf("tarnwick") << "\n";

        // Every load player comes from the load host's one address.
        StartServer("logon",
                    {"--role", "logon", "--port", std::to_string(kLogonPort), "--limit", "registrations=off",
                     "--limit", "registrations-all=off", "--limit", "joins=off", "--limit", "opens=off"});
        ASSERT_TRUE(m_pNet->WaitForLine("logon", "log-on server ready on port ", 30s)) << Tail("logon");
        for (const auto& [host, wServerID] : kGameHosts)
            StartGame(host);
    }

    void TearDown() override {
        m_pNet.reset();  // the servers first, then their database
        m_pDatabase.reset();
    }

    pid_t StartServer(const std::string& host, std::vector<std::string> args) {
        args.insert(args.begin(), {TARNWICK_SERVER_EXE, "--settings", m_strSettings, "--listen",
                                   m_pNet->Address(host), "--data", m_pNet->Folder() + "/" + host + "-data"});
        return m_pNet->Start(host, host, args);
    }

    void StartGame(const std::string& host) {
        std::size_t nAt = LogEnd(host);
        StartServer(host,
                    {"--role", "game", "--kind", "316", "--server-id", std::to_string(kGameHosts.at(host)),
                     "--port", std::to_string(kGamePort), "--bot-think", "0", "--limit", "joins=off"});
        ASSERT_TRUE(m_pNet->WaitForLine(host, "ready on port ", 30s, &nAt)) << Tail(host);
    }

    // Where a log ends now, to wait for what comes after it.
    std::size_t LogEnd(const std::string& name) const {
        std::ifstream in(m_pNet->LogOf(name), std::ios::binary | std::ios::ate);
        return in ? static_cast<std::size_t>(in.tellg()) : 0;
    }

    std::string Tail(const std::string& name) const {
        std::ifstream in(m_pNet->LogOf(name), std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return name + ".log:\n" + (text.size() > 3000 ? text.substr(text.size() - 3000) : text);
    }

    std::string HostOf(WORD wServerID) const {
        for (const auto& [host, wID] : kGameHosts)
            if (wID == wServerID) return host;
        return {};
    }

    // Runs tarnwick-load on the load host to its end: its report, empty when it failed.
    std::string RunLoad(const std::string& name, int nRooms) {
        const pid_t pid = m_pNet->Start(
            "load", name,
            {TARNWICK_LOAD_EXE, "--kind", "316", "--rooms", std::to_string(nRooms), "--threads", "2",
             "--server", m_pNet->Address("logon") + ":" + std::to_string(kLogonPort), "--timeout", "150"});
        const auto status = m_pNet->Wait(pid, 170s);
        EXPECT_EQ(status, std::optional<int>(0)) << Tail(name);
        std::ifstream in(m_pNet->LogOf(name));
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    // The game servers a new registration is told about (id and address), asked on the tester.
    std::map<WORD, std::string> Listed() {
        RawClient client(m_pNet->Address("logon"), kLogonPort);
        client.Send(100, 3, WeChatRegistration("oWx-lister-" + std::to_string(++m_nListings), u"lister"));
        std::map<WORD, std::string> listed;
        const auto list = ReadUntil(client, 2, 104);
        for (std::size_t at = 0; list && at + 171 <= list->size(); at += 171) {
            const char* pszAddress = reinterpret_cast<const char*>(list->data() + at + 43);
            listed[LE16(*list, at + 6)] = std::string(pszAddress, ::strnlen(pszAddress, 64));
        }
        return listed;
    }

    // Players with a plaza connection each, and a room each, two on each game server.
    struct tagSeat {
        ProcessPlayer player;
        std::unique_ptr<RawClient> plaza;
        WORD wServerID = 0;
        DWORD dwRoom = 0;
    };
    std::vector<tagSeat> OpenFourRooms(const std::string& prefix) {
        std::vector<tagSeat> seats;
        for (int i = 0; i < 4; ++i) {
            tagSeat seat;
            const std::string name = prefix + std::to_string(i);
            seat.player = MakeAccountIn(m_strOwnStore, std::u16string(name.begin(), name.end()));
            seat.plaza = PlazaOf(m_pNet->Address("logon"), kLogonPort, seat.player);
            std::tie(seat.wServerID, seat.dwRoom) = OpenRoomAt(*seat.plaza, seat.player.dwUserID);
            EXPECT_NE(seat.dwRoom, 0u) << name;
            seats.push_back(std::move(seat));
        }
        return seats;
    }

    // Plays one hand of the seat's room at its game server, through a client that stays seated,
    // and waits until the server has written the hand to the store.
    std::unique_ptr<CStrategyClient> PlayOneHand(const tagSeat& seat) {
        auto client = std::make_unique<CStrategyClient>(m_pNet->Address(HostOf(seat.wServerID)), kGamePort,
                                                        seat.player);
        EXPECT_TRUE(client->Enter(seat.dwRoom, seat.wServerID));
        EXPECT_TRUE(client->PlayUntil(NS_PaoHuZ::GAME_END, 1, 60s));
        const auto store = StoreAt(m_strOwnStore);
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (store->FindRoom(seat.dwRoom).value_or(backend::tagRoomInfo{}).Progress.dwPlayedCount == 0 &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(20ms);
        return client;
    }

    // Whether every room in the history was written once (a query that fails when one is there
    // twice), and every result row has its seats.
    bool EachResultWrittenOnce(std::string* pError) {
        return m_pDatabase->Execute(
            m_strOwnStore,
            "DO $$ BEGIN IF EXISTS (SELECT room_number FROM room_history GROUP BY room_number "
            "HAVING count(*) > 1) OR EXISTS (SELECT 1 FROM room_history h WHERE NOT EXISTS "
            "(SELECT 1 FROM room_history_seats s WHERE s.history_id = h.history_id)) THEN "
            "RAISE EXCEPTION 'a room written twice, or without its seats'; END IF; END $$",
            pError);
    }

    std::size_t HistoryCount(DWORD dwUserID, DWORD dwRoom) {
        backend::CAccountStore accounts(StoreAt(m_strOwnStore), 10);
        std::size_t nCount = 0;
        for (const auto& entry : accounts.RoomHistoryOfUser(dwUserID, 0, 100))
            nCount += entry.dwRoomNumber == dwRoom;
        return nCount;
    }

    std::unique_ptr<CTestNetwork> m_pNet;
    std::unique_ptr<testing_pg::CPostgresServer> m_pDatabase;
    std::string m_strOwnStore;
    std::string m_strSettings;
    int m_nListings = 0;
};

// The p99 of a tarnwick-load report, in ms; -1 when it has none.
double P99Of(const std::string& report) {
    const std::size_t at = report.find(" p99 ");
    return at == std::string::npos ? -1 : std::stod(report.substr(at + 5));
}

TEST_F(SeveralHosts, RoomsArePlayedAcrossTheHostsByTheLoadAndByAClient) {
    {
        CTestNetwork::COnHost tester(*m_pNet, "tester");
        ASSERT_TRUE(tester.Entered());
        EXPECT_EQ(Listed(), (std::map<WORD, std::string>{{11, m_pNet->Address("game1")},
                                                         {12, m_pNet->Address("game2")}}));
    }
    const pid_t client =
        m_pNet->Start("client", "client",
                      {TARNWICK_CLIENT_EXE, "--autoplay", "--headless", "--kind", "316", "--server",
                       m_pNet->Address("logon") + ":" + std::to_string(kLogonPort), "--data",
                       m_pNet->Folder() + "/client-data", "--timeout", "200"},
                      {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"});
    const std::string report = RunLoad("load", 4);
    EXPECT_NE(report.find("finished      4 of 4"), std::string::npos) << report;
    EXPECT_EQ(m_pNet->Wait(client, 220s), std::optional<int>(0)) << Tail("client");
    EXPECT_TRUE(m_pNet->WaitForLine("client", "final room ", 1s)) << Tail("client");

    // Both game hosts played rooms to their end, and the store has every room's result.
    for (const auto& [host, wServerID] : kGameHosts)
        EXPECT_TRUE(m_pNet->WaitForLine(host, "result kept (9 hand(s))", 5s)) << Tail(host);
    std::string error;
    EXPECT_TRUE(m_pDatabase->Execute(m_strOwnStore,
                                     "DO $$ BEGIN IF (SELECT count(*) FROM room_history) <> 5 THEN "
                                     "RAISE EXCEPTION 'not 5 rooms'; END IF; END $$",
                                     &error))
        << error;
    std::printf("[ figures  ] across the hosts, 4 load rooms: %s\n",
                report.substr(report.find("action->answer")).c_str());
}

// A game host dies: after the heartbeat's grace the log-on server ends its rooms (the unplayed one
// with its card back, the played one with its result), their players hear it on the plaza and open
// new rooms, which go to the host that is up; the other host's rooms go on.
TEST_F(SeveralHosts, TheRoomsOfADeadGameHostEndAndItsPlayersOpenNewOnesOnTheOther) {
    CTestNetwork::COnHost tester(*m_pNet, "tester");
    ASSERT_TRUE(tester.Entered());
    std::vector<tagSeat> seats = OpenFourRooms("dead");
    const WORD wDead = seats[0].wServerID, wAlive = wDead == 11 ? 12 : 11;
    std::vector<tagSeat*> onDead, onAlive;
    for (tagSeat& seat : seats)
        (seat.wServerID == wDead ? onDead : onAlive).push_back(&seat);
    ASSERT_EQ(onDead.size(), 2u) << "the log-on server gives a new room to the server with the fewest";
    tagSeat& played = *onDead[0];
    tagSeat& unplayed = *onDead[1];
    const auto table = PlayOneHand(played);

    m_pNet->KillHost(HostOf(wDead));

    for (tagSeat* seat : onDead)
        EXPECT_TRUE(ReadUntil(*seat->plaza, backend::MDM_CM_SYSTEM, backend::SUB_CM_SYSTEM_MESSAGE, 20s))
            << "the members of room " << seat->dwRoom << " were not told";
    EXPECT_EQ(Listed(), (std::map<WORD, std::string>{{wAlive, m_pNet->Address(HostOf(wAlive))}}));
    EXPECT_EQ(CardsIn(m_strOwnStore, unplayed.player.dwUserID), 10u);
    EXPECT_EQ(CardsIn(m_strOwnStore, played.player.dwUserID), 9u);
    EXPECT_EQ(HistoryCount(played.player.dwUserID, played.dwRoom), 1u);
    EXPECT_EQ(HistoryCount(unplayed.player.dwUserID, unplayed.dwRoom), 0u);
    for (tagSeat* seat : onDead) {
        EXPECT_EQ(MyRoomAt(*seat->plaza, seat->player.dwUserID), 0u);
        EXPECT_EQ(OpenRoomAt(*seat->plaza, seat->player.dwUserID).first, wAlive);
    }
    for (tagSeat* seat : onAlive)
        EXPECT_EQ(MyRoomAt(*seat->plaza, seat->player.dwUserID), seat->dwRoom);
    std::string error;
    EXPECT_TRUE(EachResultWrittenOnce(&error)) << error;

    // The host comes back: its server is listed again, with nothing of the dead run left.
    m_pNet->ReviveHost(HostOf(wDead));
    StartGame(HostOf(wDead));
    EXPECT_EQ(Listed().size(), 2u);
}

// A game host cut off from the database: its heartbeat lapses, so the log-on server ends its rooms
// (each once: the card back or the result) and gives new rooms to the other host; the hand being
// played goes on at the table meanwhile. Healed, the server is listed again and stops the tables
// of the rooms ended meanwhile, telling their players. No room is played on twice in the store and
// no card goes missing.
TEST_F(SeveralHosts, AGameHostCutOffFromTheDatabaseHasItsRoomsEndedOnceAndIsListedAgainWhenHealed) {
    CTestNetwork::COnHost tester(*m_pNet, "tester");
    ASSERT_TRUE(tester.Entered());
    std::vector<tagSeat> seats = OpenFourRooms("cut");
    const WORD wCut = seats[0].wServerID, wOther = wCut == 11 ? 12 : 11;
    std::vector<tagSeat*> onCut;
    for (tagSeat& seat : seats)
        if (seat.wServerID == wCut) onCut.push_back(&seat);
    ASSERT_EQ(onCut.size(), 2u);
    tagSeat& played = *onCut[0];
    tagSeat& unplayed = *onCut[1];
    const auto table = PlayOneHand(played);

    const std::string host = HostOf(wCut);
    std::size_t nLogAt = LogEnd(host);
    ASSERT_TRUE(m_pNet->Partition(host, "db")) << m_pNet->Error();
    for (tagSeat* seat : onCut)
        EXPECT_TRUE(ReadUntil(*seat->plaza, backend::MDM_CM_SYSTEM, backend::SUB_CM_SYSTEM_MESSAGE, 20s))
            << "the members of room " << seat->dwRoom << " were not told";
    EXPECT_EQ(Listed(), (std::map<WORD, std::string>{{wOther, m_pNet->Address(HostOf(wOther))}}));
    EXPECT_EQ(OpenRoomAt(*played.plaza, played.player.dwUserID).first, wOther);
    // The table plays on meanwhile, hand after hand: what the server cannot write fails within
    // seconds, as a full disk does, rather than holding the tables until TCP gives up.
    EXPECT_TRUE(table->PlayUntil(NS_PaoHuZ::GAME_END, 2, 40s)) << Tail(host);
    EXPECT_TRUE(m_pNet->WaitForLine(host, "heartbeat not written", 20s, &nLogAt)) << Tail(host);

    ASSERT_TRUE(m_pNet->Heal(host)) << m_pNet->Error();
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (Listed().size() < 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(200ms);
    EXPECT_EQ(Listed().size(), 2u) << Tail(host);
    // Within its sweep, the server stops the table of the room ended meanwhile.
    EXPECT_TRUE(ReadUntil(table->Raw(), GR_SYSTEM, ::SUB_CM_SYSTEM_MESSAGE, 25s)) << Tail(host);
    EXPECT_TRUE(m_pNet->WaitForLine(host, "was ended in the store", 5s)) << Tail(host);

    // Each room ended once: the played one kept its one hand, the unplayed one gave its card back
    // once; the played room's owner paid for it and for the new room.
    EXPECT_EQ(HistoryCount(played.player.dwUserID, played.dwRoom), 1u);
    backend::CAccountStore accounts(StoreAt(m_strOwnStore), 10);
    for (const auto& entry : accounts.RoomHistoryOfUser(played.player.dwUserID, 0, 10)) {
        if (entry.dwRoomNumber == played.dwRoom) {
            EXPECT_EQ(entry.dwGameCount, 9u);
        }
    }
    EXPECT_EQ(StoreAt(m_strOwnStore)
                  ->FindRoom(played.dwRoom)
                  .value_or(backend::tagRoomInfo{})
                  .Progress.dwPlayedCount,
              1u);
    EXPECT_EQ(CardsIn(m_strOwnStore, unplayed.player.dwUserID), 10u);
    EXPECT_EQ(CardsIn(m_strOwnStore, played.player.dwUserID), 8u);
    std::string error;
    EXPECT_TRUE(EachResultWrittenOnce(&error)) << error;
}

// A delay on the load host's link (25 ms each way) shows in what tarnwick-load measures: every
// action waits a round trip for its answer.
TEST_F(SeveralHosts, ADelayedLinkShowsInTheP99TheLoadReports) {
    const double dBefore = P99Of(RunLoad("load-before", 1));
    ASSERT_TRUE(m_pNet->Delay("load", 25, 2)) << m_pNet->Error();
    const std::string report = RunLoad("load-delayed", 1);
    const double dDelayed = P99Of(report);
    EXPECT_GE(dDelayed, 50.0) << report;
    RecordProperty("p99_ms_before", std::to_string(dBefore));
    RecordProperty("p99_ms_delayed", std::to_string(dDelayed));
    std::printf(
        "[ figures  ] action->answer p99 %.3f ms without delay, %.3f ms with 25 ms each way on the load "
        "host's link\n",
        dBefore, dDelayed);
}

}  // namespace
