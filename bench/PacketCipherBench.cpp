// Encipher on the client plus decipher on the server, per packet size, against a memcpy of the
// same bytes timed in the same run: "ratio_to_memcpy" is how many memcpys one cipher round trip
// costs, and stays comparable across machines. The one-way runs time each direction alone (the
// server enciphers every packet it sends, the client deciphers every packet it reads).
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstring>
#include <vector>

#include "kernel/PacketCipher.h"

namespace {

// Seconds for `rounds` memcpys of `size` bytes.
double MemcpySeconds(std::size_t size, std::int64_t rounds) {
    static std::array<BYTE, SOCKET_TCP_BUFFER> from{}, to{};
    auto start = std::chrono::steady_clock::now();
    for (std::int64_t i = 0; i < rounds; ++i) {
        benchmark::DoNotOptimize(from.data());
        std::memcpy(to.data(), from.data(), size);
        benchmark::ClobberMemory();
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void ReportAgainstMemcpy(benchmark::State& state, WORD wSize, double cipherSeconds) {
    const double memcpySeconds = MemcpySeconds(wSize, static_cast<std::int64_t>(state.iterations()));
    const double bytes = static_cast<double>(state.iterations()) * wSize;
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    state.counters["memcpy_bytes_per_second"] = benchmark::Counter(bytes / memcpySeconds);
    state.counters["ratio_to_memcpy"] = cipherSeconds / memcpySeconds;
}

// Both ends of one connection after the client's first packet (which carries the key), with a work
// buffer of recognisable bytes: every packet from here on has the steady-state shape.
struct KeyedConnection {
    CPacketCipher client{CipherRole::Client};
    CPacketCipher server{CipherRole::Server};
    std::array<BYTE, SOCKET_TCP_BUFFER> buffer{};

    KeyedConnection() {
        WORD wFirst = client.EncryptBuffer(buffer.data(), sizeof(TCP_Head), SOCKET_TCP_BUFFER, DK_NORMAL);
        server.CrevasseBuffer(buffer.data(), wFirst);
        for (std::size_t i = 0; i < buffer.size(); ++i)
            buffer[i] = static_cast<BYTE>(i * 31);
    }
};

void BM_EncipherDecipher(benchmark::State& state) {
    const auto wSize = static_cast<WORD>(state.range(0));
    KeyedConnection connection;
    auto& [client, server, buffer] = connection;

    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (client.EncryptBuffer(buffer.data(), wSize, SOCKET_TCP_BUFFER, DK_NORMAL) != wSize) {
            state.SkipWithError("encipher refused");
            break;
        }
        server.CrevasseBuffer(buffer.data(), wSize);
        benchmark::DoNotOptimize(buffer.data());
    }
    ReportAgainstMemcpy(state, wSize,
                        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
}

// A server after its peer's first packet, enciphering replies of the given size.
void BM_EncipherOnly(benchmark::State& state) {
    const auto wSize = static_cast<WORD>(state.range(0));
    KeyedConnection connection;
    auto& [client, server, buffer] = connection;

    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (server.EncryptBuffer(buffer.data(), wSize, SOCKET_TCP_BUFFER, DK_NORMAL) != wSize) {
            state.SkipWithError("encipher refused");
            break;
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    ReportAgainstMemcpy(state, wSize,
                        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
}

// A client deciphering a stream of packets that a server enciphered ahead; each packet is copied
// into the work buffer first (the copy is part of the time, and small against the cipher).
void BM_DecipherOnly(benchmark::State& state) {
    const auto wSize = static_cast<WORD>(state.range(0));
    constexpr std::size_t kPackets = 64;
    KeyedConnection connection;
    auto& [client, server, buffer] = connection;
    const CPacketCipher start = client;  // its receive state restarts the stream

    std::vector<std::array<BYTE, SOCKET_TCP_BUFFER>> stream(kPackets);
    for (auto& packet : stream) {
        for (std::size_t i = 0; i < packet.size(); ++i)
            packet[i] = static_cast<BYTE>(i * 31 + 7);
        server.EncryptBuffer(packet.data(), wSize, SOCKET_TCP_BUFFER, DK_NORMAL);
    }

    std::size_t nNext = 0;
    auto begin = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (nNext == kPackets) {
            nNext = 0;
            client = start;
        }
        std::memcpy(buffer.data(), stream[nNext++].data(), wSize);
        try {
            client.CrevasseBuffer(buffer.data(), wSize);
        } catch (const CKernelError&) {
            state.SkipWithError("decipher refused");
            break;
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    ReportAgainstMemcpy(state, wSize,
                        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
}

}  // namespace

BENCHMARK(BM_EncipherDecipher)->Arg(SOCKET_TCP_BUFFER)->Arg(64);
BENCHMARK(BM_EncipherOnly)->Arg(SOCKET_TCP_BUFFER)->Arg(4104)->Arg(64);
BENCHMARK(BM_DecipherOnly)->Arg(SOCKET_TCP_BUFFER)->Arg(4104)->Arg(64);

BENCHMARK_MAIN();
