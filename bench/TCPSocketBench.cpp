// The client socket's receive rate and round trip against the backend endpoint over loopback, each
// next to the same bytes over a plain TCP connection (no cipher, no framing) measured in this run.
//
//   BM_Anchor_PlainStream/N   a writer thread pushes the bytes of the packets of N data bytes, a
//                             reader takes them with reads of the socket's receive buffer size
//   BM_SocketStream/N         the endpoint sends packets of N data bytes as fast as it can
//                             (SendRepeated); counted when the sink has them
//   BM_SocketStreamBatch/N    the same through SendBatch, in batches (of at most 64 KiB) that the
//                             bench thread builds, never more than 512 KiB ahead of what the
//                             client has read, as a server that keeps within the endpoint's 1 MiB
//                             output bound must
//   BM_SocketStreamPrepared/N the same packets enciphered ahead (untimed) by a bare server-side
//                             cipher and written like the anchor's bytes: the client's own rate
//   BM_Anchor_PlainEcho       one small message to an echo thread and back
//   BM_SocketRoundTrip        one small packet client -> endpoint -> client, to the sink
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "backend/net/ServerEndpoint.h"
#include "kernel/LvLog.h"
#include "kernel/TCPSocket.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr WORD kEchoMain = 9;
constexpr WORD kRoundTripBytes = 16;  // data bytes of the round-trip packet
constexpr std::size_t kBatchPackets = 256;        // packets per write at most
constexpr std::size_t kBatchBytes = 64 * 1024;    // bytes per write at most
constexpr std::size_t kAheadBytes = 512 * 1024;   // bytes queued beyond what the client has read

std::size_t PacketsPerIteration(WORD wDataSize) {
    return wDataSize >= 1024 ? 2000 : 20000;
}

// Packets of one write: kBatchPackets, fewer when they would pass kBatchBytes.
std::size_t BatchOf(std::size_t nPacketBytes) {
    return std::clamp<std::size_t>(kBatchBytes / nPacketBytes, 1, kBatchPackets);
}

// ---- plain TCP ---------------------------------------------------------------------------------

struct PlainPair {
    int nWriter = -1;
    int nReader = -1;
    ~PlainPair() {
        if (nWriter >= 0) ::close(nWriter);
        if (nReader >= 0) ::close(nReader);
    }
};

bool MakePlainPair(PlainPair& pair) {
    int nListen = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t nLength = sizeof(address);
    bool bOk = ::bind(nListen, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
               ::listen(nListen, 1) == 0 &&
               ::getsockname(nListen, reinterpret_cast<sockaddr*>(&address), &nLength) == 0;
    if (bOk) {
        pair.nReader = ::socket(AF_INET, SOCK_STREAM, 0);
        // The reader gets the client socket's options.
        int nOn = 1;
        int nSize = SOCKET_OS_BUFFER_SIZE;
        ::setsockopt(pair.nReader, IPPROTO_TCP, TCP_NODELAY, &nOn, sizeof(nOn));
        ::setsockopt(pair.nReader, SOL_SOCKET, SO_RCVBUF, &nSize, sizeof(nSize));
        ::setsockopt(pair.nReader, SOL_SOCKET, SO_SNDBUF, &nSize, sizeof(nSize));
        bOk = ::connect(pair.nReader, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
        if (bOk) {
            pair.nWriter = ::accept(nListen, nullptr, nullptr);
            ::setsockopt(pair.nWriter, IPPROTO_TCP, TCP_NODELAY, &nOn, sizeof(nOn));
            bOk = pair.nWriter >= 0;
        }
    }
    ::close(nListen);
    return bOk;
}

bool WriteAll(int nFd, const BYTE* pcb, std::size_t nSize) {
    while (nSize > 0) {
        ssize_t n = ::send(nFd, pcb, nSize, MSG_NOSIGNAL);
        if (n <= 0) return false;
        pcb += n;
        nSize -= static_cast<std::size_t>(n);
    }
    return true;
}

bool ReadAll(int nFd, BYTE* pcb, std::size_t nSize) {
    while (nSize > 0) {
        ssize_t n = ::recv(nFd, pcb, nSize, 0);
        if (n <= 0) return false;
        pcb += n;
        nSize -= static_cast<std::size_t>(n);
    }
    return true;
}

void BM_Anchor_PlainStream(benchmark::State& state) {
    const WORD wDataSize = static_cast<WORD>(state.range(0));
    const std::size_t nPackets = PacketsPerIteration(wDataSize);
    const std::size_t nPacketBytes = sizeof(TCP_Head) + wDataSize;
    PlainPair pair;
    if (!MakePlainPair(pair)) {
        state.SkipWithError("no loopback pair");
        return;
    }
    // Written in the same batches as the endpoint writes its packets.
    const std::size_t kBatch = BatchOf(nPacketBytes);
    const std::vector<BYTE> batch(nPacketBytes * kBatch, 0x5A);
    std::vector<BYTE> buffer(SOCKET_RECV_BUFFER);
    for (auto _ : state) {
        std::thread writer([&] {
            for (std::size_t sent = 0; sent < nPackets; sent += kBatch) {
                std::size_t n = std::min(kBatch, nPackets - sent);
                if (!WriteAll(pair.nWriter, batch.data(), n * nPacketBytes)) return;
            }
        });
        std::size_t nLeft = nPackets * nPacketBytes;
        while (nLeft > 0) {
            ssize_t n = ::recv(pair.nReader, buffer.data(), std::min(buffer.size(), nLeft), 0);
            if (n <= 0) break;
            nLeft -= static_cast<std::size_t>(n);
        }
        writer.join();
    }
    state.counters["pkts/s"] =
        benchmark::Counter(static_cast<double>(nPackets * state.iterations()), benchmark::Counter::kIsRate);
}

// Latency percentiles of one run, in microseconds.
void ReportLatencies(benchmark::State& state, std::vector<double>& samples) {
    if (samples.empty()) return;
    std::sort(samples.begin(), samples.end());
    auto at = [&](double q) {
        return samples[std::min(samples.size() - 1, std::size_t(q * samples.size()))];
    };
    state.counters["p50_us"] = at(0.50);
    state.counters["p99_us"] = at(0.99);
}

void BM_Anchor_PlainEcho(benchmark::State& state) {
    PlainPair pair;
    if (!MakePlainPair(pair)) {
        state.SkipWithError("no loopback pair");
        return;
    }
    const std::size_t nBytes = sizeof(TCP_Head) + kRoundTripBytes;
    std::thread echo([&] {
        std::vector<BYTE> message(nBytes);
        while (ReadAll(pair.nWriter, message.data(), nBytes) &&
               WriteAll(pair.nWriter, message.data(), nBytes)) {
        }
    });
    std::vector<BYTE> message(nBytes, 0x33), reply(nBytes);
    std::vector<double> samples;
    samples.reserve(1 << 20);
    for (auto _ : state) {
        auto start = Clock::now();
        if (!WriteAll(pair.nReader, message.data(), nBytes) || !ReadAll(pair.nReader, reply.data(), nBytes)) {
            state.SkipWithError("echo failed");
            break;
        }
        samples.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    ::shutdown(pair.nReader, SHUT_RDWR);
    echo.join();
    ReportLatencies(state, samples);
}

// ---- the client socket -------------------------------------------------------------------------

// Counts packets and wakes the bench thread when the count it waits for is reached.
class CountingSink : public ITCPSocketSink {
public:
    void Release() override {}
    void* QueryInterface(REFGUID Guid, DWORD dwQueryVer) override {
        QUERYINTERFACE(ITCPSocketSink, Guid, dwQueryVer);
        QUERYINTERFACE_IUNKNOWNEX(ITCPSocketSink, Guid, dwQueryVer);
        return nullptr;
    }
    bool OnEventTCPSocketLink(WORD, INT nErrorCode) override {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_nLink = nErrorCode;
        m_Changed.notify_all();
        return true;
    }
    bool OnEventTCPSocketShut(WORD, BYTE) override { return true; }
    bool OnEventTCPSocketRead(WORD, TCP_Command, void*, WORD) override {
        std::size_t n = m_nPackets.fetch_add(1, std::memory_order_relaxed) + 1;
        if (n == m_nTarget.load(std::memory_order_relaxed)) {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Changed.notify_all();
        }
        return true;
    }

    std::optional<INT> WaitLink() {
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_Changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_nLink.has_value(); });
        return m_nLink;
    }
    // Arms a wait for `n` more packets.
    void Expect(std::size_t n) { m_nTarget.store(m_nPackets.load() + n); }
    bool WaitTarget() {
        std::unique_lock<std::mutex> lock(m_Mutex);
        return m_Changed.wait_for(lock, std::chrono::seconds(30),
                                  [&] { return m_nPackets.load() >= m_nTarget.load(); });
    }
    std::size_t Count() const { return m_nPackets.load(); }
    // Waits until nTotal packets have come in all.
    bool WaitCount(std::size_t nTotal) {
        m_nTarget.store(nTotal);
        return WaitTarget();
    }

private:
    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    std::optional<INT> m_nLink;
    std::atomic<std::size_t> m_nPackets{0};
    std::atomic<std::size_t> m_nTarget{0};
};

// An endpoint that echoes main command kEchoMain, with one connected client socket.
class Connection {
public:
    Connection()
        : m_Endpoint(backend::CServerEndpoint::Handlers{
              [this](backend::ConnectionId id) {
                  std::lock_guard<std::mutex> lock(m_Mutex);
                  m_Id = id;
              },
              [this](backend::ConnectionId id, WORD wMain, WORD wSub, std::span<const BYTE> data) {
                  if (wMain == kEchoMain) m_Endpoint.Send(id, wMain, wSub, data);
                  if (wMain == 1) {
                      std::lock_guard<std::mutex> lock(m_Mutex);
                      m_bGreeted = true;
                      m_Changed.notify_all();
                  }
              },
              {}}) {
        static int s_nDummyVM = 0;
        initAndroidEnv(&s_nDummyVM);
        m_pSocket = static_cast<ITCPSocket*>(CreateTCPSocket(IID_ITCPSocket, VER_ITCPSocket));
        if (m_pSocket == nullptr || !m_Endpoint.Start(0) || !m_pSocket->SetTCPSocketSink(&sink)) return;
        if (m_pSocket->Connect("127.0.0.1", m_Endpoint.GetPort()) != CONNECT_SUCCESS || sink.WaitLink() != 0)
            return;
        m_pSocket->SendData(1, 1);  // the endpoint learns the key
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_bReady = m_Changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_bGreeted && m_Id; });
    }
    ~Connection() {
        if (m_pSocket != nullptr) m_pSocket->Release();
        m_Endpoint.Stop();
    }

    bool Ready() const { return m_bReady; }
    ITCPSocket* Socket() { return m_pSocket; }
    backend::CServerEndpoint& Endpoint() { return m_Endpoint; }
    backend::ConnectionId Id() {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Id.value_or(0);
    }

    CountingSink sink;

private:
    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    std::optional<backend::ConnectionId> m_Id;
    bool m_bGreeted = false;
    bool m_bReady = false;
    backend::CServerEndpoint m_Endpoint;
    ITCPSocket* m_pSocket = nullptr;
};

void BM_SocketStream(benchmark::State& state) {
    const WORD wDataSize = static_cast<WORD>(state.range(0));
    const std::size_t nPackets = PacketsPerIteration(wDataSize);
    Connection connection;
    if (!connection.Ready()) {
        state.SkipWithError("no connection");
        return;
    }
    const std::vector<BYTE> data(wDataSize, 0x5A);
    const backend::ConnectionId id = connection.Id();
    for (auto _ : state) {
        connection.sink.Expect(nPackets);
        connection.Endpoint().SendRepeated(id, 2, 3, data, nPackets);
        if (!connection.sink.WaitTarget()) {
            state.SkipWithError("packets missing");
            break;
        }
    }
    state.counters["pkts/s"] =
        benchmark::Counter(static_cast<double>(nPackets * state.iterations()), benchmark::Counter::kIsRate);
}

void BM_SocketStreamBatch(benchmark::State& state) {
    const WORD wDataSize = static_cast<WORD>(state.range(0));
    const std::size_t nPackets = PacketsPerIteration(wDataSize);
    Connection connection;
    if (!connection.Ready()) {
        state.SkipWithError("no connection");
        return;
    }
    const std::size_t nPacketBytes = sizeof(TCP_Head) + wDataSize;
    const std::size_t kBatch = BatchOf(nPacketBytes);
    const std::size_t nAhead = std::max<std::size_t>(kBatch, kAheadBytes / nPacketBytes);
    const std::vector<backend::OutPacket> batch(kBatch,
                                                backend::OutPacket{2, 3, std::vector<BYTE>(wDataSize, 0x5A)});
    const backend::ConnectionId id = connection.Id();
    for (auto _ : state) {
        const std::size_t nFirst = connection.sink.Count();
        bool bMissing = false;
        for (std::size_t sent = 0; sent < nPackets && !bMissing; sent += kBatch) {
            // What the client has not read yet stays within the bound of the endpoint's output.
            if (sent >= nAhead) bMissing = !connection.sink.WaitCount(nFirst + sent - nAhead);
            std::size_t n = std::min(kBatch, nPackets - sent);
            connection.Endpoint().SendBatch(
                id, std::vector<backend::OutPacket>(batch.begin(), batch.begin() + n));
        }
        if (bMissing || !connection.sink.WaitCount(nFirst + nPackets)) {
            state.SkipWithError("packets missing");
            break;
        }
    }
    state.counters["pkts/s"] =
        benchmark::Counter(static_cast<double>(nPackets * state.iterations()), benchmark::Counter::kIsRate);
}

// A bare peer: accepts the client, learns its key from the first packet with a server-side cipher,
// and then writes packets enciphered ahead of time.
void BM_SocketStreamPrepared(benchmark::State& state) {
    const WORD wDataSize = static_cast<WORD>(state.range(0));
    const std::size_t nPackets = PacketsPerIteration(wDataSize);
    const std::size_t nPacketBytes = sizeof(TCP_Head) + wDataSize;

    int nListen = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t nLength = sizeof(address);
    if (::bind(nListen, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(nListen, 1) != 0 ||
        ::getsockname(nListen, reinterpret_cast<sockaddr*>(&address), &nLength) != 0) {
        ::close(nListen);
        state.SkipWithError("no listener");
        return;
    }
    static int s_nDummyVM = 0;
    initAndroidEnv(&s_nDummyVM);
    CountingSink sink;
    ITCPSocket* pSocket = static_cast<ITCPSocket*>(CreateTCPSocket(IID_ITCPSocket, VER_ITCPSocket));
    pSocket->SetTCPSocketSink(&sink);
    pSocket->Connect("127.0.0.1", ntohs(address.sin_port));
    int nPeer = ::accept(nListen, nullptr, nullptr);
    ::close(nListen);
    int nOn = 1;
    ::setsockopt(nPeer, IPPROTO_TCP, TCP_NODELAY, &nOn, sizeof(nOn));

    CPacketCipher cipher(CipherRole::Server);
    std::vector<BYTE> first(sizeof(TCP_Head) + SOCKET_TCP_KEY_SIZE);
    bool bReady = sink.WaitLink() == 0 && pSocket->SendData(1, 1) == first.size() &&
                  ReadAll(nPeer, first.data(), first.size());
    if (bReady) {
        try {
            cipher.CrevasseBuffer(first.data(), static_cast<WORD>(first.size()));
        } catch (const std::exception&) {
            bReady = false;
        }
    }
    if (!bReady) {
        state.SkipWithError("no connection");
    } else {
        std::vector<BYTE> stream(nPackets * nPacketBytes + 4);
        std::vector<BYTE> packet(SOCKET_TCP_BUFFER);
        for (auto _ : state) {
            state.PauseTiming();
            for (std::size_t i = 0; i < nPackets; ++i) {
                std::memset(packet.data(), 0, nPacketBytes);
                packet[4] = 2;  // main command 2, sub command 0
                cipher.EncryptBuffer(packet.data(), static_cast<WORD>(nPacketBytes), SOCKET_TCP_BUFFER,
                                     DK_NORMAL);
                std::memcpy(stream.data() + i * nPacketBytes, packet.data(), nPacketBytes);
            }
            sink.Expect(nPackets);
            state.ResumeTiming();
            const std::size_t kBatch = BatchOf(nPacketBytes);
            for (std::size_t sent = 0; sent < nPackets; sent += kBatch) {
                std::size_t n = std::min(kBatch, nPackets - sent);
                WriteAll(nPeer, stream.data() + sent * nPacketBytes, n * nPacketBytes);
            }
            if (!sink.WaitTarget()) {
                state.SkipWithError("packets missing");
                break;
            }
        }
        state.counters["pkts/s"] = benchmark::Counter(static_cast<double>(nPackets * state.iterations()),
                                                      benchmark::Counter::kIsRate);
    }
    pSocket->Release();
    ::close(nPeer);
}

void BM_SocketRoundTrip(benchmark::State& state) {
    Connection connection;
    if (!connection.Ready()) {
        state.SkipWithError("no connection");
        return;
    }
    const std::vector<BYTE> data(kRoundTripBytes, 0x33);
    std::vector<double> samples;
    samples.reserve(1 << 20);
    for (auto _ : state) {
        connection.sink.Expect(1);
        auto start = Clock::now();
        connection.Socket()->SendData(kEchoMain, 1, data.data(), kRoundTripBytes);
        if (!connection.sink.WaitTarget()) {
            state.SkipWithError("no echo");
            break;
        }
        samples.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    ReportLatencies(state, samples);
}

// After the usual table, each socket figure as a fraction or multiple of its plain-TCP anchor.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : benchmark::ConsoleReporter(OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate || run.error_occurred) continue;
            for (const auto& [name, counter] : run.counters)
                m_Figures[run.benchmark_name()][name] = counter.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override {
        auto& out = GetOutputStream();
        out << "\nAgainst plain TCP in this run:\n";
        for (const char* pszSize : {"64", "4096"}) {
            double plain = Figure(std::string("BM_Anchor_PlainStream/") + pszSize + "/real_time", "pkts/s");
            for (const char* pszRun :
                 {"BM_SocketStream/", "BM_SocketStreamBatch/", "BM_SocketStreamPrepared/"}) {
                double socket = Figure(std::string(pszRun) + pszSize + "/real_time", "pkts/s");
                if (plain > 0 && socket > 0)
                    out << "  " << pszRun << pszSize << ": " << socket << " pkts/s, "
                        << 100.0 * socket / plain << " % of plain TCP (" << plain << " pkts/s)\n";
            }
        }
        for (const char* pszCounter : {"p50_us", "p99_us"}) {
            double plain = Figure("BM_Anchor_PlainEcho/real_time", pszCounter);
            double socket = Figure("BM_SocketRoundTrip/real_time", pszCounter);
            if (plain > 0 && socket > 0)
                out << "  round trip " << pszCounter << ": " << socket << " us, " << socket / plain
                    << " x plain TCP (" << plain << " us)\n";
        }
        ConsoleReporter::Finalize();
    }

private:
    double Figure(const std::string& run, const std::string& counter) {
        auto it = m_Figures.find(run);
        if (it == m_Figures.end()) return 0;
        auto jt = it->second.find(counter);
        return jt == it->second.end() ? 0 : jt->second;
    }
    std::map<std::string, std::map<std::string, double>> m_Figures;
};

}  // namespace

BENCHMARK(BM_Anchor_PlainStream)->Arg(64)->Arg(4096)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SocketStream)->Arg(64)->Arg(4096)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SocketStreamBatch)->Arg(64)->Arg(4096)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SocketStreamPrepared)->Arg(64)->Arg(4096)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Anchor_PlainEcho)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SocketRoundTrip)->UseRealTime()->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    // The socket's diagnostics would drown the table.
    lvlog::SetLineHook([](std::string_view) { return false; });
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
