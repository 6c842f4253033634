// The own hand's columns: the deal's grouping, removal with closing up, moves between columns.
#include "games/penghuzi/PengHuZiHand.h"

#include <algorithm>

#include "games/ZiPaiCard.h"

namespace NS_PengHuZi {

namespace {

// Number first, small before big: the order the deal lays the cards out in.
int SortKey(BYTE cbCard) {
    return (cbCard & 0x0F) * 2 + ((cbCard >> 4) & 1);
}

}  // namespace

void CPengHuZiHand::Clear() {
    m_Slots.clear();
    m_Columns.clear();
}

void CPengHuZiHand::Deal(const BYTE cbCards[], int nCount) {
    Clear();
    for (int i = 0; i < nCount && static_cast<int>(m_Slots.size()) < MAX_SLOTS; ++i) {
        if (zipai::IsValidCard(cbCards[i])) m_Slots.push_back(cbCards[i]);
    }
    std::stable_sort(m_Slots.begin(), m_Slots.end(), [](BYTE a, BYTE b) { return SortKey(a) < SortKey(b); });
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
        // Three or more of one size, or two of each: the sizes stand apart.
        if (a > 0) m_Columns.push_back(small);
        if (b > 0) m_Columns.push_back(big);
    }
}

int CPengHuZiHand::GetCardCount() const {
    int nCount = 0;
    for (const auto& column : m_Columns)
        nCount += static_cast<int>(column.size());
    return nCount;
}

BYTE CPengHuZiHand::GetSlotCard(int nSlot) const {
    if (nSlot < 0 || nSlot >= static_cast<int>(m_Slots.size())) return 0;
    return m_Slots[static_cast<std::size_t>(nSlot)];
}

bool CPengHuZiHand::FindSlot(int nSlot, int& nColumn, int& nRow) const {
    for (std::size_t c = 0; c < m_Columns.size(); ++c) {
        for (std::size_t r = 0; r < m_Columns[c].size(); ++r) {
            if (m_Columns[c][r] == nSlot) {
                nColumn = static_cast<int>(c);
                nRow = static_cast<int>(r);
                return true;
            }
        }
    }
    return false;
}

std::vector<int> CPengHuZiHand::GetSlots() const {
    std::vector<int> slots;
    for (const auto& column : m_Columns)
        slots.insert(slots.end(), column.begin(), column.end());
    return slots;
}

int CPengHuZiHand::CountOf(BYTE cbCard) const {
    int nCount = 0;
    for (const auto& column : m_Columns) {
        for (int nSlot : column)
            nCount += (m_Slots[static_cast<std::size_t>(nSlot)] == cbCard) ? 1 : 0;
    }
    return nCount;
}

int CPengHuZiHand::RemoveCard(BYTE cbCard) {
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

bool CPengHuZiHand::MoveSlotToColumn(int nSlot, int nColumn) {
    int nFrom = 0, nRow = 0;
    if (!FindSlot(nSlot, nFrom, nRow)) return false;
    if (nColumn == nFrom) return false;
    const int nColumns = GetColumnCount();
    std::size_t nTarget = 0;
    if (nColumn < 0 || nColumn >= nColumns) {
        if (nColumns >= MAX_COLUMNS) return false;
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

void CPengHuZiHand::CloseUp() {
    m_Columns.erase(std::remove_if(m_Columns.begin(), m_Columns.end(),
                                   [](const std::vector<int>& column) { return column.empty(); }),
                    m_Columns.end());
}

}  // namespace NS_PengHuZi
