// The log-on screen against the reference log-on server: the agreement box, WeChat log-on to the
// lobby, the saved accounts and the log-on with them, and the replies that end an attempt without
// a close event (a long failure, an update notice), which must never leave the player on a spinner.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <utility>
#include <mutex>
#include <string>
#include <vector>

#include <tinyxml2.h>

#include "backend/net/ServerEndpoint.h"
#include "engine/RenderView.h"
#include "engine/services/UserDefault.h"
#include "engine/testing/Harness.h"
#include "engine/ui/Layout.h"
#include "engine/ui/Widgets.h"
#include "kernel/LvLog.h"
#include "lobby/LobbyScene.h"
#include "lobby/LogonScene.h"
#include "lobby/PopupLayer.h"
#include "lobby/SavedAccounts.h"
#include "lobby/WaitAction.h"
#include "plaza/GlobalUserInfo.h"
#include "tests/lobby/ClientTestSupport.h"
#include "tests/lobby/RoomFlowSupport.h"

namespace {

// The log-on commands the scripted server answers. The plaza's command header cannot be included
// beside the session's records (both name a system-message sub-command), so the three values are here.
constexpr WORD MDM_MB_LOGON = 100;
constexpr WORD SUB_MB_LOGON_FAILURE = 101;
constexpr WORD SUB_MB_UPDATE_NOTIFY = 200;

using lobbytest::CClientFixture;
using lobbytest::PumpUntil;
using lobbytest::RunningScreen;

// Collects the log lines that hold a needle.
class CLogWatch {
public:
    explicit CLogWatch(std::string strNeedle) : m_strNeedle(std::move(strNeedle)) {
        m_Previous = lvlog::SetLineHook([this](std::string_view line) {
            if (line.find(m_strNeedle) != std::string_view::npos) m_nHits.fetch_add(1);
            return false;
        });
    }
    ~CLogWatch() { lvlog::SetLineHook(m_Previous); }
    int Hits() const { return m_nHits.load(); }

private:
    std::string m_strNeedle;
    std::atomic<int> m_nHits{0};
    lvlog::LineHook m_Previous;
};

engine::Node* WechatButton() { return lobbytest::RunningScreen<LogonScene>() ? engine::testing::findByName("Button_wechat") : nullptr; }

class LogonFlowTest : public CClientFixture {};

TEST_F(LogonFlowTest, AgreementClearedSendsNothingAndShowsNoSpinner) {
    Launch();
    LogonScene* pLogon = RunningScreen<LogonScene>();
    ASSERT_NE(pLogon, nullptr);
    auto* pBox = pLogon->getLoginLayer()->getAgreementBox();
    ASSERT_NE(pBox, nullptr);
    EXPECT_TRUE(pBox->isSelected());
    engine::testing::tap(pBox);
    ASSERT_FALSE(pBox->isSelected());

    CLogWatch watch("login agreement is not agree");
    engine::testing::tap(WechatButton());
    engine::testing::step(lobbytest::kFrame, 4);
    EXPECT_EQ(watch.Hits(), 1);
    EXPECT_EQ(WaitAction::m_waitAction, nullptr);
    EXPECT_EQ(CGameLobby::m_pGameLobby.load()->GetGameLogonSink()->GetConnectStatus(), LOGON_LINK_NONE);
    // The back key does nothing on this screen.
    engine::testing::sendBackKey();
    engine::testing::step(lobbytest::kFrame);
    EXPECT_EQ(PopupLayer::popLayer, nullptr);
    EXPECT_NE(RunningScreen<LogonScene>(), nullptr);
}

// The agreement opens from its link with its text in the scroll window, and closes by its button,
// by a tap on the dimmed screen around it and by the back key.
TEST_F(LogonFlowTest, TheAgreementShowsItsTextAndClosesByItsButtonTheScreenAroundItAndTheBackKey) {
    Launch();
    LoginLayer* pLayer = RunningScreen<LogonScene>()->getLoginLayer();
    engine::Node* pPanel = pLayer->getAgreementPanel();
    ASSERT_NE(pPanel, nullptr);
    auto* pScroll = dynamic_cast<engine::ui::ScrollView*>(pPanel->getChildByTag(0));
    ASSERT_NE(pScroll, nullptr);
    auto* pText = dynamic_cast<engine::ui::Text*>(pScroll->getInnerContainer()->getChildByTag(0));
    ASSERT_NE(pText, nullptr);
    ASSERT_FALSE(pText->getString().empty());
    EXPECT_EQ(pText->getString().find("\\n"), std::string::npos) << "line breaks, not their escapes";
    // The window stays where the layout puts it, and scrolls over the whole text.
    EXPECT_EQ(pScroll->getPosition(), engine::Vec2(80, 60));
    EXPECT_GE(pScroll->getInnerContainerSize().height, pText->getContentSize().height);

    const std::pair<const char*, std::function<void()>> closers[] = {
        {"close button", [&] { engine::testing::tap(engine::ui::Helper::seekWidgetByName(pPanel, AGREEMENT_CLOSE_BUTTON)); }},
        {"tap beside it", [] { engine::testing::tap(engine::Vec2(100, 100)); }},
        {"back key", [] { engine::testing::sendBackKey(); }},
    };
    for (const auto& [pszHow, close] : closers) {
        SCOPED_TRACE(pszHow);
        engine::testing::tap(engine::testing::findByName("Image_agreement"));
        engine::testing::step(lobbytest::kFrame);
        ASSERT_TRUE(lobbytest::IsShownOnScreen(pPanel));
        // The text's first line is inside the window, where the player reads it.
        const engine::Rect window = pScroll->getWorldBoundingBox();
        const engine::Rect text = pText->getWorldBoundingBox();
        EXPECT_TRUE(window.containsPoint(engine::Vec2(text.getMinX() + 10, text.getMaxY() - 10)));
        // The text's box holds all its lines (the layout gives it a width only).
        EXPECT_GE(pText->getContentSize().height, pText->getVirtualRendererSize().height);
        // It opens on its first line: the inner container's top at the window's top.
        EXPECT_FLOAT_EQ(pScroll->getInnerContainerPosition().y + pScroll->getInnerContainerSize().height,
                        pScroll->getContentSize().height);
        close();
        engine::testing::step(lobbytest::kFrame);
        EXPECT_FALSE(pPanel->isVisible());
        EXPECT_EQ(PopupLayer::popLayer, nullptr);
    }
    EXPECT_NE(RunningScreen<LogonScene>(), nullptr);
}

TEST_F(LogonFlowTest, WechatLogonReachesTheLobbyAndTheSavedAccountLogsOnAgain) {
    Launch();
    engine::testing::tap(WechatButton());
    EXPECT_NE(WaitAction::m_waitAction, nullptr);
    ASSERT_TRUE(PumpUntil([] { return RunningScreen<LobbyScene>() != nullptr; }));
    const DWORD dwUserID = CGlobalUserInfo::CurrentUserData()->dwUserID;
    ASSERT_NE(dwUserID, 0u);

    // Saved with the digest the server gave, under an element that reads back, in a closed file.
    auto saved = CSavedAccounts::LastLogon();
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->dwUserID, dwUserID);
    EXPECT_EQ(saved->strPassword.size(), 32u);
    EXPECT_EQ(engine::UserDefault::getInstance()->getStringForKey(KEY_LAST_LOGIN_USER_ID), std::to_string(dwUserID));
    struct stat st {};
    ASSERT_EQ(::stat((m_strDir + "UserDefault.xml").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(m_strDir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A new start of the client: the same button logs the same account on, without WeChat.
    AppDelegate::TerminateClient();
    engine::testing::tearDown();
    ASSERT_TRUE(engine::testing::setUpHeadless(960, 540));
    CLogWatch wechat("weiChatLogonClick");
    Launch();
    engine::testing::tap(WechatButton());
    ASSERT_TRUE(PumpUntil([] { return RunningScreen<LobbyScene>() != nullptr; }));
    EXPECT_EQ(CGlobalUserInfo::CurrentUserData()->dwUserID, dwUserID);
}

TEST_F(LogonFlowTest, TwoAccountsGiveTwoElementsThatReadBack) {
    engine::UserDefault::getInstance()->setBoolForKey("Music", false);
    ASSERT_TRUE(CSavedAccounts::Save(10001, "alice", "0123456789ABCDEF0123456789ABCDEF", 1700000000));
    ASSERT_TRUE(CSavedAccounts::Save(10002, "鲍勃", "FEDCBA9876543210FEDCBA9876543210", 1700000100));
    engine::UserDefault::destroyInstance();  // read from the file, not from memory

    const auto accounts = CSavedAccounts::LoadAll();
    ASSERT_EQ(accounts.size(), 2u);
    EXPECT_EQ(accounts[0].dwUserID, 10001u);
    EXPECT_EQ(accounts[0].strAccount, "alice");
    EXPECT_EQ(accounts[1].strAccount, "鲍勃");
    EXPECT_EQ(accounts[1].strPassword, "FEDCBA9876543210FEDCBA9876543210");
    EXPECT_EQ(accounts[1].llLogonTime, 1700000100);
    EXPECT_EQ(CSavedAccounts::LastLogon()->dwUserID, 10002u);
    // The store's own values are still there next to the accounts.
    EXPECT_FALSE(engine::UserDefault::getInstance()->getBoolForKey("Music", true));

    tinyxml2::XMLDocument doc;
    ASSERT_EQ(doc.LoadFile((m_strDir + "UserDefault.xml").c_str()), tinyxml2::XML_SUCCESS);
    const tinyxml2::XMLElement* pUsers = doc.RootElement()->FirstChildElement("users");
    ASSERT_NE(pUsers, nullptr);
    int nChildren = 0;
    for (auto* p = pUsers->FirstChildElement(); p; p = p->NextSiblingElement()) {
        ++nChildren;
        EXPECT_NE(p->Attribute("acnt"), nullptr);
        EXPECT_STRNE(p->Attribute("acnt"), "alice");  // scrambled, never in the clear
        EXPECT_NE(p->Attribute("pswd"), nullptr);
        EXPECT_NE(p->Attribute("lltm"), nullptr);
    }
    EXPECT_EQ(nChildren, 2);

    CSavedAccounts::ClearLastLogon();
    EXPECT_FALSE(CSavedAccounts::LastLogon().has_value());
}

TEST(SavedAccountNames, KeepTheUserIdExactly) {
    struct Case {
        const char* pszName;
        bool bAccount;
        DWORD dwUserID;
    };
    const Case cases[] = {{"u10001", true, 10001}, {"u0", true, 0},      {"u4294967295", true, 4294967295u},
                          {"u007", false, 0},      {"10001", false, 0},  {"u", false, 0},
                          {"u12a", false, 0},      {"u4294967296", false, 0}, {"user", false, 0}};
    for (const Case& c : cases) {
        const auto id = CSavedAccounts::UserIDOfElement(c.pszName);
        EXPECT_EQ(id.has_value(), c.bAccount) << c.pszName;
        if (id) {
            EXPECT_EQ(*id, c.dwUserID) << c.pszName;
        }
    }
    EXPECT_EQ(CSavedAccounts::ElementName(10001), "u10001");
}

// A log-on server that answers every log-on request with one reply, then nothing.
class CScriptedLogonServer : public roomflowtest::CScriptedServer {
public:
    CScriptedLogonServer(WORD wSubCmdID, std::vector<BYTE> reply)
        : CScriptedServer(MDM_MB_LOGON, [wSubCmdID, reply = std::move(reply)](backend::CServerEndpoint& e,
                                                                              backend::ConnectionId id) {
              e.Send(id, MDM_MB_LOGON, wSubCmdID, reply);
          }) {}
};

class LogonRefusalTest : public CClientFixture, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        m_bServers = false;
        CClientFixture::SetUp();
    }
};

// 0: a failure of 300 bytes (past the 260 the text may take); 1: an update notice.
TEST_P(LogonRefusalTest, EndsTheWaitWithoutACloseEvent) {
    const bool bUpdate = GetParam() == 1;
    std::vector<BYTE> reply(bUpdate ? 40 : 300, 0);
    if (bUpdate) {
        reply[1] = 1;  // must update
        const char szAddress[] = "http://127.0.0.1:8280/download/";
        std::copy(szAddress, szAddress + sizeof(szAddress) - 1, reply.begin() + 6);
    } else {
        for (std::size_t i = 4; i + 1 < reply.size(); i += 2) reply[i] = 'x';
    }
    CScriptedLogonServer server(bUpdate ? SUB_MB_UPDATE_NOTIFY : SUB_MB_LOGON_FAILURE, reply);
    ASSERT_TRUE(server.Start());
    UseLogonServer(server.GetPort());
    Launch();
    CLogWatch update("update the application from");
    engine::testing::tap(WechatButton());
    ASSERT_NE(WaitAction::m_waitAction, nullptr);
    ASSERT_TRUE(PumpUntil([] { return WaitAction::m_waitAction == nullptr; }));
    EXPECT_NE(RunningScreen<LogonScene>(), nullptr);
    if (bUpdate) {
        EXPECT_TRUE(PumpUntil([&] { return update.Hits() > 0; }, 2.0));
    } else {
        ASSERT_TRUE(PumpUntil([] { return PopupLayer::popLayer != nullptr; }, 2.0));
        EXPECT_NE(engine::testing::dumpTree().find(LOGON_TEXT_FAILED), std::string::npos);
    }
    // The attempt is over: the next press connects again.
    EXPECT_EQ(CGameLobby::m_pGameLobby.load()->GetGameLogonSink()->GetConnectStatus(), LOGON_LINK_CLOSED);
}

INSTANTIATE_TEST_SUITE_P(Replies, LogonRefusalTest, ::testing::Values(0, 1));

TEST_F(LogonFlowTest, AnUnreachableServerShowsTheConnectionText) {
    m_Servers.Stop();
    Launch();
    engine::testing::tap(WechatButton());
    ASSERT_TRUE(PumpUntil([] { return PopupLayer::popLayer != nullptr; }));
    EXPECT_EQ(WaitAction::m_waitAction, nullptr);
    const std::string strTree = engine::testing::dumpTree();
    EXPECT_NE(strTree.find(CGameLobby::m_pGameLobby.load()->readLanguageString("TCPLink")), std::string::npos);
}

TEST_F(LogonFlowTest, TheGamePathIsTheFirstUsableBaseUnderTheRootOrTheWritableFolder) {
    Launch();
    CGameLobby* pLobby = CGameLobby::m_pGameLobby.load();
    // The desktop has no storage root: nothing is made outside the writable folder.
    EXPECT_EQ(pLobby->getGamePath(), engine::FileUtils::getInstance()->getWritablePath());

    const std::string strRoot = m_strDir + "storage";
    std::filesystem::create_directories(strRoot);
    // "sdcard" is a file, so nothing can be made under it; "sdcard0" is the first usable base.
    std::ofstream(strRoot + "/sdcard") << "not a folder";
    std::filesystem::create_directories(strRoot + "/sdcard0");
    pLobby->setStorageRoot(strRoot);
    const std::string strPath = pLobby->getGamePath();
    EXPECT_EQ(strPath, strRoot + "/sdcard0/pimlow_gameplaza/");
    EXPECT_TRUE(std::filesystem::exists(strPath + "game.list"));
    struct stat st {};
    ASSERT_EQ(::stat((strRoot + "/sdcard0/pimlow_gameplaza").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    EXPECT_EQ(pLobby->getGamePath(), strPath) << "kept once found";

    // No base usable at all: the writable folder.
    const std::string strNone = m_strDir + "nothing-here";
    std::ofstream(strNone) << "a file, not a folder";
    pLobby->setStorageRoot(strNone);
    EXPECT_EQ(pLobby->getGamePath(), engine::FileUtils::getInstance()->getWritablePath());
    pLobby->setStorageRoot("");
}

TEST_F(LogonFlowTest, APortraitFrameIsTurnedToLandscape) {
    engine::testing::tearDown();
    ASSERT_TRUE(engine::testing::setUpHeadless(540, 960));
    Launch();
    const engine::Size frame = engine::Director::getInstance()->getOpenGLView()->getFrameSize();
    EXPECT_GT(frame.width, frame.height);
    EXPECT_EQ(engine::Director::getInstance()->getOpenGLView()->getDesignResolutionSize().width, 1920.0f);
}

}  // namespace
