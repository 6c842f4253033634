// One hand of PaoHuZi as the server plays it: the deal, the ti of the deal, throws and turn-ups, who
// may take a card and how, the answers and their priorities, the forced ti / pao / wei, the hu and
// the draw. It knows nothing of the wire or the table: moves come in as calls that answer why they
// were refused (nullptr when accepted), and what happened goes out through IPaoHuZiHandSink in the
// order the players must learn it. The room (rounds, banker, totals, the vote) lives in the handler.
#pragma once

#include <array>

#include "backend/game/paohuzi/PaoHuZiChi.h"
#include "zipai/paohuzi/CMD_PaoHuZ.h"

namespace backend::paohuzi {

using NS_PaoHuZ::FULL_COUNT;
using NS_PaoHuZ::GAME_PLAYER;
using NS_PaoHuZ::MAX_COUNT;
using NS_PaoHuZ::MAX_WEAVE;
using NS_PaoHuZ::tagHuCardInfo;
using NS_PaoHuZ::tagWeaveItem;

// Where the card being decided came from.
enum class CardSource : BYTE { Deal, TurnUp, Thrown };

// The end of a hand, won or drawn.
struct tagHandResult {
    WORD wWinUser = INVALID_CHAIR;      // INVALID_CHAIR: drawn
    WORD wProvideUser = INVALID_CHAIR;  // who turned up or threw the winning card (the winner when self-drawn)
    CardSource Source = CardSource::TurnUp;
    bool bSelfDrawn = false;
    BYTE cbHuCard = 0;
    BYTE cbHuType = 0;
    int nHuXi = 0;  // the table's and the hand's together
    int nTun = 0;
    int nFan = 0;
    tagHuCardInfo HuInfo{};  // the winner's hand weaves and pair
    BYTE cbLeftCount = 0;
    BYTE cbLeftCard[NS_PaoHuZ::MAX_LEFT_CARD] = {};  // the wall, next card first
};

class IPaoHuZiHandSink {
public:
    virtual ~IPaoHuZiHandSink() = default;
    // Each chair's dealt cards (the banker's 21st slot used, the others' 0).
    virtual void OnDeal(WORD wBanker, const BYTE cbCards[GAME_PLAYER][MAX_COUNT]) = 0;
    // Ti, pao, wei or peng (kind WEAVE_*) of the card by the chair; cbFromHand cards left the hand.
    virtual void OnWeave(WORD wChair, BYTE cbWeaveKind, BYTE cbCard, BYTE cbFromHand) = 0;
    virtual void OnChi(WORD wChair, BYTE cbCard, const tagChiTaken& taken) = 0;
    virtual void OnOperateNotify(WORD wChair, WORD wProvider, BYTE cbCard, BYTE cbMask) = 0;
    virtual void OnOutCardNotify(WORD wChair, bool bMayThrow) = 0;
    virtual void OnOutCard(WORD wChair, BYTE cbCard) = 0;
    virtual void OnSendCard(WORD wChair, BYTE cbCard, bool bShown) = 0;
    virtual void OnHandEnd(const tagHandResult& result) = 0;
};

class CPaoHuZiHand {
public:
    enum class Phase : BYTE { Idle, WaitThrow, WaitContinue, WaitOperate, Ended };

    // A position to play on from: hands, weaves, the wall still to turn up (next card first), whose turn
    // and whether that chair is to throw (WaitThrow) or to turn up (WaitContinue). For replays and tests.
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

    explicit CPaoHuZiHand(IPaoHuZiHandSink& sink);

    // Deals from the deck (the banker's 21 first, then 20 for each next chair, the rest the wall) and
    // plays up to the first decision.
    void Start(WORD wBanker, const BYTE cbDeck[FULL_COUNT]);

    // Plays on from the position; nothing is sent.
    void Restore(const tagPosition& position);

    // The moves of a chair; nullptr when applied, else why not (nothing changed). A card offered to
    // several chairs is decided when the last of them has answered.
    const char* OutCard(WORD wChair, BYTE cbCard);
    const char* Operate(WORD wChair, BYTE cbOperateCode, const tagChiChoice& choice);
    const char* Continue(WORD wChair);

    Phase GetPhase() const { return m_phase; }
    WORD GetBanker() const { return m_wBanker; }
    WORD GetCurrentUser() const { return m_wCurrent; }
    BYTE GetLeftCount() const { return static_cast<BYTE>(FULL_COUNT - m_cbWallNext); }
    // The card being decided (or just thrown or turned up) and who showed it; 0 / INVALID_CHAIR none.
    BYTE GetShowCard() const { return m_cbShowCard; }
    WORD GetShowUser() const { return m_wShowUser; }
    const BYTE* GetHandIndex(WORD wChair) const { return m_chairs[wChair].cbHand; }
    BYTE GetWeaveCount(WORD wChair) const { return m_chairs[wChair].cbWeaveCount; }
    const tagWeaveItem* GetWeaves(WORD wChair) const { return m_chairs[wChair].Weaves; }
    BYTE GetDiscardCount(WORD wChair) const { return m_chairs[wChair].cbDiscardCount; }
    const BYTE* GetDiscards(WORD wChair) const { return m_chairs[wChair].cbDiscard; }
    // The chair's open offer: its mask (0 none) and whether it answered.
    BYTE GetOfferMask(WORD wChair) const { return m_phase == Phase::WaitOperate ? m_offers[wChair].cbMask : 0; }
    bool HasAnswered(WORD wChair) const { return m_offers[wChair].bAnswered; }
    int GetTableHuXi(WORD wChair) const;

private:
    struct tagChair {
        BYTE cbHand[MAX_INDEX] = {};
        tagWeaveItem Weaves[MAX_WEAVE] = {};
        BYTE cbWeaveCount = 0;
        BYTE cbDiscard[FULL_COUNT] = {};
        BYTE cbDiscardCount = 0;
        DWORD dwNoChi = 0;   // bit per card index: may not chi it any more this hand
        DWORD dwNoPeng = 0;  // bit per card index: may not peng it any more this hand
    };
    // How the chair would win on the card, and the four of a kind the win lays out first.
    struct tagHuPlan {
        bool bHu = false;
        BYTE cbLayKind = 0;      // WEAVE_TI or WEAVE_PAO laid with the card, 0 none
        BYTE cbLayFromHand = 0;  // hand cards that four takes (3 for a kan, 0 for a weave on the table)
        tagHuCardInfo Info{};
        int nHuXi = 0;
        BYTE cbHuType = 0;
    };
    struct tagForced {
        WORD wChair = INVALID_CHAIR;
        BYTE cbKind = 0;      // WEAVE_TI, WEAVE_PAO or WEAVE_WEI
        BYTE cbFromHand = 0;  // 3 or 2 from the hand, 0 when a weave on the table grows
    };
    struct tagOffer {
        BYTE cbMask = 0;
        bool bAnswered = false;
        BYTE cbAnswer = 0;
        tagChiTaken Chi;  // the chosen rows, checked on the answer
        tagHuPlan Hu;
    };

    void OfferCard(BYTE cbCard, WORD wProvider, CardSource source);
    void Resolve();
    void ApplyForced(const tagForced& forced);
    void AddWeave(WORD wChair, BYTE cbKind, BYTE cbCard);
    // Grows the chair's wei or peng of the card into a four; false when it has none.
    bool GrowWeave(WORD wChair, BYTE cbCard, BYTE cbFromKinds, BYTE cbNewKind);
    int FindWeave(WORD wChair, BYTE cbCard, BYTE cbKinds) const;
    void AfterTake(WORD wChair);
    bool MustThrow(WORD wChair) const;
    void NextTurn(WORD wChair);
    void TurnUp(WORD wChair);
    void Win(WORD wChair);
    void Draw();
    void Discard(WORD wChair, BYTE cbCard);
    tagHuPlan PlanHu(WORD wChair, BYTE cbCard, CardSource source, WORD wProvider) const;
    tagForced FindForced(BYTE cbCard, WORD wProvider, CardSource source) const;
    // Priority of a rank (hu 3, peng 2, chi 1) at the chair: the nearer chair wins among equals.
    int OfferKey(WORD wChair, int nRank) const;
    void FillLeft(tagHandResult& result) const;

    IPaoHuZiHandSink& m_sink;
    NS_PaoHuZ::CGameLogic m_logic;
    Phase m_phase = Phase::Idle;
    WORD m_wBanker = 0;
    WORD m_wCurrent = INVALID_CHAIR;
    BYTE m_cbWall[FULL_COUNT] = {};
    BYTE m_cbWallNext = FULL_COUNT;
    std::array<tagChair, GAME_PLAYER> m_chairs{};
    std::array<tagOffer, GAME_PLAYER> m_offers{};
    BYTE m_cbShowCard = 0;
    WORD m_wShowUser = INVALID_CHAIR;
    // The card being decided.
    BYTE m_cbCard = 0;
    WORD m_wProvider = INVALID_CHAIR;
    CardSource m_source = CardSource::TurnUp;
    tagForced m_forced;
};

}  // namespace backend::paohuzi
