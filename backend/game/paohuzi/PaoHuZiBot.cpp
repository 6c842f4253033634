#include "backend/game/paohuzi/PaoHuZiBot.h"

#include <cstring>

#include "backend/game/WireRecord.h"
#include "backend/game/paohuzi/PaoHuZiChi.h"
#include "zipai/ZiPaiCard.h"
#include "server/GameServerRecords.h"

namespace backend::paohuzi {

using namespace NS_PaoHuZ;

namespace {

int RowHuXi(BYTE cbCenter, const BYTE cbRow[3]) {
    tagWeaveItem weave{};
    weave.cbKind = WEAVE_CHI;
    weave.cbCount = 3;
    weave.cbCenter = cbCenter;
    std::memcpy(weave.cbCards, cbRow, 3);
    return CGameLogic::GetWeaveHuXi(weave);
}

}  // namespace

std::unique_ptr<IBotStrategy> CreatePaoHuZiBot(const tagRoomInfo&, WORD wChairID) {
    return std::make_unique<CPaoHuZiBot>(wChairID);
}

BYTE CPaoHuZiBot::ChooseThrow(const BYTE cbCardIndex[MAX_INDEX]) {
    // A kan is never broken up; with nothing else left, the first card held.
    if (const BYTE cbCard = zipai::LeastUsefulCard(cbCardIndex, 3)) return cbCard;
    for (BYTE i = 0; i < MAX_INDEX; ++i)
        if (cbCardIndex[i] != 0) return CGameLogic::SwitchToCardData(i);
    return 0;
}

CMD_C_OperateCard CPaoHuZiBot::ChooseOperation(const BYTE cbCardIndex[MAX_INDEX], BYTE cbCard, BYTE cbMask) {
    CMD_C_OperateCard answer{};
    if (cbMask & ACK_CHIHU) {
        answer.cbOperateCode = ACK_CHIHU;
        return answer;
    }
    int nBest = 0;
    if (cbMask & ACK_PENG) {
        answer.cbOperateCode = ACK_PENG;
        nBest = (cbCard & 0x10) ? 3 : 1;
    }
    if (cbMask & (ACK_CHI | ACK_CHI_EX)) {
        tagChiCardInfo options[MAX_CHI_INFO];
        const BYTE cbOptions = CGameLogic::GetActionChiCard(cbCardIndex, cbCard, options);
        for (BYTE k = 0; k < cbOptions; ++k) {
            const tagChiCardInfo& option = options[k];
            int nHuXi = 0;
            for (BYTE r = 0; r < option.cbRowCount; ++r) nHuXi += RowHuXi(cbCard, option.cbRows[r]);
            if (nHuXi <= nBest) continue;
            nBest = nHuXi;
            answer = {};
            answer.cbOperateCode = ACK_CHI;
            BYTE* pKinds[MAX_CHI_ROW] = {&answer.cbChiKind, &answer.cbBiKind1, &answer.cbBiKind2};
            for (BYTE r = 0; r < option.cbRowCount; ++r) *pKinds[r] = ChiKindOfRow(cbCard, option.cbRows[r]);
        }
    }
    return answer;  // nothing worth it: a pass
}

void CPaoHuZiBot::RemoveAll(BYTE cbCard) {
    if (CGameLogic::IsValidCard(cbCard)) m_cbHand[CGameLogic::SwitchToCardIndex(cbCard)] = 0;
}

void CPaoHuZiBot::Throw(IBotSeat& seat) {
    const CMD_C_OutCard request{ChooseThrow(m_cbHand)};
    if (request.cbCardData != 0) seat.SendGameMessage(C_OUT_CARD, RecordBytes(request));
}

void CPaoHuZiBot::Answer(BYTE cbCard, BYTE cbMask, IBotSeat& seat) {
    const CMD_C_OperateCard answer = ChooseOperation(m_cbHand, cbCard, cbMask);
    seat.SendGameMessage(C_OPERATE_CARD, RecordBytes(answer));
}

void CPaoHuZiBot::OnTableMessage(WORD wMainCmdID, WORD wSubCmdID, std::span<const BYTE> data, IBotSeat& seat) {
    if (wMainCmdID == GF_GAME) {
        OnGameMessage(wSubCmdID, data, seat);
        return;
    }
    if (wMainCmdID != GF_FRAME) return;
    if (wSubCmdID == SUB_GF_GAME_STATUS && !data.empty()) {
        m_cbGameStatus = data[0];
    } else if (wSubCmdID == SUB_GF_GAME_SCENE) {
        CMD_S_StatusPlay play{};
        if (m_cbGameStatus == GS_FREE && data.size() == sizeof(CMD_S_StatusFree)) {
            seat.SendFrameMessage(SUB_GF_USER_READY, {});
        } else if (DecodeRecord(data, play)) {
            OnPlayScene(play, seat);
        }
    }
}

void CPaoHuZiBot::OnPlayScene(const CMD_S_StatusPlay& scene, IBotSeat& seat) {
    std::memcpy(m_cbHand, scene.cbCardIndex, MAX_INDEX);
    if (scene.cbUserAction != 0 && scene.cbResponse == 0) {
        Answer(scene.cbShowCard, scene.cbUserAction, seat);
    } else if (scene.wCurrentUser == m_wChairID) {
        if (scene.cbMayOutCard) Throw(seat);
        else seat.SendGameMessage(C_CONTINUE_CARD, {});
    }
}

void CPaoHuZiBot::OnGameMessage(WORD wSubCmdID, std::span<const BYTE> data, IBotSeat& seat) {
    switch (wSubCmdID) {
        case GAME_START: {
            CMD_S_GameStart start{};
            if (!DecodeRecord(data, start)) return;
            const BYTE cbCount = start.wBankerUser == m_wChairID ? MAX_COUNT : MAX_COUNT - 1;
            CGameLogic::SwitchToCardIndex(start.cbCardData, cbCount, m_cbHand);
            return;
        }
        case USER_TI_CARD:
        case USER_PAO_CARD:
        case USER_WEI_CARD:
        case USER_PENG_CARD: {
            CMD_S_UserWeiCard weave{};  // the first three bytes of every one of them
            if (data.size() < sizeof(weave)) return;
            std::memcpy(&weave, data.data(), sizeof(weave));
            if (weave.wActionUser == m_wChairID) RemoveAll(weave.cbActionCard);
            return;
        }
        case USER_CHI_CARD: {
            CMD_S_UserChiCard chi{};
            if (!DecodeRecord(data, chi) || chi.wActionUser != m_wChairID) return;
            bool bOutside = true;  // one copy of the card came from the table, not the hand
            for (BYTE r = 0; r < chi.cbResultCount && r < MAX_CHI_ROW; ++r) {
                for (BYTE i = 0; i < 3; ++i) {
                    const BYTE cbCard = chi.cbCardData[r][i];
                    if (bOutside && cbCard == chi.cbActionCard) {
                        bOutside = false;
                        continue;
                    }
                    CGameLogic::RemoveCard(m_cbHand, cbCard);
                }
            }
            return;
        }
        case OUT_CARD: {
            CMD_S_OutCard out{};
            if (DecodeRecord(data, out) && out.wOutCardUser == m_wChairID) CGameLogic::RemoveCard(m_cbHand, out.cbOutCardData);
            return;
        }
        case OPERATE_NOTIFY: {
            CMD_S_OperateNotify notify{};
            if (DecodeRecord(data, notify) && notify.cbOperateCode != 0) Answer(notify.cbActionCard, notify.cbOperateCode, seat);
            return;
        }
        case OUT_CARD_NOTIFY: {
            CMD_S_OutCardNotify notify{};
            if (!DecodeRecord(data, notify) || notify.wCurrentUser != m_wChairID) return;
            if (notify.bOutCard) Throw(seat);
            else seat.SendGameMessage(C_CONTINUE_CARD, {});
            return;
        }
        case GAME_END:
            seat.SendFrameMessage(SUB_GF_USER_READY, {});
            return;
        case DISSOLVE_RESULT: {
            CMD_S_DissolveResult result{};
            if (DecodeRecord(data, result) && result.cbInProgress && m_wChairID < GAME_PLAYER &&
                result.cbState[m_wChairID] == VOTE_WAIT) {
                const CMD_C_RoomDissolve agree{DISSOLVE_AGREE, m_wChairID};
                seat.SendGameMessage(C_ROOM_DISSOLVE, RecordBytes(agree));
            }
            return;
        }
        default: return;
    }
}

}  // namespace backend::paohuzi
