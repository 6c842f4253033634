// tarnwick-server as a child process, its stderr on a pipe that the test reads line by line with a
// deadline. The process is killed when the object goes, unless Stop has seen it exit. Unless the
// arguments name a data folder, it keeps its data in a temporary one, removed afterwards.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <algorithm>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace testing_net {

class ServerProcess {
public:
    explicit ServerProcess(std::vector<std::string> args) {
        if (std::find(args.begin(), args.end(), "--data") == args.end()) {
            char szFolder[] = "/tmp/tarnwick-server-XXXXXX";
            if (mkdtemp(szFolder) != nullptr) {
                m_tempFolder = szFolder;
                args.insert(args.begin(), {"--data", m_tempFolder});
            }
        }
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
        if (!m_tempFolder.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(m_tempFolder, ignored);
        }
    }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // Reads stderr until a line holds the needle (the rest of the line after it is returned), the
    // pipe ends or time runs out. An empty needle only drains.
    std::optional<std::string> WaitForLine(std::string_view needle,
                                           std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::optional<std::string> line = NextLine(deadline)) {
            const std::size_t at = needle.empty() ? std::string::npos : line->find(needle);
            if (at != std::string::npos) return line->substr(at + needle.size());
        }
        return std::nullopt;
    }

    // The first line that holds one of the needles (whole), or none when the output ends or time runs out.
    std::optional<std::string> FirstLineWith(std::initializer_list<std::string_view> needles,
                                             std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::optional<std::string> line = NextLine(deadline)) {
            for (std::string_view needle : needles)
                if (line->find(needle) != std::string::npos) return line;
        }
        return std::nullopt;
    }

    // Every line up to the first that holds the pattern, or none when the output ends or time runs out.
    std::optional<std::vector<std::string>> LinesThrough(
        std::string_view pattern, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        std::vector<std::string> lines;
        while (std::optional<std::string> line = NextLine(deadline)) {
            lines.push_back(std::move(*line));
            if (lines.back().find(pattern) != std::string::npos) return lines;
        }
        return std::nullopt;
    }

    // Sends the signal (0: none) and returns the exit status, or -1 when the process did not exit
    // normally in time. Its stderr is drained meanwhile; once the process has closed it, it is exiting.
    int Stop(int nSignal) {
        if (nSignal != 0) kill(m_pid, nSignal);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        int status = 0;
        while (!m_bEof && waitpid(m_pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) return -1;
            WaitForLine("", std::chrono::milliseconds(100));
        }
        if (m_bEof) waitpid(m_pid, &status, 0);
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    bool Running() const { return m_pid > 0; }
    pid_t Pid() const { return m_pid; }

private:
    // The next whole line of stderr; none when the pipe has ended or the deadline has passed.
    std::optional<std::string> NextLine(std::chrono::steady_clock::time_point deadline) {
        for (;;) {
            const std::size_t end = m_text.find('\n');
            if (end != std::string::npos) {
                std::string line = m_text.substr(0, end);
                m_text.erase(0, end + 1);
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || m_bEof) return std::nullopt;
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

    pid_t m_pid = -1;
    int m_fd = -1;
    std::string m_tempFolder;
    bool m_bEof = false;
    std::string m_text;
};

}  // namespace testing_net
