// Chi rows by kind: the three cards a chi kind makes with a card, the kind of a row, and the check and
// removal of a chosen chi with its obligatory bi rows. The server checks a player's choice with it and
// the bots name their choice with it; the card rules themselves stay in CGameLogic.
#pragma once

#include "zipai/paohuzi/GameLogic.h"

namespace backend::paohuzi {

using NS_PaoHuZ::MAX_CHI_ROW;
using NS_PaoHuZ::MAX_INDEX;

// The three cards of the chi kind on the card; false when the kind cannot hold it (a run past 10, a
// 2-7-10 on another number, a byte that is no card).
bool ChiRowCards(BYTE cbCard, BYTE cbChiKind, BYTE cbRow[3]);

// The chi kind of a row that holds the card, 0 when the row is no chi of it.
BYTE ChiKindOfRow(BYTE cbCard, const BYTE cbRow[3]);

// A chi the player chose: the kind of row 0 (the card plus two from the hand) and of up to two bi rows
// (three from the hand, each holding the card; 0 = none, the second only after the first).
struct tagChiChoice {
    BYTE cbKinds[MAX_CHI_ROW] = {};
};

struct tagChiTaken {
    BYTE cbRowCount = 0;
    BYTE cbRows[MAX_CHI_ROW][3] = {};
};

// Takes the chosen chi out of the hand when it is legal: the hand holds fewer than three of the card,
// no row uses a card the hand holds three of, and once the rows are out no copy of the card is left.
// The hand is changed only on success.
bool TakeChosenChi(BYTE cbCardIndex[MAX_INDEX], BYTE cbCard, const tagChiChoice& choice, tagChiTaken& taken);

}  // namespace backend::paohuzi
