// One hand of PengHuZi as the server plays it: the deal (15 to the banker, 14 to the others, 23 in the
// wall), the opening that lays out every ti long and kan, throws and turn-ups, who may take a card and
// how, the answers and their priorities, the forced ti / pao / sao, the hu with its hu kinds, the
// wu-fu declaration, the sets that make san da, si qing and the jin-bao, and the draw. It knows
// nothing of the wire or the table: moves come in as calls that answer why they were refused (nullptr
// when accepted), and what happened goes out through IPengHuZiHandSink in the order the players must
// learn it. The room (rounds, banker, totals, the vote) lives in the handler.
#pragma once

#include <array>

#include "backend/game/penghuzi/PengHuZiChi.h"
#include "backend/game/penghuzi/PengHuZiHuXi.h"
#include "zipai/penghuzi/CMD_PengHuZi.h"

namespace backend::penghuzi {

using NS_PengHuZi::DEAL_COUNT;
using NS_PengHuZi::FULL_COUNT;
using NS_PengHuZi::GAME_PLAYER;
using NS_PengHuZi::HU_KIND_COUNT;
using NS_PengHuZi::MAX_COUNT;

// Where the card being decided came from.
enum class CardSource : BYTE { Deal, TurnUp, Thrown };

// The end of a hand, won or drawn.
struct tagHandResult {
    WORD wWinUser = INVALID_CHAIR;  // INVALID_CHAIR: drawn
    WORD wProvideUser =
        INVALID_CHAIR;  // who turned up or threw the winning card (the winner when self-drawn)
    CardSource Source = CardSource::TurnUp;
    bool bSelfDrawn = false;
    BYTE cbHuCard = 0;
    BYTE cbHuKind[HU_KIND_COUNT] = {};
    int nHuXi = 0;        // the table's and the hand's together
    int nFan = 0;         // self-drawn doubling included
    tagHandSplit Hand{};  // the winner's hand cards as weaves, and the pair
};

class IPengHuZiHandSink {
public:
    virtual ~IPengHuZiHandSink() = default;
    // Each chair's dealt cards (the banker's 15th slot used, the others' 0).
    virtual void OnDeal(WORD wBanker, const BYTE cbCards[GAME_PLAYER][MAX_COUNT]) = 0;
    // Ti, pao, wei or peng (kind WEAVE_*) of the card by the chair; cbFromHand cards left the hand.
    virtual void OnWeave(WORD wChair, BYTE cbWeaveKind, BYTE cbCard, BYTE cbFromHand) = 0;
    virtual void OnChi(WORD wChair, BYTE cbCard, const tagChiTaken& taken) = 0;
    virtual void OnOperateNotify(WORD wChair, WORD wProvider, BYTE cbCard, BYTE cbMask) = 0;
    virtual void OnOutCardNotify(WORD wChair, bool bMayThrow) = 0;
    virtual void OnOutCard(WORD wChair, BYTE cbCard) = 0;
    virtual void OnSendCard(WORD wChair, BYTE cbCard, bool bShown) = 0;
    // The weaves on the table changed (the hu-xi with them).
    virtual void OnHuXiChanged() = 0;
    // The chair made its fourth set: the jin-bao.
    virtual void OnJinBao(WORD wChair) = 0;
    virtual void OnHandEnd(const tagHandResult& result) = 0;
};

class CPengHuZiHand {
public:
    enum class Phase : BYTE { Idle, WaitThrow, WaitContinue, WaitOperate, Ended };

    // A position to play on from, for tests: hands, weaves, the wall still to turn up (next card
    // first), whose turn and whether that chair is to throw (WaitThrow) or to turn up (WaitContinue).
    struct tagPosition {
        WORD wBanker = 0;
        WORD wCurrent = 0;
        Phase phase = Phase::WaitContinue;
        BYTE cbHand[GAME_PLAYER][MAX_INDEX] = {};
        tagWeaveItem Weaves[GAME_PLAYER][MAX_WEAVE] = {};
        BYTE cbWeaveCount[GAME_PLAYER] = {};
        BYTE cbWall[FULL_COUNT] = {};
        BYTE cbWallCount = 0;
        bool bBankerThrown = true;         // false: the next throw of the banker is his first
        BYTE cbDealtTi[GAME_PLAYER] = {};  // ti long laid out at the opening
    };

    explicit CPengHuZiHand(IPengHuZiHandSink& sink);

    // Deals from the deck (the banker's 15 first, then 14 for each next chair, the rest the wall),
    // lays out the opening and plays up to the first decision.
    void Start(WORD wBanker, const BYTE cbDeck[FULL_COUNT]);
    // Plays on from the position; nothing is sent.
    void Restore(const tagPosition& position);

    // The moves of a chair; nullptr when applied, else why not (nothing changed).
    const char* OutCard(WORD wChair, BYTE cbCard);
    const char* Operate(WORD wChair, BYTE cbOperateCode, const tagChiChoice& choice);
    const char* Continue(WORD wChair);
    const char* DeclareWuFu(WORD wChair);
    // An answer the chair owed to an offer that a wu-fu ended before it came: a client may still send it.
    bool IsLateAnswer(WORD wChair) const { return wChair < GAME_PLAYER && m_bLapsed[wChair]; }
    void DropLateAnswer(WORD wChair) {
        if (wChair < GAME_PLAYER) m_bLapsed[wChair] = false;
    }

    Phase GetPhase() const { return m_phase; }
    bool IsPlaying() const { return m_phase != Phase::Idle && m_phase != Phase::Ended; }
    WORD GetBanker() const { return m_wBanker; }
    WORD GetCurrentUser() const { return m_wCurrent; }
    BYTE GetLeftCount() const { return static_cast<BYTE>(FULL_COUNT - m_cbWallNext); }
    BYTE GetShowCard() const { return m_cbShowCard; }
    WORD GetShowUser() const { return m_wShowUser; }
    using HandTable = BYTE[MAX_INDEX];
    const HandTable& GetHandIndex(WORD wChair) const { return m_chairs[wChair].cbHand; }
    BYTE GetWeaveCount(WORD wChair) const { return m_chairs[wChair].cbWeaveCount; }
    const tagWeaveItem* GetWeaves(WORD wChair) const { return m_chairs[wChair].Weaves; }
    BYTE GetDiscardCount(WORD wChair) const { return m_chairs[wChair].cbDiscardCount; }
    const BYTE* GetDiscards(WORD wChair) const { return m_chairs[wChair].cbDiscard; }
    BYTE GetOfferMask(WORD wChair) const {
        return m_phase == Phase::WaitOperate ? m_offers[wChair].cbMask : 0;
    }
    bool HasAnswered(WORD wChair) const { return m_offers[wChair].bAnswered; }
    int GetTableHuXi(WORD wChair) const;
    int GetSetCount(WORD wChair) const;
    // Wu-fu may be declared now: four sets of wei and peng, no ti or pao, a pair in the hand, and the
    // chair has not thrown since the sao, kan or peng that made the fourth set.
    bool IsWuFuOnOffer(WORD wChair) const;

private:
    struct tagChair {
        BYTE cbHand[MAX_INDEX] = {};
        tagWeaveItem Weaves[MAX_WEAVE] = {};
        BYTE cbWeaveCount = 0;
        BYTE cbDiscard[FULL_COUNT] = {};
        BYTE cbDiscardCount = 0;
        DWORD dwNoChi = 0;   // bit per card index: may not chi it any more this hand
        DWORD dwNoPeng = 0;  // bit per card index: may not peng it any more this hand
        BYTE cbDealtTi = 0;  // ti long laid out at the opening (two: shuang long)
        bool bWuFuOpen = false;
    };
    // How the chair would win on the card, and the set the win lays out first.
    struct tagHuPlan {
        bool bHu = false;
        BYTE cbLayKind = 0;      // WEAVE_TI, WEAVE_PAO, WEAVE_WEI or WEAVE_PENG laid with the card, 0 none
        BYTE cbLayFromHand = 0;  // hand cards the set takes (2 for sao and peng, 0 when a weave grows)
        tagHandSplit Hand{};
        int nHuXi = 0;
        BYTE cbHuKind[HU_KIND_COUNT] = {};
    };
    struct tagForced {
        WORD wChair = INVALID_CHAIR;
        BYTE cbKind = 0;      // WEAVE_TI, WEAVE_PAO or WEAVE_WEI
        BYTE cbFromHand = 0;  // 2 for a sao, 0 when a weave on the table grows
    };
    struct tagOffer {
        BYTE cbMask = 0;
        bool bAnswered = false;
        BYTE cbAnswer = 0;
        tagChiTaken Chi;
        tagHuPlan Hu;
    };

    void OfferCard(BYTE cbCard, WORD wProvider, CardSource source);
    void Resolve();
    void ApplyForced(const tagForced& forced);
    void LaySet(WORD wChair, BYTE cbKind, BYTE cbCard, BYTE cbFromHand);
    int FindWeave(WORD wChair, BYTE cbCard, BYTE cbKinds) const;
    void AfterTake(WORD wChair, bool bThrow);
    void NextTurn(WORD wChair);
    void TurnUp(WORD wChair);
    void Win(WORD wChair);
    void EndWon(WORD wChair, const tagHuPlan& plan, bool bSelfDrawn);
    void Draw();
    void Discard(WORD wChair, BYTE cbCard);
    void LapseOpenOffers();
    bool WuFuShape(WORD wChair) const;
    tagHuPlan PlanHu(WORD wChair, BYTE cbCard, CardSource source, WORD wProvider) const;
    tagForced FindForced(BYTE cbCard, WORD wProvider, CardSource source) const;
    int OfferKey(WORD wChair, int nRank) const;

    IPengHuZiHandSink& m_sink;
    NS_PengHuZi::PengHuZiLogic m_logic;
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
    bool m_bBankerThrown = false;
    bool m_bFirstThrow = false;  // the card being decided is the banker's first throw
    BYTE m_cbCard = 0;
    WORD m_wProvider = INVALID_CHAIR;
    CardSource m_source = CardSource::TurnUp;
    tagForced m_forced;
};

}  // namespace backend::penghuzi
