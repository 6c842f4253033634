#include "backend/game/penghuzi/PengHuZiStrongBot.h"

#include <algorithm>
#include <cstring>

#include "backend/game/penghuzi/PengHuZiHuXi.h"
#include "backend/game/penghuzi/PengHuZiScore.h"

namespace backend::penghuzi {

using namespace NS_PengHuZi;
using wordcard::BestSplitHuXi;
using wordcard::tagSeatView;

std::unique_ptr<IBotStrategy> CreatePengHuZiStrongBot(const tagRoomInfo&, WORD wChairID) {
    return std::make_unique<CPengHuZiStrongBot>(wChairID);
}

std::unique_ptr<IBotStrategy> CreatePengHuZiEasyBot(const tagRoomInfo&, WORD wChairID) {
    return std::make_unique<CPengHuZiEasyBot>(wChairID);
}

int CPengHuZiStrongBot::WinHuXi(const tagSeatView& v, const BYTE cbHand[MAX_INDEX], BYTE cbCard) {
    if (v.wChair >= wordcard::SEEN_CHAIRS || !zipai::IsValidCard(cbCard)) return -1;
    const BYTE cbIndex = zipai::IndexOfCard(cbCard);
    const bool bBig = cbIndex >= 10;
    int nTable = v.nShownHuXi[v.wChair];
    const BYTE cbWeaves = v.cbWeaveCount[v.wChair];
    int nSet = -1;
    for (BYTE w = 0; w < cbWeaves; ++w) {
        const wordcard::tagSeenWeave& weave = v.Weaves[v.wChair][w];
        if ((weave.cbKind & (WEAVE_WEI | WEAVE_PENG)) && weave.cbCenter == cbCard) nSet = w;
    }
    BYTE cbWith[MAX_INDEX];
    std::memcpy(cbWith, cbHand, MAX_INDEX);
    if (cbWeaves == 0 && cbHand[cbIndex] == 2 && IsSevenPairs(cbHand)) return nTable;
    int nBest = -1;
    auto consider = [&](int nSplit, int nAdded) {
        if (nSplit >= 0) nBest = std::max(nBest, nTable + nAdded + nSplit);
    };
    if (nSet >= 0) {
        const wordcard::tagSeenWeave& weave = v.Weaves[v.wChair][nSet];
        nTable -= wordcard::SeenWeaveHuXi(weave.cbKind, weave.cbCards);
        consider(BestSplitHuXi(cbWith, false), bBig ? 9 : 6);
        return nBest >= HU_XI_MIN ? nBest : -1;
    }
    if (cbHand[cbIndex] == 2 && cbWeaves < MAX_WEAVE) {
        cbWith[cbIndex] = 0;
        consider(BestSplitHuXi(cbWith, false), bBig ? 3 : 1);
        cbWith[cbIndex] = 2;
    }
    ++cbWith[cbIndex];
    consider(BestSplitHuXi(cbWith, false), 0);
    return nBest >= HU_XI_MIN ? nBest : -1;
}

float CPengHuZiStrongBot::ExtraWorth(const tagSeatView& v, const BYTE cbHand[MAX_INDEX]) {
    if (v.wChair >= wordcard::SEEN_CHAIRS) return 0;
    int nWeiPeng = 0, nFours = 0;
    for (BYTE w = 0; w < v.cbWeaveCount[v.wChair]; ++w) {
        const BYTE cbKind = v.Weaves[v.wChair][w].cbKind;
        if (cbKind == WEAVE_WEI || cbKind == WEAVE_PENG) ++nWeiPeng;
        if (cbKind == WEAVE_TI || cbKind == WEAVE_PAO) ++nFours;
    }
    int nPairs = 0;
    for (BYTE i = 0; i < MAX_INDEX; ++i) nPairs += cbHand[i] >= 2 ? 1 : 0;
    float fWorth = 0.6f * static_cast<float>(nWeiPeng + nFours);
    // Towards wu-fu: sets of sao and peng only, and pairs to make the rest of them and the pair.
    if (nFours == 0 && nWeiPeng >= 2 && nPairs >= 4 - nWeiPeng + 1) fWorth += 0.8f * static_cast<float>(nWeiPeng);
    return fWorth;
}

bool CPengHuZiStrongBot::PrefersWuFu(const tagSeatView& v, int nHuHuXi) {
    if (nHuHuXi < 0) return true;
    const int nTable = v.wChair < wordcard::SEEN_CHAIRS ? v.nShownHuXi[v.wChair] : 0;
    // Wu-fu: three fan, doubled as self-drawn. A hu on offer: two fan at the most likely, as often
    // doubled when the chair turned the card up itself.
    const bool bOwn = v.bShowTurnedUp && v.wShowUser == v.wChair;
    const int nWuFu = std::max<int>(MIN_HAND_SCORE, nTable * 6);
    const int nHu = std::max<int>(MIN_HAND_SCORE, nHuHuXi * 2 * (bOwn ? 2 : 1));
    return nWuFu >= nHu;
}

bool CPengHuZiStrongBot::HoldsWuFu() const {
    const tagSeatView& v = View();
    if (v.wChair >= wordcard::SEEN_CHAIRS) return false;
    int nWeiPeng = 0;
    for (BYTE w = 0; w < v.cbWeaveCount[v.wChair]; ++w) {
        const BYTE cbKind = v.Weaves[v.wChair][w].cbKind;
        if (cbKind == WEAVE_TI || cbKind == WEAVE_PAO) return false;
        if (cbKind == WEAVE_WEI || cbKind == WEAVE_PENG) ++nWeiPeng;
    }
    return nWeiPeng == 4 && std::any_of(m_cbHand, m_cbHand + MAX_INDEX, [](BYTE n) { return n >= 2; });
}

void CPengHuZiStrongBot::OnOwnSet(BYTE cbKind, BYTE) {
    // The declaration waits for the next decision: the set may have been the winning one.
    if ((cbKind == WEAVE_WEI || cbKind == WEAVE_PENG) && HoldsWuFu()) m_bWuFuReady = true;
}

bool CPengHuZiStrongBot::Declares(BYTE cbMask, IBotSeat& seat) {
    if (!m_bWuFuReady || !HoldsWuFu()) return false;
    const tagSeatView& v = View();
    const int nHu = (cbMask & ACK_CHIHU) ? WinHuXi(v, m_cbHand, v.cbShowCard) : -1;
    if ((cbMask & ACK_CHIHU) && !PrefersWuFu(v, std::max(nHu, 0))) return false;
    m_bWuFuReady = false;
    m_bDeclared = true;
    CMD_C_OperateCard declaration{};
    declaration.cbWuFu = 1;
    seat.SendGameMessage(C_OPERATE_CARD, RecordBytes(declaration));
    return true;
}

CMD_C_OperateCard CPengHuZiEasyBot::ChooseOperation(const BYTE cbCardIndex[MAX_INDEX], BYTE cbCard, BYTE cbMask) {
    return wordcard::CWordCardBot<CPengHuZiEasyBot, PengHuZiGame>::ChooseOperation(
        cbCardIndex, cbCard, static_cast<BYTE>(cbMask & (ACK_CHIHU | ACK_PENG)));
}

}  // namespace backend::penghuzi
