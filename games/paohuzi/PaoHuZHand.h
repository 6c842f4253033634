// CPaoHuZHand: the own hand of the PaoHuZi table (the shared CColumnHand): up to 21 cards in at most
// 20 columns. Its card count is the number of slots dealt: a slot keeps its number once its card left.
#pragma once

#include "games/table/ColumnHand.h"

namespace NS_PaoHuZ {

class CPaoHuZHand : public NS_ZiPaiTable::CColumnHand {
public:
    static constexpr int MAX_SLOTS = 21;
    static constexpr int MAX_COLUMNS = 20;
    static constexpr int MAX_ROWS = 4;  // a column the deal makes holds at most four cards

    CPaoHuZHand() : CColumnHand(MAX_SLOTS, MAX_COLUMNS) {}

    int GetCardCount() const { return GetSlotCount(); }
};

}  // namespace NS_PaoHuZ
