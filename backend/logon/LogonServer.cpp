#include "backend/logon/LogonServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <chrono>
#include <limits>

#include "backend/common/EndpointHandlers.h"
#include "backend/metrics/EndpointMetrics.h"
#include "backend/store/OpenStore.h"
#include "kernel/LvLog.h"

namespace backend {

namespace {

std::uint64_t SteadyMs() {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

std::uint64_t WallClockMs() {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count());
}

// What a request that failed in the store is answered with.
constexpr std::u16string_view kTextStore = u"服务器暂时无法读写数据，请稍后再试。";

// What the members of a room hear when its game server is gone (after "房间 <number>").
constexpr std::u16string_view kTextLapsedUnplayed = u" 因游戏服务器停止已结束，房卡已退还房主。";
constexpr std::u16string_view kTextLapsedPlayed = u" 因游戏服务器停止已结束，已打完的牌局战绩已保存。";
// ... and when an operator ended it.
constexpr std::u16string_view kTextEndedUnplayed = u" 已被管理员结束。";
constexpr std::u16string_view kTextEndedPlayed = u" 已被管理员结束，已打完的牌局战绩已保存。";

// Entries of the audit read at once.
constexpr std::size_t kAuditBatch = 256;
// How far the server has read the audit is noted when it moved, and this often when it did not
// (tarnwick-admin takes a reader heard of in the last 90 s for a running server).
constexpr std::uint64_t kAuditNoteEveryMs = 30'000;

std::u16string RoomText(DWORD dwRoomNumber, std::u16string_view what) {
    const std::string number = std::to_string(dwRoomNumber);
    return u"房间 " + std::u16string(number.begin(), number.end()) + std::u16string(what);
}

bool IsAccountRequest(WORD wMainCmdID, WORD wSubCmdID) {
    return wMainCmdID == MDM_MB_LOGON && (wSubCmdID == SUB_MB_LOGON_ACCOUNTS || wSubCmdID == SUB_MB_REGISTER_ACCOUNTS ||
                                          wSubCmdID == SUB_MB_LOGON_USERID);
}

}  // namespace

std::string ListenAddressOf(std::string_view host) {
    if (host == "localhost") return "127.0.0.1";
    const std::string text(host);
    in_addr address{};
    if (::inet_pton(AF_INET, text.c_str(), &address) != 1) return {};
    char szCanonical[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &address, szCanonical, sizeof(szCanonical));
    return szCanonical;
}

std::shared_ptr<IServerStore> OpenServerStore(const tagLogonSettings& settings) {
    tagStoreOptions options;
    options.dwFirstUserID = settings.dwFirstUserID;
    options.dwFirstGameID = settings.dwFirstGameID;
    return OpenStore(settings.strStore, settings.strDataFolder, options);
}

LogonServer::LogonServer(tagLogonSettings settings)
    : LogonServer(settings, OpenServerStore(settings)) {}

LogonServer::LogonServer(tagLogonSettings settings, std::shared_ptr<IServerStore> store)
    : m_settings(std::move(settings)),
      m_accounts(store, m_settings.dwInitialRoomCards),
      m_pRooms(std::make_unique<CRoomRegistry>(
          std::move(store), m_settings.bShareRooms ? RoomsLive::InTheStore : RoomsLive::InThisProcess)),
      m_limits(m_settings) {
    m_endpoint = std::make_unique<CServerEndpoint>(
        ForwardingHandlers(*this, &LogonServer::OnAccept, &LogonServer::OnPacket, &LogonServer::OnClose));
    m_logonHandler = std::make_unique<CAccountLogonHandler>(m_settings, m_accounts, *m_pRooms, *m_endpoint,
                                                            [this] { return GameServers(); }, &m_limits);
    m_plazaHandler =
        std::make_unique<CPlazaHandler>(m_settings, m_accounts, *m_pRooms, m_sessions, *m_endpoint, &m_limits);
    // Read at each scrape; what the store cannot answer now reads as NaN (and counts a store error).
    auto fromStore = [](auto read) {
        return [read] {
            try {
                return static_cast<double>(read());
            } catch (const CStoreError&) {
                return std::numeric_limits<double>::quiet_NaN();
            }
        };
    };
    metrics::CRegistry& registry = metrics::Registry();
    m_gauges.push_back(registry.Gauge("tarnwick_rooms_live", "Rooms open and not ended",
                                      fromStore([this] { return m_pRooms->LiveRoomCount(); })));
    m_gauges.push_back(registry.Gauge("tarnwick_accounts", "Accounts in the store",
                                      fromStore([this] { return m_accounts.Store().AccountCount(); })));
    m_gauges.push_back(registry.Gauge(
        "tarnwick_accounts_logged_on", "Players logged on now (on the plaza, or at a game server)",
        [this] { return static_cast<double>(m_sessions.UserCount()); }, {{"role", "logon"}}));
}

LogonServer::~LogonServer() {
    Stop();
}

bool LogonServer::Start() {
    const std::string address = ListenAddressOf(m_settings.strListenHost);
    if (address.empty()) {
        LvLog("logon: cannot listen at %s: not a numeric IPv4 address", m_settings.strListenHost.c_str());
        return false;
    }
    m_endpoint->SetListenAddress(address);
    m_requests = std::make_unique<CRequestQueue>(
        m_settings.dwRequestThreads, m_settings.dwRequestQueueBytes,
        [this](ConnectionId id, WORD wMain, WORD wSub, std::span<const BYTE> data) {
            HandleRequest(id, wMain, wSub, data);
        },
        [this](ConnectionId id) { HandleClosed(id); });
    if (!m_endpoint->Start(m_settings.wListenPort)) {
        m_requests.reset();
        return false;
    }
    LvLog("logon: listening on %s:%u", address.c_str(), m_endpoint->GetPort());
    if (m_settings.dwAuditFollowMs != 0) {
        FollowAudit();  // where the audit stands: what comes after it is acted on
        std::lock_guard lock(m_followMutex);
        m_bFollowStop = false;
        m_followThread = std::thread([this] { FollowLoop(); });
    }
    return true;
}

void LogonServer::Stop() {
    StopFollowing();
    m_endpoint->Stop();
    if (m_requests) m_requests->Stop();
}

void LogonServer::StopFollowing() {
    {
        std::lock_guard lock(m_followMutex);
        m_bFollowStop = true;
    }
    m_followWake.notify_all();
    if (m_followThread.joinable()) m_followThread.join();
}

void LogonServer::FollowLoop() {
    std::unique_lock lock(m_followMutex);
    while (!m_followWake.wait_for(lock, std::chrono::milliseconds(m_settings.dwAuditFollowMs),
                                  [this] { return m_bFollowStop; })) {
        lock.unlock();
        FollowAudit();
        lock.lock();
    }
}

void LogonServer::FollowAudit() {
    std::lock_guard lock(m_auditMutex);
    IServerStore& store = m_accounts.Store();
    try {
        if (!m_qwAuditSeen) {
            const auto newest = store.AuditTrail(0, 0, 1);
            m_qwAuditSeen = newest.empty() ? 0 : newest.front().qwAuditID;
        } else {
            for (;;) {
                const auto entries = store.AuditSince(*m_qwAuditSeen, kAuditBatch);
                for (const tagAuditEntry& entry : entries) {
                    ActOn(entry);
                    m_qwAuditSeen = entry.qwAuditID;
                }
                if (entries.size() < kAuditBatch) break;
            }
        }
        const std::uint64_t qwNow = WallClockMs();
        if (*m_qwAuditSeen != m_qwAuditNotedID || qwNow - std::min(qwNow, m_qwAuditNotedMs) >= kAuditNoteEveryMs) {
            // Log-on servers of several hosts note their places apart.
            const std::string& host =
                m_settings.strPublishHost.empty() ? m_endpoint->GetListenAddress() : m_settings.strPublishHost;
            const std::string reader = "logon " + host + ":" + std::to_string(m_endpoint->GetPort());
            store.NoteAuditRead(std::u16string(reader.begin(), reader.end()), *m_qwAuditSeen, qwNow);
            m_qwAuditNotedID = *m_qwAuditSeen;
            m_qwAuditNotedMs = qwNow;
        }
    } catch (const CStoreError& e) {
        // The entry that failed is read again next time.
        LvLog("logon: the operators' audit cannot be followed now: %s", e.what());
    }
}

void LogonServer::ActOn(const tagAuditEntry& entry) {
    const std::string_view action = entry.strAction;
    if (action == AUDIT_ROOM_END) {
        const auto room = m_pRooms->TakeNoteOfEnd(entry.dwRoomNumber);
        if (!room) return;
        const bool bPlayed = room->Progress.dwPlayedCount > 0;
        LvLog("logon: room %u was ended by an operator; its players on the plaza are told", room->dwRoomNumber);
        const std::u16string text = RoomText(room->dwRoomNumber, bPlayed ? kTextEndedPlayed : kTextEndedUnplayed);
        for (DWORD dwMember : room->Members)
            if (!IsBotUserID(dwMember)) SendSystemMessage(dwMember, text);
        SendRoomCards(room->dwOwnerID);
    } else if (action == AUDIT_CARDS_GRANT || action == AUDIT_CARDS_TAKE) {
        SendRoomCards(entry.dwUserID);
    }
}

void LogonServer::SendRoomCards(DWORD dwUserID) {
    if (dwUserID == 0) return;
    for (ConnectionId id : m_sessions.ConnectionsOf(dwUserID)) m_plazaHandler->SendRoomCards(id, dwUserID);
}

std::vector<tagGameServerSetting> LogonServer::GameServers() {
    std::lock_guard lock(m_plazaMutex);
    RefreshListedServers();
    return m_settings.GameServers;
}

void LogonServer::RefreshListedServers() {
    if (!m_settings.bListPublishedServers) return;
    // A heartbeat is the game host's wall clock, which may stand seconds apart from this host's:
    // it is only compared with itself, and a server is listed while it moves, timed here.
    const auto servers = m_accounts.Store().GameServersUp(0, std::numeric_limits<std::uint64_t>::max());
    std::lock_guard lock(m_heartbeatMutex);
    const std::uint64_t qwNow = SteadyMs(), qwWall = WallClockMs();
    m_settings.GameServers.clear();
    for (const tagGameServerSetting& server : servers) {
        const tagHeartbeat& beat = NoteHeartbeat(server.wServerID, server.qwHeartbeatMs, qwNow, qwWall);
        if (beat.bListable && qwNow - beat.qwMovedMs < m_settings.dwServerMaxAgeMs) m_settings.GameServers.push_back(server);
    }
}

LogonServer::tagHeartbeat& LogonServer::NoteHeartbeat(WORD wServerID, std::uint64_t qwBeat, std::uint64_t qwSteadyMs,
                                                      std::uint64_t qwWallMs) {
    // Seen first: it moved now, as far as anyone can tell, and is listed only when it looks fresh
    // (a row a server that was killed left behind is not, unless its clock was far ahead).
    const bool bFresh = qwBeat != 0 && qwBeat + m_settings.dwServerMaxAgeMs >= qwWallMs;
    auto [it, bNew] = m_heartbeats.try_emplace(wServerID, tagHeartbeat{qwBeat, qwSteadyMs, bFresh});
    if (!bNew && it->second.qwBeat != qwBeat) it->second = {qwBeat, qwSteadyMs, qwBeat != 0};
    return it->second;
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

std::vector<tagRoomInfo> LogonServer::EndRoomsOfLapsedServers() {
    if (!m_settings.bShareRooms) return {};
    std::lock_guard lock(m_heartbeatMutex);
    std::map<WORD, std::uint64_t> beats;
    try {
        for (const tagGameServerSetting& server :
             m_accounts.Store().GameServersUp(0, std::numeric_limits<std::uint64_t>::max()))
            beats[server.wServerID] = server.qwHeartbeatMs;
    } catch (const CStoreError& e) {
        LvLog("logon: the game servers' heartbeats cannot be read now: %s", e.what());
        return {};
    }
    // A server is gone when its heartbeat has not moved for the grace (a missing entry is 0).
    const std::uint64_t qwNow = SteadyMs(), qwWall = WallClockMs();
    auto lapsed = [&](WORD wServerID) {
        const std::uint64_t qwBeat = beats.contains(wServerID) ? beats.at(wServerID) : 0;
        return qwNow - NoteHeartbeat(wServerID, qwBeat, qwNow, qwWall).qwMovedMs >= m_settings.dwLapsedServerGraceMs;
    };
    for (const auto& [wServerID, qwBeat] : beats) lapsed(wServerID);
    const auto ended = m_pRooms->EndRoomsLeftInStore([&](const tagRoomInfo& room) { return lapsed(room.wServerID); },
                                                     lapsed);
    for (const tagRoomInfo& room : ended) {
        const bool bPlayed = room.Progress.dwPlayedCount > 0;
        LvLog("logon: room %u ends: game server %u has not been heard of for %u ms; %s", room.dwRoomNumber,
              room.wServerID, m_settings.dwLapsedServerGraceMs,
              bPlayed ? "its result is kept" : "its cards go back to its owner");
        const std::u16string text = RoomText(room.dwRoomNumber, bPlayed ? kTextLapsedPlayed : kTextLapsedUnplayed);
        for (DWORD dwMember : room.Members)
            if (!IsBotUserID(dwMember)) SendSystemMessage(dwMember, text);
    }
    return ended;
}

void LogonServer::OnAccept(ConnectionId id) {
    metrics::CountConnectionOpened(metrics::Role::Logon);
    m_limits.Bind(id, m_endpoint->GetPeerAddress(id));
    LvLog("logon: connection %u accepted", id);
}

void LogonServer::OnPacket(ConnectionId id, WORD wMainCmdID, WORD wSubCmdID, std::span<const BYTE> data) {
    if (wMainCmdID == MDM_KN_COMMAND) return;  // the endpoint answers probes; detects need nothing
    LvLog("logon: connection %u request (%u,%u), %zu bytes", id, wMainCmdID, wSubCmdID, data.size());
    if (IsAccountRequest(wMainCmdID, wSubCmdID)) {
        bool& bSeen = m_accountRequestSeen[id];
        if (bSeen) {
            LvLog("logon: connection %u: a second account request, connection closed", id);
            metrics::CountRefusal(metrics::Role::Logon, metrics::Refusal::AccountRequests);
            m_endpoint->Close(id);
            return;
        }
        bSeen = true;
    }
    if (!m_requests->Push(id, wMainCmdID, wSubCmdID, data)) {
        LvLog("logon: connection %u: too many requests waiting, connection closed", id);
        metrics::CountRefusal(metrics::Role::Logon, metrics::Refusal::RequestsWaiting);
        m_endpoint->Close(id);
    }
}

void LogonServer::OnClose(ConnectionId id, CloseCause cause, const std::string&) {
    metrics::CountClosed(metrics::Role::Logon, cause);
    m_accountRequestSeen.erase(id);
    if (m_requests) m_requests->Closed(id);
}

void LogonServer::HandleClosed(ConnectionId id) {
    // Its requests are done: none of them is counted under another address.
    m_limits.Forget(id);
    m_sessions.Remove(id);
}

void LogonServer::HandleRequest(ConnectionId id, WORD wMainCmdID, WORD wSubCmdID, std::span<const BYTE> data) {
    try {
        ServeRequest(id, wMainCmdID, wSubCmdID, data);
    } catch (const CStoreError& e) {
        // A full disk, say: the client hears it at once in the failure record of its request, never
        // waits for the idle close. The store changed nothing (each change is one transaction).
        LvLog("logon: connection %u: request (%u,%u) failed in the store: %s", id, wMainCmdID, wSubCmdID, e.what());
        if (wMainCmdID == MDM_MB_LOGON && wSubCmdID == SUB_MB_LOGON_USERID)
            m_plazaHandler->PlazaLogonFailure(id, PLAZA_FAILURE_STORE, kTextStore, "the store failed");
        else if (wMainCmdID == MDM_MB_LOGON)
            m_logonHandler->Fail(id, LOGON_FAILURE_STORE, kTextStore);
        else if (wMainCmdID == MDM_MB_ROOM)
            m_plazaHandler->RoomFailure(id, PLAZA_FAILURE_STORE, kTextStore, "the store failed");
    }
}

void LogonServer::ServeRequest(ConnectionId id, WORD wMainCmdID, WORD wSubCmdID, std::span<const BYTE> data) {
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
        case MDM_MB_ROOM: {
            std::lock_guard lock(m_plazaMutex);
            RefreshListedServers();
            m_plazaHandler->OnRoomRequest(id, wSubCmdID, data);
            return;
        }
        case MDM_MB_TASK: {
            std::lock_guard lock(m_plazaMutex);
            m_plazaHandler->OnTaskRequest(id, wSubCmdID, data);
            return;
        }
        case MDM_MB_SERVER_LIST: {
            std::lock_guard lock(m_plazaMutex);
            m_plazaHandler->OnServerListRequest(id, wSubCmdID, data);
            return;
        }
        default:
            break;
    }
    LvLog("logon: connection %u: request (%u,%u) not served, ignored", id, wMainCmdID, wSubCmdID);
}

}  // namespace backend
