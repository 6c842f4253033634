// The rules tests' fixture, for the hand of either game (CPaoHuZiHand, CPengHuZiHand): a position
// written as text (each chair's hand and weaves, "peng s5 wei b2", the wall), the hand restored to
// it, and every event the hand sends read back as one line of text ("up 0 s4; offer 1 s4 chi;
// chi 1 s4 | s4 s5 s6; throw 1").
#pragma once

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "backend/game/wordcard/WordCardHand.h"
#include "tests/backend/CardText.h"

namespace hand_test {

using namespace card_text;
namespace wc = backend::wordcard;

inline const char* KindName(BYTE cbKind) {
    switch (cbKind) {
        case wc::WEAVE_TI:
            return "ti";
        case wc::WEAVE_PAO:
            return "pao";
        case wc::WEAVE_WEI:
            return "wei";
        case wc::WEAVE_PENG:
            return "peng";
        default:
            return "?";
    }
}

// Every event of the sink as one line; the end's result kept.
template <class Sink>
class CRecorder : public Sink {
public:
    using Game = typename Sink::Game;
    std::vector<std::string> lines;
    typename Sink::Result result;
    bool bEnded = false;

    void OnDeal(WORD wBanker, const BYTE[Game::GAME_PLAYER][Game::MAX_COUNT]) override {
        lines.push_back("deal " + std::to_string(wBanker));
    }
    void OnWeave(WORD c, BYTE cbKind, BYTE cbCard, BYTE cbFromHand) override {
        lines.push_back(std::string(KindName(cbKind)) + " " + std::to_string(c) + " " + Name(cbCard) + " " +
                        std::to_string(cbFromHand));
    }
    void OnChi(WORD c, BYTE cbCard, const wc::tagChiTaken& taken) override {
        std::string line = "chi " + std::to_string(c) + " " + Name(cbCard);
        for (BYTE r = 0; r < taken.cbRowCount; ++r) {
            line += " |";
            for (BYTE i = 0; i < 3; ++i)
                line += " " + Name(taken.cbRows[r][i]);
        }
        lines.push_back(line);
    }
    void OnOperateNotify(WORD c, WORD, BYTE cbCard, BYTE cbMask) override {
        std::string line = "offer " + std::to_string(c) + " " + (cbCard ? Name(cbCard) : "-");
        if (cbMask & wc::ACK_CHIHU) line += " hu";
        if (cbMask & wc::ACK_PENG) line += " peng";
        if (cbMask & wc::ACK_CHI) line += " chi";
        lines.push_back(line);
    }
    void OnOutCardNotify(WORD c, bool bMayThrow) override {
        lines.push_back((bMayThrow ? "throw " : "turn ") + std::to_string(c));
    }
    void OnOutCard(WORD c, BYTE cbCard) override {
        lines.push_back("out " + std::to_string(c) + " " + Name(cbCard));
    }
    void OnSendCard(WORD c, BYTE cbCard, bool bShown) override {
        lines.push_back("up " + std::to_string(c) + " " + Name(cbCard) + (bShown ? "" : " hidden"));
    }
    void OnHandEnd(const typename Sink::Result& r) override {
        result = r;
        bEnded = true;
        lines.push_back(r.wWinUser == INVALID_CHAIR ? "draw" : "hu " + std::to_string(r.wWinUser));
    }
    std::string Text() const {
        std::string text;
        for (const std::string& line : lines)
            text += (text.empty() ? "" : "; ") + line;
        return text;
    }
};

// A position written as text. The last two fields are PengHuZi's (its hu kinds look at them).
template <class Hand>
struct tagSetup {
    std::string hands[Hand::GAME_PLAYER];
    std::string weaves[Hand::GAME_PLAYER];
    std::string wall = "b10";
    WORD wCurrent = 0;
    typename Hand::Phase phase = Hand::Phase::WaitContinue;
    WORD wBanker = 0;
    bool bBankerThrown = true;               // false: the banker's next throw is his first
    BYTE cbDealtTi[Hand::GAME_PLAYER] = {};  // ti long laid out at the opening
};

template <class Hand>
typename Hand::tagWeaveItem Weave(const std::string& kind, BYTE cbCard) {
    const BYTE cbKind = kind == "ti"    ? wc::WEAVE_TI
                        : kind == "pao" ? wc::WEAVE_PAO
                        : kind == "wei" ? wc::WEAVE_WEI
                                        : wc::WEAVE_PENG;
    return wc::MakeSetWeave<typename Hand::tagWeaveItem>(cbKind, cbCard);
}

template <class Hand>
typename Hand::tagPosition Position(const tagSetup<Hand>& setup) {
    typename Hand::tagPosition p;
    p.wBanker = setup.wBanker;
    p.wCurrent = setup.wCurrent;
    p.phase = setup.phase;
    for (WORD c = 0; c < Hand::GAME_PLAYER; ++c) {
        CountInto(setup.hands[c], p.cbHand[c]);
        std::istringstream in(setup.weaves[c]);
        for (std::string kind, card; in >> kind >> card;)
            p.Weaves[c][p.cbWeaveCount[c]++] = Weave<Hand>(kind, Card(card));
    }
    if constexpr (requires { p.bBankerThrown; }) {
        p.bBankerThrown = setup.bBankerThrown;
        std::copy(setup.cbDealtTi, setup.cbDealtTi + Hand::GAME_PLAYER, p.cbDealtTi);
    }
    const std::vector<BYTE> wall = Cards(setup.wall);
    std::copy(wall.begin(), wall.end(), p.cbWall);
    p.cbWallCount = static_cast<BYTE>(wall.size());
    return p;
}

// The cards a hand in play holds somewhere: hands, weaves, discards, the wall, and the card being
// decided. Always the whole deck.
template <class Hand>
int CardsAccountedFor(const Hand& hand) {
    int nCards = hand.GetLeftCount();
    for (WORD c = 0; c < Hand::GAME_PLAYER; ++c) {
        for (BYTE i = 0; i < wc::MAX_INDEX; ++i)
            nCards += hand.GetHandIndex(c)[i];
        nCards += hand.GetDiscardCount(c);
        for (BYTE w = 0; w < hand.GetWeaveCount(c); ++w)
            nCards += hand.GetWeaves(c)[w].cbCount;
    }
    if (hand.GetPhase() == Hand::Phase::WaitOperate && hand.GetShowCard() != 0) ++nCards;
    return nCards;
}

template <class Hand, class Recorder>
struct CHandFixture {
    Recorder rec;
    Hand hand{rec};
    explicit CHandFixture(const tagSetup<Hand>& setup) { hand.Restore(Position(setup)); }
    // The current chair turns up (WaitContinue) or throws the card (WaitThrow).
    void Play(const std::string& card) {
        if (hand.GetPhase() == Hand::Phase::WaitThrow) {
            ASSERT_EQ(hand.OutCard(hand.GetCurrentUser(), Card(card)), nullptr);
        } else {
            ASSERT_EQ(hand.Continue(hand.GetCurrentUser()), nullptr);
        }
    }
};

}  // namespace hand_test
