// The PengHuZi bot: it follows its own hand and sets from the records a client at its chair receives
// (the deal, its weaves and throws, the playing scene after a restart) and answers every decision at
// once: a hu whenever offered; wu-fu as soon as it holds it (a sure self-drawn win at wu-fu's fan pays
// more than the hands it could still hope for); the peng or chi that raises its hu-xi most, otherwise a
// pass; the throw that least breaks its hand; the continue of its turn; agreement to a dissolve vote;
// ready for each hand.
#pragma once

#include "backend/game/BotStrategy.h"
#include "zipai/penghuzi/CMD_PengHuZi.h"

namespace backend::penghuzi {

class CPengHuZiBot : public IBotStrategy {
public:
    explicit CPengHuZiBot(WORD wChairID) : m_wChairID(wChairID) {}

    void OnTableMessage(WORD wMainCmdID, WORD wSubCmdID, std::span<const BYTE> data, IBotSeat& seat) override;

    // The card it would throw: the loosest card (fewest partners for a pair, a run, a mixed triple or
    // a 2-7-10).
    static BYTE ChooseThrow(const BYTE cbCardIndex[NS_PengHuZi::MAX_INDEX]);
    // Its answer to an offer on the card: the record a client would send.
    static NS_PengHuZi::CMD_C_OperateCard ChooseOperation(const BYTE cbCardIndex[NS_PengHuZi::MAX_INDEX],
                                                          BYTE cbCard, BYTE cbMask);

    const BYTE* GetHandIndex() const { return m_cbHand; }
    // Four sets of wei and peng, no ti or pao, a pair in the hand: the wu-fu shape.
    bool HoldsWuFu() const;

private:
    void OnGameMessage(WORD wSubCmdID, std::span<const BYTE> data, IBotSeat& seat);
    void OnPlayScene(const NS_PengHuZi::CMD_S_StatusPlay& scene, IBotSeat& seat);
    void OnOwnSet(BYTE cbKind, BYTE cbCard);
    void Throw(IBotSeat& seat);
    void Answer(BYTE cbCard, BYTE cbMask, IBotSeat& seat);
    void DeclareWuFu(IBotSeat& seat);

    WORD m_wChairID;
    BYTE m_cbGameStatus = 0;
    BYTE m_cbHand[NS_PengHuZi::MAX_INDEX] = {};
    BYTE m_cbSetKind[NS_PengHuZi::MAX_INDEX] =
        {};                     // own set on each card: WEAVE_TI / PAO / WEI / PENG, 0 none
    bool m_bWuFuReady = false;  // made the wu-fu shape with a wei or peng: declare at the next decision
    bool m_bDeclared = false;
};

std::unique_ptr<IBotStrategy> CreatePengHuZiBot(const tagRoomInfo& room, WORD wChairID);

}  // namespace backend::penghuzi
