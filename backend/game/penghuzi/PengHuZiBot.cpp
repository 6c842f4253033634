#include "backend/game/penghuzi/PengHuZiBot.h"

#include <cstring>

#include "backend/game/WireRecord.h"
#include "backend/game/penghuzi/PengHuZiChi.h"
#include "backend/game/penghuzi/PengHuZiHuXi.h"
#include "zipai/ZiPaiCard.h"
#include "server/GameServerRecords.h"

namespace backend::penghuzi {

using namespace NS_PengHuZi;

std::unique_ptr<IBotStrategy> CreatePengHuZiBot(const tagRoomInfo&, WORD wChairID) {
    return std::make_unique<CPengHuZiBot>(wChairID);
}

BYTE CPengHuZiBot::ChooseThrow(const BYTE cbCardIndex[MAX_INDEX]) {
    return zipai::LeastUsefulCard(cbCardIndex);
}

CMD_C_OperateCard CPengHuZiBot::ChooseOperation(const BYTE cbCardIndex[MAX_INDEX], BYTE cbCard, BYTE cbMask) {
    CMD_C_OperateCard answer{};
    if (cbMask & ACK_CHIHU) {
        answer.cbOperateCode = ACK_CHIHU;
        return answer;
    }
    int nBest = 0;
    if (cbMask & ACK_PENG) {
        answer.cbOperateCode = ACK_PENG;
        nBest = WeaveHuXi(MakeSetWeave(WEAVE_PENG, cbCard));
    }
    if (cbMask & (ACK_CHI | ACK_CHI_EX)) {
        PengHuZiLogic logic;
        BYTE cbHand[MAX_INDEX];
        std::memcpy(cbHand, cbCardIndex, MAX_INDEX);
        tagChiCardInfo options[MAX_CHI_INFO];
        const BYTE cbOptions = logic.GetActionChiCard(cbHand, cbCard, options);
        for (BYTE k = 0; k < cbOptions; ++k) {
            const tagChiCardInfo& option = options[k];
            if (option.cbRowCount > MAX_CHOSEN_ROWS) continue;
            int nHuXi = 0;
            for (BYTE r = 0; r < option.cbRowCount; ++r)
                nHuXi += ChiRowHuXi(option.cbRows[r]);
            if (nHuXi <= nBest) continue;
            nBest = nHuXi;
            answer = {};
            answer.cbOperateCode = ACK_CHI;
            BYTE* pKinds[MAX_CHOSEN_ROWS] = {&answer.cbChiKind, &answer.cbBiKind1, &answer.cbBiKind2};
            for (BYTE r = 0; r < option.cbRowCount; ++r)
                *pKinds[r] = ChiKindOfRow(cbCard, option.cbRows[r]);
        }
    }
    return answer;  // nothing worth it: a pass
}

bool CPengHuZiBot::HoldsWuFu() const {
    int nWeiPeng = 0;
    for (BYTE i = 0; i < MAX_INDEX; ++i) {
        if (m_cbSetKind[i] == WEAVE_TI || m_cbSetKind[i] == WEAVE_PAO) return false;
        if (m_cbSetKind[i] != 0) ++nWeiPeng;
    }
    if (nWeiPeng != 4) return false;
    for (BYTE i = 0; i < MAX_INDEX; ++i)
        if (m_cbHand[i] >= 2) return true;
    return false;
}

void CPengHuZiBot::OnOwnSet(BYTE cbKind, BYTE cbCard) {
    if (!PengHuZiLogic::IsValidCard(cbCard)) return;
    const BYTE i = PengHuZiLogic::SwitchToCardIndex(cbCard);
    m_cbHand[i] = 0;  // a set takes every copy the hand held
    m_cbSetKind[i] = cbKind;
    // The declaration waits for the next decision: the set may have been the winning one.
    if ((cbKind == WEAVE_WEI || cbKind == WEAVE_PENG) && HoldsWuFu()) m_bWuFuReady = true;
}

void CPengHuZiBot::DeclareWuFu(IBotSeat& seat) {
    m_bWuFuReady = false;
    m_bDeclared = true;
    CMD_C_OperateCard declaration{};
    declaration.cbWuFu = 1;
    seat.SendGameMessage(C_OPERATE_CARD, RecordBytes(declaration));
}

void CPengHuZiBot::Throw(IBotSeat& seat) {
    const CMD_C_OutCard request{ChooseThrow(m_cbHand)};
    if (request.cbCardData != 0) seat.SendGameMessage(C_OUT_CARD, RecordBytes(request));
}

void CPengHuZiBot::Answer(BYTE cbCard, BYTE cbMask, IBotSeat& seat) {
    if (!(cbMask & ACK_CHIHU) && m_bWuFuReady && HoldsWuFu()) {
        DeclareWuFu(seat);
        return;
    }
    seat.SendGameMessage(C_OPERATE_CARD, RecordBytes(ChooseOperation(m_cbHand, cbCard, cbMask)));
}

void CPengHuZiBot::OnTableMessage(WORD wMainCmdID, WORD wSubCmdID, std::span<const BYTE> data,
                                  IBotSeat& seat) {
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

void CPengHuZiBot::OnPlayScene(const CMD_S_StatusPlay& scene, IBotSeat& seat) {
    std::memcpy(m_cbHand, scene.cbCardIndex, MAX_INDEX);
    std::memset(m_cbSetKind, 0, sizeof(m_cbSetKind));
    if (m_wChairID < GAME_PLAYER) {
        for (BYTE w = 0; w < scene.cbWeaveCount[m_wChairID] && w < MAX_WEAVE; ++w) {
            const tagWeaveItem weave = scene.WeaveItemArray[m_wChairID][w];
            if ((weave.cbKind & (WEAVE_TI | WEAVE_PAO | WEAVE_WEI | WEAVE_PENG)) &&
                PengHuZiLogic::IsValidCard(weave.cbCenter))
                m_cbSetKind[PengHuZiLogic::SwitchToCardIndex(weave.cbCenter)] = weave.cbKind;
        }
    }
    if (scene.cbUserAction != 0 && scene.cbResponse == 0) {
        Answer(scene.cbShowCard, scene.cbUserAction, seat);
    } else if (scene.wCurrentUser == m_wChairID) {
        if (scene.cbMayOutCard)
            Throw(seat);
        else
            seat.SendGameMessage(C_CONTINUE_CARD, {});
    }
}

void CPengHuZiBot::OnGameMessage(WORD wSubCmdID, std::span<const BYTE> data, IBotSeat& seat) {
    switch (wSubCmdID) {
        case GAME_START: {
            CMD_S_GameStart start{};
            if (!DecodeRecord(data, start)) return;
            const BYTE cbCount = start.wBankerUser == m_wChairID ? MAX_COUNT : DEAL_COUNT;
            PengHuZiLogic().SwitchToCardIndex(start.cbCardData, cbCount, m_cbHand);
            std::memset(m_cbSetKind, 0, sizeof(m_cbSetKind));
            m_bWuFuReady = false;
            m_bDeclared = false;
            return;
        }
        case USER_TI_CARD:
        case USER_PAO_CARD:
        case USER_WEI_CARD:
        case USER_PENG_CARD: {
            CMD_S_UserWeiCard weave{};  // the first three bytes of every one of them
            if (data.size() < sizeof(weave)) return;
            std::memcpy(&weave, data.data(), sizeof(weave));
            if (weave.wActionUser != m_wChairID) return;
            const BYTE cbKind = wSubCmdID == USER_TI_CARD    ? WEAVE_TI
                                : wSubCmdID == USER_PAO_CARD ? WEAVE_PAO
                                : wSubCmdID == USER_WEI_CARD ? WEAVE_WEI
                                                             : WEAVE_PENG;
            OnOwnSet(cbKind, weave.cbActionCard);
            return;
        }
        case USER_CHI_CARD: {
            CMD_S_UserChiCard chi{};
            if (!DecodeRecord(data, chi) || chi.wActionUser != m_wChairID) return;
            bool bOutside = true;  // one copy of the card came from the table, not the hand
            PengHuZiLogic logic;
            for (BYTE r = 0; r < chi.cbResultCount && r < MAX_CHI_ROW; ++r) {
                for (BYTE i = 0; i < 3; ++i) {
                    const BYTE cbCard = chi.cbCardData[r][i];
                    if (bOutside && cbCard == chi.cbActionCard) {
                        bOutside = false;
                        continue;
                    }
                    logic.RemoveCard(m_cbHand, cbCard);
                }
            }
            return;
        }
        case OUT_CARD: {
            CMD_S_OutCard out{};
            if (DecodeRecord(data, out) && out.wOutCardUser == m_wChairID)
                PengHuZiLogic().RemoveCard(m_cbHand, out.cbOutCardData);
            return;
        }
        case OPERATE_NOTIFY: {
            CMD_S_OperateNotify notify{};
            if (m_bDeclared || !DecodeRecord(data, notify) || notify.cbOperateCode == 0) return;
            Answer(notify.cbActionCard, notify.cbOperateCode, seat);
            return;
        }
        case OUT_CARD_NOTIFY: {
            CMD_S_OutCardNotify notify{};
            if (m_bDeclared || !DecodeRecord(data, notify)) return;
            if (notify.wCurrentUser != m_wChairID) return;
            // At its own turn the hand surely goes on: the declaration takes the place of the move.
            if (m_bWuFuReady && HoldsWuFu()) {
                DeclareWuFu(seat);
                return;
            }
            if (notify.bOutCard)
                Throw(seat);
            else
                seat.SendGameMessage(C_CONTINUE_CARD, {});
            return;
        }
        case GAME_END:
            m_bWuFuReady = false;
            m_bDeclared = false;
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
        default:
            return;
    }
}

}  // namespace backend::penghuzi
