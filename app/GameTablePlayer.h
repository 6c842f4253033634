// CZiPaiTablePlayer: the part of a game's table player that only reads the shared table view, the
// same for both games: the view of the running room (when it is this game's), its chairs and view
// positions, the deal, whether the own hand holds cards, the throw grant and the dissolve panel; and
// the level it plays at (--autoplay-level): the card it throws and the answer it gives an offer are
// the server bots' of that level, the strong one reading the table as the view shows it. Each game's
// player adds its bots' choices, the card it throws and the panels only it has.
#pragma once

#include <vector>

#include "app/TablePlayer.h"
#include "backend/game/BotStrategy.h"
#include "backend/game/wordcard/WordCardSeen.h"

namespace NS_ZiPaiTable {
class CZiPaiTableView;
}

class CZiPaiTablePlayer : public CTablePlayer {
public:
    WORD GetKindID() const override { return m_wKindID; }
    engine::Node* View() const override;
    void SetLevel(backend::BotLevel level) { m_Level = level; }

    // The table view of the running room when the room is of the kind, or null.
    static NS_ZiPaiTable::CZiPaiTableView* TableViewOfKind(WORD wKindID);
    // The table as the view shows it to the own chair: the strong bot's snapshot.
    static backend::wordcard::tagSeatView SeatView(const NS_ZiPaiTable::CZiPaiTableView& view, WORD wChairs);

protected:
    CZiPaiTablePlayer(WORD wKindID, WORD wChairs) : m_wKindID(wKindID), m_wChairs(wChairs) {}

    NS_ZiPaiTable::CZiPaiTableView* Table() const { return TableViewOfKind(m_wKindID); }

    WORD ChairCount() const override { return m_wChairs; }
    int ViewPosOfChair(WORD wChair) const override;
    bool IsDealing() const override;
    bool HasHand() const override;
    bool IsThrowGranted() const override;
    engine::Node* DissolveLayer() const override;
    const char* OfferButton() const override;

    // The card the level throws from the hand the view shows.
    BYTE ChosenThrow() const;
    // The game's bots: the card each level throws, and the operation code each answers an offer with.
    virtual BYTE NormalThrow(const BYTE* pHandIndex) const = 0;
    virtual BYTE StrongThrow(const backend::wordcard::tagSeatView& view) const = 0;
    virtual BYTE EasyOperation(const BYTE* pHandIndex, BYTE cbCard, BYTE cbMask) const = 0;
    virtual BYTE StrongOperation(const backend::wordcard::tagSeatView& view, BYTE cbCard, BYTE cbMask) const = 0;

    // The picture of the first candidate slot that has one, going round the list from nAttempt: a
    // throw the table did not take is tried again with the next candidate.
    engine::Sprite* CandidateSprite(const std::vector<int>& slots, int nAttempt) const;

private:
    WORD m_wKindID;
    WORD m_wChairs;
    backend::BotLevel m_Level = backend::BotLevel::Normal;
};
