// Whole PaoHuZi rooms: the client as the program launches it, against the reference log-on and game
// servers over loopback with two server bots in the other chairs. A test player drives the table
// only through what a person touches: the operation buttons, the chi selection, the drag that throws
// a card, the continue and leave buttons, the settings panel. The screens of a room are kept as
// test artefacts.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "backend/game/GameServer.h"
#include "backend/logon/LogonServer.h"
#include "engine/sprite/Sprite.h"
#include "engine/ui/Widgets.h"
#include "games/paohuzi/DissolveLayer_phz.h"
#include "games/paohuzi/PaoHuZEngine.h"
#include "games/paohuzi/PaoHuZView.h"
#include "kernel/LvLog.h"
#include "lobby/GameScene.h"
#include "lobby/LobbyScene.h"
#include "lobby/SetLayer.h"
#include "tests/lobby/ClientTestSupport.h"

namespace {

using engine::Vec2;
using lobbytest::IsShownOnScreen;
using lobbytest::RunningScreen;
using NS_PaoHuZ::PaoHuZView;

// A port nothing listens on now (the log-on server must name the game server's port before either
// of them starts).
WORD FreeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return 0;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(addr);
    WORD wPort = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length) == 0)
        wPort = ntohs(addr.sin_port);
    ::close(fd);
    return wPort;
}

PaoHuZView* FindView(engine::Node* pNode) {
    if (pNode == nullptr) return nullptr;
    if (auto* pView = dynamic_cast<PaoHuZView*>(pNode)) return pView;
    for (engine::Node* pChild : pNode->getChildren()) {
        if (PaoHuZView* pView = FindView(pChild)) return pView;
    }
    return nullptr;
}

PaoHuZView* TableView() { return FindView(engine::Director::getInstance()->getRunningScene()); }

engine::Node* Find(const std::string& name) { return engine::testing::findByName(name); }

bool Shown(const std::string& name) { return IsShownOnScreen(Find(name)); }

std::string TextOf(const std::string& name) {
    auto* pText = dynamic_cast<engine::ui::Text*>(Find(name));
    return pText != nullptr ? pText->getString() : "<none>";
}

bool Enabled(const std::string& name) {
    auto* pWidget = dynamic_cast<engine::ui::Widget*>(Find(name));
    return pWidget != nullptr && pWidget->isEnabled();
}

class PaoHuZRoomTest : public lobbytest::CClientFixture {
protected:
    void SetUp() override {
        m_bServers = false;
        lobbytest::CClientFixture::SetUp();
        if (HasFatalFailure()) return;
        NS_PaoHuZ::RegisterPaoHuZEngine();
        m_strArtefacts = std::string(TARNWICK_TEST_ARTEFACTS) + "/paohuzi/";
        std::filesystem::create_directories(m_strArtefacts);
        // Every message a table refuses is logged; a room played through the screen has none.
        lvlog::SetLineHook([this](std::string_view line) {
            if (line.find("refused") != std::string_view::npos) {
                std::lock_guard lock(m_Mutex);
                m_Refused.emplace_back(line);
            }
            return true;
        });
    }

    void TearDown() override {
        lobbytest::CClientFixture::TearDown();
        if (m_pGame) m_pGame->Stop();
        m_pGame.reset();
        m_pLogon.reset();
        lvlog::SetLineHook({});
    }

    // The log-on server and the PaoHuZi game server; bots sit down at once and answer after the
    // think time.
    void StartServers(DWORD dwBotThinkMs) {
        backend::tagLogonSettings settings;
        settings.wListenPort = 0;
        settings.strRegistrationDigest = plazasettings::Current().strRegisterPassword;
        backend::tagGameServerSetting server = settings.GameServers.at(0);
        ASSERT_EQ(server.wKindID, backend::KIND_PAOHUZI);
        server.wPort = FreeLoopbackPort();
        ASSERT_NE(server.wPort, 0);
        settings.GameServers = {server};
        m_pLogon = std::make_unique<backend::LogonServer>(settings);
        backend::tagGameServerOptions options;
        options.Server = server;
        options.bBots = true;
        options.dwBotWaitMs = 0;
        options.dwBotThinkMs = dwBotThinkMs;
        m_pGame = std::make_unique<backend::CGameServer>(options, m_pLogon->Accounts(), m_pLogon->Rooms());
        ASSERT_TRUE(m_pGame->Start());
        ASSERT_TRUE(m_pLogon->Start());
        UseLogonServer(m_pLogon->GetPort());
    }

    // Logs on with WeChat and waits for the lobby.
    void ReachLobby() {
        Launch();
        engine::testing::tap(Find("Button_wechat"));
        ASSERT_TRUE(lobbytest::PumpUntil([] { return RunningScreen<LobbyScene>() != nullptr; }));
        engine::testing::step(lobbytest::kFrame, 40);
    }

    // Opens a 9-hand PaoHuZi room from the create dialog; the table view is up.
    void OpenRoom() {
        ReachLobby();
        if (HasFatalFailure()) return;
        tap("Button_Game_1");
        tap("Button_create");
        tap("ButtonCreateRoom");
        ASSERT_TRUE(lobbytest::PumpUntil([] { return TableView() != nullptr; }, 20.0));
    }

    void tap(const std::string& name) {
        engine::Node* pNode = Find(name);
        ASSERT_NE(pNode, nullptr) << name;
        engine::testing::tap(pNode);
        engine::testing::step(lobbytest::kFrame);
    }

    void shot(const std::string& name, bool& bTaken) {
        if (bTaken) return;
        bTaken = true;
        EXPECT_TRUE(engine::testing::screenshot(m_strArtefacts + name)) << name;
    }

    // The deepest level of the chi selection that is showing, or -1.
    static int ChiLevelShown() {
        const char* const kLevels[3] = {"Image_bg", "Image_bg_0", "Image_bg_1"};
        if (!Shown("Panel_chi_select")) return -1;
        for (int i = 2; i >= 0; --i) {
            if (Shown(kLevels[i])) return i;
        }
        return -1;
    }

    // One thing a player does on the table as it stands, if anything is asked of him.
    void Act() {
        PaoHuZView* pView = TableView();
        if (pView == nullptr || Shown("Panel_DaJu_End")) return;
        if (!pView->isDealing() && !pView->getHand().GetSlots().empty()) shot("room_deal.png", m_bShotDeal);
        if (Shown("Panel_end")) {
            shot("room_round_end.png", m_bShotRoundEnd);
            ++m_nRoundEnds;
            tap("Button_continue");
            return;
        }
        const int nLevel = ChiLevelShown();
        if (nLevel >= 0) {
            shot("room_chi_select.png", m_bShotChi);
            const char* const kLevels[3] = {"Image_bg", "Image_bg_0", "Image_bg_1"};
            engine::Node* pHolder = Find(kLevels[nLevel])->getChildByName("Panel_card");
            ASSERT_NE(pHolder, nullptr);
            ASSERT_FALSE(pHolder->getChildren().empty()) << "a chi offered with nothing to choose";
            // A level already chosen stays on screen under the next one: choose only on the newest.
            if (nLevel == m_nChiChosenLevel) return;
            m_nChiChosenLevel = nLevel;
            engine::testing::tap(pHolder->getChildren().front());
            engine::testing::step(lobbytest::kFrame);
            if (!Shown("Panel_chi_select")) {
                m_nChiChosenLevel = -1;
                ++m_nChis;
            }
            return;
        }
        if (Shown("operate_bg")) {
            if (pView->isDealing()) return;
            shot("room_offer.png", m_bShotOffer);
            ++m_nOffers;
            m_nChiChosenLevel = -1;
            // Hu when offered, else peng, else chi (it shows the selection), else pass.
            for (const char* pszButton : {"Button_hu", "Button_pen", "Button_chi", "Button_guo"}) {
                if (Enabled(pszButton)) {
                    tap(pszButton);
                    return;
                }
            }
            return;
        }
        if (pView->isOutCardGranted() && !pView->isDealing()) throwACard(*pView);
    }

    // Drags a card the hand holds once (else twice, else a kan: nothing else is left) well upwards.
    void throwACard(PaoHuZView& view) {
        const NS_PaoHuZ::CPaoHuZHand& hand = view.getHand();
        const BYTE* pIndex = view.getHandIndex();
        for (int nWanted : {1, 2, 3}) {
            for (int nSlot : hand.GetSlots()) {
                const BYTE cbCard = hand.GetSlotCard(nSlot);
                if (pIndex[zipai::IndexOfCard(cbCard)] != nWanted) continue;
                engine::Sprite* pCard = view.getHandCardSprite(nSlot);
                ASSERT_NE(pCard, nullptr);
                engine::testing::drag(pCard, pCard->getPosition() + Vec2(0, 320));
                engine::testing::step(lobbytest::kFrame);
                ++m_nThrows;
                return;
            }
        }
        ADD_FAILURE() << "the throw is granted with no card in the hand";
    }

    // Frames with the player acting, until the condition holds (real-time deadline). While the
    // deal is animated the frames are longer, so that a whole room takes seconds, not minutes.
    bool PlayUntil(const std::function<bool()>& condition, double dSeconds) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(dSeconds);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline || HasFatalFailure()) return false;
            PaoHuZView* pView = TableView();
            engine::testing::step(pView != nullptr && pView->isDealing() ? NS_PaoHuZ::DEAL_INTERVAL : lobbytest::kFrame);
            // What just arrived is looked at before the player answers it.
            if (condition()) return true;
            Act();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    std::vector<std::string> Refused() {
        std::lock_guard lock(m_Mutex);
        return m_Refused;
    }

    std::unique_ptr<backend::LogonServer> m_pLogon;
    std::unique_ptr<backend::CGameServer> m_pGame;
    std::string m_strArtefacts;
    std::mutex m_Mutex;
    std::vector<std::string> m_Refused;
    bool m_bShotDeal = false, m_bShotOffer = false, m_bShotChi = false, m_bShotRoundEnd = false;
    int m_nChiChosenLevel = -1;
    int m_nRoundEnds = 0, m_nOffers = 0, m_nChis = 0, m_nThrows = 0;
};

TEST_F(PaoHuZRoomTest, APlayerAndTwoBotsPlayNineHandsToTheFinalSettlement) {
    StartServers(0);
    OpenRoom();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(PlayUntil([] { return Shown("Panel_DaJu_End"); }, 240.0))
        << "round ends " << m_nRoundEnds << ", throws " << m_nThrows << ", table " << TextOf("Text_ju");
    bool bFinal = false;
    shot("room_final.png", bFinal);

    EXPECT_EQ(m_nRoundEnds, 9);
    EXPECT_EQ(TextOf("Text_ju"), "9/9");
    EXPECT_GT(m_nThrows, 0);
    EXPECT_GT(m_nOffers, 0);
    EXPECT_TRUE(m_bShotDeal && m_bShotRoundEnd);
    EXPECT_TRUE(m_bShotOffer) << "no operation was offered in nine hands";
    EXPECT_TRUE(m_bShotChi) << "no chi was taken in nine hands";
    EXPECT_EQ(Refused(), std::vector<std::string>{});
    // One mark of how the room went for the player.
    engine::Node* pFinal = Find("Panel_DaJu_End");
    int nMarks = 0;
    for (const char* pszMark : {"Sprite_victory", "Sprite_fail", "Sprite_pin"})
        nMarks += IsShownOnScreen(pFinal->findDescendantByName(pszMark)) ? 1 : 0;
    EXPECT_EQ(nMarks, 1);

    // Leaving goes back to the lobby, which no longer returns into the room.
    tap("Button_break");
    EXPECT_TRUE(lobbytest::PumpUntil([] { return RunningScreen<LobbyScene>() != nullptr; }, 10.0));
}

TEST_F(PaoHuZRoomTest, APlayerWhoDropsMidHandComesBackToTheHandAndPlaysOn) {
    StartServers(0);
    OpenRoom();
    ASSERT_FALSE(HasFatalFailure());
    // Play into the first hand until it is the own turn to throw after a few throws.
    ASSERT_TRUE(PlayUntil(
        [this] {
            PaoHuZView* pView = TableView();
            return pView != nullptr && m_nThrows >= 2 && pView->isOutCardGranted() && !pView->isDealing() &&
                   !Shown("Panel_end");
        },
        60.0));
    PaoHuZView* pView = TableView();
    const std::size_t nCards = pView->getHand().GetSlots().size();
    const int nWall = pView->getLeftCardCount();
    std::vector<BYTE> handIndex(pView->getHandIndex(), pView->getHandIndex() + NS_PaoHuZ::MAX_INDEX);
    const std::string strRound = TextOf("Text_ju");

    // The client goes away; the server keeps the chair and waits for its throw.
    AppDelegate::TerminateClient();
    engine::testing::tearDown();
    ASSERT_TRUE(engine::testing::setUpHeadless(960, 540));
    Launch();
    engine::testing::tap(Find("Button_wechat"));
    ASSERT_TRUE(lobbytest::PumpUntil(
        [] { return TableView() != nullptr && !TableView()->getHand().GetSlots().empty(); }, 20.0));
    pView = TableView();
    EXPECT_EQ(pView->getHand().GetSlots().size(), nCards);
    EXPECT_EQ(std::vector<BYTE>(pView->getHandIndex(), pView->getHandIndex() + NS_PaoHuZ::MAX_INDEX), handIndex);
    EXPECT_EQ(pView->getLeftCardCount(), nWall);
    EXPECT_EQ(TextOf("Text_ju"), strRound);
    EXPECT_TRUE(pView->isOutCardGranted()) << "the restored turn throws";
    bool bShot = false;
    shot("room_reconnected.png", bShot);

    // Play goes on to the end of the hand.
    const int nThrows = m_nThrows;
    ASSERT_TRUE(PlayUntil([] { return Shown("Panel_end"); }, 60.0));
    EXPECT_GT(m_nThrows, nThrows);
    EXPECT_EQ(Refused(), std::vector<std::string>{});
}

TEST_F(PaoHuZRoomTest, ADissolveVoteThroughTheSettingsPanelEndsTheRoom) {
    // The bots take their time, so that the vote stays on screen for a moment.
    StartServers(400);
    OpenRoom();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(PlayUntil([] { return TableView() != nullptr && !TableView()->getHand().GetSlots().empty() &&
                                      !TableView()->isDealing(); },
                          30.0));
    tap("Button_set");
    CSetLayer* pSet = TableView()->getSetLayer();
    ASSERT_TRUE(pSet != nullptr && IsShownOnScreen(pSet->getPanel()));
    engine::testing::tap(pSet->getPanel()->getChildByTag(SET_TAG_ACTION));
    engine::testing::step(lobbytest::kFrame);
    EXPECT_FALSE(IsShownOnScreen(pSet->getPanel()));
    NS_PaoHuZ::CDissolveLayer_phz* pLayer = TableView()->getDissolveLayer();
    ASSERT_TRUE(lobbytest::PumpUntil([pLayer] { return pLayer->isShowing(); }, 10.0));
    bool bShot = false;
    shot("room_dissolve.png", bShot);
    engine::Node* pPanel = pLayer->findDescendantByTag(2)->getParent();
    EXPECT_FALSE(IsShownOnScreen(pPanel->getChildByTag(9))) << "the applicant has answered";
    EXPECT_NE(pLayer->getCountdownText(), "0");

    // Both bots agree: the room ends with its totals so far.
    ASSERT_TRUE(lobbytest::PumpUntil([] { return Shown("Panel_DaJu_End"); }, 15.0));
    EXPECT_FALSE(pLayer->isShowing());
    // The final panel says the room was dissolved in its own line.
    EXPECT_TRUE(Shown("Text_dissolved"));
    EXPECT_EQ(TextOf("Text_dissolved"), "房间已解散");
    EXPECT_EQ(Refused(), std::vector<std::string>{});
    // The player leaves from the final panel.
    engine::testing::stepFor(3.5f, lobbytest::kFrame);
    EXPECT_NE(TableView(), nullptr);
    tap("Button_break");
    EXPECT_TRUE(lobbytest::PumpUntil([] { return RunningScreen<LobbyScene>() != nullptr; }, 10.0));
}

}  // namespace
