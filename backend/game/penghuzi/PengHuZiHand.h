// One hand of PengHuZi as the server plays it: the word-card core (CWordCardHand: the deal, throws and
// turn-ups, offers and their priorities, answers, chi with its bi rows, turns, the end) with PengHuZi's
// rules plugged in: the opening that lays out every ti long and kan, the forced ti / pao / sao and what
// a turned-up card hides, the hu with its hu kinds (di hu on the banker's first throw, seven pairs,
// shuang long...), the wu-fu declaration, the sets that make san da, si qing and the jin-bao, and when
// a chair throws after taking. The room (rounds, banker, totals, the vote) lives in the handler.
#pragma once

#include <array>

#include "backend/game/penghuzi/PengHuZiGame.h"
#include "backend/game/penghuzi/PengHuZiHuXi.h"
#include "backend/game/wordcard/WordCardHand.h"

namespace backend::penghuzi {

using NS_PengHuZi::DEAL_COUNT;
using NS_PengHuZi::FULL_COUNT;
using NS_PengHuZi::GAME_PLAYER;
using NS_PengHuZi::HU_KIND_COUNT;
using NS_PengHuZi::MAX_COUNT;
using wordcard::CardSource;
using wordcard::ChiKindOfRow;
using wordcard::MAX_CHOSEN_ROWS;
using wordcard::tagChiChoice;
using wordcard::tagChiTaken;

// The end of a hand, won or drawn (nFan with the self-drawn doubling).
struct tagHandResult : wordcard::tagHandOutcome {
    BYTE cbHuKind[HU_KIND_COUNT] = {};
    tagHandSplit Hand{};  // the winner's hand cards as weaves, and the pair
};

class IPengHuZiHandSink : public wordcard::IHandSink<PengHuZiGame, tagHandResult> {
public:
    // The weaves on the table changed (the hu-xi with them).
    virtual void OnHuXiChanged() = 0;
    // The chair made its fourth set: the jin-bao.
    virtual void OnJinBao(WORD wChair) = 0;
};

// How the chair would win on the card, and the set the win lays out first.
struct tagHuPlan : wordcard::tagHuLay {
    tagHandSplit Hand{};
    BYTE cbHuKind[HU_KIND_COUNT] = {};
};

class CPengHuZiHand
    : public wordcard::CWordCardHand<CPengHuZiHand, PengHuZiGame, tagHuPlan, IPengHuZiHandSink> {
    using Core = wordcard::CWordCardHand<CPengHuZiHand, PengHuZiGame, tagHuPlan, IPengHuZiHandSink>;
    friend Core;

public:
    // A position to play on from, for tests: the core's, with the state of PengHuZi's hu kinds.
    struct tagPosition : Core::tagPosition {
        bool bBankerThrown = true;         // false: the next throw of the banker is his first
        BYTE cbDealtTi[GAME_PLAYER] = {};  // ti long laid out at the opening
    };

    explicit CPengHuZiHand(IPengHuZiHandSink& sink) : Core(sink) {}

    void Restore(const tagPosition& position);
    const char* DeclareWuFu(WORD wChair);

    int GetTableHuXi(WORD wChair) const;
    // Wu-fu may be declared now: four sets of wei and peng, no ti or pao, a pair in the hand, and the
    // chair has not thrown since the sao, kan or peng that made the fourth set.
    bool IsWuFuOnOffer(WORD wChair) const;

private:
    // Anybody may win on a card the turner lays unseen.
    static constexpr bool HIDDEN_CARD_WON_ONLY_BY_TURNER = false;
    // A chi is offered only when one of its options fits the rows a client names and the weave limit.
    static constexpr bool CHI_OFFERED_ONLY_WHERE_ROWS_FIT = true;

    BYTE OpeningKind(WORD wChair, BYTE cbHeld);
    void AfterOpening(bool bLaid);
    void OnNewHand();
    void OnThrow(WORD wChair);
    void OnLaid(WORD wChair, BYTE cbKind, int nSetsBefore);
    wordcard::tagForced ForcedOn(WORD wChair, BYTE cbCard, BYTE cbIndex, CardSource source,
                                 bool bOwnTurnUp) const;
    bool IsHiddenTurnUp(BYTE cbCard, WORD wProvider) const;
    tagHuPlan PlanHu(WORD wChair, BYTE cbCard, CardSource source, WORD wProvider) const;
    bool MustThrow(WORD wChair, BYTE cbTakenKind) const;
    void FillWin(tagHandResult& result, const tagHuPlan& plan) const;
    bool WuFuShape(WORD wChair) const;

    std::array<BYTE, GAME_PLAYER> m_cbDealtTi{};  // ti long laid out at the opening (two: shuang long)
    std::array<bool, GAME_PLAYER> m_bWuFuOpen{};
    bool m_bBankerThrown = false;
    bool m_bFirstThrow = false;  // the last throw was the banker's first (a di hu may be won on it)
};

}  // namespace backend::penghuzi

// The core is compiled once, with the game's rules, in the game's own source file.
namespace backend::wordcard {
extern template class CWordCardHand<penghuzi::CPengHuZiHand, penghuzi::PengHuZiGame, penghuzi::tagHuPlan,
                                    penghuzi::IPengHuZiHandSink>;
}  // namespace backend::wordcard
