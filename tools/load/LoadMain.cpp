// tarnwick-load: N concurrent rooms of client-side players over real loopback sockets against a
// tarnwick-server of its own (started with free ports and a temporary data folder) or one already
// running (--server PORT). The rooms are set up (accounts, rooms, seats), start their hands together
// once every room is seated, and play all their hands; then it reports the set-up, the play while
// every room was still playing (actions per second, the time from a player's action to the
// server's answer: p50, p99, max, and the server's CPU per action), the whole run, and every room
// that did not finish with the reason.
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
#include <map>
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
    // The game servers' io threads, one run per count (0: the server's default).
    std::vector<int> serverThreads{0};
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
                 "  --server-threads N[,N...]  io threads of each game server the harness starts\n"
                 "                       (default: the server's own, the cores); several counts run\n"
                 "                       the rooms once against a fresh server each, and the figures\n"
                 "                       are given as ratios to the first count\n"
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
        } else if (args.Is("--server-threads")) {
            if (!args.Value(strValue)) return fail();
            options.serverThreads.clear();
            std::stringstream list(strValue);
            std::string strCount;
            while (std::getline(list, strCount, ',')) {
                char* pszEnd = nullptr;
                const long lCount = std::strtol(strCount.c_str(), &pszEnd, 10);
                if (strCount.empty() || *pszEnd != '\0' || lCount < 1 || lCount > 256) {
                    args.Fail("--server-threads takes whole numbers from 1 to 256, comma-separated, not \"" +
                              strValue + "\"");
                    return fail();
                }
                options.serverThreads.push_back(static_cast<int>(lCount));
            }
            if (options.serverThreads.empty()) {
                args.Fail("--server-threads needs at least one count");
                return fail();
            }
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
    bool Start(const std::string& strProgram, int nTables, int nThreads, std::string& strError) {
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
        if (nThreads > 0) {
            args.push_back("--threads");
            args.push_back(std::to_string(nThreads));
        }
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

// p50, p99 and the longest of some answer times (microseconds), as "p50 .. ms  p99 .. ms  max .. ms".
std::string LatencyText(std::vector<std::int64_t> samples) {
    if (samples.empty()) return "no actions";
    const double dMax = static_cast<double>(*std::max_element(samples.begin(), samples.end())) / 1000.0;
    const double dP50 = Percentile(samples, 0.50), dP99 = Percentile(samples, 0.99);
    char szText[160];
    std::snprintf(szText, sizeof(szText), "p50 %.3f ms  p99 %.3f ms  max %.3f ms  (%zu actions)", dP50, dP99, dMax,
                  samples.size());
    return szText;
}

// The figures of one run.
struct RunFigures {
    int nServerThreads = 0;
    bool bPlayMeasured = false;
    double dPlaySeconds = 0;
    std::size_t nPlayActions = 0;
    double dActionsPerSecond = 0;
    double dP50 = 0, dP99 = 0, dMax = 0;  // ms, in the play
    double dServerUsPerAction = 0, dClientUsPerAction = 0;
    double dServerCores = 0;
    int nFinished = 0;
    std::size_t nLost = 0;
};

// Thousands of connections on both ends: the descriptor limit up to what the system allows, the
// hard limit too where the user may raise it (the server started here inherits both).
void RaiseDescriptorLimit() {
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) != 0) return;
    std::ifstream nrOpen("/proc/sys/fs/nr_open");
    rlim_t most = 0;
    if (nrOpen >> most && most > files.rlim_max) {
        rlimit raised{most, most};
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) return;
    }
    if (files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
}

// Sets up the rooms against a server (one of its own with nServerThreads, unless --server names
// one), plays them and prints the figures; none when no server could be started.
std::optional<RunFigures> RunOnce(const Options& options, int nServerThreads) {
    std::optional<CServerChild> server;
    WORD wLogonPort = options.wServerPort;
    if (wLogonPort == 0) {
        server.emplace();
        std::string strError;
        // A table for every room, so that all of them play at once.
        const std::string strProgram = options.strServerProgram.empty() ? DefaultServerProgram() : options.strServerProgram;
        if (!server->Start(strProgram, std::max(options.nRooms, 64), nServerThreads, strError)) {
            std::fprintf(stderr, "tarnwick-load: %s\n", strError.c_str());
            return std::nullopt;
        }
        wLogonPort = server->GetLogonPort();
    }

    // One io_context per thread, the rooms dealt out over them: a room's players share a thread and
    // never wait for another's.
    const int nThreads = options.nThreads > 0 ? options.nThreads : std::max(2u, std::thread::hardware_concurrency());
    std::vector<std::unique_ptr<asio::io_context>> ios;
    std::vector<asio::executor_work_guard<asio::io_context::executor_type>> works;
    std::vector<std::thread> threads;
    for (int i = 0; i < nThreads; ++i) {
        ios.push_back(std::make_unique<asio::io_context>(1));
        works.push_back(asio::make_work_guard(*ios.back()));
    }
    for (auto& io : ios) threads.emplace_back([&io = *io] { io.run(); });

    load::CStartLine startLine(options.nRooms);
    load::tagLoadSettings settings;
    settings.wLogonPort = wLogonPort;
    settings.strLogonAddress = options.strServerAddress;
    settings.wKindID = options.wKindID;
    settings.dwGameCount = options.dwGameCount;
    settings.strRegistrationDigest = options.strDigest;
    settings.think = std::chrono::milliseconds(options.nThinkMs);
    settings.pStartLine = &startLine;
    load::CLatencyLog latencies;
    std::mutex mutex;
    std::condition_variable cv;
    int nEnded = 0;
    int nFinishedSoFar = 0;
    std::vector<std::shared_ptr<load::CLoadRoom>> rooms;
    const ProcessUse before = server ? UseOf(server->GetPid()) : ProcessUse{};
    double dPeakRss = 0;
    const auto start = Clock::now();
    for (int i = 0; i < options.nRooms; ++i) {
        rooms.push_back(std::make_shared<load::CLoadRoom>(*ios[i % ios.size()], settings, i, latencies, [&](load::CLoadRoom& room) {
            std::lock_guard lock(mutex);
            ++nEnded;
            if (room.GetState() == load::CLoadRoom::State::Finished) ++nFinishedSoFar;
            cv.notify_all();
        }));
    }
    for (auto& room : rooms) room->Start();

    // The play is measured from the moment the rooms leave the start line to the moment the first
    // one finishes: every room plays all that time. The main thread looks often, so that the server's
    // CPU and the count of actions are read together at both ends.
    struct Mark {
        Clock::time_point at;
        std::size_t nActions = 0;
        double dServerCpu = 0;
        double dClientCpu = 0;
    };
    auto mark = [&] {
        return Mark{Clock::now(), latencies.Count(), server ? UseOf(server->GetPid()).dCpuSeconds : 0.0,
                    UseOf(::getpid()).dCpuSeconds};
    };
    std::optional<Mark> playFrom, playTo;
    {
        std::unique_lock lock(mutex);
        const auto deadline = start + std::chrono::seconds(options.nTimeoutSeconds);
        auto nextRss = start;
        while (nEnded < options.nRooms && Clock::now() < deadline) {
            cv.wait_for(lock, std::chrono::milliseconds(2));
            if (!playFrom && startLine.StartedAt()) playFrom = mark();
            if (playFrom && !playTo && nFinishedSoFar > 0) playTo = mark();
            if (server && Clock::now() >= nextRss) {
                dPeakRss = std::max(dPeakRss, UseOf(server->GetPid()).dRssMb);
                nextRss = Clock::now() + std::chrono::milliseconds(500);
            }
        }
    }
    const double dSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    const ProcessUse after = server ? UseOf(server->GetPid()) : ProcessUse{};
    if (server) dPeakRss = std::max(dPeakRss, after.dRssMb);

    int nFinished = 0;
    std::vector<std::pair<std::string, std::string>> lost;  // the room and why, and why alone
    DWORD dwHands = 0;
    for (auto& room : rooms) {
        dwHands += room->GetHandsSeen();
        if (room->GetState() == load::CLoadRoom::State::Finished) {
            ++nFinished;
            continue;
        }
        std::string why = room->GetState() == load::CLoadRoom::State::Failed ? room->GetFailure()
                                                                              : "still playing (" + room->GetProgress() + ")";
        lost.emplace_back("room " + std::to_string(room->GetIndex()) + " (number " +
                              std::to_string(room->GetRoomNumber()) + "): " + why,
                          why);
    }
    const std::vector<load::CLatencyLog::tagSample> samples = latencies.Take();
    std::vector<std::int64_t> all, inPlay;
    all.reserve(samples.size());
    for (const auto& sample : samples) {
        all.push_back(sample.llMicroseconds);
        if (playFrom && playTo && sample.answeredAt >= playFrom->at && sample.answeredAt <= playTo->at)
            inPlay.push_back(sample.llMicroseconds);
    }

    std::printf("tarnwick-load: kind %u, %d room(s) of %u hands, %d client thread(s), think %d ms", options.wKindID,
                options.nRooms, options.dwGameCount, nThreads, options.nThinkMs);
    if (nServerThreads > 0) std::printf(", %d server thread(s)", nServerThreads);
    std::printf("\n");
    if (const auto started = startLine.StartedAt())
        std::printf("  set up        every room seated after %.1f s\n",
                    std::chrono::duration<double>(*started - start).count());
    RunFigures figures;
    figures.nServerThreads = nServerThreads;
    if (playFrom && playTo) {
        const double dPlay = std::chrono::duration<double>(playTo->at - playFrom->at).count();
        const std::size_t nActions = playTo->nActions - playFrom->nActions;
        figures.bPlayMeasured = true;
        figures.dPlaySeconds = dPlay;
        figures.nPlayActions = nActions;
        figures.dActionsPerSecond = static_cast<double>(nActions) / std::max(dPlay, 1e-9);
        if (!inPlay.empty()) {
            std::vector<std::int64_t> sorted = inPlay;
            figures.dP50 = Percentile(sorted, 0.50);
            figures.dP99 = Percentile(sorted, 0.99);
            figures.dMax = static_cast<double>(*std::max_element(sorted.begin(), sorted.end())) / 1000.0;
        }
        const double dPerAction = 1e6 / std::max<double>(1.0, static_cast<double>(nActions));
        figures.dServerUsPerAction = (playTo->dServerCpu - playFrom->dServerCpu) * dPerAction;
        figures.dClientUsPerAction = (playTo->dClientCpu - playFrom->dClientCpu) * dPerAction;
        figures.dServerCores = (playTo->dServerCpu - playFrom->dServerCpu) / std::max(dPlay, 1e-9);
        std::printf("  play          %.2f s with every room playing: %zu actions, %.0f actions/s\n", dPlay, nActions,
                    static_cast<double>(nActions) / std::max(dPlay, 1e-9));
        std::printf("    action->answer  %s\n", LatencyText(inPlay).c_str());
        auto cpu = [&](const char* pszWho, double dCpu) {
            std::printf("    %s CPU    %.2f s (%.0f%% of one core), %.1f us per action\n", pszWho, dCpu,
                        100.0 * dCpu / std::max(dPlay, 1e-9), 1e6 * dCpu / std::max<double>(1.0, static_cast<double>(nActions)));
        };
        if (server) cpu("server", playTo->dServerCpu - playFrom->dServerCpu);
        cpu("client", playTo->dClientCpu - playFrom->dClientCpu);
    }
    std::printf("  finished      %d of %d in %.1f s (%.2f rooms/s), %u hands played\n", nFinished, options.nRooms,
                dSeconds, nFinished / std::max(dSeconds, 1e-9), dwHands);
    std::printf("  action->answer  %s over the whole run\n", LatencyText(all).c_str());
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
    // The first rooms that did not finish, then how many did not for each reason.
    constexpr std::size_t kLostListed = 20;
    std::map<std::string, std::size_t> reasons;
    for (std::size_t i = 0; i < lost.size(); ++i) {
        if (i < kLostListed) std::printf("  not finished: %s\n", lost[i].first.c_str());
        ++reasons[lost[i].second];
    }
    if (lost.size() > kLostListed) {
        for (const auto& [reason, count] : reasons) std::printf("  %zu room(s) not finished: %s\n", count, reason.c_str());
    }

    for (auto& room : rooms) {
        if (room->GetState() != load::CLoadRoom::State::Finished) room->Fail("given up");
        room->Shutdown();
    }
    // Every socket is closed: what is still pending completes as aborted, and then the threads end.
    works.clear();
    for (std::thread& thread : threads) thread.join();
    figures.nFinished = nFinished;
    figures.nLost = lost.size();
    return figures;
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
    if (options.wServerPort != 0 && options.serverThreads.size() > 1) {
        std::fprintf(stderr, "tarnwick-load: --server-threads with several counts needs a server of its own, not --server\n");
        return cmdline::EXIT_USAGE;
    }
    RaiseDescriptorLimit();
    std::vector<RunFigures> runs;
    bool bAllFinished = true;
    for (int nServerThreads : options.serverThreads) {
        const std::optional<RunFigures> figures = RunOnce(options, nServerThreads);
        if (!figures) return 1;
        bAllFinished = bAllFinished && figures->nLost == 0;
        runs.push_back(*figures);
        std::fflush(stdout);
    }
    if (runs.size() > 1 && runs.front().bPlayMeasured) {
        // Every figure as a ratio to the first count's, all measured in this run.
        const RunFigures& base = runs.front();
        std::printf("\nserver threads  actions/s   ratio  p50 ms  p99 ms  server us/action  client us/action  server cores  lost\n");
        for (const RunFigures& run : runs) {
            std::printf("%14d  %9.0f  %5.2fx  %6.2f  %6.2f  %9.1f (%4.2fx)  %9.1f (%4.2fx)  %12.2f  %4zu\n",
                        run.nServerThreads, run.dActionsPerSecond, run.dActionsPerSecond / std::max(base.dActionsPerSecond, 1e-9),
                        run.dP50, run.dP99, run.dServerUsPerAction,
                        run.dServerUsPerAction / std::max(base.dServerUsPerAction, 1e-9), run.dClientUsPerAction,
                        run.dClientUsPerAction / std::max(base.dClientUsPerAction, 1e-9), run.dServerCores, run.nLost);
        }
    }
    return bAllFinished ? 0 : 1;
}
