// The path from the lobby to the table and back, against the reference servers: the room buttons
// with and without room cards, the plaza's my-room replies for each operation, a room built through
// the create dialog, the resume check that brings a restarted client back to its room, a session
// left closed after an error, and the cut of recorded voice into records.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "backend/net/ServerEndpoint.h"
#include "engine/testing/Harness.h"
#include "engine/ui/Widgets.h"
#include "lobby/CreateRoomLayer.h"
#include "lobby/GameScene.h"
#include "lobby/LobbyScene.h"
#include "lobby/LogonScene.h"
#include "lobby/PopupLayer.h"
#include "lobby/SelectRoomBox.h"
#include "lobby/UINotificationBuffer.h"
#include "lobby/UINotificationNames.h"
#include "plaza/GameListData.h"
#include "server/GameServerRecords.h"
#include "tests/lobby/ClientTestSupport.h"

namespace {

using lobbytest::CClientFixture;
using lobbytest::IsShownOnScreen;
using lobbytest::PumpUntil;
using lobbytest::RunningScreen;

class RoomFlowTest : public CClientFixture {
protected:
    // Launches the client and logs on with WeChat; the lobby is up and its room check has run.
    void ReachLobby() {
        Launch();
        engine::testing::tap(engine::testing::findByName("Button_wechat"));
        ASSERT_TRUE(PumpUntil([] { return RunningScreen<LobbyScene>() != nullptr; }));
        // The room check goes out half a second after the lobby is built; let it come back.
        engine::testing::step(lobbytest::kFrame, 40);
        ASSERT_TRUE(PumpUntil([] { return GameListData::m_pGameListData->GetKindServerCount(KIND_PAOHUZI) > 0; }));
    }

    static void PostRoomReply(int nType, const std::vector<BYTE>& data) {
        CUINotificationCenter::getInstance()->postNotification(
            UI_NOTI_SUB_HANDLE_ROOM, CUINotificationBuffer::create(nType, 0, data.data(), static_cast<DWORD>(data.size())));
        engine::testing::step(lobbytest::kFrame);
    }

    static std::vector<BYTE> MyRoomReply(BYTE cbOperation, WORD wServerID, INT nRoom) {
        std::vector<BYTE> data(7, 0);
        data[0] = cbOperation;
        std::memcpy(&data[1], &wServerID, sizeof(wServerID));
        std::memcpy(&data[3], &nRoom, sizeof(nRoom));
        return data;
    }

    static void PostRoomCards(DWORD dwCards) {
        std::vector<BYTE> data(8, 0);
        std::memcpy(&data[4], &dwCards, sizeof(dwCards));
        PostRoomReply(SUB_HANDLE_ROOM_CARD, data);
    }

    static void Tap(const char* pszName) {
        engine::Node* pNode = engine::testing::findByName(pszName);
        ASSERT_NE(pNode, nullptr) << pszName;
        engine::testing::tap(pNode);
        engine::testing::step(lobbytest::kFrame);
    }

    static LobbyScene* Lobby() { return RunningScreen<LobbyScene>(); }

    static WORD FirstServerOf(WORD wKind) {
        const auto servers = GameListData::m_pGameListData->CopyKindServers(wKind);
        return servers.empty() ? WORD{0} : WORD{servers.front().wServerID};
    }

    static bool AtTheTable() { return RunningScreen<CGameScene>() != nullptr; }
};

TEST_F(RoomFlowTest, TheCreateButtonNeedsARoomCard) {
    ReachLobby();
    LobbyScene* pLobby = Lobby();
    ASSERT_NE(pLobby, nullptr);
    PostRoomCards(0);
    EXPECT_EQ(pLobby->getRoomCardCount(), 0u);
    Tap("Button_Game_1");
    EXPECT_EQ(pLobby->getSelectedKind(), KIND_PAOHUZI);
    Tap("Button_create");
    ASSERT_NE(PopupLayer::popLayer, nullptr);
    const std::string strNotEnough = CGameLobby::m_pGameLobby.load()->readLanguageString("CardIsNotEnough");
    ASSERT_FALSE(strNotEnough.empty());
    EXPECT_NE(engine::testing::dumpTree().find(strNotEnough), std::string::npos);
    EXPECT_FALSE(pLobby->getCreateRoomLayer()->isVisible());

    // Close the box; with cards the same button shows the dialog of the chosen game at once.
    const auto buttons = PopupLayer::popLayer->getMenuButton()->getChildren();
    ASSERT_EQ(buttons.size(), 1u);
    engine::testing::tap(buttons[0]);
    ASSERT_TRUE(PumpUntil([] { return PopupLayer::popLayer == nullptr; }, 2.0));
    PostRoomCards(3);
    EXPECT_EQ(pLobby->getRoomCardCount(), 3u);
    Tap("Button_create");
    EXPECT_TRUE(pLobby->getCreateRoomLayer()->isVisible());
    EXPECT_EQ(PopupLayer::popLayer, nullptr);
}

TEST_F(RoomFlowTest, ACountPostedOnAWorkerThreadIsOnScreenInTheNextFrame) {
    ReachLobby();
    ASSERT_EQ(engine::testing::dumpTree().find("4321"), std::string::npos);
    std::thread worker([] {
        std::vector<BYTE> data(8, 0);
        const DWORD dwCards = 4321;
        std::memcpy(&data[4], &dwCards, sizeof(dwCards));
        CUINotificationCenter::getInstance()->postNotification(
            UI_NOTI_SUB_HANDLE_ROOM, CUINotificationBuffer::create(SUB_HANDLE_ROOM_CARD, 0, data.data(), 8));
    });
    worker.join();
    engine::testing::step(lobbytest::kFrame);  // one 25 ms tick
    EXPECT_EQ(Lobby()->getRoomCardCount(), 4321u);
    EXPECT_NE(engine::testing::dumpTree().find("4321"), std::string::npos);
}

TEST_F(RoomFlowTest, MyRoomRepliesOpenTheDialogOfTheirOperationOrEnterTheRoom) {
    ReachLobby();
    LobbyScene* pLobby = Lobby();
    ASSERT_NE(pLobby, nullptr);
    const WORD wServer = FirstServerOf(KIND_PAOHUZI);
    ASSERT_NE(wServer, 0);
    struct Case {
        const char* pszWhat;
        BYTE cbOperation;
        WORD wServerID;
        INT nRoom;
        bool bCreateShown, bBoxShown;
    };
    const Case cases[] = {
        {"create, no room", QUERY_MY_ROOM_CREATE, 0, 0, true, false},
        {"join, no room", QUERY_MY_ROOM_JOIN, 0, 0, false, true},
        {"join, negative room is no room", QUERY_MY_ROOM_JOIN, wServer, -5, false, true},
        {"resume, no room", QUERY_MY_ROOM_RESUME, 0, 0, false, false},
    };
    for (const Case& c : cases) {
        pLobby->getCreateRoomLayer()->hideCreateRoomLayer();
        pLobby->getSelectRoomBox()->hideSelectBox();
        PostRoomReply(SUB_HANDLE_ROOM_QUERY_MINE, MyRoomReply(c.cbOperation, c.wServerID, c.nRoom));
        EXPECT_EQ(pLobby->getCreateRoomLayer()->isVisible(), c.bCreateShown) << c.pszWhat;
        EXPECT_EQ(pLobby->getSelectRoomBox()->isVisible(), c.bBoxShown) << c.pszWhat;
        EXPECT_FALSE(AtTheTable()) << c.pszWhat;
    }
}

TEST_F(RoomFlowTest, ARoomBuiltInTheDialogIsEnteredAndARestartedClientResumesIt) {
    ReachLobby();
    Tap("Button_Game_1");
    Tap("Button_create");
    ASSERT_TRUE(Lobby()->getCreateRoomLayer()->isVisible());
    Tap("ButtonCreateRoom");
    ASSERT_TRUE(PumpUntil(AtTheTable));
    GameRoom* pRoom = GameRoom::m_pGameRoom.load();
    ASSERT_NE(pRoom, nullptr);
    EXPECT_EQ(pRoom->GetKindID(), KIND_PAOHUZI);

    // The client goes away with its seat kept; the next start's room check finds the room again.
    AppDelegate::TerminateClient();
    engine::testing::tearDown();
    ASSERT_TRUE(engine::testing::setUpHeadless(960, 540));
    Launch();
    engine::testing::tap(engine::testing::findByName("Button_wechat"));
    ASSERT_TRUE(PumpUntil([] { return RunningScreen<LobbyScene>() != nullptr || RunningScreen<CGameScene>() != nullptr; }));
    EXPECT_TRUE(PumpUntil(AtTheTable));
}

// A game server that refuses every log-on: the session it leaves behind is closed after an error.
class CRefusingGameServer {
public:
    CRefusingGameServer() : m_Endpoint(Handlers()) {}
    bool Start() { return m_Endpoint.Start(0); }
    WORD GetPort() const { return m_Endpoint.GetPort(); }

private:
    backend::CServerEndpoint::Handlers Handlers() {
        backend::CServerEndpoint::Handlers handlers;
        handlers.onPacket = [this](backend::ConnectionId id, WORD wMain, WORD, std::span<const BYTE>) {
            if (wMain != GR_LOGON) return;
            std::vector<BYTE> failure(4 + 2 * 8, 0);
            const LONG lCode = 7;
            std::memcpy(failure.data(), &lCode, sizeof(lCode));
            const char16_t szText[] = u"refused";
            std::memcpy(failure.data() + 4, szText, sizeof(szText));
            m_Endpoint.Send(id, GR_LOGON, SUB_GR_LOGON_FAILURE, failure);
        };
        return handlers;
    }
    backend::CServerEndpoint m_Endpoint;
};

TEST_F(RoomFlowTest, EnteringWhileTheLastSessionIsClosedAfterAnErrorOnlyClosesIt) {
    ReachLobby();
    CRefusingGameServer refusing;
    ASSERT_TRUE(refusing.Start());
    tagGameServer server{};
    server.wKindID = KIND_PAOHUZI;
    server.wServerID = 999;
    server.wServerPort = refusing.GetPort();
    std::strcpy(server.szServerAddr, "127.0.0.1");
    GameRoom* pRoom = CGameLobby::m_pGameLobby.load()->CreateRoomData();
    ASSERT_NE(pRoom, nullptr);
    ASSERT_TRUE(pRoom->InitGameRoom(&server, 123456, nullptr));
    ASSERT_TRUE(PumpUntil([&] { return pRoom->GetServiceStatus() == SERVICE_CLOSED; }));

    const WORD wServer = FirstServerOf(KIND_PAOHUZI);
    ASSERT_NE(wServer, 0);
    Lobby()->AutoEnterRoom(wServer, 123456);
    EXPECT_EQ(pRoom->GetServiceStatus(), SERVICE_IDLE);
    engine::testing::step(lobbytest::kFrame, 20);
    EXPECT_EQ(pRoom->GetServiceStatus(), SERVICE_IDLE);  // closed, and nothing started afresh
    EXPECT_FALSE(AtTheTable());
}

TEST_F(RoomFlowTest, TheBackKeyInTheLobbyAsksBeforeLeavingAndDoesNothingWhileABoxIsOpen) {
    ReachLobby();
    engine::testing::sendBackKey();
    engine::testing::step(lobbytest::kFrame);
    PopupLayer* pAsk = PopupLayer::popLayer;
    ASSERT_NE(pAsk, nullptr);
    const std::string strPrompt = CGameLobby::m_pGameLobby.load()->readLanguageString("ExitPrompt");
    EXPECT_NE(engine::testing::dumpTree().find(strPrompt), std::string::npos);
    EXPECT_EQ(pAsk->getMenuButton()->getChildren().size(), 2u);
    engine::testing::sendBackKey();
    engine::testing::step(lobbytest::kFrame);
    EXPECT_EQ(PopupLayer::popLayer, pAsk) << "no second box";
    // Cancel keeps the player in the lobby.
    for (engine::Node* pButton : pAsk->getMenuButton()->getChildren()) {
        if (pButton->getTag() == 1) engine::testing::tap(pButton);  // the cancel button
    }
    ASSERT_TRUE(PumpUntil([] { return PopupLayer::popLayer == nullptr; }, 2.0));
    EXPECT_NE(Lobby(), nullptr);
}

TEST(VoiceRecords, ARecordingIsCutIntoChunksWithTheirFlags) {
    struct Case {
        LONGLONG lState;
        DWORD dwSize;
        std::vector<std::pair<std::size_t, BYTE>> records;  // record size, chunk flag
        bool bMessageOpen = true;
    };
    const Case cases[] = {
        {2, 2048, {{1049, 1}, {1049, 2}}},
        {0, 1500, {{1049, 0}, {501, 1}}},
        {0, 1024, {{1049, 0}}},
        {1, 3000, {{1049, 1}, {1049, 1}, {977, 1}}},
        {0, 0, {{25, 0}}},
        {2, 0, {{25, 2}}},
        // Deliveries that begin a message without a first one of their own.
        {1, 1500, {{1049, 0}, {501, 1}}, false},
        {2, 600, {{625, 0}, {25, 2}}, false},
        {2, 0, {{25, 0}, {25, 2}}, false},
    };
    for (const Case& c : cases) {
        std::vector<BYTE> voice(c.dwSize);
        for (std::size_t i = 0; i < voice.size(); ++i) voice[i] = static_cast<BYTE>(i * 7);
        const auto records =
            BuildVoiceRecords(c.lState, voice.data(), c.dwSize, 4242, 1700000000123LL, c.bMessageOpen);
        ASSERT_EQ(records.size(), c.records.size()) << c.dwSize << " v=" << c.lState;
        std::size_t nOffset = 0;
        for (std::size_t i = 0; i < records.size(); ++i) {
            const auto& bytes = records[i].bytes;
            ASSERT_EQ(bytes.size(), c.records[i].first);
            EXPECT_EQ(bytes[0], c.records[i].second) << "record " << i << " of " << c.dwSize;
            DWORD dwLength = 0, dwUser = 0;
            std::int64_t llStart = 0;
            std::memcpy(&dwLength, &bytes[9], 4);
            std::memcpy(&dwUser, &bytes[13], 4);
            std::memcpy(&llStart, &bytes[17], 8);
            EXPECT_EQ(dwLength, bytes.size() - 25);
            EXPECT_EQ(dwUser, 4242u);
            EXPECT_EQ(llStart, 1700000000123LL);
            EXPECT_TRUE(std::equal(bytes.begin() + 25, bytes.end(), voice.begin() + nOffset));
            nOffset += dwLength;
        }
        EXPECT_EQ(nOffset, c.dwSize);
    }
}

}  // namespace
