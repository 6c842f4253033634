#include "backend/game/GameServer.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>

#include "backend/common/EndpointHandlers.h"
#include "backend/game/DispatchScope.h"
#include "backend/game/GameTable.h"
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
    for (WORD i = 0; i < m_options.wTableCount; ++i)
        m_tables.push_back(std::make_unique<CTable>(*this, i));
    if (!m_options.CheckDigest) {
        m_options.CheckDigest = [&accounts](DWORD dwUserID, std::string_view digest) {
            return accounts.CheckDigest(dwUserID, digest);
        };
    }
    m_endpoint = std::make_unique<CServerEndpoint>(
        ForwardingHandlers(*this, &CGameServer::OnAccept, &CGameServer::OnPacket, &CGameServer::OnClose));
    // One log-on message waits per connection (a second one is ignored while the first is checked).
    if (m_options.dwLogonThreads != 0)
        m_logonChecks = std::make_unique<CRequestQueue>(
            m_options.dwLogonThreads, 2 * LOGON_MOBILE_MAX_SIZE,
            [this](ConnectionId id, WORD, WORD, std::span<const BYTE> data) {
                const tagLogonCheck check = CheckLogon(data);
                DispatchScope scope(m_mutex, m_nDispatchDepth, [this] { FinishDispatch(); });
                FinishLogon(id, check);
            },
            nullptr);
    m_timerThread = std::thread([this] { TimerLoop(); });
    m_nEndListener = m_rooms.ListenForEnds([this](const tagRoomInfo&) {
        std::lock_guard lock(m_mutex);
        SetTimer(TimerKey(INVALID_TABLE, TimerKind::Sweep, 0), 0);
    });
}

CGameServer::~CGameServer() {
    m_rooms.Forget(m_nEndListener);
    // The log-on threads take the lock and send: they finish before anything else goes.
    if (m_logonChecks) m_logonChecks->Stop();
    {
        std::lock_guard lock(m_mutex);
        m_bTimersStop = true;
    }
    m_timerWake.notify_all();
    m_timerThread.join();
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
    LvLog("game %u: server %u listening on port %u (%u tables of %u chairs)", GetKindID(), GetServerID(),
          m_endpoint->GetPort(), m_options.wTableCount, m_wChairCount);
    std::lock_guard lock(m_mutex);
    EndRoomsOfEarlierRun();
    ReportOnline();
    SetTimer(TimerKey(INVALID_TABLE, TimerKind::Sweep, 0), 0);
    return true;
}

void CGameServer::Stop() {
    // Not under the lock: stopping runs the close handlers on the io thread, which take it.
    if (m_endpoint) m_endpoint->Stop();
}

WORD CGameServer::GetPort() const {
    return m_endpoint->GetPort();
}

std::size_t CGameServer::SendSystemMessage(DWORD dwUserID, WORD wType, std::u16string_view text) {
    DispatchScope scope(m_mutex, m_nDispatchDepth, [this] { FinishDispatch(); });
    const Bytes record = WriteSystemMessage(wType, text);
    std::size_t nSent = 0;
    for (const auto& [id, connection] : m_connections) {
        if (connection.dwUserID == 0 || (dwUserID != 0 && connection.dwUserID != dwUserID)) continue;
        m_endpoint->Send(id, GR_SYSTEM, kSystemMessage, record);
        ++nSent;
    }
    return nSent;
}

std::size_t CGameServer::SendRoomSystemMessage(DWORD dwRoomNumber, WORD wType, std::u16string_view text) {
    DispatchScope scope(m_mutex, m_nDispatchDepth, [this] { FinishDispatch(); });
    CTable* pTable = TableOfRoom(dwRoomNumber);
    if (pTable == nullptr) return 0;
    const Bytes record = WriteSystemMessage(wType, text);
    std::size_t nSent = 0;
    for (DWORD dwUserID : pTable->Chairs)
        nSent += SendToUser(dwUserID, GR_SYSTEM, kSystemMessage, record) && !IsBotUserID(dwUserID) ? 1 : 0;
    return nSent;
}

std::size_t CGameServer::SendActionMessage(DWORD dwUserID, WORD wType, std::u16string_view text) {
    DispatchScope scope(m_mutex, m_nDispatchDepth, [this] { FinishDispatch(); });
    const Bytes record = WriteActionMessage(wType, text);
    std::size_t nSent = 0;
    for (const auto& [id, connection] : m_connections) {
        if (connection.dwUserID == 0 || (dwUserID != 0 && connection.dwUserID != dwUserID)) continue;
        m_endpoint->Send(id, GR_SYSTEM, SUB_CM_ACTION_MESSAGE, record);
        ++nSent;
    }
    return nSent;
}

std::size_t CGameServer::GetOnlineCount() const {
    std::lock_guard lock(m_mutex);
    return static_cast<std::size_t>(std::count_if(m_connections.begin(), m_connections.end(),
                                                  [](const auto& entry) { return entry.second.dwUserID != 0; }));
}

void CGameServer::ReportOnline() {
    m_rooms.ReportOnline(GetServerID(), static_cast<DWORD>(GetOnlineCount()));
}

void CGameServer::OnAccept(ConnectionId id) {
    DispatchScope scope(m_mutex, m_nDispatchDepth, [this] { FinishDispatch(); });
    m_connections[id] = {};
    m_connections[id].qwAddress = std::hash<std::string>{}(m_endpoint->GetPeerAddress(id));
}

void CGameServer::OnPacket(ConnectionId id, WORD wMainCmdID, WORD wSubCmdID, std::span<const BYTE> data) {
    DispatchScope scope(m_mutex, m_nDispatchDepth, [this] { FinishDispatch(); });
    if (wMainCmdID == MDM_KN_COMMAND) return;  // detect and probe: the endpoint's business
    auto it = m_connections.find(id);
    if (it == m_connections.end()) return;
    tagConnection& connection = it->second;
    if (connection.bLogonPending) {
        // The log-on is being checked: what follows it waits, so that it is handled as if the
        // log-on had been decided at once.
        connection.nHeldBytes += data.size() + sizeof(tagHeldPacket);
        if (connection.nHeldBytes > m_options.dwLogonHeldBytes) {
            Refuse(id, wMainCmdID, wSubCmdID, data.size(), "too much sent before the log-on was decided");
            return;
        }
        connection.Held.push_back({wMainCmdID, wSubCmdID, Bytes(data.begin(), data.end())});
        return;
    }
    HandlePacket(id, wMainCmdID, wSubCmdID, data);
}

void CGameServer::HandlePacket(ConnectionId id, WORD wMainCmdID, WORD wSubCmdID, std::span<const BYTE> data) {
    auto it = m_connections.find(id);
    if (it == m_connections.end()) return;
    if (std::find(m_pendingCloses.begin(), m_pendingCloses.end(), id) != m_pendingCloses.end()) return;

    if (wMainCmdID == GR_LOGON) {
        if (wSubCmdID == SUB_GR_LOGON_MOBILE) {
            try {
                OnLogonMobile(id, data);
            } catch (const CStoreError& e) {
                LvLog("game %u: connection %u: log-on not checked: %s", GetKindID(), id, e.what());
                RefuseLogon(id, GAME_LOGON_FAILURE_STORE, kTextStore, "the store failed");
            }
        } else
            LvLog("game %u: connection %u: log-on command %u ignored", GetKindID(), id, wSubCmdID);
        return;
    }
    tagServerUser* pUser = it->second.dwUserID != 0 ? FindUser(it->second.dwUserID) : nullptr;
    if (pUser == nullptr) {
        Refuse(id, wMainCmdID, wSubCmdID, data.size(), "not logged on");
        return;
    }
    switch (wMainCmdID) {
        case GR_USER:
            OnUserCommand(id, *pUser, wSubCmdID, data);
            return;
        case GF_FRAME:
        case GF_GAME:
            OnTableCommand(ConnectionId{id}, *pUser, wMainCmdID, wSubCmdID, data);
            return;
        default:
            LvLog("game %u: connection %u: command (%u,%u) ignored", GetKindID(), id, wMainCmdID, wSubCmdID);
            return;
    }
}

void CGameServer::OnClose(ConnectionId id, CloseCause, const std::string&) {
    DispatchScope scope(m_mutex, m_nDispatchDepth, [this] { FinishDispatch(); });
    auto it = m_connections.find(id);
    if (it == m_connections.end()) return;
    const DWORD dwUserID = it->second.dwUserID;
    m_connections.erase(it);
    m_pendingCloses.erase(std::remove(m_pendingCloses.begin(), m_pendingCloses.end(), id),
                          m_pendingCloses.end());
    m_joinLimiter.Forget((std::uint64_t{1} << 32) | id);
    if (m_logonChecks) m_logonChecks->Closed(id);
    if (dwUserID != 0) ReportOnline();
    tagServerUser* pUser = dwUserID != 0 ? FindUser(dwUserID) : nullptr;
    if (pUser == nullptr || pUser->Connection != id) return;

    pUser->Connection.reset();
    pUser->bGameReady = false;
    CTable* pJoining = pUser->dwJoinRoom != 0 ? TableOfRoom(pUser->dwJoinRoom) : nullptr;
    pUser->dwJoinRoom = 0;
    CTable* pTable = TableOf(*pUser);
    if (pTable == nullptr) {
        m_users.erase(dwUserID);
        LvLog("game %u: user %u left", GetKindID(), dwUserID);
        if (pJoining != nullptr) UpdateAttendance(*pJoining);
        return;
    }
    // The chair stays the player's: a private room waits for its players to come back.
    if (pTable->bStarted) {
        pUser->cbStatusBeforeOffline = pUser->cbUserStatus;
        pUser->cbUserStatus = US_OFFLINE;
        BroadcastUserStatus(*pUser, *pTable);
    }
    LvLog("game %u: user %u went offline at table %u chair %u", GetKindID(), dwUserID, pTable->GetTableID(),
          pUser->wChairID);
    pTable->Handler().OnUserOffline(pUser->wChairID);
    UpdateAttendance(*pTable);
}

// ---- log-on -------------------------------------------------------------------------------------

void CGameServer::OnLogonMobile(ConnectionId id, std::span<const BYTE> data) {
    tagConnection& connection = m_connections[id];
    if (connection.dwUserID != 0) {
        LvLog("game %u: connection %u: second log-on ignored", GetKindID(), id);
        return;
    }
    if (data.size() > LOGON_MOBILE_MAX_SIZE) {
        RefuseLogon(id, GAME_LOGON_FAILURE_MALFORMED, kTextMalformed, "log-on message too big");
        return;
    }
    connection.bLogonPending = true;
    if (!m_logonChecks) {
        FinishLogon(id, CheckLogon(data));
    } else if (!m_logonChecks->Push(id, GR_LOGON, SUB_GR_LOGON_MOBILE, data)) {
        connection.bLogonPending = false;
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
    auto it = m_connections.find(id);
    if (it == m_connections.end() || !it->second.bLogonPending) return;  // gone meanwhile
    it->second.bLogonPending = false;
    std::vector<tagHeldPacket> held;
    held.swap(it->second.Held);
    it->second.nHeldBytes = 0;
    if (check.lFailureCode != 0) {
        RefuseLogon(id, check.lFailureCode, check.text, check.pszWhy);
        return;
    }
    tagConnection& connection = it->second;
    const DWORD dwUserID = check.Account.dwUserID;
    bool bReturning = false;
    auto found = m_users.find(dwUserID);
    if (found != m_users.end() && found->second.Connection) {
        // The newer log-on wins; the older connection is told and closed.
        const ConnectionId oldID = *found->second.Connection;
        m_connections[oldID].dwUserID = 0;
        m_endpoint->Send(oldID, GR_SYSTEM, kSystemMessage,
                         WriteSystemMessage(SMT_CLOSE_ROOM, kTextLoggedOnElsewhere));
        CloseLater(oldID);
        LvLog("game %u: user %u logged on again, connection %u replaced", GetKindID(), dwUserID, oldID);
    }
    if (found == m_users.end()) {
        found = m_users.emplace(dwUserID, tagServerUser{}).first;
    } else {
        bReturning = found->second.wTableID != INVALID_TABLE;
    }
    tagServerUser& user = found->second;
    user.Account = check.Account;
    user.Connection = id;
    user.dwJoinRoom = 0;
    user.bGameReady = false;  // the game view starts again and asks for the scene
    if (user.cbUserStatus == US_OFFLINE) user.cbUserStatus = user.cbStatusBeforeOffline;
    connection.dwUserID = dwUserID;
    LvLog("game %u: connection %u: user %u logged on%s", GetKindID(), id, dwUserID,
          bReturning ? " (back at the table)" : "");
    ReportOnline();

    SendLogonReplies(id, user);
    CTable* pTable = TableOf(user);
    if (bReturning && pTable != nullptr) {
        BroadcastUserStatus(user, *pTable);
        pTable->Handler().OnUserReconnect(user.wChairID);
        UpdateAttendance(*pTable);
    }
    for (const tagHeldPacket& packet : held)
        HandlePacket(id, packet.wMainCmdID, packet.wSubCmdID, packet.data);
}

void CGameServer::SendLogonReplies(ConnectionId id, const tagServerUser& user) {
    m_endpoint->Send(id, GR_LOGON, SUB_GR_LOGON_SUCCESS, WriteLogonSuccess(0, 0));
    m_endpoint->Send(id, GR_CONFIG, SUB_GR_CONFIG_SERVER,
                     WriteConfigServer(m_options.wTableCount, m_wChairCount, m_options.wServerType,
                                       m_options.dwServerRule));
    m_endpoint->Send(id, GR_CONFIG, SUB_GR_CONFIG_FINISH);

    std::vector<tagTableStatus> tables;
    for (const auto& pTable : m_tables)
        tables.push_back(
            {static_cast<BYTE>(pTable->bBound ? 1 : 0), static_cast<BYTE>(pTable->bStarted ? 1 : 0)});
    m_endpoint->Send(id, GR_STATUS, SUB_GR_TABLE_INFO, WriteTableInfo(tables));

    // The user first, then whoever sits at the user's table.
    std::vector<const tagServerUser*> users{&user};
    if (const CTable* pTable = TableOf(user)) {
        for (DWORD dwOther : pTable->Chairs) {
            const tagServerUser* pOther =
                dwOther != 0 && dwOther != user.Account.dwUserID ? FindUser(dwOther) : nullptr;
            if (pOther != nullptr) users.push_back(pOther);
        }
    }
    std::vector<tagUserBasic> basics;
    for (const tagServerUser* pOne : users) {
        m_endpoint->Send(id, GR_USER, SUB_GR_USER_ENTER, WriteUserEnter(EnterDataOf(*pOne)));
        basics.push_back(
            {pOne->Account.dwUserID, pOne->wTableID, pOne->wChairID, pOne->cbUserStatus, pOne->lScore});
    }
    m_endpoint->Send(id, GR_USER, SUB_GR_USER_SCORE, WriteUserScore(user.Account.dwUserID, 0, user.lScore));
    m_endpoint->Send(id, GR_USER, SUB_GR_USER_BASIC, WriteUserBasic(basics));
    m_endpoint->Send(id, GR_LOGON, SUB_GR_LOGON_FINISH);
}

void CGameServer::RefuseLogon(ConnectionId id, LONG lCode, std::u16string_view text, const char* pszWhy) {
    LvLog("game %u: connection %u: log-on refused (%s)", GetKindID(), id, pszWhy);
    m_endpoint->Send(id, GR_LOGON, SUB_GR_LOGON_FAILURE, WriteLogonFailure(lCode, text));
    CloseLater(id);
}

void CGameServer::RequestFailure(ConnectionId id, LONG lCode, std::u16string_view text, const char* pszWhy) {
    LvLog("game %u: connection %u: request refused (%s)", GetKindID(), id, pszWhy);
    m_endpoint->Send(id, GR_USER, SUB_GR_REQUEST_FAILURE, WriteRequestFailure(lCode, text));
}

void CGameServer::Refuse(ConnectionId id, WORD wMainCmdID, WORD wSubCmdID, std::size_t nSize,
                         const char* pszWhy) {
    LvLog("game %u: connection %u: (%u,%u) of %zu bytes refused (%s), closing", GetKindID(), id, wMainCmdID,
          wSubCmdID, nSize, pszWhy);
    CloseLater(id);
}

void CGameServer::CloseLater(ConnectionId id) {
    if (std::find(m_pendingCloses.begin(), m_pendingCloses.end(), id) == m_pendingCloses.end())
        m_pendingCloses.push_back(id);
}

void CGameServer::FinishDispatch() {
    // Runs with the lock held and the depth back at 0; a close below re-enters through OnClose,
    // which comes back here with only what it added itself.
    for (auto& pTable : m_tables) {
        if (!pTable->bReleasePending) continue;
        m_roomTables.erase(pTable->Room.dwRoomNumber);
        pTable->Unbind();
        BroadcastTableStatus(*pTable);
    }
    std::vector<ConnectionId> closes;
    closes.swap(m_pendingCloses);
    for (ConnectionId id : closes)
        m_endpoint->Close(id);
}

// ---- timers ------------------------------------------------------------------------------------

std::uint64_t CGameServer::TimerKey(WORD wTableID, TimerKind kind, DWORD dwID) {
    return (std::uint64_t{wTableID} << 48) | (std::uint64_t{static_cast<BYTE>(kind)} << 40) | dwID;
}

void CGameServer::SetTimer(std::uint64_t qwKey, DWORD dwElapseMs) {
    const auto due = CTimerSchedule::Clock::now() + std::chrono::milliseconds(dwElapseMs);
    const auto earliest = m_timers.NextDue();
    m_timers.Set(qwKey, due);
    // The timer thread sleeps until the earliest time it saw, which is never later than the earliest
    // now: only a timer due before that needs to wake it. Waking it for every timer cost a thread
    // switch and a fight for the state lock per table action.
    if (!earliest || due < *earliest) m_timerWake.notify_one();
}

void CGameServer::KillTimer(std::uint64_t qwKey) {
    m_timers.Kill(qwKey);
}

void CGameServer::KillTableTimers(WORD wTableID) {
    const std::uint64_t qwFirst = std::uint64_t{wTableID} << 48;
    m_timers.KillRange(qwFirst, qwFirst | ((std::uint64_t{1} << 48) - 1));
}

void CGameServer::TimerLoop() {
    std::unique_lock lock(m_mutex);
    while (!m_bTimersStop) {
        const auto next = m_timers.NextDue();
        if (!next) {
            m_timerWake.wait(lock);
            continue;
        }
        const auto qwKey = m_timers.PopDue(CTimerSchedule::Clock::now());
        if (!qwKey) {
            m_timerWake.wait_until(lock, *next);
            continue;
        }
        DispatchScope scope(m_mutex, m_nDispatchDepth, [this] { FinishDispatch(); });
        try {
            OnTimer(*qwKey);
        } catch (const std::exception& e) {
            // A store that cannot be read, say: the timer thread goes on with the others.
            LvLog("game %u: timer %llx raised: %s", GetKindID(), static_cast<unsigned long long>(*qwKey), e.what());
        }
    }
}

void CGameServer::OnTimer(std::uint64_t qwKey) {
    const auto wTableID = static_cast<WORD>(qwKey >> 48);
    const auto kind = static_cast<TimerKind>(static_cast<BYTE>(qwKey >> 40));
    const auto dwID = static_cast<DWORD>(qwKey);
    if (kind == TimerKind::Sweep) {
        SweepUnvisitedRooms();
        return;
    }
    if (wTableID >= m_tables.size()) return;
    CTable& table = *m_tables[wTableID];
    if (!table.bBound || table.bReleasePending) return;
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
        case TimerKind::Sweep:
            return;
    }
}

// ---- room, seat and table commands -----------------------------------------------------------------

void CGameServer::OnUserCommand(ConnectionId id, tagServerUser& user, WORD wSubCmdID,
                                std::span<const BYTE> data) {
    // Joining and sitting down look the room up before they change anything: a store that fails
    // there leaves nothing half done, and the client hears why.
    try {
        HandleUserCommand(id, user, wSubCmdID, data);
    } catch (const CStoreError& e) {
        LvLog("game %u: connection %u: user command %u not served: %s", GetKindID(), id, wSubCmdID, e.what());
        RequestFailure(id, REQUEST_FAILURE_CLOSE_ROOM, kTextStore, "the store failed");
    }
}

void CGameServer::HandleUserCommand(ConnectionId id, tagServerUser& user, WORD wSubCmdID,
                                    std::span<const BYTE> data) {
    switch (wSubCmdID) {
        case SUB_GR_USER_RULE:
            if (!ParseUserRule(data)) Refuse(id, GR_USER, wSubCmdID, data.size(), "bad user rule");
            return;
        case SUB_GR_USER_JOIN_ROOM:
            OnJoinRoom(id, user, data);
            return;
        case SUB_GR_USER_SITDOWN:
            OnSitDown(id, user, data);
            return;
        case SUB_GR_USER_STANDUP:
            OnStandUp(id, user, data);
            return;
        case SUB_GR_USER_INFO_REQUEST:
            OnUserInfoRequest(id, user, data);
            return;
        default:
            LvLog("game %u: connection %u: user command %u ignored", GetKindID(), id, wSubCmdID);
            return;
    }
}

void CGameServer::OnJoinRoom(ConnectionId id, tagServerUser& user, std::span<const BYTE> data) {
    const auto request = ParseJoinRoom(data);
    if (!request) {
        Refuse(id, GR_USER, SUB_GR_USER_JOIN_ROOM, data.size(), "bad join-room request");
        return;
    }
    const DWORD dwUserID = user.Account.dwUserID;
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

    CTable* pTable = TableOf(user);
    if (pTable != nullptr && pTable->Room.dwRoomNumber != room->dwRoomNumber)
        return fail(kTextInOtherRoom, "seated in another room");
    WORD wTableID = INVALID_TABLE;
    WORD wChairID = INVALID_CHAIR;
    if (pTable != nullptr) {
        wTableID = pTable->GetTableID();
        wChairID = user.wChairID;  // seated already: the same chair again
    } else if ((pTable = TableOfRoom(room->dwRoomNumber)) != nullptr) {
        if (pTable->bStarted) return fail(kTextStarted, "game running");
        pTable->Room = *room;  // members may have joined since the table was bound
        wTableID = pTable->GetTableID();
        wChairID = FreeChairFor(room->dwRoomNumber, pTable, dwUserID, pTable->UsableChairs());
    } else {
        // Nobody sits in the room yet: the join offers a table that is free now, and the room
        // takes one only when its first player sits down.
        wTableID = TableToOffer(room->dwRoomNumber);
        if (wTableID == INVALID_TABLE) return fail(kTextNoTable, "no free table");
        wChairID = FreeChairFor(room->dwRoomNumber, nullptr, dwUserID,
                                std::min<WORD>(room->wMaxPlayers, m_wChairCount));
    }
    if (wChairID == INVALID_CHAIR) return fail(kTextFull, "no free chair");
    user.dwJoinRoom = room->dwRoomNumber;
    user.wJoinTable = wTableID;
    user.wJoinChair = wChairID;
    if (pTable != nullptr) UpdateAttendance(*pTable);
    LvLog("game %u: connection %u: user %u joins room %u at table %u chair %u", GetKindID(), id, dwUserID,
          room->dwRoomNumber, user.wJoinTable, wChairID);
    m_endpoint->Send(id, GR_USER, SUB_GR_JOIN_ROOM_RESULT,
                     WriteJoinRoomResult(room->dwRoomNumber, room->Rules.wKindID, room->Rules.dwGameCount,
                                         room->Rules.dwRule, room->dwOwnerID, user.wJoinTable, wChairID));
}

void CGameServer::OnSitDown(ConnectionId id, tagServerUser& user, std::span<const BYTE> data) {
    const auto request = ParseSitDown(data);
    if (!request) {
        Refuse(id, GR_USER, SUB_GR_USER_SITDOWN, data.size(), "bad sit-down request");
        return;
    }
    auto fail = [&](std::u16string_view text, const char* pszWhy) {
        RequestFailure(id, REQUEST_FAILURE_CLOSE_ROOM, text, pszWhy);
    };
    if (CTable* pSeated = TableOf(user)) {
        if (pSeated->GetTableID() == request->wTableID && user.wChairID == request->wChairID) {
            // Asked again for the chair the user has: tell the user where they sit.
            m_endpoint->Send(
                id, GR_USER, SUB_GR_USER_STATUS,
                WriteUserStatus(user.Account.dwUserID, user.wTableID, user.wChairID, user.cbUserStatus));
            return;
        }
        return fail(kTextInOtherRoom, "seated elsewhere");
    }
    if (request->cbRoomJoin != 1 || user.dwJoinRoom == 0 || request->wTableID != user.wJoinTable ||
        request->wChairID != user.wJoinChair)
        return fail(kTextJoinFirst, "sit-down without a join result for that chair");
    if (request->strPassword != RoomPasswordOf(user.dwJoinRoom))
        return fail(kTextPassword, "wrong room password");
    const auto room = m_rooms.Find(user.dwJoinRoom);
    if (!room || room->bFinished) return fail(kTextFinished, "room gone");
    // The first player to sit down brings the room to a table. Another member may have brought it
    // to another table than the one this join offered: the chair is the room's, at its table.
    CTable* pTable = TableOfRoom(user.dwJoinRoom);
    if (pTable == nullptr) pTable = BindTable(*room, request->wTableID);
    if (pTable == nullptr) return fail(kTextNoTable, "no free table");
    if (pTable->bStarted) return fail(kTextStarted, "game running");
    if (request->wChairID >= pTable->Chairs.size() || pTable->Chairs[request->wChairID] != 0)
        return fail(kTextSeatTaken, "chair taken");
    SeatUser(user, *pTable, request->wChairID);
}

void CGameServer::OnStandUp(ConnectionId id, tagServerUser& user, std::span<const BYTE> data) {
    const auto request = ParseStandUp(data);
    if (!request) {
        Refuse(id, GR_USER, SUB_GR_USER_STANDUP, data.size(), "bad stand-up request");
        return;
    }
    CTable* pTable = TableOf(user);
    if (pTable == nullptr || request->wTableID != user.wTableID || request->wChairID != user.wChairID) {
        LvLog("game %u: connection %u: stand-up from a chair the user does not have, ignored", GetKindID(),
              id);
        return;
    }
    if (pTable->bStarted) {
        // A running hand keeps its players; the chair waits for the user's return.
        LvLog("game %u: connection %u: user %u stays at table %u (game running)", GetKindID(), id,
              user.Account.dwUserID, pTable->GetTableID());
        return;
    }
    const WORD wChairID = user.wChairID;
    UnseatUser(user, *pTable);
    if (pTable->dwPlayedCount > 0) {
        // A room under way keeps the chair for the member's return.
        pTable->Reserved[wChairID] = {user.Account.dwUserID, user.Account.strNickName, user.lScore};
    } else if (m_rooms.LeaveRoom(pTable->Room.dwRoomNumber, user.Account.dwUserID)) {
        // Before the first hand a member who leaves gives the place back (the owner keeps the room).
        LvLog("game %u: user %u left room %u before its first hand", GetKindID(), user.Account.dwUserID,
              pTable->Room.dwRoomNumber);
        if (const auto room = m_rooms.Find(pTable->Room.dwRoomNumber)) pTable->Room = *room;
    }
    pTable->Handler().OnUserStandUp(wChairID);
    SendSeatRecords(*pTable);
    UpdateAttendance(*pTable);
}

void CGameServer::OnUserInfoRequest(ConnectionId id, tagServerUser& user, std::span<const BYTE> data) {
    const auto ids = ParseUserInfoRequest(data);
    if (!ids) {
        Refuse(id, GR_USER, SUB_GR_USER_INFO_REQUEST, data.size(), "bad user info request");
        return;
    }
    // Only the user and the players of the user's table are shown, each once however often the
    // request names them: one request must not make the server send hundreds of records.
    std::vector<DWORD> answered;
    for (DWORD dwUserID : *ids) {
        if (std::find(answered.begin(), answered.end(), dwUserID) != answered.end()) continue;
        answered.push_back(dwUserID);
        const tagServerUser* pOther = FindUser(dwUserID);
        if (pOther == nullptr) continue;
        const bool bVisible =
            pOther == &user || (TableOf(user) != nullptr && TableOf(*pOther) == TableOf(user));
        if (bVisible) m_endpoint->Send(id, GR_USER, SUB_GR_USER_ENTER, WriteUserEnter(EnterDataOf(*pOther)));
    }
}

void CGameServer::OnTableCommand(std::optional<ConnectionId> from, tagServerUser& user, WORD wMainCmdID,
                                 WORD wSubCmdID, std::span<const BYTE> data) {
    const DWORD dwUserID = user.Account.dwUserID;
    CTable* pTable = TableOf(user);
    if (pTable == nullptr) {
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
            SetUserStatus(user, US_READY);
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
    const DWORD dwUserID = user.Account.dwUserID;
    std::size_t nLength = 0;
    for (int i = 3; data.size() >= kHead && i >= 0; --i) nLength = (nLength << 8) | data[9 + i];
    if (data.size() < kHead || data.size() > kHead + kMaxData || nLength != data.size() - kHead || data[0] > 2) {
        if (from) Refuse(*from, GF_FRAME, SUB_GF_USER_VOICE, data.size(), "bad voice record");
        return;
    }
    using Verdict = CVoiceLimiter::Verdict;
    const Verdict verdict = m_voiceLimiter.Admit(dwUserID, data[0], nLength, SteadyNowMs());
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
        Refuse(*from, GF_FRAME, SUB_GF_USER_VOICE, data.size(), "voice flood far over the voice limits");
}

bool CGameServer::AdmitQuickChat(const tagServerUser& user, std::span<const BYTE> data) {
    // Both card games relay the same record; a record of another size is the handler's to refuse.
    if (GetKindID() != KIND_PAOHUZI && GetKindID() != KIND_PENGHUZI) return true;
    if (data.size() != QUICK_CHAT_SIZE) return true;
    if (!IsQuickChatOffered(data)) {
        LvLog("game %u: user %u: quick chat refused (no such face or phrase)", GetKindID(), user.Account.dwUserID);
        return false;
    }
    if (!m_chatLimiter.TryAttempt(user.Account.dwUserID, SteadyNowMs())) {
        LvLog("game %u: user %u: quick chat dropped (too fast)", GetKindID(), user.Account.dwUserID);
        return false;
    }
    return true;
}

bool CGameServer::AllowJoinAttempt(ConnectionId id, DWORD dwUserID) {
    const std::uint64_t qwNow = SteadyNowMs();
    if (!m_joinLimiter.TryAttempt((std::uint64_t{1} << 32) | id, qwNow)) return false;
    if (!m_joinLimiter.TryAttempt(dwUserID, qwNow)) return false;
    const auto it = m_connections.find(id);
    return !m_addressJoinLimiter || it == m_connections.end() ||
           m_addressJoinLimiter->TryAttempt(it->second.qwAddress, qwNow);
}

// ---- tables and seats -----------------------------------------------------------------------------

bool CGameServer::IsReclaimable(const CTable& table) const {
    if (!table.bBound) return false;
    if (table.bReleasePending) return false;
    const auto registered = m_rooms.Find(table.Room.dwRoomNumber);
    if (!registered || registered->bFinished) return true;
    // A room that played keeps its table for its members' return (they hold reserved chairs).
    if (table.bStarted || table.dwPlayedCount != 0 || table.GetSittingCount() != 0) return false;
    return std::none_of(m_users.begin(), m_users.end(), [&](const auto& entry) {
        return entry.second.dwJoinRoom == table.Room.dwRoomNumber;
    });
}

WORD CGameServer::TableToOffer(DWORD dwRoomNumber) const {
    // One pass over the players on their way to a table, then one over the tables.
    constexpr BYTE kOtherRoom = 1, kThisRoom = 2;
    std::vector<BYTE> offered(m_tables.size(), 0);
    for (const auto& [dwUserID, other] : m_users) {
        if (other.Connection && other.dwJoinRoom != 0 && other.wJoinTable < offered.size())
            offered[other.wJoinTable] |= other.dwJoinRoom == dwRoomNumber ? kThisRoom : kOtherRoom;
    }
    WORD wAnyFree = INVALID_TABLE, wUnoffered = INVALID_TABLE;
    for (const auto& pTable : m_tables) {
        if (pTable->bBound) continue;
        const WORD wTableID = pTable->GetTableID();
        if (offered[wTableID] & kThisRoom) return wTableID;
        if (wUnoffered == INVALID_TABLE && offered[wTableID] == 0) wUnoffered = wTableID;
        if (wAnyFree == INVALID_TABLE) wAnyFree = wTableID;
    }
    if (wUnoffered != INVALID_TABLE) return wUnoffered;
    if (wAnyFree != INVALID_TABLE) return wAnyFree;
    for (const auto& pTable : m_tables) {
        if (IsReclaimable(*pTable)) return pTable->GetTableID();
    }
    return INVALID_TABLE;
}

CGameServer::CTable* CGameServer::BindTable(const tagRoomInfo& room, WORD wOfferedTableID) {
    CTable* pFree = nullptr;
    if (wOfferedTableID < m_tables.size() && !m_tables[wOfferedTableID]->bBound)
        pFree = m_tables[wOfferedTableID].get();
    for (auto it = m_tables.begin(); pFree == nullptr && it != m_tables.end(); ++it) {
        if (!(*it)->bBound) pFree = it->get();
    }
    // With every table taken, one is taken back from a room its registry entry has finished, or
    // from one that nobody sits at, plays at or is about to sit at.
    for (auto it = m_tables.begin(); pFree == nullptr && it != m_tables.end(); ++it) {
        CTable& table = **it;
        if (!IsReclaimable(table)) continue;
        LvLog("game %u: table %u taken from room %u", GetKindID(), table.GetTableID(), table.Room.dwRoomNumber);
        m_roomTables.erase(table.Room.dwRoomNumber);
        VacateTable(table);
        table.Unbind();
        pFree = &table;
    }
    if (pFree == nullptr) return nullptr;
    pFree->Bind(room);
    pFree->pHandler = m_options.HandlerFactory(room);
    if (!pFree->pHandler) pFree->pHandler = std::make_unique<CDefaultTableHandler>();
    m_roomTables[room.dwRoomNumber] = pFree->GetTableID();
    pFree->pHandler->OnTableCreated(*pFree);
    BroadcastTableStatus(*pFree);
    LvLog("game %u: room %u at table %u", GetKindID(), room.dwRoomNumber, pFree->GetTableID());
    return pFree;
}

CGameServer::CTable* CGameServer::TableOfRoom(DWORD dwRoomNumber) {
    auto it = m_roomTables.find(dwRoomNumber);
    if (it == m_roomTables.end()) return nullptr;
    CTable* pTable = m_tables[it->second].get();
    return pTable->bReleasePending ? nullptr : pTable;
}

CGameServer::CTable* CGameServer::TableOf(const tagServerUser& user) {
    if (user.wTableID >= m_tables.size()) return nullptr;
    CTable* pTable = m_tables[user.wTableID].get();
    if (!pTable->bBound || user.wChairID >= pTable->Chairs.size() ||
        pTable->Chairs[user.wChairID] != user.Account.dwUserID)
        return nullptr;
    return pTable;
}

bool CGameServer::IsChairOffered(DWORD dwRoomNumber, const CTable* pTable, WORD wChairID,
                                 DWORD dwExceptUserID) const {
    const DWORD dwHolder = pTable != nullptr ? pTable->Reserved[wChairID].dwUserID : 0;
    if (dwHolder != 0 && dwHolder != dwExceptUserID) return true;
    return std::any_of(m_users.begin(), m_users.end(), [&](const auto& entry) {
        const tagServerUser& other = entry.second;
        return entry.first != dwExceptUserID && other.Connection && other.dwJoinRoom == dwRoomNumber &&
               other.wJoinChair == wChairID;
    });
}

WORD CGameServer::FreeChairFor(DWORD dwRoomNumber, const CTable* pTable, DWORD dwUserID, WORD wChairs) const {
    // A member who stood up in a room under way gets the same chair back.
    for (WORD wChairID = 0; pTable != nullptr && wChairID < pTable->Reserved.size(); ++wChairID) {
        if (dwUserID != 0 && pTable->Reserved[wChairID].dwUserID == dwUserID) return wChairID;
    }
    for (WORD wChairID = 0; wChairID < wChairs && wChairID < m_wChairCount; ++wChairID) {
        const bool bTaken = pTable != nullptr && pTable->Chairs[wChairID] != 0;
        if (!bTaken && !IsChairOffered(dwRoomNumber, pTable, wChairID, dwUserID)) return wChairID;
    }
    return INVALID_CHAIR;
}

void CGameServer::SeatUser(tagServerUser& user, CTable& table, WORD wChairID) {
    const DWORD dwUserID = user.Account.dwUserID;
    user.dwJoinRoom = 0;
    user.wTableID = table.GetTableID();
    user.wChairID = wChairID;
    user.cbUserStatus = US_SIT;
    user.cbStatusBeforeOffline = US_SIT;
    // Scores are the room's: a member back at a reserved chair finds the score where it was.
    user.lScore = table.Reserved[wChairID].dwUserID == dwUserID ? table.Reserved[wChairID].lScore : 0;
    user.bGameReady = false;
    table.Chairs[wChairID] = dwUserID;
    table.Reserved[wChairID] = {};

    // The newcomer learns who sits there before learning its own seat, so that its game client
    // starts with the whole table; the others learn the newcomer.
    const Bytes enter = WriteUserEnter(EnterDataOf(user));
    for (DWORD dwOther : table.Chairs) {
        tagServerUser* pOther = dwOther != 0 && dwOther != dwUserID ? FindUser(dwOther) : nullptr;
        if (pOther == nullptr) continue;
        if (user.Connection)
            m_endpoint->Send(*user.Connection, GR_USER, SUB_GR_USER_ENTER,
                             WriteUserEnter(EnterDataOf(*pOther)));
        if (pOther->Connection) m_endpoint->Send(*pOther->Connection, GR_USER, SUB_GR_USER_ENTER, enter);
    }
    BroadcastUserStatus(user, table);
    std::u16string notice = u"玩家 " + user.Account.strNickName + u" 进入了房间";
    SendToTable(table, GF_FRAME, SUB_GF_SYSTEM_MESSAGE, WriteSystemMessage(SMT_TABLE_MESSAGE, notice),
                dwUserID);
    LvLog("game %u: %s %u sat down at table %u chair %u (room %u)", GetKindID(), user.bBot ? "bot" : "user",
          dwUserID, table.GetTableID(), wChairID, table.Room.dwRoomNumber);
    table.Handler().OnUserSitDown(wChairID);
    SendSeatRecords(table);
    if (user.bBot) return;
    UpdateAttendance(table);
    // Chairs still empty after the wait go to bots.
    if (m_options.bBots && !table.bStarted && table.dwPlayedCount == 0 &&
        table.GetSittingCount() < table.UsableChairs())
        SetTimer(TimerKey(table.GetTableID(), TimerKind::BotSeating, 0), m_options.dwBotWaitMs);
}

void CGameServer::VacateTable(CTable& table) {
    for (DWORD dwUserID : std::vector<DWORD>(table.Chairs)) {
        tagServerUser* pUser = FindUser(dwUserID);
        if (pUser == nullptr) continue;
        UnseatUser(*pUser, table);
        if (!pUser->Connection) m_users.erase(dwUserID);
    }
}

void CGameServer::UnseatUser(tagServerUser& user, CTable& table) {
    if (user.wChairID < table.Chairs.size() && table.Chairs[user.wChairID] == user.Account.dwUserID)
        table.Chairs[user.wChairID] = 0;
    LvLog("game %u: user %u stood up from table %u chair %u", GetKindID(), user.Account.dwUserID,
          table.GetTableID(), user.wChairID);
    user.wTableID = INVALID_TABLE;
    user.wChairID = INVALID_CHAIR;
    user.cbUserStatus = US_FREE;
    user.cbStatusBeforeOffline = US_FREE;
    BroadcastUserStatus(user, table);
}

void CGameServer::SetUserStatus(tagServerUser& user, BYTE cbUserStatus) {
    user.cbUserStatus = cbUserStatus;
    user.cbStatusBeforeOffline = cbUserStatus;
    if (CTable* pTable = TableOf(user)) BroadcastUserStatus(user, *pTable);
}

tagUserEnterData CGameServer::EnterDataOf(const tagServerUser& user) const {
    tagUserEnterData data;
    data.dwGameID = user.Account.dwGameID;
    data.dwUserID = user.Account.dwUserID;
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
    table.dwUserID = user.Account.dwUserID;
    table.dwGameID = user.Account.dwGameID;
    table.strNickName = user.Account.strNickName;
    table.cbGender = user.Account.cbGender;
    table.cbUserStatus = user.cbUserStatus;
    table.lScore = user.lScore;
    table.bOffline = !user.Connection && !user.bBot;
    table.bBot = user.bBot;
    return table;
}

CGameServer::tagServerUser* CGameServer::FindUser(DWORD dwUserID) {
    auto it = m_users.find(dwUserID);
    return it == m_users.end() ? nullptr : &it->second;
}

bool CGameServer::SendToUser(DWORD dwUserID, WORD wMainCmdID, WORD wSubCmdID, std::span<const BYTE> data) {
    if (dwUserID == 0) return false;
    tagServerUser* pUser = FindUser(dwUserID);
    if (pUser == nullptr) return false;
    if (pUser->bBot) {
        DeliverToBot(*pUser, wMainCmdID, wSubCmdID, data);
        return true;
    }
    if (!pUser->Connection) return false;
    m_endpoint->Send(*pUser->Connection, wMainCmdID, wSubCmdID, data);
    return true;
}

void CGameServer::SendToTable(const CTable& table, WORD wMainCmdID, WORD wSubCmdID,
                              std::span<const BYTE> data, DWORD dwExceptUserID) {
    for (DWORD dwUserID : table.Chairs) {
        if (dwUserID != dwExceptUserID) SendToUser(dwUserID, wMainCmdID, wSubCmdID, data);
    }
}

void CGameServer::SendToAll(WORD wMainCmdID, WORD wSubCmdID, std::span<const BYTE> data) {
    for (const auto& [id, connection] : m_connections) {
        if (connection.dwUserID != 0) m_endpoint->Send(id, wMainCmdID, wSubCmdID, data);
    }
}

void CGameServer::BroadcastUserStatus(const tagServerUser& user, const CTable& table) {
    const Bytes record =
        WriteUserStatus(user.Account.dwUserID, user.wTableID, user.wChairID, user.cbUserStatus);
    SendToTable(table, GR_USER, SUB_GR_USER_STATUS, record);
    // A user who has just left the table hears it too.
    const bool bAtTable =
        std::find(table.Chairs.begin(), table.Chairs.end(), user.Account.dwUserID) != table.Chairs.end();
    if (!bAtTable && user.Connection) m_endpoint->Send(*user.Connection, GR_USER, SUB_GR_USER_STATUS, record);
}

void CGameServer::SendSeatRecords(const CTable& table, const tagServerUser* pOnly) {
    std::vector<tagSeatRecord> seats(m_wChairCount);
    for (WORD wChairID = 0; wChairID < m_wChairCount; ++wChairID) {
        const tagServerUser* pUser = FindUser(table.Chairs[wChairID]);
        if (pUser == nullptr) continue;
        tagSeatRecord& seat = seats[wChairID];
        seat.bOccupied = true;
        seat.strNickName = pUser->Account.strNickName;
        seat.strHeadImgUrl = WideFromUtf8(pUser->Account.strHeadImageUrl);
        seat.cbGender = pUser->Account.cbGender;
        seat.dwUserID = pUser->Account.dwUserID;
        seat.dwGameID = pUser->Account.dwGameID;
        seat.dwClientAddr = pUser->bBot ? 0 : kLoopbackAddress;
        seat.bReady = pUser->cbUserStatus == US_READY;
    }
    const Bytes record = WriteSeatRecords(seats);
    for (DWORD dwUserID : std::vector<DWORD>(table.Chairs)) {
        const tagServerUser* pUser = FindUser(dwUserID);
        if (pUser == nullptr || (pOnly != nullptr && pUser != pOnly) || !(pUser->bGameReady || pUser->bBot))
            continue;
        SendToUser(dwUserID, GF_GAME, SUB_S_USER_INFO, record);
    }
}

// Only the table's own players hear its status: in private rooms nobody looks at other tables, and
// telling every user of the server about every table made each hand cost as much as the whole server.
void CGameServer::BroadcastTableStatus(const CTable& table) {
    SendToTable(table, GR_STATUS, SUB_GR_TABLE_STATUS,
                WriteTableStatus(table.GetTableID(), table.bBound, table.bStarted));
}

}  // namespace backend
