#include "backend/game/paohuzi/PaoHuZiHand.h"

#include <algorithm>

#include "backend/game/paohuzi/PaoHuZiScore.h"

namespace backend::paohuzi {

using namespace NS_PaoHuZ;
using wordcard::MakeSetWeave;

namespace {

BYTE IndexOf(BYTE cbCard) {
    return CGameLogic::SwitchToCardIndex(cbCard);
}

// Every card a chair owns for the red count: the hand (and the card it wins on) as 20 hand bytes,
// what does not fit there as one more weave beside the table's.
struct tagHuTypeCards {
    BYTE cbHand[MAX_INDEX] = {};
    tagWeaveItem Weaves[MAX_WEAVE + 1] = {};
    tagArgForGetHuType Arg{};

    tagHuTypeCards(const BYTE cbIndex[MAX_INDEX], BYTE cbCard, const tagWeaveItem* pWeaves,
                   BYTE cbWeaveCount) {
        std::copy(pWeaves, pWeaves + cbWeaveCount, Weaves);
        BYTE cbCards[MAX_COUNT + 2] = {};
        BYTE n = CGameLogic::SwitchToCardData(cbIndex, cbCards, MAX_COUNT + 1);
        if (cbCard != 0) cbCards[n++] = cbCard;
        const BYTE cbInHand = std::min<BYTE>(n, MAX_INDEX);
        std::copy(cbCards, cbCards + cbInHand, cbHand);
        BYTE cbWeaves = cbWeaveCount;
        if (n > cbInHand) {
            tagWeaveItem& rest = Weaves[cbWeaves++];
            rest.cbCount = static_cast<BYTE>(n - cbInHand);
            std::copy(cbCards + cbInHand, cbCards + n, rest.cbCards);
        }
        Arg = {cbHand, cbWeaves, Weaves};
    }
};

}  // namespace

int CPaoHuZiHand::GetTableHuXi(WORD wChair) const {
    int nHuXi = 0;
    const tagChair& chair = m_chairs[wChair];
    for (BYTE i = 0; i < chair.cbWeaveCount; ++i)
        nHuXi += CGameLogic::GetWeaveHuXi(chair.Weaves[i]);
    return nHuXi;
}

const char* CPaoHuZiHand::RefuseThrow(WORD wChair, BYTE cbIndex) const {
    // A kan is never broken up, unless nothing else is left to throw.
    const BYTE* pHand = m_chairs[wChair].cbHand;
    if (pHand[cbIndex] != 3) return nullptr;
    for (BYTE i = 0; i < MAX_INDEX; ++i)
        if (pHand[i] != 0 && pHand[i] != 3) return "throw from a kan";
    return nullptr;
}

wordcard::tagForced CPaoHuZiHand::ForcedOn(WORD c, BYTE cbCard, BYTE cbIndex, CardSource source,
                                           bool bOwnTurnUp) const {
    const BYTE cbHeld = m_chairs[c].cbHand[cbIndex];
    if (cbHeld == 3) return {c, bOwnTurnUp ? WEAVE_TI : WEAVE_PAO, 3};
    if (FindWeave(c, cbCard, WEAVE_WEI) >= 0) return {c, bOwnTurnUp ? WEAVE_TI : WEAVE_PAO, 0};
    if (source == CardSource::TurnUp && FindWeave(c, cbCard, WEAVE_PENG) >= 0) return {c, WEAVE_PAO, 0};
    if (bOwnTurnUp && cbHeld == 2) return {c, WEAVE_WEI, 2};
    return {};
}

bool CPaoHuZiHand::IsHiddenTurnUp(BYTE, WORD wProvider) const {
    // Into the turner's own wei from a pair, or a ti with his kan.
    return m_forced.wChair == wProvider &&
           (m_forced.cbKind == WEAVE_WEI || (m_forced.cbKind == WEAVE_TI && m_forced.cbFromHand == 3));
}

tagHuPlan CPaoHuZiHand::PlanHu(WORD wChair, BYTE cbCard, CardSource source, WORD wProvider) const {
    tagHuPlan plan;
    if (source == CardSource::Thrown && wChair == wProvider) return plan;
    if (source == CardSource::Deal && (wChair != m_wBanker || cbCard != 0)) return plan;
    const tagChair& chair = m_chairs[wChair];
    BYTE cbHand[MAX_INDEX];
    std::copy(chair.cbHand, chair.cbHand + MAX_INDEX, cbHand);
    tagWeaveItem weaves[MAX_WEAVE];
    std::copy(chair.Weaves, chair.Weaves + chair.cbWeaveCount, weaves);
    BYTE cbWeaveCount = chair.cbWeaveCount;
    BYTE cbCurrent = cbCard;

    // A card that makes a four for the chair wins only as that four, and a card the turner holds a pair
    // of only as his wei: both are laid whatever else the card could do.
    if (cbCard != 0) {
        const bool bOwnTurnUp = source == CardSource::TurnUp && wChair == wProvider;
        const BYTE cbIndex = IndexOf(cbCard);
        const int nWei = FindWeave(wChair, cbCard, WEAVE_WEI);
        const int nPeng = FindWeave(wChair, cbCard, WEAVE_PENG);
        if (cbHand[cbIndex] == 3) {
            if (cbWeaveCount >= MAX_WEAVE) return plan;
            plan.cbLayKind = bOwnTurnUp ? WEAVE_TI : WEAVE_PAO;
            plan.cbLayFromHand = 3;
            cbHand[cbIndex] = 0;
            weaves[cbWeaveCount++] = MakeSetWeave<tagWeaveItem>(plan.cbLayKind, cbCard);
            cbCurrent = 0;
        } else if (nWei >= 0 || (nPeng >= 0 && source == CardSource::TurnUp)) {
            plan.cbLayKind = (nWei >= 0 && bOwnTurnUp) ? WEAVE_TI : WEAVE_PAO;
            weaves[nWei >= 0 ? nWei : nPeng] = MakeSetWeave<tagWeaveItem>(plan.cbLayKind, cbCard);
            cbCurrent = 0;
        } else if (bOwnTurnUp && cbHand[cbIndex] == 2) {
            if (cbWeaveCount >= MAX_WEAVE) return plan;
            plan.cbLayKind = WEAVE_WEI;
            plan.cbLayFromHand = 2;
            cbHand[cbIndex] = 0;
            weaves[cbWeaveCount++] = MakeSetWeave<tagWeaveItem>(WEAVE_WEI, cbCard);
            cbCurrent = 0;
        }
    }
    int nTableHuXi = 0;
    for (BYTE i = 0; i < cbWeaveCount; ++i)
        nTableHuXi += CGameLogic::GetWeaveHuXi(weaves[i]);
    const tagHuTypeCards cards(cbHand, cbCurrent, weaves, cbWeaveCount);
    if (!m_logic.GetHuCardInfo(cbHand, cbCurrent, static_cast<BYTE>(nTableHuXi), plan.Info, cards.Arg))
        return {};
    plan.bHu = true;
    plan.nHuXi = plan.Info.cbHuXi + nTableHuXi;
    plan.cbHuType = CGameLogic::GetHuType(cards.Arg);
    return plan;
}

bool CPaoHuZiHand::MustThrow(WORD wChair, BYTE) const {
    // A winning hand of n fours holds 21 + (n - 1) cards with the winning card (21 with none); a chair
    // throws when it holds one card more than that needs between turns.
    const tagChair& chair = m_chairs[wChair];
    const int nHand = CGameLogic::GetCardCount(chair.cbHand);
    if (nHand == 0) return false;
    int nOwned = nHand;
    int nFours = 0;
    for (BYTE i = 0; i < chair.cbWeaveCount; ++i) {
        nOwned += chair.Weaves[i].cbCount;
        if (chair.Weaves[i].cbCount == 4) ++nFours;
    }
    return nOwned > 20 + std::max(0, nFours - 1);
}

void CPaoHuZiHand::FillWin(tagHandResult& result, const tagHuPlan& plan) const {
    result.cbHuType = plan.cbHuType;
    result.nTun = TunOfHuXi(plan.nHuXi);
    result.nFan = FanOfHu(plan.cbHuType, result.bSelfDrawn);
    result.HuInfo = plan.Info;
    FillDraw(result);
}

void CPaoHuZiHand::FillDraw(tagHandResult& result) const {
    // The wall left, next card first.
    const BYTE cbLeft = GetLeftCount();
    result.cbLeftCount = std::min<BYTE>(cbLeft, MAX_LEFT_CARD);
    std::copy(m_cbWall + m_cbWallNext, m_cbWall + m_cbWallNext + result.cbLeftCount, result.cbLeftCard);
}

}  // namespace backend::paohuzi

namespace backend::wordcard {
template class CWordCardHand<paohuzi::CPaoHuZiHand, paohuzi::PaoHuZiGame, paohuzi::tagHuPlan,
                             paohuzi::IPaoHuZiHandSink>;
}  // namespace backend::wordcard
