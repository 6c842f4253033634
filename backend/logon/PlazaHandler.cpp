#include "backend/logon/PlazaHandler.h"

#include <algorithm>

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

}  // namespace

CPlazaHandler::CPlazaHandler(const tagLogonSettings& settings, CAccountStore& accounts, CRoomRegistry& rooms,
                             CPlazaSessions& sessions, CServerEndpoint& endpoint)
    : m_settings(settings),
      m_accounts(accounts),
      m_rooms(rooms),
      m_sessions(sessions),
      m_endpoint(endpoint) {}

void CPlazaHandler::OnPlazaLogon(ConnectionId id, std::span<const BYTE> data) {
    // A refused attempt also ends whatever log-on the connection had before.
    auto refuse = [&](DWORD dwCode, std::u16string_view text, const char* pszWhy) {
        m_sessions.Remove(id);
        LvLog("logon: connection %u: plaza log-on refused (%s)", id, pszWhy);
        m_endpoint.Send(id, MDM_MB_LOGON, SUB_MB_PLAZA_FAILURE, MakeResultText(dwCode, text));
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
    const tagGameServerSetting* pServer = ServerOfKind(rules.wKindID);
    if (pServer == nullptr || PlayersOfKind(rules.wKindID) == 0) {
        RoomFailure(id, PLAZA_FAILURE_NO_SERVER, kTextNoServer, "no server for the kind");
        return;
    }
    if (m_rooms.FindRoomOfUser(dwUserID)) {
        RoomFailure(id, PLAZA_FAILURE_IN_ROOM, kTextInRoom, "already in a room");
        return;
    }
    const DWORD dwCost = rules.dwGameCount == 9 ? m_settings.dwCardsFor9Games : m_settings.dwCardsFor18Games;
    if (!m_accounts.TakeRoomCards(dwUserID, dwCost)) {
        RoomFailure(id, PLAZA_FAILURE_ROOM_CARDS, kTextRoomCards, "not enough room cards");
        return;
    }
    auto room = m_rooms.CreateRoom(pServer->wServerID, rules, PlayersOfKind(rules.wKindID), dwUserID, dwCost);
    if (!room) {
        m_accounts.AddRoomCards(dwUserID, dwCost);
        // Between the check above and here only a game server could have seated the user.
        const bool bInRoom = m_rooms.FindRoomOfUser(dwUserID).has_value();
        RoomFailure(id, bInRoom ? PLAZA_FAILURE_IN_ROOM : PLAZA_FAILURE_BUSY,
                    bInRoom ? kTextInRoom : kTextBusy, "room not opened");
        return;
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
        nCount == 0 ? std::vector<tagRoomHistory>{} : m_rooms.HistoryOfUser(dwUserID, nSkip, nCount);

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

const tagGameServerSetting* CPlazaHandler::ServerOfKind(WORD wKindID) const {
    for (const tagGameServerSetting& server : m_settings.GameServers) {
        if (server.wKindID == wKindID && server.wServerID != 0) return &server;
    }
    return nullptr;
}

}  // namespace backend
