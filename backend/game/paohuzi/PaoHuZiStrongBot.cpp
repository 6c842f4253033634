#include "backend/game/paohuzi/PaoHuZiStrongBot.h"

#include <algorithm>
#include <cstring>

namespace backend::paohuzi {

using namespace NS_PaoHuZ;
using wordcard::BestSplitHuXi;

std::unique_ptr<IBotStrategy> CreatePaoHuZiStrongBot(const tagRoomInfo&, WORD wChairID) {
    return std::make_unique<CPaoHuZiStrongBot>(wChairID);
}

std::unique_ptr<IBotStrategy> CreatePaoHuZiEasyBot(const tagRoomInfo&, WORD wChairID) {
    return std::make_unique<CPaoHuZiEasyBot>(wChairID);
}

int CPaoHuZiStrongBot::WinHuXi(const wordcard::tagSeatView& v, const BYTE cbHand[MAX_INDEX], BYTE cbCard) {
    if (v.wChair >= wordcard::SEEN_CHAIRS || !zipai::IsValidCard(cbCard)) return -1;
    const BYTE cbIndex = zipai::IndexOfCard(cbCard);
    const bool bBig = cbIndex >= 10;
    int nTable = v.nShownHuXi[v.wChair];
    // Red cards of everything the chair would own.
    int nRed = zipai::IsRedCard(cbCard) ? 1 : 0;
    for (BYTE i = 0; i < MAX_INDEX; ++i)
        if (zipai::IsRedCard(zipai::CardOfIndex(i))) nRed += cbHand[i];
    int nSet = -1;
    for (BYTE w = 0; w < v.cbWeaveCount[v.wChair]; ++w) {
        const wordcard::tagSeenWeave& weave = v.Weaves[v.wChair][w];
        for (BYTE k = 0; k < weave.cbCount; ++k) nRed += zipai::IsRedCard(weave.cbCards[k]) ? 1 : 0;
        if ((weave.cbKind & (WEAVE_WEI | WEAVE_PENG)) && weave.cbCenter == cbCard) nSet = w;
    }
    const int nMin = nRed >= 10 && nRed <= 12 ? 10 : HU_XI_MIN;
    BYTE cbWith[MAX_INDEX];
    std::memcpy(cbWith, cbHand, MAX_INDEX);
    int nBest = -1;
    auto consider = [&](int nSplit, int nAdded) {
        if (nSplit >= 0) nBest = std::max(nBest, nTable + nAdded + nSplit);
    };
    if (cbHand[cbIndex] == 3) {
        // A pao (a ti when turned up by the chair itself) with the kan.
        cbWith[cbIndex] = 0;
        consider(BestSplitHuXi(cbWith, true), bBig ? 9 : 6);
    } else if (nSet >= 0) {
        const wordcard::tagSeenWeave& weave = v.Weaves[v.wChair][nSet];
        nTable -= wordcard::SeenWeaveHuXi(weave.cbKind, weave.cbCards);
        consider(BestSplitHuXi(cbWith, true), bBig ? 9 : 6);
    } else if (cbHand[cbIndex] == 2) {
        // With the hand as its rows, or a peng of the pair beside them.
        cbWith[cbIndex] = 3;
        consider(BestSplitHuXi(cbWith, true, cbIndex), 0);
        cbWith[cbIndex] = 0;
        consider(BestSplitHuXi(cbWith, true), bBig ? 3 : 1);
    } else {
        ++cbWith[cbIndex];
        consider(BestSplitHuXi(cbWith, true), 0);
    }
    return nBest >= nMin ? nBest : -1;
}

CMD_C_OperateCard CPaoHuZiEasyBot::ChooseOperation(const BYTE cbCardIndex[MAX_INDEX], BYTE cbCard, BYTE cbMask) {
    // A hu when offered, a peng of a big card; never a chi.
    CMD_C_OperateCard answer = wordcard::CWordCardBot<CPaoHuZiEasyBot, PaoHuZiGame>::ChooseOperation(
        cbCardIndex, cbCard, static_cast<BYTE>(cbMask & (ACK_CHIHU | ((cbCard & 0x10) ? ACK_PENG : 0))));
    return answer;
}

}  // namespace backend::paohuzi
