// The card byte that both word-card games use, and the count table built on it. The high nibble is
// the size (0 small, 1 big), the low nibble the number 1..10: cards 0x01-0x0A and 0x11-0x1A. Entry i
// of a count table holds how many of one card a hand has: small 1..10 at 0..9, big 1..10 at 10..19.
// What each game makes of the cards (weaves, chi, hu) stays in that game's own logic.
#pragma once

#include <cstring>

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

}  // namespace zipai
