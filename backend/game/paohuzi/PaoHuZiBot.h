// The PaoHuZi bot: it follows its own hand from the records a client at its chair receives (the deal,
// its own weaves and throws, the playing scene after a restart) and answers every decision at once:
// a hu whenever offered, the peng or chi that raises its hu-xi most, otherwise a pass; the throw that
// least breaks its hand; the continue of its turn; agreement to a dissolve vote; ready for each hand.
#pragma once

#include "backend/game/BotStrategy.h"
#include "zipai/paohuzi/CMD_PaoHuZ.h"

namespace backend::paohuzi {

class CPaoHuZiBot : public IBotStrategy {
public:
    explicit CPaoHuZiBot(WORD wChairID) : m_wChairID(wChairID) {}

    void OnTableMessage(WORD wMainCmdID, WORD wSubCmdID, std::span<const BYTE> data, IBotSeat& seat) override;

    // The card it would throw from the hand: never one of a kan while another card is left, else the
    // loosest card (fewest partners for a pair, a run or a mixed triple).
    static BYTE ChooseThrow(const BYTE cbCardIndex[NS_PaoHuZ::MAX_INDEX]);
    // Its answer to an offer on the card: the record a client would send.
    static NS_PaoHuZ::CMD_C_OperateCard ChooseOperation(const BYTE cbCardIndex[NS_PaoHuZ::MAX_INDEX], BYTE cbCard,
                                                        BYTE cbMask);

    const BYTE* GetHandIndex() const { return m_cbHand; }

private:
    void OnGameMessage(WORD wSubCmdID, std::span<const BYTE> data, IBotSeat& seat);
    void OnPlayScene(const NS_PaoHuZ::CMD_S_StatusPlay& scene, IBotSeat& seat);
    void RemoveAll(BYTE cbCard);
    void Throw(IBotSeat& seat);
    void Answer(BYTE cbCard, BYTE cbMask, IBotSeat& seat);

    WORD m_wChairID;
    BYTE m_cbGameStatus = 0;
    BYTE m_cbHand[NS_PaoHuZ::MAX_INDEX] = {};
};

std::unique_ptr<IBotStrategy> CreatePaoHuZiBot(const tagRoomInfo& room, WORD wChairID);

}  // namespace backend::paohuzi
