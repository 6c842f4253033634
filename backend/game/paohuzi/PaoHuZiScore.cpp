#include "backend/game/paohuzi/PaoHuZiScore.h"

#include "backend/game/wordcard/WordCardScore.h"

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
    const INT32 lShare = static_cast<INT32>(nTun) * (INT32{1} << nFan) * lBaseScore;
    return wordcard::PayShares<GAME_PLAYER>(wWinner, wFeeder, lShare);
}

}  // namespace backend::paohuzi
