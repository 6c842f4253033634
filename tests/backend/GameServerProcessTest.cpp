// tarnwick-server runs a game server for each kind its game list names, on the ports it names.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "RawClient.h"
#include "codec/TypedMessages.h"
#include "server/GameServerRecords.h"

extern char** environ;

using namespace testing_net;

namespace {

// The server process with its log lines on a pipe; killed when the test ends.
class ServerProcess {
public:
    ServerProcess() {
        int fds[2];
        if (pipe(fds) != 0) return;
        m_fd = fds[0];
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        std::vector<std::string> args = {TARNWICK_SERVER_EXE, "--port", "0"};
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&m_pid, TARNWICK_SERVER_EXE, &actions, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
    }
    ~ServerProcess() {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_fd >= 0) close(m_fd);
    }

    // Every line up to the first that matches, or none when the output ends or time runs out.
    std::optional<std::vector<std::string>> LinesThrough(const std::string& pattern,
                                                         std::chrono::milliseconds timeout = 10s) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        std::vector<std::string> lines;
        for (;;) {
            std::size_t end;
            while ((end = m_text.find('\n')) != std::string::npos) {
                lines.push_back(m_text.substr(0, end));
                m_text.erase(0, end + 1);
                if (lines.back().find(pattern) != std::string::npos) return lines;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd pfd{m_fd, POLLIN, 0};
            if (left.count() <= 0 || poll(&pfd, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
            char buffer[4096];
            const ssize_t n = read(m_fd, buffer, sizeof(buffer));
            if (n <= 0) return std::nullopt;
            m_text.append(buffer, static_cast<std::size_t>(n));
        }
    }

private:
    pid_t m_pid = -1;
    int m_fd = -1;
    std::string m_text;
};

WORD LE16(const Bytes& b, std::size_t at) {
    return static_cast<WORD>(b.at(at) | (b.at(at + 1) << 8));
}

}  // namespace

TEST(GameServerProcess, GameServersListenWhereTheGameListSays) {
    ServerProcess server;
    const auto lines = server.LinesThrough("log-on server ready on port ");
    ASSERT_TRUE(lines.has_value());
    std::map<WORD, WORD> portOfKind;
    WORD wLogonPort = 0;
    for (const std::string& line : *lines) {
        unsigned uServer = 0, uKind = 0, uPort = 0;
        const std::size_t game = line.find("game server ");
        if (game != std::string::npos &&
            std::sscanf(line.c_str() + game, "game server %u (kind %u) ready on port %u", &uServer, &uKind,
                        &uPort) == 3)
            portOfKind[static_cast<WORD>(uKind)] = static_cast<WORD>(uPort);
        const std::size_t logon = line.find("log-on server ready on port ");
        if (logon != std::string::npos &&
            std::sscanf(line.c_str() + logon, "log-on server ready on port %u", &uPort) == 1)
            wLogonPort = static_cast<WORD>(uPort);
    }
    ASSERT_EQ(portOfKind.size(), 2u);
    ASSERT_TRUE(portOfKind.contains(316) && portOfKind.contains(324));

    // The game list of a log-on names those ports (server records of 171 bytes, port at 8).
    RawClient logonClient(wLogonPort);
    XQJ::tagXRegisterAccountsArgs args;
    args.pszNickName = u"player";
    args.pszLogonPassword = u"9C10168F6E44661F1996192E6AA9A667";
    args.pszWeChatID = "oWx-game-process";
    args.pszAppID = u"TWv1.0.0";
    logonClient.Send(100, 3, XQJ::MakeRegisterAccounts(args).message()->encode());
    Bytes list;
    for (int i = 0; i < 20 && list.empty(); ++i) {
        ReadResult packet = logonClient.ReadPacket();
        ASSERT_EQ(packet.kind, ReadResult::Packet);
        if (packet.main == 2 && packet.sub == 104) list = packet.data;
    }
    ASSERT_EQ(list.size(), 2u * 171u);
    for (std::size_t at = 0; at < list.size(); at += 171)
        EXPECT_EQ(LE16(list, at + 8), portOfKind[LE16(list, at)]);

    // Each port speaks the game-server log-on of its own kind.
    for (const auto& [wKindID, wPort] : portOfKind) {
        SCOPED_TRACE(wKindID);
        RawClient gameClient(wPort);
        XQJ::tagXLogonMobileArgs logonArgs;
        logonArgs.wKindID = 316;
        logonArgs.dwUserID = 1;
        logonArgs.pszPassword = u"00000000000000000000000000000000";
        gameClient.Send(GR_LOGON, SUB_GR_LOGON_MOBILE, XQJ::MakeLogonMobile(logonArgs).message()->encode());
        const ReadResult reply = gameClient.ReadPacket();
        ASSERT_EQ(reply.kind, ReadResult::Packet);
        EXPECT_EQ(reply.main, GR_LOGON);
        EXPECT_EQ(reply.sub, SUB_GR_LOGON_FAILURE);
        const auto failure = ParseLogonFailure(reply.data.data(), static_cast<WORD>(reply.data.size()));
        ASSERT_TRUE(failure);
        // Kind 324 refuses a log-on for 316 before it looks at the user.
        EXPECT_EQ(failure->lErrorCode, wKindID == 316 ? 2 : 3);
    }
}
