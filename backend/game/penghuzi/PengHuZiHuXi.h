// Hu-xi and the shape of a winning hand in PengHuZi: what each weave is worth, how many sets (ti,
// pao, wei, peng) a chair holds, and the best split of the cards in a hand into chi rows (runs,
// 2-7-10, mixed-size triples) with the pair the card count asks for. Pure functions on count tables;
// the hand engine and the bots call them, the wire knows nothing of them.
#pragma once

#include "backend/game/wordcard/WordCardHand.h"
#include "zipai/penghuzi/PengHuZiLogic.h"

namespace backend::penghuzi {

using NS_PengHuZi::MAX_INDEX;
using NS_PengHuZi::MAX_WEAVE;
using NS_PengHuZi::tagWeaveItem;

// A winning hand counts at least this much hu-xi (seven pairs and wu-fu excepted).
inline constexpr int HU_XI_MIN = 10;

// Hu-xi of one weave: ti 9 / 12, pao 6 / 9, wei 3 / 6, peng 1 / 3, a chi of 1-2-3 or 2-7-10 3 / 6
// (small / big), every other chi and the pair 0.
int WeaveHuXi(const tagWeaveItem& weave);
// The same for a chi row of three cards.
int ChiRowHuXi(const BYTE cbRow[3]);
int WeavesHuXi(const tagWeaveItem* pWeaves, BYTE cbCount);

// Sets among the weaves: ti, pao, wei and peng (the third is the san da, the fourth the si qing).
using wordcard::CountSets;

inline tagWeaveItem MakeSetWeave(BYTE cbKind, BYTE cbCard) {
    return wordcard::MakeSetWeave<tagWeaveItem>(cbKind, cbCard);
}

// The hand cards of a winning hand as weaves. A count of 3n splits into n chi rows, 3n + 2 into rows
// and one pair; any other count, or a card left over, does not split.
struct tagHandSplit {
    bool bSplit = false;
    int nHuXi = 0;
    BYTE cbWeaveCount = 0;
    tagWeaveItem Weaves[MAX_WEAVE] = {};
    BYTE cbEye = 0;  // the pair's card, 0 none
};

// The split with the most hu-xi, or bSplit false.
tagHandSplit SplitHand(const BYTE cbCardIndex[MAX_INDEX]);

// Seven pairs and nothing else: fourteen cards, each held exactly twice.
bool IsSevenPairs(const BYTE cbCardIndex[MAX_INDEX]);

}  // namespace backend::penghuzi
