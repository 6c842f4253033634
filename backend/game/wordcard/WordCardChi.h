// Chi rows by kind, the same in both games: the three cards a chi kind makes with a card, the kind of
// a row, and the check and removal of a chosen chi with the obligatory bi rows that take every other
// copy of the card. The hand engines check a player's choice with it and the bots name theirs; the
// options a hand has on a card stay in each game's card logic. Pure functions on count tables.
#pragma once

#include "backend/game/wordcard/WordCardCodes.h"
#include "kernel/KernelTypes.h"

namespace backend::wordcard {

// Rows a client can name: the chi and two bi rows (C_OPERATE_CARD carries three chi kinds).
inline constexpr BYTE MAX_CHOSEN_ROWS = 3;

// How a row of two sizes of one number lists its cards. PaoHuZi writes the small ones first; PengHuZi
// the card itself first, then the others, as its chi panel shows the row.
enum class MixedRowOrder : BYTE { SmallFirst, CardFirst };

// The three cards of the chi kind on the card; false when the kind cannot hold it (a run past 10, a
// 2-7-10 on another number, a byte that is no card).
bool ChiRowCards(BYTE cbCard, BYTE cbChiKind, MixedRowOrder order, BYTE cbRow[3]);

// The chi kind of a row that holds the card, 0 when the row is no chi of it.
BYTE ChiKindOfRow(BYTE cbCard, const BYTE cbRow[3]);

// A chi the player chose: the kind of row 0 (the card plus two from the hand) and of up to two bi rows
// (three from the hand, each holding the card; 0 = none, the second only after the first).
struct tagChiChoice {
    BYTE cbKinds[MAX_CHOSEN_ROWS] = {};
};

struct tagChiTaken {
    BYTE cbRowCount = 0;
    BYTE cbRows[MAX_CHOSEN_ROWS][3] = {};
};

// Takes the chosen chi on a card from outside the hand out of it when it is legal: the hand holds
// fewer than three of the card, no row uses a card the hand holds three of, and once the rows are out
// no copy of the card is left. The hand is changed only on success.
bool TakeChosenChi(BYTE cbCardIndex[MAX_INDEX], BYTE cbCard, const tagChiChoice& choice, MixedRowOrder order,
                   tagChiTaken& taken);

}  // namespace backend::wordcard
