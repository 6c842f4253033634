// The PaoHuZi table through the harness: records go in as the kernel hands them to the engine, the
// player presses and drags the real widgets, and the test reads what the table shows and what it
// sent back through the kernel.
#include <gtest/gtest.h>

#include <cstddef>
#include <limits>

#include <algorithm>
#include <cstring>

#include "engine/sprite/Sprite.h"
#include "engine/ui/Widgets.h"
#include "games/paohuzi/DissolveLayer_phz.h"
#include "lobby/SetLayer.h"
#include "tests/paohuzi/PaoHuZClientSupport.h"

namespace {

using namespace phztest;
using engine::Vec2;

class PaoHuZTable : public TableTest {
protected:
    // Own chair 0, banker 0 (21 cards) unless told otherwise; the deal runs to its end.
    void deal(std::vector<BYTE> cards, WORD wBanker = 0, WORD wCurrent = 0) {
        game(USER_INFO, MakeUserInfo());
        game(GAME_START, Bytes(MakeGameStart(wBanker, wCurrent, cards)));
        engine::testing::step(DEAL_INTERVAL, 25);
        ASSERT_FALSE(pView->isDealing());
    }
    void offer(BYTE cbCard, BYTE cbMask) {
        CMD_S_OperateNotify notify{1, cbCard, cbMask, 0};
        game(OPERATE_NOTIFY, Bytes(notify));
    }
    void gameEndNobody(BYTE cbDrawMarker) {
        CMD_S_GameEnd end{};
        end.wWinUser = INVALID_CHAIR;
        end.wProvideUser = INVALID_CHAIR;
        end.cbDrawMarker = cbDrawMarker;
        game(GAME_END, Bytes(end));
    }
    void totalScore(INT32 a, INT32 b, INT32 c) {
        CMD_S_TotalScore total{};
        total.lTotalScore[0] = a;
        total.lTotalScore[1] = b;
        total.lTotalScore[2] = c;
        game(TOTAL_SCORE, Bytes(total));
    }
};

const std::vector<BYTE> kBankerHand = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x11,
                                       0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x05};

TEST_F(PaoHuZTable, NonBankerIsDealtTwentyCardsOneByOne) {
    game(USER_INFO, MakeUserInfo());
    game(GAME_START, Bytes(MakeGameStart(1, 1, kBankerHand)));
    EXPECT_TRUE(pView->isDealing());
    EXPECT_EQ(pView->getHand().GetCardCount(), 20) << "the 21st byte is the banker's";
    EXPECT_EQ(pView->getHandIndex()[4], 1) << "the second small 5 in slot 21 is not dealt";
    EXPECT_EQ(pView->getLeftCardCount(), 19);
    EXPECT_EQ(TextOf(find("Text_ju")), "1/0");
    engine::testing::step(DEAL_INTERVAL, 10);
    EXPECT_TRUE(pView->isDealing());
    engine::testing::step(DEAL_INTERVAL, 12);
    EXPECT_FALSE(pView->isDealing());
    const auto& effects = pView->getPlayedEffects();
    EXPECT_EQ(std::count(effects.begin(), effects.end(), 30), 20) << "a deal sound per card";
    EXPECT_FALSE(pView->isOutCardGranted()) << "the banker throws first";
    EXPECT_TRUE(Visible(findIn("Button_herd_2", "Sprite_zhuang"))) << "chair 1 sits at view position 2";
}

TEST_F(PaoHuZTable, MayThrowZeroSendsOneContinueForTheOwnChairOnly) {
    deal(kBankerHand, 1, 1);
    CMD_S_OutCardNotify other{0, 2};
    game(OUT_CARD_NOTIFY, Bytes(other));
    EXPECT_TRUE(kernel.game(C_CONTINUE_CARD).empty());
    CMD_S_OutCardNotify own{0, 0};
    game(OUT_CARD_NOTIFY, Bytes(own));
    EXPECT_EQ(kernel.game(C_CONTINUE_CARD).size(), 1u);
    EXPECT_TRUE(kernel.game(C_CONTINUE_CARD)[0].data.empty());
    EXPECT_FALSE(pView->isOutCardGranted());
}

// The start grants the banker the throw; a banker holding two dealt ti throws nothing, and the server
// moves the turn on: the grant and the hint follow the last record that names who throws.
TEST_F(PaoHuZTable, TheThrowFollowsTheLastRecordThatNamesWhoThrows) {
    deal(kBankerHand, 0, 0);
    ASSERT_TRUE(pView->isOutCardGranted());
    ASSERT_TRUE(Visible(find("Sprite_CardAction")));
    struct Case {
        BYTE bMayThrow;
        WORD wChair;
        bool bGranted;
    };
    const Case cases[] = {{0, 1, false}, {1, 0, true}, {1, 2, false}, {1, 0, true}, {0, 0, false}};
    for (const Case& c : cases) {
        CMD_S_OutCardNotify notify{c.bMayThrow, c.wChair};
        game(OUT_CARD_NOTIFY, Bytes(notify));
        EXPECT_EQ(pView->isOutCardGranted(), c.bGranted)
            << "chair " << c.wChair << " may throw " << int(c.bMayThrow);
        EXPECT_EQ(Visible(find("Sprite_CardAction")), c.bGranted) << "chair " << c.wChair;
    }
}

TEST_F(PaoHuZTable, ReconnectionDuringTheOwnTurnContinuesAfterOneSecond) {
    game(USER_INFO, MakeUserInfo());
    CMD_S_StatusPlay play{};
    play.nRoomNumber = 123456;
    play.nRoundCount = 9;
    play.nPlayedCount = 2;
    play.wBankerUser = 1;
    play.wCurrentUser = 0;
    play.cbMayOutCard = 0;
    play.wShowCardUser = INVALID_CHAIR;
    play.cbLeftCardCount = 11;
    play.cbCardIndex[0] = 2;   // small 1 x2
    play.cbCardIndex[12] = 3;  // big 3 x3
    play.cbWeaveCount[1] = 1;
    play.WeaveItemArray[1][0] = tagWeaveItem{WEAVE_PENG, 3, 0x07, {0x07, 0x07, 0x07, 0}};
    play.cbDiscardCard[2][0] = 0x09;
    scene_(GS_PLAYING, Bytes(play));
    EXPECT_EQ(pView->getHand().GetCardCount(), 5);
    EXPECT_EQ(pView->getWeave(1, 0).cbKind, WEAVE_PENG);
    EXPECT_EQ(pView->getDiscardCount(2), 1);
    EXPECT_EQ(TextOf(find("Text_ju")), "3/9");
    EXPECT_EQ(TextOf(find("Text_room_id")), "123456");
    EXPECT_EQ(TextOf(findIn("Button_herd_2", "Text_huxi")), "1") << "a small peng is worth 1";
    EXPECT_TRUE(kernel.game(C_CONTINUE_CARD).empty()) << "not at once";
    engine::testing::step(0.5f);
    EXPECT_TRUE(kernel.game(C_CONTINUE_CARD).empty());
    engine::testing::step(0.5f);
    engine::testing::step(0.0f);
    EXPECT_EQ(kernel.game(C_CONTINUE_CARD).size(), 1u);
    engine::testing::step(1.0f, 3);
    EXPECT_EQ(kernel.game(C_CONTINUE_CARD).size(), 1u);
}

TEST_F(PaoHuZTable, ReconnectionWithAPendingOperationShowsTheOffer) {
    CMD_S_StatusPlay play{};
    play.wCurrentUser = 1;
    play.wShowCardUser = 1;
    play.cbShowCard = 0x05;
    play.cbCardIndex[4] = 2;
    play.cbUserAction = ACK_PENG;
    scene_(GS_PLAYING, Bytes(play));
    EXPECT_TRUE(Visible(find("operate_bg")));
    EXPECT_TRUE(static_cast<engine::ui::Widget*>(find("Button_pen"))->isEnabled());
    EXPECT_FALSE(static_cast<engine::ui::Widget*>(find("Button_chi"))->isEnabled());
    EXPECT_NE(pView->getCardPanel()->getChildByTag(TAG_SHOW_CARD), nullptr);
    engine::testing::step(1.0f, 2);
    EXPECT_TRUE(kernel.game(C_CONTINUE_CARD).empty());
}

TEST_F(PaoHuZTable, OperationButtonsSendTheirBytes) {
    deal(kBankerHand);
    struct Case {
        const char* button;
        std::vector<BYTE> bytes;
    };
    const Case cases[] = {{"Button_pen", {0, 0, 0, 0x20}}, {"Button_hu", {0, 0, 0, 0x40}}, {"Button_guo", {0, 0, 0, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        kernel.sent.clear();
        offer(0x05, ACK_PENG | ACK_CHIHU);
        ASSERT_TRUE(Visible(find("operate_bg")));
        EXPECT_FALSE(static_cast<engine::ui::Widget*>(find("Button_chi"))->isEnabled());
        tapWidget(find(c.button));
        ASSERT_EQ(operateSent().size(), 1u);
        EXPECT_EQ(operateSent()[0], c.bytes);
        EXPECT_FALSE(Visible(find("operate_bg")));
    }
    kernel.sent.clear();
    offer(0x05, 0);
    EXPECT_FALSE(Visible(find("operate_bg"))) << "a mask of 0 offers nothing";
}

TEST_F(PaoHuZTable, ChiSelectionWalksTheBiLevels) {
    deal({0x01, 0x02, 0x03, 0x11, 0x11, 0x05, 0x06, 0x07, 0x09, 0x09}, 1, 1);
    offer(0x01, ACK_CHI);
    tapWidget(find("Button_chi"));
    engine::Node* pLevel1 = findIn("Image_bg", "Panel_card");
    ASSERT_NE(pLevel1, nullptr);
    EXPECT_TRUE(Visible(pLevel1));
    EXPECT_FALSE(Visible(find("Image_bg_0")));
    // Three ways: one small 1 with a big 1, both big 1s (then bi with the run), the run (then bi).
    ASSERT_EQ(pLevel1->getChildrenCount(), 3u);
    engine::Node* pRun = nullptr;
    for (engine::Node* pOption : pLevel1->getChildren()) {
        if (pOption->getTag() % 100 == CHI_LEFT) pRun = pOption;
    }
    ASSERT_NE(pRun, nullptr);
    tapWidget(pRun);
    EXPECT_TRUE(operateSent().empty()) << "the small 1 still held must be bi'd";
    ASSERT_TRUE(Visible(find("Image_bg_0")));
    engine::Node* pLevel2 = findIn("Image_bg_0", "Panel_card");
    ASSERT_EQ(pLevel2->getChildrenCount(), 1u);
    EXPECT_EQ(pLevel2->getChildren()[0]->getTag() % 100, CHI_TWO_BIG);
    tapWidget(pLevel2->getChildren()[0]);
    ASSERT_EQ(operateSent().size(), 1u);
    EXPECT_EQ(operateSent()[0], (std::vector<BYTE>{CHI_LEFT, CHI_TWO_BIG, 0, ACK_CHI}));
    EXPECT_FALSE(Visible(find("Panel_chi_select")));

    // A chi that needs no bi row goes at once; the close button keeps the operation panel.
    kernel.sent.clear();
    offer(0x0A, ACK_CHI);
    tapWidget(find("Button_chi"));
    tapWidget(find("Button_close"));
    EXPECT_FALSE(Visible(find("Panel_chi_select")));
    EXPECT_TRUE(Visible(find("operate_bg")));
    tapWidget(find("Button_chi"));
    engine::Node* pOnly = findIn("Image_bg", "Panel_card");
    ASSERT_EQ(pOnly->getChildrenCount(), 1u);  // 2-7-10
    tapWidget(pOnly->getChildren()[0]);
    ASSERT_EQ(operateSent().size(), 1u);
    EXPECT_EQ(operateSent()[0], (std::vector<BYTE>{CHI_2_7_10, 0, 0, ACK_CHI}));
}

TEST_F(PaoHuZTable, DraggingRearrangesAndThrows) {
    deal({0x05, 0x05, 0x05, 0x07, 0x19});
    ASSERT_EQ(pView->getHand().GetColumnCount(), 3);
    engine::Sprite* pFive = pView->getHandCardSprite(slotOf(0x05));
    const Vec2 fiveAt = pFive->getPosition();
    engine::testing::drag(pFive, fiveAt + Vec2(300, 0));
    engine::testing::step(0.0f);
    EXPECT_EQ(pFive->getPosition(), fiveAt) << "a card held three times stays";
    EXPECT_EQ(pView->getHand().GetColumnCount(), 3);

    engine::Sprite* pSeven = pView->getHandCardSprite(slotOf(0x07));
    const Vec2 sevenAt = pSeven->getPosition();
    engine::testing::drag(pSeven, Vec2(fiveAt.x, sevenAt.y + 20));
    engine::testing::step(0.0f);
    EXPECT_EQ(pSeven->getPosition(), sevenAt) << "a full column sends it back";
    EXPECT_EQ(pSeven->getLocalZOrder(), 100);

    engine::Sprite* pNine = pView->getHandCardSprite(slotOf(0x19));
    engine::testing::drag(pSeven, Vec2(pNine->getPositionX(), sevenAt.y + 40));
    engine::testing::step(0.0f);
    EXPECT_EQ(pView->getHand().GetColumnCount(), 2);
    EXPECT_FLOAT_EQ(pSeven->getPositionX(), pNine->getPositionX());

    // The banker may throw: a drag well up throws the card.
    ASSERT_TRUE(pView->isOutCardGranted());
    EXPECT_TRUE(Visible(find("Sprite_CardAction")));
    engine::testing::drag(pNine, pNine->getPosition() + Vec2(0, 320));
    engine::testing::step(0.0f);
    ASSERT_EQ(kernel.game(C_OUT_CARD).size(), 1u);
    EXPECT_EQ(kernel.game(C_OUT_CARD)[0].data, std::vector<BYTE>{0x19});
    EXPECT_FALSE(pView->isOutCardGranted());
    EXPECT_FALSE(Visible(find("Sprite_CardAction")));
    CMD_S_OutCard out{0, 0x19};
    game(OUT_CARD, Bytes(out));
    EXPECT_EQ(slotOf(0x19), -1);
    EXPECT_EQ(pView->getHand().GetColumnCount(), 2);
    EXPECT_NE(pView->getCardPanel()->getChildByTag(TAG_SHOW_CARD), nullptr);
}

TEST_F(PaoHuZTable, AHandOfKansOnlyThrowsAKanCardWhenGranted) {
    deal({0x05, 0x05, 0x05, 0x17, 0x17, 0x17}, 1, 1);
    engine::Sprite* pFive = pView->getHandCardSprite(slotOf(0x05));
    const Vec2 fiveAt = pFive->getPosition();
    engine::testing::drag(pFive, fiveAt + Vec2(0, 320));
    engine::testing::step(0.0f);
    EXPECT_TRUE(kernel.game(C_OUT_CARD).empty()) << "not granted: the kan stays";
    EXPECT_EQ(pFive->getPosition(), fiveAt);

    CMD_S_OutCardNotify own{1, 0};
    game(OUT_CARD_NOTIFY, Bytes(own));
    ASSERT_TRUE(pView->isOutCardGranted());
    engine::testing::drag(pFive, fiveAt + Vec2(300, 0));
    engine::testing::step(0.0f);
    EXPECT_EQ(pFive->getPosition(), fiveAt) << "a kan is never moved to another column";
    EXPECT_EQ(pView->getHand().GetColumnCount(), 2);
    engine::testing::drag(pFive, fiveAt + Vec2(0, 320));
    engine::testing::step(0.0f);
    ASSERT_EQ(kernel.game(C_OUT_CARD).size(), 1u) << "nothing else is left to throw";
    EXPECT_EQ(kernel.game(C_OUT_CARD)[0].data, std::vector<BYTE>{0x05});
}

TEST_F(PaoHuZTable, PressingASeatShowsThatPlayersDetail) {
    deal(kBankerHand, 1, 1);
    tapWidget(find("Button_herd_1"));
    EXPECT_TRUE(Visible(find("TextName")));
    EXPECT_EQ(TextOf(find("TextName")), "王五") << "chair 2 sits at view position 1";
    EXPECT_NE(TextOf(find("TextID")).find("100003"), std::string::npos) << TextOf(find("TextID"));
}

// The table as laid out at 1920 x 1080: every hand card whole on the screen, and the operation panel
// over no card of the table (hand, weaves, discards, the card on show).
TEST_F(PaoHuZTable, TheHandFitsTheScreenAndTheOfferCoversNoCard) {
    deal(kBankerHand);
    for (WORD c : {0, 1, 2}) {
        CMD_S_UserPengCard peng{c, static_cast<BYTE>(0x01 + c)};
        game(USER_PENG_CARD, Bytes(peng));
    }
    for (BYTE i = 0; i < 15; ++i) {
        CMD_S_OutCard out{static_cast<WORD>(i % 3), static_cast<BYTE>(0x01 + i % 10)};
        game(OUT_CARD, Bytes(out));
    }
    CMD_S_SendCard shown{0x17, 2, 1};
    game(SEND_CARD, Bytes(shown));
    offer(0x17, ACK_CHI | ACK_PENG);
    ASSERT_TRUE(Visible(find("operate_bg")));
    const engine::Rect screen(-0.5f, -0.5f, 1921, 1081);  // half a pixel for rounding
    const engine::Rect panel = find("operate_bg")->getWorldBoundingBox();
    int nCards = 0, nHand = 0;
    for (engine::Node* pCard : pView->getCardPanel()->getChildren()) {
        if (pCard->getTag() < 0 || !pCard->isVisible()) continue;  // tips fly over everything for a moment
        const engine::Rect box = pCard->getWorldBoundingBox();
        ++nCards;
        EXPECT_FALSE(panel.intersectsRect(engine::Rect(box.origin.x + 1, box.origin.y + 1, box.size.width - 2,
                                                      box.size.height - 2)))
            << "card tag " << pCard->getTag();
        if (pCard->getTag() < TAG_HAND_BASE) continue;
        ++nHand;
        EXPECT_TRUE(screen.containsPoint(box.origin) &&
                    screen.containsPoint(Vec2(box.origin.x + box.size.width, box.origin.y + box.size.height)))
            << "hand card tag " << pCard->getTag() << " at " << box.origin.x << "," << box.origin.y;
    }
    EXPECT_GT(nHand, 12);
    EXPECT_GT(nCards, nHand + 15);
}

TEST_F(PaoHuZTable, TurnedUpCardsWaitAndThenGoToTheDiscards) {
    deal(kBankerHand, 1, 1);
    const int nWall = pView->getLeftCardCount();
    CMD_S_SendCard first{0x03, 1, 1}, second{0x04, 1, 1};
    game(SEND_CARD, Bytes(first));
    game(SEND_CARD, Bytes(second));
    EXPECT_EQ(pView->getLeftCardCount(), nWall - 2);
    EXPECT_EQ(pView->getPendingChair(), 1);
    EXPECT_EQ(pView->getPendingCard(), 0x03) << "the first card stays pending";
    EXPECT_EQ(pView->getDiscardCount(1), 0);
    CMD_S_OutCard out{2, 0x0A};
    game(OUT_CARD, Bytes(out));
    EXPECT_EQ(pView->getDiscardCount(1), 1);
    EXPECT_EQ(pView->getDiscard(1, 0), 0x03);
    EXPECT_EQ(pView->getPendingChair(), 2);
    // A weave takes the pending card: it never reaches the discards.
    CMD_S_UserPengCard peng{1, 0x0A};
    game(USER_PENG_CARD, Bytes(peng));
    EXPECT_EQ(pView->getPendingChair(), INVALID_CHAIR);
    EXPECT_EQ(pView->getDiscardCount(2), 0);
}

TEST_F(PaoHuZTable, WeavesAndTheirSounds) {
    deal(kBankerHand, 1, 1);
    CMD_S_UserPaoCard pao1{2, 0x08, 0};
    game(USER_PAO_CARD, Bytes(pao1));
    EXPECT_EQ(pView->getPlayedEffects().back(), 25) << "a first pao";
    CMD_S_UserTiCard ti{1, 0x05, 0};
    game(USER_TI_CARD, Bytes(ti));
    EXPECT_EQ(pView->getPlayedEffects().back(), 27);
    CMD_S_UserPaoCard pao{1, 0x06, 0};
    game(USER_PAO_CARD, Bytes(pao));
    EXPECT_EQ(pView->getPlayedEffects().back(), 26) << "a second ti or pao is chongpao";
    // A ti keeps its cards face down for another chair; its hu-xi shows anyway.
    auto* pTi = dynamic_cast<engine::Sprite*>(pView->getCardPanel()->getChildByTag(TAG_WEAVE_BASE + 100 * 1 + 0));
    ASSERT_NE(pTi, nullptr);
    EXPECT_EQ(pTi->getResourceName(), "card/card_N.png");
    EXPECT_EQ(TextOf(findIn("Button_herd_2", "Text_huxi")), "15") << "ti 9 + pao 6";

    // The own wei: two cards leave the hand, the first card shows its face.
    CMD_S_UserWeiCard wei{0, 0x05};
    game(USER_WEI_CARD, Bytes(wei));
    EXPECT_EQ(pView->getHandIndex()[4], 0);
    auto* pWei = dynamic_cast<engine::Sprite*>(pView->getCardPanel()->getChildByTag(TAG_WEAVE_BASE + 0));
    ASSERT_NE(pWei, nullptr);
    EXPECT_EQ(pWei->getResourceName(), "card/1/5.png");
    // The own chi with a bi row takes every card of both rows but the chi'd one.
    CMD_S_UserChiCard chi{};
    chi.wActionUser = 0;
    chi.cbActionCard = 0x02;
    chi.cbResultCount = 2;
    const BYTE rows[2][3] = {{0x02, 0x07, 0x0A}, {0x02, 0x12, 0x12}};
    std::memcpy(chi.cbCardData, rows, sizeof(rows));
    game(USER_CHI_CARD, Bytes(chi));
    EXPECT_EQ(pView->getHandIndex()[1], 0);
    EXPECT_EQ(pView->getHandIndex()[6], 0);
    EXPECT_EQ(pView->getHandIndex()[9], 0);
    EXPECT_EQ(pView->getHandIndex()[11], 0) << "the one big 2 held went, the second was never there";
    EXPECT_EQ(pView->getPlayedEffects().back(), 22) << "bi";
    EXPECT_EQ(pView->getWeave(0, 1).cbKind, WEAVE_CHI);
    EXPECT_EQ(pView->getWeave(0, 2).cbKind, WEAVE_CHI);
}

TEST_F(PaoHuZTable, RecordsOfAWrongSizeAreIgnored) {
    deal(kBankerHand, 1, 1);
    std::vector<BYTE> dissolve(12, 0);
    dissolve[3] = 1;  // in progress
    dissolve[7] = 30;
    game(DISSOLVE_RESULT, dissolve);
    EXPECT_FALSE(pView->getDissolveLayer()->isShowing());
    game(OUT_CARD, {0, 0});
    game(GAME_START, std::vector<BYTE>(24, 1));
    EXPECT_EQ(pView->getHand().GetCardCount(), 20);
    game(USER_INFO, std::vector<BYTE>(594, 0));
    scene_(GS_PLAYING, std::vector<BYTE>(273, 0));
    EXPECT_EQ(pView->getHand().GetCardCount(), 20);
    EXPECT_EQ(TextOf(findIn("Button_herd_0", "Text_name")), "张三");
    dissolve.resize(11);
    game(DISSOLVE_RESULT, dissolve);
    EXPECT_TRUE(pView->getDissolveLayer()->isShowing());
}

TEST_F(PaoHuZTable, RoundEndWithNoWinnerPlaysTheDraw) {
    deal(kBankerHand, 1, 1);
    gameEndNobody(0);
    EXPECT_TRUE(Visible(find("Panel_end")));
    EXPECT_TRUE(Visible(findIn("Panel_end", "Sprite_pin")));
    EXPECT_FALSE(Visible(findIn("Panel_end", "Sprite_victory")));
    EXPECT_EQ(findIn("Panel_end", "Panel_WeaveItem")->getChildrenCount(), 0u);
    for (int p = 0; p < 3; ++p) EXPECT_EQ(AtlasText(findIn("Panel_end_" + std::to_string(p), "AtlasLabel_hu")), "0");
    EXPECT_EQ(AtlasText(findIn("Text_huXi", "AtlasLabel_Num")), "0");
    EXPECT_FALSE(Visible(findIn("Panel_end", "Text_ziMo")));
    EXPECT_EQ(pView->getPlayedEffects().back(), 29);

    // Continue clears the table and says ready.
    tapWidget(findIn("Panel_end", "Button_continue"));
    EXPECT_FALSE(Visible(find("Panel_end")));
    EXPECT_EQ(kernel.nReady, 1);
    EXPECT_EQ(pView->getHand().GetCardCount(), 0);
}

TEST_F(PaoHuZTable, RoundEndShowsAtMostSevenColumns) {
    deal(kBankerHand, 1, 1);
    for (BYTE c : {0x01, 0x02, 0x03, 0x04, 0x05}) {
        CMD_S_UserPengCard peng{2, c};
        game(USER_PENG_CARD, Bytes(peng));
    }
    CMD_S_GameEnd end{};
    end.wWinUser = 2;
    end.wProvideUser = 1;
    end.cbWeaveCount = 3;
    end.WeaveItemArray[0] = tagWeaveItem{WEAVE_CHI, 3, 0x16, {0x16, 0x17, 0x18, 0}};
    end.WeaveItemArray[1] = tagWeaveItem{WEAVE_CHI, 3, 0x12, {0x12, 0x12, 0x02, 0}};
    end.WeaveItemArray[2] = tagWeaveItem{WEAVE_WEI, 3, 0x19, {0x19, 0x19, 0x19, 0}};
    end.cbEyeCard = 0x0A;
    end.cbHuCard = 0x18;
    end.cbHuType = HU_TYPE_RED;
    end.cbHuXi = 21;
    end.cbTunCount = 3;
    end.lGameScore[0] = -6;
    end.lGameScore[1] = -6;
    end.lGameScore[2] = 12;
    end.cbLeftCard[0] = 0x11;
    end.cbLeftCard[20] = 0x13;
    game(GAME_END, Bytes(end));
    engine::Node* pColumns = findIn("Panel_end", "Panel_WeaveItem");
    std::vector<std::string> titles, huxi;
    for (engine::Node* pChild : pColumns->getChildren()) {
        if (auto* pAtlas = dynamic_cast<engine::ui::TextAtlas*>(pChild)) huxi.push_back(pAtlas->getString());
        if (auto* pSprite = dynamic_cast<engine::Sprite*>(pChild)) {
            const std::string& name = pSprite->getResourceName();
            if (name.rfind("315/endFont/", 0) == 0) titles.push_back(name.substr(12));
        }
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"peng.png", "peng.png", "peng.png", "peng.png", "peng.png",
                                                "hua.png", "jiang.png"}))
        << "the pair, built last, overwrites the seventh column";
    EXPECT_EQ(huxi.back(), "0");
    EXPECT_TRUE(Visible(findIn("Panel_end", "Sprite_fail")));
    EXPECT_TRUE(Visible(findIn("Panel_end", "FangPao")));
    EXPECT_TRUE(Visible(findIn("Panel_end", "HongHu")));
    EXPECT_FALSE(Visible(findIn("Panel_end", "HeiHu")));
    EXPECT_NE(findIn("Panel_end", "HuPai"), nullptr);
    EXPECT_EQ(AtlasText(findIn("Panel_end_0", "AtlasLabel_hu")), "/6");
    EXPECT_EQ(AtlasText(findIn("Panel_end_1", "AtlasLabel_hu")), ".12") << "chair 2 sits at view position 1";
    EXPECT_EQ(AtlasText(findIn("Text_tunShu", "AtlasLabel_Num")), "3");
    EXPECT_EQ(AtlasText(findIn("Text_huXi", "AtlasLabel_Num")), "21");
    EXPECT_EQ(findIn("Panel_end", "Panel_shenYuCard")->getChildrenCount(), 2u);
    engine::testing::step(0.5f);
    EXPECT_EQ(pView->getPlayedEffects().back(), 28);
}

// Every number of the end panels is written for the whole range of its field: the lowest score used
// to be negated in an int (undefined, and "/-2147483648" on screen), a fuzz finding.
TEST_F(PaoHuZTable, EndPanelNumbersCoverTheWholeRangeOfTheirFields) {
    deal(kBankerHand, 1, 1);
    constexpr INT32 kMin = std::numeric_limits<INT32>::min(), kMax = std::numeric_limits<INT32>::max();
    CMD_S_GameEnd end{};
    end.wWinUser = 0;
    end.wProvideUser = 1;
    end.cbHuXi = -128;
    end.cbTunCount = -1;
    end.lGameScore[0] = kMin;
    end.lGameScore[1] = kMax;
    game(GAME_END, Bytes(end));
    EXPECT_EQ(AtlasText(findIn("Panel_end_0", "AtlasLabel_hu")), "/2147483648");
    EXPECT_EQ(AtlasText(findIn("Panel_end_2", "AtlasLabel_hu")), ".2147483647")
        << "chair 1 at view position 2";
    EXPECT_EQ(AtlasText(findIn("Text_huXi", "AtlasLabel_Num")), "/128");
    EXPECT_EQ(AtlasText(findIn("Text_tunShu", "AtlasLabel_Num")), "/1");

    CMD_S_TotalScore total{};
    const INT32 lTotals[GAME_PLAYER] = {kMin, kMax, -7};
    const INT32 nCounts[GAME_PLAYER] = {kMin, -3, 4};
    std::memcpy(reinterpret_cast<BYTE*>(&total) + offsetof(CMD_S_TotalScore, lTotalScore), lTotals,
                sizeof(lTotals));
    std::memcpy(reinterpret_cast<BYTE*>(&total) + offsetof(CMD_S_TotalScore, nHuCount), nCounts,
                sizeof(nCounts));
    game(TOTAL_SCORE, Bytes(total));
    EXPECT_EQ(AtlasText(findIn("Panel_0", "AtlasLabel_huxi")), "/2147483648");
    EXPECT_EQ(AtlasText(findIn("Panel_2", "AtlasLabel_huxi")), ".2147483647") << "a total carries its sign";
    EXPECT_EQ(AtlasText(findIn("Panel_0", "AtlasLabel_hu")), "/2147483648");
    EXPECT_EQ(AtlasText(findIn("Panel_2", "AtlasLabel_hu")), "/3")
        << "a count shows its sign as the atlas draws it";
    EXPECT_TRUE(findIn("Panel_DaJu_End", "Sprite_fail")->isVisible()) << "shown once the round end is left";
}

TEST_F(PaoHuZTable, FinalMarksFollowTheTotals) {
    deal(kBankerHand, 1, 1);
    totalScore(10, 10, -20);
    EXPECT_TRUE(Visible(find("Panel_DaJu_End")));
    EXPECT_TRUE(Visible(findIn("Panel_DaJu_End", "Sprite_victory")));
    EXPECT_TRUE(Visible(findIn("Panel_0", "image_Dayinjia")));
    EXPECT_TRUE(Visible(findIn("Panel_2", "image_Dayinjia")));
    EXPECT_FALSE(Visible(findIn("Panel_1", "image_Dayinjia")));
    EXPECT_EQ(AtlasText(findIn("Panel_1", "AtlasLabel_huxi")), "/20");
    EXPECT_EQ(TextOf(findIn("Panel_0", "Text_Name")), "张三");
    totalScore(0, 0, 0);
    for (const char* panel : {"Panel_0", "Panel_1", "Panel_2"})
        EXPECT_FALSE(Visible(findIn(panel, "image_Dayinjia"))) << panel;
    EXPECT_TRUE(Visible(findIn("Panel_DaJu_End", "Sprite_pin")));
}

TEST_F(PaoHuZTable, TotalScoreDuringTheRoundEndWaitsForContinue) {
    deal(kBankerHand, 1, 1);
    gameEndNobody(1);
    EXPECT_NE(pView->getPlayedEffects().back(), 29) << "a draw marker of 1 plays no draw";
    totalScore(5, -5, 0);
    EXPECT_TRUE(Visible(find("Panel_end")));
    EXPECT_FALSE(Visible(find("Panel_DaJu_End")));
    tapWidget(findIn("Panel_end", "Button_continue"));
    EXPECT_FALSE(Visible(find("Panel_end")));
    EXPECT_TRUE(Visible(find("Panel_DaJu_End")));
    EXPECT_EQ(kernel.nReady, 0) << "no ready after the last round";
}

TEST_F(PaoHuZTable, DissolveVoteCountsDownAndAnswers) {
    deal(kBankerHand, 1, 1);
    CDissolveLayer_phz* pLayer = pView->getDissolveLayer();
    CMD_S_DissolveResult vote{0, 0, 1, {VOTE_WAIT, VOTE_APPLIED, VOTE_WAIT}, 3};
    game(DISSOLVE_RESULT, Bytes(vote));
    ASSERT_TRUE(pLayer->isShowing());
    EXPECT_EQ(pLayer->getCountdownText(), "3");
    engine::Node* pPanel = pLayer->findDescendantByTag(2)->getParent();
    EXPECT_EQ(TextOf(pPanel->getChildByTag(2)), "[李四]");
    EXPECT_EQ(TextOf(pPanel->getChildByTag(7)), "同意");
    EXPECT_EQ(TextOf(pPanel->getChildByTag(6)), "等待选择");
    EXPECT_TRUE(Visible(pPanel->getChildByTag(9)));
    std::vector<std::string> shown;
    for (int i = 0; i < 3; ++i) {
        engine::testing::step(1.0f);
        shown.push_back(pLayer->getCountdownText());
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"2", "1", "0"}));
    EXPECT_FALSE(pLayer->isShowing());

    // A new report restarts the count; the own answer goes out with the own chair.
    vote.nSecondsLeft = 30;
    game(DISSOLVE_RESULT, Bytes(vote));
    engine::testing::step(1.0f, 5);
    vote.nSecondsLeft = 20;
    game(DISSOLVE_RESULT, Bytes(vote));
    EXPECT_EQ(pLayer->getCountdownText(), "20");
    tapWidget(pPanel->getChildByTag(9));
    ASSERT_EQ(kernel.game(C_ROOM_DISSOLVE).size(), 1u);
    EXPECT_EQ(kernel.game(C_ROOM_DISSOLVE)[0].data, (std::vector<BYTE>{DISSOLVE_AGREE, 0, 0}));

    // Own application: no buttons, the own line reads agreed; one second hides after one tick.
    CMD_S_DissolveResult own{0, 0, 1, {VOTE_APPLIED, VOTE_WAIT, VOTE_WAIT}, 1};
    game(DISSOLVE_RESULT, Bytes(own));
    EXPECT_FALSE(Visible(pPanel->getChildByTag(9)));
    EXPECT_FALSE(Visible(pPanel->getChildByTag(10)));
    EXPECT_EQ(TextOf(pPanel->getChildByTag(6)), "同意");
    engine::testing::step(1.0f);
    EXPECT_FALSE(pLayer->isShowing());

    // No seconds left: hidden at once, never below zero.
    CMD_S_DissolveResult late{0, 0, 1, {VOTE_WAIT, VOTE_APPLIED, VOTE_WAIT}, 0};
    game(DISSOLVE_RESULT, Bytes(late));
    EXPECT_FALSE(pLayer->isShowing());
    engine::testing::step(1.0f, 2);
    EXPECT_EQ(pLayer->getCountdownText(), "0");

    // The settings panel's action applies for the dissolve and closes the panel.
    tapWidget(find("Button_set"));
    CSetLayer* pSet = pView->getSetLayer();
    ASSERT_NE(pSet, nullptr);
    ASSERT_TRUE(Visible(pSet->getPanel()));
    tapWidget(pSet->getPanel()->getChildByTag(SET_TAG_ACTION));
    ASSERT_EQ(kernel.game(C_ROOM_DISSOLVE).size(), 2u);
    EXPECT_EQ(kernel.game(C_ROOM_DISSOLVE)[1].data, (std::vector<BYTE>{DISSOLVE_APPLY, 0, 0}));
    EXPECT_FALSE(Visible(pSet->getPanel()));
}

TEST_F(PaoHuZTable, ASceneWithoutAnOwnChairClosesTheGame) {
    kernel.wMeChair = INVALID_CHAIR;
    scene_(GS_FREE, Bytes(CMD_S_StatusFree{}));
    EXPECT_EQ(kernel.nClosed, 1);
    EXPECT_EQ(kernel.nReady, 0);
}

TEST_F(PaoHuZTable, DissolvedRoomClosesTheGameAfterTheWords) {
    deal(kBankerHand, 1, 1);
    CMD_S_DissolveResult done{0, 1, 0, {VOTE_AGREED, VOTE_AGREED, VOTE_AGREED}, 0};
    game(DISSOLVE_RESULT, Bytes(done));
    EXPECT_EQ(TextOf(find("Text_DissolveWord")), "房间已解散");
    engine::testing::step(1.0f, 2);
    EXPECT_EQ(kernel.nClosed, 0);
    engine::testing::step(1.0f, 2);
    EXPECT_EQ(kernel.nClosed, 1);
    EXPECT_EQ(find("Text_DissolveWord"), nullptr);
}

// The screens a player sees in one hand, written as test artefacts and checked for the essentials.
TEST_F(PaoHuZTable, ScreensOfAHand) {
    const std::string dir = ArtefactDir();
    CMD_S_StatusFree free{};
    free.nRoomNumber = 386514;
    free.nRoundCount = 9;
    free.nRule = 1;
    free.lBaseScore = 1;
    game(USER_INFO, MakeUserInfo());
    scene_(GS_FREE, Bytes(free));
    EXPECT_EQ(kernel.nReady, 1);
    EXPECT_EQ(TextOf(find("Text_game_type")), "连庄");
    game(GAME_START, Bytes(MakeGameStart(0, 0, {0x01, 0x02, 0x03, 0x11, 0x11, 0x04, 0x14, 0x05, 0x05, 0x06, 0x17,
                                                 0x07, 0x08, 0x18, 0x09, 0x0A, 0x1A, 0x12, 0x03, 0x16, 0x19})));
    engine::testing::step(DEAL_INTERVAL, 25);
    // Some play on the other seats.
    CMD_S_UserPengCard peng{1, 0x15};
    game(USER_PENG_CARD, Bytes(peng));
    CMD_S_UserWeiCard wei{2, 0x13};
    game(USER_WEI_CARD, Bytes(wei));
    for (BYTE c : {0x0A, 0x14, 0x02}) {
        CMD_S_OutCard out{1, c};
        game(OUT_CARD, Bytes(out));
        CMD_S_OutCard out2{2, static_cast<BYTE>(c ^ 0x10)};
        game(OUT_CARD, Bytes(out2));
    }
    engine::testing::step(2.0f);
    EXPECT_TRUE(engine::testing::screenshot(dir + "phz_deal.png"));

    CMD_S_DissolveResult vote{0, 0, 1, {VOTE_WAIT, VOTE_APPLIED, VOTE_WAIT}, 120};
    game(DISSOLVE_RESULT, Bytes(vote));
    EXPECT_TRUE(engine::testing::screenshot(dir + "phz_dissolve.png"));
    CMD_S_DissolveResult refused{0, 0, 0, {VOTE_REFUSED, VOTE_AGREED, VOTE_WAIT}, 0};
    game(DISSOLVE_RESULT, Bytes(refused));
    EXPECT_FALSE(pView->getDissolveLayer()->isShowing());

    CMD_S_OutCard thrown{2, 0x01};
    game(OUT_CARD, Bytes(thrown));
    offer(0x01, ACK_CHI | ACK_PENG);
    EXPECT_TRUE(engine::testing::screenshot(dir + "phz_offer.png"));
    tapWidget(find("Button_chi"));
    EXPECT_TRUE(engine::testing::screenshot(dir + "phz_chi_select.png"));
    // The run 1-2-3 leaves the small 1 held: its bi row is chosen on the next level.
    for (engine::Node* pOption : findIn("Image_bg", "Panel_card")->getChildren()) {
        if (pOption->getTag() % 100 == CHI_LEFT) {
            tapWidget(pOption);
            break;
        }
    }
    EXPECT_TRUE(Visible(find("Image_bg_0")));
    EXPECT_TRUE(engine::testing::screenshot(dir + "phz_chi_bi.png"));
    tapWidget(find("Button_close"));
    tapWidget(find("Button_guo"));

    CMD_S_GameEnd end{};
    end.wWinUser = 0;
    end.wProvideUser = 2;
    end.cbHuByTurnUp = 0;
    end.cbWeaveCount = 3;
    end.WeaveItemArray[0] = tagWeaveItem{WEAVE_CHI, 3, 0x01, {0x01, 0x02, 0x03, 0}};
    end.WeaveItemArray[1] = tagWeaveItem{WEAVE_WEI, 3, 0x05, {0x05, 0x05, 0x05, 0}};
    end.WeaveItemArray[2] = tagWeaveItem{WEAVE_CHI, 3, 0x17, {0x12, 0x17, 0x1A, 0}};
    end.cbEyeCard = 0x11;
    end.cbHuCard = 0x01;
    end.cbHuXi = 18;
    end.cbTunCount = 2;
    end.cbFanCount = 1;
    end.lGameScore[0] = 8;
    end.lGameScore[1] = -4;
    end.lGameScore[2] = -4;
    for (int i = 0; i < 13; ++i) end.cbLeftCard[i] = static_cast<BYTE>(i % 2 ? 0x11 + i % 10 : 0x01 + i % 10);
    game(GAME_END, Bytes(end));
    engine::testing::step(0.5f);
    EXPECT_TRUE(Visible(findIn("Panel_end", "Sprite_victory")));
    EXPECT_TRUE(engine::testing::screenshot(dir + "phz_round_end.png"));

    CMD_S_TotalScore total{};
    const INT32 totals[3] = {26, -8, -18};
    std::memcpy(total.lTotalScore, totals, sizeof(totals));
    total.nHuCount[0] = 5;
    total.nHuCount[1] = 2;
    total.nHuCount[2] = 2;
    total.nDianPaoCount[2] = 4;
    total.cbBankerCount[0] = 4;
    game(TOTAL_SCORE, Bytes(total));
    tapWidget(findIn("Panel_end", "Button_continue"));
    EXPECT_TRUE(Visible(find("Panel_DaJu_End")));
    EXPECT_TRUE(Visible(findIn("Panel_1", "iamge_Dianpao")));
    EXPECT_TRUE(Visible(findIn("Panel_0", "image_RoomMain")));
    EXPECT_TRUE(engine::testing::screenshot(dir + "phz_final.png"));

    // Sharing hands the screen to the device bridge, which keeps what it shared in "share/".
    tapWidget(findIn("Panel_DaJu_End", "Button_share"));
    EXPECT_TRUE(std::filesystem::exists(m_Writable / "share" / "share.log"));
    tapWidget(findIn("Panel_DaJu_End", "Button_break"));
    EXPECT_EQ(kernel.nClosed, 1);
}

// A view stops taking records when it starts to leave: a room opened while it is still on screen (in
// the transition back to the lobby) has its records, and its dissolve, taken by its own view, not by
// the first observer of the same names (this one, registered first).
TEST_F(PaoHuZTable, ALeavingViewLeavesTheNextRoomsRecordsToTheNextView) {
    deal(kBankerHand, 1, 1);
    CMD_S_DissolveResult done{};
    done.cbDissolved = 1;
    game(DISSOLVE_RESULT, Bytes(done));
    engine::testing::step(1.0f, 4);  // the words rise, and the view closes the game
    ASSERT_EQ(kernel.nClosed, 1);

    RecordingKernel nextKernel;
    nextKernel.wMeChair = 0;
    auto* pNextEngine = new PaoHuZEngine();
    pNextEngine->OnInitClientKernel(&nextKernel);
    CUINotificationCenter::getInstance()->tick(0);
    auto* pNext = static_cast<PaoHuZView*>(pNextEngine->InitGameView());
    ASSERT_NE(pNext, nullptr);
    scene->addChild(pNext, 10);
    engine::testing::step(0.0f);
    const int nHeld = pView->getHand().GetCardCount();
    pNextEngine->OnEventGameMessage(GAME_START, Bytes(MakeGameStart(0, 0, kBankerHand)).data(),
                                    static_cast<WORD>(sizeof(CMD_S_GameStart)));
    pNextEngine->OnEventGameMessage(DISSOLVE_RESULT, Bytes(done).data(), static_cast<WORD>(sizeof(done)));
    deliver();
    EXPECT_TRUE(pNext->isDealing()) << "the next room's deal reached its own view";
    EXPECT_FALSE(pView->isDealing());
    EXPECT_EQ(pView->getHand().GetCardCount(), nHeld);
    engine::testing::step(1.0f, 4);
    EXPECT_EQ(nextKernel.nClosed, 1) << "and so did its dissolve";
    EXPECT_EQ(kernel.nClosed, 1);
    pNext->removeFromParent();
    pNextEngine->Release();
}

}  // namespace
