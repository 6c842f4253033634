#include "backend/game/wordcard/WordCardChi.h"

#include <algorithm>

#include "zipai/ZiPaiCard.h"

namespace backend::wordcard {

namespace {

// Takes the row's cards out of the hand, one copy of the card excepted when it comes from outside. A
// card the hand holds three of (a kan) is never used; the hand is left as it was on failure.
bool TakeRow(BYTE cbCardIndex[MAX_INDEX], BYTE cbCard, const BYTE cbRow[3], bool bCardFromOutside) {
    BYTE cbNeed[MAX_INDEX] = {};
    bool bSkipped = !bCardFromOutside;
    for (int i = 0; i < 3; ++i) {
        if (!bSkipped && cbRow[i] == cbCard) {
            bSkipped = true;
            continue;
        }
        ++cbNeed[zipai::IndexOfCard(cbRow[i])];
    }
    for (BYTE i = 0; i < MAX_INDEX; ++i)
        if (cbNeed[i] != 0 && (cbCardIndex[i] == 3 || cbCardIndex[i] < cbNeed[i])) return false;
    for (BYTE i = 0; i < MAX_INDEX; ++i)
        cbCardIndex[i] -= cbNeed[i];
    return true;
}

}  // namespace

bool ChiRowCards(BYTE cbCard, BYTE cbChiKind, MixedRowOrder order, BYTE cbRow[3]) {
    if (!zipai::IsValidCard(cbCard)) return false;
    const BYTE cbSize = cbCard & 0x10;
    const BYTE cbNumber = cbCard & 0x0F;
    const BYTE cbOther = cbCard ^ 0x10;
    auto set = [&](BYTE a, BYTE b, BYTE c) {
        cbRow[0] = a;
        cbRow[1] = b;
        cbRow[2] = c;
        return true;
    };
    // A mixed row of two of one size and one of the other.
    auto mixed = [&](BYTE cbTwice, BYTE cbOnce) {
        if (order == MixedRowOrder::CardFirst)
            return cbTwice == cbCard ? set(cbCard, cbCard, cbOther) : set(cbCard, cbOther, cbOther);
        return (cbTwice & 0x10) == 0 ? set(cbTwice, cbTwice, cbOnce) : set(cbOnce, cbTwice, cbTwice);
    };
    const BYTE cbSmall = cbSize == 0 ? cbCard : cbOther;
    const BYTE cbBig = cbSize == 0 ? cbOther : cbCard;
    switch (cbChiKind) {
        case CHI_TWO_SMALL:
            return mixed(cbSmall, cbBig);
        case CHI_TWO_BIG:
            return mixed(cbBig, cbSmall);
        case CHI_2_7_10:
            if (cbNumber != 2 && cbNumber != 7 && cbNumber != 10) return false;
            return set(cbSize | 2, cbSize | 7, cbSize | 10);
        case CHI_LEFT:
            if (cbNumber > 8) return false;
            return set(cbCard, cbCard + 1, cbCard + 2);
        case CHI_CENTER:
            if (cbNumber < 2 || cbNumber > 9) return false;
            return set(cbCard - 1, cbCard, cbCard + 1);
        case CHI_RIGHT:
            if (cbNumber < 3) return false;
            return set(cbCard - 2, cbCard - 1, cbCard);
        default:
            return false;
    }
}

BYTE ChiKindOfRow(BYTE cbCard, const BYTE cbRow[3]) {
    BYTE cbWant[3] = {cbRow[0], cbRow[1], cbRow[2]};
    std::sort(cbWant, cbWant + 3);
    static constexpr BYTE kKinds[] = {CHI_TWO_SMALL, CHI_TWO_BIG, CHI_2_7_10,
                                      CHI_LEFT,      CHI_CENTER,  CHI_RIGHT};
    for (BYTE cbKind : kKinds) {
        BYTE cbMade[3];
        if (!ChiRowCards(cbCard, cbKind, MixedRowOrder::SmallFirst, cbMade)) continue;
        std::sort(cbMade, cbMade + 3);
        if (std::equal(cbMade, cbMade + 3, cbWant)) return cbKind;
    }
    return 0;
}

bool TakeChosenChi(BYTE cbCardIndex[MAX_INDEX], BYTE cbCard, const tagChiChoice& choice, MixedRowOrder order,
                   tagChiTaken& taken) {
    if (!zipai::IsValidCard(cbCard)) return false;
    const BYTE cbIndex = zipai::IndexOfCard(cbCard);
    if (cbCardIndex[cbIndex] >= 3) return false;
    if (choice.cbKinds[1] == 0 && choice.cbKinds[2] != 0) return false;

    BYTE cbCopy[MAX_INDEX];
    std::copy(cbCardIndex, cbCardIndex + MAX_INDEX, cbCopy);
    tagChiTaken result;
    for (BYTE r = 0; r < MAX_CHOSEN_ROWS; ++r) {
        const BYTE cbKind = choice.cbKinds[r];
        if (cbKind == 0) {
            if (r == 0) return false;
            break;
        }
        // A bi row is only laid while copies of the card are left to lay.
        if (r > 0 && cbCopy[cbIndex] == 0) return false;
        if (!ChiRowCards(cbCard, cbKind, order, result.cbRows[r])) return false;
        if (!TakeRow(cbCopy, cbCard, result.cbRows[r], r == 0)) return false;
        ++result.cbRowCount;
    }
    if (cbCopy[cbIndex] != 0) return false;
    std::copy(cbCopy, cbCopy + MAX_INDEX, cbCardIndex);
    taken = result;
    return true;
}

}  // namespace backend::wordcard
