// CPengHuZiHand: the own hand of the PengHuZi table as the player arranges it, without pictures. Each
// card keeps the slot it was dealt into (its picture's tag depends on it) and sits in a column, at a
// row counted from the bottom. The deal groups the cards of one number into columns (below); later
// the player moves cards between columns, cards leave the hand, and the columns close up to the left
// and the rows downwards.
//
// Grouping of one number with a small and b big cards:
//   a > 2              a column of the smalls, then (b > 0) a column of the bigs;
//   a <= 2, b > 2      the bigs alone when a = 0, else a column of the smalls and one of the bigs;
//   a + b <= 3         one column, smalls at the bottom;
//   a = b = 2          a column of the two smalls, then one of the two bigs.
#pragma once

#include <vector>

#include "kernel/KernelTypes.h"

namespace NS_PengHuZi {

class CPengHuZiHand {
public:
    static constexpr int MAX_SLOTS = 15;         // the banker's deal
    static constexpr int MAX_COLUMNS = 15;       // a new column beyond the fifteenth is refused
    static constexpr int MAX_DROP_ROWS = 3;      // a card may join a column holding at most two
    static constexpr int FREE_DROP_COLUMNS = 9;  // up to this many columns a drop anywhere may open one

    // Deals the cards (card bytes, 0 = empty slot; invalid bytes are skipped), at most MAX_SLOTS.
    void Deal(const BYTE cbCards[], int nCount);
    void Clear();

    int GetCardCount() const;
    int GetSlotCount() const { return static_cast<int>(m_Slots.size()); }
    int GetColumnCount() const { return static_cast<int>(m_Columns.size()); }
    // Slots of a column from the bottom row up.
    const std::vector<int>& GetColumn(int nColumn) const {
        return m_Columns[static_cast<std::size_t>(nColumn)];
    }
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
    // Moves a slot to column nColumn (< 0: a new first column, >= GetColumnCount(): a new last column).
    // Refused: the same column, a target already holding three cards, a sixteenth column.
    bool MoveSlotToColumn(int nSlot, int nColumn);

private:
    void CloseUp();

    std::vector<BYTE> m_Slots;                // slot -> card, 0 once it left the hand
    std::vector<std::vector<int>> m_Columns;  // left to right; each bottom to top
};

}  // namespace NS_PengHuZi
