// CPengHuZiHand: the own hand of the PengHuZi table (zipai::CColumnHand): up to 15 cards in at most 15
// columns. Its card count is the cards still in the hand.
#pragma once

#include "games/ZiPaiColumnHand.h"

namespace NS_PengHuZi {

class CPengHuZiHand : public zipai::CColumnHand<15, 15> {
public:
    int GetCardCount() const { return GetCardsInHand(); }
};

}  // namespace NS_PengHuZi
