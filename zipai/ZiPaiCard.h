// The card byte that both word-card games use, and the count table built on it. The high nibble is
// the size (0 small, 1 big), the low nibble the number 1..10: cards 0x01-0x0A and 0x11-0x1A. Entry i
// of a count table holds how many of one card a hand has: small 1..10 at 0..9, big 1..10 at 10..19.
// What each game makes of the cards (weaves, chi, hu) stays in that game's own logic.
#pragma once

#include <cstring>
#include <initializer_list>

#include "kernel/KernelTypes.h"

namespace zipai {

inline constexpr BYTE CARD_INDEX_COUNT = 20;

constexpr bool IsValidCard(BYTE cbCardData) {
    const BYTE cbNumber = cbCardData & 0x0F;
    return cbCardData < 0x20 && cbNumber >= 1 && cbNumber <= 10;
}

// 2, 7 and 10 of either size (0 is no card and never red).
constexpr bool IsRedCard(BYTE cbCardData) {
    return (cbCardData & 0x07) == 2 || (cbCardData & 0x0F) == 7;
}

// The plain arithmetic both ways; it means something only for a valid card and an index below 20,
// so callers check before they index a table with the result.
constexpr BYTE IndexOfCard(BYTE cbCardData) {
    return static_cast<BYTE>((cbCardData >> 4) * 10 + (cbCardData & 0x0F) - 1);
}
constexpr BYTE CardOfIndex(BYTE cbCardIndex) {
    return static_cast<BYTE>(((cbCardIndex / 10) << 4) + cbCardIndex % 10 + 1);
}

// Count table to card list in the order small 1, big 1, small 2, big 2, ...; at most cbMaxCount
// cards. Returns the cards written.
inline BYTE CardsOfTable(const BYTE cbCardIndex[CARD_INDEX_COUNT], BYTE cbCardData[], BYTE cbMaxCount) {
    BYTE cbPosition = 0;
    for (BYTE i = 0; i < CARD_INDEX_COUNT; ++i) {
        const BYTE cbIndex = static_cast<BYTE>((i % 2) * 10 + i / 2);
        for (BYTE j = 0; j < cbCardIndex[cbIndex]; ++j) {
            if (cbPosition >= cbMaxCount) return cbMaxCount;
            cbCardData[cbPosition++] = CardOfIndex(cbIndex);
        }
    }
    return cbPosition;
}

// Card list to count table, cleared first; bytes that are no card (0, an empty slot, included) are
// not counted. Returns the cards counted.
inline BYTE TableOfCards(const BYTE cbCardData[], BYTE cbCardCount, BYTE cbCardIndex[CARD_INDEX_COUNT]) {
    std::memset(cbCardIndex, 0, CARD_INDEX_COUNT);
    if (cbCardData == nullptr) return 0;
    BYTE cbCounted = 0;
    for (BYTE i = 0; i < cbCardCount; ++i) {
        if (!IsValidCard(cbCardData[i])) continue;
        ++cbCardIndex[IndexOfCard(cbCardData[i])];
        ++cbCounted;
    }
    return cbCounted;
}

// The indexes (not card bytes) held exactly cbCount times, ascending. Returns how many there are.
inline BYTE IndexesHeld(const BYTE cbCardIndex[CARD_INDEX_COUNT], BYTE cbCount,
                        BYTE cbOutIndex[CARD_INDEX_COUNT]) {
    BYTE cbFound = 0;
    for (BYTE i = 0; i < CARD_INDEX_COUNT; ++i) {
        if (cbCardIndex[i] == cbCount) cbOutIndex[cbFound++] = i;
    }
    return cbFound;
}

// How much a card held is worth keeping, for a player choosing what to throw: its partners for a
// pair, a mixed triple, a run and a 2-7-10, and a little for a big card's hu-xi.
inline int KeepValue(const BYTE cbCardIndex[CARD_INDEX_COUNT], BYTE cbIndex) {
    const int nNumber = cbIndex % 10;  // 0..9 for 1..10
    const int nBase = cbIndex - nNumber;
    auto held = [&](int number) { return number >= 0 && number < 10 ? cbCardIndex[nBase + number] : 0; };
    int nValue = cbCardIndex[cbIndex] >= 2 ? 6 : 0;
    nValue += 2 * cbCardIndex[(cbIndex + 10) % 20];
    nValue += 2 * ((held(nNumber - 1) > 0) + (held(nNumber + 1) > 0));
    nValue += (held(nNumber - 2) > 0) + (held(nNumber + 2) > 0);
    if (nNumber == 1 || nNumber == 6 || nNumber == 9) {
        for (int red : {1, 6, 9})
            if (red != nNumber && held(red) > 0) nValue += 2;
    }
    if (cbIndex >= 10) nValue += 1;
    return nValue;
}

// The card held that is least worth keeping (the lowest KeepValue, the first of equals), passing
// over cards held exactly cbKeepCount times (0: none is passed over); 0 when no card qualifies.
inline BYTE LeastUsefulCard(const BYTE cbCardIndex[CARD_INDEX_COUNT], BYTE cbKeepCount = 0) {
    int nBest = 1 << 30;
    BYTE cbBest = 0;
    for (BYTE i = 0; i < CARD_INDEX_COUNT; ++i) {
        if (cbCardIndex[i] == 0 || (cbKeepCount != 0 && cbCardIndex[i] == cbKeepCount)) continue;
        const int nValue = KeepValue(cbCardIndex, i);
        if (nValue < nBest) {
            nBest = nValue;
            cbBest = CardOfIndex(i);
        }
    }
    return cbBest;
}

}  // namespace zipai
