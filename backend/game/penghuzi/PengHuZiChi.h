// Chi rows by kind for PengHuZi: the three cards a chi kind makes with a card, the kind of a row, and
// the check and removal of a chosen chi with its obligatory bi rows. The server checks a player's
// choice with it and the bots name their choice with it; the card rules stay in PengHuZiLogic.
#pragma once

#include "zipai/penghuzi/PengHuZiLogic.h"

namespace backend::penghuzi {

using NS_PengHuZi::MAX_CHI_ROW;
using NS_PengHuZi::MAX_INDEX;

// Rows a client can name: the chi and two bi rows (C_OPERATE_CARD carries three chi kinds).
inline constexpr BYTE MAX_CHOSEN_ROWS = 3;

// The three cards of the chi kind on the card; false when the kind cannot hold it.
bool ChiRowCards(BYTE cbCard, BYTE cbChiKind, BYTE cbRow[3]);

// The chi kind of a row that holds the card, 0 when the row is no chi of it.
BYTE ChiKindOfRow(BYTE cbCard, const BYTE cbRow[3]);

struct tagChiChoice {
    BYTE cbKinds[MAX_CHOSEN_ROWS] = {};
};

struct tagChiTaken {
    BYTE cbRowCount = 0;
    BYTE cbRows[MAX_CHI_ROW][3] = {};
};

// Takes the chosen chi for a card from outside the hand when it is legal: the hand holds fewer than
// three of the card, no row uses a card the hand holds three of, and once the rows are out no copy of
// the card is left. The hand is changed only on success.
bool TakeChosenChi(BYTE cbCardIndex[MAX_INDEX], BYTE cbCard, const tagChiChoice& choice, tagChiTaken& taken);

}  // namespace backend::penghuzi
