// Cards written as text for the backend's game tests: "s3" is the small 3, "b10" the big 10; a list is
// names apart by spaces. The same names read back from a card byte.
#pragma once

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "kernel/KernelTypes.h"
#include "zipai/ZiPaiCard.h"

namespace card_text {

inline BYTE Card(const std::string& name) {
    const BYTE cbNumber = static_cast<BYTE>(std::stoi(name.substr(1)));
    return static_cast<BYTE>((name[0] == 'b' ? 0x10 : 0x00) | cbNumber);
}
inline std::vector<BYTE> Cards(const std::string& text) {
    std::istringstream in(text);
    std::vector<BYTE> cards;
    for (std::string name; in >> name;)
        cards.push_back(Card(name));
    return cards;
}
inline std::string Name(BYTE cbCard) {
    return (cbCard & 0x10 ? "b" : "s") + std::to_string(cbCard & 0x0F);
}
// Adds the cards of the list to a count table.
inline void CountInto(const std::string& text, BYTE cbIndex[zipai::CARD_INDEX_COUNT]) {
    for (BYTE card : Cards(text))
        ++cbIndex[zipai::IndexOfCard(card)];
}
// The count table of exactly the cards of the list.
inline void Hold(BYTE cbIndex[zipai::CARD_INDEX_COUNT], const std::string& text) {
    for (BYTE i = 0; i < zipai::CARD_INDEX_COUNT; ++i)
        cbIndex[i] = 0;
    CountInto(text, cbIndex);
}

// A whole deck that deals these cards first, then the rest of the 80 in index order.
inline std::vector<BYTE> DeckStartingWith(const std::string& first) {
    std::vector<BYTE> deck = Cards(first);
    BYTE cbLeft[zipai::CARD_INDEX_COUNT];
    std::fill(cbLeft, cbLeft + zipai::CARD_INDEX_COUNT, BYTE{4});
    for (BYTE card : deck)
        --cbLeft[zipai::IndexOfCard(card)];
    for (BYTE i = 0; i < zipai::CARD_INDEX_COUNT; ++i)
        for (BYTE n = 0; n < cbLeft[i]; ++n)
            deck.push_back(zipai::CardOfIndex(i));
    return deck;
}

// The deck (the card logic's table of 80) in the order the generator shuffles it to.
template <class Rng>
void ShuffledDeck(const BYTE cbCardDataArray[80], BYTE cbDeck[80], Rng& rng) {
    std::copy(cbCardDataArray, cbCardDataArray + 80, cbDeck);
    std::shuffle(cbDeck, cbDeck + 80, rng);
}

}  // namespace card_text
