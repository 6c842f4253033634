#include "backend/game/paohuzi/PaoHuZiTableHandler.h"

#include <algorithm>
#include <cstring>

#include "backend/game/paohuzi/PaoHuZiScore.h"

namespace backend::paohuzi {

using namespace NS_PaoHuZ;

std::unique_ptr<ITableHandler> CreatePaoHuZiTableHandler(const tagRoomInfo& room) {
    return std::make_unique<CPaoHuZiTableHandler>(room);
}

void CPaoHuZiTableHandler::OnWeave(WORD wChair, BYTE cbKind, BYTE cbCard, BYTE cbFromHand) {
    if (cbKind == WEAVE_TI || cbKind == WEAVE_PAO) {
        const CMD_S_UserTiCard record{wChair, cbCard, cbFromHand};
        SendRecord(INVALID_CHAIR, cbKind == WEAVE_TI ? USER_TI_CARD : USER_PAO_CARD, record);
    } else {
        const CMD_S_UserWeiCard record{wChair, cbCard};
        SendRecord(INVALID_CHAIR, cbKind == WEAVE_WEI ? USER_WEI_CARD : USER_PENG_CARD, record);
    }
}

CPaoHuZiTableHandler::Scores CPaoHuZiTableHandler::RoundScores(const tagHandResult& r, WORD wFeeder) const {
    return paohuzi::RoundScores(r.wWinUser, wFeeder, r.nTun, r.nFan, BASE_SCORE);
}

void CPaoHuZiTableHandler::FillGameEnd(CMD_S_GameEnd& end, const tagHandResult& r, WORD) const {
    const bool bWon = r.wWinUser < GAME_PLAYER;
    end.cbDrawMarker = bWon ? 1 : 0;
    std::memcpy(end.cbLeftCard, r.cbLeftCard, std::min<BYTE>(r.cbLeftCount, MAX_LEFT_CARD));
    if (!bWon) return;
    end.cbEyeCard = r.HuInfo.cbEye;
    end.cbWeaveCount = std::min(r.HuInfo.cbWeaveCount, MAX_WEAVE);
    std::memcpy(end.WeaveItemArray, r.HuInfo.weaves, end.cbWeaveCount * sizeof(tagWeaveItem));
    end.cbHuCard = r.cbHuCard;
    end.cbHuType = r.cbHuType;
    end.cbHuByTurnUp = r.Source == CardSource::TurnUp ? 1 : 0;
    end.cbHuXi = static_cast<signed char>(std::clamp(r.nHuXi, -128, 127));
    end.cbTunCount = static_cast<signed char>(std::clamp(r.nTun, -128, 127));
    end.cbFanCount = static_cast<signed char>(std::clamp(r.nFan, -128, 127));
}

void CPaoHuZiTableHandler::LogHandStart() const {
    LvLog("qlog: paohuzi room %u: hand %u of %u, banker %u", m_table.Room().dwRoomNumber,
          m_pFrame->GetPlayedCount() + 1, m_table.Room().Rules.dwGameCount, m_wBanker);
}

void CPaoHuZiTableHandler::LogHandEnd(const CMD_S_GameEnd& end, const tagHandResult& r,
                                      const Scores& s) const {
    LvLog("qlog: paohuzi room %u: hand %u ended, wWinUser %u wProvideUser %u, hu-xi %d, scores %d %d %d",
          m_table.Room().dwRoomNumber, m_pFrame->GetPlayedCount(), end.wWinUser, end.wProvideUser, r.nHuXi,
          s[0], s[1], s[2]);
}

}  // namespace backend::paohuzi

namespace backend::wordcard {
template class CWordCardTableHandler<paohuzi::CPaoHuZiTableHandler, paohuzi::PaoHuZiGame,
                                     paohuzi::CPaoHuZiHand>;
}  // namespace backend::wordcard
