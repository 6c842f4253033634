#include "backend/game/penghuzi/PengHuZiTableHandler.h"

#include <cstring>

#include "backend/game/penghuzi/PengHuZiScore.h"

namespace backend::penghuzi {

using namespace NS_PengHuZi;

std::unique_ptr<ITableHandler> CreatePengHuZiTableHandler(const tagRoomInfo& room) {
    return std::make_unique<CPengHuZiTableHandler>(room);
}

// ---- hu-xi and the jin-bao ------------------------------------------------------------------------

CMD_S_StatusPlay CPengHuZiTableHandler::MakeStatusPlay(WORD wChairID) const {
    CMD_S_StatusPlay s = Core::MakeStatusPlay(wChairID);
    const CMD_S_UserHuXi huxi = MakeUserHuXi(INVALID_CHAIR);
    std::memcpy(s.nHuXi, huxi.nHuXi, sizeof(s.nHuXi));
    std::memcpy(s.nSeatHuXi, huxi.nSeatHuXi, sizeof(s.nSeatHuXi));
    return s;
}

CMD_S_UserHuXi CPengHuZiTableHandler::MakeUserHuXi(WORD wJinBaoChair) const {
    // The seat shows the room's total; the current value adds the weaves laid in this hand.
    CMD_S_UserHuXi r{};
    const bool bInHand = m_hand.IsPlaying();
    for (WORD c = 0; c < GAME_PLAYER; ++c) {
        const INT32 lTotal = m_totals.lTotalScore[c];
        r.nHuXi[c] = lTotal + (bInHand ? m_hand.GetTableHuXi(c) : 0);
        r.nSeatHuXi[c] = lTotal;
    }
    r.cbJinBao = wJinBaoChair < GAME_PLAYER ? 1 : 0;
    r.wJinBaoUser = wJinBaoChair < GAME_PLAYER ? wJinBaoChair : INVALID_CHAIR;
    return r;
}

void CPengHuZiTableHandler::OnHuXiChanged() {
    SendRecord(INVALID_CHAIR, USER_HU_XI, MakeUserHuXi(INVALID_CHAIR));
}

void CPengHuZiTableHandler::OnJinBao(WORD wChair) {
    LvLog("qlog: penghuzi room %u: chair %u reaches si qing, jin-bao", m_table.Room().dwRoomNumber, wChair);
    SendRecord(INVALID_CHAIR, USER_HU_XI, MakeUserHuXi(wChair));
}

// ---- the hand's records ---------------------------------------------------------------------------

void CPengHuZiTableHandler::OnWeave(WORD wChair, BYTE cbKind, BYTE cbCard, BYTE cbFromHand) {
    switch (cbKind) {
        case WEAVE_TI:
            SendRecord(INVALID_CHAIR, USER_TI_CARD, CMD_S_UserTiCard{wChair, cbCard, cbFromHand});
            return;
        case WEAVE_PAO:
            SendRecord(INVALID_CHAIR, USER_PAO_CARD, CMD_S_UserPaoCard{wChair, cbCard, cbFromHand, {}});
            return;
        case WEAVE_WEI:
            SendRecord(INVALID_CHAIR, USER_WEI_CARD, CMD_S_UserWeiCard{wChair, cbCard});
            return;
        // The card on show always joins the peng: the three-card form.
        case WEAVE_PENG:
            SendRecord(INVALID_CHAIR, USER_PENG_CARD, CMD_S_UserPengCard{wChair, cbCard, PENG_SOURCE_TABLE});
            return;
        default:
            return;
    }
}

CPengHuZiTableHandler::Scores CPengHuZiTableHandler::RoundScores(const tagHandResult& r, WORD wFeeder) const {
    return penghuzi::RoundScores(r.wWinUser, wFeeder, r.nHuXi, r.nFan);
}

void CPengHuZiTableHandler::FillGameEnd(CMD_S_GameEnd& end, const tagHandResult& r, WORD wFeeder) const {
    if (r.wWinUser >= GAME_PLAYER) return;
    end.cbEyeCard = r.Hand.cbEye;
    std::memcpy(end.WeaveItemArray, r.Hand.Weaves, r.Hand.cbWeaveCount * sizeof(tagWeaveItem));
    std::memcpy(end.cbHuKind, r.cbHuKind, HU_KIND_COUNT);
    // Only a thrown card is provided by another chair; a card from the wall was dispatched.
    end.bDispatch = wFeeder == INVALID_CHAIR ? 1 : 0;
}

void CPengHuZiTableHandler::AfterGameEnd() {
    SendRecord(INVALID_CHAIR, USER_HU_XI, MakeUserHuXi(INVALID_CHAIR));
}

void CPengHuZiTableHandler::LogHandStart() const {
    LvLog("qlog: penghuzi room %u: hand %u of %u, banker %u", m_table.Room().dwRoomNumber,
          m_pFrame->GetPlayedCount() + 1, m_table.Room().Rules.dwGameCount, m_wBanker);
}

void CPengHuZiTableHandler::LogHandEnd(const CMD_S_GameEnd& end, const tagHandResult& r,
                                       const Scores& s) const {
    LvLog(
        "qlog: penghuzi room %u: hand %u ended, wWinUser %u wProvideUser %u, hu-xi %d fan %d, scores %d %d "
        "%d %d",
        m_table.Room().dwRoomNumber, m_pFrame->GetPlayedCount(), end.wWinUser, end.wProvideUser, r.nHuXi,
        r.nFan, s[0], s[1], s[2], s[3]);
}

// ---- the operation record: an answer, or the wu-fu declaration ------------------------------------

bool CPengHuZiTableHandler::OnOperateCard(WORD wChairID, std::span<const BYTE> data) {
    CMD_C_OperateCard request{};
    if (!DecodeRecord(data, request)) return Refuse(wChairID, C_OPERATE_CARD, "wrong size");
    if (request.cbWuFu != 0) {
        // The declaration carries its byte and nothing else.
        if (request.cbWuFu != 1 || request.cbChiKind != 0 || request.cbBiKind1 != 0 ||
            request.cbBiKind2 != 0 || request.cbOperateCode != 0)
            return Refuse(wChairID, C_OPERATE_CARD, "wu-fu byte with other bytes set");
        if (m_bRoomOver || !m_hand.IsPlaying()) return Refuse(wChairID, C_OPERATE_CARD, "no hand is played");
        const char* pszWhy = m_hand.DeclareWuFu(wChairID);
        if (pszWhy != nullptr) return Refuse(wChairID, C_OPERATE_CARD, pszWhy);
        LvLog("qlog: penghuzi room %u: chair %u declares wu-fu", m_table.Room().dwRoomNumber, wChairID);
        return true;
    }
    if (m_hand.IsLateAnswer(wChairID)) {
        // The card was decided before this answer came: a client may well still send it.
        m_hand.DropLateAnswer(wChairID);
        return true;
    }
    return AnswerOffer(wChairID, request);
}

}  // namespace backend::penghuzi

namespace backend::wordcard {
template class CWordCardTableHandler<penghuzi::CPengHuZiTableHandler, penghuzi::PengHuZiGame,
                                     penghuzi::CPengHuZiHand>;
}  // namespace backend::wordcard
