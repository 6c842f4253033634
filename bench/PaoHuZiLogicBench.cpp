// The PaoHuZi hu check and hand analysis against the literal odometer enumeration, on the same hands in
// the same run: the literal enumeration is the anchor, every speed is also given as a ratio to it.
//
// Random: 21 cards dealt from the deck, one of them the current card (one hand in five keeps all 21 and
// is checked without a card). Worst: hands built to be hard (tests/paohuzi/PaoHuZiOracle.h), each with
// the current card that costs the search most.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "tests/paohuzi/PaoHuZiOracle.h"

namespace {

using namespace paohuzi_oracle;

struct Situation {
    BYTE t[MAX_INDEX];
    BYTE card;
};

// The hu type sees a plain hand, so the check needs 15 hu-xi and takes both analyses when it fails.
const BYTE kArgCards[MAX_INDEX] = {0x02, 0x07, 0x03, 0x04};
const tagArgForGetHuType kArg{kArgCards, 0, nullptr};

const std::vector<Situation>& RandomSituations() {
    static const std::vector<Situation> all = [] {
        std::vector<Situation> v;
        Rng rng(316);
        for (int k = 0; k < 2000; ++k) {
            Situation s{};
            DealHand(rng, 21, s.t);
            if (k % 5 != 0) {
                int i;
                do {
                    i = Uniform(rng, 0, 19);
                } while (s.t[i] == 0);
                --s.t[i];
                s.card = CardOf(i);
            }
            v.push_back(s);
        }
        return v;
    }();
    return all;
}

template <typename F>
double MicrosPerCall(F&& f, int reps) {
    double best = 1e300;
    for (int batch = 0; batch < 3; ++batch) {
        auto t0 = std::chrono::steady_clock::now();
        for (int r = 0; r < reps; ++r)
            f();
        auto t1 = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double, std::micro>(t1 - t0).count() / reps);
    }
    return best;
}

double FastHu(const Situation& s) {
    static CGameLogic logic;
    return MicrosPerCall(
        [&] {
            tagHuCardInfo info;
            benchmark::DoNotOptimize(logic.GetHuCardInfo(s.t, s.card, 0, info, kArg));
            benchmark::DoNotOptimize(info);
        },
        20);
}

double LiteralHu(const Situation& s) {
    return MicrosPerCall(
        [&] {
            tagHuCardInfo info;
            benchmark::DoNotOptimize(LiteralGetHuCardInfo(s.t, s.card, 0, 0, info, kArg));
            benchmark::DoNotOptimize(info);
        },
        1);
}

bool IsFullHand(const WorstHand& h) {
    int total = 0;
    for (BYTE c : h.cbTable)
        total += c;
    return total == 21;
}

int FullWorstHandCount() {
    return static_cast<int>(std::count_if(WorstHands().begin(), WorstHands().end(), IsFullHand));
}

// Of each 21-card worst hand, the current card on which the check works longest.
const std::vector<Situation>& WorstSituations() {
    static const std::vector<Situation> all = [] {
        std::vector<Situation> v;
        for (const WorstHand& h : WorstHands()) {
            if (!IsFullHand(h)) continue;
            Situation worst{};
            double worstTime = -1;
            for (int i = -1; i < MAX_INDEX; ++i) {
                Situation s{};
                std::memcpy(s.t, h.cbTable, MAX_INDEX);
                if (i >= 0) {
                    if (s.t[i] == 0) continue;
                    --s.t[i];
                    s.card = CardOf(i);
                }
                double us = FastHu(s);
                if (us > worstTime) {
                    worstTime = us;
                    worst = s;
                }
            }
            v.push_back(worst);
        }
        return v;
    }();
    return all;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void Report(benchmark::State& state, const std::vector<Situation>& hands, const char* prefix) {
    std::vector<double> fast, slow, ratio;
    double totalFast = 0, totalSlow = 0;
    for (const Situation& s : hands) {
        fast.push_back(FastHu(s));
        slow.push_back(LiteralHu(s));
        ratio.push_back(slow.back() / fast.back());
        totalFast += fast.back();
        totalSlow += slow.back();
    }
    const std::string p = prefix;
    state.counters[p + "_median_us"] = Median(fast);
    state.counters[p + "_max_us"] = *std::max_element(fast.begin(), fast.end());
    state.counters[p + "_literal_median_us"] = Median(slow);
    state.counters[p + "_literal_max_us"] = *std::max_element(slow.begin(), slow.end());
    state.counters[p + "_speedup_median"] = Median(ratio);
    state.counters[p + "_speedup_min"] = *std::min_element(ratio.begin(), ratio.end());
    state.counters[p + "_speedup_total"] = totalSlow / totalFast;  // all hands checked once each
    // The worst check against the median literal one: how the slowest case compares with the anchor.
    state.counters[p + "_max_over_literal_median"] = state.counters[p + "_max_us"] / Median(slow);
}

// The figures: median and maximum per hand, and the speed-up over the literal check on each hand.
void BM_HuCheckFigures(benchmark::State& state) {
    for (auto _ : state) {
        Report(state, RandomSituations(), "random21");
        Report(state, WorstSituations(), "worst");
    }
}
BENCHMARK(BM_HuCheckFigures)->Iterations(1)->Unit(benchmark::kMillisecond);

// Plain throughput loops for the same hands.
void BM_HuCheckRandom(benchmark::State& state) {
    CGameLogic logic;
    const auto& hands = RandomSituations();
    size_t i = 0;
    for (auto _ : state) {
        const Situation& s = hands[i++ % hands.size()];
        tagHuCardInfo info;
        benchmark::DoNotOptimize(logic.GetHuCardInfo(s.t, s.card, 0, info, kArg));
    }
}
BENCHMARK(BM_HuCheckRandom)->Unit(benchmark::kMicrosecond);

void BM_LiteralHuCheckRandom(benchmark::State& state) {
    const auto& hands = RandomSituations();
    size_t i = 0;
    for (auto _ : state) {
        const Situation& s = hands[i++ % hands.size()];
        tagHuCardInfo info;
        benchmark::DoNotOptimize(LiteralGetHuCardInfo(s.t, s.card, 0, 0, info, kArg));
    }
}
BENCHMARK(BM_LiteralHuCheckRandom)->Unit(benchmark::kMicrosecond);

void BM_HuCheckWorst(benchmark::State& state) {
    CGameLogic logic;
    const Situation& s = WorstSituations()[static_cast<size_t>(state.range(0))];
    for (auto _ : state) {
        tagHuCardInfo info;
        benchmark::DoNotOptimize(logic.GetHuCardInfo(s.t, s.card, 0, info, kArg));
    }
}
BENCHMARK(BM_HuCheckWorst)->DenseRange(0, FullWorstHandCount() - 1)->Unit(benchmark::kMicrosecond);

// The full listing of decompositions (sorted into the odometer's order) on the worst hands of every size.
void BM_AnalyseCardWorst(benchmark::State& state) {
    const WorstHand& h = WorstHands()[static_cast<size_t>(state.range(0))];
    CAnalyseItemArray items;
    for (auto _ : state) {
        items.RemoveAll();
        benchmark::DoNotOptimize(CGameLogic::AnalyseCard(h.cbTable, items));
    }
    state.SetLabel(h.pszName);
    state.counters["items"] = items.GetCount();
}
BENCHMARK(BM_AnalyseCardWorst)
    ->DenseRange(0, static_cast<int>(WorstHands().size()) - 1)
    ->Unit(benchmark::kMicrosecond);

void BM_LiteralAnalyseCardWorst(benchmark::State& state) {
    const WorstHand& h = WorstHands()[static_cast<size_t>(state.range(0))];
    CAnalyseItemArray items;
    for (auto _ : state) {
        items.RemoveAll();
        benchmark::DoNotOptimize(LiteralAnalyseCard(h.cbTable, items));
    }
    state.SetLabel(h.pszName);
}
BENCHMARK(BM_LiteralAnalyseCardWorst)
    ->DenseRange(0, static_cast<int>(WorstHands().size()) - 1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
