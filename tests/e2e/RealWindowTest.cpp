// The client in a real window under Xvfb, played with the window system's own mouse (xdotool moves
// the pointer and presses its button; SDL hears them from the X server as it would a person's): log
// on, open a PaoHuZi room through the lobby's buttons, drag a hand card up to throw it, and press an
// operation the table offers. The client and its servers run in this process, so that the test can
// see where each widget is; every press goes through X. Skipped where Xvfb or xdotool is missing
// (scripts/packages.txt installs both).
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/EmbeddedServers.h"
#include "app/RegisterGames.h"
#include "device/DeviceSettings.h"
#include "engine/Director.h"
#include "engine/Scene.h"
#include "engine/renderer/Texture.h"
#include "engine/services/FileUtils.h"
#include "engine/services/UserDefault.h"
#include "engine/sprite/Sprite.h"
#include "engine/testing/Harness.h"
#include "engine/ui/Widgets.h"
#include "lobby/AppDelegate.h"
#include "lobby/CreateRoomLayer.h"
#include "lobby/GameLobby.h"
#include "lobby/GameScene.h"
#include "lobby/LobbyScene.h"
#include "lobby/LogonScene.h"
#include "notify/UINotificationCenter.h"
#include "plaza/PlazaSettings.h"
#include "tests/e2e/E2eProcess.h"
#include "tests/lobby/ClientTestSupport.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr float kFrame = 0.025f;
// The own hand's cards, by their pictures; a throw is a drag this far up (design units).
constexpr const char* kHandCardPictures = "/card/2/";
constexpr float kThrowRise = 320.0f;
const char* const kOperations[] = {"Button_guo", "Button_hu", "Button_pen", "Button_chi"};

// The program's full path on $PATH, or "".
std::string OnPath(const char* pszProgram) {
    const char* pszPath = std::getenv("PATH");
    std::string strPath = pszPath != nullptr ? pszPath : "/usr/bin:/bin";
    for (std::size_t nStart = 0; nStart <= strPath.size();) {
        const std::size_t nEnd = std::min(strPath.find(':', nStart), strPath.size());
        const std::string strFull = strPath.substr(nStart, nEnd - nStart) + "/" + pszProgram;
        if (::access(strFull.c_str(), X_OK) == 0) return strFull;
        nStart = nEnd + 1;
    }
    return {};
}

using lobbytest::IsShownOnScreen;
using lobbytest::RunningScreen;

engine::Node* FindShown(engine::Node* pRoot, const std::string& strName) {
    if (pRoot == nullptr || !pRoot->isVisible()) return nullptr;
    if (pRoot->getName() == strName) return pRoot;
    for (engine::Node* pChild : pRoot->getChildren())
        if (engine::Node* pFound = FindShown(pChild, strName)) return pFound;
    return nullptr;
}

engine::Node* Shown(const std::string& strName) {
    return FindShown(engine::Director::getInstance()->getRunningScene(), strName);
}

void CollectHandCards(engine::Node* pNode, std::vector<engine::Sprite*>& cards) {
    if (pNode == nullptr || !pNode->isVisible()) return;
    if (auto* pSprite = dynamic_cast<engine::Sprite*>(pNode);
        pSprite != nullptr && pSprite->getTexture() != nullptr &&
        pSprite->getTexture()->getPath().find(kHandCardPictures) != std::string::npos)
        cards.push_back(pSprite);
    for (engine::Node* pChild : pNode->getChildren()) CollectHandCards(pChild, cards);
}

std::vector<engine::Sprite*> HandCards() {
    std::vector<engine::Sprite*> cards;
    CollectHandCards(engine::Director::getInstance()->getRunningScene(), cards);
    return cards;
}

class RealWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string strXvfb = OnPath("Xvfb");
        m_strXDoTool = OnPath("xdotool");
        if (strXvfb.empty() || m_strXDoTool.empty()) GTEST_SKIP() << "needs Xvfb and xdotool";
        m_strFolder = e2e::FreshArtefactFolder("real-window");
        ASSERT_FALSE(m_strFolder.empty());
        // A display of its own: Xvfb names the first free one on its standard output.
        ASSERT_TRUE(m_Xvfb.Start(strXvfb, {"-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp"},
                                 m_strFolder + "xvfb.log"));
        // Its warnings share the output: the display is the line that is a number.
        std::optional<std::string> display;
        for (auto line = m_Xvfb.NextLine("", e2e::seconds(20)); line && !display; line = m_Xvfb.NextLine("", e2e::seconds(20)))
            if (!line->empty() && line->find_first_not_of("0123456789") == std::string::npos) display = line;
        ASSERT_TRUE(display.has_value()) << "Xvfb named no display";
        ::setenv("DISPLAY", (":" + *display).c_str(), 1);
        ::setenv("SDL_VIDEODRIVER", "x11", 1);
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);

        engine::FileUtils* pFiles = engine::FileUtils::getInstance();
        pFiles->setWritablePath(m_strFolder);
        pFiles->setDefaultResourceRootPath(TARNWICK_RES_DIR);
        engine::UserDefault::destroyInstance();
        static int s_hostVM;
        initAndroidEnv(&s_hostVM);
        device::tagDeviceSettings device;
        device.strNickName = "窗口玩家";
        device::devicesettings::Install(device);
        std::string strError;
        // Quick bots: the hand comes round to an offer for the player in a few seconds of the
        // window's real time, however busy the machine is.
        tagEmbeddedBots bots;
        bots.dwThinkMs = 100;
        ASSERT_TRUE(m_Servers.Start(0, plazasettings::Current().strRegisterPassword, "", bots, strError)) << strError;
        tagPlazaSettings settings = plazasettings::Current();
        settings.strLogonHost = "127.0.0.1";
        settings.wLogonPort = m_Servers.GetLogonPort();
        plazasettings::Install(settings);

        ASSERT_TRUE(engine::testing::setUpWindow(960, 540)) << "no window on " << *display;
        RegisterGames();
        ASSERT_TRUE(AppDelegate::LaunchClient());
        ASSERT_TRUE(PumpUntil([] { return RunningScreen<LogonScene>() != nullptr; }, 10));
        // The window as X knows it, to aim the pointer at.
        const e2e::tagRunResult found = e2e::RunAndRead(m_strXDoTool, {"search", "--sync", "--name", "Tarnwick"}, m_strFolder);
        ASSERT_EQ(found.nCode, 0) << found.strErr;
        m_strWindow = found.strOut.substr(0, found.strOut.find('\n'));
        ASSERT_FALSE(m_strWindow.empty());
    }

    void TearDown() override {
        if (IsSkipped()) return;
        AppDelegate::TerminateClient();
        engine::testing::tearDown();
        m_Servers.Stop();
        CUINotificationCenter::destroyInstance();
        engine::UserDefault::destroyInstance();
    }

    // Frames at the pace of the wall clock, with the window system's events, until the condition
    // holds (false when the time ran out).
    static bool PumpUntil(const std::function<bool()>& condition, double dSeconds) {
        const auto deadline = Clock::now() + std::chrono::duration<double>(dSeconds);
        while (!condition()) {
            if (Clock::now() > deadline) return false;
            Pump(1);
        }
        return true;
    }
    static void Pump(int nFrames) {
        for (int i = 0; i < nFrames; ++i) {
            engine::testing::pumpWindowEvents();
            engine::testing::step(kFrame);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    // xdotool on the test's display; the events it makes are in the client's hands after some frames.
    void XDo(std::vector<std::string> args) {
        const e2e::tagRunResult result = e2e::RunAndRead(m_strXDoTool, args, m_strFolder);
        EXPECT_EQ(result.nCode, 0) << result.strErr;
        Pump(4);
    }
    std::vector<std::string> MoveTo(const engine::Vec2& design) {
        const engine::Vec2 at = engine::testing::designToWindow(design);
        return {"mousemove", "--window", m_strWindow, std::to_string(static_cast<int>(at.x)),
                std::to_string(static_cast<int>(at.y))};
    }
    void Click(const engine::Node* pNode) {
        ASSERT_NE(pNode, nullptr);
        XDo(MoveTo(engine::testing::centreOf(pNode)));
        XDo({"click", "1"});
    }
    void ClickNamed(const std::string& strName) {
        engine::Node* pNode = nullptr;
        ASSERT_TRUE(PumpUntil([&] { return (pNode = Shown(strName)) != nullptr; }, 10)) << strName;
        Click(pNode);
    }
    // A press, a move in steps with frames between them (as a hand moves), and the release.
    void Drag(const engine::Vec2& from, const engine::Vec2& to) {
        XDo(MoveTo(from));
        XDo({"mousedown", "1"});
        constexpr int kSteps = 6;
        for (int i = 1; i <= kSteps; ++i) XDo(MoveTo(from + (to - from) * (static_cast<float>(i) / kSteps)));
        XDo({"mouseup", "1"});
    }

    std::string m_strFolder;
    std::string m_strWindow;
    std::string m_strXDoTool;
    e2e::CProcess m_Xvfb;
    CEmbeddedServers m_Servers;
};

TEST_F(RealWindowTest, APlayerLogsOnOpensARoomThrowsACardAndAnswersAnOffer) {
    ClickNamed("Button_wechat");
    ASSERT_TRUE(PumpUntil([] { return RunningScreen<LobbyScene>() != nullptr; }, 20)) << "the lobby";
    Pump(10);
    engine::testing::screenshot(m_strFolder + "lobby.png");
    ClickNamed("Button_Game_1");
    ClickNamed("Button_create");
    ASSERT_TRUE(PumpUntil([] {
        LobbyScene* pLobby = RunningScreen<LobbyScene>();
        return pLobby != nullptr && lobbytest::IsShownOnScreen(pLobby->getCreateRoomLayer());
    }, 20)) << "the create dialog";
    Pump(4);
    ClickNamed("ButtonCreateRoom");
    ASSERT_TRUE(PumpUntil([] { return RunningScreen<CGameScene>() != nullptr && HandCards().size() >= 10; }, 30))
        << "the table with the own hand";

    // The room's owner deals first: a card dragged up out of the hand is thrown. A drag the table
    // does not take (the deal still running, or a card of a kan, which stays) is tried again with
    // the next card.
    bool bThrown = false;
    for (int nTry = 0; nTry < 20 && !bThrown; ++nTry) {
        Pump(20);
        std::vector<engine::Sprite*> hand = HandCards();
        if (hand.empty()) continue;
        const std::size_t nBefore = hand.size();
        engine::Sprite* pCard = hand[static_cast<std::size_t>(nTry) % hand.size()];
        const engine::Vec2 from = engine::testing::centreOf(pCard);
        Drag(from, from + engine::Vec2(0, kThrowRise));
        bThrown = PumpUntil([nBefore] { return HandCards().size() < nBefore; }, 3);
    }
    EXPECT_TRUE(bThrown) << "no card left the hand";
    engine::testing::screenshot(m_strFolder + "thrown.png");

    // Sooner or later the table offers the player a card: one of its buttons is pressed and the
    // offer goes.
    engine::Node* pButton = nullptr;
    const bool bOffered = PumpUntil([&] {
        engine::Node* pPanel = Shown("operate_bg");
        if (pPanel == nullptr) return false;
        for (const char* pszName : kOperations) {
            auto* pWidget = dynamic_cast<engine::ui::Widget*>(FindShown(pPanel, pszName));
            if (pWidget != nullptr && pWidget->isEnabled()) {
                pButton = pWidget;
                return true;
            }
        }
        return false;
    }, 150);
    ASSERT_TRUE(bOffered) << "no operation offered";
    Pump(10);
    engine::testing::screenshot(m_strFolder + "offer.png");
    // A press the table has not taken yet (the offer still coming in on a busy machine) is made
    // again, as a player presses again.
    bool bAnswered = false;
    for (int nTry = 0; nTry < 3 && !bAnswered; ++nTry) {
        auto* pWidget = dynamic_cast<engine::ui::Widget*>(pButton);
        if (!IsShownOnScreen(pButton) || pWidget == nullptr || !pWidget->isEnabled()) break;
        Click(pButton);
        bAnswered = PumpUntil([] { return Shown("operate_bg") == nullptr; }, 5);
    }
    EXPECT_TRUE(bAnswered || Shown("operate_bg") == nullptr) << "the offer stayed";
}

}  // namespace
