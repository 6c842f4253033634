// One hand of PaoHuZi as the server plays it: the word-card core (CWordCardHand: the deal, throws and
// turn-ups, offers and their priorities, answers, chi with its bi rows, turns, the end) with PaoHuZi's
// rules plugged in: the ti of the deal, the kan that is never thrown from, the forced ti / pao / wei
// and what a turned-up card hides, the hu with its hu-xi thresholds, red and black hands, tun and fan,
// when a chair throws after taking, and the wall left at the end. The room (rounds, banker, totals,
// the vote) lives in the handler.
#pragma once

#include "backend/game/paohuzi/PaoHuZiGame.h"
#include "backend/game/wordcard/WordCardHand.h"

namespace backend::paohuzi {

using NS_PaoHuZ::FULL_COUNT;
using NS_PaoHuZ::GAME_PLAYER;
using NS_PaoHuZ::MAX_CHI_ROW;
using NS_PaoHuZ::MAX_COUNT;
using NS_PaoHuZ::MAX_INDEX;
using NS_PaoHuZ::MAX_WEAVE;
using NS_PaoHuZ::tagHuCardInfo;
using NS_PaoHuZ::tagWeaveItem;
using wordcard::CardSource;
using wordcard::ChiKindOfRow;
using wordcard::tagChiChoice;
using wordcard::tagChiTaken;

// The end of a hand, won or drawn.
struct tagHandResult : wordcard::tagHandOutcome {
    BYTE cbHuType = 0;
    int nTun = 0;
    tagHuCardInfo HuInfo{};  // the winner's hand weaves and pair
    BYTE cbLeftCount = 0;
    BYTE cbLeftCard[NS_PaoHuZ::MAX_LEFT_CARD] = {};  // the wall, next card first
};

class IPaoHuZiHandSink : public wordcard::IHandSink<PaoHuZiGame, tagHandResult> {};

// How the chair would win on the card, and the four of a kind (or wei) the win lays out first.
struct tagHuPlan : wordcard::tagHuLay {
    tagHuCardInfo Info{};
    BYTE cbHuType = 0;
};

class CPaoHuZiHand : public wordcard::CWordCardHand<CPaoHuZiHand, PaoHuZiGame, tagHuPlan, IPaoHuZiHandSink> {
    using Core = wordcard::CWordCardHand<CPaoHuZiHand, PaoHuZiGame, tagHuPlan, IPaoHuZiHandSink>;
    friend Core;

public:
    explicit CPaoHuZiHand(IPaoHuZiHandSink& sink) : Core(sink) {}

    int GetTableHuXi(WORD wChair) const;

private:
    // What a card turned up onto the turner's own wei or kan becomes nobody else sees, nor wins on.
    static constexpr bool HIDDEN_CARD_WON_ONLY_BY_TURNER = true;
    // A chi is offered whenever the hand has an option; its rows meet the weave limit when answered.
    static constexpr bool CHI_OFFERED_ONLY_WHERE_ROWS_FIT = false;

    const char* RefuseThrow(WORD wChair, BYTE cbIndex) const;
    wordcard::tagForced ForcedOn(WORD wChair, BYTE cbCard, BYTE cbIndex, CardSource source,
                                 bool bOwnTurnUp) const;
    bool IsHiddenTurnUp(BYTE cbCard, WORD wProvider) const;
    tagHuPlan PlanHu(WORD wChair, BYTE cbCard, CardSource source, WORD wProvider) const;
    bool MustThrow(WORD wChair, BYTE cbTakenKind) const;
    void FillWin(tagHandResult& result, const tagHuPlan& plan) const;
    void FillDraw(tagHandResult& result) const;
};

}  // namespace backend::paohuzi

// The core is compiled once, with the game's rules, in the game's own source file.
namespace backend::wordcard {
extern template class CWordCardHand<paohuzi::CPaoHuZiHand, paohuzi::PaoHuZiGame, paohuzi::tagHuPlan,
                                    paohuzi::IPaoHuZiHandSink>;
}  // namespace backend::wordcard
