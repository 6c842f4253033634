// The screen checklist of the log-on screen, the lobby and every panel of it, against the client's
// own servers: each screen is pictured (test-artefacts/checklist/) and checked by the harness.
#include <gtest/gtest.h>

#include <functional>
#include <vector>
#include <string>

#include "engine/Director.h"
#include "engine/testing/Harness.h"
#include "engine/testing/ScreenCheck.h"
#include "engine/ui/Layout.h"
#include "engine/ui/Widgets.h"
#include "games/table/DissolveLayer.h"
#include "games/table/TableRecords.h"
#include "lobby/CreateRoomLayer.h"
#include "lobby/GameLobby.h"
#include "lobby/GameRuleLayer.h"
#include "lobby/LobbyScene.h"
#include "lobby/LogonScene.h"
#include "lobby/PopupLayer.h"
#include "lobby/SelectRoomBox.h"
#include "lobby/WaitAction.h"
#include "tests/lobby/ClientTestSupport.h"
#include "tests/lobby/ScreenChecklist.h"

namespace {

using lobbytest::CheckScreenNow;
using lobbytest::PumpUntil;
using lobbytest::RunningScreen;

LobbyScene* Lobby() { return RunningScreen<LobbyScene>(); }

void Settle() { engine::testing::step(lobbytest::kFrame, 4); }

void TapNamed(const std::string& strName) {
    engine::Node* pNode = engine::testing::findByName(strName);
    ASSERT_NE(pNode, nullptr) << strName;
    engine::testing::tap(pNode);
    Settle();
}

void ScrollRules(const char* pszPage, float fPercent) {
    auto* pPage = dynamic_cast<engine::ui::ScrollView*>(engine::testing::findByName(pszPage));
    ASSERT_NE(pPage, nullptr);
    pPage->jumpToPercentVertical(fPercent);
}

void Back() {
    engine::testing::sendBackKey();
    Settle();
}

class ScreenChecklistTest : public lobbytest::CClientFixture {
protected:
    void SetUp() override {
        CClientFixture::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(engine::testing::setUpHeadless(1920, 1080));  // pictures at the design size
        Launch();
    }
};

// A screen of the table: how to reach it from the bare lobby, and how to leave it again.
struct tagScreen {
    const char* pszName;
    std::function<void()> open;
    std::function<void()> close;
};

TEST_F(ScreenChecklistTest, TheLogOnScreenTheLobbyAndEveryPanelPassTheChecklist) {
    ASSERT_NE(RunningScreen<LogonScene>(), nullptr);
    Settle();
    CheckScreenNow("logon");
    TapNamed("Image_agreement");
    CheckScreenNow("logon-agreement");
    Back();
    TapNamed("Button_wechat");
    ASSERT_TRUE(PumpUntil([] { return Lobby() != nullptr; }));
    ASSERT_TRUE(PumpUntil([] { return Lobby()->getRoomCardCount() > 0; }));
    Settle();

    const tagScreen screens[] = {
        {"lobby", [] {}, [] {}},
        {"lobby-paohuzi", [] { TapNamed("Button_Game_1"); }, [] { TapNamed("Button_fh"); }},
        {"lobby-penghuzi", [] { TapNamed("Button_Game_2"); }, [] { TapNamed("Button_fh"); }},
        {"create-paohuzi", [] { Lobby()->getCreateRoomLayer()->SetVisibleGameID(KIND_PAOHUZI); }, Back},
        {"create-penghuzi", [] { Lobby()->getCreateRoomLayer()->SetVisibleGameID(KIND_PENGHUZI); }, Back},
        {"keypad", [] { Lobby()->getSelectRoomBox()->showSelectBox(); }, Back},
        {"keypad-message",
         [] {
             Lobby()->getSelectRoomBox()->showSelectBox();
             Lobby()->MessageBox(CGameLobby::m_pGameLobby.load()->readLanguageString("TCPLink"));
         },
         [] {}},  // the box closes by its button, the keypad by the back key (below)
        {"settings", [] { TapNamed("Button_set"); }, Back},
        {"share", [] { TapNamed("Button_share"); }, Back},
        {"notice", [] { TapNamed("Button_notice"); }, Back},
        {"rules-paohuzi", [] { TapNamed("Button_rule"); }, Back},
        {"rules-penghuzi", [] { TapNamed("Button_rule"); TapNamed("Button_324"); }, Back},
        // Down the pages: the tables of weaves and the worked hands.
        {"rules-paohuzi-weaves", [] { TapNamed("Button_rule"); TapNamed("Button_315"); ScrollRules("ScrollView_Pao", 30); }, Back},
        {"rules-paohuzi-hand", [] { TapNamed("Button_rule"); TapNamed("Button_315"); ScrollRules("ScrollView_Pao", 80); }, Back},
        {"rules-penghuzi-kinds", [] { TapNamed("Button_rule"); TapNamed("Button_324"); ScrollRules("ScrollView_Peng", 60); }, Back},
        {"rules-penghuzi-hand", [] { TapNamed("Button_rule"); TapNamed("Button_324"); ScrollRules("ScrollView_Peng", 85); }, Back},
        {"history", [] { TapNamed("Button_record"); }, Back},
        {"user", [] { TapNamed("Image_head"); }, Back},
        {"waiting", [] { WaitAction::ShowWaitAction(Lobby(), true); }, [] { WaitAction::ShowWaitAction(Lobby(), false); }},
        {"exit-prompt", Back, [] {}},
    };
    for (const tagScreen& screen : screens) {
        SCOPED_TRACE(screen.pszName);
        screen.open();
        Settle();
        CheckScreenNow(screen.pszName);
        if (PopupLayer::popLayer != nullptr) {
            // A message box closes by its own buttons only.
            PopupLayer* pBox = PopupLayer::popLayer;
            engine::testing::tap(pBox->getMenuButton()->getChildren().back());
            Settle();
            EXPECT_EQ(PopupLayer::popLayer, nullptr);
            if (std::string(screen.pszName) == "keypad-message") Back();
            continue;
        }
        screen.close();
        Settle();
        EXPECT_EQ(Lobby()->getOpenPanelName(), "");
    }
}

// The dissolve vote with three digits of seconds and every kind of answer: the seconds and their
// unit stand apart, and waiting, agreed and refused each have a colour of their own.
TEST_F(ScreenChecklistTest, TheDissolveVoteSetsItsSecondsApartAndColoursEachAnswer) {
    // Three chairs, the own one (1) still to answer.
    auto* pPanel = NS_ZiPaiTable::CTableDissolveLayer::create(3, nullptr, [] { return WORD{1}; }, "dissolve vote");
    ASSERT_NE(pPanel, nullptr);
    engine::Director::getInstance()->getRunningScene()->addChild(pPanel, 100);
    BYTE cbStates[] = {NS_ZiPaiTable::VOTE_APPLIED, NS_ZiPaiTable::VOTE_WAIT, NS_ZiPaiTable::VOTE_REFUSED};
    pPanel->setGameDissolveInfo({"房主", "玩家二", "玩家三"}, 300, cbStates);
    pPanel->showGameDissolveLayer();
    Settle();
    CheckScreenNow("dissolve-300s");
    std::vector<engine::Color4B> colours;
    for (const char* pszState : {"Text_state_0", "Text_state_1", "Text_state_2"}) {
        auto* pText = dynamic_cast<engine::ui::Text*>(engine::ui::Helper::seekWidgetByName(pPanel, pszState));
        ASSERT_NE(pText, nullptr);
        colours.push_back(pText->getTextColor());
    }
    EXPECT_NE(colours[0], colours[1]) << "agreed and waiting";
    EXPECT_NE(colours[1], colours[2]) << "waiting and refused";
    EXPECT_NE(colours[0], colours[2]) << "agreed and refused";
    // Down to one digit the group stays centred on its holder.
    for (int i = 0; i < 295; ++i) engine::testing::step(1.0f);
    EXPECT_EQ(pPanel->getCountdownText(), "5");
    CheckScreenNow("dissolve-5s");
}

}  // namespace
