// What a stranger can do to a tarnwick-server from one address in a few seconds, measured as a
// sweeper would: 8 threads registering throwaway accounts as fast as they are answered, then 8
// threads trying room numbers with them, and how much the store grew. Once with the limits off (as
// the servers were) and once with the defaults; the figures are printed, and the defaults must
// hold the counts within what their bursts and refills allow. TARNWICK_ABUSE_SECONDS sets the
// length of each run (default 5).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "ProcessRoles.h"
#include "ServerProcess.h"
#include "backend/logon/LogonSettings.h"
#include "backend/logon/PlazaHandler.h"

namespace {

using namespace testing_net;
using Clock = std::chrono::steady_clock;

constexpr int kThreads = 8;
constexpr double kRoomNumbers = 900'000;

double Seconds() {
    const char* pszSeconds = std::getenv("TARNWICK_ABUSE_SECONDS");
    const double dSeconds = pszSeconds != nullptr ? std::atof(pszSeconds) : 0;
    return dSeconds > 0 ? dSeconds : 5;
}

std::uintmax_t StoreBytes(const std::string& strData) {
    std::uintmax_t nBytes = 0;
    for (const char* pszSuffix : {"", "-wal"}) {
        std::error_code ec;
        const auto n = std::filesystem::file_size(StorePath(strData) + pszSuffix, ec);
        if (!ec) nBytes += n;
    }
    return nBytes;
}

struct Figures {
    int nAccounts = 0;             // made in the registration run
    int nRegistrationRefusals = 0;
    double dGrowthMb = 0;          // of the store in that run
    int nTries = 0;                // room numbers tried (answered other than "too many") in the sweep run
    int nTryRefusals = 0;
};

// Runs both phases against a server started with the arguments.
Figures Measure(std::vector<std::string> args, double dSeconds) {
    Figures figures;
    char szFolder[] = "/tmp/tarnwick-abuse-XXXXXX";
    if (::mkdtemp(szFolder) == nullptr) return figures;
    const std::string strData = szFolder;
    args.insert(args.end(), {"--data", strData, "--port", "0"});
    {
        ServerProcess server(args);
        const auto port = server.WaitForLine("log-on server ready on port ", std::chrono::seconds(20));
        if (!port) return figures;
        const WORD wPort = static_cast<WORD>(std::stoi(*port));

        // Registrations: each thread makes accounts as fast as the answers come.
        const std::uintmax_t nBefore = StoreBytes(strData);
        std::mutex mutex;
        std::vector<ProcessPlayer> accounts;
        std::atomic<int> nRefused{0};
        auto until = Clock::now() + std::chrono::duration<double>(dSeconds);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                for (int i = 0; Clock::now() < until; ++i) {
                    RawClient client(wPort);
                    client.Send(backend::MDM_MB_LOGON, backend::SUB_MB_REGISTER_ACCOUNTS,
                                WeChatRegistration("oWx-abuse-" + std::to_string(t) + "-" + std::to_string(i)));
                    const ReadResult reply = client.ReadPacket(std::chrono::seconds(5));
                    if (reply.kind != ReadResult::Packet) continue;
                    if (reply.sub != backend::SUB_MB_LOGON_SUCCESS) {
                        ++nRefused;
                        continue;
                    }
                    ProcessPlayer player;
                    player.dwUserID = LE32(reply.data, 5);
                    for (std::size_t at = 29; LE16(reply.data, at) != 0; at += 2)
                        player.strName.push_back(LE16(reply.data, at));
                    const std::string digest = IssuedDigest(reply.data);
                    player.strDigest.assign(digest.begin(), digest.end());
                    std::lock_guard lock(mutex);
                    accounts.push_back(player);
                }
            });
        for (std::thread& thread : threads) thread.join();
        threads.clear();
        figures.nAccounts = static_cast<int>(accounts.size());
        figures.nRegistrationRefusals = nRefused.load();
        figures.dGrowthMb = static_cast<double>(StoreBytes(strData) - std::min(StoreBytes(strData), nBefore)) / 1e6;
        if (accounts.empty()) return figures;

        // The sweep: each thread tries random numbers with one of its accounts on a connection of
        // its own, and moves to its next account (and a new connection) whenever it is told it
        // tries too often. Refusals for trying too often are no tries.
        std::atomic<int> nTries{0}, nTooMany{0};
        until = Clock::now() + std::chrono::duration<double>(dSeconds);
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                std::size_t nNext = static_cast<std::size_t>(t);
                std::mt19937 random(static_cast<unsigned>(t));
                std::uniform_int_distribution<DWORD> number(100000, 999999);
                while (Clock::now() < until) {
                    const ProcessPlayer& player = accounts[nNext % accounts.size()];
                    nNext += kThreads;
                    auto plaza = PlazaOf(wPort, player);
                    while (Clock::now() < until) {
                        const ReadResult reply = JoinAt(*plaza, player.dwUserID, number(random));
                        if (reply.kind != ReadResult::Packet) return;
                        if (reply.sub == backend::SUB_MB_ROOM_FAILURE &&
                            LE32(reply.data, 0) == backend::PLAZA_FAILURE_TOO_MANY_JOINS) {
                            ++nTooMany;
                            break;
                        }
                        ++nTries;
                    }
                }
            });
        for (std::thread& thread : threads) thread.join();
        figures.nTries = nTries.load();
        figures.nTryRefusals = nTooMany.load();
        server.Stop(SIGTERM);
    }
    std::error_code ignored;
    std::filesystem::remove_all(strData, ignored);
    return figures;
}

void Print(const char* pszWhat, const Figures& f, double dSeconds) {
    const double dRate = f.nTries / dSeconds;
    std::printf("%s, %.0f s a run, %d threads:\n", pszWhat, dSeconds, kThreads);
    std::printf("  accounts made     %d (%.1f a second), %d refused; the store grew %.2f MB\n", f.nAccounts,
                f.nAccounts / dSeconds, f.nRegistrationRefusals, f.dGrowthMb);
    std::printf("  room numbers      %d tried (%.1f a second), %d refused as too many\n", f.nTries, dRate,
                f.nTryRefusals);
    if (dRate > 0)
        std::printf("  whole range in    %.0f s (%.1f days)\n", kRoomNumbers / dRate, kRoomNumbers / dRate / 86400);
}

TEST(AbuseRates, TheDefaultLimitsHoldOneAddressToTheirBurstsAndRefills) {
    const double dSeconds = Seconds();
    const Figures open = Measure({"--limit", "registrations=off", "--limit", "registrations-all=off", "--limit",
                                  "joins=off", "--limit", "opens=off"},
                                 dSeconds);
    Print("Limits per address off", open, dSeconds);
    const Figures limited = Measure({}, dSeconds);
    Print("Default limits", limited, dSeconds);

    // What the defaults allow one address: 10 accounts at once and one every 30 s; 20 room
    // numbers at once and one every 2 s (each account and connection also has its own 10 and one
    // a second, which the address's bucket stays under).
    const backend::tagLogonSettings defaults;
    auto allowed = [&](const backend::tagRateLimit& limit, double dRun) {
        return static_cast<int>(limit.dwBurst + dRun * 1000 / limit.dwRefillMs + 1);
    };
    EXPECT_GT(limited.nAccounts, 0);
    EXPECT_LE(limited.nAccounts, allowed(defaults.RegistrationsPerAddress, dSeconds));
    EXPECT_GT(limited.nRegistrationRefusals, 0);
    EXPECT_LE(limited.nTries, allowed(defaults.JoinsPerAddress, dSeconds));
    EXPECT_GT(limited.nTryRefusals, 0);
    EXPECT_GT(open.nAccounts, limited.nAccounts) << "without limits more accounts are made";
}

}  // namespace
