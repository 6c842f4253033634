#include "backend/logon/LogonServer.h"

#include "backend/common/EndpointHandlers.h"
#include "kernel/LvLog.h"

namespace backend {

bool IsLoopbackListenHost(std::string_view host) {
    return host == "127.0.0.1" || host == "localhost";
}

LogonServer::LogonServer(tagLogonSettings settings)
    : m_settings(std::move(settings)),
      m_accounts(m_settings.dwFirstUserID, m_settings.dwFirstGameID, m_settings.dwInitialRoomCards) {
    m_endpoint = std::make_unique<CServerEndpoint>(
        ForwardingHandlers(*this, &LogonServer::OnAccept, &LogonServer::OnPacket, &LogonServer::OnClose));
    m_logonHandler = std::make_unique<CAccountLogonHandler>(m_settings, m_accounts, m_rooms, *m_endpoint);
    m_plazaHandler =
        std::make_unique<CPlazaHandler>(m_settings, m_accounts, m_rooms, m_sessions, *m_endpoint);
}

LogonServer::~LogonServer() {
    Stop();
}

bool LogonServer::Start() {
    if (!IsLoopbackListenHost(m_settings.strListenHost)) {
        LvLog("logon: cannot listen at %s: the server listens on the loopback address 127.0.0.1 only",
              m_settings.strListenHost.c_str());
        return false;
    }
    if (!m_endpoint->Start(m_settings.wListenPort)) return false;
    LvLog("logon: listening on 127.0.0.1:%u", m_endpoint->GetPort());
    return true;
}

void LogonServer::Stop() {
    m_endpoint->Stop();
}

std::size_t LogonServer::SendSystemMessage(DWORD dwUserID, std::u16string_view text) {
    const auto connections = m_sessions.ConnectionsOf(dwUserID);
    const Bytes message = MakeSystemMessage(dwUserID, text);
    for (ConnectionId id : connections)
        m_endpoint->Send(id, MDM_CM_SYSTEM, SUB_CM_SYSTEM_MESSAGE, message);
    if (dwUserID == 0)
        LvLog("logon: system message to everybody: %zu connections", connections.size());
    else
        LvLog("logon: system message to user %u: %zu connections", dwUserID, connections.size());
    return connections.size();
}

void LogonServer::OnAccept(ConnectionId id) {
    LvLog("logon: connection %u accepted", id);
}

void LogonServer::OnPacket(ConnectionId id, WORD wMainCmdID, WORD wSubCmdID, std::span<const BYTE> data) {
    if (wMainCmdID == MDM_KN_COMMAND) return;  // the endpoint answers probes; detects need nothing
    LvLog("logon: connection %u request (%u,%u), %zu bytes", id, wMainCmdID, wSubCmdID, data.size());
    switch (wMainCmdID) {
        case MDM_MB_LOGON:
            switch (wSubCmdID) {
                case SUB_MB_LOGON_ACCOUNTS:
                    m_logonHandler->OnLogonAccounts(id, data);
                    return;
                case SUB_MB_REGISTER_ACCOUNTS:
                    m_logonHandler->OnRegisterAccounts(id, data);
                    return;
                case SUB_MB_LOGON_USERID:
                    m_plazaHandler->OnPlazaLogon(id, data);
                    return;
                default:
                    break;
            }
            break;
        case MDM_MB_ROOM:
            m_plazaHandler->OnRoomRequest(id, wSubCmdID, data);
            return;
        case MDM_MB_TASK:
            m_plazaHandler->OnTaskRequest(id, wSubCmdID, data);
            return;
        default:
            break;
    }
    LvLog("logon: connection %u: request (%u,%u) not served, ignored", id, wMainCmdID, wSubCmdID);
}

void LogonServer::OnClose(ConnectionId id, CloseCause, const std::string&) {
    m_sessions.Remove(id);
}

}  // namespace backend
