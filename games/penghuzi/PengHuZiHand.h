// CPengHuZiHand: the own hand of the PengHuZi table (the shared CColumnHand): up to 15 cards in at
// most 15 columns. Its card count is the cards still in the hand.
#pragma once

#include "games/table/ColumnHand.h"

namespace NS_PengHuZi {

class CPengHuZiHand : public NS_ZiPaiTable::CColumnHand {
public:
    static constexpr int MAX_SLOTS = 15;
    static constexpr int MAX_COLUMNS = 15;

    CPengHuZiHand() : CColumnHand(MAX_SLOTS, MAX_COLUMNS) {}

    int GetCardCount() const { return GetCardsInHand(); }
};

}  // namespace NS_PengHuZi
