#include "backend/game/GameServer.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "backend/common/EndpointHandlers.h"
#include "backend/game/GameTable.h"
#include "backend/metrics/EndpointMetrics.h"
#include "codec/TypedMessages.h"
#include "kernel/LvLog.h"
#include "kernel/TextConvert.h"

namespace backend {

namespace {

constexpr std::u16string_view kTextMalformed = u"请求无效。";
constexpr std::u16string_view kTextCredentials = u"用户验证失败，请重新登录。";
constexpr std::u16string_view kTextKind = u"游戏类型不符，请重新进入。";
constexpr std::u16string_view kTextOtherServer = u"该房间不在此服务器上。";
constexpr std::u16string_view kTextNoRoom = u"房间不存在。";
constexpr std::u16string_view kTextFinished = u"房间已结束。";
constexpr std::u16string_view kTextNotMember = u"您不是该房间的成员，请先加入房间。";
constexpr std::u16string_view kTextInOtherRoom = u"您已经在其他房间中。";
constexpr std::u16string_view kTextNoTable = u"暂时没有空闲的桌子，请稍后再试。";
constexpr std::u16string_view kTextFull = u"房间已满。";
constexpr std::u16string_view kTextStarted = u"游戏已经开始。";
constexpr std::u16string_view kTextJoinFirst = u"请先加入房间。";
constexpr std::u16string_view kTextPassword = u"房间密码错误。";
constexpr std::u16string_view kTextSeatTaken = u"座位已被占用。";
constexpr std::u16string_view kTextLoggedOnElsewhere = u"您的帐号在别处登录，您已离开游戏。";
constexpr std::u16string_view kTextTooManyJoins = u"加入房间过于频繁，请稍后再试。";
constexpr std::u16string_view kTextStore = u"服务器暂时无法读写数据，请稍后再试。";
constexpr std::u16string_view kTextServerFull = u"服务器人数已满，请稍后再试。";

// Every player connects over loopback.
constexpr DWORD kLoopbackAddress = 0x0100007F;

constexpr WORD kSystemMessage = ::SUB_CM_SYSTEM_MESSAGE;  // (1000, 1), not the plaza's (6, 100)
constexpr std::size_t kHeadImgUrlUnits = LEN_HEAD_IMG_URL;

std::uint64_t SteadyNowMs() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

std::u16string RoomPasswordOf(DWORD dwRoomNumber) {
    const std::string digits = std::to_string(dwRoomNumber);
    return std::u16string(digits.begin(), digits.end());
}

// The account keeps the head-image address as UTF-8.
std::u16string WideFromUtf8(const std::string& text) {
    std::u16string wide(kHeadImgUrlUnits, u'\0');
    const int n = Utf8_2TChar(text.c_str(), wide.data(), static_cast<int>(kHeadImgUrlUnits - 1));
    wide.resize(static_cast<std::size_t>(std::max(n, 0)));
    return wide;
}

}  // namespace

// ---- the sessions --------------------------------------------------------------------------------

CGameServer::SessionPtr CGameServer::CSessions::Add(ConnectionId id, std::uint64_t qwAddress) {
    Bucket& bucket = m_buckets[id % kBuckets];
    auto session = std::make_shared<tagSession>(qwAddress);
    std::lock_guard lock(bucket.mutex);
    bucket.map[id] = session;
    return session;
}

CGameServer::SessionPtr CGameServer::CSessions::Find(ConnectionId id) const {
    const Bucket& bucket = m_buckets[id % kBuckets];
    std::lock_guard lock(bucket.mutex);
    const auto it = bucket.map.find(id);
    return it == bucket.map.end() ? nullptr : it->second;
}

CGameServer::SessionPtr CGameServer::CSessions::Remove(ConnectionId id) {
    Bucket& bucket = m_buckets[id % kBuckets];
    std::lock_guard lock(bucket.mutex);
    const auto it = bucket.map.find(id);
    if (it == bucket.map.end()) return nullptr;
    SessionPtr session = std::move(it->second);
    bucket.map.erase(it);
    return session;
}

std::vector<std::pair<ConnectionId, CGameServer::SessionPtr>> CGameServer::CSessions::All() const {
    std::vector<std::pair<ConnectionId, SessionPtr>> all;
    for (const Bucket& bucket : m_buckets) {
        std::lock_guard lock(bucket.mutex);
        for (const auto& entry : bucket.map) all.push_back(entry);
    }
    std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return all;
}

// ---- the server -----------------------------------------------------------------------------------

CGameServer::CGameServer(tagGameServerOptions options, CAccountStore& accounts, CRoomRegistry& rooms)
    : m_options(std::move(options)),
      m_accounts(accounts),
      m_rooms(rooms),
      m_wChairCount(PlayersOfKind(m_options.Server.wKindID)),
      m_joinLimiter(m_options.dwJoinBurst, m_options.dwJoinRefillMs),
      m_addressJoinLimiter(m_options.JoinsPerAddress.IsLimited()
                               ? std::optional<CAttemptLimiter>(std::in_place, m_options.JoinsPerAddress.dwBurst,
                                                                m_options.JoinsPerAddress.dwRefillMs)
                               : std::nullopt),
      m_voiceLimiter(m_options.Voice),
      m_chatLimiter(m_options.dwChatBurst, m_options.dwChatRefillMs) {
    if (!m_options.HandlerFactory)
        m_options.HandlerFactory = TableHandlerFactoryOfKind(m_options.Server.wKindID);
    if (!m_options.BotFactory) m_options.BotFactory = BotStrategyFactoryOfKind(m_options.Server.wKindID);
    if (!m_options.CheckDigest) {
        m_options.CheckDigest = [&accounts](DWORD dwUserID, std::string_view digest) {
            return accounts.CheckDigest(dwUserID, digest);
        };
    }
    const std::size_t nThreads =
        m_options.dwThreads != 0 ? m_options.dwThreads : std::max(1u, std::thread::hardware_concurrency());
    CServerEndpoint::Handlers handlers =
        ForwardingHandlers(*this, &CGameServer::OnAccept, &CGameServer::OnPacket, &CGameServer::OnClose);
    handlers.onFull = [this](ConnectionId id, WORD wMain, WORD wSub, std::span<const BYTE> data) {
        OnFull(id, wMain, wSub, data);
    };
    m_endpoint = std::make_unique<CServerEndpoint>(std::move(handlers));
    m_endpoint->SetThreads(nThreads);
    tagEndpointLimits limits;
    limits.nMaxConnections = m_options.dwMaxConnections;
    m_endpoint->SetLimits(limits);
    // Each table's timers run on one io thread; the tables take turns over the threads.
    m_tableOffers.assign(m_options.wTableCount, 0);
    for (WORD i = 0; i < m_options.wTableCount; ++i) {
        m_tables.push_back(std::make_unique<CTable>(*this, i, i % nThreads));
        m_freeTables.insert(i);
        m_freeUnoffered.insert(i);
    }
    // One log-on message waits per connection (a second one is ignored while the first is checked).
    // The check runs on a log-on thread; what it decides is handled on the connection's io thread,
    // in order with what the connection sent meanwhile.
    if (m_options.dwLogonThreads != 0)
        m_logonChecks = std::make_unique<CRequestQueue>(
            m_options.dwLogonThreads, 2 * LOGON_MOBILE_MAX_SIZE,
            [this](ConnectionId id, WORD, WORD, std::span<const BYTE> data) {
                const tagLogonCheck check = CheckLogon(data);
                m_endpoint->PostToConnection(id, [this, id, check] { FinishLogon(id, check); });
            },
            nullptr);
}

CGameServer::~CGameServer() {
    m_rooms.Forget(m_nEndListener);
    // The log-on threads post to the connections, and the thinking threads hand decisions to the
    // tables: they finish before anything else goes.
    if (m_logonChecks) m_logonChecks->Stop();
    m_botThinkers.Stop();
    EndRoomsAtShutdown();
    Stop();
    m_endpoint.reset();
}

bool CGameServer::Start() {
    if (m_wChairCount == 0) {
        LvLog("game %u: no table for this kind, not started", GetKindID());
        return false;
    }
    m_endpoint->SetListenAddress(m_options.strListenHost);
    if (!m_endpoint->Start(m_options.Server.wPort)) {
        LvLog("game %u: cannot listen at %s:%u", GetKindID(), m_options.strListenHost.c_str(), m_options.Server.wPort);
        return false;
    }
    LvLog("game %u: server %u listening on port %u (%u tables of %u chairs, %zu io threads)", GetKindID(),
          GetServerID(), m_endpoint->GetPort(), m_options.wTableCount, m_wChairCount, m_endpoint->GetThreadCount());
    EndRoomsOfEarlierRun();
    ReportOnline();
    m_endpoint->Post(0, [this] {
        ScheduleSweep();
        SweepRooms();
    });
    // An operator's end of a room reaches the registry on a thread of the log-on server's: the
    // rooms are looked at at once, on the sweep's own thread.
    m_nEndListener = m_rooms.ListenForEnds([this](const tagRoomInfo&) { m_endpoint->Post(0, [this] { SweepRooms(); }); });
    return true;
}

void CGameServer::Stop() {
    // Stopping runs the close handlers on the io threads.
    if (m_endpoint) m_endpoint->Stop();
}

WORD CGameServer::GetPort() const {
    return m_endpoint->GetPort();
}

std::size_t CGameServer::GetThreadCount() const {
    return m_endpoint->GetThreadCount();
}

std::size_t CGameServer::SendSystemMessage(DWORD dwUserID, WORD wType, std::u16string_view text) {
    CServerEndpoint::CSendBatch batch;
    const Bytes record = WriteSystemMessage(wType, text);
    if (dwUserID != 0) {
        std::optional<ConnectionId> connection;
        {
            const DirectoryLock directory = LockDirectory();
            if (const UserPtr pUser = FindUser(dwUserID, directory)) connection = pUser->Connection;
        }
        if (!connection) return 0;
        m_endpoint->Send(*connection, GR_SYSTEM, kSystemMessage, record);
        return 1;
    }
    std::size_t nSent = 0;
    for (const auto& [id, session] : m_sessions.All()) {
        {
            std::lock_guard lock(session->mutex);
            if (session->dwUserID == 0) continue;
        }
        m_endpoint->Send(id, GR_SYSTEM, kSystemMessage, record);
        ++nSent;
    }
    return nSent;
}

std::size_t CGameServer::SendRoomSystemMessage(DWORD dwRoomNumber, WORD wType, std::u16string_view text) {
    std::optional<CTableScope> scope;
    CTable* pTable = LockTableOfRoom(dwRoomNumber, scope);
    if (pTable == nullptr) return 0;
    const Bytes record = WriteSystemMessage(wType, text);
    std::size_t nSent = 0;
    for (const UserPtr& pUser : std::vector<UserPtr>(pTable->Seated)) {
        if (pUser && !pUser->bBot && SendToUser(*pUser, GR_SYSTEM, kSystemMessage, record)) ++nSent;
    }
    return nSent;
}

std::size_t CGameServer::SendActionMessage(DWORD dwUserID, WORD wType, std::u16string_view text) {
    CServerEndpoint::CSendBatch batch;
    const Bytes record = WriteActionMessage(wType, text);
    std::size_t nSent = 0;
    for (const auto& [id, session] : m_sessions.All()) {
        {
            std::lock_guard lock(session->mutex);
            if (session->dwUserID == 0 || (dwUserID != 0 && session->dwUserID != dwUserID)) continue;
        }
        m_endpoint->Send(id, GR_SYSTEM, SUB_CM_ACTION_MESSAGE, record);
        ++nSent;
    }
    return nSent;
}

std::size_t CGameServer::GetOnlineCount() const {
    return m_nOnline.load();
}

void CGameServer::ReportOnline() {
    m_rooms.ReportOnline(GetServerID(), static_cast<DWORD>(GetOnlineCount()));
}

void CGameServer::OnAccept(ConnectionId id) {
    metrics::CountConnectionOpened(metrics::Role::Game);
    m_sessions.Add(id, std::hash<std::string>{}(m_endpoint->GetPeerAddress(id)));
}

void CGameServer::OnFull(ConnectionId id, WORD wMainCmdID, WORD wSubCmdID, std::span<const BYTE>) {
    metrics::CountRefusal(metrics::Role::Game, metrics::Refusal::Full);
    LvLog("game %u: connection %u: (%u,%u) answered: the server is full", GetKindID(), id, wMainCmdID, wSubCmdID);
    m_endpoint->Send(id, GR_LOGON, SUB_GR_LOGON_FAILURE, WriteLogonFailure(GAME_LOGON_FAILURE_FULL, kTextServerFull));
}

void CGameServer::OnPacket(ConnectionId id, WORD wMainCmdID, WORD wSubCmdID, std::span<const BYTE> data) {
    // Before any lock: a game command's whole way to its answers.
    const metrics::CAnswerTimer answer(GetKindID(), wMainCmdID == GF_GAME);
    if (wMainCmdID == MDM_KN_COMMAND) return;  // detect and probe: the endpoint's business
    const SessionPtr session = m_sessions.Find(id);
    if (!session) return;
    if (session->bLogonPending) {
        // The log-on is being checked: what follows it waits, so that it is handled as if the
        // log-on had been decided at once.
        session->nHeldBytes += data.size() + sizeof(tagHeldPacket);
        if (session->nHeldBytes > m_options.dwLogonHeldBytes) {
            Refuse(id, wMainCmdID, wSubCmdID, data.size(), "too much sent before the log-on was decided",
                   metrics::Refusal::LogonHeld);
            return;
        }
        session->Held.push_back({wMainCmdID, wSubCmdID, Bytes(data.begin(), data.end())});
        return;
    }
    HandlePacket(id, *session, wMainCmdID, wSubCmdID, data);
}

void CGameServer::HandlePacket(ConnectionId id, tagSession& session, WORD wMainCmdID, WORD wSubCmdID,
                               std::span<const BYTE> data) {
    UserPtr pUser;
    {
        std::lock_guard lock(session.mutex);
        if (session.bClosing) return;
        pUser = session.pUser;
    }
    if (wMainCmdID == GR_LOGON) {
        if (wSubCmdID == SUB_GR_LOGON_MOBILE) {
            try {
                OnLogonMobile(id, session, data);
            } catch (const CStoreError& e) {
                LvLog("game %u: connection %u: log-on not checked: %s", GetKindID(), id, e.what());
                RefuseLogon(id, GAME_LOGON_FAILURE_STORE, kTextStore, "the store failed");
            }
        } else
            LvLog("game %u: connection %u: log-on command %u ignored", GetKindID(), id, wSubCmdID);
        return;
    }
    if (!pUser) {
        Refuse(id, wMainCmdID, wSubCmdID, data.size(), "not logged on");
        return;
    }
    switch (wMainCmdID) {
        case GR_USER:
            OnUserCommand(id, pUser, wSubCmdID, data);
            return;
        case GF_FRAME:
        case GF_GAME:
            OnTableCommand(ConnectionId{id}, pUser, wMainCmdID, wSubCmdID, data);
            return;
        default:
            LvLog("game %u: connection %u: command (%u,%u) ignored", GetKindID(), id, wMainCmdID, wSubCmdID);
            return;
    }
}

void CGameServer::OnClose(ConnectionId id, CloseCause cause, const std::string&) {
    metrics::CountClosed(metrics::Role::Game, cause);
    const SessionPtr session = m_sessions.Remove(id);
    if (!session) return;
    {
        std::lock_guard lock(m_joinMutex);
        m_joinLimiter.Forget((std::uint64_t{1} << 32) | id);
    }
    if (m_logonChecks) m_logonChecks->Closed(id);
    UserPtr pUser;
    DWORD dwUserID = 0;
    {
        std::lock_guard lock(session->mutex);
        pUser = std::move(session->pUser);
        dwUserID = session->dwUserID;
        session->dwUserID = 0;
    }
    if (dwUserID != 0) {
        m_nOnline.fetch_sub(1);
        ReportOnline();
    }
    if (!pUser) return;

    DWORD dwJoining = 0;
    {
        std::optional<CTableScope> scope;
        DirectoryLock directory;
        CTable* pTable = nullptr;
        LockUserHome(*pUser, scope, directory, pTable);
        if (pUser->Connection != id) return;  // a newer log-on took the user over
        pUser->Connection.reset();
        pUser->Peer = {};
        pUser->bGameReady = false;
        dwJoining = pUser->dwJoinRoom;
        ClearJoinOffer(*pUser, directory);
        if (pTable != nullptr) {
            directory.unlock();
            // The chair stays the player's: a private room waits for its players to come back.
            if (pTable->bStarted) {
                pUser->cbStatusBeforeOffline = pUser->cbUserStatus;
                pUser->cbUserStatus = US_OFFLINE;
                BroadcastUserStatus(*pUser, *pTable);
            }
            LvLog("game %u: user %u went offline at table %u chair %u", GetKindID(), pUser->dwUserID,
                  pTable->GetTableID(), pUser->wChairID.load());
            pTable->Handler().OnUserOffline(pUser->wChairID);
            UpdateAttendance(*pTable);
            return;
        }
        if (FindUser(pUser->dwUserID, directory) == pUser) m_users.erase(pUser->dwUserID);
    }
    LvLog("game %u: user %u left", GetKindID(), pUser->dwUserID);
    // The room it was on its way to may have nobody coming any more.
    std::optional<CTableScope> scope;
    if (CTable* pJoining = dwJoining != 0 ? LockTableOfRoom(dwJoining, scope) : nullptr) UpdateAttendance(*pJoining);
}

// ---- log-on -------------------------------------------------------------------------------------

void CGameServer::OnLogonMobile(ConnectionId id, tagSession& session, std::span<const BYTE> data) {
    {
        std::lock_guard lock(session.mutex);
        if (session.dwUserID != 0) {
            LvLog("game %u: connection %u: second log-on ignored", GetKindID(), id);
            return;
        }
    }
    if (data.size() > LOGON_MOBILE_MAX_SIZE) {
        RefuseLogon(id, GAME_LOGON_FAILURE_MALFORMED, kTextMalformed, "log-on message too big");
        return;
    }
    session.bLogonPending = true;
    if (!m_logonChecks) {
        FinishLogon(id, CheckLogon(data));
    } else if (!m_logonChecks->Push(id, GR_LOGON, SUB_GR_LOGON_MOBILE, data)) {
        session.bLogonPending = false;
        Refuse(id, GR_LOGON, SUB_GR_LOGON_MOBILE, data.size(), "log-on not taken");
    }
}

CGameServer::tagLogonCheck CGameServer::CheckLogon(std::span<const BYTE> data) const {
    tagLogonCheck check;
    auto fail = [&](LONG lCode, std::u16string_view text, const char* pszWhy) {
        check.lFailureCode = lCode;
        check.text = text;
        check.pszWhy = pszWhy;
        return check;
    };
    auto request = XQJ::CMD_GR_XLogonMobile<XQJ::xmessage_cptr>::decode(data.data(), data.size());
    if (!request) return fail(GAME_LOGON_FAILURE_MALFORMED, kTextMalformed, "log-on message does not decode");
    if (request->get_kind_id() != GetKindID()) return fail(GAME_LOGON_FAILURE_KIND, kTextKind, "another game kind");
    const DWORD dwUserID = request->get_user_id();
    const std::string digest = request->get_password();
    try {
        const auto account = m_accounts.Find(dwUserID);
        if (!account || digest.empty() || !m_options.CheckDigest(dwUserID, digest))
            return fail(GAME_LOGON_FAILURE_CREDENTIALS, kTextCredentials, "unknown user or wrong password");
        // Barred since it sat down: the hand it plays goes on, but it does not come back.
        if (account->bBarred) return fail(GAME_LOGON_FAILURE_BARRED, ACCOUNT_BARRED_TEXT, "the account is barred");
        check.Account = *account;
    } catch (const CStoreError& e) {
        // On a log-on thread: the failure goes back to the connection like any other refusal.
        LvLog("game %u: user %u: log-on not checked: %s", GetKindID(), dwUserID, e.what());
        return fail(GAME_LOGON_FAILURE_STORE, kTextStore, "the store failed");
    }
    return check;
}

void CGameServer::FinishLogon(ConnectionId id, const tagLogonCheck& check) {
    const SessionPtr session = m_sessions.Find(id);
    if (!session || !session->bLogonPending) return;  // gone meanwhile
    session->bLogonPending = false;
    std::vector<tagHeldPacket> held;
    held.swap(session->Held);
    session->nHeldBytes = 0;
    if (check.lFailureCode != 0) {
        RefuseLogon(id, check.lFailureCode, check.text, check.pszWhy);
        return;
    }
    const DWORD dwUserID = check.Account.dwUserID;
    {
        // The user, found or made, and its table first when it sits at one.
        std::optional<CTableScope> scope;
        DirectoryLock directory;
        CTable* pTable = nullptr;
        UserPtr pUser;
        bool bReturning = false;
        for (;;) {
            directory = LockDirectory();
            pUser = FindUser(dwUserID, directory);
            if (!pUser) {
                pUser = std::make_shared<tagServerUser>(dwUserID);
                m_users.emplace(dwUserID, pUser);
                break;
            }
            directory.unlock();
            LockUserHome(*pUser, scope, directory, pTable);
            if (FindUser(dwUserID, directory) == pUser) {
                bReturning = pTable != nullptr;
                break;
            }
            directory.unlock();
            scope.reset();
            pTable = nullptr;
        }
        const std::optional<ConnectionId> replaced = pUser->Connection;
        pUser->Account = check.Account;
        pUser->Connection = id;
        pUser->Peer = m_endpoint->FindPeer(id);
        ClearJoinOffer(*pUser, directory);
        pUser->bGameReady = false;  // the game view starts again and asks for the scene
        if (pUser->cbUserStatus == US_OFFLINE) pUser->cbUserStatus = pUser->cbStatusBeforeOffline;
        directory.unlock();
        if (replaced) {
            // The newer log-on wins; the older connection is told and closed.
            if (const SessionPtr old = m_sessions.Find(*replaced)) {
                std::lock_guard lock(old->mutex);
                if (old->dwUserID != 0) m_nOnline.fetch_sub(1);
                old->dwUserID = 0;
                old->pUser.reset();
            }
            m_endpoint->Send(*replaced, GR_SYSTEM, kSystemMessage,
                             WriteSystemMessage(SMT_CLOSE_ROOM, kTextLoggedOnElsewhere));
            CloseConnection(*replaced);
            LvLog("game %u: user %u logged on again, connection %u replaced", GetKindID(), dwUserID, *replaced);
        }
        {
            std::lock_guard lock(session->mutex);
            session->dwUserID = dwUserID;
            session->pUser = pUser;
        }
        m_nOnline.fetch_add(1);
        LvLog("game %u: connection %u: user %u logged on%s", GetKindID(), id, dwUserID,
              bReturning ? " (back at the table)" : "");
        SendLogonReplies(id, *pUser, pTable);
        if (bReturning) {
            BroadcastUserStatus(*pUser, *pTable);
            pTable->Handler().OnUserReconnect(pUser->wChairID);
            UpdateAttendance(*pTable);
        }
    }
    ReportOnline();
    for (const tagHeldPacket& packet : held)
        HandlePacket(id, *session, packet.wMainCmdID, packet.wSubCmdID, packet.data);
}

void CGameServer::SendLogonReplies(ConnectionId id, const tagServerUser& user, const CTable* pTable) {
    m_endpoint->Send(id, GR_LOGON, SUB_GR_LOGON_SUCCESS, WriteLogonSuccess(0, 0));
    m_endpoint->Send(id, GR_CONFIG, SUB_GR_CONFIG_SERVER,
                     WriteConfigServer(m_options.wTableCount, m_wChairCount, m_options.wServerType,
                                       m_options.dwServerRule));
    m_endpoint->Send(id, GR_CONFIG, SUB_GR_CONFIG_FINISH);

    std::vector<tagTableStatus> tables;
    tables.reserve(m_tables.size());
    for (const auto& pOne : m_tables)
        tables.push_back({static_cast<BYTE>(pOne->bBound ? 1 : 0), static_cast<BYTE>(pOne->bStarted ? 1 : 0)});
    m_endpoint->Send(id, GR_STATUS, SUB_GR_TABLE_INFO, WriteTableInfo(tables));

    // The user first, then whoever sits at the user's table.
    std::vector<const tagServerUser*> users{&user};
    if (pTable != nullptr) {
        for (const UserPtr& pOther : pTable->Seated) {
            if (pOther && pOther.get() != &user) users.push_back(pOther.get());
        }
    }
    std::vector<tagUserBasic> basics;
    for (const tagServerUser* pOne : users) {
        m_endpoint->Send(id, GR_USER, SUB_GR_USER_ENTER, WriteUserEnter(EnterDataOf(*pOne)));
        basics.push_back({pOne->dwUserID, pOne->wTableID, pOne->wChairID, pOne->cbUserStatus, pOne->lScore});
    }
    m_endpoint->Send(id, GR_USER, SUB_GR_USER_SCORE, WriteUserScore(user.dwUserID, 0, user.lScore));
    m_endpoint->Send(id, GR_USER, SUB_GR_USER_BASIC, WriteUserBasic(basics));
    m_endpoint->Send(id, GR_LOGON, SUB_GR_LOGON_FINISH);
}

void CGameServer::RefuseLogon(ConnectionId id, LONG lCode, std::u16string_view text, const char* pszWhy) {
    LvLog("game %u: connection %u: log-on refused (%s)", GetKindID(), id, pszWhy);
    m_endpoint->Send(id, GR_LOGON, SUB_GR_LOGON_FAILURE, WriteLogonFailure(lCode, text));
    CloseConnection(id);
}

void CGameServer::RequestFailure(ConnectionId id, LONG lCode, std::u16string_view text, const char* pszWhy) {
    LvLog("game %u: connection %u: request refused (%s)", GetKindID(), id, pszWhy);
    m_endpoint->Send(id, GR_USER, SUB_GR_REQUEST_FAILURE, WriteRequestFailure(lCode, text));
}

void CGameServer::Refuse(ConnectionId id, WORD wMainCmdID, WORD wSubCmdID, std::size_t nSize,
                         const char* pszWhy, metrics::Refusal reason) {
    metrics::CountRefusal(metrics::Role::Game, reason);
    LvLog("game %u: connection %u: (%u,%u) of %zu bytes refused (%s), closing", GetKindID(), id, wMainCmdID,
          wSubCmdID, nSize, pszWhy);
    CloseConnection(id);
}

void CGameServer::CloseConnection(ConnectionId id) {
    if (const SessionPtr session = m_sessions.Find(id)) {
        std::lock_guard lock(session->mutex);
        session->bClosing = true;
    }
    m_endpoint->Close(id);
}

// ---- timers ------------------------------------------------------------------------------------

std::uint64_t CGameServer::TimerKey(TimerKind kind, DWORD dwID) {
    return (std::uint64_t{static_cast<BYTE>(kind)} << 40) | dwID;
}

void CGameServer::SetTimer(CTable& table, std::uint64_t qwKey, DWORD dwElapseMs) {
    const auto due = CTimerSchedule::Clock::now() + std::chrono::milliseconds(dwElapseMs);
    table.Timers.Set(qwKey, due);
    // The endpoint is asked again only for a timer due before every wake-up asked for already.
    if (!table.WakeAt || due < *table.WakeAt) WakeTableAt(table, due);
}

void CGameServer::KillTimer(CTable& table, std::uint64_t qwKey) {
    table.Timers.Kill(qwKey);
}

void CGameServer::WakeTableAt(CTable& table, CTimerSchedule::Clock::time_point due) {
    table.WakeAt = due;
    CTable* pTable = &table;
    m_endpoint->RunAt(table.nThread, due, [this, pTable, due] { OnTableWake(*pTable, due); });
}

void CGameServer::OnTableWake(CTable& table, CTimerSchedule::Clock::time_point due) {
    CTableScope scope(*this, table);
    if (table.WakeAt == due) table.WakeAt.reset();
    // Only what is due now: a timer set meanwhile for at once waits for the next wake-up, so that
    // a table of bots never keeps its thread to itself.
    const auto now = CTimerSchedule::Clock::now();
    while (table.bBound && !table.bReleasePending) {
        const auto qwKey = table.Timers.PopDue(now);
        if (!qwKey) break;
        try {
            OnTimer(table, *qwKey);
        } catch (const std::exception& e) {
            // A store that cannot be read, say: the table goes on with its other timers.
            LvLog("game %u: table %u timer %llx raised: %s", GetKindID(), table.GetTableID(),
                  static_cast<unsigned long long>(*qwKey), e.what());
        }
    }
    if (const auto next = table.Timers.NextDue(); next && (!table.WakeAt || *next < *table.WakeAt))
        WakeTableAt(table, *next);
}

void CGameServer::OnTimer(CTable& table, std::uint64_t qwKey) {
    const auto kind = static_cast<TimerKind>(static_cast<BYTE>(qwKey >> 40));
    const auto dwID = static_cast<DWORD>(qwKey);
    switch (kind) {
        case TimerKind::Table:
            table.Handler().OnTableTimer(dwID);
            return;
        case TimerKind::BotSeating:
            FillWithBots(table);
            return;
        case TimerKind::BotAction:
            OnBotAction(table, static_cast<WORD>(dwID));
            return;
        case TimerKind::IdleRoom:
            OnIdleRoom(table);
            return;
    }
}

void CGameServer::ScheduleSweep() {
    const DWORD dwPeriodMs = std::clamp<DWORD>(m_options.dwUnplayedRoomMs / 4, 20, 15'000);
    m_endpoint->RunAt(0, CTimerSchedule::Clock::now() + std::chrono::milliseconds(dwPeriodMs),
                      [this] {
                          ScheduleSweep();
                          SweepRooms();
                      });
}

// ---- room, seat and table commands -----------------------------------------------------------------

void CGameServer::OnUserCommand(ConnectionId id, const UserPtr& pUser, WORD wSubCmdID, std::span<const BYTE> data) {
    // Joining and sitting down look the room up before they change anything: a store that fails
    // there leaves nothing half done, and the client hears why.
    try {
        HandleUserCommand(id, pUser, wSubCmdID, data);
    } catch (const CStoreError& e) {
        LvLog("game %u: connection %u: user command %u not served: %s", GetKindID(), id, wSubCmdID, e.what());
        RequestFailure(id, REQUEST_FAILURE_CLOSE_ROOM, kTextStore, "the store failed");
    }
}

void CGameServer::HandleUserCommand(ConnectionId id, const UserPtr& pUser, WORD wSubCmdID,
                                    std::span<const BYTE> data) {
    switch (wSubCmdID) {
        case SUB_GR_USER_RULE:
            if (!ParseUserRule(data)) Refuse(id, GR_USER, wSubCmdID, data.size(), "bad user rule");
            return;
        case SUB_GR_USER_JOIN_ROOM:
            OnJoinRoom(id, pUser, data);
            return;
        case SUB_GR_USER_SITDOWN:
            OnSitDown(id, pUser, data);
            return;
        case SUB_GR_USER_STANDUP:
            OnStandUp(id, pUser, data);
            return;
        case SUB_GR_USER_INFO_REQUEST:
            OnUserInfoRequest(id, pUser, data);
            return;
        default:
            LvLog("game %u: connection %u: user command %u ignored", GetKindID(), id, wSubCmdID);
            return;
    }
}

void CGameServer::OnJoinRoom(ConnectionId id, const UserPtr& pUser, std::span<const BYTE> data) {
    const auto request = ParseJoinRoom(data);
    if (!request) {
        Refuse(id, GR_USER, SUB_GR_USER_JOIN_ROOM, data.size(), "bad join-room request");
        return;
    }
    tagServerUser& user = *pUser;
    const DWORD dwUserID = user.dwUserID;
    // Every failure closes the client's room: it has no other way on than back to the lobby.
    auto fail = [&](std::u16string_view text, const char* pszWhy) {
        RequestFailure(id, REQUEST_FAILURE_CLOSE_ROOM, text, pszWhy);
    };
    if (request->dwUserID != dwUserID) return fail(kTextMalformed, "join for another user");
    if (request->wServerID != GetServerID()) return fail(kTextOtherServer, "join names another server");
    if (!AllowJoinAttempt(id, dwUserID)) return fail(kTextTooManyJoins, "too many join attempts");
    const auto room = m_rooms.Find(request->dwRoomNumber);
    if (!room) return fail(kTextNoRoom, "no such room");
    if (room->bFinished) return fail(kTextFinished, "room finished");
    if (room->wServerID != GetServerID() || room->Rules.wKindID != GetKindID())
        return fail(kTextOtherServer, "room of another server");
    if (std::find(room->Members.begin(), room->Members.end(), dwUserID) == room->Members.end())
        return fail(kTextNotMember, "not a member of the room");

    // The user's own table, else the room's, each locked before the directory is. Another member
    // may bring the room to a table meanwhile: then the chair is one of that table's.
    std::optional<CTableScope> scope;
    CTable* pTable = nullptr;
    DirectoryLock directory;
    WORD wTableID = INVALID_TABLE;
    WORD wChairID = INVALID_CHAIR;
    for (bool bOffered = false; !bOffered;) {
        if (LockTableOf(user, scope, pTable)) {
            if (pTable->Room.dwRoomNumber != room->dwRoomNumber)
                return fail(kTextInOtherRoom, "seated in another room");
            wTableID = pTable->GetTableID();
            wChairID = user.wChairID;  // seated already: the same chair again
            directory = LockDirectory();
            bOffered = true;
        } else if ((pTable = LockTableOfRoom(room->dwRoomNumber, scope)) != nullptr) {
            if (pTable->bStarted) return fail(kTextStarted, "game running");
            pTable->Room = *room;  // members may have joined since the table was bound
            wTableID = pTable->GetTableID();
            directory = LockDirectory();
            wChairID = FreeChairFor(room->dwRoomNumber, pTable, dwUserID, pTable->UsableChairs(), directory);
            bOffered = true;
        } else {
            // Nobody sits in the room yet: the join offers a table that is free now, and the room
            // takes one only when its first player sits down.
            directory = LockDirectory();
            wTableID = TableToOffer(room->dwRoomNumber, directory);
            if (wTableID == INVALID_TABLE) {
                directory.unlock();
                wTableID = FindReclaimable();
                if (wTableID == INVALID_TABLE) {
                    metrics::CountRefusal(metrics::Role::Game, metrics::Refusal::Tables);
                    return fail(kTextNoTable, "no free table");
                }
                directory.lock();
            }
            if (m_roomTables.contains(room->dwRoomNumber)) {
                directory.unlock();  // brought to a table since: its chairs are the ones to offer
                continue;
            }
            wChairID = FreeChairFor(room->dwRoomNumber, nullptr, dwUserID,
                                    std::min<WORD>(room->wMaxPlayers, m_wChairCount), directory);
            bOffered = true;
        }
    }
    if (wChairID == INVALID_CHAIR) return fail(kTextFull, "no free chair");
    SetJoinOffer(user, room->dwRoomNumber, wTableID, wChairID, directory);
    directory.unlock();
    if (pTable != nullptr) UpdateAttendance(*pTable);
    LvLog("game %u: connection %u: user %u joins room %u at table %u chair %u", GetKindID(), id, dwUserID,
          room->dwRoomNumber, wTableID, wChairID);
    m_endpoint->Send(id, GR_USER, SUB_GR_JOIN_ROOM_RESULT,
                     WriteJoinRoomResult(room->dwRoomNumber, room->Rules.wKindID, room->Rules.dwGameCount,
                                         room->Rules.dwRule, room->dwOwnerID, wTableID, wChairID));
}

void CGameServer::OnSitDown(ConnectionId id, const UserPtr& pUser, std::span<const BYTE> data) {
    const auto request = ParseSitDown(data);
    if (!request) {
        Refuse(id, GR_USER, SUB_GR_USER_SITDOWN, data.size(), "bad sit-down request");
        return;
    }
    auto fail = [&](std::u16string_view text, const char* pszWhy) {
        RequestFailure(id, REQUEST_FAILURE_CLOSE_ROOM, text, pszWhy);
    };
    tagServerUser& user = *pUser;
    {
        std::optional<CTableScope> seated;
        CTable* pSeated = nullptr;
        if (LockTableOf(user, seated, pSeated)) {
            if (pSeated->GetTableID() == request->wTableID && user.wChairID == request->wChairID) {
                // Asked again for the chair the user has: tell the user where they sit.
                m_endpoint->Send(id, GR_USER, SUB_GR_USER_STATUS,
                                 WriteUserStatus(user.dwUserID, user.wTableID, user.wChairID, user.cbUserStatus));
                return;
            }
            return fail(kTextInOtherRoom, "seated elsewhere");
        }
    }
    DWORD dwJoinRoom = 0;
    bool bOffered = false;
    {
        const DirectoryLock directory = LockDirectory();
        dwJoinRoom = user.dwJoinRoom;
        bOffered = request->cbRoomJoin == 1 && dwJoinRoom != 0 && request->wTableID == user.wJoinTable &&
                   request->wChairID == user.wJoinChair;
    }
    if (!bOffered) return fail(kTextJoinFirst, "sit-down without a join result for that chair");
    if (request->strPassword != RoomPasswordOf(dwJoinRoom)) return fail(kTextPassword, "wrong room password");
    const auto room = m_rooms.Find(dwJoinRoom);
    if (!room || room->bFinished) return fail(kTextFinished, "room gone");
    // The first player to sit down brings the room to a table. Another member may have brought it
    // to another table than the one this join offered: the chair is the room's, at its table.
    std::optional<CTableScope> scope;
    CTable* pTable = AcquireTable(*room, request->wTableID, scope);
    if (pTable == nullptr) {
        metrics::CountRefusal(metrics::Role::Game, metrics::Refusal::Tables);
        return fail(kTextNoTable, "no free table");
    }
    if (pTable->bStarted) return fail(kTextStarted, "game running");
    if (request->wChairID >= pTable->Seated.size() || pTable->Seated[request->wChairID])
        return fail(kTextSeatTaken, "chair taken");
    {
        const DirectoryLock directory = LockDirectory();
        if (user.dwJoinRoom != dwJoinRoom) return fail(kTextJoinFirst, "the join result was withdrawn");
    }
    SeatUser(pUser, *pTable, request->wChairID);
}

void CGameServer::OnStandUp(ConnectionId id, const UserPtr& pUser, std::span<const BYTE> data) {
    const auto request = ParseStandUp(data);
    if (!request) {
        Refuse(id, GR_USER, SUB_GR_USER_STANDUP, data.size(), "bad stand-up request");
        return;
    }
    tagServerUser& user = *pUser;
    std::optional<CTableScope> scope;
    CTable* pTable = nullptr;
    if (!LockTableOf(user, scope, pTable) || request->wTableID != user.wTableID ||
        request->wChairID != user.wChairID) {
        LvLog("game %u: connection %u: stand-up from a chair the user does not have, ignored", GetKindID(), id);
        return;
    }
    if (pTable->bStarted) {
        // A running hand keeps its players; the chair waits for the user's return.
        LvLog("game %u: connection %u: user %u stays at table %u (game running)", GetKindID(), id, user.dwUserID,
              pTable->GetTableID());
        return;
    }
    const WORD wChairID = user.wChairID;
    const CTable::tagReservedChair reserved{user.dwUserID, user.Account.strNickName, user.lScore};
    UnseatUser(user, *pTable);
    if (pTable->dwPlayedCount > 0) {
        // A room under way keeps the chair for the member's return.
        pTable->Reserved[wChairID] = reserved;
    } else if (m_rooms.LeaveRoom(pTable->Room.dwRoomNumber, user.dwUserID)) {
        // Before the first hand a member who leaves gives the place back (the owner keeps the room).
        LvLog("game %u: user %u left room %u before its first hand", GetKindID(), user.dwUserID,
              pTable->Room.dwRoomNumber);
        if (const auto room = m_rooms.Find(pTable->Room.dwRoomNumber)) pTable->Room = *room;
    }
    pTable->Handler().OnUserStandUp(wChairID);
    SendSeatRecords(*pTable);
    UpdateAttendance(*pTable);
}

void CGameServer::OnUserInfoRequest(ConnectionId id, const UserPtr& pUser, std::span<const BYTE> data) {
    const auto ids = ParseUserInfoRequest(data);
    if (!ids) {
        Refuse(id, GR_USER, SUB_GR_USER_INFO_REQUEST, data.size(), "bad user info request");
        return;
    }
    // Only the user and the players of the user's table are shown, each once however often the
    // request names them: one request must not make the server send hundreds of records.
    std::optional<CTableScope> scope;
    CTable* pTable = nullptr;
    const bool bSeated = LockTableOf(*pUser, scope, pTable);
    std::vector<DWORD> answered;
    for (DWORD dwUserID : *ids) {
        if (std::find(answered.begin(), answered.end(), dwUserID) != answered.end()) continue;
        answered.push_back(dwUserID);
        const tagServerUser* pOther = nullptr;
        if (dwUserID == pUser->dwUserID) {
            pOther = pUser.get();
        } else if (bSeated) {
            const WORD wChairID = pTable->ChairOf(dwUserID);
            if (wChairID != INVALID_CHAIR) pOther = pTable->Seated[wChairID].get();
        }
        if (pOther == nullptr) continue;
        if (!bSeated) {
            // The user's own record, with no table to guard it: read under the directory.
            const DirectoryLock directory = LockDirectory();
            m_endpoint->Send(id, GR_USER, SUB_GR_USER_ENTER, WriteUserEnter(EnterDataOf(*pOther)));
            continue;
        }
        m_endpoint->Send(id, GR_USER, SUB_GR_USER_ENTER, WriteUserEnter(EnterDataOf(*pOther)));
    }
}

void CGameServer::OnTableCommand(std::optional<ConnectionId> from, const UserPtr& pUser, WORD wMainCmdID,
                                 WORD wSubCmdID, std::span<const BYTE> data) {
    tagServerUser& user = *pUser;
    const DWORD dwUserID = user.dwUserID;
    std::optional<CTableScope> scope;
    CTable* pTable = nullptr;
    if (!LockTableOf(user, scope, pTable)) {
        LvLog("game %u: user %u: (%u,%u) from a user at no table, ignored", GetKindID(), dwUserID, wMainCmdID,
              wSubCmdID);
        return;
    }
    auto refuse = [&](const char* pszWhy) {
        if (from)
            Refuse(*from, wMainCmdID, wSubCmdID, data.size(), pszWhy);
        else
            LvLog("game %u: bot %u: (%u,%u) of %zu bytes refused (%s)", GetKindID(), dwUserID, wMainCmdID,
                  wSubCmdID, data.size(), pszWhy);
    };
    const WORD wChairID = user.wChairID;
    ITableHandler& handler = pTable->Handler();
    if (wMainCmdID == GF_GAME) {
        if (wSubCmdID == QUICK_CHAT_SUB && !AdmitQuickChat(user, data)) return;
        if (!handler.OnGameMessage(wChairID, wSubCmdID, data))
            LvLog("game %u: table %u refused game command %u from chair %u", GetKindID(), pTable->GetTableID(),
                  wSubCmdID, wChairID);
        return;
    }
    switch (wSubCmdID) {
        case SUB_GF_GAME_OPTION:
            if (data.size() != GAME_OPTION_SIZE) {
                refuse("bad game option");
                return;
            }
            // The game view is up: it learns the seats first, then the handler's status and scene.
            user.bGameReady = true;
            SendSeatRecords(*pTable, &user);
            handler.OnGameOption(wChairID, data[0] != 0);
            return;
        case SUB_GF_USER_READY:
            if (pTable->bStarted || user.cbUserStatus != US_SIT) {
                LvLog("game %u: user %u: ready ignored (status %u)", GetKindID(), dwUserID, user.cbUserStatus);
                return;
            }
            SetUserStatus(user, *pTable, US_READY);
            handler.OnUserReady(wChairID, data);
            return;
        case SUB_GF_USER_VOICE:
            RelayVoice(from, user, *pTable, data);
            return;
        default:
            if (!handler.OnFrameMessage(wChairID, wSubCmdID, data))
                LvLog("game %u: table %u refused frame command %u from chair %u", GetKindID(),
                      pTable->GetTableID(), wSubCmdID, wChairID);
            return;
    }
}

void CGameServer::RelayVoice(std::optional<ConnectionId> from, const tagServerUser& user, const CTable& table,
                             std::span<const BYTE> data) {
    // A fragment of a voice message goes to the others at the table, whatever the game: 25 bytes of
    // head (the chunk flag 0, 1 or 2 first), then at most 1024 of the recording, as long as the
    // head says.
    constexpr std::size_t kHead = 25, kMaxData = 1024;
    const DWORD dwUserID = user.dwUserID;
    std::size_t nLength = 0;
    for (int i = 3; data.size() >= kHead && i >= 0; --i) nLength = (nLength << 8) | data[9 + i];
    if (data.size() < kHead || data.size() > kHead + kMaxData || nLength != data.size() - kHead || data[0] > 2) {
        if (from) Refuse(*from, GF_FRAME, SUB_GF_USER_VOICE, data.size(), "bad voice record", metrics::Refusal::VoiceFlood);
        return;
    }
    using Verdict = CVoiceLimiter::Verdict;
    Verdict verdict = Verdict::Drop;
    {
        std::lock_guard lock(m_relayMutex);
        verdict = m_voiceLimiter.Admit(dwUserID, data[0], nLength, SteadyNowMs());
    }
    if (verdict == Verdict::Drop || verdict == Verdict::EndEmpty || verdict == Verdict::EndEmptyAndClose)
        metrics::CountRefusal(metrics::Role::Game, metrics::Refusal::VoiceDropped);
    if (verdict == Verdict::Drop) {
        LvLog("game %u: user %u: voice record of %zu bytes dropped (over the voice limits)", GetKindID(), dwUserID,
              nLength);
        return;
    }
    if (verdict != Verdict::Close) {
        // The sender is who the connection logged on as, never what the record claims. A message
        // cut for its length or rate still ends, with what came of it.
        const bool bEndEmpty = verdict == Verdict::EndEmpty || verdict == Verdict::EndEmptyAndClose;
        Bytes relay(data.begin(), bEndEmpty ? data.begin() + kHead : data.end());
        if (bEndEmpty) {
            relay[0] = 2;
            std::fill(relay.begin() + 9, relay.begin() + 13, BYTE{0});
        }
        for (int i = 0; i < 4; ++i) relay[13 + i] = static_cast<BYTE>(dwUserID >> (8 * i));
        SendToTable(table, GF_FRAME, SUB_GF_USER_VOICE, relay, dwUserID);
    }
    if ((verdict == Verdict::Close || verdict == Verdict::EndEmptyAndClose) && from)
        Refuse(*from, GF_FRAME, SUB_GF_USER_VOICE, data.size(), "voice flood far over the voice limits",
               metrics::Refusal::VoiceFlood);
}

bool CGameServer::AdmitQuickChat(const tagServerUser& user, std::span<const BYTE> data) {
    // Both card games relay the same record; a record of another size is the handler's to refuse.
    if (GetKindID() != KIND_PAOHUZI && GetKindID() != KIND_PENGHUZI) return true;
    if (data.size() != QUICK_CHAT_SIZE) return true;
    if (!IsQuickChatOffered(data)) {
        LvLog("game %u: user %u: quick chat refused (no such face or phrase)", GetKindID(), user.dwUserID);
        metrics::CountRefusal(metrics::Role::Game, metrics::Refusal::Chat);
        return false;
    }
    bool bAdmitted = false;
    {
        std::lock_guard lock(m_relayMutex);
        bAdmitted = m_chatLimiter.TryAttempt(user.dwUserID, SteadyNowMs());
    }
    if (!bAdmitted) {
        LvLog("game %u: user %u: quick chat dropped (too fast)", GetKindID(), user.dwUserID);
        metrics::CountRefusal(metrics::Role::Game, metrics::Refusal::Chat);
        return false;
    }
    return true;
}

bool CGameServer::AllowJoinAttempt(ConnectionId id, DWORD dwUserID) {
    const std::uint64_t qwNow = SteadyNowMs();
    std::lock_guard lock(m_joinMutex);
    if (!m_joinLimiter.TryAttempt((std::uint64_t{1} << 32) | id, qwNow) || !m_joinLimiter.TryAttempt(dwUserID, qwNow)) {
        metrics::CountRefusal(metrics::Role::Game, metrics::Refusal::JoinsConnection);
        return false;
    }
    if (!m_addressJoinLimiter) return true;
    const SessionPtr session = m_sessions.Find(id);
    if (!session || m_addressJoinLimiter->TryAttempt(session->qwAddress, qwNow)) return true;
    metrics::CountRefusal(metrics::Role::Game, metrics::Refusal::Joins);
    return false;
}

// ---- tables and seats -----------------------------------------------------------------------------

bool CGameServer::LockTableOf(const tagServerUser& user, std::optional<CTableScope>& scope, CTable*& pTable) {
    // The seat may change until the table is locked (the room finished, say): looked at again then.
    for (int nAttempt = 0; nAttempt < 3; ++nAttempt) {
        const WORD wTableID = user.wTableID;
        if (wTableID >= m_tables.size()) return false;
        scope.emplace(*this, *m_tables[wTableID]);
        if (m_tables[wTableID]->Sits(user)) {
            pTable = m_tables[wTableID].get();
            return true;
        }
        scope.reset();
    }
    return false;
}

void CGameServer::LockUserHome(const tagServerUser& user, std::optional<CTableScope>& scope, DirectoryLock& directory,
                               CTable*& pTable) {
    for (;;) {
        const WORD wTableID = user.wTableID;
        if (wTableID < m_tables.size())
            scope.emplace(*this, *m_tables[wTableID]);
        else
            scope.reset();
        directory = LockDirectory();
        if (user.wTableID == wTableID) {
            pTable = wTableID < m_tables.size() ? m_tables[wTableID].get() : nullptr;
            return;
        }
        directory.unlock();
    }
}

CGameServer::CTable* CGameServer::LockTableOfRoom(DWORD dwRoomNumber, std::optional<CTableScope>& scope) {
    for (int nAttempt = 0; nAttempt < 3; ++nAttempt) {
        WORD wTableID = INVALID_TABLE;
        {
            const DirectoryLock directory = LockDirectory();
            const auto it = m_roomTables.find(dwRoomNumber);
            if (it == m_roomTables.end()) return nullptr;
            wTableID = it->second;
        }
        scope.emplace(*this, *m_tables[wTableID]);
        CTable& table = *m_tables[wTableID];
        if (table.bBound && !table.bReleasePending && table.Room.dwRoomNumber == dwRoomNumber) return &table;
        scope.reset();
    }
    return nullptr;
}

bool CGameServer::IsReclaimable(const CTable& table) {
    if (!table.bBound || table.bReleasePending) return false;
    const auto registered = m_rooms.Find(table.Room.dwRoomNumber);
    if (!registered || registered->bFinished) return true;
    // A room that played keeps its table for its members' return (they hold reserved chairs).
    if (table.bStarted || table.dwPlayedCount != 0 || table.GetSittingCount() != 0) return false;
    const DirectoryLock directory = LockDirectory();
    return !m_joiners.contains(table.Room.dwRoomNumber);
}

WORD CGameServer::FindReclaimable() {
    for (const auto& pTable : m_tables) {
        CTableScope scope(*this, *pTable);
        if (IsReclaimable(*pTable)) return pTable->GetTableID();
    }
    return INVALID_TABLE;
}

WORD CGameServer::TableToOffer(DWORD dwRoomNumber, const DirectoryLock& directory) const {
    // The table offered to the room's other players on their way, while it is still free.
    if (const auto it = m_joiners.find(dwRoomNumber); it != m_joiners.end()) {
        for (DWORD dwUserID : it->second) {
            const UserPtr pOther = FindUser(dwUserID, directory);
            if (pOther && m_freeTables.contains(pOther->wJoinTable)) return pOther->wJoinTable;
        }
    }
    if (!m_freeUnoffered.empty()) return *m_freeUnoffered.begin();
    if (!m_freeTables.empty()) return *m_freeTables.begin();
    return INVALID_TABLE;
}

CGameServer::CTable* CGameServer::AcquireTable(const tagRoomInfo& room, WORD wOfferedTableID,
                                              std::optional<CTableScope>& scope) {
    for (int nAttempt = 0; nAttempt < 16; ++nAttempt) {
        if (CTable* pTable = LockTableOfRoom(room.dwRoomNumber, scope)) return pTable;
        WORD wTableID = INVALID_TABLE;
        {
            const DirectoryLock directory = LockDirectory();
            if (m_roomTables.contains(room.dwRoomNumber)) continue;  // brought to a table meanwhile
            if (m_freeTables.contains(wOfferedTableID))
                wTableID = wOfferedTableID;
            else if (!m_freeTables.empty())
                wTableID = *m_freeTables.begin();
        }
        if (wTableID == INVALID_TABLE) {
            // With every table taken, one is taken back from a room its registry entry has
            // finished, or from one that nobody sits at, plays at or is about to sit at.
            wTableID = FindReclaimable();
            if (wTableID == INVALID_TABLE) return nullptr;
            scope.emplace(*this, *m_tables[wTableID]);
            CTable& taken = *m_tables[wTableID];
            if (!IsReclaimable(taken)) {
                scope.reset();
                continue;
            }
            LvLog("game %u: table %u taken from room %u", GetKindID(), wTableID, taken.Room.dwRoomNumber);
            const DWORD dwOldRoom = taken.Room.dwRoomNumber;
            VacateTable(taken);
            taken.Unbind();
            const DirectoryLock directory = LockDirectory();
            if (const auto it = m_roomTables.find(dwOldRoom); it != m_roomTables.end() && it->second == wTableID)
                m_roomTables.erase(it);
            m_freeTables.insert(wTableID);
            if (m_tableOffers[wTableID] == 0) m_freeUnoffered.insert(wTableID);
        } else {
            scope.emplace(*this, *m_tables[wTableID]);
        }
        CTable& table = *m_tables[wTableID];
        {
            const DirectoryLock directory = LockDirectory();
            if (m_roomTables.contains(room.dwRoomNumber) || !m_freeTables.contains(wTableID) || table.bBound) {
                scope.reset();
                continue;  // another room, or another member of this one, was quicker
            }
            m_freeTables.erase(wTableID);
            m_freeUnoffered.erase(wTableID);
            m_roomTables[room.dwRoomNumber] = wTableID;
        }
        table.Bind(room);
        table.pHandler = m_options.HandlerFactory(room);
        if (!table.pHandler) table.pHandler = std::make_unique<CDefaultTableHandler>();
        table.pHandler->OnTableCreated(table);
        BroadcastTableStatus(table);
        LvLog("game %u: room %u at table %u", GetKindID(), room.dwRoomNumber, wTableID);
        return &table;
    }
    return nullptr;
}

void CGameServer::ReleaseTable(CTable& table) {
    const DWORD dwRoomNumber = table.Room.dwRoomNumber;
    const WORD wTableID = table.GetTableID();
    table.Unbind();
    {
        const DirectoryLock directory = LockDirectory();
        if (const auto it = m_roomTables.find(dwRoomNumber); it != m_roomTables.end() && it->second == wTableID)
            m_roomTables.erase(it);
        m_freeTables.insert(wTableID);
        if (m_tableOffers[wTableID] == 0) m_freeUnoffered.insert(wTableID);
    }
    BroadcastTableStatus(table);
}

bool CGameServer::IsChairOffered(DWORD dwRoomNumber, const CTable* pTable, WORD wChairID, DWORD dwExceptUserID,
                                 const DirectoryLock& directory) const {
    const DWORD dwHolder = pTable != nullptr ? pTable->Reserved[wChairID].dwUserID : 0;
    if (dwHolder != 0 && dwHolder != dwExceptUserID) return true;
    const auto it = m_joiners.find(dwRoomNumber);
    if (it == m_joiners.end()) return false;
    return std::any_of(it->second.begin(), it->second.end(), [&](DWORD dwUserID) {
        const UserPtr pOther = dwUserID != dwExceptUserID ? FindUser(dwUserID, directory) : nullptr;
        return pOther && pOther->Connection && pOther->wJoinChair == wChairID;
    });
}

WORD CGameServer::FreeChairFor(DWORD dwRoomNumber, const CTable* pTable, DWORD dwUserID, WORD wChairs,
                               const DirectoryLock& directory) const {
    // A member who stood up in a room under way gets the same chair back.
    for (WORD wChairID = 0; pTable != nullptr && wChairID < pTable->Reserved.size(); ++wChairID) {
        if (dwUserID != 0 && pTable->Reserved[wChairID].dwUserID == dwUserID) return wChairID;
    }
    for (WORD wChairID = 0; wChairID < wChairs && wChairID < m_wChairCount; ++wChairID) {
        const bool bTaken = pTable != nullptr && pTable->Seated[wChairID];
        if (!bTaken && !IsChairOffered(dwRoomNumber, pTable, wChairID, dwUserID, directory)) return wChairID;
    }
    return INVALID_CHAIR;
}

void CGameServer::SetJoinOffer(tagServerUser& user, DWORD dwRoomNumber, WORD wTableID, WORD wChairID,
                               const DirectoryLock& directory) {
    ClearJoinOffer(user, directory);
    user.dwJoinRoom = dwRoomNumber;
    user.wJoinTable = wTableID;
    user.wJoinChair = wChairID;
    m_joiners[dwRoomNumber].push_back(user.dwUserID);
    if (wTableID < m_tableOffers.size() && ++m_tableOffers[wTableID] == 1) m_freeUnoffered.erase(wTableID);
}

void CGameServer::ClearJoinOffer(tagServerUser& user, const DirectoryLock&) {
    if (user.dwJoinRoom == 0) return;
    if (const auto it = m_joiners.find(user.dwJoinRoom); it != m_joiners.end()) {
        std::erase(it->second, user.dwUserID);
        if (it->second.empty()) m_joiners.erase(it);
    }
    const WORD wTableID = user.wJoinTable;
    if (wTableID < m_tableOffers.size() && m_tableOffers[wTableID] > 0 && --m_tableOffers[wTableID] == 0 &&
        m_freeTables.contains(wTableID))
        m_freeUnoffered.insert(wTableID);
    user.dwJoinRoom = 0;
    user.wJoinTable = INVALID_TABLE;
    user.wJoinChair = INVALID_CHAIR;
}

void CGameServer::SeatUser(const UserPtr& pUser, CTable& table, WORD wChairID) {
    tagServerUser& user = *pUser;
    const DWORD dwUserID = user.dwUserID;
    {
        const DirectoryLock directory = LockDirectory();
        ClearJoinOffer(user, directory);
        user.wTableID = table.GetTableID();
        user.wChairID = wChairID;
        table.Seated[wChairID] = pUser;
    }
    user.cbUserStatus = US_SIT;
    user.cbStatusBeforeOffline = US_SIT;
    // Scores are the room's: a member back at a reserved chair finds the score where it was.
    user.lScore = table.Reserved[wChairID].dwUserID == dwUserID ? table.Reserved[wChairID].lScore : 0;
    user.bGameReady = false;
    table.Reserved[wChairID] = {};

    // The newcomer learns who sits there before learning its own seat, so that its game client
    // starts with the whole table; the others learn the newcomer.
    const Bytes enter = WriteUserEnter(EnterDataOf(user));
    for (const UserPtr& pOther : std::vector<UserPtr>(table.Seated)) {
        if (!pOther || pOther.get() == &user) continue;
        if (user.Connection) m_endpoint->Send(user.Peer, GR_USER, SUB_GR_USER_ENTER, WriteUserEnter(EnterDataOf(*pOther)));
        if (pOther->Connection) m_endpoint->Send(pOther->Peer, GR_USER, SUB_GR_USER_ENTER, enter);
    }
    BroadcastUserStatus(user, table);
    std::u16string notice = u"玩家 " + user.Account.strNickName + u" 进入了房间";
    SendToTable(table, GF_FRAME, SUB_GF_SYSTEM_MESSAGE, WriteSystemMessage(SMT_TABLE_MESSAGE, notice), dwUserID);
    LvLog("game %u: %s %u sat down at table %u chair %u (room %u)", GetKindID(), user.bBot ? "bot" : "user",
          dwUserID, table.GetTableID(), wChairID, table.Room.dwRoomNumber);
    table.Handler().OnUserSitDown(wChairID);
    SendSeatRecords(table);
    if (user.bBot) return;
    UpdateAttendance(table);
    // Chairs still empty after the wait go to bots.
    if (m_options.bBots && !table.bStarted && table.dwPlayedCount == 0 &&
        table.GetSittingCount() < table.UsableChairs())
        SetTimer(table, TimerKey(TimerKind::BotSeating, 0), m_options.dwBotWaitMs);
}

void CGameServer::VacateTable(CTable& table) {
    for (const UserPtr& pUser : std::vector<UserPtr>(table.Seated)) {
        if (!pUser) continue;
        UnseatUser(*pUser, table);
        // Connection changes under the directory lock now that the user sits nowhere.
        const DirectoryLock directory = LockDirectory();
        if (!pUser->Connection && FindUser(pUser->dwUserID, directory) == pUser) m_users.erase(pUser->dwUserID);
    }
}

void CGameServer::UnseatUser(tagServerUser& user, CTable& table) {
    // Everything of the user the table guards is done while the user still sits here.
    const WORD wChairID = user.wChairID;
    const std::optional<ConnectionId> connection = user.Connection;
    user.cbUserStatus = US_FREE;
    user.cbStatusBeforeOffline = US_FREE;
    const Bytes record = WriteUserStatus(user.dwUserID, INVALID_TABLE, INVALID_CHAIR, US_FREE);
    LvLog("game %u: user %u stood up from table %u chair %u", GetKindID(), user.dwUserID, table.GetTableID(),
          wChairID);
    {
        const DirectoryLock directory = LockDirectory();
        if (wChairID < table.Seated.size() && table.Seated[wChairID].get() == &user) table.Seated[wChairID] = nullptr;
        user.wTableID = INVALID_TABLE;
        user.wChairID = INVALID_CHAIR;
    }
    // The table hears it, and so does the user who has just left it.
    SendToTable(table, GR_USER, SUB_GR_USER_STATUS, record);
    if (connection) m_endpoint->Send(*connection, GR_USER, SUB_GR_USER_STATUS, record);
}

void CGameServer::SetUserStatus(tagServerUser& user, CTable& table, BYTE cbUserStatus) {
    user.cbUserStatus = cbUserStatus;
    user.cbStatusBeforeOffline = cbUserStatus;
    BroadcastUserStatus(user, table);
}

tagUserEnterData CGameServer::EnterDataOf(const tagServerUser& user) const {
    tagUserEnterData data;
    data.dwGameID = user.Account.dwGameID;
    data.dwUserID = user.dwUserID;
    data.wFaceID = user.Account.wFaceID;
    data.cbGender = user.Account.cbGender;
    data.cbUserStatus = user.cbUserStatus;
    data.wTableID = user.wTableID;
    data.wChairID = user.wChairID;
    data.lScore = user.lScore;
    data.strNickName = user.Account.strNickName;
    data.strHeadImgUrl = WideFromUtf8(user.Account.strHeadImageUrl);
    return data;
}

tagTableUser CGameServer::TableUserOf(const tagServerUser& user) const {
    tagTableUser table;
    table.dwUserID = user.dwUserID;
    table.dwGameID = user.Account.dwGameID;
    table.strNickName = user.Account.strNickName;
    table.cbGender = user.Account.cbGender;
    table.cbUserStatus = user.cbUserStatus;
    table.lScore = user.lScore;
    table.bOffline = !user.Connection && !user.bBot;
    table.bBot = user.bBot;
    return table;
}

CGameServer::UserPtr CGameServer::FindUser(DWORD dwUserID, const DirectoryLock&) const {
    const auto it = m_users.find(dwUserID);
    return it == m_users.end() ? nullptr : it->second;
}

bool CGameServer::SendToUser(tagServerUser& user, WORD wMainCmdID, WORD wSubCmdID, std::span<const BYTE> data) {
    if (user.bBot) {
        DeliverToBot(user, wMainCmdID, wSubCmdID, data);
        return true;
    }
    if (!user.Connection) return false;
    m_endpoint->Send(user.Peer, wMainCmdID, wSubCmdID, data);
    return true;
}

void CGameServer::SendToTable(const CTable& table, WORD wMainCmdID, WORD wSubCmdID, std::span<const BYTE> data,
                              DWORD dwExceptUserID) {
    // A bot answers after its think time, never inside the send: the seats stay as they are.
    for (const UserPtr& pUser : table.Seated) {
        if (pUser && pUser->dwUserID != dwExceptUserID) SendToUser(*pUser, wMainCmdID, wSubCmdID, data);
    }
}

void CGameServer::BroadcastUserStatus(const tagServerUser& user, const CTable& table) {
    SendToTable(table, GR_USER, SUB_GR_USER_STATUS,
                WriteUserStatus(user.dwUserID, user.wTableID, user.wChairID, user.cbUserStatus));
}

void CGameServer::SendSeatRecords(const CTable& table, const tagServerUser* pOnly) {
    std::vector<tagSeatRecord> seats(m_wChairCount);
    for (WORD wChairID = 0; wChairID < m_wChairCount; ++wChairID) {
        const tagServerUser* pUser = table.Seated[wChairID].get();
        if (pUser == nullptr) continue;
        tagSeatRecord& seat = seats[wChairID];
        seat.bOccupied = true;
        seat.strNickName = pUser->Account.strNickName;
        seat.strHeadImgUrl = WideFromUtf8(pUser->Account.strHeadImageUrl);
        seat.cbGender = pUser->Account.cbGender;
        seat.dwUserID = pUser->dwUserID;
        seat.dwGameID = pUser->Account.dwGameID;
        seat.dwClientAddr = pUser->bBot ? 0 : kLoopbackAddress;
        seat.bReady = pUser->cbUserStatus == US_READY;
    }
    const Bytes record = WriteSeatRecords(seats);
    for (const UserPtr& pUser : std::vector<UserPtr>(table.Seated)) {
        if (!pUser || (pOnly != nullptr && pUser.get() != pOnly) || !(pUser->bGameReady || pUser->bBot)) continue;
        SendToUser(*pUser, GF_GAME, SUB_S_USER_INFO, record);
    }
}

// Only the table's own players hear its status: in private rooms nobody looks at other tables, and
// telling every user of the server about every table made each hand cost as much as the whole server.
void CGameServer::BroadcastTableStatus(const CTable& table) {
    SendToTable(table, GR_STATUS, SUB_GR_TABLE_STATUS, WriteTableStatus(table.GetTableID(), table.bBound, table.bStarted));
}

}  // namespace backend
