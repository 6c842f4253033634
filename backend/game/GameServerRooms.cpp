// The life of the rooms a game server plays: a room that nobody is connected to ends after the idle
// time (its table and number are freed, its card given back when no hand was played; a room that
// played nothing waits a shorter time), rooms that were opened but never entered end after that
// shorter time, a room that played a hand leaves its result in the history (its scores are kept
// after every hand, so that a killed server's rooms keep theirs too), and every room ends when the
// server goes away.
#include <algorithm>
#include <chrono>

#include "backend/game/DispatchScope.h"
#include "backend/game/GameServer.h"
#include "backend/game/GameTable.h"
#include "kernel/LvLog.h"

namespace backend {

namespace {

// What the players at the table of a room an operator ended are told.
constexpr std::u16string_view kTextEndedByOperator = u"本房间已被管理员结束。";

std::uint64_t SteadyMs() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

}  // namespace

bool CGameServer::IsAttended(const CTable& table) const {
    for (DWORD dwUserID : table.Chairs) {
        auto it = m_users.find(dwUserID);
        if (it != m_users.end() && it->second.Connection) return true;
    }
    return std::any_of(m_users.begin(), m_users.end(), [&](const auto& entry) {
        return entry.second.Connection && entry.second.dwJoinRoom == table.Room.dwRoomNumber;
    });
}

void CGameServer::UpdateAttendance(CTable& table) {
    if (!table.bBound || table.bReleasePending) return;
    const std::uint64_t qwKey = TimerKey(table.GetTableID(), TimerKind::IdleRoom, 0);
    if (IsAttended(table)) {
        KillTimer(qwKey);
    } else if (!m_timers.IsSet(qwKey)) {
        const DWORD dwWaitMs = IdleTimeOf(table);
        LvLog("game %u: room %u has nobody connected; it ends in %u ms unless somebody comes back", GetKindID(),
              table.Room.dwRoomNumber, dwWaitMs);
        SetTimer(qwKey, dwWaitMs);
    }
}

DWORD CGameServer::IdleTimeOf(const CTable& table) const {
    // Players who drop out of a room under way get the long wait to come back; a room that played
    // nothing gives its card back and frees its table soon.
    return table.bStarted || table.dwPlayedCount != 0 ? m_options.dwIdleRoomMs : m_options.dwUnplayedRoomMs;
}

void CGameServer::OnIdleRoom(CTable& table) {
    if (IsAttended(table)) return;
    LvLog("game %u: room %u ends: nobody connected for %u ms", GetKindID(), table.Room.dwRoomNumber,
          IdleTimeOf(table));
    table.FinishRoom();
}

void CGameServer::SweepUnvisitedRooms() {
    const DWORD dwPeriodMs = std::clamp<DWORD>(m_options.dwUnplayedRoomMs / 4, 20, 15'000);
    SetTimer(TimerKey(INVALID_TABLE, TimerKind::Sweep, 0), dwPeriodMs);
    std::vector<tagRoomInfo> live;
    try {
        live = m_rooms.LiveRoomsOf(GetServerID());
    } catch (const CStoreError& e) {
        LvLog("game %u: the rooms cannot be looked at now: %s", GetKindID(), e.what());
        return;
    }
    StopRoomsEndedElsewhere(live);
    const std::uint64_t qwNow = SteadyMs();
    for (const tagRoomInfo& room : live) {
        if (room.Rules.wKindID != GetKindID() || m_roomTables.contains(room.dwRoomNumber)) continue;
        if (qwNow - std::min(qwNow, room.qwOpenedMs) < m_options.dwUnplayedRoomMs) continue;
        const bool bComing = std::any_of(m_users.begin(), m_users.end(), [&](const auto& entry) {
            return entry.second.dwJoinRoom == room.dwRoomNumber;
        });
        if (!bComing) EndRoomWithCardBack(room, "never visited");
    }
}

void CGameServer::StopRoomsEndedElsewhere(const std::vector<tagRoomInfo>& live) {
    for (auto& pTable : m_tables) {
        CTable& table = *pTable;
        if (!table.bBound || table.bReleasePending) continue;
        const DWORD dwRoomNumber = table.Room.dwRoomNumber;
        if (std::any_of(live.begin(), live.end(), [&](const tagRoomInfo& room) { return room.dwRoomNumber == dwRoomNumber; }))
            continue;
        const auto room = m_rooms.Find(dwRoomNumber);  // live since the look at the rooms?
        if (room && !room->bFinished) continue;
        LvLog("game %u: room %u was ended in the store (by an operator); its table stops", GetKindID(), dwRoomNumber);
        const Bytes record = WriteSystemMessage(SMT_CLOSE_ROOM, kTextEndedByOperator);
        for (DWORD dwUserID : std::vector<DWORD>(table.Chairs))
            SendToUser(dwUserID, GR_SYSTEM, ::SUB_CM_SYSTEM_MESSAGE, record);  // (1000, 1), not the plaza's
        table.FinishRoom();
    }
}

std::vector<tagRoomInfo> CGameServer::LiveRoomsHere() const {
    try {
        return m_rooms.LiveRoomsOf(GetServerID());
    } catch (const CStoreError& e) {
        LvLog("game %u: the rooms cannot be looked at now: %s", GetKindID(), e.what());
        return {};
    }
}

void CGameServer::EndRoomWithCardBack(const tagRoomInfo& room, const char* pszWhy) {
    const auto ended = m_rooms.EndRoom(room.dwRoomNumber);
    if (!ended) return;
    if (ended->Progress.dwPlayedCount > 0)
        LvLog("game %u: room %u ends (%s), its result kept (%u hand(s))", GetKindID(), room.dwRoomNumber, pszWhy,
              ended->Progress.dwPlayedCount);
    else
        LvLog("game %u: room %u ends (%s), %u card(s) back to user %u", GetKindID(), room.dwRoomNumber, pszWhy,
              room.dwCardCost, room.dwOwnerID);
}

void CGameServer::EndRoomsOfEarlierRun() {
    // A server that stops ends its rooms itself; rooms still live under this server's id were left
    // by a run that was killed. What was played lived in that run's memory, so nobody can play them
    // on, and left live they would hold their players (one unfinished room each): each ends with
    // the scores its last hand left, or its card back.
    for (const tagRoomInfo& room : m_rooms.EndRoomsLeftInStore([this](const tagRoomInfo& left) {
             return left.wServerID == GetServerID() && left.Rules.wKindID == GetKindID();
         }))
        LvLog("game %u: room %u, left by an earlier run of this server, ends: %s", GetKindID(), room.dwRoomNumber,
              room.Progress.dwPlayedCount > 0 ? "its result kept" : "its card(s) back");
}

tagRoomProgress CGameServer::ProgressOf(const CTable& table) const {
    tagRoomProgress progress;
    progress.dwPlayedCount = table.dwPlayedCount;
    for (std::size_t i = 0; i < ROOM_MAX_PLAYERS && i < table.Chairs.size(); ++i) {
        SCORE lScore = 0;
        const auto it = m_users.find(table.Chairs[i]);
        if (table.Chairs[i] != 0 && it != m_users.end()) {
            progress.dwUserID[i] = it->second.Account.dwUserID;
            progress.strNickName[i] = it->second.Account.strNickName;
            lScore = it->second.lScore;
        } else if (table.Reserved[i].dwUserID != 0) {
            progress.dwUserID[i] = table.Reserved[i].dwUserID;
            progress.strNickName[i] = table.Reserved[i].strNickName;
            lScore = table.Reserved[i].lScore;
        }
        progress.lScore[i] = static_cast<LONG>(std::clamp<SCORE>(lScore, INT32_MIN, INT32_MAX));
    }
    return progress;
}

void CGameServer::RecordRoomProgress(const CTable& table) {
    if (!m_rooms.RecordProgress(table.Room.dwRoomNumber, ProgressOf(table)))
        LvLog("game %u: room %u was ended elsewhere; its hands go on here, its result was kept then", GetKindID(),
              table.Room.dwRoomNumber);
}

void CGameServer::EndRoomOfTable(const CTable& table) {
    // The result (or the card back) is written in the transaction that ends the room.
    const tagRoomProgress final = ProgressOf(table);
    const auto ended = m_rooms.EndRoom(table.Room.dwRoomNumber, &final);
    if (!ended) return;
    if (final.dwPlayedCount > 0)
        LvLog("game %u: room %u result kept (%u hand(s))", GetKindID(), table.Room.dwRoomNumber, final.dwPlayedCount);
    else if (table.Room.dwCardCost != 0)
        LvLog("game %u: room %u ended before its first hand, %u card(s) back to user %u", GetKindID(),
              table.Room.dwRoomNumber, table.Room.dwCardCost, table.Room.dwOwnerID);
}

void CGameServer::EndRoomsAtShutdown() {
    DispatchScope scope(m_mutex, m_nDispatchDepth, [this] { FinishDispatch(); });
    for (auto& pTable : m_tables) {
        if (pTable->bBound && !pTable->bReleasePending) pTable->FinishRoom();
    }
    for (const tagRoomInfo& room : LiveRoomsHere()) {
        if (room.Rules.wKindID == GetKindID() && !m_roomTables.contains(room.dwRoomNumber))
            EndRoomWithCardBack(room, "the server stops");
    }
}

}  // namespace backend
