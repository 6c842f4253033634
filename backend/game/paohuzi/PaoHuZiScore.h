// What a won PaoHuZi hand is worth: tun from the hu-xi, fan from the kind of win, and the round scores
// of the three chairs. Pure functions; who pays and who banks next are the word-card core's
// (WordCardScore.h).
#pragma once

#include <array>

#include "zipai/paohuzi/CMD_PaoHuZ.h"

namespace backend::paohuzi {

using NS_PaoHuZ::GAME_PLAYER;
using NS_PaoHuZ::INT32;

// 1 tun for 15 hu-xi and one more for every full 3 above; a red hand under 15 still counts 1.
int TunOfHuXi(int nHuXi);

// Each fan doubles: a red hand 1, a black hand 2, self-drawn 1.
int FanOfHu(BYTE cbHuType, bool bSelfDrawn);

// Round scores: each other chair pays tun × 2^fan × base to the winner; a thrown winning card makes
// its thrower pay both shares. wFeeder is INVALID_CHAIR unless the card was thrown.
std::array<INT32, GAME_PLAYER> RoundScores(WORD wWinner, WORD wFeeder, int nTun, int nFan, INT32 lBaseScore);

}  // namespace backend::paohuzi
