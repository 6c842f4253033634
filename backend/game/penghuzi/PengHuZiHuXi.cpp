#include "backend/game/penghuzi/PengHuZiHuXi.h"

#include <algorithm>

namespace backend::penghuzi {

using namespace NS_PengHuZi;

namespace {

bool IsBig(BYTE cbCard) {
    return (cbCard & 0x10) != 0;
}

struct tagSearch {
    BYTE cbIndex[MAX_INDEX] = {};
    bool bNeedPair = false;
    tagHandSplit current;
    tagHandSplit best;

    void Push(BYTE a, BYTE b, BYTE c) {
        tagWeaveItem& weave = current.Weaves[current.cbWeaveCount++];
        weave = {};
        weave.cbKind = WEAVE_CHI;
        weave.cbCount = 3;
        weave.cbCenter = PengHuZiLogic::SwitchToCardData(a);
        weave.cbCards[0] = PengHuZiLogic::SwitchToCardData(a);
        weave.cbCards[1] = PengHuZiLogic::SwitchToCardData(b);
        weave.cbCards[2] = PengHuZiLogic::SwitchToCardData(c);
        current.nHuXi += WeaveHuXi(weave);
    }
    void Pop() { current.nHuXi -= WeaveHuXi(current.Weaves[--current.cbWeaveCount]); }
    // Takes a row of three indexes (repeats allowed) when the hand holds them, then searches on.
    void TryRow(BYTE a, BYTE b, BYTE c) {
        BYTE cbNeed[MAX_INDEX] = {};
        ++cbNeed[a];
        ++cbNeed[b];
        ++cbNeed[c];
        for (BYTE i : {a, b, c})
            if (cbIndex[i] < cbNeed[i]) return;
        if (current.cbWeaveCount >= MAX_WEAVE) return;
        --cbIndex[a];
        --cbIndex[b];
        --cbIndex[c];
        Push(a, b, c);
        Search();
        Pop();
        ++cbIndex[a];
        ++cbIndex[b];
        ++cbIndex[c];
    }
    void Search() {
        BYTE i = 0;
        while (i < MAX_INDEX && cbIndex[i] == 0)
            ++i;
        if (i == MAX_INDEX) {
            if (bNeedPair && current.cbEye == 0) return;
            if (!best.bSplit || current.nHuXi > best.nHuXi) {
                best = current;
                best.bSplit = true;
            }
            return;
        }
        // The lowest card left goes into a pair, a mixed triple, a 2-7-10 or a run it starts.
        if (bNeedPair && current.cbEye == 0 && cbIndex[i] >= 2) {
            cbIndex[i] -= 2;
            current.cbEye = PengHuZiLogic::SwitchToCardData(i);
            Search();
            current.cbEye = 0;
            cbIndex[i] += 2;
        }
        const BYTE cbNumber = i % 10;  // 0..9 for 1..10
        if (i < 10) {
            const BYTE cbBig = static_cast<BYTE>(i + 10);
            TryRow(i, i, cbBig);
            TryRow(i, cbBig, cbBig);
        }
        const BYTE cbBase = static_cast<BYTE>(i - cbNumber);
        if (cbNumber == 1) TryRow(i, static_cast<BYTE>(cbBase + 6), static_cast<BYTE>(cbBase + 9));
        if (cbNumber <= 7) TryRow(i, static_cast<BYTE>(i + 1), static_cast<BYTE>(i + 2));
    }
};

}  // namespace

int ChiRowHuXi(const BYTE cbRow[3]) {
    BYTE cbCards[3] = {cbRow[0], cbRow[1], cbRow[2]};
    std::sort(cbCards, cbCards + 3);
    const BYTE cbSize = cbCards[0] & 0x10;
    if ((cbCards[1] & 0x10) != cbSize || (cbCards[2] & 0x10) != cbSize) return 0;
    const BYTE a = cbCards[0] & 0x0F, b = cbCards[1] & 0x0F, c = cbCards[2] & 0x0F;
    const bool bCounted = (a == 1 && b == 2 && c == 3) || (a == 2 && b == 7 && c == 10);
    if (!bCounted) return 0;
    return cbSize != 0 ? 6 : 3;
}

int WeaveHuXi(const tagWeaveItem& weave) {
    const bool bBig = IsBig(weave.cbCenter);
    switch (weave.cbKind) {
        case WEAVE_TI:
            return bBig ? 12 : 9;
        case WEAVE_PAO:
            return bBig ? 9 : 6;
        case WEAVE_WEI:
            return bBig ? 6 : 3;
        case WEAVE_PENG:
            return bBig ? 3 : 1;
        case WEAVE_CHI:
        case WEAVE_CHI2:
            return ChiRowHuXi(weave.cbCards);
        default:
            return 0;
    }
}

int WeavesHuXi(const tagWeaveItem* pWeaves, BYTE cbCount) {
    int nHuXi = 0;
    for (BYTE i = 0; i < cbCount; ++i)
        nHuXi += WeaveHuXi(pWeaves[i]);
    return nHuXi;
}

tagHandSplit SplitHand(const BYTE cbCardIndex[MAX_INDEX]) {
    tagSearch search;
    int nCount = 0;
    for (BYTE i = 0; i < MAX_INDEX; ++i) {
        search.cbIndex[i] = cbCardIndex[i];
        nCount += cbCardIndex[i];
    }
    if (nCount % 3 == 1 || nCount > 3 * MAX_WEAVE + 2) return {};
    search.bNeedPair = nCount % 3 == 2;
    search.Search();
    return search.best;
}

bool IsSevenPairs(const BYTE cbCardIndex[MAX_INDEX]) {
    int nPairs = 0;
    for (BYTE i = 0; i < MAX_INDEX; ++i) {
        if (cbCardIndex[i] != 0 && cbCardIndex[i] != 2) return false;
        if (cbCardIndex[i] == 2) ++nPairs;
    }
    return nPairs == 7;
}

}  // namespace backend::penghuzi
