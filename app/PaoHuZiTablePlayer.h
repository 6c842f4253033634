// CPaoHuZiTablePlayer: the autoplayer at a PaoHuZi table (three chairs). It throws the card the
// reference bot's strategy would (never from a kan while another card is left, else the card with
// the fewest partners), falling back to a lone card.
#pragma once

#include "app/GameTablePlayer.h"

class CPaoHuZiTablePlayer : public CZiPaiTablePlayer {
public:
    CPaoHuZiTablePlayer();
    // The PaoHuZi table of the running room, or null.
    static NS_ZiPaiTable::CZiPaiTableView* TableView();

protected:
    engine::Sprite* CardToThrow(int nAttempt) const override;
    BYTE NormalThrow(const BYTE* pHandIndex) const override;
    BYTE StrongThrow(const backend::wordcard::tagSeatView& view) const override;
    BYTE EasyOperation(const BYTE* pHandIndex, BYTE cbCard, BYTE cbMask) const override;
    BYTE StrongOperation(const backend::wordcard::tagSeatView& view, BYTE cbCard, BYTE cbMask) const override;
};
