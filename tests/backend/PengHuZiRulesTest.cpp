// The PengHuZi rule engine, situation by situation: hu-xi per weave and the split of a winning hand,
// who may take a card and how, priorities, every hu kind with its fan, wu-fu and the jin-bao, the
// deal and the opening, the draw and scores (the banker rule is the word-card core's, WordCardTest).
// Positions are set up directly; every event the hand sends is read back as one line of text
// (HandFixture.h).
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "backend/game/penghuzi/PengHuZiBot.h"
#include "backend/game/penghuzi/PengHuZiHand.h"
#include "backend/game/penghuzi/PengHuZiScore.h"
#include "tests/backend/HandFixture.h"

namespace {

using namespace backend::penghuzi;
using namespace NS_PengHuZi;
using Phase = CPengHuZiHand::Phase;

using namespace card_text;

std::string Flags(const BYTE cbHuKind[HU_KIND_COUNT]) {
    std::string text;
    for (BYTE k = 0; k < HU_KIND_COUNT; ++k)
        if (cbHuKind[k]) text += (text.empty() ? "" : " ") + std::to_string(k);
    return text;
}

// The hand's events as text, and PengHuZi's own two: the hu-xi counted, the jin-bao as a line.
class CRecorder : public hand_test::CRecorder<IPengHuZiHandSink> {
public:
    int nHuXiChanges = 0;
    void OnHuXiChanged() override { ++nHuXiChanges; }
    void OnJinBao(WORD c) override { lines.push_back("jinbao " + std::to_string(c)); }
};
using tagSetup = hand_test::tagSetup<CPengHuZiHand>;
using CHandFixture = hand_test::CHandFixture<CPengHuZiHand, CRecorder>;

tagWeaveItem Weave(const std::string& kind, BYTE cbCard) {
    return hand_test::Weave<CPengHuZiHand>(kind, cbCard);
}

tagChiChoice Chi(BYTE a, BYTE b = 0, BYTE c = 0) {
    tagChiChoice choice;
    choice.cbKinds[0] = a;
    choice.cbKinds[1] = b;
    choice.cbKinds[2] = c;
    return choice;
}

// ---- hu-xi and the shape of a hand --------------------------------------------------------------

TEST(PengHuZiRules, HuXiOfEveryWeave) {
    struct Case {
        const char* what;
        tagWeaveItem weave;
        int expected;
    };
    auto chi = [](const std::string& cards) {
        tagWeaveItem w{};
        w.cbKind = WEAVE_CHI;
        w.cbCount = 3;
        const auto v = Cards(cards);
        std::copy(v.begin(), v.end(), w.cbCards);
        w.cbCenter = v[0];
        return w;
    };
    const Case cases[] = {
        {"ti small", Weave("ti", Card("s4")), 9},
        {"ti big", Weave("ti", Card("b4")), 12},
        {"pao small", Weave("pao", Card("s4")), 6},
        {"pao big", Weave("pao", Card("b4")), 9},
        {"wei small", Weave("wei", Card("s4")), 3},
        {"wei big", Weave("wei", Card("b4")), 6},
        {"peng small", Weave("peng", Card("s4")), 1},
        {"peng big", Weave("peng", Card("b4")), 3},
        {"chi 1-2-3 small", chi("s2 s1 s3"), 3},
        {"chi 1-2-3 big", chi("b1 b2 b3"), 6},
        {"chi 2-7-10 small", chi("s2 s7 s10"), 3},
        {"chi 2-7-10 big", chi("b10 b7 b2"), 6},
        {"other run", chi("s4 s5 s6"), 0},
        {"mixed triple", chi("s2 s2 b2"), 0},
        {"1-2-3 of mixed sizes", chi("s1 b2 s3"), 0},
        {"pair", MakeSetWeave(WEAVE_JIANG, Card("b9")), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WeaveHuXi(c.weave), c.expected) << c.what;
}

TEST(PengHuZiRules, SplitOfAWinningHand) {
    struct Case {
        const char* hand;
        bool bSplit;
        int nHuXi;
        const char* eye;
    };
    const Case cases[] = {
        {"", true, 0, ""},
        {"s1 s2 s3", true, 3, ""},
        {"b2 b7 b10 s4 s5 s6", true, 6, ""},
        {"s3 s3 b3 b9 b9", true, 0, "b9"},  // a mixed triple and the pair
        {"s1 s2 s3 s1 s2 s3 b5 b5", true, 6, "b5"},
        {"s1 s1 s2 s2 s3 s3", true, 6, ""},  // two runs beat pairs (and pairs need a count of 3n+2)
        {"s1 s2 s4", false, 0, ""},
        {"s1 s2 s3 s5", false, 0, ""},  // a count of 3n+1 never splits
        {"s5 s5", true, 0, "s5"},
        {"s2 s7 b10", false, 0, ""},  // 2-7-10 of one size only
    };
    for (const Case& c : cases) {
        BYTE cbIndex[MAX_INDEX] = {};
        CountInto(c.hand, cbIndex);
        const tagHandSplit split = SplitHand(cbIndex);
        EXPECT_EQ(split.bSplit, c.bSplit) << c.hand;
        if (!c.bSplit) continue;
        EXPECT_EQ(split.nHuXi, c.nHuXi) << c.hand;
        EXPECT_EQ(split.cbEye == 0 ? std::string() : Name(split.cbEye), c.eye) << c.hand;
    }
}

// ---- who may take a card, and how ---------------------------------------------------------------

TEST(PengHuZiRules, WhoMayTakeACard) {
    struct Case {
        const char* what;
        tagSetup setup;
        const char* card;
        const char* expected;
    };
    const Case cases[] = {
        {"the own turn-up onto a pair is a forced sao, unseen, and a throw",
         {{"s5 s5 s1 s2 b9"}, {}, "s5"},
         "s5",
         "up 0 s5 hidden; wei 0 s5 2; throw 0"},
        {"the own turn-up onto a kan grows it into a ti long; nobody throws",
         {{"s1 s2 b9"}, {"wei s5"}, "s5 s6"},
         "s5",
         "up 0 s5 hidden; ti 0 s5 0; turn 1"},
        {"the own turn-up onto a peng is a ti long too, and seen",
         {{"s1 s2 b9"}, {"peng s5"}, "s5 s6"},
         "s5",
         "up 0 s5; ti 0 s5 0; turn 1"},
        {"another's turn-up onto a kan is a pao",
         {{"s1 b9"}, {"", "wei s5"}, "s5 s6"},
         "s5",
         "up 0 s5; pao 1 s5 0; turn 2"},
        {"a thrown card onto a peng is a pao",
         {{"b3 b9 b9"}, {"", "", "peng b3"}, "s6", 0, Phase::WaitThrow},
         "b3",
         "out 0 b3; pao 2 b3 0; turn 3"},
        {"a turn-up: peng for a pair elsewhere, chi for the turner and the next chair",
         {{"s2 s3 b9", "s5 s6 b1", "s4 s4 b7", "s5 s6 b2"}, {}, "s4 s9"},
         "s4",
         "up 0 s4; offer 0 s4 chi; offer 1 s4 chi; offer 2 s4 peng"},
        {"a thrown card: chi only for the next chair, never the thrower's own pair",
         {{"s4 s4 s4 b9", "s5 s6 b1", "", "s5 s6 b2"}, {}, "s9", 0, Phase::WaitThrow},
         "s4",
         "out 0 s4; offer 1 s4 chi"},
        {"a card nobody takes lies before its chair and the next turns up",
         {{"s1 b9"}, {}, "s7 s8"},
         "s7",
         "up 0 s7; turn 1"},
        {"the last card of the wall not taken: a draw", {{"s1 b9"}, {}, "s7"}, "s7", "up 0 s7; draw"},
    };
    for (const Case& c : cases) {
        CHandFixture f(c.setup);
        f.Play(c.card);
        EXPECT_EQ(f.rec.Text(), c.expected) << c.what;
    }
}

TEST(PengHuZiRules, HuThenForcedThenPengThenChiAndTheNearerWins) {
    const tagSetup turnUp{{"s2 s3 b9", "s5 s6 b1", "s4 s4 b7", "s5 s6 b2"}, {}, "s4 s9"};
    {
        CHandFixture f(turnUp);  // peng beats both chis, answered in any order
        f.Play("s4");
        EXPECT_EQ(f.hand.Operate(0, ACK_CHI, Chi(CHI_RIGHT)), nullptr);
        EXPECT_EQ(f.hand.Operate(1, ACK_CHI, Chi(CHI_LEFT)), nullptr);
        EXPECT_FALSE(f.rec.bEnded);
        EXPECT_EQ(f.hand.Operate(2, ACK_PENG, {}), nullptr);
        EXPECT_EQ(f.rec.lines.back(), "throw 2");
        EXPECT_EQ(f.rec.lines[f.rec.lines.size() - 2], "peng 2 s4 2");
    }
    {
        CHandFixture f(turnUp);  // the turner's chi beats the next chair's, once everybody has answered
        f.Play("s4");
        EXPECT_EQ(f.hand.Operate(2, ACK_NULL, {}), nullptr);
        EXPECT_EQ(f.hand.Operate(0, ACK_CHI, Chi(CHI_RIGHT)), nullptr);
        EXPECT_EQ(f.hand.GetPhase(), Phase::WaitOperate) << "chair 1 has not answered";
        EXPECT_EQ(f.hand.Operate(1, ACK_CHI, Chi(CHI_LEFT)), nullptr);
        EXPECT_EQ(f.rec.Text(),
                  "up 0 s4; offer 0 s4 chi; offer 1 s4 chi; offer 2 s4 peng; chi 0 s4 | s2 s3 s4; throw 0");
        EXPECT_STREQ(f.hand.Operate(1, ACK_NULL, {}), "operation with nothing offered");
    }
    const tagSetup huOverPao{{"s1 b9", "", "s4 s6"}, {"", "wei s5", "wei b1 wei b2"}, "s5 s9"};
    {
        CHandFixture f(huOverPao);  // a hu on the card comes before the forced pao ...
        f.Play("s5");
        EXPECT_EQ(f.rec.Text(), "up 0 s5; offer 2 s5 hu");
        EXPECT_EQ(f.hand.Operate(2, ACK_CHIHU, {}), nullptr);
        EXPECT_EQ(f.rec.result.wWinUser, 2);
    }
    {
        CHandFixture f(huOverPao);  // ... and passing it leaves the pao
        f.Play("s5");
        EXPECT_EQ(f.hand.Operate(2, ACK_NULL, {}), nullptr);
        EXPECT_EQ(f.rec.Text(), "up 0 s5; offer 2 s5 hu; pao 1 s5 0; turn 2");
    }
    {
        CHandFixture f(turnUp);  // a refused peng stays refused for the rest of the hand
        f.Play("s4");
        EXPECT_EQ(f.hand.Operate(0, ACK_NULL, {}), nullptr);
        EXPECT_EQ(f.hand.Operate(1, ACK_NULL, {}), nullptr);
        EXPECT_EQ(f.hand.Operate(2, ACK_NULL, {}), nullptr);
        EXPECT_EQ(f.rec.lines.back(), "turn 1");
        ASSERT_EQ(f.hand.Continue(1), nullptr);  // s9: nobody wants it
        EXPECT_EQ(f.hand.GetOfferMask(2), 0);
    }
}

TEST(PengHuZiRules, ChiMustLayEveryCopyOfTheCard) {
    // Chair 1 holds one s4 already: a chi of s4 needs a bi row for it.
    const tagSetup setup{{"b9 b8"}, {}, "s4 s9"};
    struct Case {
        const char* hand;
        tagChiChoice choice;
        const char* expected;
    };
    const Case cases[] = {
        {"s4 s5 s6 s2 s3", Chi(CHI_LEFT), "chi rows not legal for the hand"},
        {"s4 s5 s6 s2 s3", Chi(CHI_LEFT, CHI_RIGHT), nullptr},
        {"s4 s5 s6 s2 s3", Chi(CHI_LEFT, CHI_CENTER), "chi rows not legal for the hand"},
        {"s5 s6 b1", Chi(CHI_LEFT, CHI_LEFT), "chi rows not legal for the hand"},
        {"s5 s6 b1", Chi(0, CHI_LEFT), "chi rows not legal for the hand"},
    };
    for (const Case& c : cases) {
        tagSetup s = setup;
        s.hands[1] = c.hand;
        CHandFixture f(s);
        f.Play("s4");
        const char* pszWhy = f.hand.Operate(1, ACK_CHI, c.choice);
        EXPECT_STREQ(pszWhy, c.expected) << c.hand;
    }
}

TEST(PengHuZiRules, MovesAgainstTheStateAreRefused) {
    CHandFixture f({{"s1 b9"}, {}, "s7 s8"});
    EXPECT_STREQ(f.hand.OutCard(0, Card("s1")), "throw out of turn");
    EXPECT_STREQ(f.hand.Continue(1), "continue out of turn");
    EXPECT_STREQ(f.hand.Operate(0, ACK_PENG, {}), "operation with nothing offered");
    EXPECT_STREQ(f.hand.DeclareWuFu(0), "wu-fu not on offer");
    EXPECT_STREQ(f.hand.Continue(7), "no such chair");
    CHandFixture t({{"s1 b9"}, {}, "s7", 0, Phase::WaitThrow});
    EXPECT_STREQ(t.hand.OutCard(0, 0x0B), "throw of a byte that is no card");
    EXPECT_STREQ(t.hand.OutCard(0, Card("s2")), "throw of a card not held");
    EXPECT_TRUE(t.rec.lines.empty());
}

// ---- the kinds of win -------------------------------------------------------------------------

TEST(PengHuZiRules, HuKindsFanAndWhoProvided) {
    struct Case {
        const char* what;
        tagSetup setup;
        const char* card;
        WORD wWinner;
        const char* flags;
        int nHuXi;
        int nFan;
        bool bSelfDrawn;
    };
    const std::string seven = "s1 s1 s3 s3 s5 s5 s7 s7 b2 b2 b4 b4 b6 b6";
    const Case cases[] = {
        {"a plain hu on another's turn-up",
         {{"b9 b8", "s4 s6"}, {"", "wei b1 wei b2"}, "s5"},
         "s5",
         1,
         "0",
         12,
         1,
         false},
        {"a plain hu on the own turn-up doubles",
         {{"s4 s6"}, {"wei b1 wei b2"}, "s5"},
         "s5",
         0,
         "0",
         12,
         2,
         true},
        {"sao hu as the san da", {{"s5 s5 s1 s2 s3"}, {"wei b1 wei b2"}, "s5"}, "s5", 0, "5 10", 18, 6, true},
        {"sao hu as the si qing",
         {{"s5 s5 s1 s2 s3"}, {"wei b1 wei b2 peng b3"}, "s5"},
         "s5",
         0,
         "5 11",
         21,
         8,
         true},
        {"peng hu", {{"b9 b8", "s5 s5 s1 s2 s3"}, {"", "wei b1"}, "s5"}, "s5", 1, "4", 10, 2, false},
        {"peng hu as the san da",
         {{"b9 b8", "s5 s5 s1 s2 s3"}, {"", "wei b1 wei b2"}, "s5"},
         "s5",
         1,
         "4 7",
         16,
         3,
         false},
        {"peng hu as the si qing",
         {{"b9 b8", "s5 s5 s1 s2 s3"}, {"", "wei b1 wei b2 peng b3"}, "s5"},
         "s5",
         1,
         "4 8",
         19,
         4,
         false},
        {"pao hu", {{"b9 b8", "s1 s2 s3"}, {"", "wei s5 wei b1"}, "s5"}, "s5", 1, "3", 15, 2, false},
        {"ti long lian hu", {{"s1 s2 s3"}, {"wei s5 wei b1"}, "s5"}, "s5", 0, "6", 18, 6, true},
        {"di hu on the banker's first throw",
         {{"s5 b9 b8", "s4 s6"}, {"", "wei b1 wei b2"}, "s7", 0, Phase::WaitThrow, 0, false},
         "s5",
         1,
         "2",
         12,
         3,
         false},
        {"no di hu on a later throw",
         {{"s5 b9 b8", "s4 s6"}, {"", "wei b1 wei b2"}, "s7", 0, Phase::WaitThrow},
         "s5",
         1,
         "0",
         12,
         1,
         false},
        {"peng hu di hu as the san da",
         {{"s5 b9 b8", "s5 s5 s1 s2 s3"}, {"", "wei b1 wei b2"}, "s7", 0, Phase::WaitThrow, 0, false},
         "s5",
         1,
         "2 4 7 14 16",
         16,
         5,
         false},
        {"peng hu di hu as the si qing",
         {{"s5 b9 b8", "s5 s5 s1 s2 s3"}, {"", "wei b1 wei b2 peng b3"}, "s7", 0, Phase::WaitThrow, 0, false},
         "s5",
         1,
         "2 4 8 14 17",
         19,
         6,
         false},
        {"pao hu di hu",
         {{"s5 b9 b8", "s1 s2 s3"}, {"", "wei s5 wei b1"}, "s7", 0, Phase::WaitThrow, 0, false},
         "s5",
         1,
         "2 3 15",
         15,
         4,
         false},
        {"xiao qi dui whatever the hu-xi", {{"b9 b8", seven}, {}, "s1"}, "s1", 1, "12", 1, 3, false},
        {"shuang long adds two",
         {{"b5 b9 b8", "s7 s8 s9"}, {"", "ti s1 ti s2 wei b5"}, "s7", 0, Phase::WaitThrow, 0, true, {0, 2}},
         "b5",
         1,
         "3 13",
         27,
         4,
         false},
    };
    for (const Case& c : cases) {
        CHandFixture f(c.setup);
        f.Play(c.card);
        ASSERT_EQ(f.hand.GetOfferMask(c.wWinner) & ACK_CHIHU, ACK_CHIHU) << c.what << ": " << f.rec.Text();
        ASSERT_EQ(f.hand.Operate(c.wWinner, ACK_CHIHU, {}), nullptr) << c.what;
        ASSERT_TRUE(f.rec.bEnded) << c.what;
        const tagHandResult& r = f.rec.result;
        EXPECT_EQ(r.wWinUser, c.wWinner) << c.what;
        EXPECT_EQ(Flags(r.cbHuKind), c.flags) << c.what;
        EXPECT_EQ(r.nHuXi, c.nHuXi) << c.what;
        EXPECT_EQ(r.nFan, c.nFan) << c.what;
        EXPECT_EQ(r.bSelfDrawn, c.bSelfDrawn) << c.what;
        EXPECT_EQ(r.wProvideUser, c.bSelfDrawn ? c.wWinner : c.setup.wCurrent) << c.what;
    }
}

TEST(PengHuZiRules, NoHuUnderTenHuXiOrWithACardLeft) {
    struct Case {
        const char* what;
        tagSetup setup;
    };
    const Case cases[] = {
        {"nine hu-xi", {{"b9 b8", "s4 s6"}, {"", "wei b1 wei s2"}, "s5"}},
        {"a card left over", {{"b9 b8", "s4 s6 s9"}, {"", "wei b1 wei b2"}, "s5"}},
        {"a sao that leaves a loose card wins nothing, though the card would run",
         {{"s5 s5 s4 s6 b9"}, {"wei b1 wei b2"}, "s5"}},
    };
    for (const Case& c : cases) {
        CHandFixture f(c.setup);
        f.Play("s5");
        for (WORD chair = 0; chair < GAME_PLAYER; ++chair)
            EXPECT_EQ(f.hand.GetOfferMask(chair) & ACK_CHIHU, 0) << c.what << ": " << f.rec.Text();
        EXPECT_FALSE(f.rec.bEnded) << c.what;
    }
}

// ---- wu-fu and the jin-bao --------------------------------------------------------------------

TEST(PengHuZiRules, WuFuIsOnOfferFromTheFourthSetUntilTheThrow) {
    const tagSetup setup{{"s5 s5 b7 b7 b9", "s1"}, {"wei s1 wei s2 wei b3"}, "b7 s9", 1};
    {
        CHandFixture f(setup);
        EXPECT_STREQ(f.hand.DeclareWuFu(0), "wu-fu not on offer") << "three sets";
        f.Play("b7");
        ASSERT_EQ(f.hand.Operate(0, ACK_PENG, {}), nullptr);
        EXPECT_EQ(f.rec.Text(), "up 1 b7; offer 0 b7 peng; peng 0 b7 2; jinbao 0; throw 0");
        EXPECT_TRUE(f.hand.IsWuFuOnOffer(0));
        EXPECT_STREQ(f.hand.DeclareWuFu(1), "wu-fu not on offer");
        ASSERT_EQ(f.hand.DeclareWuFu(0), nullptr);
        const tagHandResult& r = f.rec.result;
        EXPECT_EQ(r.wWinUser, 0);
        EXPECT_EQ(Flags(r.cbHuKind), "9");
        EXPECT_TRUE(r.bSelfDrawn);
        EXPECT_EQ(r.nHuXi, 3 + 3 + 6 + 3);
        EXPECT_EQ(r.nFan, 6);
        EXPECT_EQ(Name(r.Hand.cbEye), "s5");
    }
    {
        CHandFixture f(setup);  // gone once he has thrown
        f.Play("b7");
        ASSERT_EQ(f.hand.Operate(0, ACK_PENG, {}), nullptr);
        ASSERT_EQ(f.hand.OutCard(0, Card("b9")), nullptr);
        EXPECT_FALSE(f.hand.IsWuFuOnOffer(0));
        EXPECT_STREQ(f.hand.DeclareWuFu(0), "wu-fu not on offer");
    }
    {
        tagSetup withTi = setup;  // a ti long among the sets: no wu-fu
        withTi.weaves[0] = "ti s1 wei s2 wei b3";
        CHandFixture f(withTi);
        f.Play("b7");
        ASSERT_EQ(f.hand.Operate(0, ACK_PENG, {}), nullptr);
        EXPECT_FALSE(f.hand.IsWuFuOnOffer(0));
    }
}

// ---- the deal, the opening and tian hu ----------------------------------------------------------

TEST(PengHuZiRules, DealOpeningTianHuAndAWuFuDealt) {
    // Banker 0: 15 cards that win as dealt (15 hu-xi). Chair 1 then gets s1, s2, s3, s4 three times
    // and s5 twice: four kans and a pair, the wu-fu shape at the opening.
    const auto deck = DeckStartingWith("b1 b2 b3 b2 b7 b10 s1 s2 s3 s4 s5 s6 s7 s8 s9");
    ASSERT_EQ(deck.size(), FULL_COUNT);
    {
        CRecorder rec;
        CPengHuZiHand hand(rec);
        hand.Start(0, deck.data());
        EXPECT_EQ(rec.lines.front(), "deal 0");
        EXPECT_EQ(hand.GetLeftCount(), 23);
        EXPECT_EQ(PengHuZiLogic().GetCardCount(hand.GetHandIndex(0)), 15);
        EXPECT_EQ(hand.GetSetCount(1), 4);
        EXPECT_NE(rec.Text().find("wei 1 s1 3; wei 1 s2 3; wei 1 s3 3; wei 1 s4 3; jinbao 1"),
                  std::string::npos)
            << rec.Text();
        EXPECT_EQ(rec.lines.back(), "offer 0 - hu");
        EXPECT_TRUE(hand.IsWuFuOnOffer(1));
        ASSERT_EQ(hand.Operate(0, ACK_CHIHU, {}), nullptr);
        EXPECT_EQ(Flags(rec.result.cbHuKind), "1");
        EXPECT_EQ(rec.result.nHuXi, 15);
        EXPECT_EQ(rec.result.nFan, 8);
        EXPECT_TRUE(rec.result.bSelfDrawn);
    }
    {
        CRecorder rec;  // chair 1 declares wu-fu while the banker thinks: the banker's answer lapses
        CPengHuZiHand hand(rec);
        hand.Start(0, deck.data());
        ASSERT_EQ(hand.DeclareWuFu(1), nullptr);
        EXPECT_EQ(rec.result.wWinUser, 1);
        EXPECT_EQ(Flags(rec.result.cbHuKind), "9");
        EXPECT_TRUE(hand.IsLateAnswer(0));
    }
}

TEST(PengHuZiRules, TheBankerThrowsFirstAndNonBankersHoldFourteen) {
    const auto deck = DeckStartingWith("s1 s1 s1 s1 b5 b6 b7 s8 s9 s10 b1 b2 s3 s4 s6");
    CRecorder rec;
    CPengHuZiHand hand(rec);
    hand.Start(2, deck.data());
    EXPECT_EQ(rec.lines[1], "ti 2 s1 4");
    EXPECT_EQ(rec.lines.back(), "throw 2");
    EXPECT_EQ(hand.GetCurrentUser(), 2);
    EXPECT_EQ(PengHuZiLogic().GetCardCount(hand.GetHandIndex(2)), 11);
    for (WORD c : {0, 1, 3}) {
        int nCards = PengHuZiLogic().GetCardCount(hand.GetHandIndex(c));
        for (BYTE w = 0; w < hand.GetWeaveCount(c); ++w)
            nCards += hand.GetWeaves(c)[w].cbCount;
        EXPECT_EQ(nCards, 14) << "chair " << c;
    }
}

// ---- scores and the banker --------------------------------------------------------------------

TEST(PengHuZiScore, FanAndRoundScores) {
    struct FanCase {
        std::vector<BYTE> kinds;
        bool bSelf;
        int nFan;
    };
    const FanCase fans[] = {
        {{HU_KIND_HU}, false, 1},
        {{HU_KIND_HU}, true, 2},
        {{HU_KIND_TIAN_HU}, true, 8},
        {{HU_KIND_PENG_HU, HU_KIND_PENG_SAN_DA_LIAN_HU}, false, 3},
        {{HU_KIND_PAO_HU, HU_KIND_SHUANG_LONG}, false, 4},
        {{HU_KIND_DI_HU, HU_KIND_PENG_HU, HU_KIND_PENG_SI_QING_LIAN_HU, HU_KIND_PENG_HU_DI_HU,
          HU_KIND_PENG_SI_QING_DI_HU},
         false,
         6},
        {{HU_KIND_WU_FU}, true, 6},
    };
    for (const FanCase& c : fans) {
        BYTE flags[HU_KIND_COUNT] = {};
        for (BYTE k : c.kinds)
            flags[k] = 1;
        EXPECT_EQ(FanOfFlags(flags, c.bSelf), c.nFan) << Flags(flags);
    }
    using S = std::array<INT32, GAME_PLAYER>;
    EXPECT_EQ(RoundScores(1, 0, 12, 1), (S{-36, 36, 0, 0})) << "the thrower pays all three shares";
    EXPECT_EQ(RoundScores(1, INVALID_CHAIR, 12, 1), (S{-12, 36, -12, -12}));
    EXPECT_EQ(RoundScores(2, INVALID_CHAIR, 3, 2), (S{-10, -10, 30, -10})) << "at least 10 a share";
    EXPECT_EQ(RoundScores(INVALID_CHAIR, INVALID_CHAIR, 30, 2), (S{}));
}

// ---- whole hands: the bots' play keeps every card, is never refused and always ends --------------

TEST(PengHuZiRules, BotPlayedHandsKeepTheCardsAndEnd) {
    std::mt19937 rng(11);
    int nWon = 0, nDrawn = 0, nWuFu = 0;
    for (int game = 0; game < 400; ++game) {
        BYTE deck[FULL_COUNT];
        ShuffledDeck(PengHuZiLogic::m_cbCardDataArray, deck, rng);
        CRecorder rec;
        CPengHuZiHand hand(rec);
        hand.Start(static_cast<WORD>(game % GAME_PLAYER), deck);
        for (int step = 0; step < 500 && hand.IsPlaying(); ++step) {
            bool bDeclared = false;
            for (WORD c = 0; c < GAME_PLAYER && !bDeclared; ++c) {
                if (hand.IsWuFuOnOffer(c) && rng() % 2) {
                    ASSERT_EQ(hand.DeclareWuFu(c), nullptr);
                    bDeclared = true;
                    ++nWuFu;
                }
            }
            if (bDeclared) break;
            const WORD cur = hand.GetCurrentUser();
            if (hand.GetPhase() == Phase::WaitThrow) {
                ASSERT_EQ(hand.OutCard(cur, CPengHuZiBot::ChooseThrow(hand.GetHandIndex(cur))), nullptr)
                    << rec.Text();
            } else if (hand.GetPhase() == Phase::WaitContinue) {
                ASSERT_EQ(hand.Continue(cur), nullptr);
            } else {
                for (WORD c = 0; c < GAME_PLAYER; ++c) {
                    const BYTE mask = hand.GetOfferMask(c);
                    if (mask == 0 || hand.HasAnswered(c)) continue;
                    const CMD_C_OperateCard a =
                        CPengHuZiBot::ChooseOperation(hand.GetHandIndex(c), hand.GetShowCard(), mask);
                    ASSERT_EQ(hand.Operate(c, a.cbOperateCode, Chi(a.cbChiKind, a.cbBiKind1, a.cbBiKind2)),
                              nullptr)
                        << rec.Text();
                    if (hand.GetPhase() != Phase::WaitOperate) break;
                }
            }
            if (hand.IsPlaying()) {
                for (WORD c = 0; c < GAME_PLAYER; ++c) ASSERT_LE(hand.GetWeaveCount(c), MAX_WEAVE);
                ASSERT_EQ(hand_test::CardsAccountedFor(hand), FULL_COUNT) << rec.Text();
            }
        }
        ASSERT_EQ(hand.GetPhase(), Phase::Ended) << rec.Text();
        if (rec.result.wWinUser == INVALID_CHAIR)
            ++nDrawn;
        else
            ++nWon;
        if (rec.result.wWinUser != INVALID_CHAIR && !rec.result.cbHuKind[HU_KIND_WU_FU]) {
            EXPECT_TRUE(rec.result.nHuXi >= HU_XI_MIN || rec.result.cbHuKind[HU_KIND_XIAO_QI_DUI])
                << rec.Text();
        }
    }
    EXPECT_GT(nWon, 40);
    EXPECT_GT(nDrawn, 0);
    (void)nWuFu;
}

}  // namespace
