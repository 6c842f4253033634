// CMissionLogon: the client's conversation with the log-on server on a connection of its own:
// connect, log an account on or register one with the tagged messages, store what the server says
// about the user in the global user record, hand the game list and the task list to the plaza
// mission, and report to one IGameLogonSink (the log-on flow).
//
// Threads. Every event and reply arrives on the socket's worker threads; the record and the lists
// are written there and the sink is called there (it hands over to the user interface itself).
#pragma once

#include <atomic>

#include "kernel/PacketCipher.h"
#include "kernel/TCPSocket.h"
#include "kernel/Unknown.h"

class CMissionPlaza;

inline constexpr IID IID_IGameLogonSink = {
    0x2b6d9e31, 0x7c4a, 0x4e58, {0x8f, 0x13, 0xa4, 0x6e, 0x0d, 0x92, 0xc7, 0x5b}};
inline constexpr DWORD VER_IGameLogonSink = INTERFACE_VERSION;

// What the log-on mission tells the log-on flow.
struct IGameLogonSink : public IUnknownEx {
    // 0 when connected, else the socket's error code.
    virtual void OnEventGameLogonLink(INT nErrorCode) = 0;
    virtual void OnEventGameLogonShut(BYTE cbShutReason) = 0;
    // Packets of main commands the mission does not handle; the answer goes back to the socket
    // (false drops the connection).
    virtual bool OnEventGameLogonRead(TCP_Command Command, void* pData, WORD wDataSize) = 0;
    // Always (0, "").
    virtual void OnGameLogonSuccess(INT nResult, const char* pszText) = 0;
    // The server list is complete.
    virtual void OnGameLogonFinish() = 0;
    // Always -1, with a UTF-8 reason.
    virtual void OnGameLogonFailure(INT nResult, const char* pszUtf8Text) = 0;
    virtual void OnGameLogonValidate(DWORD dwValue0, DWORD dwValue1, DWORD dwValue2) = 0;
    virtual void OnGetSMSCodeResult(INT nResult, const TCHAR* pszText) = 0;
    // 1 success, 0 failure.
    virtual void OnForgetPassword(INT nResult, const TCHAR* pszText) = 0;
    // The two bytes and the u32 of the notice, and the download address (code page 936).
    virtual void OnUpdateNotify(BYTE cbByte0, BYTE cbByte1, DWORD dwValue, const char* pszAddress) = 0;
};

// Log texts of the mission, byte for byte.
inline constexpr const char* LOGON_TEXT_CONNECT_FAILED =
    "尝试了所有的服务器都无法成功连接服务器，请留意网站维护公告！";
inline constexpr const char* LOGON_TEXT_FAILED = "login failed !";
inline constexpr const char* LOGON_TEXT_VALIDATE_SIZE = "ValidateLogon package size";
inline constexpr const char* LOGON_TEXT_UPDATE_NOTIFY =
    "SUB_MB_UPDATE_NOTIFY*****************************************";
inline constexpr const char* LOGON_TEXT_UPDATE_NEW_VERSION = "update notify new version !";

// Socket id of the log-on mission's own connection.
inline constexpr WORD LOGON_SOCKET_ID = 2;

class CMissionLogon : public ITCPSocketSink {
public:
    // The first instance made; cleared when it is destroyed.
    static CMissionLogon* m_pMissionLogon;

    // Makes the socket (id 2) with this object as its sink. A socket that cannot be made is
    // raised as a text (the plaza's factory catches it).
    CMissionLogon();
    // Closes without a close event and releases the socket, whose threads are done when it returns.
    ~CMissionLogon() override;
    CMissionLogon(const CMissionLogon&) = delete;
    CMissionLogon& operator=(const CMissionLogon&) = delete;

    void Release() override { delete this; }
    void* QueryInterface(REFGUID Guid, DWORD dwQueryVer) override;

    bool OnEventTCPSocketLink(WORD wSocketID, INT nErrorCode) override;
    bool OnEventTCPSocketShut(WORD wSocketID, BYTE cbShutReason) override;
    bool OnEventTCPSocketRead(WORD wSocketID, TCP_Command Command, void* pData, WORD wDataSize) override;

    // Connects to the server; the address and port are stored in the user record on success.
    virtual bool Connect(DWORD dwServerIP, WORD wPort);
    virtual bool Connect(const char* pszServerIP, WORD wPort);
    // Closes without a close event.
    virtual bool PerformClose();

    // Queries IGameLogonSink on the object; no object clears the sink.
    bool SetGameLogonSink(IUnknownEx* pIUnknownEx);
    // The plaza mission that takes the lists (the first plaza mission made when none is set).
    void SetMissionPlaza(CMissionPlaza* pMissionPlaza) { m_pMissionPlaza.store(pMissionPlaza); }

    // The account requests answer false, and send nothing, when the socket is not connected or the
    // tagged message does not fit its send buffer; the password is kept in the record either way.
    bool GameLogon(WORD wModuleID, const TCHAR* pszAccounts, const TCHAR* pszPassword,
                   const TCHAR* pszPlatformID, const TCHAR* pszSMSCode, const TCHAR* pszAppID);
    bool UserRegister(WORD wModuleID, const TCHAR* pszAccounts, const TCHAR* pszNickName,
                      const TCHAR* pszLogonPassword, const TCHAR* pszBankPassword, BYTE cbGender,
                      WORD wFaceID, const TCHAR* pszTextSP, const TCHAR* pszPlatformID,
                      const TCHAR* pszTextCP, const TCHAR* pszAppID, const TCHAR* pszSMSCode,
                      const TCHAR* pszMobilePhone, const char* pszWeChatID, const char* pszHeadImageUrl);
    bool GetSMSCode(BYTE cbCodeKind, const TCHAR* pszMobilePhone, DWORD dwNumber);
    bool ResetPassword(const TCHAR* pszMobilePhone, DWORD dwNumber, const TCHAR* pszSMSCode,
                       const TCHAR* pszNewPassword);

    // The current server id of the last success reply.
    WORD GetServerWord() const { return m_wServerWord.load(); }
    ITCPSocket* GetTCPSocket() const { return m_pITCPSocket; }

private:
    CMissionPlaza* MissionPlaza() const;
    IGameLogonSink* Sink() const { return m_pIGameLogonSink.load(); }
    bool IsConnected() const;

    bool OnSocketMainLogon(WORD wSubCmdID, const BYTE* pData, WORD wDataSize);
    bool OnSocketMainUserService(WORD wSubCmdID, const BYTE* pData, WORD wDataSize);
    bool OnSocketSubLogonSuccess(const BYTE* pData, WORD wDataSize);
    void OnSocketSubLogonFailure(const BYTE* pData, WORD wDataSize);
    bool OnSocketSubUpdateNotify(const BYTE* pData, WORD wDataSize);
    // Applies one describe block of the success reply (a size that does not fit the kind is skipped).
    void ApplyDescribeBlock(WORD wDescribe, const BYTE* pData, WORD wDataSize);

    ITCPSocket* m_pITCPSocket = nullptr;
    std::atomic<IGameLogonSink*> m_pIGameLogonSink{nullptr};
    std::atomic<CMissionPlaza*> m_pMissionPlaza{nullptr};
    std::atomic<WORD> m_wServerWord{0};
};
