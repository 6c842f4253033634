// CColumnHand: the own hand of a word-card table as the player arranges it, without pictures; each
// game's hand (CPaoHuZHand, CPengHuZiHand) is one with its own limits, given at construction. Each card
// keeps the slot it was dealt into (its picture's tag depends on it) and sits in a column, at a row
// counted from the bottom. The deal sorts the cards by number, small before big, and groups one
// number with a small and b big cards:
//   a <= 2, b <= 2, a + b <= 3   one column, smalls at the bottom;
//   otherwise                    a column of the smalls (a > 0), then one of the bigs (b > 0).
// Later the player moves cards between columns, cards leave the hand, and the columns close up to
// the left and the rows downwards.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "kernel/KernelTypes.h"
#include "zipai/ZiPaiCard.h"

namespace NS_ZiPaiTable {

class CColumnHand {
public:
    static constexpr int MAX_DROP_ROWS = 3;      // a card may join a column holding at most two
    static constexpr int FREE_DROP_COLUMNS = 9;  // up to this many columns a drop anywhere may open one

    // nMaxSlots: the banker's deal; nMaxColumns: a new column beyond these is refused.
    CColumnHand(int nMaxSlots, int nMaxColumns) : m_nMaxSlots(nMaxSlots), m_nMaxColumns(nMaxColumns) {}
    virtual ~CColumnHand() = default;
    CColumnHand(const CColumnHand&) = default;
    CColumnHand& operator=(const CColumnHand&) = default;

    int GetMaxSlots() const { return m_nMaxSlots; }
    int GetMaxColumns() const { return m_nMaxColumns; }

    // Deals the cards (card bytes, 0 = empty slot; invalid bytes are skipped), at most the limit.
    void Deal(const BYTE cbCards[], int nCount) {
        Clear();
        for (int i = 0; i < nCount && static_cast<int>(m_Slots.size()) < m_nMaxSlots; ++i) {
            if (zipai::IsValidCard(cbCards[i])) m_Slots.push_back(cbCards[i]);
        }
        std::stable_sort(m_Slots.begin(), m_Slots.end(),
                         [](BYTE a, BYTE b) { return SortKey(a) < SortKey(b); });
        std::size_t nNext = 0;
        for (BYTE cbNumber = 1; cbNumber <= 10; ++cbNumber) {
            std::vector<int> small, big;
            while (nNext < m_Slots.size() && (m_Slots[nNext] & 0x0F) == cbNumber) {
                ((m_Slots[nNext] & 0x10) ? big : small).push_back(static_cast<int>(nNext));
                ++nNext;
            }
            const std::size_t a = small.size(), b = big.size();
            if (a + b == 0) continue;
            if (a <= 2 && b <= 2 && a + b <= 3) {
                small.insert(small.end(), big.begin(), big.end());
                m_Columns.push_back(small);
                continue;
            }
            if (a > 0) m_Columns.push_back(small);
            if (b > 0) m_Columns.push_back(big);
        }
    }

    void Clear() {
        m_Slots.clear();
        m_Columns.clear();
    }

    // Slots dealt, including those whose card has left the hand.
    int GetSlotCount() const { return static_cast<int>(m_Slots.size()); }
    // Cards still in the hand.
    int GetCardsInHand() const {
        int nCount = 0;
        for (const auto& column : m_Columns)
            nCount += static_cast<int>(column.size());
        return nCount;
    }
    int GetColumnCount() const { return static_cast<int>(m_Columns.size()); }
    // Slots of a column from the bottom row up.
    const std::vector<int>& GetColumn(int nColumn) const {
        return m_Columns[static_cast<std::size_t>(nColumn)];
    }
    // The card of a slot, 0 for a slot that left the hand or never held one.
    BYTE GetSlotCard(int nSlot) const {
        if (nSlot < 0 || nSlot >= static_cast<int>(m_Slots.size())) return 0;
        return m_Slots[static_cast<std::size_t>(nSlot)];
    }
    // Column and row of a slot in the hand; false when the slot is not in the hand.
    bool FindSlot(int nSlot, int& nColumn, int& nRow) const {
        for (std::size_t c = 0; c < m_Columns.size(); ++c) {
            for (std::size_t r = 0; r < m_Columns[c].size(); ++r) {
                if (m_Columns[c][r] != nSlot) continue;
                nColumn = static_cast<int>(c);
                nRow = static_cast<int>(r);
                return true;
            }
        }
        return false;
    }
    // Every slot in the hand, in column order, bottom row first.
    std::vector<int> GetSlots() const {
        std::vector<int> slots;
        for (const auto& column : m_Columns)
            slots.insert(slots.end(), column.begin(), column.end());
        return slots;
    }
    // How many copies of the card the hand holds.
    int CountOf(BYTE cbCard) const {
        int nCount = 0;
        for (const auto& column : m_Columns) {
            for (int nSlot : column)
                nCount += (m_Slots[static_cast<std::size_t>(nSlot)] == cbCard) ? 1 : 0;
        }
        return nCount;
    }

    // Takes one copy of the card out of the hand (the one highest up in the rightmost column that has
    // it); the slot it held, or -1 when the hand has none.
    int RemoveCard(BYTE cbCard) {
        if (cbCard == 0) return -1;
        for (std::size_t c = m_Columns.size(); c-- > 0;) {
            auto& column = m_Columns[c];
            for (std::size_t r = column.size(); r-- > 0;) {
                const int nSlot = column[r];
                if (m_Slots[static_cast<std::size_t>(nSlot)] != cbCard) continue;
                column.erase(column.begin() + static_cast<std::ptrdiff_t>(r));
                m_Slots[static_cast<std::size_t>(nSlot)] = 0;
                CloseUp();
                return nSlot;
            }
        }
        return -1;
    }

    // Moves a slot to column nColumn (< 0: a new first column, >= GetColumnCount(): a new last column).
    // Refused: the same column, a target already holding MAX_DROP_ROWS cards, a column beyond the limit.
    bool MoveSlotToColumn(int nSlot, int nColumn) {
        int nFrom = 0, nRow = 0;
        if (!FindSlot(nSlot, nFrom, nRow)) return false;
        if (nColumn == nFrom) return false;
        const int nColumns = GetColumnCount();
        std::size_t nTarget = 0;
        if (nColumn < 0 || nColumn >= nColumns) {
            if (nColumns >= m_nMaxColumns) return false;
            if (nColumn < 0) {
                m_Columns.insert(m_Columns.begin(), std::vector<int>{});
                ++nFrom;
                nTarget = 0;
            } else {
                m_Columns.emplace_back();
                nTarget = m_Columns.size() - 1;
            }
        } else {
            nTarget = static_cast<std::size_t>(nColumn);
            if (m_Columns[nTarget].size() >= static_cast<std::size_t>(MAX_DROP_ROWS)) return false;
        }
        auto& source = m_Columns[static_cast<std::size_t>(nFrom)];
        source.erase(source.begin() + nRow);
        m_Columns[nTarget].push_back(nSlot);
        CloseUp();
        return true;
    }

private:
    // Number first, small before big: the order the deal lays the cards out in.
    static int SortKey(BYTE cbCard) { return (cbCard & 0x0F) * 2 + ((cbCard >> 4) & 1); }

    void CloseUp() {
        m_Columns.erase(std::remove_if(m_Columns.begin(), m_Columns.end(),
                                       [](const std::vector<int>& column) { return column.empty(); }),
                        m_Columns.end());
    }

    int m_nMaxSlots;
    int m_nMaxColumns;
    std::vector<BYTE> m_Slots;                // slot -> card, 0 once it left the hand
    std::vector<std::vector<int>> m_Columns;  // left to right; each bottom to top
};

}  // namespace NS_ZiPaiTable
