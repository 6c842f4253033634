// Cost of the per-card chi work of the PengHuZi table view, as multiples of an anchor: building a count
// table from a 15-card hand, the step the view does on every hand change anyway.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "zipai/penghuzi/PengHuZiLogic.h"

namespace {

using namespace NS_PengHuZi;

struct Sample {
    BYTE cbCards[MAX_COUNT];
    BYTE cbCount;
    BYTE cbTable[MAX_INDEX];
    BYTE cbAsk;  // a card another player could throw: the hand holds fewer than four
};

std::vector<Sample> MakeRandomSamples() {
    PengHuZiLogic logic;
    std::mt19937 rng(1234);
    BYTE deck[FULL_COUNT];
    std::memcpy(deck, PengHuZiLogic::m_cbCardDataArray, sizeof(deck));
    std::vector<Sample> samples(4096);
    for (Sample& s : samples) {
        std::shuffle(deck, deck + FULL_COUNT, rng);
        s.cbCount = static_cast<BYTE>(14 + rng() % 2);
        std::memcpy(s.cbCards, deck, s.cbCount);
        logic.SwitchToCardIndex(s.cbCards, s.cbCount, s.cbTable);
        s.cbAsk = deck[s.cbCount + rng() % (FULL_COUNT - s.cbCount)];
    }
    return samples;
}

// Hands that reach every option and the longest bi chains.
std::vector<Sample> MakeWorstSamples() {
    PengHuZiLogic logic;
    const std::vector<std::vector<BYTE>> hands = {
        {0x07, 0x17, 0x17, 0x02, 0x0A, 0x05, 0x06, 0x08, 0x09, 0x12, 0x1A, 0x03, 0x04, 0x01, 0x11},
        {0x05, 0x05, 0x06, 0x06, 0x07, 0x07, 0x03, 0x04, 0x15, 0x16, 0x17, 0x13, 0x14, 0x08, 0x09},
        {0x02, 0x12, 0x07, 0x0A, 0x01, 0x03, 0x04, 0x17, 0x1A, 0x11, 0x13, 0x14, 0x05, 0x06, 0x08},
    };
    const BYTE asks[] = {0x07, 0x05, 0x02};
    std::vector<Sample> samples;
    for (size_t i = 0; i < hands.size(); ++i) {
        Sample s{};
        s.cbCount = static_cast<BYTE>(hands[i].size());
        std::memcpy(s.cbCards, hands[i].data(), s.cbCount);
        logic.SwitchToCardIndex(s.cbCards, s.cbCount, s.cbTable);
        s.cbAsk = asks[i];
        samples.push_back(s);
    }
    return samples;
}

const std::vector<Sample>& RandomSamples() {
    static const std::vector<Sample> samples = MakeRandomSamples();
    return samples;
}

const std::vector<Sample>& WorstSamples() {
    static const std::vector<Sample> samples = MakeWorstSamples();
    return samples;
}

void BM_Anchor_CountTable(benchmark::State& state) {
    PengHuZiLogic logic;
    const auto& samples = RandomSamples();
    size_t i = 0;
    BYTE table[MAX_INDEX];
    for (auto _ : state) {
        const Sample& s = samples[i++ & 4095];
        benchmark::DoNotOptimize(logic.SwitchToCardIndex(s.cbCards, s.cbCount, table));
        benchmark::ClobberMemory();
    }
}

void RunChiOptions(benchmark::State& state, const std::vector<Sample>& samples) {
    PengHuZiLogic logic;
    size_t i = 0;
    tagChiCardInfo info[MAX_CHI_INFO];
    for (auto _ : state) {
        const Sample& s = samples[i++ % samples.size()];
        benchmark::DoNotOptimize(logic.GetActionChiCard(s.cbTable, s.cbAsk, info));
        benchmark::ClobberMemory();
    }
}

void BM_GetActionChiCard_Random(benchmark::State& state) {
    RunChiOptions(state, RandomSamples());
}
void BM_GetActionChiCard_Worst(benchmark::State& state) {
    RunChiOptions(state, WorstSamples());
}

void BM_IsChiCard_Random(benchmark::State& state) {
    PengHuZiLogic logic;
    const auto& samples = RandomSamples();
    size_t i = 0;
    for (auto _ : state) {
        const Sample& s = samples[i++ & 4095];
        benchmark::DoNotOptimize(logic.IsChiCard(s.cbTable, s.cbAsk));
    }
}

// The anchor runs first. After the usual table, every run is listed again as a multiple of the anchor
// (plain runs against the anchor's plain run, means against its mean, medians against its median).
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : benchmark::ConsoleReporter(OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const bool bAggregate = run.run_type == Run::RT_Aggregate;
            if (bAggregate && run.aggregate_name != "mean" && run.aggregate_name != "median") continue;
            const std::string key = bAggregate ? run.aggregate_name : std::string();
            if (run.run_name.function_name.rfind("BM_Anchor", 0) == 0)
                m_anchor[key] = run.GetAdjustedRealTime();
            const auto it = m_anchor.find(key);
            if (it != m_anchor.end() && it->second > 0) {
                m_lines.push_back(run.benchmark_name() + "  " +
                                  std::to_string(run.GetAdjustedRealTime() / it->second));
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override {
        GetOutputStream() << "\nTime as a multiple of the anchor (BM_Anchor_CountTable):\n";
        for (const std::string& line : m_lines)
            GetOutputStream() << "  " << line << "\n";
        ConsoleReporter::Finalize();
    }

private:
    std::map<std::string, double> m_anchor;
    std::vector<std::string> m_lines;
};

}  // namespace

BENCHMARK(BM_Anchor_CountTable);
BENCHMARK(BM_GetActionChiCard_Random);
BENCHMARK(BM_GetActionChiCard_Worst);
BENCHMARK(BM_IsChiCard_Random);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
