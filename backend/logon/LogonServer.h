// The reference log-on server: accounts, the game list, the plaza and its private rooms, on one
// server endpoint. The io thread only reads and writes; requests are handled on a few threads of a
// request queue, each connection's in order and connections in turn, so that deriving a password
// hash for one client never holds up another. A log-on conversation carries one account request
// (account log-on, registration or plaza log-on): a second one closes the connection.
//
// Account requests touch only the thread-safe account store and sessions and run side by side;
// room and task requests are handled one at a time. The account store (over the server store) and
// the room registry are shared with the game servers, which use them from their own threads.
//
// A thread of its own follows the operators' audit in the store (tarnwick-admin): the members of a
// room an operator ended hear of it on the plaza (and the rooms of this process end here too, so
// that their game servers stop them), and a player given or taken cards sees the new count.
#pragma once

#include <condition_variable>
#include <memory>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "backend/logon/AccountLogonHandler.h"
#include "backend/logon/AccountStore.h"
#include "backend/logon/LogonSettings.h"
#include "backend/logon/PlazaHandler.h"
#include "backend/logon/PlazaSessions.h"
#include "backend/logon/RoomRegistry.h"
#include "backend/logon/SourceLimits.h"
#include "backend/metrics/Metrics.h"
#include "backend/net/RequestQueue.h"
#include "backend/net/ServerEndpoint.h"
#include "backend/store/ServerStore.h"

namespace backend {

class LogonServer {
public:
    // Keeps accounts in the settings' data folder (in memory when it is empty). Throws CStoreError
    // when the database there cannot be used.
    explicit LogonServer(tagLogonSettings settings = {});
    // Keeps accounts in the given store (shared with game servers of other processes).
    LogonServer(tagLogonSettings settings, std::shared_ptr<IServerStore> store);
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
    CRoomRegistry& Rooms() { return *m_pRooms; }
    // The game servers the game list names now.
    std::vector<tagGameServerSetting> GameServers();

    // A system message (6, 100) to every plaza connection of the user, or to every plaza connection
    // for user id 0. Returns the number of connections it went to. Callable from any thread.
    std::size_t SendSystemMessage(DWORD dwUserID, std::u16string_view text);

    // With the rooms in the store: ends the rooms of every game server whose heartbeat has lapsed
    // for longer than the grace, each with its card back or its result kept, and tells their
    // members on the plaza. The rooms ended. Run once a second; callable from any thread.
    std::vector<tagRoomInfo> EndRoomsOfLapsedServers();

    // Acts on the operators' changes written to the audit since the last call (the first call, at
    // Start, only notes where the audit stands), and notes in the store how far it has read. The
    // server's own thread runs it every dwAuditFollowMs; callable from any thread.
    void FollowAudit();
    // The room cards of the user (105, 101) to every plaza connection of the user.
    void SendRoomCards(DWORD dwUserID);

private:
    void OnAccept(ConnectionId id);
    void OnPacket(ConnectionId id, WORD wMainCmdID, WORD wSubCmdID, std::span<const BYTE> data);
    void OnClose(ConnectionId id, CloseCause cause, const std::string& text);
    // On a request thread; a request that fails in the store is answered with its failure record.
    void HandleRequest(ConnectionId id, WORD wMainCmdID, WORD wSubCmdID, std::span<const BYTE> data);
    void ServeRequest(ConnectionId id, WORD wMainCmdID, WORD wSubCmdID, std::span<const BYTE> data);
    void HandleClosed(ConnectionId id);
    // Under m_plazaMutex: the listed servers the plaza handler opens rooms on.
    void RefreshListedServers();
    // What one entry of the audit means for the players of this server.
    void ActOn(const tagAuditEntry& entry);
    void FollowLoop();
    void StopFollowing();

    tagLogonSettings m_settings;
    CAccountStore m_accounts;
    std::unique_ptr<CRoomRegistry> m_pRooms;
    CPlazaSessions m_sessions;
    CSourceLimits m_limits;
    std::mutex m_plazaMutex;  // room and task requests, and m_settings.GameServers when listed from the store
    std::unordered_map<ConnectionId, bool> m_accountRequestSeen;  // io thread only
    // Each game server's last heartbeat as the store showed it (0: no entry), when (steady
    // milliseconds) it last moved, and whether it may be listed: it has moved since it was first
    // seen, or it looked fresh by this host's wall clock then.
    struct tagHeartbeat {
        std::uint64_t qwBeat = 0;
        std::uint64_t qwMovedMs = 0;
        bool bListable = false;
    };
    // Notes each server's heartbeat of the rows read (under m_heartbeatMutex); its entry.
    tagHeartbeat& NoteHeartbeat(WORD wServerID, std::uint64_t qwBeat, std::uint64_t qwSteadyMs, std::uint64_t qwWallMs);
    std::mutex m_heartbeatMutex;
    std::map<WORD, tagHeartbeat> m_heartbeats;
    std::unique_ptr<CServerEndpoint> m_endpoint;
    std::unique_ptr<CAccountLogonHandler> m_logonHandler;
    std::unique_ptr<CPlazaHandler> m_plazaHandler;
    std::unique_ptr<CRequestQueue> m_requests;  // stopped before the handlers go

    std::mutex m_auditMutex;  // one FollowAudit at a time
    std::optional<std::uint64_t> m_qwAuditSeen;
    std::uint64_t m_qwAuditNotedMs = 0;  // wall clock of the last note of how far it read
    std::uint64_t m_qwAuditNotedID = 0;
    std::mutex m_followMutex;
    std::condition_variable m_followWake;
    bool m_bFollowStop = false;
    std::thread m_followThread;
    // The gauges read from this server (rooms live, accounts, who is logged on): first to go.
    std::vector<metrics::CRegistration> m_gauges;
};

// The numeric IPv4 address an endpoint listens at for a --listen text ("localhost" is 127.0.0.1);
// empty when it is none.
std::string ListenAddressOf(std::string_view host);

// The store the settings name (strStore, else strDataFolder; see OpenStore), with their first ids.
// Throws CStoreError with a clear text.
std::shared_ptr<IServerStore> OpenServerStore(const tagLogonSettings& settings);

}  // namespace backend
