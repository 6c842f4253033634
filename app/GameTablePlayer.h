// CZiPaiTablePlayer: the part of a game's table player that only reads the shared table view, the
// same for both games: the view of the running room (when it is this game's), its chairs and view
// positions, the deal, whether the own hand holds cards, the throw grant and the dissolve panel.
// Each game's player adds the card it throws and the panels only it has.
#pragma once

#include <vector>

#include "app/TablePlayer.h"

namespace NS_ZiPaiTable {
class CZiPaiTableView;
}

class CZiPaiTablePlayer : public CTablePlayer {
public:
    WORD GetKindID() const override { return m_wKindID; }
    engine::Node* View() const override;

    // The table view of the running room when the room is of the kind, or null.
    static NS_ZiPaiTable::CZiPaiTableView* TableViewOfKind(WORD wKindID);

protected:
    CZiPaiTablePlayer(WORD wKindID, WORD wChairs) : m_wKindID(wKindID), m_wChairs(wChairs) {}

    NS_ZiPaiTable::CZiPaiTableView* Table() const { return TableViewOfKind(m_wKindID); }

    WORD ChairCount() const override { return m_wChairs; }
    int ViewPosOfChair(WORD wChair) const override;
    bool IsDealing() const override;
    bool HasHand() const override;
    bool IsThrowGranted() const override;
    engine::Node* DissolveLayer() const override;

    // The picture of the first candidate slot that has one, going round the list from nAttempt: a
    // throw the table did not take is tried again with the next candidate.
    engine::Sprite* CandidateSprite(const std::vector<int>& slots, int nAttempt) const;

private:
    WORD m_wKindID;
    WORD m_wChairs;
};
