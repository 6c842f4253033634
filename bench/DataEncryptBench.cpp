// MD5Encrypt on 32-byte inputs (a password digest being digested again, the common case), against
// a raw one-shot EVP MD5 over the same bytes as the anchor. The "ratio_to_anchor" counter is the
// time per MD5Encrypt call divided by the time per anchor call, both measured in this run.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <array>
#include <chrono>

#include "kernel/DataEncrypt.h"

namespace {

std::array<BYTE, 32> Input() {
    std::array<BYTE, 32> data{};
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<BYTE>(i * 31 + 7);
    return data;
}

void AnchorCall(const std::array<BYTE, 32>& data) {
    BYTE digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(data.data(), data.size(), digest, &length, EVP_md5(), nullptr);
    benchmark::DoNotOptimize(digest);
    benchmark::ClobberMemory();
}

void MD5EncryptCall(const std::array<BYTE, 32>& data) {
    char result[CDataEncrypt::MD5_RESULT_SIZE];
    CDataEncrypt::MD5Encrypt(data.data(), static_cast<DWORD>(data.size()), result);
    benchmark::DoNotOptimize(result);
    benchmark::ClobberMemory();
}

// Seconds per call of one function over a fixed number of calls.
template <typename Call>
double SecondsPerCall(Call call, const std::array<BYTE, 32>& data, std::int64_t calls) {
    auto start = std::chrono::steady_clock::now();
    for (std::int64_t i = 0; i < calls; ++i)
        call(data);
    std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count() / static_cast<double>(calls);
}

void BM_EvpMd5Anchor(benchmark::State& state) {
    const auto data = Input();
    for (auto _ : state)
        AnchorCall(data);
    state.counters["calls_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EvpMd5Anchor);

void BM_MD5Encrypt(benchmark::State& state) {
    const auto data = Input();
    for (auto _ : state)
        MD5EncryptCall(data);
    state.counters["calls_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);

    // The ratio comes from interleaved rounds of both, after the timed loop has ended, so that frequency
    // changes and cache state hit the two alike.
    constexpr std::int64_t kCalls = 20000;
    double own = 0;
    double anchor = 0;
    for (int round = 0; round < 5; ++round) {
        anchor += SecondsPerCall(AnchorCall, data, kCalls);
        own += SecondsPerCall(MD5EncryptCall, data, kCalls);
    }
    state.counters["ratio_to_anchor"] = own / anchor;
}
BENCHMARK(BM_MD5Encrypt);

}  // namespace

BENCHMARK_MAIN();
