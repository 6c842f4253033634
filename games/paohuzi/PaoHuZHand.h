// CPaoHuZHand: the own hand of the PaoHuZi table as the player arranges it, without pictures. Each card
// keeps the slot it was dealt into (its picture's tag depends on it) and sits in a column, at a row
// counted from the bottom. The deal sorts the cards by number, small before big, and groups them into
// columns by number; afterwards the player moves cards between columns and cards leave the hand, and
// the columns close up to the left and the rows downwards.
#pragma once

#include <vector>

#include "kernel/KernelTypes.h"

namespace NS_PaoHuZ {

class CPaoHuZHand {
public:
    static constexpr int MAX_SLOTS = 21;
    static constexpr int MAX_COLUMNS = 20;
    static constexpr int MAX_ROWS = 4;           // a column the deal makes holds at most four cards
    static constexpr int MAX_DROP_ROWS = 3;      // a card may join a column holding at most two
    static constexpr int FREE_DROP_COLUMNS = 9;  // up to this many columns a drop may open a new one

    // Deals the cards (card bytes, 0 = empty slot; invalid bytes are skipped).
    void Deal(const BYTE cbCards[], int nCount);
    void Clear();

    int GetCardCount() const { return static_cast<int>(m_Slots.size()); }
    int GetColumnCount() const { return static_cast<int>(m_Columns.size()); }
    // Slots of a column from the bottom row up.
    const std::vector<int>& GetColumn(int nColumn) const { return m_Columns[static_cast<std::size_t>(nColumn)]; }
    // The card of a slot, 0 for a slot that left the hand or never held one.
    BYTE GetSlotCard(int nSlot) const;
    // Column and row of a slot in the hand; false when the slot is not in the hand.
    bool FindSlot(int nSlot, int& nColumn, int& nRow) const;
    // Every slot in the hand, in column order, bottom row first.
    std::vector<int> GetSlots() const;
    // How many copies of the card the hand holds.
    int CountOf(BYTE cbCard) const;

    // Takes one copy of the card out of the hand (the one highest up in the rightmost column that has
    // it); the slot it held, or -1 when the hand has none.
    int RemoveCard(BYTE cbCard);
    // Moves a slot to column nColumn (-1: a new first column, GetColumnCount(): a new last column).
    // Refused: the same column, a full target (three cards already), no room for a new column.
    bool MoveSlotToColumn(int nSlot, int nColumn);

private:
    void CloseUp();

    std::vector<BYTE> m_Slots;                  // slot -> card, 0 once it left the hand
    std::vector<std::vector<int>> m_Columns;    // left to right; each bottom to top
};

}  // namespace NS_PaoHuZ
