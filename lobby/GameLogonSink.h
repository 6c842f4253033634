// CGameLogonSink: what the log-on mission reports, turned into notifications for the log-on scene
// ("connectmsg", "logonmsg", "onsafety"). It tracks the log-on connection, remembers the log-on
// server, saves the account after a successful log-on and starts the plaza connection.
// Embedded in CGameLobby.
//
// Threads. The callbacks run on the log-on mission's socket thread: they update the sink's own
// fields, write the saved accounts and post; ConnectServer comes from the main thread.
#pragma once

#include <atomic>
#include <mutex>
#include <string>

#include "kernel/Unknown.h"
#include "plaza/MissionLogon.h"

// Connection status of the log-on sink.
inline constexpr BYTE LOGON_LINK_NONE = 0;
inline constexpr BYTE LOGON_LINK_CLOSED = 1;
inline constexpr BYTE LOGON_LINK_CONNECTED = 2;
inline constexpr BYTE LOGON_LINK_CONNECTING = 3;

// The failure text of a validation kind the client does not know.
inline constexpr const char* LOGON_TEXT_VALIDATE_UNKNOWN = "login validate type unknown.";

class CGameLogonSink : public IGameLogonSink {
public:
    CGameLogonSink() = default;
    ~CGameLogonSink() override;
    CGameLogonSink(const CGameLogonSink&) = delete;
    CGameLogonSink& operator=(const CGameLogonSink&) = delete;

    // Embedded: the owner destroys it.
    void Release() override {}
    void* QueryInterface(REFGUID Guid, DWORD dwQueryVer) override;

    // Register with / detach from the log-on mission (CMissionLogon::m_pMissionLogon).
    bool InitLogonMission();
    void UninitLogonMission();
    // Status 3, then connects the mission to the remembered server, or to the default log-on
    // server when none is remembered; a refused start sets status 0.
    bool ConnectServer();

    void OnEventGameLogonLink(INT nErrorCode) override;
    void OnEventGameLogonShut(BYTE cbShutReason) override;
    bool OnEventGameLogonRead(TCP_Command Command, void* pData, WORD wDataSize) override;
    void OnGameLogonSuccess(INT nResult, const char* pszText) override;
    void OnGameLogonFinish() override;
    void OnGameLogonFailure(INT nResult, const char* pszUtf8Text) override;
    void OnGameLogonValidate(DWORD dwValue0, DWORD dwValue1, DWORD dwValue2) override;
    void OnGetSMSCodeResult(INT nResult, const TCHAR* pszText) override;
    void OnForgetPassword(INT nResult, const TCHAR* pszText) override;
    void OnUpdateNotify(BYTE cbByte0, BYTE cbByte1, DWORD dwValue, const char* pszAddress) override;

    // Posts "connectmsg" / "logonmsg" with a copy of the data.
    void OnConnectMessage(int nType, const void* pData = nullptr, DWORD dwSize = 0);
    void OnLogonMessage(int nType, const void* pData = nullptr, DWORD dwSize = 0);

    BYTE GetConnectStatus() const { return m_cbConnectStatus.load(); }
    WORD GetServerPort() const;
    std::string GetServerAddress() const;

private:
    // Copies the log-on server of the global user record.
    void RememberServer();

    std::atomic<BYTE> m_cbConnectStatus{LOGON_LINK_NONE};
    // A result (success, failure, update) of the current attempt has arrived.
    std::atomic<bool> m_bResultArrived{false};
    mutable std::mutex m_ServerMutex;  // the two fields below
    WORD m_wServerPort = 0;
    char m_szServerAddr[46] = {};
};
