// The create-room dialog and the room-number box, through the engine's harness, with the lobby
// facade's plaza mission logged on to a scripted log-on server over real loopback TCP: what the
// dialogs send is read back on the server side. Also the waiting overlay with the language table.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "WidgetTestSupport.h"
#include "engine/text/Label.h"
#include "engine/ui/LayoutLoader.h"
#include "engine/ui/Widgets.h"
#include "kernel/TCPSocket.h"
#include "lobby/CreateRoomLayer.h"
#include "lobby/GameLobby.h"
#include "lobby/LayerExit.h"
#include "lobby/PopupLayer.h"
#include "lobby/SelectRoomBox.h"
#include "lobby/WaitAction.h"
#include "plaza/GlobalUserInfo.h"
#include "plaza/MissionPlaza.h"
#include "tests/plaza/PlazaTestSupport.h"

namespace et = engine::testing;
using plazatest::Bytes;
using plazatest::RecordWriter;

namespace {

constexpr DWORD kUserID = 4321;
constexpr WORD MDM_GP_EXTRA_MAIN = 105;
constexpr WORD SUB_BUILD_ROOM = 103;
constexpr WORD SUB_JOIN_ROOM = 104;

// A full screen that counts its back keys, as the lobby's would ask to quit.
class CountingScreen : public LayerExit {
public:
    static CountingScreen* create() { return autoreleaseCreated(new CountingScreen()); }
    void onLayerExit() override { ++nExits; }
    int nExits = 0;
};

class DialogsTest : public widgettest::ScreenTest {
protected:
    void SetUp() override {
        widgettest::ScreenTest::SetUp();
        static int s_dummyVM;
        initAndroidEnv(&s_dummyVM);
        ASSERT_TRUE(server.Started());
        lobby = std::make_unique<CGameLobby>();
        CMissionPlaza* pPlaza = CMissionPlaza::m_pMissionPlaza;
        ASSERT_NE(pPlaza, nullptr);
        ASSERT_NE(CGlobalUserInfo::CurrentUserData(), nullptr);
        CGlobalUserInfo::CurrentUserData()->dwUserID = kUserID;

        ASSERT_TRUE(pPlaza->Connect("127.0.0.1", server.Port()));
        auto logon = server.NextPacket(100, 4);
        ASSERT_TRUE(logon);
        server.Endpoint().Send(logon->id, 100, 102);
        ASSERT_TRUE(log.WaitFor(std::string("qlog: ") + PLAZA_TEXT_LOGON_SUCCESS));
        ASSERT_EQ(pPlaza->GetState(), PLAZA_STATE_LOGON);

        screen = CountingScreen::create();
        scene->addChild(screen);
    }
    void TearDown() override {
        widgettest::ScreenTest::TearDown();
        lobby.reset();
    }

    // The next plaza request the server received; it must be the first since the last one read.
    std::optional<plazatest::ServerEvent> NextRequest() { return server.NextRequest(); }

    plazatest::LogCapture log;
    plazatest::ScriptedServer server;
    std::unique_ptr<CGameLobby> lobby;
    CountingScreen* screen = nullptr;
};

// ---------------------------------------------------------------- the room-number box

class SelectRoomBoxTest : public DialogsTest {
protected:
    void SetUp() override {
        DialogsTest::SetUp();
        box = SelectRoomBox::create(KIND_ID_PAOHUZI);
        ASSERT_NE(box, nullptr);
        screen->addChild(box, 10);
        box->showSelectBox();
        et::step(0.025f);
    }
    void Press(int nTag) {
        engine::Node* pKey = box->getKeypad()->getChildByTag(nTag);
        ASSERT_NE(pKey, nullptr) << nTag;
        et::tap(pKey);
    }
    void Enter(const std::string& strDigits) {
        for (char c : strDigits)
            Press(c - '0');
    }
    // Expects the join request for the room as the next request the server saw.
    void ExpectJoin(DWORD dwRoomNumber) {
        auto request = NextRequest();
        ASSERT_TRUE(request);
        EXPECT_EQ(request->main, MDM_GP_EXTRA_MAIN);
        EXPECT_EQ(request->sub, SUB_JOIN_ROOM);
        EXPECT_EQ(request->data, Bytes(RecordWriter().Append<DWORD>(kUserID).Append<DWORD>(dwRoomNumber)));
    }
    SelectRoomBox* box = nullptr;
};

TEST_F(SelectRoomBoxTest, SixDigitsSendTheJoinRequestOnlyForANumberWithoutLeadingZero) {
    Enter("012345");
    EXPECT_EQ(box->getShownNumber(), "012345");  // shown, but dropped without a message
    EXPECT_TRUE(log.Has("join current roomId = 12345"));
    Press(9);  // a seventh digit changes nothing
    EXPECT_EQ(box->getShownNumber(), "012345");

    Press(SELECT_TAG_CLEAR);
    EXPECT_EQ(box->getShownNumber(), "");
    Enter("123456");
    EXPECT_TRUE(log.Has("click number = 6"));
    EXPECT_TRUE(log.Has("join current roomId = 123456"));
    ExpectJoin(123456);  // the first request the server saw: nothing went out for 012345
    EXPECT_EQ(box->getShownNumber(), "123456");
    EXPECT_TRUE(box->isVisible());  // the box stays until the room is entered
}

TEST_F(SelectRoomBoxTest, DeleteHidesTheLastDigitAndTheNextDigitTakesItsPlace) {
    Enter("987");
    EXPECT_FALSE(widgettest::ScreenTest::Shot("select_room_box").empty());
    Press(SELECT_TAG_DELETE);
    EXPECT_EQ(box->getShownNumber(), "98");
    Enter("6");
    EXPECT_EQ(box->getShownNumber(), "986");
    Press(SELECT_TAG_DELETE);
    Press(SELECT_TAG_DELETE);
    Press(SELECT_TAG_DELETE);
    Press(SELECT_TAG_DELETE);  // with nothing left, delete does nothing
    EXPECT_EQ(box->getShownNumber(), "");
    Enter("100000");
    ExpectJoin(100000);
}

TEST_F(SelectRoomBoxTest, CloseAndTheBackKeyHideTheBoxAndEmptyThePlaces) {
    Enter("55");
    Press(SELECT_TAG_CLOSE);
    EXPECT_FALSE(box->isVisible());
    EXPECT_EQ(box->getShownNumber(), "");

    box->showSelectBox();
    Enter("12");
    et::sendBackKey();
    EXPECT_FALSE(box->isVisible());
    EXPECT_EQ(box->getShownNumber(), "");
    EXPECT_EQ(screen->nExits, 0);  // the screen beneath did not hear it
    et::sendBackKey();             // with the box hidden the screen has the key again
    EXPECT_EQ(screen->nExits, 1);

    // A message box above the box keeps the key from it.
    box->showSelectBox();
    CMessageBox::getInstance()->PopMsg(screen, "提示", "text", {}, 1);
    et::sendBackKey();
    EXPECT_TRUE(box->isVisible());
}

TEST_F(SelectRoomBoxTest, TheBoxTakesTheTouchesMeantForTheScreenBeneath) {
    int nTaps = 0;
    engine::ui::Button* pBehind = engine::ui::Button::create("common/button/btn_blue_normal.png");
    pBehind->setTouchEnabled(true);
    pBehind->setPosition(engine::Vec2(200, 200));
    pBehind->addClickEventListener([&](engine::Ref*) { ++nTaps; });
    screen->addChild(pBehind);
    et::tap(pBehind);
    EXPECT_EQ(nTaps, 0);
    box->hideSelectBox();
    et::tap(pBehind);
    EXPECT_EQ(nTaps, 1);
}

TEST_F(SelectRoomBoxTest, SendJoinRoomChecksTheRange) {
    for (DWORD dwRoom : {0u, 99999u, 1000000u, 4294967295u})
        box->SendJoinRoom(dwRoom);
    box->SendJoinRoom(999999);
    ExpectJoin(999999);
}

// ---------------------------------------------------------------- the create-room dialog

class CreateRoomTest : public DialogsTest {
protected:
    void SetUp() override {
        DialogsTest::SetUp();
        dialog = CCreateRoomLayer::create();
        ASSERT_NE(dialog, nullptr);
        dialog->hideCreateRoomLayer();
        screen->addChild(dialog, 10);
        et::step(0.025f);
    }
    engine::ui::CheckBox* Box(int nTag) { return dialog->getCheckBox(nTag); }
    engine::Node* Find(const std::string& strName) {
        return engine::ui::Helper::seekNodeByName(dialog->getRootNode(), strName);
    }
    void PressCreate() { et::tap(Find("ButtonCreateRoom")); }
    void ExpectBuild(WORD wKind, DWORD dwGames, DWORD dwRule) {
        auto request = NextRequest();
        ASSERT_TRUE(request);
        EXPECT_EQ(request->main, MDM_GP_EXTRA_MAIN);
        EXPECT_EQ(request->sub, SUB_BUILD_ROOM);
        EXPECT_EQ(request->data, Bytes(RecordWriter()
                                           .Append<WORD>(wKind)
                                           .Append<DWORD>(kUserID)
                                           .Append<DWORD>(dwGames)
                                           .Append<DWORD>(0)
                                           .Append<DWORD>(dwRule)));
    }
    CCreateRoomLayer* dialog = nullptr;
};

TEST_F(CreateRoomTest, ShowsTheOptionsOfTheChosenGame) {
    struct Case {
        WORD wKind;
        bool bPaohuzi, bPenghuzi;
        int nButtonTag;
    };
    const Case cases[] = {{KIND_ID_PAOHUZI, true, false, 316},
                          {KIND_ID_PENGHUZI, false, true, 324},
                          {7, false, false, 324}};  // another kind: neither panel, the tag stays
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wKind);
        dialog->hideCreateRoomLayer();
        dialog->SetVisibleGameID(c.wKind);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(Find("Panel_Paohuzi")->isVisible(), c.bPaohuzi);
        EXPECT_EQ(Find("Panel_Penghuzi")->isVisible(), c.bPenghuzi);
        EXPECT_EQ(Find("ButtonCreateRoom")->getTag(), c.nButtonTag);
    }
    et::tap(Find("ButtonCancelRoom"));
    EXPECT_FALSE(dialog->isVisible());
}

TEST_F(CreateRoomTest, CheckBoxesWorkInPairs) {
    dialog->SetVisibleGameID(KIND_ID_PENGHUZI);
    et::step(0.025f);
    const std::pair<int, int> pairs[] = {{7, 8}, {9, 10}, {11, 12}};
    for (auto [a, b] : pairs) {
        SCOPED_TRACE(a);
        ASSERT_NE(Box(a), nullptr);
        ASSERT_NE(Box(b), nullptr);
        EXPECT_TRUE(Box(a)->isSelected());  // the layout's first choice
        EXPECT_FALSE(Box(b)->isSelected());
        et::tap(Box(b));
        EXPECT_TRUE(Box(b)->isSelected());
        EXPECT_FALSE(Box(a)->isSelected());
        et::tap(Box(b));  // toggling the selected one hands the choice back
        EXPECT_FALSE(Box(b)->isSelected());
        EXPECT_TRUE(Box(a)->isSelected());
        et::tap(Box(a));
        EXPECT_FALSE(Box(a)->isSelected());
        EXPECT_TRUE(Box(b)->isSelected());
    }
}

TEST_F(CreateRoomTest, CreateSendsTheBuildRequestForEachGame) {
    dialog->SetVisibleGameID(KIND_ID_PAOHUZI);
    et::step(0.025f);
    EXPECT_FALSE(widgettest::ScreenTest::Shot("create_room_paohuzi").empty());
    PressCreate();
    ExpectBuild(316, 9, 0);

    et::tap(Box(CREATE_TAG_PHZ_PICK18));
    et::tap(Box(CREATE_TAG_PHZ_LIANZHONG));
    PressCreate();
    ExpectBuild(316, 18, 1);

    dialog->SetVisibleGameID(KIND_ID_PENGHUZI);
    et::step(0.025f);
    EXPECT_FALSE(widgettest::ScreenTest::Shot("create_room_penghuzi").empty());
    et::tap(Box(CREATE_TAG_PENGHZ_FOU));  // the yes/no pair is not part of the request
    PressCreate();
    ExpectBuild(324, 9, 0);
    et::tap(Box(CREATE_TAG_PENGHZ_PICK18));
    PressCreate();
    ExpectBuild(324, 18, 0);
}

TEST_F(CreateRoomTest, TheBackKeyClosesTheDialogInsteadOfReachingTheScreen) {
    et::sendBackKey();
    EXPECT_EQ(screen->nExits, 1);  // hidden: the screen has the key
    dialog->SetVisibleGameID(KIND_ID_PAOHUZI);
    et::sendBackKey();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(screen->nExits, 1);
}

// ---------------------------------------------------------------- the lobby's game panel and the waiting overlay

TEST_F(DialogsTest, TheGamePanelCarriesTheRoomButtons) {
    engine::Node* pBackground = engine::ui::ImageView::create("Lobby/LobbyScene/lobby_bg.png");
    pBackground->setPosition(engine::Vec2(960, 540));
    screen->addChild(pBackground);
    engine::Node* pPanel = engine::LayoutLoader::createNode("Lobby/LobbyScene/CreateRoomLayer.csb");
    ASSERT_NE(pPanel, nullptr);
    screen->addChild(pPanel, 1);
    engine::Node* pList = engine::ui::Helper::seekNodeByName(pPanel, "Panel_GameList");
    ASSERT_NE(pList, nullptr);
    const std::pair<const char*, int> buttons[] = {{"Button_Game_1", 9},  {"Button_Game_2", 10},
                                                   {"Button_create", 13}, {"Button_join", 14},
                                                   {"Button_fh", 15}};
    for (auto [name, tag] : buttons) {
        auto* pButton = engine::ui::Helper::seekWidgetByTag(pPanel, tag);
        ASSERT_NE(pButton, nullptr) << name;
        EXPECT_EQ(pButton->getName(), name);
        EXPECT_EQ(pButton->getParent() == pList, tag <= 10) << name;
    }
    et::step(0.025f);
    EXPECT_FALSE(widgettest::ScreenTest::Shot("lobby_game_list").empty());
    pList->setVisible(false);
    engine::ui::Helper::seekWidgetByTag(pPanel, 13)->getParent()->setVisible(true);
    EXPECT_FALSE(widgettest::ScreenTest::Shot("lobby_room_buttons").empty());
}

TEST_F(DialogsTest, TheWaitingOverlayShowsTheLanguageTip) {
    WaitAction::ShowWaitAction(screen, true);
    et::step(0.025f);
    ASSERT_NE(WaitAction::m_waitAction, nullptr);
    bool bTip = false;
    for (engine::Node* pChild : WaitAction::m_waitAction->getChildren()) {
        if (auto* pLabel = dynamic_cast<engine::Label*>(pChild)) {
            EXPECT_EQ(pLabel->getString(), lobby->readLanguageString(WaitAction::kTipKey));
            EXPECT_EQ(pLabel->getPosition(), engine::Vec2(960, 480));
            bTip = !pLabel->getString().empty();
        }
    }
    EXPECT_TRUE(bTip);
    EXPECT_FALSE(widgettest::ScreenTest::Shot("wait_action_tip").empty());
    WaitAction::ShowWaitAction(screen, false);
}

}  // namespace
