// CPaoHuZHand: the own hand of the PaoHuZi table (zipai::CColumnHand): up to 21 cards in at most 20
// columns. Its card count is the number of slots dealt: a slot keeps its number once its card left.
#pragma once

#include "games/ZiPaiColumnHand.h"

namespace NS_PaoHuZ {

class CPaoHuZHand : public zipai::CColumnHand<21, 20> {
public:
    static constexpr int MAX_ROWS = 4;  // a column the deal makes holds at most four cards

    int GetCardCount() const { return GetSlotCount(); }
};

}  // namespace NS_PaoHuZ
