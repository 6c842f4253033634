// CPaoHuZiTablePlayer: the autoplayer at a PaoHuZi table (three chairs). It finds the table view of
// the running room and throws the card the reference bot's strategy would (never from a kan while
// another card is left, else the card with the fewest partners), falling back to a lone card.
#pragma once

#include "app/TablePlayer.h"

namespace NS_PaoHuZ {
class PaoHuZView;
}

class CPaoHuZiTablePlayer : public CTablePlayer {
public:
    WORD GetKindID() const override;
    engine::Node* View() const override;
    // The PaoHuZi table of the running room, or null.
    static NS_PaoHuZ::PaoHuZView* TableView();

protected:
    WORD ChairCount() const override;
    int ViewPosOfChair(WORD wChair) const override;
    bool IsDealing() const override;
    bool HasHand() const override;
    bool IsThrowGranted() const override;
    engine::Sprite* CardToThrow(int nAttempt) const override;
    engine::Node* DissolveLayer() const override;
};
