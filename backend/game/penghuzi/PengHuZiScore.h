// What a PengHuZi win is worth: the fan of each hu kind, the fan of a win's flags and the round scores
// of the four chairs. Pure functions; who pays and who banks next are the word-card core's
// (WordCardScore.h).
#pragma once

#include <array>

#include "zipai/penghuzi/CMD_PengHuZi.h"

namespace backend::penghuzi {

using NS_PengHuZi::GAME_PLAYER;
using NS_PengHuZi::HU_KIND_COUNT;
using NS_PengHuZi::INT32;

// A hand is worth at least this much to each payer.
inline constexpr INT32 MIN_HAND_SCORE = 10;

// Fan of one hu kind (shuang long: the 2 it adds on top); 0 for a kind that is no win.
int FanOfKind(BYTE cbHuKind);

// The fan of a win: the largest fan among its flags, shuang long's 2 on top, doubled when self-drawn.
int FanOfFlags(const BYTE cbHuKind[HU_KIND_COUNT], bool bSelfDrawn);

// Round scores: each other chair pays max(10, hu-xi × fan) to the winner; a thrown winning card makes
// its thrower pay all three shares. wFeeder is INVALID_CHAIR unless the card was thrown.
std::array<INT32, GAME_PLAYER> RoundScores(WORD wWinner, WORD wFeeder, int nHuXi, int nFan);

}  // namespace backend::penghuzi
