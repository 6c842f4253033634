#include "backend/logon/PlazaHandler.h"

#include <algorithm>
#include <chrono>
#include <set>

#include "backend/metrics/ServerMetrics.h"
#include "kernel/LvLog.h"

namespace backend {

namespace {

constexpr std::size_t kNameUnits = 32;
constexpr std::size_t kDigestBytes = 33;
constexpr std::size_t kTimeTextBytes = 20;

constexpr std::u16string_view kTextCredentials = u"用户验证失败，请重新登录。";
constexpr std::u16string_view kTextMalformed = u"请求无效。";
constexpr std::u16string_view kTextNotLoggedOn = u"请先登录。";
constexpr std::u16string_view kTextRoomCards = u"房卡不足。";
constexpr std::u16string_view kTextNoServer = u"该游戏暂未开放。";
constexpr std::u16string_view kTextInRoom = u"您已经在其他房间中。";
constexpr std::u16string_view kTextNoRoom = u"房间不存在。";
constexpr std::u16string_view kTextFinished = u"房间已结束。";
constexpr std::u16string_view kTextFull = u"房间已满。";
constexpr std::u16string_view kTextBusy = u"暂时无法创建房间，请稍后再试。";
constexpr std::u16string_view kTextTooManyJoins = u"加入房间过于频繁，请稍后再试。";
constexpr std::u16string_view kTextTooManyOpens = u"创建房间过于频繁，请稍后再试。";

std::uint64_t SteadyMs() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

}  // namespace

CPlazaHandler::CPlazaHandler(const tagLogonSettings& settings, CAccountStore& accounts, CRoomRegistry& rooms,
                             CPlazaSessions& sessions, CServerEndpoint& endpoint, CSourceLimits* pLimits)
    : m_settings(settings),
      m_accounts(accounts),
      m_rooms(rooms),
      m_sessions(sessions),
      m_endpoint(endpoint),
      m_pLimits(pLimits) {}

void CPlazaHandler::PlazaLogonFailure(ConnectionId id, DWORD dwCode, std::u16string_view text, const char* pszWhy) {
    m_sessions.Remove(id);
    LvLog("logon: connection %u: plaza log-on refused (%s)", id, pszWhy);
    m_endpoint.Send(id, MDM_MB_LOGON, SUB_MB_PLAZA_FAILURE, MakeResultText(dwCode, text));
}

void CPlazaHandler::OnPlazaLogon(ConnectionId id, std::span<const BYTE> data) {
    // A refused attempt also ends whatever log-on the connection had before.
    auto refuse = [&](DWORD dwCode, std::u16string_view text, const char* pszWhy) {
        PlazaLogonFailure(id, dwCode, text, pszWhy);
    };
    if (data.size() != PLAZA_LOGON_REQUEST) {
        refuse(PLAZA_FAILURE_MALFORMED, kTextMalformed, "wrong size");
        return;
    }
    CWireReader reader(data);
    const DWORD dwUserID = reader.Dword();
    reader.Text(kNameUnits);  // the account name adds nothing to the user id and digest
    const std::string digest = reader.Text8(kDigestBytes);
    if (digest.empty() || !m_accounts.CheckDigest(dwUserID, digest)) {
        refuse(PLAZA_FAILURE_CREDENTIALS, kTextCredentials, "unknown user or wrong password");
        return;
    }
    if (const auto account = m_accounts.Find(dwUserID); account && account->bBarred) {
        refuse(PLAZA_FAILURE_BARRED, ACCOUNT_BARRED_TEXT, "the account is barred");
        return;
    }
    m_sessions.Bind(id, dwUserID);
    LvLog("logon: connection %u: user %u logged on to the plaza", id, dwUserID);
    m_endpoint.Send(id, MDM_MB_LOGON, SUB_MB_PLAZA_SUCCESS);
}

void CPlazaHandler::OnRoomRequest(ConnectionId id, WORD wSubCmdID, std::span<const BYTE> data) {
    const auto user = m_sessions.UserOf(id);
    if (!user) {
        RoomFailure(id, PLAZA_FAILURE_NOT_LOGGED_ON, kTextNotLoggedOn, "not logged on to the plaza");
        return;
    }
    switch (wSubCmdID) {
        case SUB_MB_ROOM_CARD:
            OnQueryRoomCard(id, *user, data);
            return;
        case SUB_MB_BUILD_ROOM:
            OnBuildRoom(id, *user, data);
            return;
        case SUB_MB_JOIN_ROOM:
            OnJoinRoom(id, *user, data);
            return;
        case SUB_MB_QUERY_MY_ROOM:
            OnQueryMyRoom(id, *user, data);
            return;
        case SUB_MB_TOTAL_RECORD:
            OnQueryTotalRecord(id, *user, data);
            return;
        default:
            LvLog("logon: connection %u: room request %u ignored", id, wSubCmdID);
            return;
    }
}

void CPlazaHandler::OnTaskRequest(ConnectionId id, WORD wSubCmdID, std::span<const BYTE> data) {
    const auto user = m_sessions.UserOf(id);
    CWireReader reader(data);
    if (wSubCmdID != SUB_MB_TASK_PROGRESS || !user || data.size() != TASK_PROGRESS_REQUEST ||
        reader.Dword() != *user) {
        LvLog("logon: connection %u: task request %u dropped", id, wSubCmdID);
        return;
    }
    // This deployment has no tasks: the progress list is empty.
    m_endpoint.Send(id, MDM_MB_TASK, SUB_MB_TASK_PROGRESS);
}

void CPlazaHandler::OnQueryRoomCard(ConnectionId id, DWORD dwUserID, std::span<const BYTE> data) {
    CWireReader reader(data);
    if (data.size() != ROOM_CARD_REQUEST || reader.Dword() != dwUserID) {
        RoomFailure(id, PLAZA_FAILURE_MALFORMED, kTextMalformed, "bad room-card query");
        return;
    }
    SendRoomCards(id, dwUserID);
}

void CPlazaHandler::OnBuildRoom(ConnectionId id, DWORD dwUserID, std::span<const BYTE> data) {
    CWireReader reader(data);
    tagRoomRules rules;
    rules.wKindID = reader.Word();
    const DWORD dwRequestUser = reader.Dword();
    rules.dwGameCount = reader.Dword();
    rules.dwReserved = reader.Dword();
    rules.dwRule = reader.Dword();
    if (data.size() != BUILD_ROOM_REQUEST || dwRequestUser != dwUserID ||
        (rules.dwGameCount != 9 && rules.dwGameCount != 18) || rules.dwRule > 1) {
        RoomFailure(id, PLAZA_FAILURE_MALFORMED, kTextMalformed, "bad build-room request");
        return;
    }
    if (RefuseIfBarred(id, dwUserID)) return;
    const tagGameServerSetting* pServer = ServerOfKind(rules.wKindID);
    if (pServer == nullptr || PlayersOfKind(rules.wKindID) == 0) {
        RoomFailure(id, PLAZA_FAILURE_NO_SERVER, kTextNoServer, "no server for the kind");
        return;
    }
    if (m_pLimits != nullptr && !m_pLimits->AllowOpen(id, SteadyMs())) {
        RoomFailure(id, PLAZA_FAILURE_TOO_MANY_OPENS, kTextTooManyOpens, "too many rooms opened from its address");
        return;
    }
    const DWORD dwCost = rules.dwGameCount == 9 ? m_settings.dwCardsFor9Games : m_settings.dwCardsFor18Games;
    // The room is written in the transaction that takes its cards: they are never parted.
    CRoomRegistry::OpenFailure why = CRoomRegistry::OpenFailure::NoNumber;
    const auto room =
        m_rooms.CreateRoom(pServer->wServerID, rules, PlayersOfKind(rules.wKindID), dwUserID, dwCost, &why);
    if (!room) {
        switch (why) {
            case CRoomRegistry::OpenFailure::InOtherRoom:
                RoomFailure(id, PLAZA_FAILURE_IN_ROOM, kTextInRoom, "already in a room");
                return;
            case CRoomRegistry::OpenFailure::NoCards:
                RoomFailure(id, PLAZA_FAILURE_ROOM_CARDS, kTextRoomCards, "not enough room cards");
                return;
            case CRoomRegistry::OpenFailure::NoNumber:
                RoomFailure(id, PLAZA_FAILURE_BUSY, kTextBusy, "no room number free");
                return;
        }
    }
    LvLog("logon: connection %u: user %u opened room %u (kind %u, %u games, rule %u, %u cards)", id, dwUserID,
          room->dwRoomNumber, rules.wKindID, rules.dwGameCount, rules.dwRule, dwCost);
    SendRoomEntry(id, SUB_MB_BUILD_ROOM, *room);
    // The lobby shows what is left at once.
    SendRoomCards(id, dwUserID);
}

void CPlazaHandler::OnJoinRoom(ConnectionId id, DWORD dwUserID, std::span<const BYTE> data) {
    CWireReader reader(data);
    const DWORD dwRequestUser = reader.Dword();
    const DWORD dwRoomNumber = reader.Dword();
    if (data.size() != JOIN_ROOM_REQUEST || dwRequestUser != dwUserID) {
        RoomFailure(id, PLAZA_FAILURE_MALFORMED, kTextMalformed, "bad join-room request");
        return;
    }
    if (!AllowJoinAttempt(id, dwUserID)) {
        RoomFailure(id, PLAZA_FAILURE_TOO_MANY_JOINS, kTextTooManyJoins, "too many join attempts");
        return;
    }
    if (RefuseIfBarred(id, dwUserID)) return;
    if (dwRoomNumber < ROOM_NUMBER_MIN || dwRoomNumber > ROOM_NUMBER_MAX) {
        RoomFailure(id, PLAZA_FAILURE_NO_ROOM, kTextNoRoom, "room number out of range");
        return;
    }
    tagRoomInfo room;
    switch (m_rooms.JoinRoom(dwRoomNumber, dwUserID, &room)) {
        case CRoomRegistry::JoinResult::Joined:
        case CRoomRegistry::JoinResult::AlreadyMember:
            LvLog("logon: connection %u: user %u joined room %u", id, dwUserID, dwRoomNumber);
            SendRoomEntry(id, SUB_MB_JOIN_ROOM, room);
            return;
        case CRoomRegistry::JoinResult::NoSuchRoom:
            RoomFailure(id, PLAZA_FAILURE_NO_ROOM, kTextNoRoom, "no such room");
            return;
        case CRoomRegistry::JoinResult::Finished:
            RoomFailure(id, PLAZA_FAILURE_ROOM_FINISHED, kTextFinished, "room finished");
            return;
        case CRoomRegistry::JoinResult::Full:
            RoomFailure(id, PLAZA_FAILURE_ROOM_FULL, kTextFull, "room full");
            return;
        case CRoomRegistry::JoinResult::InOtherRoom:
            RoomFailure(id, PLAZA_FAILURE_IN_ROOM, kTextInRoom, "already in another room");
            return;
    }
}

void CPlazaHandler::OnQueryMyRoom(ConnectionId id, DWORD dwUserID, std::span<const BYTE> data) {
    CWireReader reader(data);
    const DWORD dwRequestUser = reader.Dword();
    const BYTE cbOperation = reader.Byte();
    if (data.size() != QUERY_MY_ROOM_REQUEST || dwRequestUser != dwUserID) {
        RoomFailure(id, PLAZA_FAILURE_MALFORMED, kTextMalformed, "bad my-room query");
        return;
    }
    // The operation (1 create, 2 join, 3 resume check) is only echoed: the lobby acts on it.
    const auto room = m_rooms.FindRoomOfUser(dwUserID);
    CWireWriter writer;
    writer.Byte(cbOperation);
    writer.Word(room ? room->wServerID : 0);
    writer.Dword(room ? room->dwRoomNumber : 0);
    m_endpoint.Send(id, MDM_MB_ROOM, SUB_MB_QUERY_MY_ROOM, writer.Data());
}

void CPlazaHandler::OnQueryTotalRecord(ConnectionId id, DWORD dwUserID, std::span<const BYTE> data) {
    CWireReader reader(data);
    const DWORD dwRequestUser = reader.Dword();
    const LONG lPage = reader.Long();
    const LONG lPageSize = reader.Long();
    if (data.size() != TOTAL_RECORD_REQUEST || dwRequestUser != dwUserID) {
        RoomFailure(id, PLAZA_FAILURE_MALFORMED, kTextMalformed, "bad history query");
        return;
    }
    // The lobby asks for page 1 of 20: pages count from 1; what is outside the range asks for nothing.
    const std::size_t nCount = lPageSize <= 0 ? 0 : std::min<std::size_t>(lPageSize, HISTORY_MAX_QUERY);
    const std::size_t nSkip = lPage <= 1 ? 0 : static_cast<std::size_t>(lPage - 1) * nCount;
    const auto history =
        nCount == 0 ? std::vector<tagRoomHistory>{} : m_accounts.RoomHistoryOfUser(dwUserID, nSkip, nCount);

    std::vector<OutPacket> packets;
    for (std::size_t first = 0; first < history.size(); first += HISTORY_RECORDS_PER_PACKET) {
        Bytes records;
        const std::size_t last = std::min(history.size(), first + HISTORY_RECORDS_PER_PACKET);
        for (std::size_t i = first; i < last; ++i) {
            Bytes record = MakeTotalRecord(history[i]);
            records.insert(records.end(), record.begin(), record.end());
        }
        packets.push_back({MDM_MB_ROOM, SUB_MB_TOTAL_RECORD, std::move(records)});
    }
    packets.push_back({MDM_MB_ROOM, SUB_MB_TOTAL_RECORD, {}});  // the end of the history
    LvLog("logon: connection %u: user %u history, %zu rooms", id, dwUserID, history.size());
    m_endpoint.SendBatch(id, std::move(packets));
}

Bytes CPlazaHandler::MakeTotalRecord(const tagRoomHistory& history) {
    CWireWriter writer;
    writer.Dword(history.dwRoomNumber);
    writer.Word(history.wKindID);
    writer.Word(static_cast<WORD>(history.dwGameCount));
    for (const std::u16string& name : history.strNickName)
        writer.Text(name, kNameUnits);
    for (DWORD dwUserID : history.dwUserID)
        writer.Dword(dwUserID);
    writer.Zero(320 - ROOM_MAX_PLAYERS * sizeof(DWORD));
    for (LONG lScore : history.lScore)
        writer.Long(lScore);
    writer.Zero(20);
    writer.Text8(history.strTime, kTimeTextBytes);
    return writer.Take();
}

void CPlazaHandler::SendRoomCards(ConnectionId id, DWORD dwUserID) {
    const auto account = m_accounts.Find(dwUserID);
    CWireWriter writer;
    writer.Dword(dwUserID);
    writer.Dword(account ? account->dwRoomCards : 0);
    m_endpoint.Send(id, MDM_MB_ROOM, SUB_MB_ROOM_CARD, writer.Data());
}

void CPlazaHandler::SendRoomEntry(ConnectionId id, WORD wSubCmdID, const tagRoomInfo& room) {
    CWireWriter writer;
    writer.Word(room.wServerID);
    writer.Dword(room.dwRoomNumber);
    m_endpoint.Send(id, MDM_MB_ROOM, wSubCmdID, writer.Data());
}

void CPlazaHandler::RoomFailure(ConnectionId id, LONG lCode, std::u16string_view text, const char* pszWhy) {
    LvLog("logon: connection %u: room request refused (%s)", id, pszWhy);
    m_endpoint.Send(id, MDM_MB_ROOM, SUB_MB_ROOM_FAILURE, MakeRoomFailure(lCode, text));
}

bool CPlazaHandler::RefuseIfBarred(ConnectionId id, DWORD dwUserID) {
    const auto account = m_accounts.Find(dwUserID);
    if (!account || !account->bBarred) return false;
    RoomFailure(id, PLAZA_FAILURE_BARRED, ACCOUNT_BARRED_TEXT, "the account is barred");
    return true;
}

bool CPlazaHandler::AllowJoinAttempt(ConnectionId id, DWORD dwUserID) {
    const std::uint64_t qwNow = SteadyMs();
    std::lock_guard lock(m_limitMutex);
    // Connections and accounts share one limiter under keys that cannot meet.
    const std::uint64_t qwConnection = (std::uint64_t{1} << 32) | id;
    if (!m_joinLimiter.TryAttempt(qwConnection, qwNow) || !m_joinLimiter.TryAttempt(dwUserID, qwNow)) {
        metrics::CountRefusal(metrics::Role::Logon, metrics::Refusal::JoinsConnection);
        return false;
    }
    // Throwaway accounts on fresh connections still share their address.
    return m_pLimits == nullptr || m_pLimits->AllowJoin(id, qwNow);
}

void CPlazaHandler::OnServerListRequest(ConnectionId id, WORD wSubCmdID, std::span<const BYTE> data) {
    if (!m_sessions.UserOf(id)) {
        LvLog("logon: connection %u: online count (2,%u) before the plaza log-on, dropped", id, wSubCmdID);
        return;
    }
    CWireReader reader(data);
    // The servers asked about, each once: the reply never grows past the list.
    std::vector<const tagGameServerSetting*> servers;
    auto add = [&](const tagGameServerSetting& server) {
        if (std::find(servers.begin(), servers.end(), &server) == servers.end()) servers.push_back(&server);
    };
    if (wSubCmdID == SUB_MB_GET_ONLINE) {
        const WORD wCount = reader.Word();
        if (wCount > ONLINE_QUERY_MAX_SERVERS || data.size() != 2 + 2 * std::size_t{wCount}) {
            LvLog("logon: connection %u: online count by server of %zu bytes refused", id, data.size());
            return;
        }
        for (WORD i = 0; i < wCount; ++i) {
            const WORD wServerID = reader.Word();
            for (const tagGameServerSetting& server : m_settings.GameServers) {
                if (server.wServerID == wServerID && wServerID != 0) add(server);
            }
        }
    } else if (wSubCmdID == SUB_MB_GET_KIND_ONLINE) {
        reader.Dword();  // the client's reply number 13, which names no one here
        reader.Byte();
        const WORD wKindID = reader.Word();
        if (data.size() != ONLINE_KIND_REQUEST) {
            LvLog("logon: connection %u: online count by kind of %zu bytes refused", id, data.size());
            return;
        }
        for (const tagGameServerSetting& server : m_settings.GameServers) {
            if (server.wServerID != 0 && (wKindID == 0 || server.wKindID == wKindID)) add(server);
        }
    } else {
        LvLog("logon: connection %u: server-list request %u ignored", id, wSubCmdID);
        return;
    }

    CWireWriter kinds, counts;
    std::vector<std::pair<WORD, DWORD>> kindTotals;
    counts.Word(static_cast<WORD>(servers.size()));
    for (const tagGameServerSetting* pServer : servers) {
        const DWORD dwOnline = m_rooms.CountPlayers(pServer->wServerID);
        counts.Word(pServer->wServerID);
        counts.Dword(dwOnline);
        auto kind = std::find_if(kindTotals.begin(), kindTotals.end(),
                                 [&](const auto& entry) { return entry.first == pServer->wKindID; });
        if (kind == kindTotals.end())
            kindTotals.emplace_back(pServer->wKindID, dwOnline);
        else
            kind->second += dwOnline;
    }
    std::vector<OutPacket> packets;
    if (wSubCmdID == SUB_MB_GET_KIND_ONLINE) {
        kinds.Word(static_cast<WORD>(kindTotals.size()));
        for (const auto& [wKindID, dwOnline] : kindTotals) {
            kinds.Word(wKindID);
            kinds.Dword(dwOnline);
        }
        packets.push_back({MDM_MB_SERVER_LIST, SUB_MB_KIND_ONLINE, kinds.Take()});
    }
    packets.push_back({MDM_MB_SERVER_LIST, SUB_MB_SERVER_ONLINE, counts.Take()});
    m_endpoint.SendBatch(id, std::move(packets));
}

// The listed server of the kind with the fewest live rooms, so that servers of one kind share them;
// the room about to open is counted as its.
const tagGameServerSetting* CPlazaHandler::ServerOfKind(WORD wKindID) {
    constexpr std::uint64_t kCountEveryMs = 1000;
    std::lock_guard lock(m_countMutex);
    const std::uint64_t qwNow = SteadyMs();
    if (!m_qwCountedMs || qwNow - *m_qwCountedMs >= kCountEveryMs) {
        m_liveRooms = m_rooms.LiveRoomCounts();
        m_qwCountedMs = qwNow;
    }
    const tagGameServerSetting* pBest = nullptr;
    std::size_t nBestRooms = 0;
    for (const tagGameServerSetting& server : m_settings.GameServers) {
        if (server.wKindID != wKindID || server.wServerID == 0) continue;
        const auto counted = m_liveRooms.find(server.wServerID);
        const std::size_t nRooms = counted == m_liveRooms.end() ? 0 : counted->second;
        if (pBest == nullptr || nRooms < nBestRooms) {
            pBest = &server;
            nBestRooms = nRooms;
        }
    }
    if (pBest != nullptr) ++m_liveRooms[pBest->wServerID];
    return pBest;
}

}  // namespace backend
