// Faults a player meets, with the real programs as separate processes: a client killed in the middle
// of a hand comes back to its room; a game server that dies takes its table with it and the client
// plays on once it is back; a log-on server that is not up yet when the client starts; and a server
// that accepts the connection but never says anything is dropped after 25 s of mutual silence.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/E2eProcess.h"

namespace {

using e2e::CProcess;
using e2e::milliseconds;
using e2e::seconds;
using Clock = std::chrono::steady_clock;

// What the servers print (their log tag, then the text) once a server listens.
const std::string SERVER_LINE = "D/game debug info: tarnwick-server: ";

std::string ClientProgram() { return TARNWICK_CLIENT; }

std::string ArtefactFolder() {
    const auto* pInfo = ::testing::UnitTest::GetInstance()->current_test_info();
    return e2e::FreshArtefactFolder(std::string(pInfo->test_suite_name()) + "." + pInfo->name());
}

std::string ReadFile(const std::string& strPath) {
    std::ifstream file(strPath, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

}  // namespace

#if !defined(TARNWICK_E2E_SLOW_FAULTS)

namespace {

// A whole room's limit for one client; the test waits a little longer for it.
constexpr int ROOM_TIMEOUT_SECONDS = 400;

// The next line of the process that matches pattern entirely (lines that begin with strPrefix but
// do not match are passed over): its first group, or the whole line for a pattern without one;
// nothing once the timeout has passed. strLine keeps the last line looked at, for the failure text.
std::optional<std::string> NextMatch(CProcess& process, const std::string& strPrefix, const std::regex& pattern,
                                     milliseconds timeout, std::string& strLine) {
    const auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
        const auto line = process.NextLine(strPrefix, std::chrono::duration_cast<milliseconds>(deadline - Clock::now()));
        if (!line) return std::nullopt;
        strLine = *line;
        std::smatch m;
        if (std::regex_match(strLine, m, pattern)) return m.size() > 1 ? m[1].str() : strLine;
    }
    return std::nullopt;
}

// Waits until a file whose name matches pattern is in strFolder (a screenshot the client has
// written); false once the timeout has passed or the process has ended.
bool WaitForFile(CProcess& process, const std::string& strFolder, const std::regex& pattern, milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(strFolder, ec))
            if (std::regex_match(entry.path().filename().string(), pattern)) return true;
        if (Clock::now() >= deadline || !process.IsRunning()) return false;
        std::this_thread::sleep_for(milliseconds(20));
    }
}

// The log-on port of a server that has printed its ready line; empty when it did not come up.
std::string LogonPortOf(CProcess& server) {
    const auto ready = server.NextLine(SERVER_LINE + "log-on server ready on port ", seconds(30));
    return ready ? ready->substr(ready->rfind(' ') + 1) : std::string();
}

// One PaoHuZi room played by autoplay; its data folder is strDir/client, its pictures go to strShots.
std::vector<std::string> AutoplayArgs(const std::string& strDir, const std::string& strLogonPort, const std::string& strNick,
                                      const std::string& strShots = "shots") {
    return {"--headless", "--autoplay", "--kind", "316", "--server", "127.0.0.1:" + strLogonPort,
            "--data", strDir + "client", "--wechat-nickname", strNick, "--screenshot", strDir + strShots,
            "--timeout", std::to_string(ROOM_TIMEOUT_SECONDS)};
}

}  // namespace

// The client dies (SIGKILL) in the middle of the second hand. Started again on the same data
// folder, its lobby finds the room unfinished and puts it back at its chair; it plays on to the end.
TEST(ClientKilled, MidHandComesBackToItsRoomAndPlaysItToTheEnd) {
    const std::string strDir = ArtefactFolder();
    ASSERT_FALSE(strDir.empty());
    std::string strError;
    CProcess server;
    ASSERT_TRUE(server.Start(TARNWICK_SERVER_EXE, {"--port", "0", "--data", strDir + "server", "--bot-think", "100"},
                             strDir + "server.log", &strError))
        << strError;
    const std::string strPort = LogonPortOf(server);
    ASSERT_FALSE(strPort.empty()) << "see " << server.LogFile();
    const std::vector<std::string> args = AutoplayArgs(strDir, strPort, "洞庭秋月");

    std::string strRoom;
    {
        CProcess client;
        ASSERT_TRUE(client.Start(ClientProgram(), args, strDir + "client-first.log", &strError)) << strError;
        std::string strLine;
        const auto created = NextMatch(client, "autoplay: room ", std::regex(R"(^autoplay: room (\d{6}) kind 316 created$)"),
                                       seconds(120), strLine);
        ASSERT_TRUE(created) << "no table; last: " << strLine << "; see " << client.LogFile();
        strRoom = *created;
        ASSERT_TRUE(client.NextLine("autoplay: room " + strRoom + " hand 2/9 dealt", seconds(180))) << "see " << client.LogFile();
        // Into the second hand: its cards are being dealt.
        ASSERT_TRUE(WaitForFile(client, strDir + "shots", std::regex(R"(\d+-316-hand2-deal\.png)"), seconds(120)))
            << "see " << client.LogFile();
        client.Kill();
        EXPECT_EQ(client.Wait(seconds(30)), 128 + SIGKILL);
        EXPECT_FALSE(client.FirstLine("autoplay: final room "));
    }

    CProcess client;
    ASSERT_TRUE(client.Start(ClientProgram(), AutoplayArgs(strDir, strPort, "洞庭秋月", "shots-again"),
                             strDir + "client-again.log", &strError))
        << strError;
    const auto line = client.NextLine("autoplay: room ", seconds(120));
    ASSERT_TRUE(line) << "see " << client.LogFile();
    EXPECT_EQ(*line, "autoplay: room " + strRoom + " kind 316 resumed");
    EXPECT_EQ(client.Wait(seconds(ROOM_TIMEOUT_SECONDS + 60)), 0) << "see " << client.LogFile();
    EXPECT_TRUE(client.FirstLine("autoplay: final room " + strRoom + " kind 316 hands 9 scores "))
        << "see " << client.LogFile();
    server.Terminate();
    EXPECT_EQ(server.Wait(seconds(30)), 0) << "see " << server.LogFile();
}

// One role per process: the game server dies (SIGKILL) while the client sits at its table. The
// client says the room is lost and is back in the lobby; once the game server is started again the
// client opens a new room on it and plays that one to the end.
TEST(GameServerKilled, TheRoomIsLostAndTheClientPlaysANewOneOnceItIsBack) {
    const std::string strDir = ArtefactFolder();
    ASSERT_FALSE(strDir.empty());
    std::string strError;
    CProcess logon;
    ASSERT_TRUE(logon.Start(TARNWICK_SERVER_EXE, {"--role", "logon", "--port", "0", "--data", strDir + "server"},
                            strDir + "logon.log", &strError))
        << strError;
    const std::string strPort = LogonPortOf(logon);
    ASSERT_FALSE(strPort.empty()) << "see " << logon.LogFile();
    const std::uint16_t wGamePort = e2e::FreeLoopbackPort();
    ASSERT_NE(wGamePort, 0);
    const std::vector<std::string> gameArgs = {"--role", "game", "--kind", "316", "--server-id", "11", "--port",
                                               std::to_string(wGamePort), "--data", strDir + "server",
                                               "--bot-think", "100"};
    const std::string strGameReady = SERVER_LINE + "game server 11 (kind 316) ready on port " + std::to_string(wGamePort);
    auto game = std::make_unique<CProcess>();
    ASSERT_TRUE(game->Start(TARNWICK_SERVER_EXE, gameArgs, strDir + "game.log", &strError)) << strError;
    ASSERT_TRUE(game->NextLine(strGameReady, seconds(30))) << "see " << game->LogFile();

    CProcess client;
    ASSERT_TRUE(client.Start(ClientProgram(), AutoplayArgs(strDir, strPort, "岳麓书生"), strDir + "client.log", &strError))
        << strError;
    std::string strLine;
    const auto created = NextMatch(client, "autoplay: room ", std::regex(R"(^autoplay: room (\d{6}) kind 316 created$)"),
                                   seconds(120), strLine);
    ASSERT_TRUE(created) << "no table; last: " << strLine << "; see " << client.LogFile();
    const std::string strFirstRoom = *created;
    // Let the hand get going, then take the server away.
    ASSERT_TRUE(WaitForFile(client, strDir + "shots", std::regex(R"(\d+-316-hand1-deal\.png)"), seconds(120)))
        << "see " << client.LogFile();
    game->Kill();
    EXPECT_EQ(game->Wait(seconds(30)), 128 + SIGKILL);
    ASSERT_TRUE(client.NextLine("autoplay: room " + strFirstRoom + " lost: ", seconds(60))) << "see " << client.LogFile();
    EXPECT_TRUE(client.IsRunning());

    // The same server again, on the same port and id.
    game = std::make_unique<CProcess>();
    ASSERT_TRUE(game->Start(TARNWICK_SERVER_EXE, gameArgs, strDir + "game-again.log", &strError)) << strError;
    ASSERT_TRUE(game->NextLine(strGameReady, seconds(30))) << "see " << game->LogFile();
    const auto again = NextMatch(client, "autoplay: room ", std::regex(R"(^autoplay: room (\d{6}) kind 316 created$)"),
                                 seconds(180), strLine);
    ASSERT_TRUE(again) << "no new table; last: " << strLine << "; see " << client.LogFile();
    const std::string strSecondRoom = *again;
    EXPECT_EQ(client.Wait(seconds(ROOM_TIMEOUT_SECONDS + 60)), 0) << "see " << client.LogFile();
    EXPECT_TRUE(client.FirstLine("autoplay: final room " + strSecondRoom + " kind 316 hands 9 scores "))
        << "see " << client.LogFile();
    EXPECT_FALSE(client.FirstLine("autoplay: final room " + strFirstRoom + " ")) << "the lost room cannot have ended";
    game->Terminate();
    EXPECT_EQ(game->Wait(seconds(30)), 0) << "see " << game->LogFile();
    logon.Terminate();
    EXPECT_EQ(logon.Wait(seconds(30)), 0) << "see " << logon.LogFile();
}

// The client starts while nothing listens on the log-on port; the server comes up seconds later.
// A refused connection shows the log-on screen's message, and the player (autoplay) closes it and
// presses WeChat again; once the server answers, the client is through the lobby and at a table.
TEST(LogonServer, DownAtStartTheClientKeepsTryingAndGetsIn) {
    const std::string strDir = ArtefactFolder();
    ASSERT_FALSE(strDir.empty());
    const std::uint16_t wPort = e2e::FreeLoopbackPort();
    ASSERT_NE(wPort, 0);
    const std::string strPort = std::to_string(wPort);

    CProcess client;
    std::string strError;
    std::vector<std::string> args = AutoplayArgs(strDir, strPort, "湘江渔翁");
    args.push_back("--verbose");
    ASSERT_TRUE(client.Start(ClientProgram(), args, strDir + "client.log", &strError)) << strError;
    const std::string strRefused = "qlog: socket AF_INET connect  127.0.0.1:" + strPort + " fail.";
    ASSERT_TRUE(client.NextLine("D/game debug info: " + strRefused, seconds(30))) << "see " << client.LogFile();
    const auto serverDown = Clock::now();
    // A few seconds of the server being down: the client does not get in meanwhile.
    EXPECT_FALSE(client.NextLine("D/game debug info: qlog: socket connect 127.0.0.1:" + strPort + " succ", seconds(4)));

    // One role per process, so that only the log-on port is fixed; bots off: the room waits at its
    // table, which is as far as this test needs the client to go.
    CProcess logon;
    ASSERT_TRUE(logon.Start(TARNWICK_SERVER_EXE, {"--role", "logon", "--port", strPort, "--data", strDir + "server"},
                            strDir + "logon.log", &strError))
        << strError;
    ASSERT_TRUE(logon.NextLine(SERVER_LINE + "log-on server ready on port " + strPort, seconds(30)))
        << "see " << logon.LogFile();
    CProcess game;
    ASSERT_TRUE(game.Start(TARNWICK_SERVER_EXE,
                           {"--role", "game", "--kind", "316", "--server-id", "11", "--port",
                            std::to_string(e2e::FreeLoopbackPort()), "--data", strDir + "server", "--bots", "off"},
                           strDir + "game.log", &strError))
        << strError;
    ASSERT_TRUE(game.NextLine(SERVER_LINE + "game server 11 (kind 316) ready on port ", seconds(30)))
        << "see " << game.LogFile();
    const double dDownSeconds = std::chrono::duration<double>(Clock::now() - serverDown).count();
    std::string strLine;
    EXPECT_TRUE(NextMatch(client, "autoplay: room ", std::regex(R"(^autoplay: room \d{6} kind 316 created$)"),
                          seconds(120), strLine))
        << "not at a table; last: " << strLine << "; see " << client.LogFile();
    client.Terminate();
    EXPECT_TRUE(client.Wait(seconds(30))) << "SIGTERM did not end the client";
    game.Terminate();
    logon.Terminate();
    EXPECT_EQ(game.Wait(seconds(30)), 0);
    EXPECT_EQ(logon.Wait(seconds(30)), 0);

    // Its own log says how often it tried while the server was down: again and again, but not in a
    // tight loop (a refused connection comes back at once).
    const std::string strLog = ReadFile(strDir + "client/tarnwick.log");
    std::size_t nRefused = 0;
    for (std::size_t n = strLog.find(strRefused); n != std::string::npos; n = strLog.find(strRefused, n + 1)) ++nRefused;
    EXPECT_GE(nRefused, static_cast<std::size_t>(dDownSeconds / 3)) << "down " << dDownSeconds << " s: " << strLog;
    EXPECT_LE(nRefused, static_cast<std::size_t>(dDownSeconds * 10 + 5)) << "down " << dDownSeconds << " s: " << strLog;
    EXPECT_NE(strLog.find("qlog: socket connect 127.0.0.1:" + strPort + " succ"), std::string::npos) << strLog;
}

// The servers refuse bot options they cannot use, and say which.
TEST(ServerOptions, BadBotOptionsAreRefusedWithTheirReason) {
    const std::string strDir = ArtefactFolder();
    ASSERT_FALSE(strDir.empty());
    struct Case {
        std::vector<std::string> args;
        const char* pszSays;
    };
    const Case cases[] = {
        {{"--bots", "maybe"}, "--bots takes on|off, not \"maybe\""},
        {{"--bots"}, "option --bots needs a value"},  // the --port after it is not taken for one
        {{"--bot-think", "-1"}, "--bot-think takes a whole number from 0 to 60000, not \"-1\""},
        {{"--bot-think", "60001"}, "--bot-think takes a whole number from 0 to 60000, not \"60001\""},
        {{"--bot-think", "1e3"}, "--bot-think takes a whole number from 0 to 60000, not \"1e3\""},
        {{"--role", "logon", "--bots", "off"}, "--bots and --bot-think belong to the game servers"},
    };
    int nCase = 0;
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--port", "0", "--data", strDir + "data"});
        CProcess server;
        ASSERT_TRUE(server.Start(TARNWICK_SERVER_EXE, args, strDir + "case" + std::to_string(++nCase) + ".log"));
        EXPECT_EQ(server.Wait(seconds(30)), 2) << c.pszSays;
        bool bSaid = false;
        for (const std::string& line : server.Lines()) bSaid = bSaid || line.find(c.pszSays) != std::string::npos;
        EXPECT_TRUE(bSaid) << "expected \"" << c.pszSays << "\" in " << server.LogFile();
    }
    // Good values start the servers.
    CProcess server;
    ASSERT_TRUE(server.Start(TARNWICK_SERVER_EXE,
                             {"--port", "0", "--data", strDir + "data", "--bots", "off", "--bot-think", "0"},
                             strDir + "good.log"));
    EXPECT_TRUE(server.NextLine(SERVER_LINE + "log-on server ready on port", seconds(30))) << server.LogFile();
    server.Terminate();
    EXPECT_EQ(server.Wait(seconds(30)), 0);
}

#else  // the slow one: half a minute of real time

// A server that takes the connection and never sends a byte: the client gives up after 25 s of
// silence on both sides, closes the connection and writes why into its log.
TEST(SilentServer, IsDroppedAfterTwentyFiveSecondsOfSilence) {
    const std::string strDir = ArtefactFolder();
    ASSERT_FALSE(strDir.empty());
    const int nListener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(nListener, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(addr);
    ASSERT_EQ(::bind(nListener, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    ASSERT_EQ(::listen(nListener, 4), 0);
    ASSERT_EQ(::getsockname(nListener, reinterpret_cast<sockaddr*>(&addr), &length), 0);
    const unsigned uPort = ntohs(addr.sin_port);

    const std::string strScript = strDir + "logon.txt";
    std::ofstream(strScript) << "wait logon\npress Button_wechat\nwait lobby\nquit\n";
    CProcess client;
    std::string strError;
    ASSERT_TRUE(client.Start(ClientProgram(),
                             {"--headless", "--verbose", "--server", "127.0.0.1:" + std::to_string(uPort), "--data",
                              strDir + "client", "--script", strScript, "--timeout", "120"},
                             strDir + "client.log", &strError))
        << strError;

    pollfd waitAccept{nListener, POLLIN, 0};
    ASSERT_EQ(::poll(&waitAccept, 1, 30000), 1) << "the client never connected; see " << client.LogFile();
    const int nPeer = ::accept4(nListener, nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(nPeer, 0);
    const auto accepted = Clock::now();

    // Read (and drop) whatever the client says until it closes; never answer.
    bool bClosed = false;
    std::size_t nReceived = 0;
    while (!bClosed && Clock::now() - accepted < seconds(60)) {
        pollfd waitData{nPeer, POLLIN, 0};
        if (::poll(&waitData, 1, 1000) != 1) continue;
        char buffer[4096];
        const ssize_t n = ::recv(nPeer, buffer, sizeof(buffer), 0);
        if (n <= 0) bClosed = true;
        else nReceived += static_cast<std::size_t>(n);
    }
    const double dSeconds = std::chrono::duration<double>(Clock::now() - accepted).count();
    ::close(nPeer);
    ::close(nListener);
    ASSERT_TRUE(bClosed) << "still open after " << dSeconds << " s; see " << client.LogFile();
    EXPECT_GT(nReceived, 0u) << "the client sent nothing, so the silence was not mutual";
    EXPECT_GE(dSeconds, 20.0);
    EXPECT_LT(dSeconds, 45.0);

    client.Terminate();
    client.Wait(seconds(30));
    const std::string strLog = ReadFile(strDir + "client/tarnwick.log");
    EXPECT_NE(strLog.find("qlog: select socket data first not recv TIME_OUT"), std::string::npos) << strLog;
}

#endif
