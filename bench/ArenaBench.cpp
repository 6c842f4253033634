// The long arena runs: the goals of the bots, measured over 20,007 hands of each game (2,223 rooms of
// 9) from one seed, with the figures of each run as counters. Run niced on one core; each run plays
// rooms one after another on one thread.
//
//   BM_Anchor_NormalTable/K    three or four normal bots: the anchor; hands a second on one core
//   BM_OneStrong/K             one strong bot against normal ones: its share of the decided hands
//                              (won_share, against a fair 1/3 or 1/4), its mean score per hand and
//                              the low end of its 95 % interval, p99 time per decision (ms)
//   BM_StrongTable/K           strong bots only: the drawn share against the anchor's
//
// Every rate is also given against the anchor run of the same kind in this process.
#include <benchmark/benchmark.h>

#include <map>

#include "kernel/LvLog.h"
#include "tools/arena/Arena.h"

namespace {

constexpr std::uint64_t kHands = 20007;
std::map<int, double> g_anchorHandsPerSecond, g_anchorDrawn;

arena::tagArenaReport Run(WORD wKindID, const char* pszFirst, const char* pszOthers) {
    lvlog::SetLineHook([](std::string_view) { return false; });
    arena::tagArenaOptions options;
    options.wKindID = wKindID;
    options.qwHands = kHands;
    options.qwSeed = 2026;
    const std::size_t nChairs = wKindID == 316 ? 3 : 4;
    options.Seats.assign(nChairs, pszOthers);
    options.Seats[0] = pszFirst;
    return arena::RunArena(options);
}

double Drawn(const arena::tagArenaReport& r) {
    return static_cast<double>(r.qwDrawn) / static_cast<double>(r.qwHands);
}

void Figures(benchmark::State& state, const arena::tagArenaReport& r, int nKind) {
    const double dHandsPerSecond = static_cast<double>(r.qwHands) / r.dSeconds;
    state.counters["hands_per_s"] = dHandsPerSecond;
    state.counters["drawn"] = Drawn(r);
    if (g_anchorHandsPerSecond.count(nKind)) {
        state.counters["speed_vs_anchor"] = dHandsPerSecond / g_anchorHandsPerSecond[nKind];
        state.counters["drawn_vs_anchor"] = Drawn(r) / g_anchorDrawn[nKind];
    }
    if (!r.strError.empty()) state.SkipWithError(r.strError.c_str());
}

void BM_Anchor_NormalTable(benchmark::State& state) {
    const int nKind = static_cast<int>(state.range(0));
    for (auto _ : state) {
        const arena::tagArenaReport r = Run(static_cast<WORD>(nKind), "normal", "normal");
        g_anchorHandsPerSecond[nKind] = static_cast<double>(r.qwHands) / r.dSeconds;
        g_anchorDrawn[nKind] = Drawn(r);
        Figures(state, r, nKind);
    }
}

void BM_OneStrong(benchmark::State& state) {
    const int nKind = static_cast<int>(state.range(0));
    for (auto _ : state) {
        const arena::tagArenaReport r = Run(static_cast<WORD>(nKind), "strong", "normal");
        Figures(state, r, nKind);
        const arena::tagStrategyFigures& strong = r.Strategies.front();
        state.counters["won_share"] =
            static_cast<double>(strong.qwWon) / static_cast<double>(r.qwHands - r.qwDrawn);
        state.counters["mean_score"] = strong.dMeanScore;
        state.counters["mean_low95"] = strong.dMeanScore - strong.dHalfInterval;
        state.counters["p99_ms"] = strong.dP99Micros / 1000;
    }
}

void BM_StrongTable(benchmark::State& state) {
    const int nKind = static_cast<int>(state.range(0));
    for (auto _ : state) {
        const arena::tagArenaReport r = Run(static_cast<WORD>(nKind), "strong", "strong");
        Figures(state, r, nKind);
        state.counters["p99_ms"] = r.Strategies.front().dP99Micros / 1000;
    }
}

BENCHMARK(BM_Anchor_NormalTable)->Arg(316)->Arg(324)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_OneStrong)->Arg(316)->Arg(324)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_StrongTable)->Arg(316)->Arg(324)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
