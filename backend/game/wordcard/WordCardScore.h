// What both games do alike with a won hand's worth and the bank: who pays the winner, and who banks
// next under the room's banker rule. Each game says what one share is worth (PaoHuZiScore.h,
// PengHuZiScore.h). Pure functions.
#pragma once

#include <array>
#include <cstdint>

#include "backend/game/wordcard/WordCardCodes.h"

namespace backend::wordcard {

// Each other chair pays a share to the winner; a thrown winning card makes its thrower (wFeeder)
// pay every share. wFeeder is INVALID_CHAIR unless the card was thrown; a draw (no winner) pays nothing.
template <WORD Chairs>
std::array<std::int32_t, Chairs> PayShares(WORD wWinner, WORD wFeeder, std::int32_t lShare) {
    std::array<std::int32_t, Chairs> scores{};
    if (wWinner >= Chairs) return scores;
    for (WORD c = 0; c < Chairs; ++c) {
        if (c == wWinner) continue;
        const WORD wPayer = wFeeder < Chairs && wFeeder != wWinner ? wFeeder : c;
        scores[wPayer] -= lShare;
        scores[wWinner] += lShare;
    }
    return scores;
}

// The banker of the next hand. LianZhuang (rule bit 0 set): the banker stays while he wins, else the
// bank moves to the next chair (a draw included). ZhongZhuang: the winner banks; a draw leaves it.
template <WORD Chairs>
WORD NextBanker(std::int32_t nRule, WORD wBanker, WORD wWinner) {
    if ((nRule & RULE_LIAN_ZHUANG) != 0)
        return wWinner == wBanker ? wBanker : static_cast<WORD>((wBanker + 1) % Chairs);
    return wWinner < Chairs ? wWinner : wBanker;
}

}  // namespace backend::wordcard
