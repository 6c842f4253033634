// The reference log-on server: accounts, the game list, the plaza and its private rooms, on one
// server endpoint. Requests are handled on the endpoint's io thread; the account store and the
// room registry are shared with the game servers, which use them from their own threads.
#pragma once

#include <memory>
#include <string_view>

#include "backend/logon/AccountLogonHandler.h"
#include "backend/logon/AccountStore.h"
#include "backend/logon/LogonSettings.h"
#include "backend/logon/PlazaHandler.h"
#include "backend/logon/PlazaSessions.h"
#include "backend/logon/RoomRegistry.h"
#include "backend/net/ServerEndpoint.h"

namespace backend {

class LogonServer {
public:
    explicit LogonServer(tagLogonSettings settings = {});
    ~LogonServer();  // stops
    LogonServer(const LogonServer&) = delete;
    LogonServer& operator=(const LogonServer&) = delete;

    // Listens at the settings' host and port. False when the host is not the loopback address the
    // endpoint binds, or the port cannot be bound.
    bool Start();
    void Stop();
    // The port listened on, valid after a successful Start.
    WORD GetPort() const { return m_endpoint->GetPort(); }

    const tagLogonSettings& Settings() const { return m_settings; }
    CAccountStore& Accounts() { return m_accounts; }
    CRoomRegistry& Rooms() { return m_rooms; }

    // A system message (6, 100) to every plaza connection of the user, or to every plaza connection
    // for user id 0. Returns the number of connections it went to. Callable from any thread.
    std::size_t SendSystemMessage(DWORD dwUserID, std::u16string_view text);

private:
    void OnAccept(ConnectionId id);
    void OnPacket(ConnectionId id, WORD wMainCmdID, WORD wSubCmdID, std::span<const BYTE> data);
    void OnClose(ConnectionId id, CloseCause cause, const std::string& text);

    tagLogonSettings m_settings;
    CAccountStore m_accounts;
    CRoomRegistry m_rooms;
    CPlazaSessions m_sessions;
    std::unique_ptr<CServerEndpoint> m_endpoint;
    std::unique_ptr<CAccountLogonHandler> m_logonHandler;
    std::unique_ptr<CPlazaHandler> m_plazaHandler;
};

// Whether the endpoint can listen at this host (it binds 127.0.0.1).
bool IsLoopbackListenHost(std::string_view host);

}  // namespace backend
