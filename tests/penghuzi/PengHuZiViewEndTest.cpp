// The PengHuZi table's results through the harness: the hu-xi of the seats with their floating
// numbers, jin-bao, the round end with its hu kinds and voices, the final settlement, the dissolve
// vote; and the screens of a whole hand written as test artefacts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>

#include "engine/sprite/Sprite.h"
#include "games/penghuzi/DissolveLayer.h"
#include "tests/penghuzi/PengHuZiClientSupport.h"

namespace {

using namespace penghztest;
using engine::Vec2;

const std::vector<BYTE> kHand = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
                                 0x08, 0x09, 0x0A, 0x11, 0x12, 0x13, 0x14};

class PengHuZiResults : public TableTest {
protected:
    std::vector<engine::Node*> numbersOf(int nViewPos) const {
        std::vector<engine::Node*> out;
        engine::Node* pText = findIn("Button_herd_" + std::to_string(nViewPos), "Text_huxi_c");
        if (pText == nullptr) return out;
        for (engine::Node* pChild : pText->getChildren()) {
            if (pChild->getName() == NUMBER_EFFECT_NAME) out.push_back(pChild);
        }
        return out;
    }
    // The voices of one number played since a moment, with their delay after it.
    std::vector<std::pair<int, double>> voicesSince(double dFrom, int nLow, int nHigh) const {
        std::vector<std::pair<int, double>> out;
        for (const auto& e : pView->getPlayedEffects()) {
            if (e.dAt >= dFrom && e.nEffect >= nLow && e.nEffect <= nHigh)
                out.push_back({e.nEffect, e.dAt - dFrom});
        }
        return out;
    }
    static double now() { return engine::Director::getInstance()->getTotalTime(); }
    CMD_S_GameEnd endWonBy(WORD wWinner, WORD wProvider, std::vector<int> flags) {
        CMD_S_GameEnd end{};
        end.wWinUser = wWinner;
        end.wProvideUser = wProvider;
        for (int f : flags)
            end.cbHuKind[f] = 1;
        return end;
    }
    std::vector<std::string> spriteNames(engine::Node* pHolder) const {
        std::vector<std::string> out;
        if (pHolder == nullptr) return out;
        for (engine::Node* pChild : pHolder->getChildren())
            out.push_back(pChild->getName());
        return out;
    }
    void totalScore(std::vector<INT32> totals, std::vector<INT32> fed = {}) {
        CMD_S_TotalScore total{};
        for (std::size_t i = 0; i < totals.size(); ++i)
            total.lTotalScore[i] = totals[i];
        for (std::size_t i = 0; i < fed.size(); ++i)
            total.nDianPaoCount[i] = fed[i];
        game(TOTAL_SCORE, Bytes(total));
    }
};

TEST_F(PengHuZiResults, HuXiChangesFloatAndStackAndJinBaoLeavesThemAlone) {
    deal(kHand);
    EXPECT_EQ(TextOf(findIn("Button_herd_0", "Text_huxi_c")), "0胡息");
    game(USER_HU_XI, Bytes(MakeHuXi({3, 0, 0, 0}, {1, 0, 0, 0})));
    EXPECT_EQ(TextOf(findIn("Button_herd_0", "Text_huxi")), "1");
    EXPECT_EQ(TextOf(findIn("Button_herd_0", "Text_huxi_c")), "2胡息");
    // Four changes in quick succession: four numbers at four heights.
    for (INT32 v : {1, 5, 6})
        game(USER_HU_XI, Bytes(MakeHuXi({v, 0, 0, 0}, {1, 0, 0, 0})));
    const auto numbers = numbersOf(0);
    ASSERT_EQ(numbers.size(), 4u);
    EXPECT_EQ(pView->getNumberEffectCount(0), 4);
    EXPECT_EQ(AtlasText(numbers[0]), ".3");
    EXPECT_EQ(AtlasText(numbers[1]), "/2");
    EXPECT_EQ(static_cast<engine::ui::TextAtlas*>(numbers[1])->getCharMapFile(),
              "324/GameTip/numEffect_.png");
    EXPECT_EQ(AtlasText(numbers[2]), ".4");
    std::set<float> heights;
    for (engine::Node* pNumber : numbers)
        heights.insert(pNumber->getPositionY());
    EXPECT_EQ(heights.size(), 4u);
    EXPECT_LT(numbers[0]->getPositionY(), numbers[3]->getPositionY()) << "later numbers stand higher";
    EXPECT_TRUE(numbersOf(1).empty()) << "other seats unchanged";
    // Grown to their full size, they stand after the hu-xi they change, not over it.
    engine::testing::stepFor(0.5f, 0.05f);
    const float fTextRight = findIn("Button_herd_0", "Text_huxi_c")->getWorldBoundingBox().getMaxX();
    for (engine::Node* pNumber : numbers)
        EXPECT_GE(pNumber->getWorldBoundingBox().getMinX(), fTextRight) << AtlasText(pNumber);
    engine::testing::stepFor(2.1f, 0.1f);
    EXPECT_TRUE(numbersOf(0).empty());
    EXPECT_EQ(pView->getNumberEffectCount(0), 0);

    // Jin-bao on chair 2: the effect, two alerts 0.65 s apart, the hu-xi of the record ignored.
    CMD_S_UserHuXi jinBao = MakeHuXi({40, 40, 40, 40}, {9, 9, 9, 9});
    jinBao.cbJinBao = 1;
    jinBao.wJinBaoUser = 2;
    const double dStart = now();
    game(USER_HU_XI, Bytes(jinBao));
    EXPECT_EQ(pView->getHuXi(0), 6);
    EXPECT_EQ(TextOf(findIn("Button_herd_0", "Text_huxi_c")), "5胡息");
    EXPECT_NE(findIn("Button_herd_2", JIN_BAO_NAME), nullptr);
    EXPECT_TRUE(numbersOf(2).empty());
    engine::testing::stepFor(1.5f, 0.05f);
    const auto alerts = voicesSince(dStart, 38, 38);
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_NEAR(alerts[0].second, 0.3, 0.06);
    EXPECT_NEAR(alerts[1].second - alerts[0].second, 0.65, 0.06);
    engine::testing::stepFor(0.6f, 0.05f);
    EXPECT_EQ(findIn("Button_herd_2", JIN_BAO_NAME), nullptr);
}

// The seat's score (the room's so far) sits in a labelled pill with room for a sign and four digits.
TEST_F(PengHuZiResults, TheSeatScoreHoldsItsLabelASignAndFourDigits) {
    deal(kHand);
    game(USER_HU_XI, Bytes(MakeHuXi({0, 0, 0, 0}, {-1200, 9999, 0, 0})));
    for (int p : {0, 3}) {
        SCOPED_TRACE(p);
        const std::string strSeat = "Button_herd_" + std::to_string(p);
        engine::Node* pValue = findIn(strSeat, "Text_huxi");
        ASSERT_NE(pValue, nullptr);
        EXPECT_EQ(TextOf(findIn(strSeat, "Text_huxi_cap")), "总分");
        const engine::Rect value = pValue->getWorldBoundingBox();
        const engine::Rect label = findIn(strSeat, "Text_huxi_cap")->getWorldBoundingBox();
        const engine::Rect pill = findIn(strSeat, "Image_huxi_badge")->getWorldBoundingBox();
        EXPECT_GE(value.getMinX(), label.getMaxX()) << "the number after its label";
        EXPECT_GE(value.getMinX(), pill.getMinX());
        EXPECT_LE(value.getMaxX(), pill.getMaxX());
    }
    EXPECT_EQ(TextOf(findIn("Button_herd_0", "Text_huxi")), "-1200");
}

TEST_F(PengHuZiResults, HuKindTipsAndVoices) {
    struct Case {
        const char* name;
        std::vector<int> flags;
        std::vector<std::string> pictures;
        std::vector<int> voices;
    };
    const Case cases[] = {
        {"three flags, two pictures", {1, 3, 12}, {"EndTip_tianHu", "EndTip_paoHu"}, {32, 35}},
        {"no flag", {}, {"EndTip_hu"}, {31}},
        {"voiced kinds 0, 4, 5", {0, 4, 5}, {"EndTip_hu", "EndTip_pengHu"}, {31, 34, 36}},
    };
    game(USER_INFO, MakeUserInfo());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        game(GAME_START, Bytes(MakeGameStart(1, 1, kHand)));
        pView->finishDeal();
        CMD_S_GameEnd end = endWonBy(2, 1, c.flags);
        end.lGameScore[2] = 24;
        end.lGameScore[1] = -12;
        const double dStart = now();
        game(GAME_END, Bytes(end));
        engine::Node* pType = findIn("Panel_end_2", "Sprite_Type");  // chair 2 sits across
        EXPECT_EQ(spriteNames(pType), c.pictures);
        if (c.pictures.size() == 2) {
            EXPECT_EQ(pType->getChildren()[0]->getAnchorPoint(), Vec2(0.5f, 0.0f));
            EXPECT_FLOAT_EQ(pType->getChildren()[0]->getPositionY(), 5.0f);
            EXPECT_EQ(pType->getChildren()[1]->getAnchorPoint(), Vec2(0.5f, 1.0f));
            EXPECT_FLOAT_EQ(pType->getChildren()[1]->getPositionY(), -5.0f);
        }
        for (engine::Node* pPicture : pType->getChildren())
            EXPECT_LE(pPicture->getContentSize().width * pPicture->getScaleX(), 200.5f);
        EXPECT_EQ(spriteNames(findIn("Panel_end_3", "Sprite_Type")),
                  std::vector<std::string>{"Sprite_icon_pao"})
            << "chair 1 fed the win";
        EXPECT_EQ(AtlasText(findIn("Panel_end_3", "AtlasLabel_hu")), "/12");
        EXPECT_EQ(AtlasText(findIn("Panel_end_2", "AtlasLabel_hu")), ".24") << "a score carries its sign";
        EXPECT_TRUE(Visible(findIn("Panel_end", "Sprite_fail")));
        engine::testing::stepFor(1.3f, 0.05f);
        const auto voices = voicesSince(dStart, 31, 36);
        ASSERT_EQ(voices.size(), c.voices.size());
        for (std::size_t k = 0; k < voices.size(); ++k) {
            EXPECT_EQ(voices[k].first, c.voices[k]);
            EXPECT_NEAR(voices[k].second, 0.4 + 0.3 * static_cast<double>(k), 0.06) << k;
        }
        tapWidget(findIn("Panel_end", "Button_continue"));
        EXPECT_FALSE(Visible(find("Panel_end")));
        EXPECT_TRUE(findIn("Panel_end_2", "Sprite_Type")->getChildren().empty())
            << "continue clears the panel";
    }
    EXPECT_EQ(kernel.nReady, 3);
}

TEST_F(PengHuZiResults, RoundEndRowsWithoutAWinnerAndWithTheWinningHand) {
    deal(kHand);
    for (BYTE c : {0x05, 0x06, 0x07, 0x08}) {
        CMD_S_UserPengCard peng{2, c, PENG_SOURCE_TABLE};
        game(USER_PENG_CARD, Bytes(peng));
    }
    CMD_S_OutCard thrown{0, 0x0A};
    game(OUT_CARD, Bytes(thrown));
    CMD_S_SendCard turned{0x09, 1, 1};
    game(SEND_CARD, Bytes(turned));  // the own 10 is a discard now

    CMD_S_GameEnd nobody = endWonBy(INVALID_CHAIR, INVALID_CHAIR, {});
    game(GAME_END, Bytes(nobody));
    EXPECT_TRUE(Visible(findIn("Panel_end", "Sprite_pin")));
    EXPECT_FALSE(Visible(findIn("Panel_end", "Sprite_victory")));
    for (int p = 0; p < GAME_PLAYER; ++p) {
        EXPECT_TRUE(findIn("Panel_end_" + std::to_string(p), "Sprite_Type")->getChildren().empty()) << p;
        EXPECT_EQ(AtlasText(findIn("Panel_end_" + std::to_string(p), "AtlasLabel_hu")), "0");
    }
    EXPECT_EQ(findIn("Panel_end_0", "Panel_end_card")->getChildrenCount(), 1u) << "the own discard";
    EXPECT_EQ(findIn("Panel_end_2", "Panel_end_card")->getChildrenCount(), 4u) << "the four pengs";
    EXPECT_TRUE(Visible(findIn("Panel_end_3", "zhuang"))) << "chair 1 is the banker";
    auto* pOwnName = dynamic_cast<engine::ui::Text*>(findIn("Panel_end_0", "Text_Name"));
    ASSERT_NE(pOwnName, nullptr);
    EXPECT_EQ(pOwnName->getString(), "张三");

    // The winner's row: four table weaves, then hand weaves while 4 + 1 + j <= 7, then the pair.
    CMD_S_GameEnd won = endWonBy(2, 0, {4});
    for (int j = 0; j < MAX_WEAVE; ++j)
        won.WeaveItemArray[j] = tagWeaveItem{WEAVE_CHI, 3, 0x11, {0x11, 0x12, 0x13, 0}};
    won.cbEyeCard = 0x1A;
    won.bDispatch = 1;  // self-drawn
    game(GAME_END, Bytes(won));
    engine::Node* pRow = findIn("Panel_end_2", "Panel_end_card");
    ASSERT_EQ(pRow->getChildrenCount(), 8u);
    // Each weave's name stands above its cards, clear of their top characters, and inside the row.
    const engine::Rect row = findIn("Panel_end", "Panel_end_2")->getWorldBoundingBox();
    for (engine::Node* pWeave : pRow->getChildren()) {
        engine::Node* pLabel = pWeave->getChildByName("Sprite_weave_label");
        ASSERT_NE(pLabel, nullptr);
        for (engine::Node* pCard : pWeave->getChildren()) {
            if (pCard == pLabel) continue;
            EXPECT_GE(pLabel->getWorldBoundingBox().getMinY(), pCard->getWorldBoundingBox().getMaxY());
        }
        EXPECT_LE(pLabel->getWorldBoundingBox().getMaxY(), row.getMaxY());
    }
    engine::Node* pPair = pRow->getChildren().back();
    EXPECT_EQ(pPair->getChildrenCount(), 3u) << "two cards and the jiang label";
    float fLastX = 0;
    for (engine::Node* pWeave : pRow->getChildren()) {
        EXPECT_GT(pWeave->getPositionX(), fLastX) << "left to right";
        fLastX = pWeave->getPositionX();
    }
    EXPECT_TRUE(findIn("Panel_end_0", "Sprite_Type")->getChildren().empty())
        << "a self-drawn win marks no provider";
}

// The final panel shows the totals of the record that ends the room, and its marks follow them: the
// room may end by a dissolve, with the seats' hu-xi left over from the last hand (they used to be
// shown, and a stale hu-xi got the big-winner mark under a draw title).
TEST_F(PengHuZiResults, FinalSettlementShowsTheTotalsOfItsRecordAndMarksThem) {
    CMD_S_StatusFree free{};
    free.cbRoomOwner = 0;
    free.nRoomNumber = 386514;
    free.nRoundCount = 9;
    game(USER_INFO, MakeUserInfo());
    scene_(GS_FREE, Bytes(free));
    EXPECT_EQ(kernel.nReady, 1);
    game(USER_HU_XI, Bytes(MakeHuXi({330, 6, 40, 0})));
    totalScore({-12, 20, 20, 0}, {0, 2, 2, 1});
    ASSERT_TRUE(Visible(find("Panel_DaJu_End")));
    EXPECT_TRUE(Visible(findIn("Panel_DaJu_End", "Sprite_fail")));
    EXPECT_EQ(AtlasText(findIn("Panel_0", "AtlasLabel_huxi")), "/12") << "one minus sign";
    EXPECT_EQ(AtlasText(findIn("Panel_3", "AtlasLabel_huxi")), ".20");
    for (int p : {2, 3}) {
        EXPECT_TRUE(Visible(findIn("Panel_" + std::to_string(p), "image_Dayinjia")))
            << "shared largest total " << p;
        EXPECT_TRUE(Visible(findIn("Panel_" + std::to_string(p), "iamge_Dianpao"))) << p;
    }
    EXPECT_FALSE(Visible(findIn("Panel_0", "image_Dayinjia"))) << "the largest hu-xi, not the largest total";
    EXPECT_FALSE(Visible(findIn("Panel_1", "iamge_Dianpao")));
    EXPECT_TRUE(Visible(findIn("Panel_0", "image_RoomMain")));
    EXPECT_EQ(TextOf(findIn("Panel_0", "Text_Name")), "张三");

    // Every total 0 after a hand that left hu-xi on a seat: a draw, and nobody is the big winner.
    totalScore({0, 0, 0, 0});
    for (int p = 0; p < GAME_PLAYER; ++p) {
        EXPECT_FALSE(Visible(findIn("Panel_" + std::to_string(p), "image_Dayinjia"))) << p;
        EXPECT_EQ(AtlasText(findIn("Panel_" + std::to_string(p), "AtlasLabel_huxi")), "0") << p;
    }
    EXPECT_TRUE(Visible(findIn("Panel_DaJu_End", "Sprite_pin")));
    tapWidget(findIn("Panel_DaJu_End", "Button_break"));
    EXPECT_EQ(kernel.nClosed, 1);
}

TEST_F(PengHuZiResults, TotalScoreDuringTheRoundEndWaitsForContinue) {
    deal(kHand);
    game(GAME_END, Bytes(endWonBy(INVALID_CHAIR, INVALID_CHAIR, {})));
    totalScore({5, -5, 0, 0});
    EXPECT_TRUE(Visible(find("Panel_end")));
    EXPECT_FALSE(Visible(find("Panel_DaJu_End")));
    tapWidget(findIn("Panel_end", "Button_continue"));
    EXPECT_FALSE(Visible(find("Panel_end")));
    EXPECT_TRUE(Visible(find("Panel_DaJu_End")));
    EXPECT_TRUE(Visible(findIn("Panel_DaJu_End", "Sprite_victory")));
    EXPECT_EQ(kernel.nReady, 0) << "no ready after the last round";
}

TEST_F(PengHuZiResults, DissolveVoteRowsCountdownAndAnswers) {
    deal(kHand);
    CDissolveLayer* pLayer = pView->getDissolveLayer();
    ASSERT_NE(pLayer, nullptr);
    CMD_S_DissolveResult vote{0, 0, 1, {VOTE_WAIT, VOTE_REFUSED, VOTE_APPLIED, VOTE_AGREED}, 3};
    game(DISSOLVE_RESULT, Bytes(vote));
    ASSERT_TRUE(pLayer->isShowing());
    engine::Node* pPanel = pLayer->findDescendantByTag(204)->getParent();
    EXPECT_EQ(TextOf(pPanel->getChildByTag(2)), "[王五]") << "chair 2 applied";
    EXPECT_EQ(TextOf(pPanel->getChildByTag(3)), "[赵六]");
    EXPECT_EQ(TextOf(pPanel->getChildByTag(4)), "[张三]");
    EXPECT_EQ(TextOf(pPanel->getChildByTag(5)), "[李四]");
    EXPECT_EQ(TextOf(pPanel->getChildByTag(6)), "同意");
    EXPECT_EQ(TextOf(pPanel->getChildByTag(7)), "等待选择");
    EXPECT_EQ(TextOf(pPanel->getChildByTag(8)), "拒绝");
    EXPECT_TRUE(Visible(pPanel->getChildByTag(9))) << "the own answer is open";
    EXPECT_EQ(pLayer->getCountdownText(), "3");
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
    tapWidget(pPanel->getChildByTag(10));
    ASSERT_EQ(kernel.game(C_ROOM_DISSOLVE).size(), 1u);
    EXPECT_EQ(kernel.game(C_ROOM_DISSOLVE)[0].data, (std::vector<BYTE>{DISSOLVE_REFUSE, 0, 0}));

    // The own application: no buttons; one second left hides after one tick; none hides at once.
    CMD_S_DissolveResult own{0, 0, 1, {VOTE_APPLIED, VOTE_WAIT, VOTE_WAIT, VOTE_WAIT}, 1};
    game(DISSOLVE_RESULT, Bytes(own));
    EXPECT_EQ(TextOf(pPanel->getChildByTag(2)), "[张三]");
    EXPECT_EQ(TextOf(pPanel->getChildByTag(3)), "[李四]");
    EXPECT_FALSE(Visible(pPanel->getChildByTag(9)));
    EXPECT_FALSE(Visible(pPanel->getChildByTag(10)));
    ASSERT_TRUE(pLayer->isShowing());
    engine::testing::step(1.0f);
    EXPECT_FALSE(pLayer->isShowing());
    own.nSecondsLeft = 0;
    game(DISSOLVE_RESULT, Bytes(own));
    EXPECT_FALSE(pLayer->isShowing());
    engine::testing::step(1.0f, 2);
    EXPECT_EQ(pLayer->getCountdownText(), "0");

    // The settings panel applies for the dissolve.
    tapWidget(find("Button_set"));
    engine::Node* pSet = find("Image_set");
    ASSERT_NE(pSet, nullptr);
    ASSERT_TRUE(Visible(pSet));
    tapWidget(pSet->getChildByTag(3));
    ASSERT_EQ(kernel.game(C_ROOM_DISSOLVE).size(), 2u);
    EXPECT_EQ(kernel.game(C_ROOM_DISSOLVE)[1].data, (std::vector<BYTE>{DISSOLVE_APPLY, 0, 0}));
    EXPECT_FALSE(Visible(pSet));

    // The room dissolved: the words rise for three seconds, then the game closes.
    CMD_S_DissolveResult done{0, 1, 0, {VOTE_AGREED, VOTE_AGREED, VOTE_AGREED, VOTE_AGREED}, 0};
    game(DISSOLVE_RESULT, Bytes(done));
    EXPECT_EQ(TextOf(find("Text_DissolveWord")), "房间已解散");
    engine::testing::step(1.0f, 2);
    EXPECT_EQ(kernel.nClosed, 0);
    engine::testing::step(1.0f, 2);
    EXPECT_EQ(kernel.nClosed, 1);
}

// The screens a player sees in one hand, written as test artefacts and checked for the essentials.
TEST_F(PengHuZiResults, ScreensOfAHand) {
    const std::string dir = ArtefactDir();
    CMD_S_StatusFree free{};
    free.nRoomNumber = 386514;
    free.nRoundCount = 9;
    free.nRule = 1;
    free.lBaseScore = 1;
    game(USER_INFO, MakeUserInfo(true));
    scene_(GS_FREE, Bytes(free));
    EXPECT_EQ(TextOf(find("Text_game_type")), "连庄");
    game(GAME_START, Bytes(MakeGameStart(0, 0,
                                         {0x01, 0x02, 0x03, 0x11, 0x11, 0x04, 0x14, 0x05, 0x05, 0x06, 0x17,
                                          0x07, 0x08, 0x18, 0x0A})));
    engine::testing::step(DEAL_INTERVAL, 20);
    // Some play on the other seats.
    CMD_S_UserPengCard peng{1, 0x15, PENG_SOURCE_TABLE};
    game(USER_PENG_CARD, Bytes(peng));
    CMD_S_UserWeiCard wei{2, 0x13};
    game(USER_WEI_CARD, Bytes(wei));
    CMD_S_UserChiCard chi{};
    chi.wActionUser = 3;
    chi.cbActionCard = 0x16;
    chi.cbResultCount = 1;
    const BYTE row[3] = {0x16, 0x17, 0x18};
    std::memcpy(chi.cbCardData[0], row, 3);
    game(USER_CHI_CARD, Bytes(chi));
    for (BYTE c : {0x09, 0x14, 0x02, 0x19}) {
        for (WORD w : {1, 2, 3}) {
            CMD_S_OutCard out{w, static_cast<BYTE>(c ^ (w == 2 ? 0x10 : 0))};
            game(OUT_CARD, Bytes(out));
        }
    }
    engine::testing::step(2.0f);
    EXPECT_TRUE(engine::testing::screenshot(dir + "penghz_deal.png"));

    CMD_S_OutCard thrown{3, 0x01};
    game(OUT_CARD, Bytes(thrown));
    CMD_S_OperateNotify notify{3, 0x01, ACK_CHI | ACK_PENG, {}};
    game(OPERATE_NOTIFY, Bytes(notify));
    EXPECT_TRUE(engine::testing::screenshot(dir + "penghz_offer.png"));
    tapWidget(find("Button_chi"));
    EXPECT_TRUE(engine::testing::screenshot(dir + "penghz_chi_select.png"));
    tapWidget(findIn("Panel_chi_select", "Button_close"));
    tapWidget(find("Button_guo"));

    game(USER_HU_XI, Bytes(MakeHuXi({6, 3, 9, 0}, {2, 0, 3, 0})));
    engine::testing::step(0.5f);
    game(USER_HU_XI, Bytes(MakeHuXi({10, 3, 6, 0}, {2, 0, 3, 0})));
    engine::testing::step(0.5f);
    EXPECT_TRUE(engine::testing::screenshot(dir + "penghz_huxi.png"));
    engine::testing::step(2.5f);

    CMD_S_GameEnd end{};
    end.wWinUser = 0;
    end.wProvideUser = 3;
    end.WeaveItemArray[0] = tagWeaveItem{WEAVE_CHI, 3, 0x01, {0x01, 0x02, 0x03, 0}};
    end.WeaveItemArray[1] = tagWeaveItem{WEAVE_WEI, 3, 0x05, {0x05, 0x05, 0x05, 0}};
    end.WeaveItemArray[2] = tagWeaveItem{WEAVE_CHI, 3, 0x17, {0x12, 0x17, 0x1A, 0}};
    end.cbEyeCard = 0x11;
    end.cbHuKind[HU_KIND_PENG_HU] = 1;
    end.cbHuKind[HU_KIND_SAO_HU] = 1;
    end.lGameScore[0] = 24;
    end.lGameScore[1] = -8;
    end.lGameScore[2] = -8;
    end.lGameScore[3] = -8;
    game(GAME_END, Bytes(end));
    engine::testing::step(0.5f);
    EXPECT_TRUE(Visible(findIn("Panel_end", "Sprite_victory")));
    EXPECT_TRUE(engine::testing::screenshot(dir + "penghz_round_end.png"));

    CMD_S_TotalScore total{};
    const INT32 totals[GAME_PLAYER] = {26, -8, -10, -8};
    std::memcpy(total.lTotalScore, totals, sizeof(totals));
    total.nHuCount[0] = 5;
    total.nHuCount[1] = 2;
    total.nHuCount[2] = 2;
    total.nDianPaoCount[3] = 4;
    total.cbBankerCount[0] = 4;
    game(TOTAL_SCORE, Bytes(total));
    tapWidget(findIn("Panel_end", "Button_continue"));
    EXPECT_TRUE(Visible(find("Panel_DaJu_End")));
    EXPECT_TRUE(engine::testing::screenshot(dir + "penghz_final.png"));
}

}  // namespace
