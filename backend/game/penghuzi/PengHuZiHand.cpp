#include "backend/game/penghuzi/PengHuZiHand.h"

#include <algorithm>

#include "backend/game/penghuzi/PengHuZiScore.h"

namespace backend::penghuzi {

using namespace NS_PengHuZi;

namespace {

constexpr WORD Next(WORD wChair) {
    return static_cast<WORD>((wChair + 1) % GAME_PLAYER);
}

BYTE IndexOf(BYTE cbCard) {
    return PengHuZiLogic::SwitchToCardIndex(cbCard);
}

DWORD Bit(BYTE cbCard) {
    return DWORD{1} << IndexOf(cbCard);
}

int CountCards(const BYTE cbIndex[MAX_INDEX]) {
    int n = 0;
    for (BYTE i = 0; i < MAX_INDEX; ++i)
        n += cbIndex[i];
    return n;
}

// Rank of an answer: hu above peng above chi; a pass ranks nothing.
int RankOf(BYTE cbCode) {
    switch (cbCode) {
        case ACK_CHIHU:
            return 3;
        case ACK_PENG:
            return 2;
        case ACK_CHI:
            return 1;
        default:
            return 0;
    }
}

bool AnyKind(const BYTE cbHuKind[HU_KIND_COUNT]) {
    for (BYTE k = 0; k < HU_KIND_COUNT; ++k)
        if (k != HU_KIND_SHUANG_LONG && cbHuKind[k] != 0) return true;
    return false;
}

}  // namespace

CPengHuZiHand::CPengHuZiHand(IPengHuZiHandSink& sink) : m_sink(sink) {}

int CPengHuZiHand::GetTableHuXi(WORD wChair) const {
    return WeavesHuXi(m_chairs[wChair].Weaves, m_chairs[wChair].cbWeaveCount);
}

int CPengHuZiHand::GetSetCount(WORD wChair) const {
    return CountSets(m_chairs[wChair].Weaves, m_chairs[wChair].cbWeaveCount);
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
    return wChair < GAME_PLAYER && IsPlaying() && m_chairs[wChair].bWuFuOpen && WuFuShape(wChair);
}

// ---- the deal and the opening -------------------------------------------------------------------

void CPengHuZiHand::Start(WORD wBanker, const BYTE cbDeck[FULL_COUNT]) {
    m_chairs = {};
    m_offers = {};
    m_bLapsed = {};
    m_wBanker = wBanker % GAME_PLAYER;
    m_wCurrent = m_wBanker;
    m_cbShowCard = 0;
    m_wShowUser = INVALID_CHAIR;
    m_bBankerThrown = false;
    m_bFirstThrow = false;
    std::copy(cbDeck, cbDeck + FULL_COUNT, m_cbWall);

    BYTE cbDealt[GAME_PLAYER][MAX_COUNT] = {};
    BYTE cbAt = 0;
    for (WORD k = 0; k < GAME_PLAYER; ++k) {
        const WORD wChair = static_cast<WORD>((m_wBanker + k) % GAME_PLAYER);
        const BYTE cbCount = k == 0 ? MAX_COUNT : DEAL_COUNT;
        std::copy(m_cbWall + cbAt, m_cbWall + cbAt + cbCount, cbDealt[wChair]);
        m_logic.SwitchToCardIndex(cbDealt[wChair], cbCount, m_chairs[wChair].cbHand);
        cbAt = static_cast<BYTE>(cbAt + cbCount);
    }
    m_cbWallNext = cbAt;
    m_phase = Phase::WaitThrow;
    m_sink.OnDeal(m_wBanker, cbDealt);

    // The opening: every four of a kind dealt is laid out as a ti long, every three as a kan.
    bool bLaid = false;
    for (WORD k = 0; k < GAME_PLAYER; ++k) {
        const WORD wChair = static_cast<WORD>((m_wBanker + k) % GAME_PLAYER);
        for (BYTE i = 0; i < MAX_INDEX; ++i) {
            const BYTE cbHeld = m_chairs[wChair].cbHand[i];
            if (cbHeld < 3) continue;
            const BYTE cbKind = cbHeld == 4 ? WEAVE_TI : WEAVE_WEI;
            if (cbKind == WEAVE_TI) ++m_chairs[wChair].cbDealtTi;
            LaySet(wChair, cbKind, PengHuZiLogic::SwitchToCardData(i), cbHeld);
            bLaid = true;
        }
    }
    if (!bLaid) m_sink.OnHuXiChanged();
    OfferCard(0, m_wBanker, CardSource::Deal);
}

void CPengHuZiHand::Restore(const tagPosition& position) {
    m_chairs = {};
    m_offers = {};
    m_bLapsed = {};
    m_wBanker = position.wBanker % GAME_PLAYER;
    m_wCurrent = position.wCurrent % GAME_PLAYER;
    m_phase = position.phase == Phase::WaitThrow ? Phase::WaitThrow : Phase::WaitContinue;
    m_cbShowCard = 0;
    m_wShowUser = INVALID_CHAIR;
    m_bBankerThrown = position.bBankerThrown;
    m_bFirstThrow = false;
    for (WORD c = 0; c < GAME_PLAYER; ++c) {
        std::copy(position.cbHand[c], position.cbHand[c] + MAX_INDEX, m_chairs[c].cbHand);
        m_chairs[c].cbWeaveCount = std::min(position.cbWeaveCount[c], MAX_WEAVE);
        std::copy(position.Weaves[c], position.Weaves[c] + m_chairs[c].cbWeaveCount, m_chairs[c].Weaves);
        m_chairs[c].cbDealtTi = position.cbDealtTi[c];
    }
    const BYTE cbWall = std::min(position.cbWallCount, FULL_COUNT);
    m_cbWallNext = static_cast<BYTE>(FULL_COUNT - cbWall);
    std::fill(m_cbWall, m_cbWall + FULL_COUNT, BYTE{0});
    std::copy(position.cbWall, position.cbWall + cbWall, m_cbWall + m_cbWallNext);
}

// ---- moves --------------------------------------------------------------------------------------

const char* CPengHuZiHand::OutCard(WORD wChair, BYTE cbCard) {
    if (wChair >= GAME_PLAYER) return "no such chair";
    if (m_phase != Phase::WaitThrow || wChair != m_wCurrent) return "throw out of turn";
    if (!PengHuZiLogic::IsValidCard(cbCard)) return "throw of a byte that is no card";
    tagChair& chair = m_chairs[wChair];
    const BYTE cbIndex = IndexOf(cbCard);
    if (chair.cbHand[cbIndex] == 0) return "throw of a card not held";
    --chair.cbHand[cbIndex];
    chair.dwNoChi |= Bit(cbCard);
    chair.dwNoPeng |= Bit(cbCard);
    chair.bWuFuOpen = false;
    m_bFirstThrow = wChair == m_wBanker && !m_bBankerThrown;
    if (wChair == m_wBanker) m_bBankerThrown = true;
    m_sink.OnOutCard(wChair, cbCard);
    OfferCard(cbCard, wChair, CardSource::Thrown);
    return nullptr;
}

const char* CPengHuZiHand::Continue(WORD wChair) {
    if (wChair >= GAME_PLAYER) return "no such chair";
    if (m_phase != Phase::WaitContinue || wChair != m_wCurrent) return "continue out of turn";
    TurnUp(wChair);
    return nullptr;
}

const char* CPengHuZiHand::Operate(WORD wChair, BYTE cbCode, const tagChiChoice& choice) {
    if (wChair >= GAME_PLAYER) return "no such chair";
    if (m_phase != Phase::WaitOperate) return "operation with nothing offered";
    tagOffer& offer = m_offers[wChair];
    if (offer.cbMask == 0) return "operation not offered to the chair";
    if (offer.bAnswered) return "operation answered twice";
    const bool bChi = cbCode == ACK_CHI || cbCode == ACK_CHI_EX;
    if (!bChi && (choice.cbKinds[0] | choice.cbKinds[1] | choice.cbKinds[2]) != 0)
        return "chi kinds with an operation that is no chi";
    switch (cbCode) {
        case ACK_NULL:
            break;
        case ACK_PENG:
            if (!(offer.cbMask & ACK_PENG)) return "peng not offered";
            break;
        case ACK_CHIHU:
            if (!(offer.cbMask & ACK_CHIHU)) return "hu not offered";
            break;
        case ACK_CHI:
        case ACK_CHI_EX: {
            if (!(offer.cbMask & (ACK_CHI | ACK_CHI_EX))) return "chi not offered";
            BYTE cbCopy[MAX_INDEX];
            std::copy(m_chairs[wChair].cbHand, m_chairs[wChair].cbHand + MAX_INDEX, cbCopy);
            if (!TakeChosenChi(cbCopy, m_cbCard, choice, offer.Chi)) return "chi rows not legal for the hand";
            if (m_chairs[wChair].cbWeaveCount + offer.Chi.cbRowCount > MAX_WEAVE)
                return "chi rows beyond five weaves";
            cbCode = ACK_CHI;
            break;
        }
        default:
            return "unknown operation code";
    }
    offer.bAnswered = true;
    offer.cbAnswer = cbCode;

    // Everybody offered a move answers before the card is decided: an answer is never left to come
    // after its card has gone, where it could be taken for the answer to the next offer.
    for (WORD c = 0; c < GAME_PLAYER; ++c)
        if (m_offers[c].cbMask != 0 && !m_offers[c].bAnswered) return nullptr;
    Resolve();
    return nullptr;
}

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
    if (chair.cbDealtTi >= 2) plan.cbHuKind[HU_KIND_SHUANG_LONG] = 1;
    m_cbCard = 0;
    m_wProvider = wChair;
    EndWon(wChair, plan, true);
    return nullptr;
}

// ---- deciding a card ----------------------------------------------------------------------------

int CPengHuZiHand::OfferKey(WORD wChair, int nRank) const {
    const int nDistance = (wChair + GAME_PLAYER - m_wProvider) % GAME_PLAYER;
    return nRank * 4 + (3 - nDistance);
}

int CPengHuZiHand::FindWeave(WORD wChair, BYTE cbCard, BYTE cbKinds) const {
    const tagChair& chair = m_chairs[wChair];
    for (BYTE i = 0; i < chair.cbWeaveCount; ++i)
        if ((chair.Weaves[i].cbKind & cbKinds) && chair.Weaves[i].cbCenter == cbCard) return i;
    return -1;
}

CPengHuZiHand::tagForced CPengHuZiHand::FindForced(BYTE cbCard, WORD wProvider, CardSource source) const {
    if (cbCard == 0 || source == CardSource::Deal) return {};
    const BYTE cbIndex = IndexOf(cbCard);
    for (WORD k = 0; k < GAME_PLAYER; ++k) {
        const WORD c = static_cast<WORD>((wProvider + k) % GAME_PLAYER);
        const bool bOwn = c == wProvider;
        if (bOwn && source == CardSource::Thrown) continue;
        const bool bOwnTurnUp = bOwn && source == CardSource::TurnUp;
        // The fourth card to a kan, sao or peng: ti long for the own turn-up, pao for anybody else's.
        if (FindWeave(c, cbCard, WEAVE_WEI | WEAVE_PENG) >= 0)
            return {c, bOwnTurnUp ? WEAVE_TI : WEAVE_PAO, 0};
        if (bOwnTurnUp && m_chairs[c].cbHand[cbIndex] == 2 && m_chairs[c].cbWeaveCount < MAX_WEAVE)
            return {c, WEAVE_WEI, 2};
    }
    return {};
}

CPengHuZiHand::tagHuPlan CPengHuZiHand::PlanHu(WORD wChair, BYTE cbCard, CardSource source,
                                               WORD wProvider) const {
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
        if (chair.cbDealtTi >= 2) plan.cbHuKind[HU_KIND_SHUANG_LONG] = 1;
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

void CPengHuZiHand::OfferCard(BYTE cbCard, WORD wProvider, CardSource source) {
    m_cbCard = cbCard;
    m_wProvider = wProvider;
    m_source = source;
    m_offers = {};
    m_forced = FindForced(cbCard, wProvider, source);
    const BYTE cbIndex = cbCard != 0 ? IndexOf(cbCard) : 0;

    bool bAny = false;
    for (WORD k = 0; k < GAME_PLAYER; ++k) {
        const WORD c = static_cast<WORD>((wProvider + k) % GAME_PLAYER);
        tagOffer& offer = m_offers[c];
        offer.Hu = PlanHu(c, cbCard, source, wProvider);
        if (offer.Hu.bHu) offer.cbMask |= ACK_CHIHU;
        // Peng and chi only where no forced move takes the card.
        if (cbCard != 0 && m_forced.wChair == INVALID_CHAIR) {
            const tagChair& chair = m_chairs[c];
            if (c != wProvider && chair.cbHand[cbIndex] == 2 && !(chair.dwNoPeng & Bit(cbCard)) &&
                chair.cbWeaveCount < MAX_WEAVE)
                offer.cbMask |= ACK_PENG;
            const bool bMayChi = source == CardSource::TurnUp ? (c == wProvider || c == Next(wProvider))
                                                              : c == Next(wProvider);
            if (bMayChi && !(chair.dwNoChi & Bit(cbCard)) && chair.cbWeaveCount < MAX_WEAVE) {
                tagChiCardInfo options[MAX_CHI_INFO];
                const BYTE cbOptions = m_logic.GetActionChiCard(chair.cbHand, cbCard, options);
                for (BYTE o = 0; o < cbOptions; ++o) {
                    if (options[o].cbRowCount <= MAX_CHOSEN_ROWS &&
                        chair.cbWeaveCount + options[o].cbRowCount <= MAX_WEAVE) {
                        offer.cbMask |= ACK_CHI;
                        break;
                    }
                }
            }
        }
        bAny = bAny || offer.cbMask != 0;
    }

    if (source == CardSource::TurnUp) {
        // A card that goes straight into the turner's own sao, or grows his kan into a ti long, is
        // not shown around.
        const bool bHidden = m_forced.wChair == wProvider &&
                             (m_forced.cbKind == WEAVE_WEI ||
                              (m_forced.cbKind == WEAVE_TI && FindWeave(wProvider, cbCard, WEAVE_WEI) >= 0));
        m_sink.OnSendCard(wProvider, cbCard, !bHidden);
    }
    m_cbShowCard = cbCard;
    m_wShowUser = cbCard != 0 ? wProvider : INVALID_CHAIR;

    if (!bAny) {
        Resolve();
        return;
    }
    m_phase = Phase::WaitOperate;
    for (WORD k = 0; k < GAME_PLAYER; ++k) {
        const WORD c = static_cast<WORD>((wProvider + k) % GAME_PLAYER);
        if (m_offers[c].cbMask == 0) continue;
        m_bLapsed[c] = false;
        m_sink.OnOperateNotify(c, wProvider, cbCard, m_offers[c].cbMask);
    }
}

void CPengHuZiHand::Resolve() {
    WORD wBest = INVALID_CHAIR;
    int nBestKey = -1;
    for (WORD c = 0; c < GAME_PLAYER; ++c) {
        const tagOffer& offer = m_offers[c];
        if (offer.cbMask == 0 || !offer.bAnswered) continue;
        if (RankOf(offer.cbAnswer) == 0) {
            // A refused chi or peng stays refused for the rest of the hand.
            if (m_cbCard != 0 && (offer.cbMask & (ACK_CHI | ACK_CHI_EX)))
                m_chairs[c].dwNoChi |= Bit(m_cbCard);
            if (m_cbCard != 0 && (offer.cbMask & ACK_PENG)) m_chairs[c].dwNoPeng |= Bit(m_cbCard);
            continue;
        }
        const int nKey = OfferKey(c, RankOf(offer.cbAnswer));
        if (nKey > nBestKey) {
            nBestKey = nKey;
            wBest = c;
        }
    }

    if (wBest != INVALID_CHAIR && m_offers[wBest].cbAnswer == ACK_CHIHU) {
        Win(wBest);
        return;
    }
    if (m_forced.wChair != INVALID_CHAIR) {
        ApplyForced(m_forced);
        return;
    }
    if (wBest != INVALID_CHAIR && m_offers[wBest].cbAnswer == ACK_PENG) {
        LaySet(wBest, WEAVE_PENG, m_cbCard, 2);
        AfterTake(wBest, true);
        return;
    }
    if (wBest != INVALID_CHAIR && m_offers[wBest].cbAnswer == ACK_CHI) {
        tagChair& chair = m_chairs[wBest];
        const tagChiTaken& taken = m_offers[wBest].Chi;
        for (BYTE r = 0; r < taken.cbRowCount; ++r) {
            bool bOutside = r == 0;
            for (BYTE i = 0; i < 3; ++i) {
                const BYTE cbCard = taken.cbRows[r][i];
                if (bOutside && cbCard == m_cbCard) {
                    bOutside = false;
                    continue;
                }
                --chair.cbHand[IndexOf(cbCard)];
            }
            tagWeaveItem& weave = chair.Weaves[chair.cbWeaveCount++];
            weave = {};
            weave.cbKind = WEAVE_CHI;
            weave.cbCount = 3;
            weave.cbCenter = m_cbCard;
            std::copy(taken.cbRows[r], taken.cbRows[r] + 3, weave.cbCards);
        }
        m_sink.OnChi(wBest, m_cbCard, taken);
        m_sink.OnHuXiChanged();
        AfterTake(wBest, true);
        return;
    }
    // Nobody takes it.
    if (m_source == CardSource::Deal) {
        AfterTake(m_wProvider, true);
        return;
    }
    Discard(m_wProvider, m_cbCard);
    NextTurn(Next(m_wProvider));
}

void CPengHuZiHand::ApplyForced(const tagForced& forced) {
    LaySet(forced.wChair, forced.cbKind, m_cbCard, forced.cbFromHand);
    // After a sao the player throws; after a ti long or a pao the next player turns up.
    AfterTake(forced.wChair, forced.cbKind == WEAVE_WEI);
}

void CPengHuZiHand::LaySet(WORD wChair, BYTE cbKind, BYTE cbCard, BYTE cbFromHand) {
    tagChair& chair = m_chairs[wChair];
    const int nBefore = GetSetCount(wChair);
    if (cbFromHand != 0) {
        chair.cbHand[IndexOf(cbCard)] -= cbFromHand;
        if (chair.cbWeaveCount < MAX_WEAVE) chair.Weaves[chair.cbWeaveCount++] = MakeSetWeave(cbKind, cbCard);
    } else {
        const int nAt = FindWeave(wChair, cbCard, WEAVE_WEI | WEAVE_PENG);
        if (nAt >= 0) chair.Weaves[nAt] = MakeSetWeave(cbKind, cbCard);
    }
    m_sink.OnWeave(wChair, cbKind, cbCard, cbFromHand);
    if ((cbKind == WEAVE_WEI || cbKind == WEAVE_PENG) && WuFuShape(wChair)) chair.bWuFuOpen = true;
    if (m_phase == Phase::Ended) return;
    m_sink.OnHuXiChanged();
    if (nBefore < 4 && GetSetCount(wChair) >= 4) m_sink.OnJinBao(wChair);
}

// ---- turns --------------------------------------------------------------------------------------

void CPengHuZiHand::AfterTake(WORD wChair, bool bThrow) {
    m_offers = {};
    if (bThrow && CountCards(m_chairs[wChair].cbHand) > 0) {
        m_phase = Phase::WaitThrow;
        m_wCurrent = wChair;
        m_sink.OnOutCardNotify(wChair, true);
        return;
    }
    NextTurn(Next(wChair));
}

void CPengHuZiHand::NextTurn(WORD wChair) {
    m_offers = {};
    m_wCurrent = wChair;
    if (m_cbWallNext >= FULL_COUNT) {
        Draw();
        return;
    }
    m_phase = Phase::WaitContinue;
    m_sink.OnOutCardNotify(wChair, false);
}

void CPengHuZiHand::TurnUp(WORD wChair) {
    m_bFirstThrow = false;
    const BYTE cbCard = m_cbWall[m_cbWallNext++];
    OfferCard(cbCard, wChair, CardSource::TurnUp);
}

void CPengHuZiHand::Discard(WORD wChair, BYTE cbCard) {
    tagChair& chair = m_chairs[wChair];
    if (cbCard != 0 && chair.cbDiscardCount < FULL_COUNT) chair.cbDiscard[chair.cbDiscardCount++] = cbCard;
}

void CPengHuZiHand::LapseOpenOffers() {
    if (m_phase != Phase::WaitOperate) return;
    for (WORD c = 0; c < GAME_PLAYER; ++c)
        if (m_offers[c].cbMask != 0 && !m_offers[c].bAnswered) m_bLapsed[c] = true;
}

// ---- the end ------------------------------------------------------------------------------------

void CPengHuZiHand::Win(WORD wChair) {
    const tagHuPlan plan = m_offers[wChair].Hu;
    LapseOpenOffers();
    m_phase = Phase::Ended;  // the set laid with the winning card is the last record of the hand
    if (plan.cbLayKind != 0) LaySet(wChair, plan.cbLayKind, m_cbCard, plan.cbLayFromHand);
    const bool bSelfDrawn =
        m_source == CardSource::Deal || (m_source == CardSource::TurnUp && m_wProvider == wChair);
    EndWon(wChair, plan, bSelfDrawn);
}

void CPengHuZiHand::EndWon(WORD wChair, const tagHuPlan& plan, bool bSelfDrawn) {
    tagHandResult result;
    result.wWinUser = wChair;
    result.wProvideUser = bSelfDrawn ? wChair : m_wProvider;
    result.Source = m_source;
    result.bSelfDrawn = bSelfDrawn;
    result.cbHuCard = m_cbCard;
    std::copy(plan.cbHuKind, plan.cbHuKind + HU_KIND_COUNT, result.cbHuKind);
    result.nHuXi = plan.nHuXi;
    result.nFan = FanOfFlags(plan.cbHuKind, bSelfDrawn);
    result.Hand = plan.Hand;
    m_offers = {};
    m_phase = Phase::Ended;
    m_wCurrent = INVALID_CHAIR;
    m_sink.OnHandEnd(result);
}

void CPengHuZiHand::Draw() {
    tagHandResult result;
    m_offers = {};
    m_phase = Phase::Ended;
    m_wCurrent = INVALID_CHAIR;
    m_sink.OnHandEnd(result);
}

}  // namespace backend::penghuzi
