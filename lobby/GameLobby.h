// CGameLobby: the lobby facade, one per process (m_pGameLobby). It owns the plaza object, the log-on
// sink, the language table and the single GameRoom; it is the plaza mission's sink and turns each
// plaza result into a notification; it keeps the plaza connection alive (timer 13, every second,
// without limit) and finds the folder for downloaded game data.
//
// Threads. The plaza sink callbacks and OnTimer run on the plaza's socket and timer threads: they
// only post and call the mission. Everything else is for the main thread.
#pragma once

#include <atomic>
#include <string>

#include "engine/services/Dictionary.h"
#include "kernel/Unknown.h"
#include "lobby/GameLogonSink.h"
#include "plaza/GamePlaza.h"
#include "plaza/MissionPlaza.h"

class GameRoom;

// The room server id while no room flow runs.
inline constexpr WORD ROOM_SERVER_NONE = 0xFFFF;
// The plaza reconnect delay after a failed or closed plaza connection.
inline constexpr DWORD PLAZA_RECONNECT_DELAY_MS = 1000;
// The folder made under each storage base for downloaded game data.
inline constexpr const char* GAME_PATH_FOLDER = "pimlow_gameplaza";

class CGameLobby : public IGamePlazaSink {
public:
    static std::atomic<CGameLobby*> m_pGameLobby;

    // Creates the plaza, hooks the log-on sink and this sink to the missions, starts the timer
    // service and loads "string.xml" (found through the engine's search paths).
    CGameLobby();
    // Releases the game room, detaches the log-on sink, releases the plaza.
    ~CGameLobby() override;
    CGameLobby(const CGameLobby&) = delete;
    CGameLobby& operator=(const CGameLobby&) = delete;

    void Release() override { delete this; }
    void* QueryInterface(REFGUID Guid, DWORD dwQueryVer) override;

    CGameLogonSink* GetGameLogonSink() { return &m_GameLogonSink; }
    CGamePlaza* GetGamePlaza() const { return m_pGamePlaza; }

    // The UTF-8 text under key in the language table; empty for an unknown key or a missing table.
    std::string readLanguageString(const std::string& key) const;
    // Reloads the language table from a file (tests, language switch); false when unusable.
    bool loadLanguageTable(const std::string& path);

    // The folder for downloaded game data, with a trailing "/". The four storage bases are looked
    // up under the storage root; with no root (the desktop) the engine's writable folder is used.
    std::string getGamePath();
    void setStorageRoot(const std::string& strRoot) { m_strStorageRoot = strRoot; m_strGamePath.clear(); }

    // The single GameRoom, made on first call.
    GameRoom* CreateRoomData();
    GameRoom* GetGameRoom() const { return m_pGameRoom; }
    void ClearGameData() {}

    // The room flow's server id; ROOM_SERVER_NONE when no room is being entered or played.
    WORD getRoomServerID() const { return m_wRoomServerID.load(); }
    void setRoomServerID(WORD wServerID) { m_wRoomServerID.store(wServerID); }
    // The room-dissolve flag; setting it posts "update_lobbymission" 53.
    void setGameRoomDissolve(BYTE cbDissolve);
    BYTE getGameRoomDissolve() const { return m_cbRoomDissolve.load(); }

    // IGamePlazaSink
    void OnEventGamePlazaLink(INT nErrorCode) override;
    void OnEventGamePlazaShut(BYTE cbShutReason) override;
    void OnQueryInsureInfo(const void* pData, WORD wDataSize) override;
    void OnQueryIndividualUserInfo(const void* pData, WORD wDataSize) override;
    void OnModifyLogonPassword(const void* pData, WORD wDataSize) override;
    void OnModifyInsurePassword(const void* pData, WORD wDataSize) override;
    void OnUserSaveScore(const void* pData, WORD wDataSize) override;
    void OnQueryUserInfoResult(const void* pData, WORD wDataSize) override;
    void OnUserCheckExchangeResult(const void* pData, WORD wDataSize) override;
    void OnEntityDateFinish(const void* pData, WORD wDataSize) override;
    void OnQueryBackpackFinish(const void* pData, WORD wDataSize) override;
    void OnExchangeResult(const void* pData, WORD wDataSize) override;
    void OnUserModifyIndividul(const void* pData, WORD wDataSize) override;
    void OnModifyNickName(const void* pData, WORD wDataSize) override;
    void OnUserModifyFace(const void* pData, WORD wDataSize) override;
    void OnQueryTaskListFinish(BYTE cbProgress) override;
    void OnTaskFinish(const void* pData, WORD wDataSize) override;
    void OnTaskInfoResult(const void* pData, WORD wDataSize) override;
    void OnQueryInsureRecord(const void* pData, WORD wDataSize) override;
    void OnMessage(const TCHAR* pszTitle, const TCHAR* pszText) override;
    void OnBindPhoneResult(const void* pData, WORD wDataSize) override;
    void OnGetSMSCodeResult(INT nResult, const TCHAR* pszText) override;
    void OnServerOnLineFinish() override;
    void OnTimer(DWORD dwTimerID, DWORD dwBindParameter) override;
    bool GetString(const char* pszKey, TCHAR* pszText, WORD wUnits) override;
    void OnRoomCard(const void* pData, WORD wDataSize) override;
    void OnSubBuildRoom(const void* pData, WORD wDataSize) override;
    void OnSubJoinRoom(const void* pData, WORD wDataSize) override;
    void OnSubQueryMyRoom(const void* pData, WORD wDataSize) override;
    void OnExtraOperaFailure(const void* pData, WORD wDataSize) override;
    void OnFeedbackResult(const void* pData, WORD wDataSize) override;
    void QueryTotalRecordResult() override;

    // Plaza reconnects asked for so far (diagnostics and tests).
    DWORD GetPlazaReconnectCount() const { return m_dwReconnectCount.load(); }

private:
    void SchedulePlazaReconnect();

    CGameLogonSink m_GameLogonSink;
    CGamePlaza* m_pGamePlaza = nullptr;
    GameRoom* m_pGameRoom = nullptr;
    engine::Dictionary m_LanguageTable;
    std::string m_strGamePath;
    std::string m_strStorageRoot;
    std::atomic<WORD> m_wRoomServerID{ROOM_SERVER_NONE};
    std::atomic<BYTE> m_cbRoomDissolve{0};
    std::atomic<DWORD> m_dwReconnectCount{0};
};
