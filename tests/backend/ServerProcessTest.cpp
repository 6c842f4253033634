// tarnwick-server as a process: it reports its port, serves a registration, logs the connection and
// the request, and stops cleanly on SIGTERM or SIGINT.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>
#include <string_view>
#include <vector>

#include "RawClient.h"
#include "codec/TypedMessages.h"

extern char** environ;

using namespace testing_net;

namespace {

// The server with its stderr on a pipe.
class ServerProcess {
public:
    explicit ServerProcess(std::vector<std::string> args) {
        int fds[2];
        if (pipe(fds) != 0) return;
        m_fd = fds[0];
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        args.insert(args.begin(), TARNWICK_SERVER_EXE);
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
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_fd >= 0) close(m_fd);
    }

    // Reads stderr until a line holds the needle (the rest of the line after it is returned), the
    // pipe ends or time runs out. An empty needle only drains.
    std::optional<std::string> WaitForLine(std::string_view needle, std::chrono::milliseconds timeout = 10s) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            std::size_t end;
            while ((end = m_text.find('\n')) != std::string::npos) {
                const std::string line = m_text.substr(0, end);
                m_text.erase(0, end + 1);
                m_lines.push_back(line);
                const std::size_t at = needle.empty() ? std::string::npos : line.find(needle);
                if (at != std::string::npos) return line.substr(at + needle.size());
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return std::nullopt;
            if (m_bEof) return std::nullopt;
            pollfd pfd{m_fd, POLLIN, 0};
            if (poll(&pfd, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
            char buffer[4096];
            const ssize_t n = read(m_fd, buffer, sizeof(buffer));
            if (n <= 0) {
                m_bEof = true;
                return std::nullopt;
            }
            m_text.append(buffer, static_cast<std::size_t>(n));
        }
    }

    // Sends the signal (0: none) and returns the exit status, or -1 when the process did not exit
    // normally in time. Its stderr is drained meanwhile; once the process has closed it, it is exiting.
    int Stop(int nSignal) {
        if (nSignal != 0) kill(m_pid, nSignal);
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        int status = 0;
        while (!m_bEof && waitpid(m_pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) return -1;
            WaitForLine("", 100ms);
        }
        if (m_bEof) waitpid(m_pid, &status, 0);
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    bool Running() const { return m_pid > 0; }
    const std::vector<std::string>& Lines() const { return m_lines; }

private:
    pid_t m_pid = -1;
    int m_fd = -1;
    bool m_bEof = false;
    std::string m_text;
    std::vector<std::string> m_lines;
};

Bytes Registration() {
    XQJ::tagXRegisterAccountsArgs args;
    args.pszNickName = u"player";
    args.pszLogonPassword = u"9C10168F6E44661F1996192E6AA9A667";
    args.pszWeChatID = "oWx-process";
    args.pszAppID = u"TWv1.0.0";
    return XQJ::MakeRegisterAccounts(args).message()->encode();
}

}  // namespace

TEST(ServerProcess, ServesUntilAStopSignal) {
    for (int nSignal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(nSignal == SIGTERM ? "SIGTERM" : "SIGINT");
        ServerProcess server({"--host", "127.0.0.1", "--port", "0"});
        ASSERT_TRUE(server.Running());
        auto port = server.WaitForLine("log-on server ready on port ");
        ASSERT_TRUE(port.has_value());

        RawClient client(static_cast<WORD>(std::stoi(*port)));
        ASSERT_TRUE(client.Connected());
        client.Send(100, 3, Registration());
        ReadResult success = client.ReadPacket();
        ASSERT_EQ(success.kind, ReadResult::Packet);
        EXPECT_EQ(success.main, 100);
        EXPECT_EQ(success.sub, 100);
        EXPECT_TRUE(server.WaitForLine(" accepted"));
        EXPECT_TRUE(server.WaitForLine(" request (100,3)"));

        EXPECT_EQ(server.Stop(nSignal), 0);
        EXPECT_TRUE(client.WaitClosed());
    }
}

TEST(ServerProcess, RefusesBadArguments) {
    for (std::vector<std::string> args :
         {std::vector<std::string>{"--port", "70000"}, std::vector<std::string>{"--port"},
          std::vector<std::string>{"--bogus"},
          std::vector<std::string>{"--host", "203.0.113.9", "--port", "0"}}) {
        SCOPED_TRACE(args[0] + " " + (args.size() > 1 ? args[1] : ""));
        ServerProcess server(args);
        ASSERT_TRUE(server.Running());
        EXPECT_EQ(server.Stop(0), args[0] == "--host" ? 1 : 2);
    }
}
