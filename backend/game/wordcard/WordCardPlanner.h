// The strong bots' arithmetic on a hand, the same for both games: the fast split of a hand into the
// groups a win needs (runs, 2-7-10, two sizes of one number, a kan where the game keeps it, the pair
// where the count asks for one) with its best hu-xi, and the worth of a hand still being built: the
// best way to see its cards as groups, pairs waiting for a third card, two cards waiting for the card
// of a row, and loose cards, each part worth what the unseen cards give it a chance of becoming.
// Pure functions on count tables; the split allocates nothing, the worth keeps a small memo per
// thread.
#pragma once

#include "backend/game/wordcard/WordCardCodes.h"

namespace backend::wordcard {

// The best hu-xi of the hand split wholly into groups (and one pair when the count is 3n + 2), or -1
// when it does not split. With bKanStays, three of a card stay together (a wei of 3 or 6 hu-xi), except
// the card of cbFreeIndex (MAX_INDEX: none).
int BestSplitHuXi(const BYTE cbHand[MAX_INDEX], bool bKanStays, BYTE cbFreeIndex = MAX_INDEX);

struct tagWorthContext {
    float fComing[MAX_INDEX] = {};  // how likely each card is to be shown to the chair again, 0..~2
    float fChiShare = 0.5f;         // of those, the share the chair may chi (its own and its upper chair's)
    DWORD dwNoChi = 0, dwNoPeng = 0;
    float fHuXiWeight = 0.1f;       // what one hu-xi in a group is worth
    bool bKanStays = false;
};

// The worth of the hand's best reading (see the top of this file); higher is closer to a win.
float HandWorth(const BYTE cbHand[MAX_INDEX], const tagWorthContext& context);

// The cards that complete the row of two cards (indexes a <= b), written to cbNeed; how many.
BYTE RowNeeds(BYTE a, BYTE b, BYTE cbNeed[3]);

}  // namespace backend::wordcard
