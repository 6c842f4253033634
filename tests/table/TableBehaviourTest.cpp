// What both tables do alike now that they are one table, where the two used to differ (and one of
// them was wrong): a table without an own chair closes at its first record, a reconnection takes the
// ready marks of the hands before away, the table is a screen the game scene refreshes, a dissolved
// room says so once, a peng or hu leaves no chi selection open, a chi choice stays marked while a
// choice made again drops the later levels, the own card on show stands upright, and a card taken
// into a weave leaves the show.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "games/table/TableBoard.h"
#include "lobby/LayerExit.h"
#include "tests/table/TableGames.h"

namespace {

using tabletest::PaoHuZi;
using tabletest::PengHuZi;
using tabletest::Record;
using tabletest::AtlasText;
using tabletest::TextOf;
using tabletest::Visible;

template <class Game>
class TableBehaviour : public tabletest::TablePlay<Game> {
protected:
    // Every node below the running scene with the name.
    static int CountNamed(engine::Node* pNode, const std::string& strName) {
        if (pNode == nullptr) return 0;
        int n = pNode->getName() == strName ? 1 : 0;
        for (engine::Node* pChild : pNode->getChildren())
            n += CountNamed(pChild, strName);
        return n;
    }
    engine::Node* showCard() const {
        return this->pView->getCardPanel()->getChildByTag(NS_ZiPaiTable::CTableBoard::TAG_SHOW_CARD);
    }
    bool anyReadyMark() const {
        for (int p = 0; p < Game::CHAIRS; ++p) {
            if (Visible(this->findIn("Button_herd_" + std::to_string(p), "Sprite_zb"))) return true;
        }
        return false;
    }
};

using Games = ::testing::Types<PaoHuZi, PengHuZi>;
TYPED_TEST_SUITE(TableBehaviour, Games);

TYPED_TEST(TableBehaviour, ATableWithoutAnOwnChairClosesAtItsFirstRecord) {
    this->kernel.wMeChair = INVALID_CHAIR;
    this->scene_(0, Record<typename TypeParam::StatusFree>([](auto& free) { free.nRoomNumber = 123456; }));
    EXPECT_EQ(this->kernel.nClosed, 1);
    EXPECT_EQ(this->kernel.nReady, 0) << "no ready from a table that cannot be shown";
}

TYPED_TEST(TableBehaviour, AReconnectionTakesTheReadyMarksAway) {
    this->freeTable();
    ASSERT_TRUE(this->anyReadyMark()) << "the own ready mark after the free scene";
    this->scene_(100, Record<typename TypeParam::StatusPlay>([](auto& play) {
                     play.wBankerUser = 1;
                     play.wCurrentUser = 1;
                     play.wShowCardUser = INVALID_CHAIR;
                     play.cbCardIndex[0] = 2;
                 }));
    EXPECT_FALSE(this->anyReadyMark()) << "a hand is in play";
}

TYPED_TEST(TableBehaviour, TheTableIsAScreenTheGameSceneRefreshes) {
    this->freeTable();
    auto* pScreen = dynamic_cast<LayerExit*>(this->pView);
    ASSERT_NE(pScreen, nullptr) << "the game scene refreshes a LayerExit after its message box";
    auto* pRoom = dynamic_cast<engine::ui::Text*>(this->find("Text_room_id"));
    ASSERT_NE(pRoom, nullptr);
    pRoom->setString("");
    pScreen->onUpdateView();
    EXPECT_EQ(TextOf(pRoom), "386514");
}

TYPED_TEST(TableBehaviour, ARoomDissolvedTwiceSaysSoOnce) {
    this->freeTable();
    this->vote(1, 0, {3, 3, 3, 3}, 0);
    engine::testing::step(1.0f);
    this->vote(1, 0, {3, 3, 3, 3}, 0);
    EXPECT_EQ(this->CountNamed(this->scene, "Text_DissolveWord"), 1);
    engine::testing::step(1.0f, 3);
    EXPECT_EQ(this->kernel.nClosed, 1);
}

TYPED_TEST(TableBehaviour, PengOrHuLeavesNoChiSelectionOpen) {
    this->freeTable();
    this->deal(1, {0x01, 0x02, 0x03, 0x11, 0x11, 0x05, 0x05, 0x07});
    engine::testing::step(TypeParam::DEAL_INTERVAL, 25);
    for (const char* pszButton : {"Button_pen", "Button_hu"}) {
        SCOPED_TRACE(pszButton);
        this->offer(0x01, 0x08 | 0x20 | 0x40);
        this->tapWidget(this->find("Button_chi"));
        ASSERT_TRUE(Visible(this->find("Panel_chi_select")));
        this->tapWidget(this->find(pszButton));
        EXPECT_FALSE(Visible(this->find("Panel_chi_select")));
        EXPECT_FALSE(Visible(this->find("operate_bg")));
    }
}

TYPED_TEST(TableBehaviour, AChiChoiceStaysMarkedAndAChoiceMadeAgainDropsTheLaterLevels) {
    this->freeTable();
    // Two small 1s held: the offered 1 and both held ones go into rows, chosen on three levels.
    this->deal(1, {0x01, 0x01, 0x02, 0x03, 0x02, 0x03, 0x11, 0x11, 0x09});
    engine::testing::step(TypeParam::DEAL_INTERVAL, 25);
    this->offer(0x01, 0x08);
    this->tapWidget(this->find("Button_chi"));
    engine::Node* pRun = this->option("Image_bg", 0x10);  // CHI_LEFT, the run 1-2-3
    ASSERT_NE(pRun, nullptr);
    this->tapWidget(pRun);
    ASSERT_TRUE(Visible(this->find("Image_bg_0")));
    for (engine::Node* pOption : this->findIn("Image_bg", "Panel_card")->getChildren()) {
        const bool bChosen = pOption == pRun;
        EXPECT_EQ(pOption->getColor() == engine::Color3B(255, 255, 255), bChosen)
            << "option " << pOption->getTag();
    }
    engine::Node* pSecondRun = this->option("Image_bg_0", 0x10);
    ASSERT_NE(pSecondRun, nullptr);
    this->tapWidget(pSecondRun);
    ASSERT_TRUE(Visible(this->find("Image_bg_1"))) << "the last held 1 needs a row of its own";
    EXPECT_TRUE(this->operateSent().empty());

    // Another choice on the first level (both big 1s: the held 1s left need bi rows again): the third
    // level's rows were for the first choice.
    engine::Node* pPair = this->option("Image_bg", 0x02);  // CHI_TWO_BIG
    ASSERT_NE(pPair, nullptr);
    this->tapWidget(pPair);
    ASSERT_TRUE(Visible(this->find("Image_bg_0")));
    EXPECT_FALSE(Visible(this->find("Image_bg_1")));
    EXPECT_TRUE(this->operateSent().empty());
}

// A card reads the same wherever it lies: the own thrown or turned-up card is not turned on its side
// (一 would read as 丨).
TYPED_TEST(TableBehaviour, TheOwnCardOnShowStandsUpright) {
    this->freeTable();
    this->deal(0, TypeParam::BankerHand());
    this->pView->finishDeal();
    for (bool bThrown : {true, false}) {
        SCOPED_TRACE(bThrown ? "thrown" : "turned up");
        if (bThrown)
            this->thrown(0, 0x0A);
        else
            this->turnedUp(0, 0x01);
        engine::Node* pShown = this->showCard();
        ASSERT_NE(pShown, nullptr);
        EXPECT_EQ(pShown->getRotation(), 0.0f);
    }
}

// A card on show that a weave takes goes from the show with it, whoever makes the weave and whatever
// the weave: nothing shows four of a card after a peng.
TYPED_TEST(TableBehaviour, ACardTakenIntoAWeaveLeavesTheShow) {
    using Game = TypeParam;
    struct Case {
        const char* pszName;
        WORD wShower;
        BYTE cbCard;
        std::function<void()> take;
    };
    const Case cases[] = {
        {"peng by another chair", 2, 0x05, [this] { this->game(104, Game::PengFromTable(1, 0x05)); }},
        {"own peng", 1, 0x05, [this] { this->game(104, Game::PengFromTable(0, 0x05)); }},
        {"chi by another chair", 0, 0x03, [this] { this->chi(1, 0x03, {{0x01, 0x02, 0x03}}); }},
        {"own chi", 2, 0x03, [this] { this->chi(0, 0x03, {{0x03, 0x04, 0x05}}); }},
        {"wei by another chair", 1, 0x06,
         [this] { this->template weave<typename Game::WeiCard>(103, 1, 0x06); }},
        {"pao by another chair", 2, 0x07,
         [this] { this->template weave<typename Game::PaoCard>(102, 1, 0x07); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        this->freeTable();
        this->deal(1, {0x03, 0x04, 0x05, 0x05, 0x11, 0x12, 0x13, 0x17, 0x18, 0x19});
        this->pView->finishDeal();
        this->turnedUp(c.wShower, c.cbCard);
        ASSERT_NE(this->showCard(), nullptr);
        c.take();
        EXPECT_EQ(this->showCard(), nullptr);
    }
}

// Nobody is left to invite once every chair is taken; a chair that empties before the first hand
// brings the invitation back.
TYPED_TEST(TableBehaviour, TheInvitationGoesOnceEveryChairIsTaken) {
    using Seat = typename TypeParam::Seat;
    std::vector<BYTE> oneEmpty = this->seats(false);
    oneEmpty[(TypeParam::CHAIRS - 1) * sizeof(Seat) + offsetof(Seat, cbOccupied)] = 0;
    this->game(114, oneEmpty);
    this->scene_(0, Record<typename TypeParam::StatusFree>([](auto& free) { free.nRoundCount = 9; }));
    EXPECT_TRUE(Visible(this->find("Button_weixinvite")));
    this->game(114, this->seats(false));
    EXPECT_FALSE(Visible(this->find("Button_weixinvite")));
    this->game(114, oneEmpty);
    EXPECT_TRUE(Visible(this->find("Button_weixinvite")));
}

// Both games mark and write their final settlement alike, from the record's totals and counts:
// the big winner has the largest positive total, the pao king the most wins fed, and nobody stands
// out where every chair has the same; every score carries its sign, under one label (总成绩).
TYPED_TEST(TableBehaviour, TheFinalMarksFollowTheRecordAndEveryScoreCarriesItsSign) {
    using Game = TypeParam;
    using Total = typename Game::TotalScore;
    this->freeTable();
    this->deal(0, Game::BankerHand());
    this->pView->finishDeal();
    this->game(110, Game::RoundEndWon());
    EXPECT_EQ(AtlasText(this->findIn("Panel_end_0", "AtlasLabel_hu")), Game::CHAIRS == 3 ? ".8" : ".24");
    EXPECT_EQ(AtlasText(this->findIn("Panel_end_1", "AtlasLabel_hu")), Game::CHAIRS == 3 ? "/4" : "/8");
    this->tapWidget(this->findIn("Panel_end", "Button_continue"));
    this->game(112, Record<Total>([](Total& total) {
                   const std::int32_t lTotals[4] = {20, -5, -15, 0}, nFed[4] = {1, 1, 1, 1};
                   std::memcpy(reinterpret_cast<BYTE*>(&total) + offsetof(Total, lTotalScore), lTotals,
                               4 * Game::CHAIRS);
                   std::memcpy(reinterpret_cast<BYTE*>(&total) + offsetof(Total, nDianPaoCount), nFed,
                               4 * Game::CHAIRS);
               }));
    ASSERT_TRUE(Visible(this->find("Panel_DaJu_End")));
    for (WORD c = 0; c < Game::CHAIRS; ++c) {
        const std::string strRow = "Panel_" + std::to_string(this->pView->getViewPos(c));
        SCOPED_TRACE(strRow);
        EXPECT_EQ(Visible(this->findIn(strRow, "image_Dayinjia")), c == 0);
        EXPECT_FALSE(Visible(this->findIn(strRow, "iamge_Dianpao"))) << "every chair fed once";
        EXPECT_EQ(TextOf(this->findIn(strRow, "Text_total_cap")), "总成绩");
    }
    EXPECT_EQ(AtlasText(this->findIn("Panel_0", "AtlasLabel_huxi")), ".20");
    EXPECT_EQ(AtlasText(this->findIn("Panel_" + std::to_string(this->pView->getViewPos(1)), "AtlasLabel_huxi")),
              "/5");
}

// A round end says who won, to the loser too, and a draw says that nobody did rather than leave the
// panel empty.
TYPED_TEST(TableBehaviour, TheRoundEndNamesTheWinnerOrTheDraw) {
    using Game = TypeParam;
    using End = typename Game::GameEnd;
    this->freeTable();
    std::vector<BYTE> lost = Game::RoundEndWon();
    const WORD wWinner = 1;  // 李四
    std::memcpy(lost.data() + offsetof(End, wWinUser), &wWinner, sizeof(wWinner));
    this->game(110, lost);
    EXPECT_TRUE(Visible(this->findIn("Panel_end", "Sprite_fail")));
    if constexpr (Game::CHAIRS == 3) {
        EXPECT_TRUE(Visible(this->findIn("Panel_end", "Text_winner")));
        EXPECT_EQ(TextOf(this->findIn("Panel_end", "Text_winner")), "李四 胡牌");
    } else {
        // Every chair has its row: the winner's carries its hu kinds.
        const std::string strRow = "Panel_end_" + std::to_string(this->pView->getViewPos(wWinner));
        EXPECT_FALSE(this->findIn(strRow, "Sprite_Type")->getChildren().empty());
    }
    this->tapWidget(this->findIn("Panel_end", "Button_continue"));

    this->game(110, Game::RoundEndDrawn());
    EXPECT_TRUE(Visible(this->findIn("Panel_end", "Sprite_pin")));
    EXPECT_FALSE(Visible(this->findIn("Panel_end", "Text_winner")));
    if constexpr (Game::CHAIRS == 3) {
        EXPECT_EQ(TextOf(this->findIn("Panel_end", "Text_draw")), "荒庄：本局无人胡牌，不计分");
        EXPECT_TRUE(Visible(this->findIn("Panel_end", "Text_draw")));
        EXPECT_FALSE(Visible(this->findIn("Panel_end", "Text_shenYu_cap"))) << "no wall card beside it";
    }
}

// Whose turn it is shows on the seats, from the records the table gets: the chair that must throw
// wears the ring until it throws, the own chair asked about an offer until it answers.
TYPED_TEST(TableBehaviour, TheTurnShowsOnTheSeatWhoseTurnItIs) {
    using Game = TypeParam;
    this->freeTable();
    this->deal(1, {0x01, 0x02, 0x03, 0x11, 0x11, 0x05, 0x05, 0x07});
    this->pView->finishDeal();
    // The seats wearing the ring, by view position, and the colour of the first.
    auto ringed = [this] {
        std::vector<int> out;
        for (int p = 0; p < Game::CHAIRS; ++p) {
            if (Visible(this->findIn("Button_herd_" + std::to_string(p), "Sprite_turn"))) out.push_back(p);
        }
        return out;
    };
    const int nChair1 = this->pView->getViewPos(1);
    EXPECT_EQ(ringed(), std::vector<int>{nChair1}) << "the banker throws first";
    engine::Node* pCue = this->find("Sprite_turn_cue");
    ASSERT_TRUE(Visible(pCue)) << "on the table too";
    const engine::Vec2 cueAt = pCue->getPosition();
    this->thrown(1, 0x09);
    EXPECT_TRUE(ringed().empty());
    EXPECT_FALSE(Visible(this->find("Sprite_turn_cue")));
    EXPECT_EQ(this->pView->getCardPanel()->getChildByTag(NS_ZiPaiTable::CTableBoard::TAG_SHOW_CARD)->getPosition(),
              cueAt)
        << "the cue stood where the card shows";
    this->offer(0x09, 0x20);
    ASSERT_EQ(ringed(), std::vector<int>{0});
    const engine::Color3B asked = this->findIn("Button_herd_0", "Sprite_turn")->getColor();
    this->tapWidget(this->find("Button_guo"));
    EXPECT_TRUE(ringed().empty()) << "answered";
    this->grant(0);
    ASSERT_EQ(ringed(), std::vector<int>{0});
    EXPECT_FALSE(Visible(this->find("Sprite_turn_cue"))) << "the own throw has its hint";
    EXPECT_NE(this->findIn("Button_herd_0", "Sprite_turn")->getColor(), asked) << "throwing is not being asked";
    this->game(110, Game::RoundEndDrawn());
    EXPECT_TRUE(ringed().empty());
}

// An operation tip flies in at the size its picture is drawn at and shrinks to rest: it is never
// scaled up (and shown pixelated) on the way, beyond the ease's small overshoot.
TYPED_TEST(TableBehaviour, AnOperationTipIsNeverScaledUp) {
    this->freeTable();
    this->game(104, TypeParam::PengFromTable(1, 0x05));
    engine::Node* pTip = this->pView->getCardPanel()->getChildByName("Sprite_OperateTip");
    ASSERT_NE(pTip, nullptr);
    engine::RefPtr<engine::Node> keep(pTip);
    float fLargest = 0;
    for (int i = 0; i < 30; ++i) {
        fLargest = std::max(fLargest, pTip->getScale());
        engine::testing::step(0.02f);
    }
    EXPECT_LE(fLargest, 1.06f);
    EXPECT_NEAR(pTip->getScale(), 0.5f, 0.01f) << "at rest, half its picture";
}

// A dissolved room says so once: over the table on a plate of its own, on the final panel in the
// panel's own line (not over its rows and badges).
TYPED_TEST(TableBehaviour, ADissolvedRoomSaysSoClearOfWhatItCovers) {
    this->freeTable();
    this->vote(1, 0, {3, 3, 3, 3}, 0);
    engine::Node* pWord = this->find("Text_DissolveWord");
    ASSERT_NE(pWord, nullptr);
    EXPECT_NE(pWord->getChildByName("Image_DissolvePlate"), nullptr);
    this->game(112, TypeParam::Final());
    EXPECT_EQ(this->find("Text_DissolveWord"), nullptr) << "the final panel says it";
    EXPECT_TRUE(Visible(this->findIn("Panel_DaJu_End", "Text_dissolved")));
    engine::testing::step(1.0f, 4);
    EXPECT_EQ(this->kernel.nClosed, 0) << "left from the final panel";
}

}  // namespace
