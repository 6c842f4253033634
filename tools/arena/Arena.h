// The arena: hands of one game kind between bot strategies named per chair, played in whole rooms of
// the table's rules (CArenaRoom) with the seats rotated from room to room, so that every strategy sits
// in every chair, and so deals as often; seeded, so that the same seed plays the same hands. Rooms may
// play on several threads; the figures are the same whatever their number. The report per strategy:
// hands won, drawn hands, mean score per hand with its 95 % confidence interval, pao given (winning
// cards thrown), hu kinds, and the time of each decision (p50, p99, max).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "backend/game/BotStrategy.h"

namespace arena {

struct tagArenaOptions {
    WORD wKindID = 316;
    std::uint64_t qwHands = 900;
    std::vector<std::string> Seats;  // a strategy name per chair: easy, normal, strong
    std::uint64_t qwSeed = 1;
    unsigned nJobs = 1;  // threads that play rooms
};

struct tagStrategyFigures {
    std::string strName;
    unsigned nSeats = 0;           // chairs it holds at each table
    std::uint64_t qwHands = 0;     // hands it played
    std::uint64_t qwWon = 0;
    std::uint64_t qwDrawn = 0;     // hands nobody won
    std::uint64_t qwPaoGiven = 0;  // winning cards it threw
    double dMeanScore = 0;         // per hand, over its seats
    double dHalfInterval = 0;      // 95 %: the mean is dMeanScore ± this
    std::map<std::string, std::uint64_t> HuKinds;
    std::uint64_t qwDecisions = 0;
    double dP50Micros = 0, dP99Micros = 0, dMaxMicros = 0;
};

struct tagArenaReport {
    std::uint64_t qwHands = 0;
    std::uint64_t qwRooms = 0;
    std::uint64_t qwDrawn = 0;
    std::uint64_t qwRefused = 0;  // records the handlers refused: a strategy's fault
    double dSeconds = 0;          // wall time of the run
    std::vector<tagStrategyFigures> Strategies;  // in the order of their first seat
    std::string strError;  // a room that stalled
};

// The strategy a seat name stands for; false for a name that is none.
bool StrategyOfName(WORD wKindID, const std::string& strName, backend::BotStrategyFactory& factory);

tagArenaReport RunArena(const tagArenaOptions& options);

// The report as the program prints it.
std::string FormatReport(const tagArenaOptions& options, const tagArenaReport& report);

}  // namespace arena
