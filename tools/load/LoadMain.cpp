// tarnwick-load: N concurrent rooms of client-side players over real loopback sockets against a
// tarnwick-server of its own (started with free ports and a temporary data folder) or one already
// running (--server PORT). Every room plays all its hands; then it reports rooms per second, the
// time from a player's action to the server's answer (p50, p99, max), the server's memory and CPU,
// and every room that did not finish with the reason.
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <asio.hpp>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kernel/CommandLine.h"
#include "tools/load/LoadRoom.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
    WORD wKindID = 316;
    int nRooms = 10;
    DWORD dwGameCount = 9;
    WORD wServerPort = 0;  // a running server's log-on port; 0 starts one
    std::string strServerAddress = "127.0.0.1";  // and its numeric IPv4 address
    std::string strServerProgram;  // empty: DefaultServerProgram()
    int nThreads = 0;
    int nTimeoutSeconds = 600;
    int nThinkMs = 0;
    std::string strDigest = "9C10168F6E44661F1996192E6AA9A667";
};

void PrintUsage(std::FILE* pFile, const char* pszProgram) {
    std::fprintf(pFile,
                 "usage: %s --kind 316|324 --rooms N [options]\n"
                 "Plays N rooms at once, each player a client of its own, against the reference servers.\n"
                 "  --kind KIND          316 (PaoHuZi, 3 players) or 324 (PengHuZi, 4 players)\n"
                 "  --rooms N            rooms played at the same time (default 10)\n"
                 "  --hands 9|18         hands of each room (default 9)\n"
                 "  --server [ADDR:]PORT a running log-on server: its port, on 127.0.0.1 or at the numeric\n"
                 "                       IPv4 address given (default: start tarnwick-server); the game\n"
                 "                       servers are reached at the addresses its game list gives\n"
                 "  --server-program P   the tarnwick-server to start (default: the one beside this program)\n"
                 "  --threads N          client threads (default: the cores)\n"
                 "  --think MS           each player thinks this long before every action (default 0:\n"
                 "                       at once, which measures the server saturated)\n"
                 "  --timeout SECONDS    give up on rooms still playing after this (default 600)\n",
                 pszProgram);
}

// The tarnwick-server beside this program (both installed in one folder), else the build's.
std::string DefaultServerProgram() {
    std::error_code ec;
    const std::filesystem::path beside = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path() / "tarnwick-server";
    if (!ec && ::access(beside.c_str(), X_OK) == 0) return beside.string();
    return TARNWICK_SERVER_EXE;
}

enum class Parsed { Run, Help, Error };

Parsed ParseOptions(int argc, char** argv, Options& options, std::string& strError) {
    cmdline::CArgs args(argc, argv);
    auto fail = [&] {
        strError = args.Error();
        return Parsed::Error;
    };
    while (args.Next()) {
        long lValue = 0;
        std::string strValue;
        if (args.IsHelp()) {
            return Parsed::Help;
        } else if (args.Is("--kind")) {
            if (!args.Choice({"316", "324"}, strValue)) return fail();
            options.wKindID = static_cast<WORD>(std::stoi(strValue));
        } else if (args.Is("--rooms")) {
            if (!args.Number(1, 65535, lValue)) return fail();
            options.nRooms = static_cast<int>(lValue);
        } else if (args.Is("--hands")) {
            if (!args.Choice({"9", "18"}, strValue)) return fail();
            options.dwGameCount = static_cast<DWORD>(std::stoul(strValue));
        } else if (args.Is("--server")) {
            if (!args.Value(strValue)) return fail();
            const std::size_t colon = strValue.rfind(':');
            const std::string address = colon == std::string::npos ? "127.0.0.1" : strValue.substr(0, colon);
            const std::string port = colon == std::string::npos ? strValue : strValue.substr(colon + 1);
            asio::error_code ec;
            (void)asio::ip::make_address_v4(address, ec);
            char* pszEnd = nullptr;
            const unsigned long ulPort = std::strtoul(port.c_str(), &pszEnd, 10);
            if (ec || port.empty() || *pszEnd != 0 || ulPort == 0 || ulPort > 65535) {
                strError = "--server takes PORT or ADDR:PORT with a numeric IPv4 address, not " + strValue;
                return Parsed::Error;
            }
            options.strServerAddress = address;
            options.wServerPort = static_cast<WORD>(ulPort);
        } else if (args.Is("--server-program")) {
            if (!args.Value(options.strServerProgram)) return fail();
        } else if (args.Is("--threads")) {
            if (!args.Number(1, 256, lValue)) return fail();
            options.nThreads = static_cast<int>(lValue);
        } else if (args.Is("--think")) {
            if (!args.Number(0, 60000, lValue)) return fail();
            options.nThinkMs = static_cast<int>(lValue);
        } else if (args.Is("--timeout")) {
            if (!args.Number(1, 86400, lValue)) return fail();
            options.nTimeoutSeconds = static_cast<int>(lValue);
        } else {
            args.Unknown();
            return fail();
        }
    }
    return Parsed::Run;
}

// The server the harness starts: its stderr is read to the end on a thread of its own (a server
// blocked on a full pipe would measure nothing), keeping the count of refused messages.
class CServerChild {
public:
    bool Start(const std::string& strProgram, int nTables, std::string& strError) {
        std::string strFolder = (std::filesystem::temp_directory_path() / "tarnwick-load-XXXXXX").string();
        if (::mkdtemp(strFolder.data()) == nullptr) {
            strError = "no temporary folder";
            return false;
        }
        m_strData = strFolder;
        int fds[2];
        if (::pipe(fds) != 0) return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        // Every player of a load run comes from 127.0.0.1: the limits per source address, which
        // would take the whole run for one sweeper, are off.
        std::vector<std::string> args = {strProgram, "--port", "0", "--data", m_strData, "--tables",
                                         std::to_string(nTables), "--limit", "registrations=off", "--limit",
                                         "registrations-all=off", "--limit", "joins=off", "--limit", "opens=off",
                                         "--bot-level", "normal"};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        const int rc = posix_spawn(&m_pid, strProgram.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        if (rc != 0) {
            ::close(fds[0]);
            strError = "cannot start " + strProgram + ": " + std::strerror(rc);
            return false;
        }
        m_reader = std::thread([this, fd = fds[0]] { ReadLog(fd); });
        std::unique_lock lock(m_mutex);
        m_cv.wait_for(lock, std::chrono::seconds(20), [this] { return m_wLogonPort != 0 || m_bEnded; });
        if (m_wLogonPort == 0) strError = strProgram + " did not come up";
        return m_wLogonPort != 0;
    }
    ~CServerChild() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_reader.joinable()) m_reader.join();
        std::error_code ignored;
        if (!m_strData.empty()) std::filesystem::remove_all(m_strData, ignored);
    }
    WORD GetLogonPort() const { return m_wLogonPort; }
    pid_t GetPid() const { return m_pid; }
    std::size_t GetRefusals() const { return m_nRefusals.load(); }
    // Messages the server let pass without effect (a ready sent after the room ended, and the like).
    std::size_t GetIgnored() const { return m_nIgnored.load(); }
    std::vector<std::string> GetRefusalLines() {
        std::lock_guard lock(m_mutex);
        return m_refusals;
    }

private:
    void ReadLog(int fd) {
        std::string text;
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof(buffer));
            if (n <= 0) break;
            text.append(buffer, static_cast<std::size_t>(n));
            std::size_t end = 0;
            while ((end = text.find('\n')) != std::string::npos) {
                const std::string line = text.substr(0, end);
                text.erase(0, end + 1);
                if (line.find("ignored") != std::string::npos) ++m_nIgnored;
                if (line.find("refused") != std::string::npos) {
                    if (++m_nRefusals <= kRefusalsKept) {
                        std::lock_guard lock(m_mutex);
                        m_refusals.push_back(line);
                    }
                }
                const std::size_t at = line.find("log-on server ready on port ");
                if (at != std::string::npos) {
                    std::lock_guard lock(m_mutex);
                    m_wLogonPort = static_cast<WORD>(std::atoi(line.c_str() + at + 28));
                    m_cv.notify_all();
                }
            }
        }
        ::close(fd);
        std::lock_guard lock(m_mutex);
        m_bEnded = true;
        m_cv.notify_all();
    }

    pid_t m_pid = -1;
    std::string m_strData;
    std::thread m_reader;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    WORD m_wLogonPort = 0;
    bool m_bEnded = false;
    std::atomic<std::size_t> m_nRefusals{0};
    std::atomic<std::size_t> m_nIgnored{0};
    static constexpr std::size_t kRefusalsKept = 5;
    std::vector<std::string> m_refusals;  // the first few, for the report
};

// Resident memory (MB) and CPU seconds of a process, from /proc.
struct ProcessUse {
    double dRssMb = 0;
    double dCpuSeconds = 0;
};
ProcessUse UseOf(pid_t pid) {
    ProcessUse use;
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) use.dRssMb = std::strtod(line.c_str() + 6, nullptr) / 1024.0;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t close = text.rfind(')');
    if (close != std::string::npos) {
        std::istringstream fields(text.substr(close + 2));
        std::string field;
        std::vector<std::string> values;
        while (fields >> field) values.push_back(field);
        // After the name: state is field 3; utime and stime are fields 14 and 15.
        if (values.size() > 12)
            use.dCpuSeconds = (std::strtod(values[11].c_str(), nullptr) + std::strtod(values[12].c_str(), nullptr)) /
                              static_cast<double>(::sysconf(_SC_CLK_TCK));
    }
    return use;
}

double Percentile(std::vector<std::int64_t>& samples, double dFraction) {
    if (samples.empty()) return 0;
    const std::size_t at = std::min(samples.size() - 1, static_cast<std::size_t>(dFraction * (samples.size() - 1) + 0.5));
    std::nth_element(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(at), samples.end());
    return static_cast<double>(samples[at]) / 1000.0;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    std::string strError;
    switch (ParseOptions(argc, argv, options, strError)) {
        case Parsed::Help: PrintUsage(stdout, argv[0]); return 0;
        case Parsed::Error: return cmdline::Refuse(argv[0], strError, PrintUsage);
        case Parsed::Run: break;
    }
    std::signal(SIGPIPE, SIG_IGN);
    // Thousands of connections on both ends: the descriptor limit up to what the system allows
    // (the server started below inherits it).
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }

    std::optional<CServerChild> server;
    WORD wLogonPort = options.wServerPort;
    if (wLogonPort == 0) {
        server.emplace();
        std::string strError;
        // A table for every room, so that all of them play at once.
        if (options.strServerProgram.empty()) options.strServerProgram = DefaultServerProgram();
        if (!server->Start(options.strServerProgram, std::max(options.nRooms, 64), strError)) {
            std::fprintf(stderr, "tarnwick-load: %s\n", strError.c_str());
            return 1;
        }
        wLogonPort = server->GetLogonPort();
    }

    asio::io_context io;
    auto work = asio::make_work_guard(io);
    const int nThreads = options.nThreads > 0 ? options.nThreads : std::max(2u, std::thread::hardware_concurrency());
    std::vector<std::thread> threads;
    for (int i = 0; i < nThreads; ++i) threads.emplace_back([&io] { io.run(); });

    load::tagLoadSettings settings;
    settings.wLogonPort = wLogonPort;
    settings.strLogonAddress = options.strServerAddress;
    settings.wKindID = options.wKindID;
    settings.dwGameCount = options.dwGameCount;
    settings.strRegistrationDigest = options.strDigest;
    settings.think = std::chrono::milliseconds(options.nThinkMs);
    load::CLatencyLog latencies;
    std::mutex mutex;
    std::condition_variable cv;
    int nEnded = 0;
    std::vector<std::shared_ptr<load::CLoadRoom>> rooms;
    const ProcessUse before = server ? UseOf(server->GetPid()) : ProcessUse{};
    double dPeakRss = 0;
    const auto start = Clock::now();
    for (int i = 0; i < options.nRooms; ++i) {
        rooms.push_back(std::make_shared<load::CLoadRoom>(io, settings, i, latencies, [&](load::CLoadRoom&) {
            std::lock_guard lock(mutex);
            ++nEnded;
            cv.notify_all();
        }));
    }
    for (auto& room : rooms) room->Start();
    {
        std::unique_lock lock(mutex);
        const auto deadline = start + std::chrono::seconds(options.nTimeoutSeconds);
        while (nEnded < options.nRooms && Clock::now() < deadline) {
            cv.wait_for(lock, std::chrono::milliseconds(500));
            if (server) dPeakRss = std::max(dPeakRss, UseOf(server->GetPid()).dRssMb);
        }
    }
    const double dSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    const ProcessUse after = server ? UseOf(server->GetPid()) : ProcessUse{};
    if (server) dPeakRss = std::max(dPeakRss, after.dRssMb);

    int nFinished = 0;
    std::vector<std::string> lost;
    DWORD dwHands = 0;
    for (auto& room : rooms) {
        dwHands += room->GetHandsSeen();
        if (room->GetState() == load::CLoadRoom::State::Finished) {
            ++nFinished;
            continue;
        }
        std::string why = room->GetState() == load::CLoadRoom::State::Failed ? room->GetFailure() : "still playing";
        lost.push_back("room " + std::to_string(room->GetIndex()) + " (number " + std::to_string(room->GetRoomNumber()) +
                       "): " + why);
    }
    std::vector<std::int64_t> samples = latencies.Take();
    const std::size_t nSamples = samples.size();
    const double dP50 = Percentile(samples, 0.50), dP99 = Percentile(samples, 0.99);
    const double dMax = samples.empty() ? 0 : static_cast<double>(*std::max_element(samples.begin(), samples.end())) / 1000.0;

    std::printf("tarnwick-load: kind %u, %d room(s) of %u hands, %d client thread(s), think %d ms\n", options.wKindID,
                options.nRooms, options.dwGameCount, nThreads, options.nThinkMs);
    std::printf("  finished      %d of %d in %.1f s (%.2f rooms/s), %u hands played\n", nFinished, options.nRooms,
                dSeconds, nFinished / std::max(dSeconds, 1e-9), dwHands);
    std::printf("  action->answer  p50 %.3f ms  p99 %.3f ms  max %.3f ms  (%zu actions)\n", dP50, dP99, dMax, nSamples);
    if (server) {
        std::printf("  server        peak RSS %.1f MB, CPU %.1f s (%.0f%% of one core)\n", dPeakRss,
                    after.dCpuSeconds - before.dCpuSeconds,
                    100.0 * (after.dCpuSeconds - before.dCpuSeconds) / std::max(dSeconds, 1e-9));
        std::printf("  messages      %zu refused, %zu ignored by the server\n", server->GetRefusals(),
                    server->GetIgnored());
    }
    if (server) {
        for (const std::string& line : server->GetRefusalLines()) std::printf("  server said: %s\n", line.c_str());
    }
    for (const std::string& line : lost) std::printf("  not finished: %s\n", line.c_str());

    for (auto& room : rooms) {
        if (room->GetState() != load::CLoadRoom::State::Finished) room->Fail("given up");
        room->Shutdown();
    }
    // Every socket is closed: what is still pending completes as aborted, and then the threads end.
    work.reset();
    for (std::thread& thread : threads) thread.join();
    return lost.empty() ? 0 : 1;
}
