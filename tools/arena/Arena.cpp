#include "tools/arena/Arena.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

#include "tools/arena/ArenaRoom.h"

namespace arena {

namespace {

// Hands of a room: the table's rules.
constexpr DWORD kRoomHands = 9;

struct tagRoomOutcome {
    std::vector<tagHandResult> Hands;
    std::vector<std::vector<double>> Decisions;  // per chair
    std::vector<std::size_t> SeatOf;             // chair -> seat index
    std::uint64_t qwRefused = 0;
    std::string strError;
};

double Percentile(std::vector<double>& values, double dFraction) {
    if (values.empty()) return 0;
    const std::size_t n = static_cast<std::size_t>(dFraction * static_cast<double>(values.size() - 1) + 0.5);
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(n), values.end());
    return values[n];
}

}  // namespace

bool StrategyOfName(WORD wKindID, const std::string& strName, backend::BotStrategyFactory& factory) {
    const std::optional<backend::BotLevel> level = backend::ParseBotLevel(strName);
    if (!level) return false;
    factory = backend::BotStrategyFactoryOfKind(wKindID, *level);
    return true;
}

tagArenaReport RunArena(const tagArenaOptions& options) {
    tagArenaReport report;
    const std::size_t nChairs = options.Seats.size();
    std::vector<backend::BotStrategyFactory> factories(nChairs);
    for (std::size_t s = 0; s < nChairs; ++s) {
        if (!StrategyOfName(options.wKindID, options.Seats[s], factories[s])) {
            report.strError = "no strategy \"" + options.Seats[s] + "\"";
            return report;
        }
    }
    const std::uint64_t qwRooms = (options.qwHands + kRoomHands - 1) / kRoomHands;
    std::vector<tagRoomOutcome> rooms(qwRooms);
    std::atomic<std::uint64_t> next{0};
    const auto start = std::chrono::steady_clock::now();
    auto work = [&] {
        for (std::uint64_t r = next++; r < qwRooms; r = next++) {
            tagRoomOutcome& outcome = rooms[r];
            // Chair c of room r holds seat (c + r) mod n: every seat in every chair in turn.
            std::vector<backend::BotStrategyFactory> chairs(nChairs);
            outcome.SeatOf.resize(nChairs);
            for (std::size_t c = 0; c < nChairs; ++c) {
                outcome.SeatOf[c] = (c + r) % nChairs;
                chairs[c] = factories[outcome.SeatOf[c]];
            }
            const DWORD dwHands = static_cast<DWORD>(std::min<std::uint64_t>(kRoomHands, options.qwHands - r * kRoomHands));
            CArenaRoom room(options.wKindID, RoomSeed(options.qwSeed, r), chairs, dwHands);
            room.Play(outcome.strError);
            outcome.Hands = room.Hands();
            outcome.qwRefused = room.RefusedCount();
            for (WORD c = 0; c < nChairs; ++c) outcome.Decisions.push_back(room.DecisionMicros(c));
        }
    };
    std::vector<std::thread> threads;
    for (unsigned j = 1; j < std::max(1u, options.nJobs); ++j) threads.emplace_back(work);
    work();
    for (std::thread& thread : threads) thread.join();
    report.dSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    // Seats of one name are one strategy.
    std::vector<std::size_t> strategyOfSeat(nChairs);
    for (std::size_t s = 0; s < nChairs; ++s) {
        auto it = std::find_if(report.Strategies.begin(), report.Strategies.end(),
                               [&](const tagStrategyFigures& f) { return f.strName == options.Seats[s]; });
        if (it == report.Strategies.end()) {
            report.Strategies.push_back({});
            report.Strategies.back().strName = options.Seats[s];
            it = report.Strategies.end() - 1;
        }
        ++it->nSeats;
        strategyOfSeat[s] = static_cast<std::size_t>(it - report.Strategies.begin());
    }
    const std::size_t nStrategies = report.Strategies.size();
    std::vector<double> sum(nStrategies), sumSquares(nStrategies);
    std::vector<std::vector<double>> micros(nStrategies);
    for (const tagRoomOutcome& room : rooms) {
        if (!room.strError.empty() && report.strError.empty()) report.strError = room.strError;
        report.qwRefused += room.qwRefused;
        ++report.qwRooms;
        for (const tagHandResult& hand : room.Hands) {
            ++report.qwHands;
            const bool bDrawn = hand.wWinner == INVALID_CHAIR;
            if (bDrawn) ++report.qwDrawn;
            std::vector<double> handScore(nStrategies);
            for (std::size_t c = 0; c < nChairs && c < hand.Scores.size(); ++c) {
                const std::size_t k = strategyOfSeat[room.SeatOf[c]];
                tagStrategyFigures& figures = report.Strategies[k];
                handScore[k] += hand.Scores[c];
                if (hand.wWinner == c) {
                    ++figures.qwWon;
                    ++figures.HuKinds[hand.strHuKind];
                }
                if (hand.wFeeder == c) ++figures.qwPaoGiven;
            }
            for (std::size_t k = 0; k < nStrategies; ++k) {
                tagStrategyFigures& figures = report.Strategies[k];
                ++figures.qwHands;
                if (bDrawn) ++figures.qwDrawn;
                const double dMean = handScore[k] / figures.nSeats;
                sum[k] += dMean;
                sumSquares[k] += dMean * dMean;
            }
        }
        for (std::size_t c = 0; c < room.Decisions.size(); ++c) {
            std::vector<double>& into = micros[strategyOfSeat[room.SeatOf[c]]];
            into.insert(into.end(), room.Decisions[c].begin(), room.Decisions[c].end());
        }
    }
    for (std::size_t k = 0; k < nStrategies; ++k) {
        tagStrategyFigures& figures = report.Strategies[k];
        const double n = static_cast<double>(figures.qwHands);
        if (n > 0) {
            figures.dMeanScore = sum[k] / n;
            const double dVariance = n > 1 ? (sumSquares[k] - n * figures.dMeanScore * figures.dMeanScore) / (n - 1) : 0;
            figures.dHalfInterval = 1.96 * std::sqrt(std::max(0.0, dVariance) / n);
        }
        figures.qwDecisions = micros[k].size();
        figures.dP50Micros = Percentile(micros[k], 0.50);
        figures.dP99Micros = Percentile(micros[k], 0.99);
        figures.dMaxMicros = micros[k].empty() ? 0 : *std::max_element(micros[k].begin(), micros[k].end());
    }
    return report;
}

std::string FormatReport(const tagArenaOptions& options, const tagArenaReport& report) {
    std::string out;
    char line[512];
    auto add = [&](const char* pszFormat, auto... args) {
        std::snprintf(line, sizeof(line), pszFormat, args...);
        out += line;
    };
    std::string strSeats;
    for (const std::string& seat : options.Seats) strSeats += (strSeats.empty() ? "" : ",") + seat;
    const std::uint64_t qwDecided = report.qwHands - report.qwDrawn;
    add("arena: kind %u (%s), seats %s, seed %llu\n", options.wKindID,
        options.wKindID == 316 ? "PaoHuZi" : "PengHuZi", strSeats.c_str(),
        static_cast<unsigned long long>(options.qwSeed));
    add("hands %llu in %llu rooms of 9, drawn %llu (%.1f %%), decided %llu\n",
        static_cast<unsigned long long>(report.qwHands), static_cast<unsigned long long>(report.qwRooms),
        static_cast<unsigned long long>(report.qwDrawn),
        report.qwHands ? 100.0 * static_cast<double>(report.qwDrawn) / static_cast<double>(report.qwHands) : 0.0,
        static_cast<unsigned long long>(qwDecided));
    add("%.2f s on %u thread(s): %.0f hands a second\n", report.dSeconds, std::max(1u, options.nJobs),
        report.dSeconds > 0 ? static_cast<double>(report.qwHands) / report.dSeconds : 0.0);
    add("\n%-8s %5s %8s %12s %10s %19s %9s %10s %8s %8s %8s\n", "strategy", "seats", "won", "won/decided",
        "mean/hand", "95 % interval", "pao", "decisions", "p50 ms", "p99 ms", "max ms");
    for (const tagStrategyFigures& f : report.Strategies) {
        const double dShare = qwDecided ? static_cast<double>(f.qwWon) / static_cast<double>(qwDecided * f.nSeats) : 0;
        char interval[64];
        std::snprintf(interval, sizeof(interval), "[%+.2f, %+.2f]", f.dMeanScore - f.dHalfInterval,
                      f.dMeanScore + f.dHalfInterval);
        add("%-8s %5u %8llu %11.1f%% %+10.2f %19s %9llu %10llu %8.3f %8.3f %8.3f\n", f.strName.c_str(), f.nSeats,
            static_cast<unsigned long long>(f.qwWon), 100.0 * dShare, f.dMeanScore, interval,
            static_cast<unsigned long long>(f.qwPaoGiven), static_cast<unsigned long long>(f.qwDecisions),
            f.dP50Micros / 1000, f.dP99Micros / 1000, f.dMaxMicros / 1000);
    }
    out += "\n(won/decided: the share of the decided hands one seat of the strategy won)\n";
    for (const tagStrategyFigures& f : report.Strategies) {
        std::vector<std::pair<std::string, std::uint64_t>> kinds(f.HuKinds.begin(), f.HuKinds.end());
        std::sort(kinds.begin(), kinds.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
        std::string strKinds;
        for (const auto& [kind, count] : kinds)
            strKinds += (strKinds.empty() ? "" : ", ") + kind + " " + std::to_string(count);
        add("hu kinds of %s: %s\n", f.strName.c_str(), strKinds.empty() ? "none" : strKinds.c_str());
    }
    if (report.qwRefused != 0)
        add("records refused by the table: %llu\n", static_cast<unsigned long long>(report.qwRefused));
    if (!report.strError.empty()) add("error: %s\n", report.strError.c_str());
    return out;
}

}  // namespace arena
