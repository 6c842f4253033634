// CWordCardBot: a bot at a word-card table, whatever the game. It sees only what a client at its
// chair receives (the records IBotStrategy hands it) and follows its own hand from them: the deal, the
// sets and chi it lays, its throws, the playing scene after a restart. It answers every decision at
// once with the record a client would send: ready for a hand, the continue of its turn, a throw, an
// answer to an offer (a hu whenever offered, else the peng or chi that raises its hu-xi most, else a
// pass), agreement to a dissolve vote.
//
// Each game's bot derives from it (CRTP: CPaoHuZiBot, CPengHuZiBot) and says what differs: which card
// it throws (ChooseThrow), what a chi row is worth (RowHuXi), and, where the game has one, a
// declaration that takes the place of an answer or a move (Declares). A stronger player derives the
// same way and hides DecideThrow and DecideOperation, which send ChooseThrow's and ChooseOperation's
// answers here; it may hear every record first (OnRecord) and needs nothing the records do not tell.
#pragma once

#include <cstring>
#include <span>

#include "backend/game/BotStrategy.h"
#include "backend/game/WireRecord.h"
#include "backend/game/wordcard/WordCardChi.h"
#include "backend/game/wordcard/WordCardCodes.h"
#include "server/GameServerRecords.h"
#include "zipai/ZiPaiCard.h"

namespace backend::wordcard {

template <class Derived, class Game>
class CWordCardBot : public IBotStrategy {
public:
    using tagOperateCard = typename Game::CMD_C_OperateCard;

    explicit CWordCardBot(WORD wChairID) : m_wChairID(wChairID) {}

    void OnTableMessage(WORD wMainCmdID, WORD wSubCmdID, std::span<const BYTE> data, IBotSeat& seat) override;

    // Its answer to an offer on the card: the record a client would send.
    static tagOperateCard ChooseOperation(const BYTE cbCardIndex[MAX_INDEX], BYTE cbCard, BYTE cbMask);

    const BYTE* GetHandIndex() const { return m_cbHand; }

protected:
    // ---- what a game's bot may hide ----
    void OnDealt() {}
    // A set of the card (WEAVE_TI, PAO, WEI or PENG) the bot laid; the hand has none of the card left.
    void OnOwnSet(BYTE /*cbKind*/, BYTE /*cbCard*/) {}
    void OnScene(const typename Game::CMD_S_StatusPlay& /*scene*/) {}
    void OnRoundEnd() {}
    // A declaration in place of the answer to the offer (cbMask) or of the move of its turn (cbMask 0);
    // true when it was sent.
    bool Declares(BYTE /*cbMask*/, IBotSeat& /*seat*/) { return false; }
    // It has ended the hand by a declaration and answers nothing more until the round end.
    bool IsSilent() const { return false; }
    // Every record, before the bot acts on it.
    void OnRecord(WORD /*wMainCmdID*/, WORD /*wSubCmdID*/, std::span<const BYTE> /*data*/) {}
    // The throw of its turn and the answer to an offer: the choices below, sent at once.
    void DecideThrow(IBotSeat& seat) {
        const typename Game::CMD_C_OutCard request{Derived::ChooseThrow(m_cbHand)};
        if (request.cbCardData != 0) seat.SendGameMessage(C_OUT_CARD, RecordBytes(request));
    }
    void DecideOperation(BYTE cbCard, BYTE cbMask, IBotSeat& seat) {
        seat.SendGameMessage(C_OPERATE_CARD, RecordBytes(Derived::ChooseOperation(m_cbHand, cbCard, cbMask)));
    }

    WORD m_wChairID;
    BYTE m_cbGameStatus = 0;
    BYTE m_cbHand[MAX_INDEX] = {};

private:
    Derived& Self() { return static_cast<Derived&>(*this); }

    void OnGameMessage(WORD wSubCmdID, std::span<const BYTE> data, IBotSeat& seat);
    void OnPlayScene(const typename Game::CMD_S_StatusPlay& scene, IBotSeat& seat);
    void Throw(IBotSeat& seat);
    void Answer(BYTE cbCard, BYTE cbMask, IBotSeat& seat);
    void RemoveOne(BYTE cbCard) { typename Game::CardLogic().RemoveCard(m_cbHand, cbCard); }
};

template <class D, class G>
typename G::CMD_C_OperateCard CWordCardBot<D, G>::ChooseOperation(const BYTE cbCardIndex[MAX_INDEX],
                                                                  BYTE cbCard, BYTE cbMask) {
    tagOperateCard answer{};
    if (cbMask & ACK_CHIHU) {
        answer.cbOperateCode = ACK_CHIHU;
        return answer;
    }
    int nBest = 0;
    if (cbMask & ACK_PENG) {
        answer.cbOperateCode = ACK_PENG;
        nBest = (cbCard & 0x10) ? 3 : 1;  // a peng's hu-xi
    }
    if (cbMask & (ACK_CHI | ACK_CHI_EX)) {
        BYTE cbHand[MAX_INDEX];
        std::memcpy(cbHand, cbCardIndex, MAX_INDEX);
        typename G::tagChiCardInfo options[G::MAX_CHI_INFO];
        const BYTE cbOptions = typename G::CardLogic().GetActionChiCard(cbHand, cbCard, options);
        for (BYTE k = 0; k < cbOptions; ++k) {
            const typename G::tagChiCardInfo& option = options[k];
            if (option.cbRowCount > MAX_CHOSEN_ROWS) continue;
            int nHuXi = 0;
            for (BYTE r = 0; r < option.cbRowCount; ++r)
                nHuXi += D::RowHuXi(cbCard, option.cbRows[r]);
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

template <class D, class G>
void CWordCardBot<D, G>::Throw(IBotSeat& seat) {
    Self().DecideThrow(seat);
}

template <class D, class G>
void CWordCardBot<D, G>::Answer(BYTE cbCard, BYTE cbMask, IBotSeat& seat) {
    if (Self().Declares(cbMask, seat)) return;
    Self().DecideOperation(cbCard, cbMask, seat);
}

template <class D, class G>
void CWordCardBot<D, G>::OnTableMessage(WORD wMainCmdID, WORD wSubCmdID, std::span<const BYTE> data,
                                        IBotSeat& seat) {
    Self().OnRecord(wMainCmdID, wSubCmdID, data);
    if (wMainCmdID == GF_GAME) {
        OnGameMessage(wSubCmdID, data, seat);
        return;
    }
    if (wMainCmdID != GF_FRAME) return;
    if (wSubCmdID == SUB_GF_GAME_STATUS && !data.empty()) {
        m_cbGameStatus = data[0];
    } else if (wSubCmdID == SUB_GF_GAME_SCENE) {
        typename G::CMD_S_StatusPlay play{};
        if (m_cbGameStatus == GS_FREE && data.size() == sizeof(typename G::CMD_S_StatusFree)) {
            seat.SendFrameMessage(SUB_GF_USER_READY, {});
        } else if (DecodeRecord(data, play)) {
            OnPlayScene(play, seat);
        }
    }
}

template <class D, class G>
void CWordCardBot<D, G>::OnPlayScene(const typename G::CMD_S_StatusPlay& scene, IBotSeat& seat) {
    std::memcpy(m_cbHand, scene.cbCardIndex, MAX_INDEX);
    Self().OnScene(scene);
    if (scene.cbUserAction != 0 && scene.cbResponse == 0) {
        Answer(scene.cbShowCard, scene.cbUserAction, seat);
    } else if (scene.wCurrentUser == m_wChairID) {
        if (scene.cbMayOutCard)
            Throw(seat);
        else
            seat.SendGameMessage(C_CONTINUE_CARD, {});
    }
}

template <class D, class G>
void CWordCardBot<D, G>::OnGameMessage(WORD wSubCmdID, std::span<const BYTE> data, IBotSeat& seat) {
    switch (wSubCmdID) {
        case GAME_START: {
            typename G::CMD_S_GameStart start{};
            if (!DecodeRecord(data, start)) return;
            const BYTE cbCount = start.wBankerUser == m_wChairID ? G::MAX_COUNT : G::MAX_COUNT - 1;
            zipai::TableOfCards(start.cbCardData, cbCount, m_cbHand);
            Self().OnDealt();
            return;
        }
        case USER_TI_CARD:
        case USER_PAO_CARD:
        case USER_WEI_CARD:
        case USER_PENG_CARD: {
            // The first three bytes of every one of them: the chair and the card.
            if (data.size() < 3) return;
            const WORD wChair = static_cast<WORD>(data[0] | data[1] << 8);
            const BYTE cbCard = data[2];
            if (wChair != m_wChairID || !zipai::IsValidCard(cbCard)) return;
            const BYTE cbKind = wSubCmdID == USER_TI_CARD    ? WEAVE_TI
                                : wSubCmdID == USER_PAO_CARD ? WEAVE_PAO
                                : wSubCmdID == USER_WEI_CARD ? WEAVE_WEI
                                                             : WEAVE_PENG;
            m_cbHand[zipai::IndexOfCard(cbCard)] = 0;  // a set takes every copy the hand held
            Self().OnOwnSet(cbKind, cbCard);
            return;
        }
        case USER_CHI_CARD: {
            typename G::CMD_S_UserChiCard chi{};
            if (!DecodeRecord(data, chi) || chi.wActionUser != m_wChairID) return;
            bool bOutside = true;  // one copy of the card came from the table, not the hand
            constexpr BYTE cbRows = sizeof(chi.cbCardData) / 3;
            for (BYTE r = 0; r < chi.cbResultCount && r < cbRows; ++r) {
                for (BYTE i = 0; i < 3; ++i) {
                    const BYTE cbCard = chi.cbCardData[r][i];
                    if (bOutside && cbCard == chi.cbActionCard) {
                        bOutside = false;
                        continue;
                    }
                    RemoveOne(cbCard);
                }
            }
            return;
        }
        case OUT_CARD: {
            typename G::CMD_S_OutCard out{};
            if (DecodeRecord(data, out) && out.wOutCardUser == m_wChairID) RemoveOne(out.cbOutCardData);
            return;
        }
        case OPERATE_NOTIFY: {
            typename G::CMD_S_OperateNotify notify{};
            if (Self().IsSilent() || !DecodeRecord(data, notify) || notify.cbOperateCode == 0) return;
            Answer(notify.cbActionCard, notify.cbOperateCode, seat);
            return;
        }
        case OUT_CARD_NOTIFY: {
            typename G::CMD_S_OutCardNotify notify{};
            if (Self().IsSilent() || !DecodeRecord(data, notify) || notify.wCurrentUser != m_wChairID) return;
            if (Self().Declares(0, seat)) return;
            if (notify.bOutCard)
                Throw(seat);
            else
                seat.SendGameMessage(C_CONTINUE_CARD, {});
            return;
        }
        case GAME_END:
            Self().OnRoundEnd();
            seat.SendFrameMessage(SUB_GF_USER_READY, {});
            return;
        case DISSOLVE_RESULT: {
            typename G::CMD_S_DissolveResult result{};
            if (DecodeRecord(data, result) && result.cbInProgress && m_wChairID < G::GAME_PLAYER &&
                result.cbState[m_wChairID] == VOTE_WAIT) {
                const typename G::CMD_C_RoomDissolve agree{DISSOLVE_AGREE, m_wChairID};
                seat.SendGameMessage(C_ROOM_DISSOLVE, RecordBytes(agree));
            }
            return;
        }
        default:
            return;
    }
}

}  // namespace backend::wordcard
