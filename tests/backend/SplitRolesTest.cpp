// tarnwick-server with one role per process, as an operator runs it on several cores or hosts: a
// log-on server and two game servers of kind 316 sharing one store, a data folder's SQLite file or
// a PostgreSQL database. A room opened at the log-on
// server is joined on the game server it was given to, in another process; a game server that
// stops is no longer listed, and the one left takes the new rooms. A game server that is killed
// has its rooms ended by the log-on server; a log-on server that is killed leaves the hands
// being played to go on.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ServerProcess.h"
#include "StoreKinds.h"
#include "StrategyClient.h"
#include "zipai/paohuzi/CMD_PaoHuZ.h"

namespace {

using namespace testing_net;

constexpr WORD kKind = 316;

class SplitRoles : public ::testing::TestWithParam<testing_store::StoreKind> {
protected:
    void SetUp() override {
        if (GetParam() == testing_store::StoreKind::Postgres) REQUIRE_POSTGRES();
        m_pHome = std::make_unique<testing_store::CStoreHome>(GetParam());
        m_strData = m_pHome->Where();
        std::vector<std::string> args = m_pHome->ServerOptions();
        args.insert(args.end(), {"--role", "logon", "--port", "0"});
        m_pLogon = std::make_unique<ServerProcess>(args);
        // The log names the store, never with its password.
        const auto store = m_pLogon->WaitForLine(", store ");
        ASSERT_TRUE(store.has_value());
        if (GetParam() == testing_store::StoreKind::Postgres) {
            EXPECT_EQ(*store, backend::CPostgresStore::Redacted(m_strData));
            EXPECT_EQ(store->find(testing_pg::CPostgresServer::Shared()->Password()), std::string::npos) << *store;
        }
        const auto logon = m_pLogon->WaitForLine("log-on server ready on port ");
        ASSERT_TRUE(logon.has_value());
        m_wLogonPort = static_cast<WORD>(std::stoi(*logon));
        for (WORD wServerID : {11, 12}) {
            m_gamePorts[wServerID] = FreePort();
            StartGame(wServerID);
        }
    }
    // The game server of that id, on its port, with quick bots.
    void StartGame(WORD wServerID) {
        std::vector<std::string> args = m_pHome->ServerOptions();
        args.insert(args.end(), {"--role", "game", "--kind", "316", "--server-id", std::to_string(wServerID),
                                 "--port", std::to_string(m_gamePorts.at(wServerID)), "--bot-think", "0"});
        auto game = std::make_unique<ServerProcess>(args);
        ASSERT_TRUE(game->WaitForLine("ready on port ").has_value()) << "game server " << wServerID;
        m_games[wServerID] = std::move(game);
    }
    void TearDown() override {
        m_games.clear();
        m_pLogon.reset();
        m_pHome.reset();
    }

    // The game servers a new registration is told about, by server id.
    std::set<WORD> ListedServers() {
        RawClient client(m_wLogonPort);
        client.Send(100, 3, WeChatRegistration("oWx-split-" + std::to_string(++m_nListings), u"lister"));
        std::set<WORD> servers;
        const auto list = ReadUntil(client, 2, 104);
        if (!list) return servers;
        for (std::size_t at = 0; at + 171 <= list->size(); at += 171) servers.insert(LE16(*list, at + 6));
        return servers;
    }

    std::unique_ptr<testing_store::CStoreHome> m_pHome;
    std::string m_strData;  // where the store is: the data folder or the database's URL
    std::unique_ptr<ServerProcess> m_pLogon;
    WORD m_wLogonPort = 0;
    std::map<WORD, std::unique_ptr<ServerProcess>> m_games;
    std::map<WORD, WORD> m_gamePorts;
    int m_nListings = 0;
};

TEST_P(SplitRoles, ARoomOpenedAtTheLogonServerIsJoinedOnItsGameServerAndAStoppedServerIsDelisted) {
    EXPECT_EQ(ListedServers(), (std::set<WORD>{11, 12}));

    const ProcessPlayer owner = MakeAccountIn(m_strData, u"owner");
    auto plaza = PlazaOf(m_wLogonPort, owner);
    const auto [wServerID, dwRoom] = OpenRoomAt(*plaza, owner.dwUserID);
    ASSERT_TRUE(wServerID == 11 || wServerID == 12) << wServerID;
    ASSERT_GE(dwRoom, 100000u);

    // The game server of the room, another process, knows the room and seats its owner.
    RawClient game(m_gamePorts.at(wServerID));
    game.Send(GR_LOGON, SUB_GR_LOGON_MOBILE, GameLogonOf(owner, kKind));
    ASSERT_TRUE(ReadUntil(game, GR_LOGON, SUB_GR_LOGON_FINISH).has_value());
    game.Send(GR_USER, SUB_GR_USER_JOIN_ROOM, WriteJoinRoom(owner.dwUserID, dwRoom, wServerID));
    const auto joined = ReadUntil(game, GR_USER, SUB_GR_JOIN_ROOM_RESULT);
    ASSERT_TRUE(joined.has_value());
    const auto result = ParseJoinRoomResult(joined->data(), static_cast<WORD>(joined->size()));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->dwRoomNumber, dwRoom);

    // The next room goes to the server with fewer rooms.
    const ProcessPlayer guest = MakeAccountIn(m_strData, u"guest");
    auto plazaGuest = PlazaOf(m_wLogonPort, guest);
    const WORD wOther = wServerID == 11 ? 12 : 11;
    EXPECT_EQ(OpenRoomAt(*plazaGuest, guest.dwUserID).first, wOther);

    // One game server stops: it is no longer listed, and new rooms go to the other.
    ASSERT_EQ(m_games.at(wOther)->Stop(SIGTERM), 0);
    EXPECT_EQ(ListedServers(), (std::set<WORD>{wServerID}));
    const ProcessPlayer second = MakeAccountIn(m_strData, u"second");
    auto plaza2 = PlazaOf(m_wLogonPort, second);
    EXPECT_EQ(OpenRoomAt(*plaza2, second.dwUserID).first, wServerID);
}

// A room whose game server was killed and never came back ends after the heartbeat's grace: its
// card goes back when no hand was played, its result is kept when one was, its members hear it and
// are free, and nobody can join it any more.
TEST_P(SplitRoles, TheRoomsOfAKilledGameServerEndAfterTheGraceWithTheirCardsOrResults) {
    // Only server 11 is up while the rooms open, so that both are its rooms.
    ASSERT_EQ(m_games.at(12)->Stop(SIGTERM), 0);
    const ProcessPlayer owner = MakeAccountIn(m_strData, u"owner"), friendly = MakeAccountIn(m_strData, u"friend"),
                        player = MakeAccountIn(m_strData, u"player");
    auto ownerPlaza = PlazaOf(m_wLogonPort, owner);
    auto friendPlaza = PlazaOf(m_wLogonPort, friendly);
    auto playerPlaza = PlazaOf(m_wLogonPort, player);
    const auto [wUnplayedServer, dwUnplayed] = OpenRoomAt(*ownerPlaza, owner.dwUserID);
    ASSERT_EQ(wUnplayedServer, 11);
    ASSERT_EQ(JoinAt(*friendPlaza, friendly.dwUserID, dwUnplayed).sub, backend::SUB_MB_JOIN_ROOM);
    const auto [wPlayedServer, dwPlayed] = OpenRoomAt(*playerPlaza, player.dwUserID);
    ASSERT_EQ(wPlayedServer, 11);
    EXPECT_EQ(CardsIn(m_strData, owner.dwUserID), 9u);

    // One hand of the second room is played (bots take the empty chairs), then server 11 is killed.
    CStrategyClient seat(m_gamePorts.at(11), player);
    ASSERT_TRUE(seat.Enter(dwPlayed, 11));
    ASSERT_TRUE(seat.PlayUntil(NS_PaoHuZ::GAME_END, 1, std::chrono::seconds(30)));
    // The server tells the hand's end before it has written it (a database a round trip away
    // takes a while): the kill comes once the hand is in the store.
    const auto store = m_pHome->Open();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (store->FindRoom(dwPlayed).value_or(backend::tagRoomInfo{}).Progress.dwPlayedCount == 0 &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ::kill(m_games.at(11)->Pid(), SIGKILL);
    m_gamePorts[12] = FreePort();  // its old port may have gone to another program meanwhile
    StartGame(12);

    // The members of the unplayed room are told; the room is over for everybody.
    const auto notice = ReadUntil(*ownerPlaza, backend::MDM_CM_SYSTEM, backend::SUB_CM_SYSTEM_MESSAGE,
                                  std::chrono::seconds(20));
    ASSERT_TRUE(notice.has_value()) << "the owner was not told";
    std::u16string text;
    for (std::size_t at = 8; at + 1 < notice->size(); at += 2) text.push_back(LE16(*notice, at));
    EXPECT_NE(text.find(std::u16string(u"房间")), std::u16string::npos);
    EXPECT_TRUE(ReadUntil(*friendPlaza, backend::MDM_CM_SYSTEM, backend::SUB_CM_SYSTEM_MESSAGE).has_value());
    EXPECT_EQ(MyRoomAt(*ownerPlaza, owner.dwUserID), 0u);
    EXPECT_EQ(MyRoomAt(*friendPlaza, friendly.dwUserID), 0u);
    EXPECT_EQ(MyRoomAt(*playerPlaza, player.dwUserID), 0u);
    const ProcessPlayer stranger = MakeAccountIn(m_strData, u"stranger");
    auto strangerPlaza = PlazaOf(m_wLogonPort, stranger);
    const ReadResult join = JoinAt(*strangerPlaza, stranger.dwUserID, dwUnplayed);
    ASSERT_EQ(join.sub, backend::SUB_MB_ROOM_FAILURE);
    EXPECT_EQ(FailureText(join.data), u"房间已结束。");

    // The unplayed room's card is back; the played one's stays spent, and its hand is its result.
    EXPECT_EQ(CardsIn(m_strData, owner.dwUserID), 10u);
    EXPECT_EQ(CardsIn(m_strData, player.dwUserID), 9u);
    backend::CAccountStore accounts(m_pHome->Open(), 10);
    const auto history = accounts.RoomHistoryOfUser(player.dwUserID, 0, 10);
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].dwRoomNumber, dwPlayed);
    EXPECT_TRUE(accounts.RoomHistoryOfUser(owner.dwUserID, 0, 10).empty());

    // Its owner opens another room, on the server that is up.
    EXPECT_EQ(OpenRoomAt(*ownerPlaza, owner.dwUserID).first, 12);
}

// The game servers need the log-on server only to be given rooms: a room being played goes on to
// its end, and keeps its result, while the log-on server is down.
TEST_P(SplitRoles, ARoomGoesOnToItsEndWhileTheLogonServerIsDown) {
    const ProcessPlayer player = MakeAccountIn(m_strData, u"player");
    auto plaza = PlazaOf(m_wLogonPort, player);
    const auto [wServerID, dwRoom] = OpenRoomAt(*plaza, player.dwUserID);
    ASSERT_NE(dwRoom, 0u);
    CStrategyClient seat(m_gamePorts.at(wServerID), player);
    ASSERT_TRUE(seat.Enter(dwRoom, wServerID));
    ASSERT_TRUE(seat.PlayUntil(NS_PaoHuZ::GAME_START, 1, std::chrono::seconds(30)));
    ::kill(m_pLogon->Pid(), SIGKILL);
    plaza.reset();

    EXPECT_TRUE(seat.PlayUntil(NS_PaoHuZ::TOTAL_SCORE, 1, std::chrono::seconds(120)))
        << "the room did not play to its end";
    backend::CAccountStore accounts(m_pHome->Open(), 10);
    const auto history = accounts.RoomHistoryOfUser(player.dwUserID, 0, 10);
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].dwRoomNumber, dwRoom);
    EXPECT_EQ(history[0].dwGameCount, 9u);
}

INSTANTIATE_TEST_SUITE_P(BothKinds, SplitRoles, TW_BOTH_STORES, testing_store::KindName);

// The whole answer of an HTTP/1.0 GET at 127.0.0.1:wPort.
std::string HttpGet(WORD wPort, const std::string& strPath) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(wPort);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string answer;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
        const std::string request = "GET " + strPath + " HTTP/1.0\r\n\r\n";
        if (::send(fd, request.data(), request.size(), 0) == static_cast<ssize_t>(request.size())) {
            char buffer[4096];
            for (ssize_t n; (n = ::recv(fd, buffer, sizeof(buffer), 0)) > 0;) answer.append(buffer, static_cast<std::size_t>(n));
        }
    }
    ::close(fd);
    return answer;
}

// Roles on several hosts: a server listens at the address it is given, and a game server is listed
// at the address it publishes (the listen address unless --publish names another), which is what a
// client of another host connects to. Other loopback addresses stand in for the hosts here.
TEST(SeveralHosts, EachServerListensAtItsAddressAndAGameServerIsListedAtTheOneItPublishes) {
    testing_store::CStoreHome home(testing_store::StoreKind::Sqlite);
    std::vector<std::string> args = home.ServerOptions();
    args.insert(args.end(), {"--role", "logon", "--port", "0", "--listen", "127.0.0.4"});
    ServerProcess logon(args);
    ASSERT_TRUE(logon.WaitForLine("logon: listening on 127.0.0.4:").has_value());
    const auto ready = logon.WaitForLine("log-on server ready on port ");
    ASSERT_TRUE(ready.has_value());
    const WORD wLogonPort = static_cast<WORD>(std::stoi(*ready));

    const WORD wPort11 = FreePort(), wPort12 = FreePort();
    std::vector<std::unique_ptr<ServerProcess>> games;
    std::optional<std::string> admin;  // game server 11's operators' port
    for (const std::vector<std::string>& own :
         {std::vector<std::string>{"--server-id", "11", "--port", std::to_string(wPort11), "--listen", "127.0.0.3",
                                   "--admin-port", "0"},
          std::vector<std::string>{"--server-id", "12", "--port", std::to_string(wPort12), "--listen", "0.0.0.0",
                                   "--publish", "game-12.tarnwick.example"}}) {
        std::vector<std::string> game = home.ServerOptions();
        game.insert(game.end(), {"--role", "game", "--kind", "316"});
        game.insert(game.end(), own.begin(), own.end());
        games.push_back(std::make_unique<ServerProcess>(game));
        if (games.size() == 1) admin = games.back()->WaitForLine("admin: metrics and health on http://127.0.0.1:");
        ASSERT_TRUE(games.back()->WaitForLine("ready on port ").has_value()) << own[1];
    }
    // Its health check finds the endpoint where it listens.
    ASSERT_TRUE(admin.has_value());
    EXPECT_EQ(HttpGet(static_cast<WORD>(std::stoi(*admin)), "/healthz").substr(0, 15), "HTTP/1.1 200 OK");

    // The log-on server answers at its address only.
    EXPECT_FALSE(RawClient(wLogonPort).Connected());
    RawClient client("127.0.0.4", wLogonPort);
    ASSERT_TRUE(client.Connected());
    client.Send(100, 3, WeChatRegistration("oWx-hosts", u"lister"));
    const auto list = ReadUntil(client, 2, 104);
    ASSERT_TRUE(list.has_value());
    std::map<WORD, std::string> listed;
    for (std::size_t at = 0; at + 171 <= list->size(); at += 171) {
        const char* pszAddress = reinterpret_cast<const char*>(list->data() + at + 43);
        listed[LE16(*list, at + 6)] = std::string(pszAddress, ::strnlen(pszAddress, 64));
    }
    EXPECT_EQ(listed, (std::map<WORD, std::string>{{11, "127.0.0.3"}, {12, "game-12.tarnwick.example"}}));

    // Game server 11 is reached at its address, not at 127.0.0.1; 12 at every address of the host.
    EXPECT_TRUE(RawClient("127.0.0.3", wPort11).Connected());
    EXPECT_FALSE(RawClient(wPort11).Connected());
    EXPECT_TRUE(RawClient(wPort12).Connected());
    EXPECT_TRUE(RawClient("127.0.0.5", wPort12).Connected());
}

TEST(SeveralHosts, AnAddressThatCannotBeListenedAtOrToldIsRefused) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--listen", "0.0.0.0"}, std::vector<std::string>{"--listen", "db.example"},
          std::vector<std::string>{"--listen", "10.77.0.300"}, std::vector<std::string>{"--publish", "a host"},
          std::vector<std::string>{"--publish", std::string(64, 'a')},
          std::vector<std::string>{"--publish", "x;rm"}}) {
        SCOPED_TRACE(args[0] + " " + args[1]);
        std::vector<std::string> full = {"--port", "0"};
        full.insert(full.end(), args.begin(), args.end());
        ServerProcess server(full);
        ASSERT_TRUE(server.Running());
        EXPECT_EQ(server.Stop(0), 2);
    }
}

}  // namespace
