// The PengHuZi table through the harness: records go in as the kernel hands them to the engine, the
// player presses and drags the real widgets, and the test reads what the table shows, plays and sends
// back through the kernel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "engine/sprite/Sprite.h"
#include "games/penghuzi/DissolveLayer.h"
#include "tests/penghuzi/PengHuZiClientSupport.h"

namespace {

using namespace penghztest;
using engine::Vec2;

const std::vector<BYTE> kHand15 = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,
                                   0x09, 0x0A, 0x11, 0x12, 0x13, 0x14, 0x05};

class PengHuZiTableView : public TableTest {
protected:
    // The operation tips on the table, oldest first.
    std::vector<std::string> tips() const {
        std::vector<std::string> out;
        for (engine::Node* pChild : pView->getCardPanel()->getChildren()) {
            if (pChild->getName() != "Sprite_OperateTip") continue;
            if (auto* pSprite = dynamic_cast<engine::Sprite*>(pChild))
                out.push_back(pSprite->getResourceName());
        }
        return out;
    }
    std::string weaveCard(WORD wChair, int k, int i) const {
        auto* pCard = dynamic_cast<engine::Sprite*>(
            pView->getCardPanel()->getChildByTag(TAG_WEAVE_BASE + 100 * wChair + 10 * k + i));
        return pCard != nullptr ? pCard->getResourceName() : "<none>";
    }
    // Operation voices (21..30) played since the mark.
    std::vector<int> operationVoicesSince(std::size_t nMark) const {
        std::vector<int> out;
        const auto& played = pView->getPlayedEffects();
        for (std::size_t i = nMark; i < played.size(); ++i) {
            if (played[i].nEffect >= 21 && played[i].nEffect <= 30) out.push_back(played[i].nEffect);
        }
        return out;
    }
    engine::Node* showCard() const { return pView->getCardPanel()->getChildByTag(TAG_SHOW_CARD); }
};

TEST_F(PengHuZiTableView, NonBankerIsDealtFourteenCardsOneByOneAndReadyMarksGo) {
    game(USER_INFO, MakeUserInfo(true));
    for (int p = 0; p < GAME_PLAYER; ++p)
        EXPECT_TRUE(Visible(findIn("Button_herd_" + std::to_string(p), "Sprite_zb"))) << p;
    engine::testing::step(0.0f);
    ASSERT_TRUE(engine::testing::screenshot(ArtefactDir() + "penghz_ready.png"));
    game(GAME_START, Bytes(MakeGameStart(1, 1, kHand15)));
    for (int p = 0; p < GAME_PLAYER; ++p)
        EXPECT_FALSE(Visible(findIn("Button_herd_" + std::to_string(p), "Sprite_zb"))) << "ready mark " << p;
    EXPECT_TRUE(pView->isDealing());
    EXPECT_EQ(pView->getHand().GetCardCount(), 14) << "the fifteenth byte is the banker's";
    EXPECT_EQ(pView->getHandIndex()[4], 1) << "the second small 5 in slot 15 is not dealt";
    EXPECT_EQ(pView->getLeftCardCount(), 23);
    EXPECT_EQ(TextOf(find("Text_shenyupai")), "23");
    EXPECT_EQ(TextOf(find("Text_ju")), "1/0");
    EXPECT_TRUE(Visible(findIn("Button_herd_3", "Sprite_zhuang")))
        << "the next chair sits at view position 3";

    // While the deal runs the operation buttons do nothing.
    offer(0x05, ACK_PENG);
    tapWidget(find("Button_pen"));
    EXPECT_TRUE(operateSent().empty());

    engine::testing::step(DEAL_INTERVAL, 12);
    EXPECT_TRUE(pView->isDealing());
    engine::testing::step(DEAL_INTERVAL, 1);
    EXPECT_FALSE(pView->isDealing());
    const auto played = effects();
    EXPECT_EQ(std::count(played.begin(), played.end(), 37), 14) << "a dealing sound per card";
    EXPECT_FALSE(pView->isOutCardGranted()) << "the banker throws first";
}

TEST_F(PengHuZiTableView, OperationBytesIncludingTheWuFuDeclaration) {
    deal({0x01, 0x01, 0x02, 0x02, 0x03, 0x03, 0x04, 0x04, 0x05, 0x05, 0x17, 0x18, 0x19, 0x1A});
    struct Case {
        const char* button;
        std::vector<BYTE> bytes;
    };
    const Case cases[] = {{"Button_pen", {0, 0, 0, 0x20, 0}},
                          {"Button_hu", {0, 0, 0, 0x40, 0}},
                          {"Button_guo", {0, 0, 0, 0, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        kernel.sent.clear();
        offer(0x05, ACK_PENG | ACK_CHIHU);
        ASSERT_TRUE(Visible(find("operate_bg")));
        EXPECT_FALSE(static_cast<engine::ui::Widget*>(find("Button_chi"))->isEnabled());
        EXPECT_TRUE(static_cast<engine::ui::Widget*>(find("Button_guo"))->isEnabled());
        tapWidget(find(c.button));
        ASSERT_EQ(operateSent().size(), 1u);
        EXPECT_EQ(operateSent()[0], c.bytes);
        EXPECT_FALSE(Visible(find("operate_bg")));
    }
    kernel.sent.clear();
    offer(0x05, 0);
    EXPECT_FALSE(Visible(find("operate_bg"))) << "a mask of 0 offers nothing";

    // Four own pengs, no ti or pao, a pair still in the hand: the wu-fu offer.
    for (BYTE c : {0x01, 0x02, 0x03}) {
        CMD_S_UserPengCard peng{0, c, PENG_SOURCE_TABLE};
        game(USER_PENG_CARD, Bytes(peng));
        EXPECT_FALSE(Visible(find("Panel_wufu")));
    }
    CMD_S_UserPengCard fourth{0, 0x04, PENG_SOURCE_TABLE};
    game(USER_PENG_CARD, Bytes(fourth));
    EXPECT_EQ(pView->getHandIndex()[3], 0);
    ASSERT_TRUE(Visible(find("Panel_wufu")));
    tapWidget(findIn("Panel_wufu", "Button_yes"));
    ASSERT_EQ(operateSent().size(), 1u);
    EXPECT_EQ(operateSent()[0], (std::vector<BYTE>{0, 0, 0, 0, 1}));
    EXPECT_FALSE(Visible(find("Panel_wufu")));
}

TEST_F(PengHuZiTableView, PengFormsFollowTheSourceWord) {
    deal(kHand15);
    CMD_S_SendCard first{0x07, 2, 1};
    game(SEND_CARD, Bytes(first));
    EXPECT_EQ(pView->getPendingChair(), 2);
    ASSERT_NE(showCard(), nullptr);
    CMD_S_UserPengCard fromTable{3, 0x07, PENG_SOURCE_TABLE};
    game(USER_PENG_CARD, Bytes(fromTable));
    EXPECT_EQ(pView->getWeave(3, 0).cbKind, WEAVE_PENG);
    EXPECT_EQ(pView->getWeave(3, 0).cbCount, 3);
    EXPECT_EQ(pView->getPendingChair(), INVALID_CHAIR) << "the card joined the weave";
    EXPECT_EQ(showCard(), nullptr);

    CMD_S_SendCard second{0x08, 2, 1};
    game(SEND_CARD, Bytes(second));
    CMD_S_UserPengCard kept{3, 0x08, 2};
    game(USER_PENG_CARD, Bytes(kept));
    EXPECT_EQ(pView->getWeave(3, 1).cbCount, 2);
    EXPECT_EQ(weaveCard(3, 1, 1), "card/1/8.png");
    EXPECT_EQ(weaveCard(3, 1, 2), "<none>") << "two cards drawn";
    EXPECT_EQ(pView->getPendingChair(), 2) << "the card on show stays pending";
    EXPECT_NE(showCard(), nullptr);
    CMD_S_SendCard third{0x09, 1, 1};
    game(SEND_CARD, Bytes(third));
    ASSERT_EQ(pView->getDiscardCount(2), 1);
    EXPECT_EQ(pView->getDiscard(2, 0), 0x08);
}

TEST_F(PengHuZiTableView, TiReplacesAPengOfTheSameCard) {
    deal(kHand15);
    CMD_S_UserPengCard peng{2, 0x06, PENG_SOURCE_TABLE};
    game(USER_PENG_CARD, Bytes(peng));
    CMD_S_UserPengCard other{2, 0x16, PENG_SOURCE_TABLE};
    game(USER_PENG_CARD, Bytes(other));
    CMD_S_UserTiCard ti{2, 0x06, 1};
    game(USER_TI_CARD, Bytes(ti));
    EXPECT_EQ(pView->getWeave(2, 0).cbKind, WEAVE_TI);
    EXPECT_EQ(pView->getWeave(2, 0).cbCount, 4);
    EXPECT_EQ(pView->getWeave(2, 1).cbKind, WEAVE_PENG);
    EXPECT_EQ(pView->getWeave(2, 2).cbKind, 0) << "no new slot";
    EXPECT_EQ(weaveCard(2, 0, 0), "card/card_N.png") << "another chair's ti lies face down";
    EXPECT_EQ(weaveCard(2, 0, 3), "card/card_N.png");
    EXPECT_EQ(weaveCard(2, 1, 0), "card/1/16.png");
    ASSERT_FALSE(tips().empty());
    EXPECT_EQ(tips().back(), "324/GameTip/Tip_tiLong.png");
}

TEST_F(PengHuZiTableView, TipsAndVoicesFollowThePhaseAndTheSets) {
    deal({0x04, 0x04, 0x04, 0x01, 0x02, 0x03, 0x11, 0x12, 0x13, 0x15, 0x16, 0x17, 0x18, 0x19});
    ASSERT_TRUE(pView->isOpeningPhase());
    // The own kan at the opening: a kan tip, no voice; the first card face up, the rest face down.
    std::size_t nMark = pView->getPlayedEffects().size();
    CMD_S_UserWeiCard kan{0, 0x04};
    game(USER_WEI_CARD, Bytes(kan));
    engine::testing::step(0.1f, 5);
    EXPECT_EQ(tips().back(), "324/GameTip/Tip_kan.png");
    EXPECT_TRUE(operationVoicesSince(nMark).empty());
    EXPECT_EQ(pView->getHandIndex()[3], 0);
    EXPECT_EQ(weaveCard(0, 0, 0), "card/1/4.png");
    EXPECT_EQ(weaveCard(0, 0, 1), "card/card_N.png");
    CMD_S_UserTiCard openingTi{2, 0x1A, 0};
    game(USER_TI_CARD, Bytes(openingTi));
    engine::testing::step(0.1f, 5);
    EXPECT_TRUE(operationVoicesSince(nMark).empty()) << "no ti voice in the opening phase either";

    // The first thrown card ends the opening phase.
    CMD_S_OutCard thrown{1, 0x0A};
    game(OUT_CARD, Bytes(thrown));
    EXPECT_FALSE(pView->isOpeningPhase());
    CMD_S_SendCard turned{0x09, 2, 1};
    game(SEND_CARD, Bytes(turned));  // the thrown 10 goes to chair 1's discards
    ASSERT_EQ(pView->getDiscardCount(1), 1);

    struct Step {
        const char* name;
        WORD wChair;
        WORD wSub;
        BYTE cbCard;
        const char* tip;
        std::vector<int> voices;
    };
    const Step steps[] = {
        {"sao", 3, USER_WEI_CARD, 0x05, "Tip_sao", {24}},
        {"sao of a discarded card", 2, USER_WEI_CARD, 0x0A, "Tip_guoSao", {24}},  // chair 2: ti + wei
        {"peng to three sets", 2, USER_PENG_CARD, 0x07, "Tip_pengSanDa", {27}},
        {"sao to four sets", 2, USER_WEI_CARD, 0x08, "Tip_saoSiQin", {30}},
        {"ti after the opening", 3, USER_TI_CARD, 0x05, "Tip_tiLong", {26}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        nMark = pView->getPlayedEffects().size();
        std::vector<BYTE> record;
        if (s.wSub == USER_WEI_CARD) record = Bytes(CMD_S_UserWeiCard{s.wChair, s.cbCard});
        if (s.wSub == USER_PENG_CARD)
            record = Bytes(CMD_S_UserPengCard{s.wChair, s.cbCard, PENG_SOURCE_TABLE});
        if (s.wSub == USER_TI_CARD) record = Bytes(CMD_S_UserTiCard{s.wChair, s.cbCard, 0});
        game(s.wSub, record);
        EXPECT_EQ(tips().back(), std::string("324/GameTip/") + s.tip + ".png");
        engine::testing::step(0.1f, 4);
        EXPECT_EQ(operationVoicesSince(nMark), s.voices);
    }
    EXPECT_EQ(weaveCard(2, 1, 0), "card/1/10.png") << "a discarded card's sao shows its face";
    EXPECT_EQ(weaveCard(2, 1, 1), "card/card_N.png");
    EXPECT_EQ(weaveCard(3, 0, 0), "card/card_N.png") << "the ti took the place of chair 3's sao";

    // A chi with a bi row: the bi tip and the chiluo voice; the own cards leave the hand.
    nMark = pView->getPlayedEffects().size();
    CMD_S_UserChiCard chi{};
    chi.wActionUser = 0;
    chi.cbActionCard = 0x02;
    chi.cbResultCount = 2;
    const BYTE rows[2][3] = {{0x01, 0x02, 0x03}, {0x02, 0x12, 0x12}};
    std::memcpy(chi.cbCardData, rows, sizeof(rows));
    game(USER_CHI_CARD, Bytes(chi));
    EXPECT_EQ(tips().back(), "324/GameTip/Tip_bi.png");
    EXPECT_EQ(operationVoicesSince(nMark), (std::vector<int>{22}));
    EXPECT_EQ(pView->getHandIndex()[0], 0);
    EXPECT_EQ(pView->getHandIndex()[11], 0) << "the one big 2 held went";
}

TEST_F(PengHuZiTableView, ContinueSignals) {
    deal(kHand15);
    CMD_S_OutCardNotify other{0, 2};
    game(OUT_CARD_NOTIFY, Bytes(other));
    EXPECT_TRUE(kernel.game(C_CONTINUE_CARD).empty());
    CMD_S_OutCardNotify own{0, 0};
    game(OUT_CARD_NOTIFY, Bytes(own));
    ASSERT_EQ(kernel.game(C_CONTINUE_CARD).size(), 1u);
    EXPECT_TRUE(kernel.game(C_CONTINUE_CARD)[0].data.empty());
    EXPECT_FALSE(pView->isOutCardGranted());
    CMD_S_OutCardNotify grant{1, 0};
    game(OUT_CARD_NOTIFY, Bytes(grant));
    EXPECT_TRUE(pView->isOutCardGranted());
    EXPECT_TRUE(Visible(find("Sprite_CardAction")));
}

// The start grants the banker the throw; the grant and the hint follow the last record that names who
// throws, so a later record for another chair, or for this one without the throw, takes it back.
TEST_F(PengHuZiTableView, TheThrowFollowsTheLastRecordThatNamesWhoThrows) {
    deal(kHand15, 0, 0);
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

TEST_F(PengHuZiTableView, ReconnectionRebuildsTheTableAndContinuesAfterOneSecond) {
    game(USER_INFO, MakeUserInfo(true));
    CMD_S_StatusPlay play{};
    play.nRoomNumber = 123456;
    play.nRoundCount = 9;
    play.nPlayedCount = 2;
    play.wBankerUser = 1;
    play.wCurrentUser = 0;
    play.wShowCardUser = INVALID_CHAIR;
    play.cbLeftCardCount = 11;
    play.cbCardIndex[0] = 2;   // small 1 x2
    play.cbCardIndex[12] = 3;  // big 3 x3
    play.cbWeaveCount[1] = 1;
    play.WeaveItemArray[1][0] = tagWeaveItem{WEAVE_PENG, 3, 0x07, {0x07, 0x07, 0x07, 0}};
    for (int e = 0; e < 7; ++e) {
        play.cbDiscardCard[0][e] = static_cast<BYTE>(0x01 + e);
        play.cbDiscardCard[2][e] = static_cast<BYTE>(0x11 + e);
    }
    play.nHuXi[1] = 9;
    play.nSeatHuXi[1] = 4;
    scene_(GS_PLAYING, Bytes(play));
    EXPECT_EQ(pView->getHand().GetCardCount(), 5);
    EXPECT_EQ(pView->getWeave(1, 0).cbKind, WEAVE_PENG);
    EXPECT_EQ(TextOf(find("Text_ju")), "3/9");
    EXPECT_EQ(TextOf(find("Text_room_id")), "123456");
    EXPECT_EQ(TextOf(findIn("Button_herd_3", "Text_huxi")), "4");
    EXPECT_EQ(TextOf(findIn("Button_herd_3", "Text_huxi_c")), "5胡息");
    EXPECT_EQ(pView->getNumberEffectCount(1), 0) << "a rebuilt value is no change";
    EXPECT_FALSE(Visible(findIn("Button_herd_1", "Sprite_zb")));
    EXPECT_FALSE(pView->isOpeningPhase());

    // The own discards run leftwards in one row; the chair across wraps every five.
    engine::Node* pCards = pView->getCardPanel();
    for (int e : {0, 6}) {
        engine::Node* pOwn = pCards->getChildByTag(TAG_DISCARD_BASE + e);
        ASSERT_NE(pOwn, nullptr);
        EXPECT_FLOAT_EQ(pOwn->getPositionX(), 1881.6f - e * 56.0f);
        EXPECT_FLOAT_EQ(pOwn->getPositionY(), 64.8f);
    }
    engine::Node* pAcross5 = pCards->getChildByTag(TAG_DISCARD_BASE + 200 + 5);
    ASSERT_NE(pAcross5, nullptr);
    EXPECT_FLOAT_EQ(pAcross5->getPositionX(), 672.0f);
    EXPECT_FLOAT_EQ(pAcross5->getPositionY(), 1034.1f - 56.0f);

    EXPECT_TRUE(kernel.game(C_CONTINUE_CARD).empty()) << "not at once";
    engine::testing::step(0.5f);
    EXPECT_TRUE(kernel.game(C_CONTINUE_CARD).empty());
    engine::testing::step(0.5f);
    engine::testing::step(0.0f);
    EXPECT_EQ(kernel.game(C_CONTINUE_CARD).size(), 1u);
    engine::testing::step(1.0f, 3);
    EXPECT_EQ(kernel.game(C_CONTINUE_CARD).size(), 1u);
}

TEST_F(PengHuZiTableView, ReconnectionWithAPendingOperationShowsTheOffer) {
    CMD_S_StatusPlay play{};
    play.wCurrentUser = 0;
    play.wShowCardUser = 1;
    play.cbShowCard = 0x05;
    play.cbCardIndex[4] = 2;
    play.cbUserAction = ACK_PENG;
    scene_(GS_PLAYING, Bytes(play));
    EXPECT_TRUE(Visible(find("operate_bg")));
    EXPECT_TRUE(static_cast<engine::ui::Widget*>(find("Button_pen"))->isEnabled());
    EXPECT_FALSE(static_cast<engine::ui::Widget*>(find("Button_chi"))->isEnabled());
    EXPECT_NE(showCard(), nullptr);
    engine::testing::step(1.0f, 2);
    EXPECT_TRUE(kernel.game(C_CONTINUE_CARD).empty()) << "the offer is the answer the server waits for";
}

TEST_F(PengHuZiTableView, ChiSelectionWalksTheBiLevels) {
    deal({0x01, 0x02, 0x03, 0x11, 0x11, 0x09, 0x0A});
    offer(0x01, ACK_CHI);
    tapWidget(find("Button_chi"));
    engine::Node* pLevel1 = findIn("Image_bg", "Panel_card");
    ASSERT_NE(pLevel1, nullptr);
    EXPECT_FALSE(Visible(find("Image_bg_0")));
    // small 1 with small and big 1; with both big 1s (then a run as bi); the run (then both big 1s).
    ASSERT_EQ(pLevel1->getChildrenCount(), 3u);
    auto optionOf = [](engine::Node* pHolder, BYTE cbKind) -> engine::Node* {
        for (engine::Node* pOption : pHolder->getChildren()) {
            if (pOption->getTag() % 100 == cbKind) return pOption;
        }
        return nullptr;
    };
    tapWidget(optionOf(pLevel1, CHI_LEFT));
    EXPECT_TRUE(operateSent().empty()) << "the small 1 still held must be bi'd";
    ASSERT_TRUE(Visible(find("Image_bg_0")));
    engine::Node* pLevel2 = findIn("Image_bg_0", "Panel_card");
    ASSERT_EQ(pLevel2->getChildrenCount(), 1u);
    tapWidget(optionOf(pLevel2, CHI_TWO_BIG));
    ASSERT_EQ(operateSent().size(), 1u);
    EXPECT_EQ(operateSent()[0], (std::vector<BYTE>{CHI_LEFT, CHI_TWO_BIG, 0, ACK_CHI, 0}));
    EXPECT_FALSE(Visible(find("Panel_chi_select")));

    // A chi that uses the held copy goes at once; the close button keeps the operation panel.
    kernel.sent.clear();
    offer(0x01, ACK_CHI);
    tapWidget(find("Button_chi"));
    tapWidget(findIn("Panel_chi_select", "Button_close"));
    EXPECT_FALSE(Visible(find("Panel_chi_select")));
    EXPECT_TRUE(Visible(find("operate_bg")));
    tapWidget(find("Button_chi"));
    tapWidget(optionOf(findIn("Image_bg", "Panel_card"), CHI_TWO_SMALL));
    ASSERT_EQ(operateSent().size(), 1u);
    EXPECT_EQ(operateSent()[0], (std::vector<BYTE>{CHI_TWO_SMALL, 0, 0, ACK_CHI, 0}));
}

TEST_F(PengHuZiTableView, DraggingRearrangesAndThrows) {
    deal({0x05, 0x05, 0x05, 0x07, 0x19});
    ASSERT_EQ(pView->getHand().GetColumnCount(), 3);
    engine::Sprite* pFive = pView->getHandCardSprite(slotOf(0x05));
    const Vec2 fiveAt = pFive->getPosition();
    engine::testing::drag(pFive, fiveAt + Vec2(0, 320));
    engine::testing::step(0.0f);
    EXPECT_EQ(pFive->getPosition(), fiveAt) << "a card held three times stays";

    // Not granted: a drag up and right is a move to a new last column.
    engine::Sprite* pSeven = pView->getHandCardSprite(slotOf(0x07));
    engine::testing::drag(pSeven, pSeven->getPosition() + Vec2(200, 300));
    engine::testing::step(0.0f);
    EXPECT_TRUE(kernel.game(C_OUT_CARD).empty());
    ASSERT_EQ(pView->getHand().GetColumnCount(), 3);
    EXPECT_EQ(pView->getHand().GetSlotCard(pView->getHand().GetColumn(2)[0]), 0x07);
    EXPECT_EQ(pSeven->getLocalZOrder(), 100);

    // Granted: the same drag throws; the card stays until OUT_CARD takes it.
    CMD_S_OutCardNotify grant{1, 0};
    game(OUT_CARD_NOTIFY, Bytes(grant));
    engine::testing::drag(pSeven, pSeven->getPosition() + Vec2(200, 300));
    engine::testing::step(0.0f);
    ASSERT_EQ(kernel.game(C_OUT_CARD).size(), 1u);
    EXPECT_EQ(kernel.game(C_OUT_CARD)[0].data, std::vector<BYTE>{0x07});
    EXPECT_FALSE(pView->isOutCardGranted());
    EXPECT_FALSE(Visible(find("Sprite_CardAction")));
    EXPECT_NE(slotOf(0x07), -1);
    CMD_S_OutCard out{0, 0x07};
    game(OUT_CARD, Bytes(out));
    EXPECT_EQ(slotOf(0x07), -1);
    EXPECT_EQ(pView->getHand().GetColumnCount(), 2);

    // A drag straight up throws as well.
    game(OUT_CARD_NOTIFY, Bytes(grant));
    engine::Sprite* pNine = pView->getHandCardSprite(slotOf(0x19));
    engine::testing::drag(pNine, pNine->getPosition() + Vec2(0, 320));
    engine::testing::step(0.0f);
    ASSERT_EQ(kernel.game(C_OUT_CARD).size(), 2u);
    EXPECT_EQ(kernel.game(C_OUT_CARD)[1].data, std::vector<BYTE>{0x19});
}

TEST_F(PengHuZiTableView, SeatsShowThePlayersAndOpenTheirDetail) {
    std::vector<BYTE> info = MakeUserInfo();
    info[3 * sizeof(tagRoomLeaveData)] = 0;  // chair 3 empty
    game(USER_INFO, info);
    EXPECT_EQ(TextOf(findIn("Button_herd_0", "Text_name")), "张三");
    EXPECT_EQ(TextOf(findIn("Button_herd_2", "Text_name")), "王五") << "chair 2 sits across";
    EXPECT_FALSE(Visible(find("Button_herd_1"))) << "chair 3's seat is empty";
    EXPECT_EQ(TextOf(findIn("Panel_end_3", "Text_Name")), "李四");
    tapWidget(find("Button_herd_2"));
    engine::Node* pName = find("TextName");
    ASSERT_NE(pName, nullptr);
    EXPECT_TRUE(Visible(pName));
    EXPECT_EQ(TextOf(pName), "王五");
}

TEST_F(PengHuZiTableView, RecordsOfAWrongSizeAreIgnored) {
    deal(kHand15);
    std::vector<BYTE> dissolve(13, 0);
    dissolve[3] = 1;  // in progress
    dissolve[8] = 30;
    game(DISSOLVE_RESULT, dissolve);
    EXPECT_FALSE(pView->getDissolveLayer()->isShowing());
    game(GAME_START, std::vector<BYTE>(18, 1));
    game(USER_HU_XI, std::vector<BYTE>(34, 1));
    game(USER_INFO, std::vector<BYTE>(594, 0));
    game(OUT_CARD, {0, 0});
    scene_(GS_PLAYING, std::vector<BYTE>(318, 0));
    scene_(GS_FREE, std::vector<BYTE>(36, 0));
    EXPECT_EQ(pView->getHand().GetCardCount(), 14);
    EXPECT_EQ(pView->getHuXi(0), 0);
    EXPECT_EQ(TextOf(findIn("Button_herd_0", "Text_name")), "张三");
    EXPECT_EQ(kernel.nReady, 0);
    dissolve.resize(12);
    game(DISSOLVE_RESULT, dissolve);
    EXPECT_TRUE(pView->getDissolveLayer()->isShowing());
}

// A view stops taking records when it starts to leave: a room opened while it is still on screen (in
// the transition back to the lobby) has its records, and its dissolve, taken by its own view, not by
// the first observer of the same names (this one, registered first).
TEST_F(PengHuZiTableView, ALeavingViewLeavesTheNextRoomsRecordsToTheNextView) {
    deal(kHand15, 1, 1);
    CMD_S_DissolveResult done{};
    done.cbDissolved = 1;
    game(DISSOLVE_RESULT, Bytes(done));
    engine::testing::step(1.0f, 4);  // the words rise, and the view closes the game
    ASSERT_EQ(kernel.nClosed, 1);

    RecordingKernel nextKernel;
    nextKernel.wMeChair = 0;
    auto* pNextEngine = new PengHuZiEngine();
    pNextEngine->OnInitClientKernel(&nextKernel);
    CUINotificationCenter::getInstance()->tick(0);
    auto* pNext = static_cast<PengHuZiView*>(pNextEngine->InitGameView());
    ASSERT_NE(pNext, nullptr);
    scene->addChild(pNext, 10);
    engine::testing::step(0.0f);
    const int nHeld = pView->getHand().GetCardCount();
    pNextEngine->OnEventGameMessage(GAME_START, Bytes(MakeGameStart(0, 0, kHand15)).data(),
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
