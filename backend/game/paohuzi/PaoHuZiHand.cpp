#include "backend/game/paohuzi/PaoHuZiHand.h"

#include <algorithm>

#include "backend/game/paohuzi/PaoHuZiScore.h"

namespace backend::paohuzi {

using namespace NS_PaoHuZ;

namespace {

constexpr WORD Next(WORD wChair) {
    return static_cast<WORD>((wChair + 1) % GAME_PLAYER);
}

BYTE IndexOf(BYTE cbCard) {
    return CGameLogic::SwitchToCardIndex(cbCard);
}

DWORD Bit(BYTE cbCard) {
    return DWORD{1} << IndexOf(cbCard);
}

tagWeaveItem MakeWeave(BYTE cbKind, BYTE cbCard) {
    tagWeaveItem weave{};
    weave.cbKind = cbKind;
    weave.cbCount = (cbKind == WEAVE_TI || cbKind == WEAVE_PAO) ? 4 : 3;
    weave.cbCenter = cbCard;
    for (BYTE i = 0; i < weave.cbCount; ++i) weave.cbCards[i] = cbCard;
    return weave;
}

// Rank of an answer: hu above peng above chi; a pass ranks nothing.
int RankOf(BYTE cbCode) {
    switch (cbCode) {
        case ACK_CHIHU: return 3;
        case ACK_PENG: return 2;
        case ACK_CHI: return 1;
        default: return 0;
    }
}

// Every card a chair owns for the red count: the hand (and the card it wins on) as 20 hand bytes,
// what does not fit there as one more weave beside the table's.
struct tagHuTypeCards {
    BYTE cbHand[MAX_INDEX] = {};
    tagWeaveItem Weaves[MAX_WEAVE + 1] = {};
    tagArgForGetHuType Arg{};

    tagHuTypeCards(const BYTE cbIndex[MAX_INDEX], BYTE cbCard, const tagWeaveItem* pWeaves, BYTE cbWeaveCount) {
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

CPaoHuZiHand::CPaoHuZiHand(IPaoHuZiHandSink& sink) : m_sink(sink) {}

int CPaoHuZiHand::GetTableHuXi(WORD wChair) const {
    int nHuXi = 0;
    const tagChair& chair = m_chairs[wChair];
    for (BYTE i = 0; i < chair.cbWeaveCount; ++i) nHuXi += CGameLogic::GetWeaveHuXi(chair.Weaves[i]);
    return nHuXi;
}

// ---- the deal ---------------------------------------------------------------------------------------

void CPaoHuZiHand::Start(WORD wBanker, const BYTE cbDeck[FULL_COUNT]) {
    m_chairs = {};
    m_offers = {};
    m_wBanker = wBanker % GAME_PLAYER;
    m_wCurrent = m_wBanker;
    m_cbShowCard = 0;
    m_wShowUser = INVALID_CHAIR;
    std::copy(cbDeck, cbDeck + FULL_COUNT, m_cbWall);

    BYTE cbDealt[GAME_PLAYER][MAX_COUNT] = {};
    BYTE cbAt = 0;
    for (WORD k = 0; k < GAME_PLAYER; ++k) {
        const WORD wChair = static_cast<WORD>((m_wBanker + k) % GAME_PLAYER);
        const BYTE cbCount = k == 0 ? MAX_COUNT : MAX_COUNT - 1;
        std::copy(m_cbWall + cbAt, m_cbWall + cbAt + cbCount, cbDealt[wChair]);
        CGameLogic::SwitchToCardIndex(cbDealt[wChair], cbCount, m_chairs[wChair].cbHand);
        cbAt = static_cast<BYTE>(cbAt + cbCount);
    }
    m_cbWallNext = cbAt;
    m_phase = Phase::WaitThrow;
    m_sink.OnDeal(m_wBanker, cbDealt);

    // Four of a kind in a dealt hand is laid out at once.
    for (WORD k = 0; k < GAME_PLAYER; ++k) {
        const WORD wChair = static_cast<WORD>((m_wBanker + k) % GAME_PLAYER);
        for (BYTE i = 0; i < MAX_INDEX; ++i) {
            if (m_chairs[wChair].cbHand[i] != 4) continue;
            const BYTE cbCard = CGameLogic::SwitchToCardData(i);
            m_chairs[wChair].cbHand[i] = 0;
            AddWeave(wChair, WEAVE_TI, cbCard);
            m_sink.OnWeave(wChair, WEAVE_TI, cbCard, 4);
        }
    }
    OfferCard(0, m_wBanker, CardSource::Deal);
}

void CPaoHuZiHand::Restore(const tagPosition& position) {
    m_chairs = {};
    m_offers = {};
    m_wBanker = position.wBanker % GAME_PLAYER;
    m_wCurrent = position.wCurrent % GAME_PLAYER;
    m_phase = position.phase == Phase::WaitThrow ? Phase::WaitThrow : Phase::WaitContinue;
    m_cbShowCard = 0;
    m_wShowUser = INVALID_CHAIR;
    for (WORD c = 0; c < GAME_PLAYER; ++c) {
        std::copy(position.cbHand[c], position.cbHand[c] + MAX_INDEX, m_chairs[c].cbHand);
        m_chairs[c].cbWeaveCount = std::min(position.cbWeaveCount[c], MAX_WEAVE);
        std::copy(position.Weaves[c], position.Weaves[c] + m_chairs[c].cbWeaveCount, m_chairs[c].Weaves);
    }
    const BYTE cbWall = std::min(position.cbWallCount, FULL_COUNT);
    m_cbWallNext = static_cast<BYTE>(FULL_COUNT - cbWall);
    std::fill(m_cbWall, m_cbWall + FULL_COUNT, BYTE{0});
    std::copy(position.cbWall, position.cbWall + cbWall, m_cbWall + m_cbWallNext);
}

// ---- moves ------------------------------------------------------------------------------------------

const char* CPaoHuZiHand::OutCard(WORD wChair, BYTE cbCard) {
    if (wChair >= GAME_PLAYER) return "no such chair";
    if (m_phase != Phase::WaitThrow || wChair != m_wCurrent) return "throw out of turn";
    if (!CGameLogic::IsValidCard(cbCard)) return "throw of a byte that is no card";
    tagChair& chair = m_chairs[wChair];
    const BYTE cbIndex = IndexOf(cbCard);
    if (chair.cbHand[cbIndex] == 0) return "throw of a card not held";
    if (chair.cbHand[cbIndex] == 3) {
        // A kan is never broken up, unless nothing else is left to throw.
        for (BYTE i = 0; i < MAX_INDEX; ++i)
            if (chair.cbHand[i] != 0 && chair.cbHand[i] != 3) return "throw from a kan";
    }
    --chair.cbHand[cbIndex];
    chair.dwNoChi |= Bit(cbCard);
    chair.dwNoPeng |= Bit(cbCard);
    m_sink.OnOutCard(wChair, cbCard);
    OfferCard(cbCard, wChair, CardSource::Thrown);
    return nullptr;
}

const char* CPaoHuZiHand::Continue(WORD wChair) {
    if (wChair >= GAME_PLAYER) return "no such chair";
    if (m_phase != Phase::WaitContinue || wChair != m_wCurrent) return "continue out of turn";
    TurnUp(wChair);
    return nullptr;
}

const char* CPaoHuZiHand::Operate(WORD wChair, BYTE cbCode, const tagChiChoice& choice) {
    if (wChair >= GAME_PLAYER) return "no such chair";
    if (m_phase != Phase::WaitOperate) return "operation with nothing offered";
    tagOffer& offer = m_offers[wChair];
    if (offer.cbMask == 0) return "operation not offered to the chair";
    if (offer.bAnswered) return "operation answered twice";
    const bool bChi = cbCode == ACK_CHI || cbCode == ACK_CHI_EX;
    if (!bChi && (choice.cbKinds[0] | choice.cbKinds[1] | choice.cbKinds[2]) != 0)
        return "chi kinds with an operation that is no chi";
    switch (cbCode) {
        case ACK_NULL: break;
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
            if (m_chairs[wChair].cbWeaveCount + offer.Chi.cbRowCount > MAX_WEAVE) return "chi rows beyond seven weaves";
            cbCode = ACK_CHI;
            break;
        }
        default: return "unknown operation code";
    }
    offer.bAnswered = true;
    offer.cbAnswer = cbCode;

    // Decided once every chair offered the card has answered. Deciding earlier, as soon as nobody left
    // could outrank the best answer, would leave an answer on its way that the next offer to the
    // same chair could not tell from its own: the record names no card.
    for (WORD c = 0; c < GAME_PLAYER; ++c)
        if (m_offers[c].cbMask != 0 && !m_offers[c].bAnswered) return nullptr;
    Resolve();
    return nullptr;
}

// ---- deciding a card --------------------------------------------------------------------------------

int CPaoHuZiHand::OfferKey(WORD wChair, int nRank) const {
    const int nDistance = (wChair + GAME_PLAYER - m_wProvider) % GAME_PLAYER;
    return nRank * 4 + (3 - nDistance);
}

int CPaoHuZiHand::FindWeave(WORD wChair, BYTE cbCard, BYTE cbKinds) const {
    const tagChair& chair = m_chairs[wChair];
    for (BYTE i = 0; i < chair.cbWeaveCount; ++i)
        if ((chair.Weaves[i].cbKind & cbKinds) && chair.Weaves[i].cbCenter == cbCard) return i;
    return -1;
}

CPaoHuZiHand::tagForced CPaoHuZiHand::FindForced(BYTE cbCard, WORD wProvider, CardSource source) const {
    tagForced forced;
    if (cbCard == 0 || source == CardSource::Deal) return forced;
    const BYTE cbIndex = IndexOf(cbCard);
    for (WORD k = 0; k < GAME_PLAYER; ++k) {
        const WORD c = static_cast<WORD>((wProvider + k) % GAME_PLAYER);
        const bool bOwn = c == wProvider;
        if (bOwn && source == CardSource::Thrown) continue;
        const BYTE cbHeld = m_chairs[c].cbHand[cbIndex];
        const bool bOwnTurnUp = bOwn && source == CardSource::TurnUp;
        if (cbHeld == 3) return {c, bOwnTurnUp ? WEAVE_TI : WEAVE_PAO, 3};
        if (FindWeave(c, cbCard, WEAVE_WEI) >= 0) return {c, bOwnTurnUp ? WEAVE_TI : WEAVE_PAO, 0};
        if (source == CardSource::TurnUp && FindWeave(c, cbCard, WEAVE_PENG) >= 0) return {c, WEAVE_PAO, 0};
        if (bOwnTurnUp && cbHeld == 2) return {c, WEAVE_WEI, 2};
    }
    return forced;
}

CPaoHuZiHand::tagHuPlan CPaoHuZiHand::PlanHu(WORD wChair, BYTE cbCard, CardSource source, WORD wProvider) const {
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
            weaves[cbWeaveCount++] = MakeWeave(plan.cbLayKind, cbCard);
            cbCurrent = 0;
        } else if (nWei >= 0 || (nPeng >= 0 && source == CardSource::TurnUp)) {
            plan.cbLayKind = (nWei >= 0 && bOwnTurnUp) ? WEAVE_TI : WEAVE_PAO;
            weaves[nWei >= 0 ? nWei : nPeng] = MakeWeave(plan.cbLayKind, cbCard);
            cbCurrent = 0;
        } else if (bOwnTurnUp && cbHand[cbIndex] == 2) {
            if (cbWeaveCount >= MAX_WEAVE) return plan;
            plan.cbLayKind = WEAVE_WEI;
            plan.cbLayFromHand = 2;
            cbHand[cbIndex] = 0;
            weaves[cbWeaveCount++] = MakeWeave(WEAVE_WEI, cbCard);
            cbCurrent = 0;
        }
    }
    int nTableHuXi = 0;
    for (BYTE i = 0; i < cbWeaveCount; ++i) nTableHuXi += CGameLogic::GetWeaveHuXi(weaves[i]);
    const tagHuTypeCards cards(cbHand, cbCurrent, weaves, cbWeaveCount);
    if (!m_logic.GetHuCardInfo(cbHand, cbCurrent, static_cast<BYTE>(nTableHuXi), plan.Info, cards.Arg)) {
        plan = {};
        return plan;
    }
    plan.bHu = true;
    plan.nHuXi = plan.Info.cbHuXi + nTableHuXi;
    plan.cbHuType = CGameLogic::GetHuType(cards.Arg);
    return plan;
}

void CPaoHuZiHand::OfferCard(BYTE cbCard, WORD wProvider, CardSource source) {
    m_cbCard = cbCard;
    m_wProvider = wProvider;
    m_source = source;
    m_offers = {};
    m_forced = FindForced(cbCard, wProvider, source);
    const BYTE cbIndex = cbCard != 0 ? IndexOf(cbCard) : 0;
    // A card that goes straight into the turner's own wei or ti is not shown around, and what nobody
    // else saw nobody else wins on.
    const bool bHidden = source == CardSource::TurnUp && m_forced.wChair == wProvider &&
                         (m_forced.cbKind == WEAVE_WEI || (m_forced.cbKind == WEAVE_TI && m_forced.cbFromHand == 3));

    bool bAny = false;
    for (WORD k = 0; k < GAME_PLAYER; ++k) {
        const WORD c = static_cast<WORD>((wProvider + k) % GAME_PLAYER);
        tagOffer& offer = m_offers[c];
        if (!bHidden || c == wProvider) offer.Hu = PlanHu(c, cbCard, source, wProvider);
        if (offer.Hu.bHu) offer.cbMask |= ACK_CHIHU;
        // Peng and chi only where no forced move takes the card.
        if (cbCard != 0 && m_forced.wChair == INVALID_CHAIR) {
            const tagChair& chair = m_chairs[c];
            if (c != wProvider && chair.cbHand[cbIndex] == 2 && !(chair.dwNoPeng & Bit(cbCard)) &&
                chair.cbWeaveCount < MAX_WEAVE)
                offer.cbMask |= ACK_PENG;
            const bool bMayChi = source == CardSource::TurnUp ? (c == wProvider || c == Next(wProvider))
                                                              : c == Next(wProvider);
            tagChiCardInfo options[MAX_CHI_INFO];
            if (bMayChi && !(chair.dwNoChi & Bit(cbCard)) && chair.cbWeaveCount < MAX_WEAVE &&
                CGameLogic::GetActionChiCard(chair.cbHand, cbCard, options) > 0)
                offer.cbMask |= ACK_CHI;
        }
        bAny = bAny || offer.cbMask != 0;
    }

    if (source == CardSource::TurnUp) m_sink.OnSendCard(wProvider, cbCard, !bHidden);
    m_cbShowCard = cbCard;
    m_wShowUser = cbCard != 0 ? wProvider : INVALID_CHAIR;

    if (!bAny) {
        Resolve();
        return;
    }
    m_phase = Phase::WaitOperate;
    for (WORD k = 0; k < GAME_PLAYER; ++k) {
        const WORD c = static_cast<WORD>((wProvider + k) % GAME_PLAYER);
        if (m_offers[c].cbMask != 0) m_sink.OnOperateNotify(c, wProvider, cbCard, m_offers[c].cbMask);
    }
}

void CPaoHuZiHand::Resolve() {
    WORD wBest = INVALID_CHAIR;
    int nBestKey = -1;
    for (WORD c = 0; c < GAME_PLAYER; ++c) {
        const tagOffer& offer = m_offers[c];
        if (offer.cbMask == 0 || !offer.bAnswered) continue;
        if (RankOf(offer.cbAnswer) == 0) {
            // A refused chi or peng stays refused for the rest of the hand.
            if (offer.cbMask & (ACK_CHI | ACK_CHI_EX)) m_chairs[c].dwNoChi |= Bit(m_cbCard);
            if (offer.cbMask & ACK_PENG) m_chairs[c].dwNoPeng |= Bit(m_cbCard);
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
        tagChair& chair = m_chairs[wBest];
        chair.cbHand[IndexOf(m_cbCard)] -= 2;
        AddWeave(wBest, WEAVE_PENG, m_cbCard);
        m_sink.OnWeave(wBest, WEAVE_PENG, m_cbCard, 2);
        AfterTake(wBest);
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
        AfterTake(wBest);
        return;
    }
    // Nobody takes it.
    if (m_source == CardSource::Deal) {
        AfterTake(m_wProvider);
        return;
    }
    Discard(m_wProvider, m_cbCard);
    NextTurn(Next(m_wProvider));
}

void CPaoHuZiHand::ApplyForced(const tagForced& forced) {
    const WORD c = forced.wChair;
    tagChair& chair = m_chairs[c];
    if (forced.cbFromHand != 0) {
        chair.cbHand[IndexOf(m_cbCard)] -= forced.cbFromHand;
        AddWeave(c, forced.cbKind, m_cbCard);
    } else {
        GrowWeave(c, m_cbCard, WEAVE_WEI | WEAVE_PENG, forced.cbKind);
    }
    m_sink.OnWeave(c, forced.cbKind, m_cbCard, forced.cbFromHand);
    AfterTake(c);
}

void CPaoHuZiHand::AddWeave(WORD wChair, BYTE cbKind, BYTE cbCard) {
    tagChair& chair = m_chairs[wChair];
    if (chair.cbWeaveCount < MAX_WEAVE) chair.Weaves[chair.cbWeaveCount++] = MakeWeave(cbKind, cbCard);
}

bool CPaoHuZiHand::GrowWeave(WORD wChair, BYTE cbCard, BYTE cbFromKinds, BYTE cbNewKind) {
    const int nAt = FindWeave(wChair, cbCard, cbFromKinds);
    if (nAt < 0) return false;
    m_chairs[wChair].Weaves[nAt] = MakeWeave(cbNewKind, cbCard);
    return true;
}

// ---- turns ------------------------------------------------------------------------------------------

bool CPaoHuZiHand::MustThrow(WORD wChair) const {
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

void CPaoHuZiHand::AfterTake(WORD wChair) {
    m_offers = {};
    if (MustThrow(wChair)) {
        m_phase = Phase::WaitThrow;
        m_wCurrent = wChair;
        m_sink.OnOutCardNotify(wChair, true);
        return;
    }
    NextTurn(Next(wChair));
}

void CPaoHuZiHand::NextTurn(WORD wChair) {
    m_offers = {};
    m_wCurrent = wChair;
    if (m_cbWallNext >= FULL_COUNT) {
        Draw();
        return;
    }
    m_phase = Phase::WaitContinue;
    m_sink.OnOutCardNotify(wChair, false);
}

void CPaoHuZiHand::TurnUp(WORD wChair) {
    const BYTE cbCard = m_cbWall[m_cbWallNext++];
    OfferCard(cbCard, wChair, CardSource::TurnUp);
}

void CPaoHuZiHand::Discard(WORD wChair, BYTE cbCard) {
    tagChair& chair = m_chairs[wChair];
    if (cbCard != 0 && chair.cbDiscardCount < FULL_COUNT) chair.cbDiscard[chair.cbDiscardCount++] = cbCard;
}

// ---- the end ----------------------------------------------------------------------------------------

void CPaoHuZiHand::FillLeft(tagHandResult& result) const {
    const BYTE cbLeft = static_cast<BYTE>(FULL_COUNT - m_cbWallNext);
    result.cbLeftCount = std::min<BYTE>(cbLeft, MAX_LEFT_CARD);
    std::copy(m_cbWall + m_cbWallNext, m_cbWall + m_cbWallNext + result.cbLeftCount, result.cbLeftCard);
}

void CPaoHuZiHand::Win(WORD wChair) {
    const tagHuPlan& plan = m_offers[wChair].Hu;
    if (plan.cbLayKind != 0) {
        tagChair& chair = m_chairs[wChair];
        if (plan.cbLayFromHand != 0) {
            chair.cbHand[IndexOf(m_cbCard)] -= plan.cbLayFromHand;
            AddWeave(wChair, plan.cbLayKind, m_cbCard);
        } else {
            GrowWeave(wChair, m_cbCard, WEAVE_WEI | WEAVE_PENG, plan.cbLayKind);
        }
        m_sink.OnWeave(wChair, plan.cbLayKind, m_cbCard, plan.cbLayFromHand);
    }
    tagHandResult result;
    result.wWinUser = wChair;
    result.wProvideUser = m_source == CardSource::Deal ? wChair : m_wProvider;
    result.Source = m_source;
    result.bSelfDrawn = m_source == CardSource::Deal || (m_source == CardSource::TurnUp && m_wProvider == wChair);
    result.cbHuCard = m_cbCard;
    result.cbHuType = plan.cbHuType;
    result.nHuXi = plan.nHuXi;
    result.nTun = TunOfHuXi(plan.nHuXi);
    result.nFan = FanOfHu(plan.cbHuType, result.bSelfDrawn);
    result.HuInfo = plan.Info;
    FillLeft(result);
    m_offers = {};
    m_phase = Phase::Ended;
    m_wCurrent = INVALID_CHAIR;
    m_sink.OnHandEnd(result);
}

void CPaoHuZiHand::Draw() {
    tagHandResult result;
    FillLeft(result);
    m_offers = {};
    m_phase = Phase::Ended;
    m_wCurrent = INVALID_CHAIR;
    m_sink.OnHandEnd(result);
}

}  // namespace backend::paohuzi
