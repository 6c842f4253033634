#include "backend/game/paohuzi/PaoHuZiChi.h"

#include <algorithm>

namespace backend::paohuzi {

using NS_PaoHuZ::CGameLogic;

bool ChiRowCards(BYTE cbCard, BYTE cbChiKind, BYTE cbRow[3]) {
    if (!CGameLogic::IsValidCard(cbCard)) return false;
    const BYTE cbSize = cbCard & 0x10;
    const BYTE cbNumber = cbCard & 0x0F;
    const BYTE cbOther = cbCard ^ 0x10;
    const BYTE cbSmall = cbSize == 0 ? cbCard : cbOther;
    const BYTE cbBig = cbSize == 0 ? cbOther : cbCard;
    auto set = [&](BYTE a, BYTE b, BYTE c) {
        cbRow[0] = a;
        cbRow[1] = b;
        cbRow[2] = c;
        return true;
    };
    switch (cbChiKind) {
        case NS_PaoHuZ::CHI_TWO_SMALL: return set(cbSmall, cbSmall, cbBig);
        case NS_PaoHuZ::CHI_TWO_BIG: return set(cbSmall, cbBig, cbBig);
        case NS_PaoHuZ::CHI_2_7_10:
            if (cbNumber != 2 && cbNumber != 7 && cbNumber != 10) return false;
            return set(cbSize | 2, cbSize | 7, cbSize | 10);
        case NS_PaoHuZ::CHI_LEFT:
            if (cbNumber > 8) return false;
            return set(cbCard, cbCard + 1, cbCard + 2);
        case NS_PaoHuZ::CHI_CENTER:
            if (cbNumber < 2 || cbNumber > 9) return false;
            return set(cbCard - 1, cbCard, cbCard + 1);
        case NS_PaoHuZ::CHI_RIGHT:
            if (cbNumber < 3) return false;
            return set(cbCard - 2, cbCard - 1, cbCard);
        default: return false;
    }
}

BYTE ChiKindOfRow(BYTE cbCard, const BYTE cbRow[3]) {
    BYTE cbWant[3] = {cbRow[0], cbRow[1], cbRow[2]};
    std::sort(cbWant, cbWant + 3);
    static constexpr BYTE kKinds[] = {NS_PaoHuZ::CHI_TWO_SMALL, NS_PaoHuZ::CHI_TWO_BIG, NS_PaoHuZ::CHI_2_7_10,
                                      NS_PaoHuZ::CHI_LEFT,      NS_PaoHuZ::CHI_CENTER,  NS_PaoHuZ::CHI_RIGHT};
    for (BYTE cbKind : kKinds) {
        BYTE cbMade[3];
        if (!ChiRowCards(cbCard, cbKind, cbMade)) continue;
        std::sort(cbMade, cbMade + 3);
        if (std::equal(cbMade, cbMade + 3, cbWant)) return cbKind;
    }
    return 0;
}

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
        ++cbNeed[CGameLogic::SwitchToCardIndex(cbRow[i])];
    }
    for (BYTE i = 0; i < MAX_INDEX; ++i)
        if (cbNeed[i] != 0 && (cbCardIndex[i] == 3 || cbCardIndex[i] < cbNeed[i])) return false;
    for (BYTE i = 0; i < MAX_INDEX; ++i) cbCardIndex[i] -= cbNeed[i];
    return true;
}

}  // namespace

bool TakeChosenChi(BYTE cbCardIndex[MAX_INDEX], BYTE cbCard, const tagChiChoice& choice, tagChiTaken& taken) {
    if (!CGameLogic::IsValidCard(cbCard)) return false;
    const BYTE cbIndex = CGameLogic::SwitchToCardIndex(cbCard);
    if (cbCardIndex[cbIndex] >= 3) return false;
    if (choice.cbKinds[1] == 0 && choice.cbKinds[2] != 0) return false;

    BYTE cbCopy[MAX_INDEX];
    std::copy(cbCardIndex, cbCardIndex + MAX_INDEX, cbCopy);
    tagChiTaken result;
    for (BYTE r = 0; r < MAX_CHI_ROW; ++r) {
        const BYTE cbKind = choice.cbKinds[r];
        if (cbKind == 0) {
            if (r == 0) return false;
            break;
        }
        // A bi row is only laid while copies of the card are left to lay.
        if (r > 0 && cbCopy[cbIndex] == 0) return false;
        if (!ChiRowCards(cbCard, cbKind, result.cbRows[r])) return false;
        if (!TakeRow(cbCopy, cbCard, result.cbRows[r], r == 0)) return false;
        ++result.cbRowCount;
    }
    if (cbCopy[cbIndex] != 0) return false;
    std::copy(cbCopy, cbCopy + MAX_INDEX, cbCardIndex);
    taken = result;
    return true;
}

}  // namespace backend::paohuzi
