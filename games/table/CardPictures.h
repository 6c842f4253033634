// The card pictures of both tables, by card value (card index + 1: 1..10 small, 11..20 big; 0 no
// card): the own hand's "card/2/%d.png", the table's "card/1/%d.png" (face down "card/card_N.png")
// and the large card on show "card/3/%d.png".
#pragma once

#include "kernel/KernelTypes.h"

namespace engine {
class Sprite;
}

namespace NS_ZiPaiTable {

// The picture number of a card: its index + 1, 0 for a byte that is no card.
int CardValueEx(BYTE cbCard);

engine::Sprite* CreateHandCard(BYTE cbCard);
// A table card; a byte that is no card gives the face-down picture.
engine::Sprite* CreateTableCard(BYTE cbCard);
engine::Sprite* CreateBigCard(BYTE cbCard);

}  // namespace NS_ZiPaiTable
