#include "tests/e2e/E2eProcess.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/FreePorts.h"

extern char** environ;

namespace e2e {

namespace {

// The drivers every child runs with: no display, no sound card, the same pictures everywhere.
const char* const CHILD_ENVIRONMENT[] = {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"};

bool IsOverridden(const char* pszEntry) {
    for (const char* pszOwn : CHILD_ENVIRONMENT) {
        const std::size_t nName = std::strchr(pszOwn, '=') - pszOwn + 1;
        if (std::strncmp(pszEntry, pszOwn, nName) == 0) return true;
    }
    return false;
}

// A child's command line and environment, made before the fork: after it, only calls that are safe
// in the copy of a threaded process.
struct tagChildCommand {
    tagChildCommand(const std::string& strProgram, const std::vector<std::string>& args) {
        m_Args.push_back(strProgram);
        m_Args.insert(m_Args.end(), args.begin(), args.end());
        for (std::string& a : m_Args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        for (char** pp = environ; *pp != nullptr; ++pp)
            if (!IsOverridden(*pp)) envp.push_back(*pp);
        for (const char* pszOwn : CHILD_ENVIRONMENT)
            envp.push_back(const_cast<char*>(pszOwn));
        envp.push_back(nullptr);
    }
    std::vector<char*> argv;
    std::vector<char*> envp;

private:
    std::vector<std::string> m_Args;
};

int ExitCodeOf(int nStatus) {
    if (WIFEXITED(nStatus)) return WEXITSTATUS(nStatus);
    if (WIFSIGNALED(nStatus)) return 128 + WTERMSIG(nStatus);
    return -1;
}

}  // namespace

CProcess::~CProcess() {
    if (m_pid > 0 && !m_nExitCode) {
        ::kill(m_pid, SIGKILL);
        int nStatus = 0;
        while (::waitpid(m_pid, &nStatus, 0) < 0 && errno == EINTR) {
        }
        Reap(nStatus);
    }
    if (m_Reader.joinable()) m_Reader.join();
}

bool CProcess::Start(const std::string& strProgram, const std::vector<std::string>& args,
                     const std::string& strLogFile, std::string* pstrError) {
    auto fail = [&](const std::string& strWhy) {
        if (pstrError != nullptr) *pstrError = strWhy;
        return false;
    };
    if (m_pid > 0) return fail("already started");
    m_strLogFile = strLogFile;
    const int nLog = ::open(strLogFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (nLog < 0) return fail("cannot write " + strLogFile + ": " + std::strerror(errno));
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        ::close(nLog);
        return fail(std::string("no pipe: ") + std::strerror(errno));
    }

    tagChildCommand command(strProgram, args);
    const pid_t parent = ::getpid();

    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        ::close(nLog);
        return fail(std::string("cannot fork: ") + std::strerror(errno));
    }
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(126);
        ::dup2(fds[1], STDOUT_FILENO);
        ::dup2(fds[1], STDERR_FILENO);
        ::execve(command.argv[0], command.argv.data(), command.envp.data());
        static const char szFailed[] = "e2e: exec failed\n";
        [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, szFailed, sizeof(szFailed) - 1);
        ::_exit(127);
    }
    ::close(fds[1]);
    m_pid = pid;
    m_Reader = std::thread([this, fd = fds[0], nLog] {
        ReadOutput(fd, nLog);
        ::close(fd);
        ::close(nLog);
    });
    return true;
}

void CProcess::ReadOutput(int fd, int nLog) {
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        for (ssize_t nDone = 0; nDone < n;) {
            const ssize_t nWritten = ::write(nLog, buffer + nDone, static_cast<std::size_t>(n - nDone));
            if (nWritten <= 0) break;
            nDone += nWritten;
        }
        std::lock_guard lock(m_Mutex);
        for (ssize_t i = 0; i < n; ++i) {
            if (buffer[i] == '\n') {
                m_Lines.push_back(std::move(m_strPartial));
                m_strPartial.clear();
            } else {
                m_strPartial.push_back(buffer[i]);
            }
        }
        m_Changed.notify_all();
    }
    std::lock_guard lock(m_Mutex);
    if (!m_strPartial.empty()) m_Lines.push_back(std::move(m_strPartial));
    m_strPartial.clear();
    m_bOutputClosed = true;
    m_Changed.notify_all();
}

std::optional<std::string> CProcess::NextLine(std::string_view strPrefix, milliseconds timeout) {
    std::unique_lock lock(m_Mutex);
    std::optional<std::string> found;
    m_Changed.wait_for(lock, timeout, [&] {
        for (; m_nCursor < m_Lines.size(); ++m_nCursor) {
            if (m_Lines[m_nCursor].starts_with(strPrefix)) {
                found = m_Lines[m_nCursor++];
                return true;
            }
        }
        return m_bOutputClosed;
    });
    return found;
}

std::vector<std::string> CProcess::Lines() const {
    std::lock_guard lock(m_Mutex);
    return m_Lines;
}

std::optional<std::string> CProcess::FirstLine(std::string_view strPrefix) const {
    std::lock_guard lock(m_Mutex);
    for (const std::string& line : m_Lines)
        if (line.starts_with(strPrefix)) return line;
    return std::nullopt;
}

bool CProcess::IsRunning() {
    if (m_pid <= 0 || m_nExitCode) return false;
    int nStatus = 0;
    if (::waitpid(m_pid, &nStatus, WNOHANG) == m_pid) {
        Reap(nStatus);
        return false;
    }
    return true;
}

void CProcess::Terminate() {
    if (IsRunning()) ::kill(m_pid, SIGTERM);
}

void CProcess::Kill() {
    if (IsRunning()) ::kill(m_pid, SIGKILL);
}

std::optional<int> CProcess::Wait(milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The child's end is seen by polling it; the step is short against any time-out a test uses.
    while (IsRunning()) {
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(milliseconds(10));
    }
    if (m_pid <= 0) return std::nullopt;
    // Its last lines are in once the reader has met the end of its output.
    std::unique_lock lock(m_Mutex);
    m_Changed.wait_for(lock, seconds(5), [&] { return m_bOutputClosed; });
    return m_nExitCode;
}

void CProcess::Reap(int nStatus) {
    m_nExitCode = ExitCodeOf(nStatus);
}

std::uint16_t FreeLoopbackPort() {
    return testports::FreeLoopbackPort();
}

int RunToEnd(const std::string& strProgram, const std::vector<std::string>& args, const std::string& strOutFile,
             const std::string& strErrFile) {
    tagChildCommand command(strProgram, args);
    const int nOut = ::open(strOutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int nErr =
        strErrFile == strOutFile ? nOut : ::open(strErrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (nOut < 0 || nErr < 0) {
        if (nOut >= 0) ::close(nOut);
        if (nErr >= 0 && nErr != nOut) ::close(nErr);
        return -1;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::dup2(nOut, STDOUT_FILENO) < 0 || ::dup2(nErr, STDERR_FILENO) < 0) ::_exit(126);
        ::execve(command.argv[0], command.argv.data(), command.envp.data());
        ::_exit(127);
    }
    ::close(nOut);
    if (nErr != nOut) ::close(nErr);
    if (pid < 0) return -1;
    int nStatus = 0;
    while (::waitpid(pid, &nStatus, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return ExitCodeOf(nStatus);
}

tagRunResult RunAndRead(const std::string& strProgram, const std::vector<std::string>& args,
                        const std::string& strFolder) {
    const std::string strOut = strFolder + "/out.txt", strErr = strFolder + "/err.txt";
    tagRunResult run;
    run.nCode = RunToEnd(strProgram, args, strOut, strErr);
    run.strOut = ReadText(strOut);
    run.strErr = ReadText(strErr);
    return run;
}

std::string ReadText(const std::string& strPath) {
    std::ifstream file(strPath, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

std::string FreshArtefactFolder(const std::string& strName) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(TARNWICK_TEST_ARTEFACTS) / "e2e" / strName;
    std::error_code ec;
    fs::remove_all(folder, ec);
    fs::create_directories(folder, ec);
    if (ec) return {};
    return folder.string() + "/";
}

}  // namespace e2e
