// A whole PengHuZi room through the client: the real lobby and room flow against the reference
// servers in this process, the test as the player at chair 0 and three server bots in the other
// chairs. The player throws when granted, takes a hu when offered and passes otherwise, continues
// after each round, and once a round has ended applies for dissolving the room, which the bots
// agree to: the final settlement follows. Screens of the deal, an operation offer, a hu-xi change,
// the round end and the final settlement are kept as test artefacts.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>

#include "engine/sprite/Sprite.h"
#include "engine/ui/Widgets.h"
#include "games/penghuzi/DissolveLayer.h"
#include "games/penghuzi/PengHuZiEngine.h"
#include "games/penghuzi/PengHuZiView.h"
#include "kernel/LvLog.h"
#include "lobby/GameScene.h"
#include "lobby/LobbyScene.h"
#include "media/Sound.h"
#include "plaza/GameListData.h"
#include "tests/lobby/ClientTestSupport.h"
#include "tests/penghuzi/PengHuZiClientSupport.h"

namespace {

using lobbytest::PumpUntil;
using lobbytest::RunningScreen;
using namespace NS_PengHuZi;

class PengHuZiRoomTest : public lobbytest::CClientFixture {
protected:
    void SetUp() override {
        lobbytest::CClientFixture::SetUp();
        RegisterPengHuZiEngine();
        // Every message the server refuses and every record the table ignores for its size is a fault.
        lvlog::SetLineHook([this](std::string_view line) {
            if (line.find("refused") != std::string_view::npos) ++m_nRefused;
            if (line.find("PengHuZi message") != std::string_view::npos ||
                line.find("PengHuZi scene") != std::string_view::npos)
                ++m_nIgnored;
            return true;
        });
    }
    void TearDown() override {
        lvlog::SetLineHook({});
        lobbytest::CClientFixture::TearDown();
        Sound::freeInstance();
    }

    static void Tap(const char* pszName) {
        engine::Node* pNode = engine::testing::findByName(pszName);
        ASSERT_NE(pNode, nullptr) << pszName;
        engine::testing::tap(pNode);
        engine::testing::step(lobbytest::kFrame);
    }
    static bool Shown(const char* pszName) {
        return lobbytest::IsShownOnScreen(engine::testing::findByName(pszName));
    }
    static bool Enabled(const char* pszName) {
        auto* pWidget = dynamic_cast<engine::ui::Widget*>(engine::testing::findByName(pszName));
        return pWidget != nullptr && pWidget->isEnabled();
    }
    static PengHuZiView* View() {
        GameRoom* pRoom = GameRoom::m_pGameRoom.load();
        auto* pEngine = pRoom != nullptr ? dynamic_cast<PengHuZiEngine*>(pRoom->GetGameSink()) : nullptr;
        return pEngine != nullptr ? pEngine->GetPengHuZiView() : nullptr;
    }
    void Shot(const char* pszName) {
        EXPECT_TRUE(engine::testing::screenshot(penghztest::ArtefactDir() + "room_" + pszName + ".png"))
            << pszName;
    }

    // One step of the player: answers what the table asks for. True while something was done.
    bool Act(PengHuZiView* pView) {
        if (Shown("Panel_wufu")) {
            Tap("Button_no");
            return true;
        }
        if (Shown("operate_bg")) {
            if (!m_bOfferShot) {
                Shot("offer");
                m_bOfferShot = true;
            }
            Tap(Enabled("Button_hu") ? "Button_hu" : "Button_guo");
            return true;
        }
        if (pView->isOutCardGranted() && !pView->isDealing()) {
            const CPengHuZiHand& hand = pView->getHand();
            for (int nSlot : hand.GetSlots()) {
                const BYTE cbCard = hand.GetSlotCard(nSlot);
                if (hand.CountOf(cbCard) >= 3) continue;
                engine::Sprite* pCard = pView->getHandCardSprite(nSlot);
                if (pCard == nullptr) continue;
                engine::testing::drag(pCard, pCard->getPosition() + engine::Vec2(0, 320));
                engine::testing::step(lobbytest::kFrame);
                ++m_nThrown;
                return true;
            }
        }
        return false;
    }

    std::atomic<int> m_nRefused{0};
    std::atomic<int> m_nIgnored{0};
    bool m_bOfferShot = false;
    int m_nThrown = 0;
};

TEST_F(PengHuZiRoomTest, APlayerAndThreeBotsPlayToTheFinalSettlement) {
    Launch();
    engine::testing::tap(engine::testing::findByName("Button_wechat"));
    ASSERT_TRUE(PumpUntil([] { return RunningScreen<LobbyScene>() != nullptr; }));
    engine::testing::step(lobbytest::kFrame, 40);
    ASSERT_TRUE(
        PumpUntil([] { return GameListData::m_pGameListData->GetKindServerCount(KIND_PENGHUZI) > 0; }));
    Tap("Button_Game_2");
    Tap("Button_create");
    Tap("ButtonCreateRoom");
    ASSERT_TRUE(PumpUntil([] { return RunningScreen<CGameScene>() != nullptr && View() != nullptr; }, 20.0));
    PengHuZiView* pView = View();

    // The deal.
    ASSERT_TRUE(PumpUntil([&] { return pView->getHand().GetCardCount() > 0 && !pView->isDealing(); }, 30.0));
    EXPECT_GE(pView->getHand().GetCardCount() + 3 * 5, 14);
    Shot("deal");

    // Play until the first round ends, noting the first hu-xi change on screen.
    bool bHuXiShot = false;
    ASSERT_TRUE(PumpUntil(
        [&] {
            if (!bHuXiShot) {
                for (WORD c = 0; c < GAME_PLAYER && !bHuXiShot; ++c) {
                    if (pView->getNumberEffectCount(c) > 0) {
                        engine::testing::step(lobbytest::kFrame, 20);  // the number has grown
                        Shot("huxi");
                        bHuXiShot = true;
                    }
                }
            }
            if (Shown("Panel_end")) return true;
            Act(pView);
            return false;
        },
        240.0))
        << "thrown " << m_nThrown;
    engine::testing::step(lobbytest::kFrame, 20);
    Shot("round_end");
    EXPECT_TRUE(Shown("Sprite_victory") || Shown("Sprite_fail") || Shown("Sprite_pin"));

    // The bots are ready at once: the server's seat records show it on their seats. The own mark
    // shows as the player continues, before the server deals (which takes every mark away).
    auto ReadyMark = [](int nViewPos) {
        engine::Node* pSeat = engine::testing::findByName("Button_herd_" + std::to_string(nViewPos));
        engine::Node* pMark = pSeat != nullptr ? pSeat->getChildByName("Sprite_zb") : nullptr;
        return pMark != nullptr && pMark->isVisible();
    };
    EXPECT_TRUE(PumpUntil([&] { return ReadyMark(1) && ReadyMark(2) && ReadyMark(3); }, 10.0));
    EXPECT_FALSE(ReadyMark(0));
    engine::testing::tap(engine::testing::findByName("Button_continue"));
    EXPECT_TRUE(ReadyMark(0));
    engine::testing::step(lobbytest::kFrame);

    // The next round; the client goes away mid-hand and comes back to the hand where it stood.
    ASSERT_TRUE(PumpUntil([&] { return pView->getHand().GetCardCount() > 0 && !pView->isDealing(); }, 30.0));
    AppDelegate::TerminateClient();
    engine::testing::tearDown();
    ASSERT_TRUE(engine::testing::setUpHeadless(960, 540));
    Launch();
    engine::testing::tap(engine::testing::findByName("Button_wechat"));
    ASSERT_TRUE(PumpUntil([] { return RunningScreen<CGameScene>() != nullptr && View() != nullptr; }, 30.0));
    pView = View();
    ASSERT_TRUE(PumpUntil([&] { return pView->getHand().GetCardCount() > 0; }, 30.0));
    auto* pRounds = dynamic_cast<engine::ui::Text*>(engine::testing::findByName("Text_ju"));
    ASSERT_NE(pRounds, nullptr);
    EXPECT_EQ(pRounds->getString(), "2/9");
    engine::testing::step(lobbytest::kFrame, 20);
    Shot("reconnected");

    // The dissolve vote: the bots agree and the room ends.
    Tap("Button_set");
    engine::Node* pSet = engine::testing::findByName("Image_set");
    ASSERT_NE(pSet, nullptr);
    engine::testing::tap(pSet->getChildByTag(3));
    ASSERT_TRUE(PumpUntil([&] { return pView->hasTotalScore(); }, 30.0));
    ASSERT_TRUE(PumpUntil([&] { return Shown("Panel_DaJu_End") || Shown("Panel_end"); }, 5.0));
    if (Shown("Panel_end")) Tap("Button_continue");
    ASSERT_TRUE(Shown("Panel_DaJu_End"));
    engine::testing::step(lobbytest::kFrame, 20);
    Shot("final");
    engine::Node* pFinal = engine::testing::findByName("Panel_DaJu_End");
    int nTitles = 0;
    for (const char* pszTitle : {"Sprite_victory", "Sprite_fail", "Sprite_pin"})
        nTitles += lobbytest::IsShownOnScreen(pFinal->findDescendantByName(pszTitle)) ? 1 : 0;
    EXPECT_EQ(nTitles, 1);
    Tap("Button_break");
    EXPECT_TRUE(PumpUntil([] { return RunningScreen<LobbyScene>() != nullptr; }, 20.0));
    EXPECT_GT(m_nThrown, 0);
    EXPECT_EQ(m_nRefused.load(), 0) << "messages the server refused";
    EXPECT_EQ(m_nIgnored.load(), 0) << "records the table ignored";
}

}  // namespace
