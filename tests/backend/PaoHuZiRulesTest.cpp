// The PaoHuZi rule engine, situation by situation: who may take a card and how, priorities, bi rows,
// hu thresholds, when a chair throws, the draw and scores (the banker rule is the word-card core's,
// WordCardTest). Positions are set up directly; every event the hand sends is read back as one line
// of text (HandFixture.h).
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "backend/game/paohuzi/PaoHuZiHand.h"
#include "backend/game/paohuzi/PaoHuZiScore.h"
#include "tests/backend/HandFixture.h"

namespace {

using namespace backend::paohuzi;
using namespace NS_PaoHuZ;
using Phase = CPaoHuZiHand::Phase;

using namespace card_text;
using CRecorder = hand_test::CRecorder<IPaoHuZiHandSink>;
using tagSetup = hand_test::tagSetup<CPaoHuZiHand>;
using CHandFixture = hand_test::CHandFixture<CPaoHuZiHand, CRecorder>;

// ---- who may take a card, and how ---------------------------------------------------------------

struct tagTakeCase {
    const char* what;
    tagSetup setup;
    bool bThrow;  // chair wCurrent throws the wall's first card from its hand instead of turning it up
    const char* expected;
};

TEST(PaoHuZiRules, WhoMayTakeACard) {
    const tagTakeCase cases[] = {
        {"turner with a pair weis it, hidden; with nothing to spare the next turns up",
         {{"s5 s5 s1 s9", "b1 b4", "b7 b9"}, {"", "", ""}, "s5 b2"}, false,
         "up 0 s5 hidden; wei 0 s5 2; turn 1"},
        {"turner with a kan tis it and, a first four, throws",
         {{"s5 s5 s5 s1 s9", "b1 b4", "b7 b9"}, {"peng b3 peng b6 peng b8 peng b10 peng s8", "", ""}, "s5 b2"},
         false, "up 0 s5 hidden; ti 0 s5 3; throw 0"},
        {"another chair's kan makes a pao on a turned-up card",
         {{"s1 s9", "s4 s4 s4 b1", "b7 b9"}, {"", "", ""}, "s4 b2"}, false, "up 0 s4; pao 1 s4 3; turn 2"},
        {"what the turner weis unseen nobody else wins on",
         {{"s3 s3 s8 s9", "s1 s2", "b7 b9"}, {"", "pao b4 peng b9", ""}, "s3 b2"}, false,
         "up 0 s3 hidden; wei 0 s3 2; turn 1"},
        {"a card shown around may be won on by another chair",
         {{"s8 s9", "s1 s2", "b7 b9"}, {"", "pao b4 peng b9", ""}, "s3 b2"}, false, "up 0 s3; offer 1 s3 hu chi"},
        {"a peng on the table paos a turned-up card",
         {{"s1 s9", "b1", "b7 b9"}, {"", "", "peng s4"}, "s4 b2"}, false, "up 0 s4; pao 2 s4 0; turn 0"},
        {"a peng on the table does not pao a thrown card",
         {{"s4 s1 s9", "b1", "b7 b9"}, {"", "", "peng s4"}, "b2", 0, Phase::WaitThrow}, true, "out 0 s4; turn 1"},
        {"a wei on the table paos a thrown card",
         {{"s4 s1 s9", "b1", "b7 b9"}, {"", "wei s4", ""}, "b2", 0, Phase::WaitThrow}, true,
         "out 0 s4; pao 1 s4 0; turn 2"},
        {"a pair in another hand may peng; the turner and the next chair may chi",
         {{"s5 s6 b9", "s2 s3 b1", "s4 s4 b10"}, {"", "", ""}, "s4 b2"}, false,
         "up 0 s4; offer 0 s4 chi; offer 1 s4 chi; offer 2 s4 peng"},
        {"the chair before the turner may not chi",
         {{"b9", "b1", "s5 s6"}, {"", "", ""}, "s4 b2"}, false, "up 0 s4; s4 left; turn 1"},
        {"only the next chair may chi a thrown card",
         {{"s4 b9", "s5 s6", "s5 s6"}, {"", "", ""}, "b2", 0, Phase::WaitThrow}, true, "out 0 s4; offer 1 s4 chi"},
        {"a kan is never used for a chi",
         {{"b9", "s5 s5 s5 s6", "b1"}, {"", "", ""}, "s4 b2"}, false, "up 0 s4; s4 left; turn 1"},
    };
    for (const tagTakeCase& c : cases) {
        CHandFixture f(c.setup);
        const WORD wChair = c.setup.wCurrent;
        const char* pszWhy = c.bThrow ? f.hand.OutCard(wChair, Cards(c.setup.hands[wChair])[0]) : f.hand.Continue(wChair);
        ASSERT_EQ(pszWhy, nullptr) << c.what;
        std::string expected = c.expected;
        // "X left": the card lies in front of the turner, nobody took it.
        const auto at = expected.find(" left");
        if (at != std::string::npos) {
            EXPECT_EQ(f.hand.GetDiscardCount(wChair), 1) << c.what;
            expected = expected.substr(0, expected.rfind(';', at)) + expected.substr(at + 5);
        }
        EXPECT_EQ(f.rec.Text(), expected) << c.what;
    }
}

// ---- answers and priorities ---------------------------------------------------------------------

TEST(PaoHuZiRules, PengBeatsChiAndTheNearerChiWins) {
    const tagSetup setup{{"s5 s6 b9 b9", "s2 s3 b1 b1", "s4 s4 b10 b10"}, {"", "", ""}, "s4 b2"};
    {
        CHandFixture f(setup);
        ASSERT_EQ(f.hand.Continue(0), nullptr);
        ASSERT_EQ(f.hand.Operate(0, ACK_CHI, {{CHI_LEFT, 0, 0}}), nullptr);
        ASSERT_EQ(f.hand.Operate(1, ACK_CHI, {{CHI_RIGHT, 0, 0}}), nullptr);
        EXPECT_EQ(f.hand.GetPhase(), Phase::WaitOperate) << "the peng may still come";
        ASSERT_EQ(f.hand.Operate(2, ACK_PENG, {}), nullptr);
        EXPECT_EQ(f.rec.lines.at(f.rec.lines.size() - 2), "peng 2 s4 2");
        EXPECT_EQ(f.rec.lines.back(), "turn 0") << "a peng with nothing spare throws nothing";
    }
    {
        CHandFixture f(setup);
        ASSERT_EQ(f.hand.Continue(0), nullptr);
        ASSERT_EQ(f.hand.Operate(2, ACK_NULL, {}), nullptr);
        ASSERT_EQ(f.hand.Operate(1, ACK_CHI, {{CHI_RIGHT, 0, 0}}), nullptr);
        EXPECT_EQ(f.hand.GetPhase(), Phase::WaitOperate) << "the nearer turner may still chi";
        ASSERT_EQ(f.hand.Operate(0, ACK_CHI, {{CHI_LEFT, 0, 0}}), nullptr);
        EXPECT_EQ(f.rec.lines.at(f.rec.lines.size() - 2), "chi 0 s4 | s4 s5 s6");
    }
    {
        // Even the best possible answer waits for every chair offered the card: no answer is ever left
        // on its way to be taken for the answer to the next offer.
        CHandFixture f(setup);
        ASSERT_EQ(f.hand.Continue(0), nullptr);
        ASSERT_EQ(f.hand.Operate(2, ACK_PENG, {}), nullptr);
        EXPECT_EQ(f.hand.GetPhase(), Phase::WaitOperate);
        EXPECT_NE(f.hand.Operate(2, ACK_NULL, {}), nullptr) << "answered twice";
        ASSERT_EQ(f.hand.Operate(0, ACK_NULL, {}), nullptr);
        EXPECT_EQ(f.hand.GetPhase(), Phase::WaitOperate);
        ASSERT_EQ(f.hand.Operate(1, ACK_CHI, {{CHI_RIGHT, 0, 0}}), nullptr);
        EXPECT_EQ(f.rec.lines.at(f.rec.lines.size() - 2), "peng 2 s4 2");
    }
}

TEST(PaoHuZiRules, HuComesFirstAndPassingLeavesTheForcedMove) {
    // Chair 1 holds a kan of s4 and wins with its pao: the pair b1 b1 and ti b9 / wei b10 on the table.
    const tagSetup setup{{"s1 s9", "s4 s4 s4 b1 b1", "s4"}, {"", "ti b9 wei b10", ""}, "s4 b2"};
    {
        CHandFixture f(setup);
        ASSERT_EQ(f.hand.Continue(0), nullptr);
        EXPECT_EQ(f.rec.Text(), "up 0 s4; offer 1 s4 hu");
        ASSERT_EQ(f.hand.Operate(1, ACK_CHIHU, {}), nullptr);
        EXPECT_EQ(f.rec.lines.at(f.rec.lines.size() - 2), "pao 1 s4 3") << "the four is laid before the end";
        ASSERT_TRUE(f.rec.bEnded);
        const tagHandResult& r = f.rec.result;
        EXPECT_EQ(r.wWinUser, 1);
        EXPECT_EQ(r.wProvideUser, 0);
        EXPECT_FALSE(r.bSelfDrawn);
        EXPECT_EQ(r.nHuXi, 12 + 6 + 6);  // ti b9, wei b10, pao s4
        EXPECT_EQ(r.HuInfo.cbEye, Card("b1"));
        EXPECT_EQ(r.cbLeftCount, 1);
        EXPECT_EQ(r.cbLeftCard[0], Card("b2"));
    }
    {
        CHandFixture f(setup);
        ASSERT_EQ(f.hand.Continue(0), nullptr);
        ASSERT_EQ(f.hand.Operate(1, ACK_NULL, {}), nullptr);
        EXPECT_EQ(f.rec.lines.back(), "turn 2") << "pao, then nothing to throw: a second four";
        EXPECT_EQ(f.rec.lines.at(f.rec.lines.size() - 2), "pao 1 s4 3");
    }
}

TEST(PaoHuZiRules, HuThresholds) {
    // Chair 0 turns the card up for chair 1, whose two hand cards make a chi with it; the rest of its
    // hu-xi lies on the table. Chi 1-2-3: big 6, small 3. Pao big 9; peng big 3, small 1; wei small 3.
    struct Row {
        const char* what;
        const char* hand;
        const char* weaves;
        const char* card;
        bool bHu;
    };
    const Row rows[] = {
        {"plain, 6 + 9 = 15: hu", "b1 b2", "pao b4", "b3", true},
        {"plain, 3 + 9 + 1 + 1 = 14: no hu", "s1 s2", "pao b4 peng s6 peng s9", "s3", false},
        {"plain, 3 + 9 + 3 = 15: hu", "s1 s2", "pao b4 peng b9", "s3", true},
        {"black, 0 + 12 + 3 = 15: hu", "s4 s5", "ti b9 peng b3", "s6", true},
        {"red (10 red cards), 3 + 3 + 3 + 3 = 12: hu", "s1 s2", "peng b2 peng b7 wei s10", "s3", true},
        {"plain (9 red cards), 0 + 3 + 3 + 3 + 3 = 12: no hu", "s4 s5", "peng b2 peng b7 wei s10 wei s3", "s6", false},
    };
    for (const Row& r : rows) {
        const tagSetup setup{{"s8", r.hand, "b10"}, {"", r.weaves, ""}, std::string(r.card) + " s8"};
        CHandFixture f(setup);
        ASSERT_EQ(f.hand.Continue(0), nullptr) << r.what;
        EXPECT_EQ((f.hand.GetOfferMask(1) & ACK_CHIHU) != 0, r.bHu) << r.what << ": " << f.rec.Text();
    }

    // The red hand's win as the round end reports it.
    CHandFixture f({{"s8", "s1 s2", "b10"}, {"", "peng b2 peng b7 wei s10", ""}, "s3 s8"});
    ASSERT_EQ(f.hand.Continue(0), nullptr);
    ASSERT_EQ(f.hand.Operate(1, ACK_CHIHU, {}), nullptr);
    ASSERT_TRUE(f.rec.bEnded);
    EXPECT_EQ(f.rec.result.cbHuType, HU_TYPE_RED);
    EXPECT_EQ(f.rec.result.nHuXi, 12);
    EXPECT_EQ(f.rec.result.nTun, 1);
    EXPECT_EQ(f.rec.result.nFan, 1);
    EXPECT_EQ(f.rec.result.HuInfo.cbWeaveCount, 1);
    EXPECT_EQ(f.rec.result.cbHuCard, Card("s3"));
}

TEST(PaoHuZiRules, TheTurnersPairWinsAsHisWei) {
    // Chair 0 turns up b2 onto his pair: it can only become his wei (6 hu-xi), so the win counts it
    // as one: pao b4 9 + peng b9 3 + wei b2 6 = 18, the run s4 s5 s6 0.
    CHandFixture f({{"b2 b2 s4 s5 s6", "s9", "b7 b9"}, {"pao b4 peng b9", "", ""}, "b2 s8"});
    ASSERT_EQ(f.hand.Continue(0), nullptr);
    EXPECT_EQ(f.rec.Text(), "up 0 b2 hidden; offer 0 b2 hu");
    ASSERT_EQ(f.hand.Operate(0, ACK_CHIHU, {}), nullptr);
    EXPECT_EQ(f.rec.lines.at(f.rec.lines.size() - 2), "wei 0 b2 2") << "the wei is laid before the end";
    ASSERT_TRUE(f.rec.bEnded);
    EXPECT_EQ(f.rec.result.nHuXi, 18);
    EXPECT_TRUE(f.rec.result.bSelfDrawn);
    EXPECT_EQ(f.rec.result.nTun, 2);
    EXPECT_EQ(f.hand.GetWeaveCount(0), 3);
}

// ---- chi with bi rows ---------------------------------------------------------------------------

TEST(PaoHuZiRules, ChiMustLayEveryCopyOfTheCard) {
    // Chair 1 holds s5 s6 and a second s4 with s2 s3: chi 4-5-6 needs the bi row 2-3-4.
    const tagSetup setup{{"b9", "s5 s6 s4 s2 s3 b1", "b10"}, {"", "", ""}, "b2", 0, Phase::WaitThrow};
    struct Case {
        const char* what;
        tagChiChoice choice;
        bool bLegal;
    } cases[] = {
        {"row without its bi", {{CHI_LEFT, 0, 0}}, false},
        {"row and its bi", {{CHI_LEFT, CHI_RIGHT, 0}}, true},
        {"bi of the wrong kind", {{CHI_LEFT, CHI_LEFT, 0}}, false},
        {"a second bi with nothing left to lay", {{CHI_LEFT, CHI_RIGHT, CHI_CENTER}}, false},
        {"a first row the hand cannot make", {{CHI_2_7_10, CHI_RIGHT, 0}}, false},
    };
    for (const Case& c : cases) {
        tagSetup s = setup;
        s.hands[0] = "s4 b9";
        CHandFixture f(s);
        ASSERT_EQ(f.hand.OutCard(0, Card("s4")), nullptr);
        ASSERT_TRUE(f.hand.GetOfferMask(1) & ACK_CHI) << f.rec.Text();
        const char* pszWhy = f.hand.Operate(1, ACK_CHI, c.choice);
        EXPECT_EQ(pszWhy == nullptr, c.bLegal) << c.what << ": " << (pszWhy ? pszWhy : "accepted");
        if (c.bLegal) {
            EXPECT_EQ(f.rec.lines.at(f.rec.lines.size() - 2), "chi 1 s4 | s4 s5 s6 | s2 s3 s4");
            EXPECT_EQ(f.hand.GetWeaveCount(1), 2);
            EXPECT_EQ(CGameLogic::GetCardCount(f.hand.GetHandIndex(1)), 1);  // b1 left
        } else {
            EXPECT_EQ(f.hand.GetPhase(), Phase::WaitOperate) << c.what << ": a refused answer changes nothing";
        }
    }
}

// ---- refusals -----------------------------------------------------------------------------------

TEST(PaoHuZiRules, MovesAgainstTheStateAreRefused) {
    const tagSetup setup{{"s5 s5 s5 s1 b2", "s4 s4 b1", "s6 s7"}, {"", "", ""}, "b9 b8", 0, Phase::WaitThrow};
    CHandFixture f(setup);
    EXPECT_NE(f.hand.OutCard(1, Card("b1")), nullptr) << "out of turn";
    EXPECT_NE(f.hand.OutCard(0, Card("b9")), nullptr) << "not held";
    EXPECT_NE(f.hand.OutCard(0, 0x1F), nullptr) << "no card";
    EXPECT_NE(f.hand.OutCard(0, Card("s5")), nullptr) << "from a kan";
    EXPECT_NE(f.hand.Continue(0), nullptr) << "continue while a throw is due";
    EXPECT_NE(f.hand.Operate(1, ACK_PENG, {}), nullptr) << "nothing offered";
    EXPECT_TRUE(f.rec.lines.empty());

    ASSERT_EQ(f.hand.OutCard(0, Card("s1")), nullptr);
    EXPECT_EQ(f.rec.Text(), "out 0 s1; turn 1") << "nobody can take s1";
    EXPECT_NE(f.hand.Continue(2), nullptr) << "another chair's turn";
    ASSERT_EQ(f.hand.Continue(1), nullptr);
    // b9 turned up by chair 1: nobody takes it. Then chair 2 turns up b8.
    ASSERT_EQ(f.hand.Continue(2), nullptr);
    EXPECT_EQ(f.rec.lines.back(), "draw") << "the wall is empty";
}

TEST(PaoHuZiRules, AnOfferAcceptsOnlyItsOwnAnswers) {
    const tagSetup setup{{"s4 b9", "s4 s4 s5 s6 b1", "b10"}, {"", "", ""}, "b2", 0, Phase::WaitThrow};
    CHandFixture f(setup);
    ASSERT_EQ(f.hand.OutCard(0, Card("s4")), nullptr);
    ASSERT_EQ(f.hand.GetOfferMask(1), ACK_PENG);  // no chi: the second s4 would find no bi row
    EXPECT_NE(f.hand.Operate(1, ACK_CHIHU, {}), nullptr) << "hu not offered";
    EXPECT_NE(f.hand.Operate(1, ACK_CHI, {{CHI_LEFT, 0, 0}}), nullptr) << "chi not offered";
    EXPECT_NE(f.hand.Operate(1, ACK_NULL, {{CHI_LEFT, 0, 0}}), nullptr) << "a pass with chi bytes";
    EXPECT_NE(f.hand.Operate(1, 0x01, {}), nullptr) << "unknown code";
    EXPECT_NE(f.hand.Operate(2, ACK_NULL, {}), nullptr) << "a chair without an offer";
    ASSERT_EQ(f.hand.Operate(1, ACK_NULL, {}), nullptr);
    EXPECT_EQ(f.rec.lines.back(), "turn 1");
    EXPECT_EQ(f.hand.GetDiscardCount(0), 1);
}

// ---- when a chair throws ------------------------------------------------------------------------

TEST(PaoHuZiRules, ThrowAfterTakingOnlyWithACardToSpare) {
    // 20 owned cards between turns; a first four lets the chair throw, a second one does not.
    struct Case {
        const char* what;
        const char* hand1;
        const char* weaves1;
        const char* expectedLast;
    } cases[] = {
        {"peng from 20 in hand: throws", "s4 s4 b1 b1 b2 b2 b3 b3 b5 b5 b6 b6 b8 b8 b9 b9 s10 s10 b10 b10", "",
         "throw 1"},
        {"first pao from 20 in hand: throws", "s4 s4 s4 b1 b1 b2 b2 b3 b3 b5 b5 b6 b6 b8 b8 b9 b9 s10 s10 b10", "",
         "throw 1"},
        {"second pao: no throw", "s4 s4 s4 b1 b1 b2 b2 b3 b3 b5 b5 b6 b6 b8 b8 b9", "ti b7", "turn 2"},
    };
    for (const Case& c : cases) {
        const tagSetup setup{{"b9", c.hand1, "b10"}, {"", c.weaves1, ""}, "s4 b2"};
        CHandFixture f(setup);
        ASSERT_EQ(f.hand.Continue(0), nullptr) << c.what;
        if (f.hand.GetPhase() == Phase::WaitOperate) {
            ASSERT_EQ(f.hand.Operate(1, ACK_PENG, {}), nullptr) << c.what;
        }
        EXPECT_EQ(f.rec.lines.back(), c.expectedLast) << c.what << ": " << f.rec.Text();
    }
}

TEST(PaoHuZiRules, DealLaysOutFoursAndTheBankerThrows) {
    // A deck whose banker (chair 1) holds two fours: he has nothing to spare and throws nothing.
    std::vector<BYTE> deck;
    auto add = [&](const char* text) {
        for (BYTE c : Cards(text)) deck.push_back(c);
    };
    add("s1 s1 s1 s1 s2 s2 s2 s2 s3 s4 s5 s6 s7 s8 s9 b1 b2 b3 b4 b5 b6");  // banker 1: 21
    add("s3 s4 s5 s6 s7 s8 s9 s10 b1 b2 b3 b4 b5 b6 b7 b8 b9 b10 s3 s4");   // chair 2
    add("s5 s6 s7 s8 s9 s10 b1 b2 b3 b4 b5 b6 b7 b8 b9 b10 s3 s4 s5 s6");   // chair 0
    add("s7 s8 s9 s10 s10 b7 b8 b9 b10 s7 s8 s9 s10 b1 b2 b3 b4 b5 b6");     // wall: 19
    ASSERT_EQ(deck.size(), FULL_COUNT);
    CRecorder rec;
    CPaoHuZiHand hand(rec);
    hand.Start(1, deck.data());
    EXPECT_EQ(rec.Text(), "deal 1; ti 1 s1 4; ti 1 s2 4; turn 2");
    EXPECT_EQ(hand.GetLeftCount(), 19);
    EXPECT_EQ(CGameLogic::GetCardCount(hand.GetHandIndex(1)), 13);
}

// ---- whole hands: random play keeps every card and always ends ---------------------------------

TEST(PaoHuZiRules, RandomHandsKeepTheCardsAndEnd) {
    std::mt19937 rng(7);
    int nWon = 0, nDrawn = 0;
    for (int game = 0; game < 300; ++game) {
        BYTE deck[FULL_COUNT];
        ShuffledDeck(CGameLogic::m_cbCardDataArray, deck, rng);
        CRecorder rec;
        CPaoHuZiHand hand(rec);
        hand.Start(static_cast<WORD>(game % 3), deck);
        for (int step = 0; step < 400 && hand.GetPhase() != Phase::Ended; ++step) {
            const WORD cur = hand.GetCurrentUser();
            if (hand.GetPhase() == Phase::WaitThrow) {
                // Throw some card that is allowed.
                bool bDone = false;
                for (BYTE i = 0; i < MAX_INDEX && !bDone; ++i) {
                    if (hand.GetHandIndex(cur)[i] != 0)
                        bDone = hand.OutCard(cur, CGameLogic::SwitchToCardData(i)) == nullptr;
                }
                ASSERT_TRUE(bDone) << "a chair to throw always has a card it may throw";
            } else if (hand.GetPhase() == Phase::WaitContinue) {
                ASSERT_EQ(hand.Continue(cur), nullptr);
            } else {
                for (WORD c = 0; c < GAME_PLAYER; ++c) {
                    const BYTE mask = hand.GetOfferMask(c);
                    if (mask == 0 || hand.HasAnswered(c)) continue;
                    BYTE code = ACK_NULL;
                    if (mask & ACK_CHIHU) code = ACK_CHIHU;
                    else if ((mask & ACK_PENG) && rng() % 2) code = ACK_PENG;
                    tagChiChoice choice;
                    if (code == ACK_NULL && (mask & ACK_CHI)) {
                        tagChiCardInfo options[MAX_CHI_INFO];
                        const BYTE n = CGameLogic::GetActionChiCard(hand.GetHandIndex(c), hand.GetShowCard(), options);
                        ASSERT_GT(n, 0);
                        const tagChiCardInfo& o = options[rng() % n];
                        for (BYTE r = 0; r < o.cbRowCount; ++r) choice.cbKinds[r] = ChiKindOfRow(o.cbCenter, o.cbRows[r]);
                        code = ACK_CHI;
                    }
                    ASSERT_EQ(hand.Operate(c, code, choice), nullptr) << rec.Text();
                    if (hand.GetPhase() != Phase::WaitOperate) break;
                }
            }
            if (hand.GetPhase() != Phase::Ended) {
                ASSERT_EQ(hand_test::CardsAccountedFor(hand), FULL_COUNT) << rec.Text();
            }
        }
        ASSERT_EQ(hand.GetPhase(), Phase::Ended) << rec.Text();
        if (rec.result.wWinUser == INVALID_CHAIR) {
            ++nDrawn;
        } else {
            ++nWon;
            EXPECT_GE(rec.result.nHuXi, rec.result.cbHuType == HU_TYPE_RED ? 10 : 15);
        }
    }
    EXPECT_GT(nWon, 0);
    EXPECT_GT(nDrawn, 0);
}

// ---- scores and the banker ----------------------------------------------------------------------

TEST(PaoHuZiScore, TunFanAndRoundScores) {
    const std::pair<int, int> tun[] = {{10, 1}, {14, 1}, {15, 1}, {17, 1}, {18, 2}, {20, 2}, {21, 3}, {30, 6}};
    for (auto [huXi, expected] : tun) EXPECT_EQ(TunOfHuXi(huXi), expected) << huXi;

    EXPECT_EQ(FanOfHu(HU_TYPE_PLAIN, false), 0);
    EXPECT_EQ(FanOfHu(HU_TYPE_PLAIN, true), 1);
    EXPECT_EQ(FanOfHu(HU_TYPE_RED, false), 1);
    EXPECT_EQ(FanOfHu(HU_TYPE_BLACK, true), 3);

    using S = std::array<INT32, GAME_PLAYER>;
    EXPECT_EQ(RoundScores(1, INVALID_CHAIR, 2, 1, 1), (S{-4, 8, -4})) << "each other pays";
    EXPECT_EQ(RoundScores(1, 2, 2, 1, 1), (S{0, 8, -8})) << "the thrower pays both shares";
    EXPECT_EQ(RoundScores(0, INVALID_CHAIR, 1, 0, 3), (S{6, -3, -3})) << "base score";
    EXPECT_EQ(RoundScores(INVALID_CHAIR, INVALID_CHAIR, 1, 0, 1), (S{0, 0, 0})) << "draw";
}

}  // namespace
