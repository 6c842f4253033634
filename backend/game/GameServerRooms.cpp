// The life of the rooms a game server plays: a room that nobody is connected to ends after the idle
// time (its table and number are freed, its card given back when no hand was played; a room that
// played nothing waits a shorter time), rooms that were opened but never entered end after that
// shorter time, a room that played a hand leaves its result in the history (its scores are kept
// after every hand, so that a killed server's rooms keep theirs too), and every room ends when the
// server goes away.
#include <algorithm>
#include <chrono>
#include <unordered_set>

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
    const bool bConnectedHere = std::any_of(table.Seated.begin(), table.Seated.end(), [](const UserPtr& pUser) {
        return pUser && pUser->Connection;
    });
    if (bConnectedHere) return true;
    const DirectoryLock directory = LockDirectory();
    return m_joiners.contains(table.Room.dwRoomNumber);
}

void CGameServer::UpdateAttendance(CTable& table) {
    if (!table.bBound || table.bReleasePending) return;
    const std::uint64_t qwKey = TimerKey(TimerKind::IdleRoom, 0);
    if (IsAttended(table)) {
        KillTimer(table, qwKey);
    } else if (!table.Timers.IsSet(qwKey)) {
        const DWORD dwWaitMs = IdleTimeOf(table);
        LvLog("game %u: room %u has nobody connected; it ends in %u ms unless somebody comes back", GetKindID(),
              table.Room.dwRoomNumber, dwWaitMs);
        SetTimer(table, qwKey, dwWaitMs);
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

void CGameServer::SweepRooms() {
    std::vector<tagRoomInfo> live;
    try {
        live = m_rooms.LiveRoomsOf(GetServerID());
    } catch (const CStoreError& e) {
        LvLog("game %u: the rooms cannot be looked at now: %s", GetKindID(), e.what());
        return;
    }
    try {
        StopRoomsEndedElsewhere(live);
        EndUnvisitedRooms(live);
    } catch (const std::exception& e) {
        // A store that cannot be read, say: the next sweep looks again.
        LvLog("game %u: the rooms were not swept: %s", GetKindID(), e.what());
    }
}

void CGameServer::StopRoomsEndedElsewhere(const std::vector<tagRoomInfo>& live) {
    std::unordered_set<DWORD> liveNumbers;
    for (const tagRoomInfo& room : live) liveNumbers.insert(room.dwRoomNumber);
    std::vector<DWORD> gone;
    {
        const DirectoryLock directory = LockDirectory();
        for (const auto& [dwRoomNumber, wTableID] : m_roomTables)
            if (!liveNumbers.contains(dwRoomNumber)) gone.push_back(dwRoomNumber);
    }
    for (const DWORD dwRoomNumber : gone) {
        const auto room = m_rooms.Find(dwRoomNumber);  // opened since the look at the rooms?
        if (room && !room->bFinished) continue;
        std::optional<CTableScope> scope;
        CTable* pTable = LockTableOfRoom(dwRoomNumber, scope);
        if (pTable == nullptr) continue;
        LvLog("game %u: room %u was ended in the store (by an operator); its table stops", GetKindID(), dwRoomNumber);
        const Bytes record = WriteSystemMessage(SMT_CLOSE_ROOM, kTextEndedByOperator);
        for (const UserPtr& pUser : std::vector<UserPtr>(pTable->Seated))
            if (pUser && !pUser->bBot) SendToUser(*pUser, GR_SYSTEM, ::SUB_CM_SYSTEM_MESSAGE, record);  // (1000, 1)
        pTable->FinishRoom();
    }
}

void CGameServer::EndUnvisitedRooms(const std::vector<tagRoomInfo>& live) {
    const std::uint64_t qwNow = SteadyMs();
    for (const tagRoomInfo& room : live) {
        if (room.Rules.wKindID != GetKindID()) continue;
        if (qwNow - std::min(qwNow, room.qwOpenedMs) < m_options.dwUnplayedRoomMs) continue;
        bool bHere = false;
        {
            const DirectoryLock directory = LockDirectory();
            bHere = m_roomTables.contains(room.dwRoomNumber) || m_joiners.contains(room.dwRoomNumber);
        }
        if (!bHere) EndRoomWithCardBack(room, "never visited");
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
    for (std::size_t i = 0; i < ROOM_MAX_PLAYERS && i < table.Seated.size(); ++i) {
        SCORE lScore = 0;
        if (const tagServerUser* pUser = table.Seated[i].get()) {
            progress.dwUserID[i] = pUser->dwUserID;
            progress.strNickName[i] = pUser->Account.strNickName;
            lScore = pUser->lScore;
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
    for (auto& pTable : m_tables) {
        CTableScope scope(*this, *pTable);
        if (pTable->bBound && !pTable->bReleasePending) pTable->FinishRoom();
    }
    for (const tagRoomInfo& room : LiveRoomsHere()) {
        bool bAtTable = false;
        {
            const DirectoryLock directory = LockDirectory();
            bAtTable = m_roomTables.contains(room.dwRoomNumber);
        }
        if (room.Rules.wKindID == GetKindID() && !bAtTable) EndRoomWithCardBack(room, "the server stops");
    }
}

}  // namespace backend
