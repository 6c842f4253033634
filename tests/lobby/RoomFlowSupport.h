// The room-flow tests' fixtures: the client reaching its lobby against the reference servers, a
// game server scripted by the test, and room entries to it.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "backend/game/GameServerWire.h"
#include "backend/net/ServerEndpoint.h"
#include "engine/testing/Harness.h"
#include "lobby/GameScene.h"
#include "lobby/LobbyScene.h"
#include "lobby/PopupLayer.h"
#include "notify/UINotificationBuffer.h"
#include "notify/UINotificationNames.h"
#include "lobby/WaitAction.h"
#include "plaza/GameListData.h"
#include "server/GameServerRecords.h"
#include "tests/lobby/ClientTestSupport.h"

namespace roomflowtest {

using lobbytest::CClientFixture;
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

// A server whose answer to the client's requests of one main command is the test's: what it sends,
// or nothing.
class CScriptedServer {
public:
    using OnRequest = std::function<void(backend::CServerEndpoint&, backend::ConnectionId)>;
    CScriptedServer(WORD wMainCmdID, OnRequest onRequest)
        : m_wMainCmdID(wMainCmdID), m_OnRequest(std::move(onRequest)), m_Endpoint(Handlers()) {}
    bool Start() { return m_Endpoint.Start(0); }
    WORD GetPort() const { return m_Endpoint.GetPort(); }

private:
    backend::CServerEndpoint::Handlers Handlers() {
        backend::CServerEndpoint::Handlers handlers;
        handlers.onPacket = [this](backend::ConnectionId id, WORD wMain, WORD, std::span<const BYTE>) {
            if (wMain == m_wMainCmdID && m_OnRequest) m_OnRequest(m_Endpoint, id);
        };
        return handlers;
    }
    WORD m_wMainCmdID;
    OnRequest m_OnRequest;
    backend::CServerEndpoint m_Endpoint;
};

// A game server whose answer to the log-on is the test's.
class CScriptedGameServer : public CScriptedServer {
public:
    using OnLogon = OnRequest;
    explicit CScriptedGameServer(OnLogon onLogon) : CScriptedServer(GR_LOGON, std::move(onLogon)) {}
};

// Every event of the game room leaves the lobby usable: a room entry's waiting overlay (which takes
// every touch) goes, and the reason shows in a message box. A log-on refused used to leave the
// overlay up for ever.
class GameRoomEventTest : public RoomFlowTest {
protected:
    static constexpr WORD kScriptedServerID = 999;
    // Enters a room on a game server at that port; true once the entry is under way (overlay up).
    bool EnterAt(WORD wPort) {
        tagGameServer server{};
        server.wKindID = KIND_PAOHUZI;
        server.wServerID = kScriptedServerID;
        server.wServerPort = wPort;
        std::strcpy(server.szServerAddr, "127.0.0.1");
        GameListData::m_pGameListData->InsertGameServer(server);
        Lobby()->AutoEnterRoom(kScriptedServerID, 123456);
        return WaitAction::m_waitAction != nullptr && Lobby()->isEnteringRoom();
    }
    static std::string BoxText() {
        if (PopupLayer::popLayer == nullptr) return {};
        return engine::testing::dumpTree(PopupLayer::popLayer);
    }
    static std::string Text(const char* pszKey) {
        return CGameLobby::m_pGameLobby.load()->readLanguageString(pszKey);
    }
    static std::vector<BYTE> U16(const std::u16string& text, std::size_t nBytes) {
        std::vector<BYTE> out(nBytes, 0);
        std::memcpy(out.data(), text.data(), std::min(nBytes - 2, text.size() * 2));
        return out;
    }
    static GameRoom* Room() { return CGameLobby::m_pGameLobby.load()->CreateRoomData(); }
};

}  // namespace roomflowtest
