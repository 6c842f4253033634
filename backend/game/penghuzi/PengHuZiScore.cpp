#include "backend/game/penghuzi/PengHuZiScore.h"

#include <algorithm>

#include "backend/game/wordcard/WordCardScore.h"

namespace backend::penghuzi {

using namespace NS_PengHuZi;

int FanOfKind(BYTE cbHuKind) {
    switch (cbHuKind) {
        case HU_KIND_HU:
            return 1;
        case HU_KIND_TIAN_HU:
            return 4;
        case HU_KIND_DI_HU:
            return 3;
        case HU_KIND_PAO_HU:
        case HU_KIND_PENG_HU:
        case HU_KIND_SAO_HU:
            return 2;
        case HU_KIND_TI_LONG_LIAN_HU:
        case HU_KIND_PENG_SAN_DA_LIAN_HU:
        case HU_KIND_SAO_SAN_DA_LIAN_HU:
        case HU_KIND_WU_FU:
        case HU_KIND_XIAO_QI_DUI:
            return 3;
        case HU_KIND_PENG_SI_QING_LIAN_HU:
        case HU_KIND_SAO_SI_QING_LIAN_HU:
        case HU_KIND_PENG_HU_DI_HU:
        case HU_KIND_PAO_HU_DI_HU:
            return 4;
        case HU_KIND_PENG_SAN_DA_DI_HU:
            return 5;
        case HU_KIND_PENG_SI_QING_DI_HU:
            return 6;
        case HU_KIND_SHUANG_LONG:
            return 2;
        default:
            return 0;
    }
}

int FanOfFlags(const BYTE cbHuKind[HU_KIND_COUNT], bool bSelfDrawn) {
    int nFan = 0;
    for (BYTE k = 0; k < HU_KIND_COUNT; ++k)
        if (cbHuKind[k] != 0 && k != HU_KIND_SHUANG_LONG) nFan = std::max(nFan, FanOfKind(k));
    nFan = std::max(nFan, 1);
    if (cbHuKind[HU_KIND_SHUANG_LONG] != 0) nFan += FanOfKind(HU_KIND_SHUANG_LONG);
    return bSelfDrawn ? nFan * 2 : nFan;
}

std::array<INT32, GAME_PLAYER> RoundScores(WORD wWinner, WORD wFeeder, int nHuXi, int nFan) {
    const INT32 lShare =
        std::max<INT32>(MIN_HAND_SCORE, static_cast<INT32>(nHuXi) * static_cast<INT32>(nFan));
    return wordcard::PayShares<GAME_PLAYER>(wWinner, wFeeder, lShare);
}

}  // namespace backend::penghuzi
