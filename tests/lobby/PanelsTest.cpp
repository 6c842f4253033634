// The lobby's panels in the whole client against the reference servers on loopback: settings stored
// and read back, the log-out and table actions, the player detail panel with the face the log-on
// server's face address delivers, the share panel's text and picture through the device bridge,
// the notice, the rules tabs with the servers' rules text, and the history list from the records
// the reference game server wrote for a room that was played.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

#include "backend/http/FaceServer.h"
#include "engine/Director.h"
#include "engine/services/FileUtils.h"
#include "engine/services/UserDefault.h"
#include "engine/testing/Harness.h"
#include "engine/ui/Layout.h"
#include "engine/ui/Widgets.h"
#include "lobby/CustomFaceManage.h"
#include "lobby/GameRuleLayer.h"
#include "lobby/GameLobby.h"
#include "lobby/HistoryScoreLayer.h"
#include "lobby/LobbyText.h"
#include "lobby/LobbyScene.h"
#include "lobby/LogonScene.h"
#include "lobby/NoticeLayer.h"
#include "lobby/PopupLayer.h"
#include "lobby/CreateRoomLayer.h"
#include "lobby/SelectRoomBox.h"
#include "lobby/SetLayer.h"
#include "lobby/ShareLayer.h"
#include "lobby/UserInfoLayer.h"
#include "plaza/GlobalUserInfo.h"
#include "tests/backend/RoomFixture.h"
#include "tests/device/DeviceTestSupport.h"
#include "tests/lobby/ClientTestSupport.h"

namespace {

using lobbytest::IsShownOnScreen;
using lobbytest::PumpUntil;
using lobbytest::RunningScreen;

engine::ui::Widget* In(engine::Node* pRoot, const std::string& strName) {
    return engine::ui::Helper::seekWidgetByName(pRoot, strName);
}

std::string TextOf(engine::Node* pRoot, const std::string& strName) {
    auto* pText = dynamic_cast<engine::ui::Text*>(In(pRoot, strName));
    return pText != nullptr ? pText->getString() : std::string("<none>");
}

std::string ReadFile(const std::string& strPath) {
    std::ifstream in(strPath, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Logged on through the lobby's WeChat button against the client's own servers.
class PanelsTest : public lobbytest::CClientFixture {
protected:
    void SetUp() override {
        CClientFixture::SetUp();
        if (HasFatalFailure()) return;
        Launch();
        engine::testing::tap(engine::testing::findByName("Button_wechat"));
        ASSERT_TRUE(PumpUntil([] { return RunningScreen<LobbyScene>() != nullptr; }));
        ASSERT_NE(Lobby(), nullptr);
    }
    void TearDown() override {
        CustomFaceManage::destroyInstance();
        CClientFixture::TearDown();
    }
    static LobbyScene* Lobby() { return RunningScreen<LobbyScene>(); }
    static void Tap(engine::Node* pNode) {
        ASSERT_NE(pNode, nullptr);
        engine::testing::tap(pNode);
        engine::testing::step(lobbytest::kFrame);
    }
    static void TapLobbyButton(int nTag) {
        engine::Node* pMain = Lobby()->getChildren().front()->getChildren().front();
        Tap(pMain->getChildByTag(nTag));
    }
};

TEST_F(PanelsTest, SettingsSwitchesAreStoredAndReadBack) {
    engine::UserDefault::getInstance()->setIntegerForKey(SET_KEY_MUSIC_VOLUME, 0);
    TapLobbyButton(LOBBY_TAG_SETTINGS);
    CSetLayer* pSet = Lobby()->getSetLayer();
    ASSERT_TRUE(IsShownOnScreen(pSet->getPanel()));
    EXPECT_EQ(Lobby()->getOpenPanelName(), "settings");
    engine::Node* pPanel = pSet->getPanel();
    // The stored 0 shows the "off" switch only; the others show their defaults.
    EXPECT_FALSE(In(pPanel, "Button_sound1")->isVisible());
    EXPECT_TRUE(In(pPanel, "Button_sound2")->isVisible());
    EXPECT_TRUE(In(pPanel, "Button_effect1")->isVisible());
    EXPECT_TRUE(In(pPanel, "Button_local1")->isVisible());
    EXPECT_FALSE(In(pPanel, "Button_nation1")->isVisible());

    struct Click {
        const char* pszPressed;
        const char* pszShownAfter;
        const char* pszKey;
        int nStored;  // integer keys; -1: the boolean speech key
        bool bLocal;
    };
    const Click clicks[] = {
        {"Button_sound2", "Button_sound1", SET_KEY_MUSIC_VOLUME, 1, false},
        {"Button_sound1", "Button_sound2", SET_KEY_MUSIC_VOLUME, 0, false},
        {"Button_effect1", "Button_effect2", SET_KEY_EFFECT_VOLUME, 0, false},
        {"Button_local1", "Button_nation1", SET_KEY_LANGUAGE, -1, false},
        {"Button_nation1", "Button_local1", SET_KEY_LANGUAGE, -1, true},
        {"Button_local1", "Button_nation1", SET_KEY_LANGUAGE, -1, false},
    };
    for (const Click& click : clicks) {
        SCOPED_TRACE(click.pszPressed);
        Tap(In(pPanel, click.pszPressed));
        EXPECT_FALSE(In(pPanel, click.pszPressed)->isVisible());
        EXPECT_TRUE(In(pPanel, click.pszShownAfter)->isVisible());
        engine::UserDefault* pStore = engine::UserDefault::getInstance();
        if (click.nStored >= 0)
            EXPECT_EQ(pStore->getIntegerForKey(click.pszKey, 7), click.nStored);
        else
            EXPECT_EQ(pStore->getBoolForKey(click.pszKey, !click.bLocal), click.bLocal);
    }

    // Read back from the file by a fresh store: music off, effects off, national speech.
    Tap(pPanel->getChildByTag(SET_TAG_CLOSE));
    EXPECT_FALSE(pSet->isVisible());
    engine::UserDefault::destroyInstance();
    pSet->showSetLayer();
    EXPECT_TRUE(In(pPanel, "Button_sound2")->isVisible());
    EXPECT_FALSE(In(pPanel, "Button_sound1")->isVisible());
    EXPECT_TRUE(In(pPanel, "Button_effect2")->isVisible());
    EXPECT_TRUE(In(pPanel, "Button_nation1")->isVisible());
    EXPECT_FALSE(In(pPanel, "Button_local1")->isVisible());
}

TEST_F(PanelsTest, TheLogOutButtonReturnsToTheLogOnScreenAndForgetsTheLastLogOn) {
    ASSERT_FALSE(engine::UserDefault::getInstance()->getStringForKey("lastLoginUserID").empty());
    TapLobbyButton(LOBBY_TAG_SETTINGS);
    Tap(Lobby()->getSetLayer()->getPanel()->getChildByTag(SET_TAG_ACTION));
    EXPECT_TRUE(engine::UserDefault::getInstance()->getStringForKey("lastLoginUserID", "x").empty());
    EXPECT_TRUE(PumpUntil([] { return RunningScreen<LogonScene>() != nullptr; }, 3.0));
}

TEST_F(PanelsTest, AtATableTheActionButtonRunsTheTablesActionAndStaysInTheRoom) {
    CSetLayer* pSet = Lobby()->getSetLayer();
    int nApplied = 0;
    pSet->setClickEventListener([&] { ++nApplied; });
    pSet->showSetLayer();
    auto* pAction = dynamic_cast<engine::ui::Button*>(pSet->getPanel()->getChildByTag(SET_TAG_ACTION));
    ASSERT_NE(pAction, nullptr);
    EXPECT_EQ(pAction->getNormalFile(), SET_APPLY_DISSOLVE_FILE);
    EXPECT_EQ(pAction->getPressedFile(), SET_APPLY_DISSOLVE_FILE);
    Tap(pAction);
    engine::testing::step(lobbytest::kFrame, 30);
    EXPECT_EQ(nApplied, 1);
    EXPECT_NE(RunningScreen<LobbyScene>(), nullptr);
    EXPECT_FALSE(engine::UserDefault::getInstance()->getStringForKey("lastLoginUserID").empty());
}

TEST_F(PanelsTest, ThePlayerDetailPanelShowsTheFaceTheLogOnServerPointsAt) {
    const tagGlobalUserData user = CGlobalUserInfo::GetInstance()->CopyUserData();
    const std::string strFace = lobbytext::Utf8(user.szCustomFace, 256);
    ASSERT_EQ(strFace, m_Servers.GetFaceServer()->FaceAddress(user.dwUserID));
    CustomFaceManage* pFaces = CustomFaceManage::getInstance();
    const std::string strFile = pFaces->getCustomFaceFile(user.dwUserID);
    // The lobby's own head shows the fetched face once it is in.
    auto* pHead = dynamic_cast<engine::ui::ImageView*>(
        Lobby()->getChildren().front()->getChildren().front()->getChildByTag(LOBBY_TAG_USER_PANEL)->getChildByTag(0));
    ASSERT_NE(pHead, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return pHead->getRenderFile() == strFile; }));
    EXPECT_EQ(ReadFile(strFile),
              ReadFile(m_Servers.GetFaceServer()->GetFolder() + backend::CFaceServer::FaceFile(user.dwUserID)));

    // Not while the rules are open.
    TapLobbyButton(LOBBY_TAG_RULES);
    Tap(pHead);
    CUserInfoLayer* pDetail = Lobby()->getUserInfoLayer();
    EXPECT_FALSE(pDetail->isVisible());
    Lobby()->getGameRuleLayer()->hideGameRuleLayer();

    Tap(pHead);
    ASSERT_TRUE(pDetail->isVisible());
    EXPECT_EQ(Lobby()->getOpenPanelName(), "user");
    EXPECT_EQ(TextOf(pDetail, "TextName"), m_strNickName);
    EXPECT_EQ(TextOf(pDetail, "TextID"), std::to_string(user.dwReplyNumber9));
    auto* pFace = dynamic_cast<engine::ui::ImageView*>(In(pDetail, "ImageHead"));
    ASSERT_NE(pFace, nullptr);
    EXPECT_EQ(pFace->getRenderFile(), strFile);

    // One id for one player: the lobby's line names the same number.
    const std::string strLobbyLine = TextOf(Lobby(), "Text_gender");
    EXPECT_NE(strLobbyLine.find("ID:" + std::to_string(user.dwReplyNumber9)), std::string::npos) << strLobbyLine;
    if (user.dwReplyNumber9 != user.dwUserID) {
        EXPECT_EQ(strLobbyLine.find(std::to_string(user.dwUserID)), std::string::npos) << strLobbyLine;
    }

    // A click beside the panel closes it; one on it does not; its close button does.
    Tap(In(pDetail, "Panel_1"));
    EXPECT_TRUE(pDetail->isVisible());
    engine::testing::tap(engine::Vec2(60, 540));
    EXPECT_FALSE(pDetail->isVisible());
    Tap(pHead);
    ASSERT_TRUE(pDetail->isVisible());
    Tap(In(pDetail, "Button_close"));
    EXPECT_FALSE(pDetail->isVisible());
}

// Without an address the panel shows no empty "IP" row: the name and id rows close up around the
// middle of the plate; with one, the three rows stand evenly around it.
TEST_F(PanelsTest, ThePlayerDetailLeavesNoEmptyRowWithoutAnAddress) {
    CUserInfoLayer* pDetail = Lobby()->getUserInfoLayer();
    const engine::Node* pPlate = In(pDetail, "Image_plate");
    ASSERT_NE(pPlate, nullptr);
    pDetail->setVisible(true);
    const std::function<void()> fills[] = {
        [&] { pDetail->setUserInfoDetail(4242, 1, 777777, nullptr, "Other", 0x0100007F); },
        [&] { pDetail->setUserInfoDetail(0); },  // the own account: the log-on reply gives no address
    };
    for (const auto& fill : fills) {
        fill();
        const bool bAddress = !TextOf(pDetail, "TextIP").empty();
        EXPECT_EQ(IsShownOnScreen(In(pDetail, "Text_ipLabel")), bAddress);
        EXPECT_EQ(IsShownOnScreen(In(pDetail, "TextIP")), bAddress);
        float fTop = -1e9f, fBottom = 1e9f;
        for (const char* pszRow : {"TextName", "TextID", "TextIP"}) {
            engine::Node* pRow = In(pDetail, pszRow);
            if (!IsShownOnScreen(pRow)) continue;
            fTop = std::max(fTop, pRow->getPositionY());
            fBottom = std::min(fBottom, pRow->getPositionY());
        }
        EXPECT_NEAR((fTop + fBottom) / 2, pPlate->getPositionY(), 1.0f) << "address: " << bAddress;
    }
}

TEST_F(PanelsTest, APlayersFaceNotFetchedYetShowsTheDefaultUntilItArrives) {
    CUserInfoLayer* pDetail = Lobby()->getUserInfoLayer();
    backend::CFaceServer* pServer = m_Servers.GetFaceServer();
    const DWORD dwOther = 4242;
    const std::u16string strAddress = lobbytext::ToTChars(pServer->FaceAddress(dwOther));
    pDetail->setVisible(true);
    pDetail->setUserInfoDetail(dwOther, 1, 777, strAddress.c_str(), "别人", 0x0100007F);
    auto* pFace = dynamic_cast<engine::ui::ImageView*>(In(pDetail, "ImageHead"));
    EXPECT_EQ(pFace->getRenderFile(), USER_DETAIL_DEFAULT_FACE);
    EXPECT_EQ(TextOf(pDetail, "TextIP"), "127.0.0.1");
    EXPECT_EQ(TextOf(pDetail, "TextID"), "777");
    EXPECT_EQ(TextOf(pDetail, "TextName"), "别人");
    // The face announcement that a table forwards shows the fetched picture.
    CustomFaceManage* pFaces = CustomFaceManage::getInstance();
    ASSERT_TRUE(PumpUntil([&] { return pFaces->isCustomFaceExist(dwOther); }));
    pDetail->onFaceUpdated(dwOther);
    EXPECT_EQ(pFace->getRenderFile(), pFaces->getCustomFaceFile(dwOther));
}

TEST_F(PanelsTest, ShareSendsTheDescriptionAndLeavesThePictureForTheDevice) {
    const std::string strPicture = m_strDir + SHARE_PICTURE_FILE;
    ASSERT_TRUE(std::filesystem::exists(strPicture));
    EXPECT_EQ(ReadFile(strPicture), ReadFile(std::string(TARNWICK_RES_DIR) + "/" + SHARE_PICTURE_FILE));

    TapLobbyButton(LOBBY_TAG_SHARE);
    CShareLayer* pShare = Lobby()->getShareLayer();
    ASSERT_TRUE(IsShownOnScreen(pShare->getPanel()));
    Tap(pShare->getPanel()->getChildByTag(CShareLayer::TAG_TARGET_0));
    Tap(pShare->getPanel()->getChildByTag(CShareLayer::TAG_TARGET_1));
    EXPECT_TRUE(pShare->isVisible());
    const std::string strText = CGameLobby::m_pGameLobby.load()->readLanguageString(SHARE_TEXT_KEY);
    ASSERT_FALSE(strText.empty());
    std::string strLog;
    ASSERT_TRUE(PumpUntil([&] {
        strLog = ReadFile(m_strDir + "share/share.log");
        return std::count(strLog.begin(), strLog.end(), '\n') >= 2;
    }, 3.0));
    EXPECT_NE(strLog.find(strText), strLog.rfind(strText)) << strLog;  // once per target

    // A touch beside the panel hides it and stops listening.
    engine::testing::tap(engine::Vec2(100, 540));
    EXPECT_FALSE(pShare->isVisible());
    pShare->showShareLayer();
    Tap(pShare->getPanel());
    EXPECT_TRUE(pShare->isVisible());
}

TEST_F(PanelsTest, ACopyThatCannotBeMadeIsLoggedAndTheSharePanelStillWorks) {
    devicetest::LogLines lines;
    EXPECT_FALSE(CShareLayer::copyFileToWritablePath("Share/no_such_picture.jpg"));
    EXPECT_TRUE(lines.Contains("copy file Share/no_such_picture.jpg to writable path failed."));
    EXPECT_FALSE(std::filesystem::exists(m_strDir + "Share/no_such_picture.jpg"));
    EXPECT_TRUE(CShareLayer::createWritablePath("Share/"));  // existing already
}

TEST_F(PanelsTest, TheNoticeOpensAsAViewAndCloses) {
    TapLobbyButton(LOBBY_TAG_NOTICE);
    CNoticeLayer* pNotice = Lobby()->getNoticeLayer();
    EXPECT_TRUE(pNotice->isVisible());
    EXPECT_EQ(Lobby()->getViewStack().back(), LOBBY_VIEW_NOTICE);
    EXPECT_FALSE(TextOf(pNotice, "Text_body").empty());
    Tap(pNotice->getChildren().front()->getChildByPath("Panel_2/Image_2/Button_1"));
    EXPECT_FALSE(pNotice->isVisible());
    // Closed by its X, the notice leaves no view behind: the next back key asks to leave at once.
    EXPECT_EQ(Lobby()->getViewStack(), std::vector<int>{LOBBY_VIEW_MAIN});
    engine::testing::sendBackKey();
    engine::testing::step(lobbytest::kFrame);
    EXPECT_NE(PopupLayer::popLayer, nullptr);
}

// The back key closes the panel on top; only on the bare lobby does it ask to leave the game.
TEST_F(PanelsTest, TheBackKeyClosesTheOpenPanelBeforeItAsksToLeave) {
    struct Case {
        const char* pszPanel;
        std::function<void()> open;
    };
    const Case cases[] = {
        {"share", [] { TapLobbyButton(LOBBY_TAG_SHARE); }},
        {"history", [] { TapLobbyButton(LOBBY_TAG_HISTORY); }},
        {"notice", [] { TapLobbyButton(LOBBY_TAG_NOTICE); }},
        {"rules", [] { TapLobbyButton(LOBBY_TAG_RULES); }},
        {"settings", [] { TapLobbyButton(LOBBY_TAG_SETTINGS); }},
        {"user", [] {
             Tap(Lobby()->getChildren().front()->getChildren().front()->getChildByTag(LOBBY_TAG_USER_PANEL)->getChildByTag(0));
         }},
        {"create", [] { Lobby()->getCreateRoomLayer()->SetVisibleGameID(KIND_PAOHUZI); }},
        {"join", [] { Lobby()->getSelectRoomBox()->showSelectBox(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszPanel);
        c.open();
        ASSERT_EQ(Lobby()->getOpenPanelName(), c.pszPanel);
        engine::testing::sendBackKey();
        engine::testing::step(lobbytest::kFrame);
        EXPECT_EQ(PopupLayer::popLayer, nullptr) << "no leave prompt over an open panel";
        EXPECT_EQ(Lobby()->getOpenPanelName(), "");
        EXPECT_EQ(Lobby()->getViewStack(), std::vector<int>{LOBBY_VIEW_MAIN});
    }
    engine::testing::sendBackKey();
    engine::testing::step(lobbytest::kFrame);
    ASSERT_NE(PopupLayer::popLayer, nullptr);
    EXPECT_NE(engine::testing::dumpTree().find(CGameLobby::m_pGameLobby.load()->readLanguageString("ExitPrompt")),
              std::string::npos);
}

TEST_F(PanelsTest, TheRulesTabsShowTheRulesTheServersPlay) {
    TapLobbyButton(LOBBY_TAG_RULES);
    CGameRuleLayer* pRules = Lobby()->getGameRuleLayer();
    ASSERT_TRUE(pRules->isVisible());
    auto* pPao = In(pRules, "ScrollView_Pao");
    auto* pPeng = In(pRules, "ScrollView_Peng");
    auto* pTabPao = In(pRules, "Button_315");
    auto* pTabPeng = In(pRules, "Button_324");
    EXPECT_TRUE(pPao->isVisible());
    EXPECT_FALSE(pPeng->isVisible());
    EXPECT_FALSE(pTabPao->isEnabled());
    EXPECT_TRUE(pTabPeng->isEnabled());

    // Each page opens with its rules file's title and holds every section of it.
    for (auto [pPage, pszFile] : {std::pair{pPao, GAME_RULE_PAOHUZI_FILE}, std::pair{pPeng, GAME_RULE_PENGHUZI_FILE}}) {
        const std::string strText = engine::FileUtils::getInstance()->getStringFromFile(pszFile);
        ASSERT_FALSE(strText.empty()) << pszFile;
        std::vector<std::string> shown;
        for (engine::Node* pChild : dynamic_cast<engine::ui::ScrollView*>(pPage)->getInnerContainer()->getChildren())
            if (auto* pText = dynamic_cast<engine::ui::Text*>(pChild)) shown.push_back(pText->getString());
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ("# " + shown.front(), strText.substr(0, strText.find('\n')));
        for (const tagRuleBlock& block : ParseRuleText(strText)) {
            if (block.eKind == tagRuleBlock::Kind::Section) {
                EXPECT_NE(std::find(shown.begin(), shown.end(), block.strText), shown.end()) << block.strText;
            }
        }
    }

    Tap(pTabPeng);
    EXPECT_FALSE(pPao->isVisible());
    EXPECT_TRUE(pPeng->isVisible());
    EXPECT_TRUE(pTabPao->isEnabled());
    EXPECT_FALSE(pTabPeng->isEnabled());
    Tap(pTabPao);
    EXPECT_TRUE(pPao->isVisible());

    // The mouse wheel over the page reads on down; the hidden page stays where it was.
    auto* pPaoView = dynamic_cast<engine::ui::ScrollView*>(pPao);
    auto* pPengView = dynamic_cast<engine::ui::ScrollView*>(pPeng);
    const float fTop = pPaoView->getInnerContainerPosition().y,
                fPengTop = pPengView->getInnerContainerPosition().y;
    engine::testing::scrollWheel(engine::testing::centreOf(pPao), -3);
    EXPECT_FLOAT_EQ(pPaoView->getInnerContainerPosition().y, fTop + 3 * engine::ui::ScrollView::kWheelStep);
    EXPECT_FLOAT_EQ(pPengView->getInnerContainerPosition().y, fPengTop);
    engine::testing::step(lobbytest::kFrame);
    ASSERT_TRUE(engine::testing::screenshot(lobbytest::ArtefactPath("rules_wheel.png")));
    Tap(In(pRules, "Button_ck"));
    EXPECT_FALSE(pRules->isVisible());
}

// The rules are written for players: seats by their names at the table (上家, 下家, and 对家 at four),
// an example beside each weave, and a worked hand; no word about servers, clients or chair numbers.
TEST(RuleTextTest, TheRulesSpeakToPlayers) {
    struct Case {
        const char* pszFile;
        std::vector<const char*> seats;
    };
    for (const Case& c : {Case{GAME_RULE_PAOHUZI_FILE, {"上家", "下家"}}, Case{GAME_RULE_PENGHUZI_FILE, {"上家", "下家", "对家"}}}) {
        SCOPED_TRACE(c.pszFile);
        const std::string strText = ReadFile(std::string(TARNWICK_RES_DIR) + "/" + c.pszFile);
        ASSERT_FALSE(strText.empty());
        for (const char* pszSeat : c.seats) EXPECT_NE(strText.find(pszSeat), std::string::npos) << pszSeat;
        for (const char* pszDeveloper : {"服务器", "客户端", "→", "第 0 位", "拒绝，什么都不改变"})
            EXPECT_EQ(strText.find(pszDeveloper), std::string::npos) << pszDeveloper;
        // The weave tables carry an example column, and a hand is worked through to its score.
        bool bExampleColumn = false;
        for (const tagRuleBlock& block : ParseRuleText(strText))
            if (block.eKind == tagRuleBlock::Kind::TableHead &&
                std::find(block.Cells.begin(), block.Cells.end(), "例子") != block.Cells.end())
                bExampleColumn = true;
        EXPECT_TRUE(bExampleColumn);
        EXPECT_NE(strText.find("算一手牌"), std::string::npos);
    }
}

TEST(RuleTextTest, MarkupBecomesBlocks) {
    const std::vector<tagRuleBlock> blocks = ParseRuleText(
        "# Title **x**\n\nline one\nline two\n\n## Part\n| A | B |\n|---|---|\n| **a** | b |\n* item\n  more\n"
        "1. first\n### Sub\n");
    using K = tagRuleBlock::Kind;
    ASSERT_EQ(blocks.size(), 8u);
    EXPECT_EQ(blocks[0].eKind, K::Title);
    EXPECT_EQ(blocks[0].strText, "Title x");
    EXPECT_EQ(blocks[1].strText, "line one line two");
    EXPECT_EQ(blocks[2].eKind, K::Section);
    EXPECT_EQ(blocks[3].eKind, K::TableHead);
    EXPECT_EQ(blocks[3].Cells, (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(blocks[4].eKind, K::TableRow);
    EXPECT_EQ(blocks[4].Cells, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(blocks[5].strText, "• item more");
    EXPECT_EQ(blocks[6].strText, "1. first");
    EXPECT_EQ(blocks[7].eKind, K::Subsection);
}

// ---- the history list from a room the reference game server kept ----------------------------------

// The room fixture's log-on and game servers (a hand ends on command), and the client launched
// against them as a player whose WeChat identity is an account of the store.
class HistoryPanelTest : public rooms_test::RoomFixture {
protected:
    void SetUp() override {
        RoomFixture::SetUp();
        StartGame({}, rooms_test::HandTables());
        backend::tagNewAccount wanted;
        wanted.strNickName = u"小明";
        wanted.strWeChatID = u"history-player";
        backend::tagAccountInfo created;
        ASSERT_EQ(m_logon->Accounts().Create(wanted, "0CC175B9C0F1B6A831C399E269772662", &created),
                  backend::CAccountStore::CreateResult::Created);
        m_player = {created.dwUserID, created.strAccounts, wanted.strNickName, u"0CC175B9C0F1B6A831C399E269772662"};

        m_strDir = lobbytest::MakeTempDir();
        ASSERT_FALSE(m_strDir.empty());
        engine::FileUtils* pFiles = engine::FileUtils::getInstance();
        m_strSavedWritable = pFiles->getWritablePath();
        pFiles->setWritablePath(m_strDir);
        pFiles->setDefaultResourceRootPath(TARNWICK_RES_DIR);
        engine::UserDefault::destroyInstance();
        static int s_hostVM;
        initAndroidEnv(&s_hostVM);
        ASSERT_TRUE(engine::testing::setUpHeadless(960, 540));
        device::tagDeviceSettings device;
        device.strNickName = "小明";
        device.strUnionID = "history-player";
        device::devicesettings::Install(device);
        tagPlazaSettings settings = plazasettings::Current();
        settings.strLogonHost = "127.0.0.1";
        settings.wLogonPort = m_logon->GetPort();
        plazasettings::Install(settings);
    }
    void TearDown() override {
        AppDelegate::TerminateClient();
        CustomFaceManage::destroyInstance();
        engine::testing::tearDown();
        CUINotificationCenter::destroyInstance();
        engine::UserDefault::destroyInstance();
        device::devicesettings::Install({});
        engine::FileUtils::getInstance()->setWritablePath(m_strSavedWritable);
        std::error_code ec;
        std::filesystem::remove_all(m_strDir, ec);
        RoomFixture::TearDown();
    }
    // A room of the player, bob and carol: one hand in which the player (chair 0) wins 20.
    DWORD PlayARoom() {
        using namespace rooms_test;
        const DWORD dwRoom = OpenRoom(m_player);
        EXPECT_EQ(JoinAtPlaza(m_bob, dwRoom), backend::SUB_MB_JOIN_ROOM);
        EXPECT_EQ(JoinAtPlaza(m_carol, dwRoom), backend::SUB_MB_JOIN_ROOM);
        auto player = Seated(m_player, dwRoom);
        auto bob = Seated(m_bob, dwRoom);
        auto carol = Seated(m_carol, dwRoom);
        for (auto* pClient : {player.get(), bob.get(), carol.get()})
            pClient->Raw().Send(GF_FRAME, SUB_GF_USER_READY);
        player->ExpectStatus(m_player.dwUserID, US_PLAYING);
        player->Raw().Send(GF_GAME, 3);
        player->ExpectStatus(m_player.dwUserID, US_SIT);
        player->Raw().Send(GF_GAME, 4);
        player->ExpectStatus(m_player.dwUserID, US_FREE);
        EXPECT_TRUE(RoomFinished(dwRoom));
        return dwRoom;
    }

    rooms_test::Account m_player;
    std::string m_strDir;
    std::string m_strSavedWritable;
};

TEST_F(HistoryPanelTest, TheListShowsTheRoomsTheServerKept) {
    const DWORD dwRoom = PlayARoom();
    ASSERT_NE(dwRoom, 0u);

    ASSERT_TRUE(AppDelegate::LaunchClient());
    engine::testing::step(lobbytest::kFrame);
    engine::testing::tap(engine::testing::findByName("Button_wechat"));
    ASSERT_TRUE(PumpUntil([] { return RunningScreen<LobbyScene>() != nullptr; }));
    LobbyScene* pLobby = RunningScreen<LobbyScene>();
    ASSERT_EQ(CGlobalUserInfo::CurrentUserID(), m_player.dwUserID);

    // Empty before the records arrive: one hidden row.
    CHistoryScoreLayer* pHistory = pLobby->getHistoryScoreLayer();
    engine::Node* pMain = pLobby->getChildren().front()->getChildren().front();
    engine::testing::tap(pMain->getChildByTag(LOBBY_TAG_HISTORY));
    ASSERT_TRUE(pHistory->isVisible());
    engine::ui::ListView* pList = pHistory->getListView();
    auto rowShown = [&] { return pList->getItems().size() == 1 && pList->getItem(0)->isVisible(); };
    ASSERT_TRUE(PumpUntil(rowShown));
    engine::ui::Widget* pRow = pList->getItem(0);
    auto bm = [&](const char* pszName) {
        auto* p = dynamic_cast<engine::ui::TextBMFont*>(In(pRow, pszName));
        return p != nullptr ? p->getString() : std::string("<none>");
    };
    EXPECT_EQ(bm("BitmapFontLabel_Ranking"), "1");
    EXPECT_EQ(bm("BitmapFontLabel_RoomID"), std::to_string(dwRoom));
    EXPECT_EQ(TextOf(pRow, "UersName_1"), "小明");
    EXPECT_EQ(TextOf(pRow, "UersScore_1"), "20");
    EXPECT_EQ(TextOf(pRow, "UersName_2"), "鲍勃");
    EXPECT_EQ(TextOf(pRow, "UersScore_2"), "-10");
    EXPECT_EQ(TextOf(pRow, "UersName_3"), "卡罗尔");
    EXPECT_EQ(TextOf(pRow, "UersScore_3"), "-10");
    EXPECT_EQ(TextOf(pRow, "UersName_4"), "");
    EXPECT_EQ(TextOf(pRow, "UersScore_4"), "");
    EXPECT_EQ(TextOf(pRow, "Text_Time").size(), 19u);

    // Shown again, the list is rebuilt from the same records: still one row.
    engine::testing::tap(In(pHistory, "Button_ck"));
    EXPECT_FALSE(pHistory->isVisible());
    pHistory->showHistoryScoreLayer();
    EXPECT_EQ(pList->getItems().size(), 1u);
    EXPECT_TRUE(pList->getItem(0)->isVisible());
}

}  // namespace
