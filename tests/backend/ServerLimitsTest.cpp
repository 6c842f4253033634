// What one client may cost the reference servers: requests of many connections take turns on the
// request threads, one connection's requests keep their order and never overlap, what waits for a
// connection is bounded (in the request queue and in the endpoint's output for a client that does
// not read), alike log lines are throttled, and out of descriptors the accept loop pauses and logs
// once while the connections there are go on being served.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "backend/net/RequestQueue.h"
#include "backend/net/ServerEndpoint.h"
#include "backend/server/LogThrottle.h"
#include "tests/backend/RawClient.h"
#include "tests/ScratchFolders.h"

namespace {

using namespace std::chrono_literals;
using backend::CloseCause;
using backend::ConnectionId;
using testing_net::RawClient;
using testing_net::ReadResult;

// Waits on a condition that another thread makes true, or a deadline.
class CGate {
public:
    void Open() {
        {
            std::lock_guard lock(m_mutex);
            m_bOpen = true;
        }
        m_cv.notify_all();
    }
    bool Wait(std::chrono::milliseconds timeout = 5s) {
        std::unique_lock lock(m_mutex);
        return m_cv.wait_for(lock, timeout, [this] { return m_bOpen; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_bOpen = false;
};

TEST(RequestQueue, AConnectionWithAFloodWaitingHoldsUpTheOthersForOneRequestOnly) {
    // One request thread, held inside the flooder's first request while the flood and one request
    // of another connection queue up behind it.
    std::mutex mutex;
    std::vector<std::pair<ConnectionId, WORD>> handled;
    CGate firstStarted, release, done;
    constexpr WORD kFlood = 400;
    backend::CRequestQueue queue(
        1, 1 << 20,
        [&](ConnectionId id, WORD, WORD wSub, std::span<const BYTE>) {
            if (id == 1 && wSub == 0) {
                firstStarted.Open();
                release.Wait();
            }
            std::lock_guard lock(mutex);
            handled.emplace_back(id, wSub);
            if (handled.size() == kFlood + 2) done.Open();
        },
        [](ConnectionId) {});
    const BYTE cbData[4] = {1, 2, 3, 4};
    ASSERT_TRUE(queue.Push(1, 1, 0, cbData));
    ASSERT_TRUE(firstStarted.Wait());
    for (WORD i = 1; i <= kFlood; ++i) ASSERT_TRUE(queue.Push(1, 1, i, cbData));
    ASSERT_TRUE(queue.Push(2, 1, 0, cbData));
    release.Open();
    ASSERT_TRUE(done.Wait());
    queue.Stop();

    std::lock_guard lock(mutex);
    ASSERT_EQ(handled.size(), kFlood + 2u);
    EXPECT_EQ(handled[1], std::make_pair(ConnectionId{2}, WORD{0}));
    WORD wExpected = 0;
    for (const auto& [id, wSub] : handled) {
        if (id == 1) {
            EXPECT_EQ(wSub, wExpected++) << "the flooder's requests keep their order";
        }
    }
}

TEST(RequestQueue, OneConnectionsRequestsNeverOverlapOnManyThreads) {
    std::mutex mutex;
    std::map<ConnectionId, int> inFlight;
    std::map<ConnectionId, std::vector<WORD>> order;
    bool bOverlap = false;
    std::atomic<int> nHandled{0};
    CGate done;
    constexpr int kPerConnection = 300;
    backend::CRequestQueue queue(
        4, 1 << 20,
        [&](ConnectionId id, WORD, WORD wSub, std::span<const BYTE>) {
            {
                std::lock_guard lock(mutex);
                if (++inFlight[id] > 1) bOverlap = true;
            }
            std::this_thread::yield();
            std::lock_guard lock(mutex);
            --inFlight[id];
            order[id].push_back(wSub);
            if (++nHandled == 3 * kPerConnection) done.Open();
        },
        [](ConnectionId) {});
    const BYTE cbData[1] = {0};
    for (WORD i = 0; i < kPerConnection; ++i)
        for (ConnectionId id = 1; id <= 3; ++id) ASSERT_TRUE(queue.Push(id, 1, i, cbData));
    ASSERT_TRUE(done.Wait());
    queue.Stop();
    std::lock_guard lock(mutex);
    EXPECT_FALSE(bOverlap);
    for (ConnectionId id = 1; id <= 3; ++id) {
        ASSERT_EQ(order[id].size(), static_cast<std::size_t>(kPerConnection));
        for (int i = 0; i < kPerConnection; ++i) EXPECT_EQ(order[id][i], i) << "connection " << id;
    }
}

TEST(RequestQueue, RefusesAConnectionPastItsBytes) {
    CGate release;
    backend::CRequestQueue queue(
        1, 100, [&](ConnectionId, WORD, WORD, std::span<const BYTE>) { release.Wait(); }, [](ConnectionId) {});
    const std::vector<BYTE> data(40, 7);
    ASSERT_TRUE(queue.Push(5, 1, 1, data));  // taken by the thread, or waiting
    int nTaken = 1;
    while (nTaken < 10 && queue.Push(5, 1, 2, data)) ++nTaken;
    EXPECT_LE(nTaken, 4);  // at most 100 bytes wait beside the one in progress
    EXPECT_TRUE(queue.Push(6, 1, 1, data)) << "another connection is not refused for it";
    release.Open();
    queue.Stop();
}

TEST(LogThrottle, AlikeLinesPassInABurstThenOnePerRefillAndSayWhatWasHeld) {
    backend::CLogThrottle throttle(3, 100ms);
    std::size_t nHeld = 0;
    struct Step {
        const char* pszLine;
        std::uint64_t qwNowMs;
        bool bAdmitted;
        std::size_t nHeldBack;
    };
    const Step steps[] = {
        {"ignored request 7 from connection 12", 0, true, 0},
        {"ignored request 8 from connection 12", 1, true, 0},
        {"ignored request 9 from connection 99", 2, true, 0},
        {"ignored request 10 from connection 12", 3, false, 0},
        {"ignored request 11 from connection 12", 4, false, 0},
        {"another line 1", 5, true, 0},  // a shape of its own has its own burst
        {"ignored request 12 from connection 12", 105, true, 2},
        {"ignored request 13 from connection 12", 106, false, 0},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(throttle.Admit(s.pszLine, s.qwNowMs, &nHeld), s.bAdmitted) << s.pszLine << " at " << s.qwNowMs;
        EXPECT_EQ(nHeld, s.nHeldBack) << s.pszLine;
    }
    EXPECT_EQ(backend::CLogThrottle::ShapeOf("user 10001 at 12:30"), "user # at #:#");
}

TEST(EndpointLimits, AClientThatDoesNotReadIsClosedPastTheOutputBound) {
    std::atomic<ConnectionId> closedId{0};
    std::atomic<int> nCause{-1};
    CGate closed;
    backend::CServerEndpoint* pSelf = nullptr;
    backend::CServerEndpoint::Handlers handlers;
    handlers.onPacket = [&](ConnectionId id, WORD wMain, WORD, std::span<const BYTE>) {
        if (wMain != 9) return;
        // An answer far larger than the bound, to a client that never reads.
        const std::vector<BYTE> block(8000, 0x5A);
        for (int i = 0; i < 2000; ++i) pSelf->Send(id, 9, 1, block);
    };
    handlers.onClose = [&](ConnectionId id, CloseCause cause, const std::string&) {
        closedId = id;
        nCause = static_cast<int>(cause);
        closed.Open();
    };
    backend::CServerEndpoint endpoint(handlers);
    pSelf = &endpoint;
    backend::tagEndpointLimits limits;
    limits.nMaxQueuedOutput = 256 * 1024;
    endpoint.SetLimits(limits);
    ASSERT_TRUE(endpoint.Start(0));
    RawClient client(endpoint.GetPort());
    ASSERT_TRUE(client.Connected());
    client.Send(9, 9, {1});
    ASSERT_TRUE(closed.Wait(10s));
    EXPECT_EQ(nCause.load(), static_cast<int>(CloseCause::Overflow));
    endpoint.Stop();
}

// Past its most connections the endpoint tells a newcomer so (through onFull) and closes it; the
// server never hears of it, and once a place is free the next newcomer is served.
TEST(EndpointLimits, PastItsMostConnectionsANewcomerIsToldTheServerIsFull) {
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<ConnectionId> accepted, closed;
    backend::CServerEndpoint* pSelf = nullptr;
    backend::CServerEndpoint::Handlers handlers;
    handlers.onAccept = [&](ConnectionId id) {
        std::lock_guard lock(mutex);
        accepted.push_back(id);
    };
    handlers.onPacket = [&](ConnectionId id, WORD wMain, WORD wSub, std::span<const BYTE> data) {
        if (wMain == 9) pSelf->Send(id, 9, wSub, data);
    };
    handlers.onClose = [&](ConnectionId id, CloseCause, const std::string&) {
        std::lock_guard lock(mutex);
        closed.push_back(id);
        cv.notify_all();
    };
    handlers.onFull = [&](ConnectionId id, WORD wMain, WORD, std::span<const BYTE>) {
        pSelf->Send(id, wMain, 0xFFFF, std::vector<BYTE>{'f', 'u', 'l', 'l'});
    };
    backend::CServerEndpoint endpoint(handlers);
    pSelf = &endpoint;
    backend::tagEndpointLimits limits;
    limits.nMaxConnections = 2;
    endpoint.SetLimits(limits);
    endpoint.SetThreads(2);
    ASSERT_TRUE(endpoint.Start(0));

    auto echoes = [](RawClient& client, WORD wSub) {
        client.Send(9, wSub, {static_cast<BYTE>(wSub)});
        const ReadResult r = client.ReadPacket();
        return r.kind == ReadResult::Packet && r.main == 9 && r.sub == wSub;
    };
    auto toldFull = [](RawClient& client) {
        client.Send(9, 1, {1});
        const ReadResult r = client.ReadPacket();
        return r.kind == ReadResult::Packet && r.sub == 0xFFFF && r.data == std::vector<BYTE>{'f', 'u', 'l', 'l'} &&
               client.WaitClosed();
    };
    auto first = std::make_unique<RawClient>(endpoint.GetPort());
    RawClient second(endpoint.GetPort());
    ASSERT_TRUE(echoes(*first, 1));
    ASSERT_TRUE(echoes(second, 2));
    RawClient third(endpoint.GetPort());
    EXPECT_TRUE(toldFull(third));
    EXPECT_TRUE(echoes(second, 3)) << "those that were there go on being served";

    first.reset();  // a place comes free
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(cv.wait_for(lock, 5s, [&] { return closed.size() == 1; }));
    }
    RawClient fourth(endpoint.GetPort());
    EXPECT_TRUE(echoes(fourth, 4));
    endpoint.Stop();
    std::lock_guard lock(mutex);
    EXPECT_EQ(accepted.size(), 3u) << "the connection told it was full never reached the server";
    EXPECT_EQ(closed.size(), 3u);
}

// A temporary file for a child's log, removed at exit.
std::string ChildLogFile() {
    std::string strLog = (std::filesystem::temp_directory_path() / "tarnwick-starved-XXXXXX").string();
    const int nLogFd = ::mkstemp(strLog.data());
    if (nLogFd < 0) return {};
    ::close(nLogFd);
    testscratch::RemoveAtExit(strLog);
    return strLog;
}

// Runs an endpoint in a child process whose descriptors run out after a few connections; the
// child echoes (9, x) packets and writes its log to strLog. Answers the child's pid and port.
std::pair<pid_t, WORD> StartStarvedServer(const std::string& strLog) {
    int fds[2];
    if (::pipe(fds) != 0) return {-1, 0};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        const int nLog = ::open(strLog.c_str(), O_WRONLY | O_TRUNC);
        if (nLog < 0 || ::dup2(nLog, STDERR_FILENO) < 0) ::_exit(2);
        ::close(nLog);
        backend::CServerEndpoint* pSelf = nullptr;
        backend::CServerEndpoint::Handlers handlers;
        handlers.onPacket = [&](ConnectionId id, WORD wMain, WORD wSub, std::span<const BYTE> data) {
            if (wMain == 9) pSelf->Send(id, 9, wSub, data);
        };
        handlers.onFull = [&](ConnectionId id, WORD, WORD, std::span<const BYTE>) { pSelf->Send(id, 9, 0xFFFF); };
        backend::CServerEndpoint endpoint(handlers);
        pSelf = &endpoint;
        if (!endpoint.Start(0)) ::_exit(3);
        // Room for the connections the test makes first, and no more.
        // A new descriptor takes the lowest free number, and must stay below the limit.
        const int nNextFree = ::dup(STDIN_FILENO);
        ::close(nNextFree);
        // A few to spare beside the first connection: a sanitizer runtime opens files of its own.
        const rlimit limit{static_cast<rlim_t>(nNextFree + 8), static_cast<rlim_t>(nNextFree + 8)};
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) ::_exit(5);
        const WORD wPort = endpoint.GetPort();
        if (::write(fds[1], &wPort, sizeof(wPort)) != sizeof(wPort)) ::_exit(4);
        ::close(fds[1]);
        for (;;) ::pause();
    }
    ::close(fds[1]);
    WORD wPort = 0;
    const bool bRead = ::read(fds[0], &wPort, sizeof(wPort)) == sizeof(wPort);
    ::close(fds[0]);
    return {pid, bRead ? wPort : WORD{0}};
}

TEST(EndpointLimits, OutOfDescriptorsTheAcceptLoopPausesLogsOnceAndServesTheConnectionsThereAre) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the thread sanitizer cannot start threads in a child forked from a threaded process";
#endif
    const std::string strLog = ChildLogFile();
    ASSERT_FALSE(strLog.empty());
    const char* szLog = strLog.c_str();
    const auto [pid, wPort] = StartStarvedServer(szLog);
    ASSERT_GT(pid, 0);
    ASSERT_NE(wPort, 0);

    RawClient first(wPort);
    ASSERT_TRUE(first.Connected());
    first.Send(9, 1, {1});
    ReadResult r = first.ReadPacket();
    ASSERT_EQ(r.kind, ReadResult::Packet) << r.error;

    // A crowd the child has no descriptors for, kept open for a while.
    std::vector<std::unique_ptr<RawClient>> crowd;
    for (int i = 0; i < 40; ++i) crowd.push_back(std::make_unique<RawClient>(wPort));
    for (int round = 0; round < 10; ++round) {
        first.Send(9, static_cast<WORD>(round + 2), {static_cast<BYTE>(round)});
        r = first.ReadPacket();
        ASSERT_EQ(r.kind, ReadResult::Packet) << "round " << round << ": " << r.error;
        EXPECT_EQ(r.sub, round + 2);
        std::this_thread::sleep_for(50ms);  // let the accept loop meet the limit again and again
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);

    std::ifstream log(szLog);
    std::string line;
    int nPauses = 0, nLines = 0;
    while (std::getline(log, line)) {
        ++nLines;
        if (line.find("accept failed") != std::string::npos) ++nPauses;
    }
    EXPECT_EQ(nPauses, 1) << "one line for the whole shortage";
    EXPECT_LT(nLines, 20);
    std::remove(szLog);
}

// Out of descriptors, a newcomer who sends its first packet is told the server is full (the spare
// descriptor serves one at a time, and again once it is free), while the first client is served.
TEST(EndpointLimits, OutOfDescriptorsNewcomersAreToldTheServerIsFull) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the thread sanitizer cannot start threads in a child forked from a threaded process";
#endif
    const std::string strLog = ChildLogFile();
    ASSERT_FALSE(strLog.empty());
    const auto [pid, wPort] = StartStarvedServer(strLog);
    ASSERT_GT(pid, 0);
    ASSERT_NE(wPort, 0);

    RawClient first(wPort);
    first.Send(9, 1, {1});
    ASSERT_EQ(first.ReadPacket().kind, ReadResult::Packet);
    // Newcomers that send at once: served while descriptors last, then told.
    std::vector<std::unique_ptr<RawClient>> served;
    int nToldFull = 0;
    for (int i = 0; i < 24 && nToldFull < 3; ++i) {
        auto client = std::make_unique<RawClient>(wPort);
        client->Send(9, 7, {7});
        const ReadResult r = client->ReadPacket();
        ASSERT_EQ(r.kind, ReadResult::Packet) << "newcomer " << i << ": " << r.error;
        if (r.sub == 0xFFFF) {
            EXPECT_TRUE(client->WaitClosed()) << "newcomer " << i;
            ++nToldFull;
        } else {
            EXPECT_EQ(r.sub, 7);
            served.push_back(std::move(client));  // keeps its descriptor
        }
    }
    EXPECT_EQ(nToldFull, 3);
    first.Send(9, 2, {2});
    const ReadResult r = first.ReadPacket();
    EXPECT_EQ(r.kind, ReadResult::Packet);
    EXPECT_EQ(r.sub, 2);
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    std::remove(strLog.c_str());
}

}  // namespace
