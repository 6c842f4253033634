// GameRoom: the owner and sink of the game-server session. It holds the session, the table frame
// and the engine of the current room; InitGameRoom makes the engine for the server's game kind
// (through the registry of lobby/GameSink.h) and opens the session. What the session reports is
// turned into notifications for the lobby ("ongameroom") and the game scene ("ongamesinkupdate").
// There is one per process, reached through m_pGameRoom; CGameLobby::CreateRoomData makes it.
//
// Threads. The session calls the sink operations on its worker threads, with its lock held: they
// only post. InitGameRoom, CloseGameRoom and the send helpers run on the main thread.
#pragma once

#include <atomic>

#include "kernel/Unknown.h"
#include "lobby/GameSink.h"
#include "tableframe/TableFrame.h"
#include "plaza/GameListRecords.h"
#include "server/GameServerItem.h"

// The game kinds of this client.
inline constexpr WORD KIND_PAOHUZI = 316;
inline constexpr WORD KIND_PENGHUZI = 324;

// What GameRoom answers for the game version while it has no engine.
inline constexpr DWORD GAME_ROOM_DEFAULT_VERSION = 0x01000001;

class GameRoom : public IGameServerItemSink {
public:
    // The first instance; cleared when it is destroyed.
    static std::atomic<GameRoom*> m_pGameRoom;

    // Makes the session (CreateGameRoom) and the table frame; a session that cannot be made leaves
    // the room without one (InitGameRoom then refuses).
    GameRoom();
    // Closes the session, then releases it, the engine and the table frame.
    ~GameRoom() override;
    GameRoom(const GameRoom&) = delete;
    GameRoom& operator=(const GameRoom&) = delete;

    void Release() override { delete this; }
    void* QueryInterface(REFGUID Guid, DWORD dwQueryVer) override;

    // False without a session or a server. Replaces the engine by one for the server's kind (none
    // for an unknown kind), keeps a copy of the server record and opens the session.
    bool InitGameRoom(const tagGameServer* pGameServer, INT nRoomNumber, const TCHAR* pszRoomPassword);
    // Closes the session (game client, socket, users); the engine stays until the next room.
    void CloseGameRoom();

    IGameServerItem* GetGameServerItem() const { return m_pIGameServerItem; }
    CTableFrame* GetTableFrame() const { return m_pTableFrame; }
    // The engine of the current room, or null.
    CGameSink* GetGameSink() const { return m_pGameSink; }
    // The server of the current room, or null before the first room.
    const tagGameServer* GetGameServer() const { return m_bHasServer ? &m_GameServer : nullptr; }
    // The current room's game kind, 0 before the first room.
    WORD GetKindID() const { return m_bHasServer ? m_GameServer.wKindID : 0; }
    // The number of the current room (0: none asked for).
    DWORD GetRoomNumber() const { return m_dwRoomNumber; }
    // The session's service status (SERVICE_IDLE without a session).
    BYTE GetServiceStatus() const;

    // Sends through the session; 0 without one.
    WORD SendData(WORD wMainCmdID, WORD wSubCmdID, const void* pData = nullptr, WORD wDataSize = 0);
    WORD SendDataStream(WORD wMainCmdID, WORD wSubCmdID, const void* pData, WORD wDataSize);
    // The game view is ready: the session hands the table to the kernel.
    bool StartClientFinish();

    // IGameServerItemSink
    DWORD GetGameVersion() override;
    WORD GetBehaviorFlags() override { return 1; }
    WORD GetPageTableCount() override { return 12; }
    WORD GetViewTableNo() override { return 0; }
    const TCHAR* GetRoomPassword() override { return nullptr; }

    void OnEventTCPSocketLink(INT nErrorCode) override;
    void OnEventTCPSocketShut(BYTE cbShutReason) override;
    void OnSystemMessage(WORD wType, const TCHAR* pszString) override;
    void OnGameLogonFailure(WORD wErrorCode, const TCHAR* pszString) override;
    void OnGameLogonFinish(WORD wKindID, const TCHAR* pszString) override;
    void OnUpdateNotify(BYTE cbByte0, BYTE cbMustUpdate, BYTE cbAdviceUpdate) override;
    void OnValidateSMSCode() override;
    void RoomOperatorFailure(LONG lErrorCode, const TCHAR* pszString) override;
    void OnInsureSuccess(const void* pData, WORD wDataSize) override;
    void OnInsureFailure(WORD wErrorCode, const TCHAR* pszString) override;
    void OnInsureExchangeResult(const CMD_GR_S_InsureExchangeResult& Result) override;
    using IGameServerItemSink::OnUserItemUpdate;
    void OnUserItemUpdate(IClientUserItem* pIClientUserItem, const tagMobileUserScore& LastScore) override;
    void OnUserTrumpet(const TCHAR* pszNickName, const TCHAR* pszText, DWORD dwColor) override;

private:
    IGameServerItem* m_pIGameServerItem = nullptr;
    CTableFrame* m_pTableFrame = nullptr;
    CGameSink* m_pGameSink = nullptr;
    tagGameServer m_GameServer{};
    bool m_bHasServer = false;
    DWORD m_dwRoomNumber = 0;
};
