// CWordCardHand: one hand of a word-card game as the servers play it, whatever the game: the deal and the
// opening laid out of it, throws and turn-ups, who is offered a card and how (hu, peng, chi), answers
// collected until every chair offered the card has answered, the priorities that decide it (hu, then
// the forced move, then peng, then chi; the nearer chair among equals), the chi with its bi rows, the
// sets laid and grown, turns, the win and the draw. It knows nothing of the wire or the table: moves
// come in as calls that answer why they were refused (nullptr when accepted), and what happens goes out
// through the sink (IHandSink) in the order the players must learn it.
//
// Each game plugs its rules in as the class derived from it (CRTP: CPaoHuZiHand, CPengHuZiHand). The
// derived class supplies what the core asks (see "the rules a game supplies" below): the forced move a
// card makes, how a chair would win on it and what the win is worth, whether a turned-up card is shown,
// whether a chair throws after taking, and what the opening lays out; it may also hear of throws and
// laid sets, and keep state of its own. Game is the game's description (PaoHuZiGame.h): its sizes, its
// weave record, its card logic and the order of its mixed chi rows.
#pragma once

#include <algorithm>
#include <array>

#include "backend/game/wordcard/WordCardChi.h"
#include "backend/game/wordcard/WordCardCodes.h"
#include "zipai/ZiPaiCard.h"

namespace backend::wordcard {

// Where the card being decided came from.
enum class CardSource : BYTE { Deal, TurnUp, Thrown };

// The end of a hand, won or drawn: what both games report. Each game's result adds its own.
struct tagHandOutcome {
    WORD wWinUser = INVALID_CHAIR;  // INVALID_CHAIR: drawn
    WORD wProvideUser =
        INVALID_CHAIR;  // who turned up or threw the winning card (the winner when self-drawn)
    CardSource Source = CardSource::TurnUp;
    bool bSelfDrawn = false;
    BYTE cbHuCard = 0;
    int nHuXi = 0;  // the table's and the hand's together
    int nFan = 0;
};

// How a chair would win on the card, and the set the win lays out with it first. Each game's plan
// adds the winning hand's shape.
struct tagHuLay {
    bool bHu = false;
    BYTE cbLayKind = 0;      // the weave kind laid with the card, 0 none
    BYTE cbLayFromHand = 0;  // hand cards it takes, 0 when a weave on the table grows
    int nHuXi = 0;
};

// A move the card forces on a chair, before anybody may peng or chi it.
struct tagForced {
    WORD wChair = INVALID_CHAIR;
    BYTE cbKind = 0;      // WEAVE_TI, WEAVE_PAO or WEAVE_WEI
    BYTE cbFromHand = 0;  // hand cards the set takes, 0 when a weave on the table grows
};

// A set of one card: four for ti and pao, two for the pair, three for the others.
template <class Weave>
Weave MakeSetWeave(BYTE cbKind, BYTE cbCard) {
    Weave weave{};
    weave.cbKind = cbKind;
    weave.cbCount = (cbKind == WEAVE_TI || cbKind == WEAVE_PAO) ? 4 : cbKind == WEAVE_JIANG ? 2 : 3;
    weave.cbCenter = cbCard;
    for (BYTE i = 0; i < weave.cbCount; ++i)
        weave.cbCards[i] = cbCard;
    return weave;
}

// Sets among the weaves: ti, pao, wei and peng.
template <class Weave>
int CountSets(const Weave* pWeaves, BYTE cbCount) {
    int nSets = 0;
    for (BYTE i = 0; i < cbCount; ++i)
        if (pWeaves[i].cbKind & WEAVE_SETS) ++nSets;
    return nSets;
}

// What a hand tells the table, in order.
template <class G, class R>
class IHandSink {
public:
    using Game = G;
    using Result = R;
    virtual ~IHandSink() = default;
    // Each chair's dealt cards (the banker's last slot used, the others' 0).
    virtual void OnDeal(WORD wBanker, const BYTE cbCards[G::GAME_PLAYER][G::MAX_COUNT]) = 0;
    // Ti, pao, wei or peng (kind WEAVE_*) of the card by the chair; cbFromHand cards left the hand.
    virtual void OnWeave(WORD wChair, BYTE cbWeaveKind, BYTE cbCard, BYTE cbFromHand) = 0;
    virtual void OnChi(WORD wChair, BYTE cbCard, const tagChiTaken& taken) = 0;
    virtual void OnOperateNotify(WORD wChair, WORD wProvider, BYTE cbCard, BYTE cbMask) = 0;
    virtual void OnOutCardNotify(WORD wChair, bool bMayThrow) = 0;
    virtual void OnOutCard(WORD wChair, BYTE cbCard) = 0;
    virtual void OnSendCard(WORD wChair, BYTE cbCard, bool bShown) = 0;
    virtual void OnHandEnd(const R& result) = 0;
};

template <class Derived, class Game, class HuPlan, class SinkT>
class CWordCardHand {
public:
    using Sink = SinkT;  // the game's IHandSink
    using Result = typename Sink::Result;
    using tagWeaveItem = typename Game::tagWeaveItem;
    static constexpr WORD GAME_PLAYER = Game::GAME_PLAYER;
    static constexpr BYTE MAX_COUNT = Game::MAX_COUNT;  // the banker's deal; the others get one less
    static constexpr BYTE MAX_WEAVE = Game::MAX_WEAVE;
    using HandTable = BYTE[MAX_INDEX];

    enum class Phase : BYTE { Idle, WaitThrow, WaitContinue, WaitOperate, Ended };

    // A position to play on from: hands, weaves, the wall still to turn up (next card first), whose turn
    // and whether that chair is to throw (WaitThrow) or to turn up (WaitContinue). For tests.
    struct tagPosition {
        WORD wBanker = 0;
        WORD wCurrent = 0;
        Phase phase = Phase::WaitContinue;
        BYTE cbHand[GAME_PLAYER][MAX_INDEX] = {};
        tagWeaveItem Weaves[GAME_PLAYER][MAX_WEAVE] = {};
        BYTE cbWeaveCount[GAME_PLAYER] = {};
        BYTE cbWall[FULL_COUNT] = {};
        BYTE cbWallCount = 0;
    };

    explicit CWordCardHand(Sink& sink) : m_sink(sink) {}

    // Deals from the deck (the banker's MAX_COUNT first, then one less for each next chair, the rest the
    // wall), lays out the opening and plays up to the first decision.
    void Start(WORD wBanker, const BYTE cbDeck[FULL_COUNT]);
    // Plays on from the position; nothing is sent.
    void Restore(const tagPosition& position);

    // The moves of a chair; nullptr when applied, else why not (nothing changed). A card offered to
    // several chairs is decided when the last of them has answered.
    const char* OutCard(WORD wChair, BYTE cbCard);
    const char* Operate(WORD wChair, BYTE cbOperateCode, const tagChiChoice& choice);
    const char* Continue(WORD wChair);

    // An answer the chair owed to an offer that ended before it came (a declaration ended the hand):
    // a client may still send it.
    bool IsLateAnswer(WORD wChair) const { return wChair < GAME_PLAYER && m_bLapsed[wChair]; }
    void DropLateAnswer(WORD wChair) {
        if (wChair < GAME_PLAYER) m_bLapsed[wChair] = false;
    }

    Phase GetPhase() const { return m_phase; }
    bool IsPlaying() const { return m_phase != Phase::Idle && m_phase != Phase::Ended; }
    WORD GetBanker() const { return m_wBanker; }
    WORD GetCurrentUser() const { return m_wCurrent; }
    BYTE GetLeftCount() const { return static_cast<BYTE>(FULL_COUNT - m_cbWallNext); }
    // The card being decided (or just thrown or turned up) and who showed it; 0 / INVALID_CHAIR none.
    BYTE GetShowCard() const { return m_cbShowCard; }
    WORD GetShowUser() const { return m_wShowUser; }
    const HandTable& GetHandIndex(WORD wChair) const { return m_chairs[wChair].cbHand; }
    BYTE GetWeaveCount(WORD wChair) const { return m_chairs[wChair].cbWeaveCount; }
    const tagWeaveItem* GetWeaves(WORD wChair) const { return m_chairs[wChair].Weaves; }
    BYTE GetDiscardCount(WORD wChair) const { return m_chairs[wChair].cbDiscardCount; }
    const BYTE* GetDiscards(WORD wChair) const { return m_chairs[wChair].cbDiscard; }
    // The chair's open offer: its mask (0 none) and whether it answered.
    BYTE GetOfferMask(WORD wChair) const {
        return m_phase == Phase::WaitOperate ? m_offers[wChair].cbMask : 0;
    }
    bool HasAnswered(WORD wChair) const { return m_offers[wChair].bAnswered; }
    // Ti, pao, wei and peng the chair has laid.
    int GetSetCount(WORD wChair) const {
        return CountSets(m_chairs[wChair].Weaves, m_chairs[wChair].cbWeaveCount);
    }

protected:
    struct tagChair {
        BYTE cbHand[MAX_INDEX] = {};
        tagWeaveItem Weaves[MAX_WEAVE] = {};
        BYTE cbWeaveCount = 0;
        BYTE cbDiscard[FULL_COUNT] = {};
        BYTE cbDiscardCount = 0;
        DWORD dwNoChi = 0;   // bit per card index: may not chi it any more this hand
        DWORD dwNoPeng = 0;  // bit per card index: may not peng it any more this hand
    };
    struct tagOffer {
        BYTE cbMask = 0;
        bool bAnswered = false;
        BYTE cbAnswer = 0;
        tagChiTaken Chi;  // the chosen rows, checked on the answer
        HuPlan Hu;
    };

    static constexpr WORD Next(WORD wChair) { return static_cast<WORD>((wChair + 1) % GAME_PLAYER); }
    static DWORD Bit(BYTE cbCard) { return DWORD{1} << zipai::IndexOfCard(cbCard); }

    // ---- the rules a game supplies ----
    // The derived class defines these:
    //   ForcedOn(wChair, cbCard, cbIndex, source, bOwnTurnUp) const -> tagForced: the move the card
    //       (of the index) forces on the chair (wChair INVALID_CHAIR: none);
    //   PlanHu(wChair, cbCard, source, wProvider) const -> HuPlan: how the chair would win on the card;
    //   IsHiddenTurnUp(cbCard, wProvider) const -> bool: the turner's card, with m_forced found for it,
    //       goes into his own set unseen;
    //   MustThrow(wChair, cbTakenKind) const -> bool: the chair throws after taking (0: the deal);
    //   FillWin(Result&, const HuPlan&) const: what the game reports of a win;
    //   HIDDEN_CARD_WON_ONLY_BY_TURNER: nobody but the turner may win on a hidden card;
    //   CHI_OFFERED_ONLY_WHERE_ROWS_FIT: a chi is offered only when an option fits the weave limit.
    // It may hide these, the usual or nothing:
    //
    // The kind the opening lays of cards the chair holds so many times in its dealt hand, 0 none.
    BYTE OpeningKind(WORD /*wChair*/, BYTE cbHeld) { return cbHeld == 4 ? WEAVE_TI : 0; }
    void AfterOpening(bool /*bLaid*/) {}
    // Called as a hand starts or is restored, before anything is dealt or laid.
    void OnNewHand() {}
    // Why the chair may not throw the card of the index it holds, or nullptr.
    const char* RefuseThrow(WORD /*wChair*/, BYTE /*cbIndex*/) const { return nullptr; }
    void OnThrow(WORD /*wChair*/) {}
    // A weave of the kind was laid or grown (the chi rows: WEAVE_CHI); the chair held so many sets before.
    void OnLaid(WORD /*wChair*/, BYTE /*cbKind*/, int /*nSetsBefore*/) {}
    void FillDraw(Result& /*result*/) const {}

    // ---- the flow ----
    void OfferCard(BYTE cbCard, WORD wProvider, CardSource source);
    // The first chair from the provider on whom the card forces a move.
    tagForced FindForced(BYTE cbCard, WORD wProvider, CardSource source) const;
    bool ChiOffered(const tagChair& chair, BYTE cbCard) const;
    void Resolve();
    void LaySet(WORD wChair, BYTE cbKind, BYTE cbCard, BYTE cbFromHand);
    int FindWeave(WORD wChair, BYTE cbCard, BYTE cbKinds) const;
    void AfterTake(WORD wChair, BYTE cbTakenKind);
    void NextTurn(WORD wChair);
    void Win(WORD wChair);
    void EndWon(WORD wChair, const HuPlan& plan, bool bSelfDrawn);
    void Draw();
    void End(const Result& result);
    // Offers not yet answered lapse: the hand ends without them.
    void LapseOpenOffers();
    // Priority of a rank (hu 3, peng 2, chi 1) at the chair: the nearer chair wins among equals.
    int OfferKey(WORD wChair, int nRank) const;

    Derived& Self() { return static_cast<Derived&>(*this); }
    const Derived& Self() const { return static_cast<const Derived&>(*this); }

    Sink& m_sink;
    typename Game::CardLogic m_logic;
    Phase m_phase = Phase::Idle;
    WORD m_wBanker = 0;
    WORD m_wCurrent = INVALID_CHAIR;
    BYTE m_cbWall[FULL_COUNT] = {};
    BYTE m_cbWallNext = FULL_COUNT;
    std::array<tagChair, GAME_PLAYER> m_chairs{};
    std::array<tagOffer, GAME_PLAYER> m_offers{};
    std::array<bool, GAME_PLAYER> m_bLapsed{};
    BYTE m_cbShowCard = 0;
    WORD m_wShowUser = INVALID_CHAIR;
    // The card being decided.
    BYTE m_cbCard = 0;
    WORD m_wProvider = INVALID_CHAIR;
    CardSource m_source = CardSource::TurnUp;
    tagForced m_forced;
};

// ---- the deal -------------------------------------------------------------------------------------

template <class D, class G, class P, class S>
void CWordCardHand<D, G, P, S>::Start(WORD wBanker, const BYTE cbDeck[FULL_COUNT]) {
    m_chairs = {};
    m_offers = {};
    m_bLapsed = {};
    m_wBanker = wBanker % GAME_PLAYER;
    m_wCurrent = m_wBanker;
    m_cbShowCard = 0;
    m_wShowUser = INVALID_CHAIR;
    Self().OnNewHand();
    std::copy(cbDeck, cbDeck + FULL_COUNT, m_cbWall);

    BYTE cbDealt[GAME_PLAYER][MAX_COUNT] = {};
    BYTE cbAt = 0;
    for (WORD k = 0; k < GAME_PLAYER; ++k) {
        const WORD wChair = static_cast<WORD>((m_wBanker + k) % GAME_PLAYER);
        const BYTE cbCount = k == 0 ? MAX_COUNT : MAX_COUNT - 1;
        std::copy(m_cbWall + cbAt, m_cbWall + cbAt + cbCount, cbDealt[wChair]);
        zipai::TableOfCards(cbDealt[wChair], cbCount, m_chairs[wChair].cbHand);
        cbAt = static_cast<BYTE>(cbAt + cbCount);
    }
    m_cbWallNext = cbAt;
    m_phase = Phase::WaitThrow;
    m_sink.OnDeal(m_wBanker, cbDealt);

    // The opening: what the game lays out of a dealt hand, chair by chair from the banker.
    bool bLaid = false;
    for (WORD k = 0; k < GAME_PLAYER; ++k) {
        const WORD wChair = static_cast<WORD>((m_wBanker + k) % GAME_PLAYER);
        for (BYTE i = 0; i < MAX_INDEX; ++i) {
            const BYTE cbHeld = m_chairs[wChair].cbHand[i];
            const BYTE cbKind = Self().OpeningKind(wChair, cbHeld);
            if (cbKind == 0) continue;
            LaySet(wChair, cbKind, zipai::CardOfIndex(i), cbHeld);
            bLaid = true;
        }
    }
    Self().AfterOpening(bLaid);
    OfferCard(0, m_wBanker, CardSource::Deal);
}

template <class D, class G, class P, class S>
void CWordCardHand<D, G, P, S>::Restore(const tagPosition& position) {
    m_chairs = {};
    m_offers = {};
    m_bLapsed = {};
    m_wBanker = position.wBanker % GAME_PLAYER;
    m_wCurrent = position.wCurrent % GAME_PLAYER;
    m_phase = position.phase == Phase::WaitThrow ? Phase::WaitThrow : Phase::WaitContinue;
    m_cbShowCard = 0;
    m_wShowUser = INVALID_CHAIR;
    Self().OnNewHand();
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

// ---- moves ----------------------------------------------------------------------------------------

template <class D, class G, class P, class S>
const char* CWordCardHand<D, G, P, S>::OutCard(WORD wChair, BYTE cbCard) {
    if (wChair >= GAME_PLAYER) return "no such chair";
    if (m_phase != Phase::WaitThrow || wChair != m_wCurrent) return "throw out of turn";
    if (!zipai::IsValidCard(cbCard)) return "throw of a byte that is no card";
    tagChair& chair = m_chairs[wChair];
    const BYTE cbIndex = zipai::IndexOfCard(cbCard);
    if (chair.cbHand[cbIndex] == 0) return "throw of a card not held";
    if (const char* pszWhy = Self().RefuseThrow(wChair, cbIndex)) return pszWhy;
    --chair.cbHand[cbIndex];
    chair.dwNoChi |= Bit(cbCard);
    chair.dwNoPeng |= Bit(cbCard);
    Self().OnThrow(wChair);
    m_sink.OnOutCard(wChair, cbCard);
    OfferCard(cbCard, wChair, CardSource::Thrown);
    return nullptr;
}

template <class D, class G, class P, class S>
const char* CWordCardHand<D, G, P, S>::Continue(WORD wChair) {
    if (wChair >= GAME_PLAYER) return "no such chair";
    if (m_phase != Phase::WaitContinue || wChair != m_wCurrent) return "continue out of turn";
    const BYTE cbCard = m_cbWall[m_cbWallNext++];
    OfferCard(cbCard, wChair, CardSource::TurnUp);
    return nullptr;
}

template <class D, class G, class P, class S>
const char* CWordCardHand<D, G, P, S>::Operate(WORD wChair, BYTE cbCode, const tagChiChoice& choice) {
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
            if (!TakeChosenChi(cbCopy, m_cbCard, choice, G::CHI_ROW_ORDER, offer.Chi))
                return "chi rows not legal for the hand";
            if (m_chairs[wChair].cbWeaveCount + offer.Chi.cbRowCount > MAX_WEAVE) return G::CHI_BEYOND_WEAVES;
            cbCode = ACK_CHI;
            break;
        }
        default:
            return "unknown operation code";
    }
    offer.bAnswered = true;
    offer.cbAnswer = cbCode;

    // Decided once every chair offered the card has answered. Deciding earlier, as soon as nobody left
    // could outrank the best answer, would leave an answer on its way that the next offer to the same
    // chair could not tell from its own: the record names no card.
    for (WORD c = 0; c < GAME_PLAYER; ++c)
        if (m_offers[c].cbMask != 0 && !m_offers[c].bAnswered) return nullptr;
    Resolve();
    return nullptr;
}

// ---- deciding a card ------------------------------------------------------------------------------

template <class D, class G, class P, class S>
int CWordCardHand<D, G, P, S>::OfferKey(WORD wChair, int nRank) const {
    const int nDistance = (wChair + GAME_PLAYER - m_wProvider) % GAME_PLAYER;
    return nRank * 4 + (3 - nDistance);
}

template <class D, class G, class P, class S>
int CWordCardHand<D, G, P, S>::FindWeave(WORD wChair, BYTE cbCard, BYTE cbKinds) const {
    const tagChair& chair = m_chairs[wChair];
    for (BYTE i = 0; i < chair.cbWeaveCount; ++i)
        if ((chair.Weaves[i].cbKind & cbKinds) && chair.Weaves[i].cbCenter == cbCard) return i;
    return -1;
}

template <class D, class G, class P, class S>
tagForced CWordCardHand<D, G, P, S>::FindForced(BYTE cbCard, WORD wProvider, CardSource source) const {
    if (cbCard == 0 || source == CardSource::Deal) return {};
    const BYTE cbIndex = zipai::IndexOfCard(cbCard);
    for (WORD k = 0; k < GAME_PLAYER; ++k) {
        const WORD c = static_cast<WORD>((wProvider + k) % GAME_PLAYER);
        const bool bOwn = c == wProvider;
        // A thrown card forces nothing on its thrower.
        if (bOwn && source == CardSource::Thrown) continue;
        const tagForced forced =
            Self().ForcedOn(c, cbCard, cbIndex, source, bOwn && source == CardSource::TurnUp);
        if (forced.wChair != INVALID_CHAIR) return forced;
    }
    return {};
}

template <class D, class G, class P, class S>
bool CWordCardHand<D, G, P, S>::ChiOffered(const tagChair& chair, BYTE cbCard) const {
    typename G::tagChiCardInfo options[G::MAX_CHI_INFO];
    const BYTE cbOptions = m_logic.GetActionChiCard(chair.cbHand, cbCard, options);
    if constexpr (!D::CHI_OFFERED_ONLY_WHERE_ROWS_FIT) {
        return cbOptions > 0;
    } else {
        for (BYTE o = 0; o < cbOptions; ++o)
            if (options[o].cbRowCount <= MAX_CHOSEN_ROWS &&
                chair.cbWeaveCount + options[o].cbRowCount <= MAX_WEAVE)
                return true;
        return false;
    }
}

template <class D, class G, class P, class S>
void CWordCardHand<D, G, P, S>::OfferCard(BYTE cbCard, WORD wProvider, CardSource source) {
    m_cbCard = cbCard;
    m_wProvider = wProvider;
    m_source = source;
    m_offers = {};
    m_forced = FindForced(cbCard, wProvider, source);
    const BYTE cbIndex = cbCard != 0 ? zipai::IndexOfCard(cbCard) : 0;
    // A turned-up card that goes straight into a set of the turner's own may be kept from the others.
    const bool bHidden = source == CardSource::TurnUp && Self().IsHiddenTurnUp(cbCard, wProvider);

    bool bAny = false;
    for (WORD k = 0; k < GAME_PLAYER; ++k) {
        const WORD c = static_cast<WORD>((wProvider + k) % GAME_PLAYER);
        tagOffer& offer = m_offers[c];
        if (!(D::HIDDEN_CARD_WON_ONLY_BY_TURNER && bHidden) || c == wProvider)
            offer.Hu = Self().PlanHu(c, cbCard, source, wProvider);
        if (offer.Hu.bHu) offer.cbMask |= ACK_CHIHU;
        // Peng and chi only where no forced move takes the card.
        if (cbCard != 0 && m_forced.wChair == INVALID_CHAIR) {
            const tagChair& chair = m_chairs[c];
            if (c != wProvider && chair.cbHand[cbIndex] == 2 && !(chair.dwNoPeng & Bit(cbCard)) &&
                chair.cbWeaveCount < MAX_WEAVE)
                offer.cbMask |= ACK_PENG;
            const bool bMayChi = source == CardSource::TurnUp ? (c == wProvider || c == Next(wProvider))
                                                              : c == Next(wProvider);
            if (bMayChi && !(chair.dwNoChi & Bit(cbCard)) && chair.cbWeaveCount < MAX_WEAVE &&
                ChiOffered(chair, cbCard))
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
        if (m_offers[c].cbMask == 0) continue;
        m_bLapsed[c] = false;
        m_sink.OnOperateNotify(c, wProvider, cbCard, m_offers[c].cbMask);
    }
}

template <class D, class G, class P, class S>
void CWordCardHand<D, G, P, S>::Resolve() {
    // Rank of an answer: hu above peng above chi; a pass ranks nothing.
    auto rankOf = [](BYTE cbCode) {
        return cbCode == ACK_CHIHU ? 3 : cbCode == ACK_PENG ? 2 : cbCode == ACK_CHI ? 1 : 0;
    };
    WORD wBest = INVALID_CHAIR;
    int nBestKey = -1;
    for (WORD c = 0; c < GAME_PLAYER; ++c) {
        const tagOffer& offer = m_offers[c];
        if (offer.cbMask == 0 || !offer.bAnswered) continue;
        if (rankOf(offer.cbAnswer) == 0) {
            // A refused chi or peng stays refused for the rest of the hand.
            if (m_cbCard != 0 && (offer.cbMask & (ACK_CHI | ACK_CHI_EX)))
                m_chairs[c].dwNoChi |= Bit(m_cbCard);
            if (m_cbCard != 0 && (offer.cbMask & ACK_PENG)) m_chairs[c].dwNoPeng |= Bit(m_cbCard);
            continue;
        }
        const int nKey = OfferKey(c, rankOf(offer.cbAnswer));
        if (nKey > nBestKey) {
            nBestKey = nKey;
            wBest = c;
        }
    }
    const BYTE cbBest = wBest != INVALID_CHAIR ? m_offers[wBest].cbAnswer : ACK_NULL;

    if (cbBest == ACK_CHIHU) {
        Win(wBest);
        return;
    }
    if (m_forced.wChair != INVALID_CHAIR) {
        const tagForced forced = m_forced;
        LaySet(forced.wChair, forced.cbKind, m_cbCard, forced.cbFromHand);
        AfterTake(forced.wChair, forced.cbKind);
        return;
    }
    if (cbBest == ACK_PENG) {
        LaySet(wBest, WEAVE_PENG, m_cbCard, 2);
        AfterTake(wBest, WEAVE_PENG);
        return;
    }
    if (cbBest == ACK_CHI) {
        tagChair& chair = m_chairs[wBest];
        const int nSetsBefore = GetSetCount(wBest);
        const tagChiTaken& taken = m_offers[wBest].Chi;
        for (BYTE r = 0; r < taken.cbRowCount; ++r) {
            bool bOutside = r == 0;
            for (BYTE i = 0; i < 3; ++i) {
                const BYTE cbCard = taken.cbRows[r][i];
                if (bOutside && cbCard == m_cbCard) {
                    bOutside = false;
                    continue;
                }
                --chair.cbHand[zipai::IndexOfCard(cbCard)];
            }
            tagWeaveItem& weave = chair.Weaves[chair.cbWeaveCount++];
            weave = {};
            weave.cbKind = WEAVE_CHI;
            weave.cbCount = 3;
            weave.cbCenter = m_cbCard;
            std::copy(taken.cbRows[r], taken.cbRows[r] + 3, weave.cbCards);
        }
        m_sink.OnChi(wBest, m_cbCard, taken);
        Self().OnLaid(wBest, WEAVE_CHI, nSetsBefore);
        AfterTake(wBest, WEAVE_CHI);
        return;
    }
    // Nobody takes it.
    if (m_source == CardSource::Deal) {
        AfterTake(m_wProvider, 0);
        return;
    }
    tagChair& provider = m_chairs[m_wProvider];
    if (m_cbCard != 0 && provider.cbDiscardCount < FULL_COUNT)
        provider.cbDiscard[provider.cbDiscardCount++] = m_cbCard;
    NextTurn(Next(m_wProvider));
}

template <class D, class G, class P, class S>
void CWordCardHand<D, G, P, S>::LaySet(WORD wChair, BYTE cbKind, BYTE cbCard, BYTE cbFromHand) {
    tagChair& chair = m_chairs[wChair];
    const int nSetsBefore = GetSetCount(wChair);
    if (cbFromHand != 0) {
        chair.cbHand[zipai::IndexOfCard(cbCard)] -= cbFromHand;
        if (chair.cbWeaveCount < MAX_WEAVE)
            chair.Weaves[chair.cbWeaveCount++] = MakeSetWeave<tagWeaveItem>(cbKind, cbCard);
    } else {
        // The fourth card grows the chair's wei or peng.
        const int nAt = FindWeave(wChair, cbCard, WEAVE_WEI | WEAVE_PENG);
        if (nAt >= 0) chair.Weaves[nAt] = MakeSetWeave<tagWeaveItem>(cbKind, cbCard);
    }
    m_sink.OnWeave(wChair, cbKind, cbCard, cbFromHand);
    Self().OnLaid(wChair, cbKind, nSetsBefore);
}

// ---- turns ----------------------------------------------------------------------------------------

template <class D, class G, class P, class S>
void CWordCardHand<D, G, P, S>::AfterTake(WORD wChair, BYTE cbTakenKind) {
    m_offers = {};
    if (Self().MustThrow(wChair, cbTakenKind)) {
        m_phase = Phase::WaitThrow;
        m_wCurrent = wChair;
        m_sink.OnOutCardNotify(wChair, true);
        return;
    }
    NextTurn(Next(wChair));
}

template <class D, class G, class P, class S>
void CWordCardHand<D, G, P, S>::NextTurn(WORD wChair) {
    m_offers = {};
    m_wCurrent = wChair;
    if (m_cbWallNext >= FULL_COUNT) {
        Draw();
        return;
    }
    m_phase = Phase::WaitContinue;
    m_sink.OnOutCardNotify(wChair, false);
}

template <class D, class G, class P, class S>
void CWordCardHand<D, G, P, S>::LapseOpenOffers() {
    if (m_phase != Phase::WaitOperate) return;
    for (WORD c = 0; c < GAME_PLAYER; ++c)
        if (m_offers[c].cbMask != 0 && !m_offers[c].bAnswered) m_bLapsed[c] = true;
}

// ---- the end --------------------------------------------------------------------------------------

template <class D, class G, class P, class S>
void CWordCardHand<D, G, P, S>::Win(WORD wChair) {
    const P plan = m_offers[wChair].Hu;
    m_phase = Phase::Ended;  // the set laid with the winning card is the last record of the hand
    if (plan.cbLayKind != 0) LaySet(wChair, plan.cbLayKind, m_cbCard, plan.cbLayFromHand);
    const bool bSelfDrawn =
        m_source == CardSource::Deal || (m_source == CardSource::TurnUp && m_wProvider == wChair);
    EndWon(wChair, plan, bSelfDrawn);
}

template <class D, class G, class P, class S>
void CWordCardHand<D, G, P, S>::EndWon(WORD wChair, const P& plan, bool bSelfDrawn) {
    Result result;
    result.wWinUser = wChair;
    result.wProvideUser = bSelfDrawn ? wChair : m_wProvider;
    result.Source = m_source;
    result.bSelfDrawn = bSelfDrawn;
    result.cbHuCard = m_cbCard;
    result.nHuXi = plan.nHuXi;
    Self().FillWin(result, plan);
    End(result);
}

template <class D, class G, class P, class S>
void CWordCardHand<D, G, P, S>::Draw() {
    Result result;
    Self().FillDraw(result);
    End(result);
}

template <class D, class G, class P, class S>
void CWordCardHand<D, G, P, S>::End(const Result& result) {
    m_offers = {};
    m_phase = Phase::Ended;
    m_wCurrent = INVALID_CHAIR;
    m_sink.OnHandEnd(result);
}

}  // namespace backend::wordcard
