#include "backend/game/paohuzi/PaoHuZiScore.h"

namespace backend::paohuzi {

int TunOfHuXi(int nHuXi) {
    if (nHuXi < NS_PaoHuZ::HU_XI_MIN) return 1;
    return 1 + (nHuXi - NS_PaoHuZ::HU_XI_MIN) / 3;
}

int FanOfHu(BYTE cbHuType, bool bSelfDrawn) {
    int nFan = bSelfDrawn ? 1 : 0;
    if (cbHuType == NS_PaoHuZ::HU_TYPE_RED) nFan += 1;
    if (cbHuType == NS_PaoHuZ::HU_TYPE_BLACK) nFan += 2;
    return nFan;
}

std::array<INT32, GAME_PLAYER> RoundScores(WORD wWinner, WORD wFeeder, int nTun, int nFan, INT32 lBaseScore) {
    std::array<INT32, GAME_PLAYER> scores{};
    if (wWinner >= GAME_PLAYER) return scores;
    const INT32 lShare = static_cast<INT32>(nTun) * (INT32{1} << nFan) * lBaseScore;
    for (WORD c = 0; c < GAME_PLAYER; ++c) {
        if (c == wWinner) continue;
        const WORD wPayer = wFeeder < GAME_PLAYER ? wFeeder : c;
        scores[wPayer] -= lShare;
        scores[wWinner] += lShare;
    }
    return scores;
}

WORD NextBanker(INT32 nRule, WORD wBanker, WORD wWinner) {
    const bool bLianZhuang = (nRule & NS_PaoHuZ::RULE_LIAN_ZHUANG) != 0;
    if (bLianZhuang) return wWinner == wBanker ? wBanker : static_cast<WORD>((wBanker + 1) % GAME_PLAYER);
    return wWinner < GAME_PLAYER ? wWinner : wBanker;
}

}  // namespace backend::paohuzi
