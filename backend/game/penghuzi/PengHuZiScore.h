// What a PengHuZi win is worth and who banks next: the fan of each hu kind, the fan of a win's flags,
// the round scores of the four chairs, and the two banker rules of the room's rule word. Pure functions.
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

// The banker of the next hand. LianZhuang (rule bit 0 set): the banker stays while he wins, else the
// bank moves to the next chair (a draw included). ZhongZhuang: the winner banks; a draw leaves it.
WORD NextBanker(INT32 nRule, WORD wBanker, WORD wWinner);

}  // namespace backend::penghuzi
