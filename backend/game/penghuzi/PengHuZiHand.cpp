#include "backend/game/penghuzi/PengHuZiHand.h"

#include <algorithm>

#include "backend/game/penghuzi/PengHuZiScore.h"

namespace backend::penghuzi {

using namespace NS_PengHuZi;

namespace {

BYTE IndexOf(BYTE cbCard) {
    return PengHuZiLogic::SwitchToCardIndex(cbCard);
}

int CountCards(const BYTE cbIndex[MAX_INDEX]) {
    int n = 0;
    for (BYTE i = 0; i < MAX_INDEX; ++i)
        n += cbIndex[i];
    return n;
}

bool AnyKind(const BYTE cbHuKind[HU_KIND_COUNT]) {
    for (BYTE k = 0; k < HU_KIND_COUNT; ++k)
        if (k != HU_KIND_SHUANG_LONG && cbHuKind[k] != 0) return true;
    return false;
}

}  // namespace

int CPengHuZiHand::GetTableHuXi(WORD wChair) const {
    return WeavesHuXi(m_chairs[wChair].Weaves, m_chairs[wChair].cbWeaveCount);
}

bool CPengHuZiHand::WuFuShape(WORD wChair) const {
    const tagChair& chair = m_chairs[wChair];
    int nWeiPeng = 0;
    for (BYTE i = 0; i < chair.cbWeaveCount; ++i) {
        const BYTE cbKind = chair.Weaves[i].cbKind;
        if (cbKind == WEAVE_TI || cbKind == WEAVE_PAO) return false;
        if (cbKind == WEAVE_WEI || cbKind == WEAVE_PENG) ++nWeiPeng;
    }
    if (nWeiPeng != 4) return false;
    return std::any_of(chair.cbHand, chair.cbHand + MAX_INDEX, [](BYTE n) { return n >= 2; });
}

bool CPengHuZiHand::IsWuFuOnOffer(WORD wChair) const {
    return wChair < GAME_PLAYER && IsPlaying() && m_bWuFuOpen[wChair] && WuFuShape(wChair);
}

// ---- the opening, throws and laid sets ----------------------------------------------------------

BYTE CPengHuZiHand::OpeningKind(WORD wChair, BYTE cbHeld) {
    // Every four of a kind dealt is laid out as a ti long (two of them: shuang long), every three as
    // a kan.
    if (cbHeld == 4) {
        ++m_cbDealtTi[wChair];
        return WEAVE_TI;
    }
    return cbHeld == 3 ? WEAVE_WEI : 0;
}

void CPengHuZiHand::AfterOpening(bool bLaid) {
    // Each set laid told the seats the hu-xi; with nothing laid, they learn it once.
    if (!bLaid) m_sink.OnHuXiChanged();
}

void CPengHuZiHand::OnNewHand() {
    m_cbDealtTi = {};
    m_bWuFuOpen = {};
    m_bBankerThrown = false;
    m_bFirstThrow = false;
}

void CPengHuZiHand::Restore(const tagPosition& position) {
    Core::Restore(position);
    m_bBankerThrown = position.bBankerThrown;
    std::copy(position.cbDealtTi, position.cbDealtTi + GAME_PLAYER, m_cbDealtTi.begin());
}

void CPengHuZiHand::OnThrow(WORD wChair) {
    m_bWuFuOpen[wChair] = false;
    m_bFirstThrow = wChair == m_wBanker && !m_bBankerThrown;
    if (wChair == m_wBanker) m_bBankerThrown = true;
}

void CPengHuZiHand::OnLaid(WORD wChair, BYTE cbKind, int nSetsBefore) {
    if ((cbKind == WEAVE_WEI || cbKind == WEAVE_PENG) && WuFuShape(wChair)) m_bWuFuOpen[wChair] = true;
    if (m_phase == Phase::Ended) return;
    m_sink.OnHuXiChanged();
    if (nSetsBefore < 4 && GetSetCount(wChair) >= 4) m_sink.OnJinBao(wChair);
}

bool CPengHuZiHand::MustThrow(WORD wChair, BYTE cbTakenKind) const {
    // After a ti long or a pao the next player turns up; after anything else the player throws.
    return cbTakenKind != WEAVE_TI && cbTakenKind != WEAVE_PAO && CountCards(m_chairs[wChair].cbHand) > 0;
}

// ---- wu-fu --------------------------------------------------------------------------------------

const char* CPengHuZiHand::DeclareWuFu(WORD wChair) {
    if (wChair >= GAME_PLAYER) return "no such chair";
    if (!IsWuFuOnOffer(wChair)) return "wu-fu not on offer";
    LapseOpenOffers();
    tagHuPlan plan;
    plan.bHu = true;
    const tagChair& chair = m_chairs[wChair];
    for (BYTE i = 0; i < MAX_INDEX; ++i) {
        if (chair.cbHand[i] >= 2) {
            plan.Hand.cbEye = PengHuZiLogic::SwitchToCardData(i);
            break;
        }
    }
    plan.Hand.bSplit = true;
    plan.nHuXi = GetTableHuXi(wChair);
    plan.cbHuKind[HU_KIND_WU_FU] = 1;
    if (m_cbDealtTi[wChair] >= 2) plan.cbHuKind[HU_KIND_SHUANG_LONG] = 1;
    m_cbCard = 0;
    m_wProvider = wChair;
    EndWon(wChair, plan, true);
    return nullptr;
}

// ---- deciding a card ----------------------------------------------------------------------------

wordcard::tagForced CPengHuZiHand::ForcedOn(WORD c, BYTE cbCard, BYTE cbIndex, CardSource,
                                            bool bOwnTurnUp) const {
    // The fourth card to a kan, sao or peng: ti long for the own turn-up, pao for anybody else's.
    if (FindWeave(c, cbCard, WEAVE_WEI | WEAVE_PENG) >= 0) return {c, bOwnTurnUp ? WEAVE_TI : WEAVE_PAO, 0};
    if (bOwnTurnUp && m_chairs[c].cbHand[cbIndex] == 2 && m_chairs[c].cbWeaveCount < MAX_WEAVE)
        return {c, WEAVE_WEI, 2};
    return {};
}

bool CPengHuZiHand::IsHiddenTurnUp(BYTE cbCard, WORD wProvider) const {
    // A card that goes straight into the turner's own sao, or grows his kan into a ti long.
    return m_forced.wChair == wProvider &&
           (m_forced.cbKind == WEAVE_WEI ||
            (m_forced.cbKind == WEAVE_TI && FindWeave(wProvider, cbCard, WEAVE_WEI) >= 0));
}

tagHuPlan CPengHuZiHand::PlanHu(WORD wChair, BYTE cbCard, CardSource source, WORD wProvider) const {
    tagHuPlan plan;
    if (source == CardSource::Thrown && wChair == wProvider) return plan;
    if (source == CardSource::Deal && (wChair != m_wBanker || cbCard != 0)) return plan;
    const tagChair& chair = m_chairs[wChair];
    tagWeaveItem weaves[MAX_WEAVE];
    std::copy(chair.Weaves, chair.Weaves + chair.cbWeaveCount, weaves);
    BYTE cbWeaveCount = chair.cbWeaveCount;
    BYTE cbHand[MAX_INDEX];
    std::copy(chair.cbHand, chair.cbHand + MAX_INDEX, cbHand);
    const bool bDiHu = m_bFirstThrow && source == CardSource::Thrown && wProvider == m_wBanker;

    // The hand and the weaves make a win worth at least HU_XI_MIN.
    auto wins = [&](const BYTE cbCards[MAX_INDEX]) {
        const tagHandSplit split = SplitHand(cbCards);
        if (!split.bSplit) return false;
        const int nHuXi = WeavesHuXi(weaves, cbWeaveCount) + split.nHuXi;
        if (nHuXi < HU_XI_MIN) return false;
        plan.bHu = true;
        plan.Hand = split;
        plan.nHuXi = nHuXi;
        return true;
    };
    auto finish = [&]() {
        if (bDiHu) plan.cbHuKind[HU_KIND_DI_HU] = 1;
        if (m_cbDealtTi[wChair] >= 2) plan.cbHuKind[HU_KIND_SHUANG_LONG] = 1;
        if (!AnyKind(plan.cbHuKind)) plan.cbHuKind[HU_KIND_HU] = 1;
        return plan;
    };

    if (cbCard == 0) {
        if (!wins(cbHand)) return {};
        plan.cbHuKind[HU_KIND_TIAN_HU] = 1;
        return finish();
    }
    const BYTE cbIndex = IndexOf(cbCard);
    const bool bOwnTurnUp = source == CardSource::TurnUp && wChair == wProvider;

    // Seven pairs with nothing on the table: the card makes a sao or peng of one of them.
    if (cbWeaveCount == 0 && IsSevenPairs(cbHand) && cbHand[cbIndex] == 2) {
        plan.bHu = true;
        plan.cbLayKind = bOwnTurnUp ? WEAVE_WEI : WEAVE_PENG;
        plan.cbLayFromHand = 2;
        plan.nHuXi = WeaveHuXi(MakeSetWeave(plan.cbLayKind, cbCard));
        cbHand[cbIndex] = 0;
        plan.Hand.bSplit = true;
        for (BYTE i = 0; i < MAX_INDEX; ++i) {
            if (cbHand[i] != 2) continue;
            if (plan.Hand.cbWeaveCount < MAX_WEAVE)
                plan.Hand.Weaves[plan.Hand.cbWeaveCount++] =
                    MakeSetWeave(WEAVE_JIANG, PengHuZiLogic::SwitchToCardData(i));
            else
                plan.Hand.cbEye = PengHuZiLogic::SwitchToCardData(i);
        }
        plan.cbHuKind[HU_KIND_XIAO_QI_DUI] = 1;
        return finish();
    }

    // A card that makes a four for the chair wins only as that four.
    const int nSet = FindWeave(wChair, cbCard, WEAVE_WEI | WEAVE_PENG);
    if (nSet >= 0) {
        plan.cbLayKind = bOwnTurnUp ? WEAVE_TI : WEAVE_PAO;
        weaves[nSet] = MakeSetWeave(plan.cbLayKind, cbCard);
        if (!wins(cbHand)) return {};
        if (plan.cbLayKind == WEAVE_TI) {
            plan.cbHuKind[HU_KIND_TI_LONG_LIAN_HU] = 1;
        } else {
            plan.cbHuKind[HU_KIND_PAO_HU] = 1;
            if (bDiHu) plan.cbHuKind[HU_KIND_PAO_HU_DI_HU] = 1;
        }
        return finish();
    }

    // A pair and the card: a sao for the own turn-up (forced, so it wins only so), a peng otherwise.
    if (cbHand[cbIndex] == 2 && cbWeaveCount < MAX_WEAVE) {
        const BYTE cbKind = bOwnTurnUp ? WEAVE_WEI : WEAVE_PENG;
        BYTE cbRest[MAX_INDEX];
        std::copy(cbHand, cbHand + MAX_INDEX, cbRest);
        cbRest[cbIndex] = 0;
        weaves[cbWeaveCount++] = MakeSetWeave(cbKind, cbCard);
        const int nSets = CountSets(weaves, cbWeaveCount);
        if (wins(cbRest)) {
            plan.cbLayKind = cbKind;
            plan.cbLayFromHand = 2;
            if (cbKind == WEAVE_WEI) {
                plan.cbHuKind[HU_KIND_SAO_HU] = 1;
                if (nSets == 3) plan.cbHuKind[HU_KIND_SAO_SAN_DA_LIAN_HU] = 1;
                if (nSets == 4) plan.cbHuKind[HU_KIND_SAO_SI_QING_LIAN_HU] = 1;
            } else {
                plan.cbHuKind[HU_KIND_PENG_HU] = 1;
                if (nSets == 3) plan.cbHuKind[HU_KIND_PENG_SAN_DA_LIAN_HU] = 1;
                if (nSets == 4) plan.cbHuKind[HU_KIND_PENG_SI_QING_LIAN_HU] = 1;
                if (bDiHu) {
                    plan.cbHuKind[HU_KIND_PENG_HU_DI_HU] = 1;
                    if (nSets == 3) plan.cbHuKind[HU_KIND_PENG_SAN_DA_DI_HU] = 1;
                    if (nSets == 4) plan.cbHuKind[HU_KIND_PENG_SI_QING_DI_HU] = 1;
                }
            }
            return finish();
        }
        if (bOwnTurnUp) return {};
        --cbWeaveCount;
    }

    // The card joins the hand.
    cbHand[cbIndex]++;
    if (!wins(cbHand)) return {};
    return finish();
}

void CPengHuZiHand::FillWin(tagHandResult& result, const tagHuPlan& plan) const {
    std::copy(plan.cbHuKind, plan.cbHuKind + HU_KIND_COUNT, result.cbHuKind);
    result.nFan = FanOfFlags(plan.cbHuKind, result.bSelfDrawn);
    result.Hand = plan.Hand;
}

}  // namespace backend::penghuzi

namespace backend::wordcard {
template class CWordCardHand<penghuzi::CPengHuZiHand, penghuzi::PengHuZiGame, penghuzi::tagHuPlan,
                             penghuzi::IPengHuZiHandSink>;
}  // namespace backend::wordcard
