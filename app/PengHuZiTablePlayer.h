// CPengHuZiTablePlayer: the autoplayer at a PengHuZi table (four chairs). It finds the table view of
// the running room, declares wu-fu when the table offers it (a sure win), and throws the card the
// reference bot's strategy would (the one with the fewest partners), never one of a triple while
// another card is left.
#pragma once

#include "app/TablePlayer.h"

namespace NS_PengHuZi {
class PengHuZiView;
}

class CPengHuZiTablePlayer : public CTablePlayer {
public:
    WORD GetKindID() const override;
    engine::Node* View() const override;
    // The PengHuZi table of the running room, or null.
    static NS_PengHuZi::PengHuZiView* TableView();

protected:
    WORD ChairCount() const override;
    int ViewPosOfChair(WORD wChair) const override;
    bool IsDealing() const override;
    bool HasHand() const override;
    bool IsThrowGranted() const override;
    engine::Sprite* CardToThrow(int nAttempt) const override;
    engine::Node* DissolveLayer() const override;
    bool AnswerOwnPanels() override;
};
