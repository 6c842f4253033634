// CPengHuZiTablePlayer: the autoplayer at a PengHuZi table (four chairs). It declares wu-fu when the
// table offers it (a sure win), and throws the card the reference bot's strategy would (the one with
// the fewest partners), never one of a triple while another card is left.
#pragma once

#include "app/GameTablePlayer.h"

class CPengHuZiTablePlayer : public CZiPaiTablePlayer {
public:
    CPengHuZiTablePlayer();
    // The PengHuZi table of the running room, or null.
    static NS_ZiPaiTable::CZiPaiTableView* TableView();

protected:
    engine::Sprite* CardToThrow(int nAttempt) const override;
    BYTE NormalThrow(const BYTE* pHandIndex) const override;
    BYTE StrongThrow(const backend::wordcard::tagSeatView& view) const override;
    BYTE EasyOperation(const BYTE* pHandIndex, BYTE cbCard, BYTE cbMask) const override;
    BYTE StrongOperation(const backend::wordcard::tagSeatView& view, BYTE cbCard, BYTE cbMask) const override;
    bool AnswerOwnPanels() override;
};
