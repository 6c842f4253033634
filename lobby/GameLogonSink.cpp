// The log-on sink: log-on mission results -> notifications, the saved account, the plaza start.
#include "lobby/GameLogonSink.h"

#include <cstring>
#include <ctime>

#include "kernel/LvLog.h"
#include "kernel/TextConvert.h"
#include "lobby/GameLobby.h"
#include "lobby/LobbyText.h"
#include "lobby/SavedAccounts.h"
#include "notify/UINotificationCenter.h"
#include "plaza/GlobalUserInfo.h"
#include "plaza/MissionPlaza.h"
#include "plaza/PlazaSettings.h"

namespace {

// The plaza connection opens this soon after a log-on success.
constexpr DWORD PLAZA_CONNECT_AFTER_LOGON_MS = 5;

void Post(const char* pszName, int nType, LONGLONG lValue = 0, const void* pData = nullptr, DWORD dwSize = 0) {
    CUINotificationCenter::getInstance()->postNotification(pszName,
                                                           CUINotificationBuffer::create(nType, lValue, pData, dwSize));
}
}  // namespace

CGameLogonSink::~CGameLogonSink() { UninitLogonMission(); }

void* CGameLogonSink::QueryInterface(REFGUID Guid, DWORD dwQueryVer) {
    QUERYINTERFACE(IGameLogonSink, Guid, dwQueryVer);
    QUERYINTERFACE_IUNKNOWNEX(IGameLogonSink, Guid, dwQueryVer);
    return nullptr;
}

bool CGameLogonSink::InitLogonMission() {
    CMissionLogon* pMission = CMissionLogon::m_pMissionLogon;
    return pMission != nullptr && pMission->SetGameLogonSink(this);
}

void CGameLogonSink::UninitLogonMission() {
    if (CMissionLogon* pMission = CMissionLogon::m_pMissionLogon) pMission->SetGameLogonSink(nullptr);
}

bool CGameLogonSink::ConnectServer() {
    m_cbConnectStatus.store(LOGON_LINK_CONNECTING);
    m_bResultArrived.store(false);
    CMissionLogon* pMission = CMissionLogon::m_pMissionLogon;
    std::string strAddress = GetServerAddress();
    WORD wPort = GetServerPort();
    if (strAddress.empty() || wPort == 0) {
        const tagPlazaSettings settings = plazasettings::Current();
        strAddress = settings.strLogonHost;
        wPort = settings.wLogonPort;
    }
    if (pMission == nullptr || !pMission->Connect(strAddress.c_str(), wPort)) {
        LvLog("qlog: connect log-on server %s:%u refused", strAddress.c_str(), wPort);
        m_cbConnectStatus.store(LOGON_LINK_NONE);
        return false;
    }
    return true;
}

void CGameLogonSink::RememberServer() {
    const tagGlobalServerData* pServer = CGlobalUserInfo::CurrentServerData();
    if (pServer == nullptr) return;
    std::lock_guard lock(m_ServerMutex);
    m_wServerPort = pServer->wServerPort;
    std::memcpy(m_szServerAddr, pServer->szServerAddr, sizeof(m_szServerAddr));
    m_szServerAddr[sizeof(m_szServerAddr) - 1] = '\0';
}

WORD CGameLogonSink::GetServerPort() const {
    std::lock_guard lock(m_ServerMutex);
    return m_wServerPort;
}

std::string CGameLogonSink::GetServerAddress() const {
    std::lock_guard lock(m_ServerMutex);
    return std::string(m_szServerAddr);
}

void CGameLogonSink::OnEventGameLogonLink(INT nErrorCode) {
    if (nErrorCode == 0) {
        m_cbConnectStatus.store(LOGON_LINK_CONNECTED);
        OnConnectMessage(CONNECT_MSG_CONNECTED);
    } else {
        m_cbConnectStatus.store(LOGON_LINK_NONE);
        OnConnectMessage(CONNECT_MSG_FAILED);
    }
}

void CGameLogonSink::OnEventGameLogonShut(BYTE /*cbShutReason*/) {
    const BYTE cbPrevious = m_cbConnectStatus.exchange(LOGON_LINK_CLOSED);
    // A connection that drops before any answer would leave the log-on screen waiting for ever:
    // it is reported like a connection that could not be made.
    if ((cbPrevious == LOGON_LINK_CONNECTED || cbPrevious == LOGON_LINK_CONNECTING) && !m_bResultArrived.load())
        OnConnectMessage(CONNECT_MSG_FAILED);
}

bool CGameLogonSink::OnEventGameLogonRead(TCP_Command /*Command*/, void* /*pData*/, WORD /*wDataSize*/) {
    return true;
}

void CGameLogonSink::OnGameLogonSuccess(INT /*nResult*/, const char* /*pszText*/) {
    m_bResultArrived.store(true);
    RememberServer();
    // The plaza logs on again by user id on its own connection, opened by the lobby's timer 13.
    if (CMissionPlaza* pPlaza = CMissionPlaza::m_pMissionPlaza) {
        pPlaza->PerformClose();
        pPlaza->SetTimer(IDI_PLAZA_RECONNECT, PLAZA_CONNECT_AFTER_LOGON_MS, 1, 0);
    }
    // The account, with the digest the success reply gave, so that the next log-on needs no
    // registration.
    if (const tagGlobalUserData* pUser = CGlobalUserInfo::CurrentUserData()) {
        const std::string strAccount = lobbytext::Utf8(pUser->szAccounts, 32, 256);
        const std::string strPassword = lobbytext::Utf8(pUser->szPassword, 33, 256);
        if (pUser->dwUserID != 0 && !strAccount.empty() && !strPassword.empty())
            CSavedAccounts::Save(pUser->dwUserID, strAccount, strPassword, static_cast<std::int64_t>(std::time(nullptr)));
    }
    OnLogonMessage(LOGON_MSG_SUCCESS);
}

void CGameLogonSink::OnGameLogonFinish() { m_cbConnectStatus.store(LOGON_LINK_CLOSED); }

void CGameLogonSink::OnGameLogonFailure(INT /*nResult*/, const char* pszUtf8Text) {
    m_bResultArrived.store(true);
    RememberServer();
    m_cbConnectStatus.store(LOGON_LINK_CLOSED);
    const std::string strText = pszUtf8Text != nullptr ? pszUtf8Text : "";
    OnLogonMessage(LOGON_MSG_FAILURE, strText.c_str(), static_cast<DWORD>(strText.size() + 1));
}

void CGameLogonSink::OnGameLogonValidate(DWORD /*dwValue0*/, DWORD /*dwValue1*/, DWORD dwValue2) {
    if (dwValue2 == 17 || dwValue2 == 18) {
        Post(UI_NOTI_SAFETY, SAFETY_LOGON_VALIDATE, dwValue2);
        return;
    }
    if (CMissionLogon* pMission = CMissionLogon::m_pMissionLogon) pMission->PerformClose();
    OnGameLogonFailure(-1, LOGON_TEXT_VALIDATE_UNKNOWN);
}

void CGameLogonSink::OnGetSMSCodeResult(INT /*nResult*/, const TCHAR* pszText) {
    if (pszText == nullptr || pszText[0] == 0) {
        OnLogonMessage(LOGON_MSG_SMS_CODE);
        return;
    }
    const std::string strText = lobbytext::Utf8(pszText, 384);
    OnLogonMessage(LOGON_MSG_SMS_CODE, strText.c_str(), static_cast<DWORD>(strText.size() + 1));
}

void CGameLogonSink::OnForgetPassword(INT /*nResult*/, const TCHAR* pszText) {
    const std::string strText = lobbytext::Utf8(pszText, 384);
    OnLogonMessage(LOGON_MSG_FORGET_PASSWORD, strText.c_str(), static_cast<DWORD>(strText.size() + 1));
}

void CGameLogonSink::OnUpdateNotify(BYTE /*cbByte0*/, BYTE /*cbByte1*/, DWORD /*dwValue*/, const char* /*pszAddress*/) {
    m_bResultArrived.store(true);
    RememberServer();
    m_cbConnectStatus.store(LOGON_LINK_CLOSED);
    OnLogonMessage(LOGON_MSG_UPDATE_REQUIRED);
}

void CGameLogonSink::OnConnectMessage(int nType, const void* pData, DWORD dwSize) {
    Post(UI_NOTI_CONNECT_MSG, nType, 0, pData, dwSize);
}

void CGameLogonSink::OnLogonMessage(int nType, const void* pData, DWORD dwSize) {
    Post(UI_NOTI_LOGON_MSG, nType, 0, pData, dwSize);
}
