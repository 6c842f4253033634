// CTableBoard: what lies on the table in front of every chair: its weaves, its discards and the card
// on show, and the card thrown or turned up last that has not yet gone to its chair's discards (the
// pending card: the next card shown by another chair sends it there, a weave that takes it does
// not). Pictures go into the table's card panel:
//   weaves    tag 1000 + 100 chair + 10 weave + card, columns from the chair's weave anchor, each card
//             one table card lower; a wei shows its first card's face to its own chair and when the
//             card had been discarded before, a ti only to its own chair, everything else face up;
//   discards  tag 2000 + 100 view position + slot, in rows from the discard anchor (tagDiscardRows);
//   on show   tag 50, a large card at the chair's show anchor in a blinking frame.
// Main thread only.
#pragma once

#include <functional>

#include "engine/base/Types.h"
#include "games/table/TableRecords.h"
#include "games/table/TableStyle.h"

namespace engine {
class Node;
}

namespace NS_ZiPaiTable {

class CTableBoard {
public:
    static constexpr int TAG_SHOW_CARD = 50;
    static constexpr int TAG_WEAVE_BASE = 1000;    // + 100 chair + 10 weave + card
    static constexpr int TAG_DISCARD_BASE = 2000;  // + 100 view position + slot
    static constexpr int MAX_DISCARD_SLOTS = 16;

    using ViewPosOf = std::function<int(WORD wChair)>;
    using OwnChair = std::function<WORD()>;

    // nMaxWeaves: weaves a chair holds in this game.
    CTableBoard(const tagTableStyle& style, int nMaxWeaves) : m_Style(style), m_nMaxWeaves(nMaxWeaves) {}

    void Bind(engine::Node* pCardPanel, engine::Size tableCard, ViewPosOf viewPosOf, OwnChair ownChair);

    void Clear();

    // ---- weaves
    const tagTableWeave& Weave(WORD wChair, int nWeave) const;
    int MaxWeaves() const { return m_nMaxWeaves; }
    // A new weave of a chair: a ti or pao takes the place of the chair's wei or peng on the same card,
    // anything else the first free place; false when the chair has no free place.
    bool AddWeave(WORD wChair, const tagTableWeave& weave);
    // A weave restored in its place (reconnection).
    void SetWeave(WORD wChair, int nWeave, const tagTableWeave& weave);
    // Redraws a chair's weaves.
    void DrawWeaves(WORD wChair);

    // ---- discards
    int DiscardCount(WORD wChair) const { return wChair < MAX_CHAIRS ? m_cbDiscardCount[wChair] : 0; }
    BYTE Discard(WORD wChair, int nSlot) const;
    // Cards of a card index that lie among the discards.
    int DiscardedCount(BYTE cbCard) const;
    void AddDiscard(WORD wChair, BYTE cbCard);

    // ---- the card on show and the pending card
    // Shows a card at a chair (or takes the one on show away, for a chair off the table or a byte
    // that is no card); a card not shown to everybody only to its own chair.
    void ShowCard(WORD wChair, BYTE cbCard, bool bShown);
    void RemoveShowCard();
    // The card on show, 0 when none is.
    BYTE ShownCard() const { return m_cbShowCard; }
    // The card thrown or turned up last: the pending card of another chair goes to its discards.
    void SetPending(WORD wChair, BYTE cbCard);
    // A weave took the pending card.
    void ClearPending();
    WORD PendingChair() const { return m_wPendingUser; }
    BYTE PendingCard() const { return m_cbPendingCard; }

private:
    const tagTableStyle& m_Style;
    int m_nMaxWeaves;
    engine::Node* m_pPanel = nullptr;
    engine::Size m_sizeCard;  // a table card
    ViewPosOf m_ViewPosOf;
    OwnChair m_OwnChair;
    tagTableWeave m_Weaves[MAX_CHAIRS][MAX_TABLE_WEAVES];
    BYTE m_cbDiscardCard[MAX_CHAIRS][MAX_DISCARD_SLOTS] = {};
    BYTE m_cbDiscardCount[MAX_CHAIRS] = {};
    BYTE m_cbDiscardTally[20] = {};
    WORD m_wPendingUser = INVALID_CHAIR;
    BYTE m_cbPendingCard = 0;
    BYTE m_cbShowCard = 0;
};

}  // namespace NS_ZiPaiTable
