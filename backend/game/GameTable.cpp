#include "backend/game/GameTable.h"

#include <algorithm>

#include "backend/metrics/ServerMetrics.h"
#include "kernel/LvLog.h"

namespace backend {

CGameServer::CTable::CTable(CGameServer& server, WORD wTableID, std::size_t nThreadOf)
    : nThread(nThreadOf), m_server(server), m_wTableID(wTableID) {
    Seated.assign(m_server.m_wChairCount, nullptr);
    Reserved.assign(m_server.m_wChairCount, {});
}

void CGameServer::CTable::Bind(const tagRoomInfo& room) {
    bBound = true;
    bReleasePending = false;
    bStarted = false;
    cbGameStatus = GAME_STATUS_FREE;
    dwPlayedCount = 0;
    Room = room;
    Seated.assign(m_server.m_wChairCount, nullptr);
    Reserved.assign(m_server.m_wChairCount, {});
}

void CGameServer::CTable::Unbind() {
    // A wake-up asked for already finds nothing to run.
    Timers = {};
    WakeAt.reset();
    pHandler.reset();
    bBound = false;
    bReleasePending = false;
    bStarted = false;
    cbGameStatus = GAME_STATUS_FREE;
    dwPlayedCount = 0;
    Seated.assign(m_server.m_wChairCount, nullptr);
    Reserved.assign(m_server.m_wChairCount, {});
    Room = {};
}

WORD CGameServer::CTable::UsableChairs() const {
    return std::min<WORD>(Room.wMaxPlayers, m_server.m_wChairCount);
}

DWORD CGameServer::CTable::ChairUser(WORD wChairID) const {
    return wChairID < Seated.size() && Seated[wChairID] ? Seated[wChairID]->Account.dwUserID : 0;
}

WORD CGameServer::CTable::ChairOf(DWORD dwUserID) const {
    for (WORD wChairID = 0; wChairID < Seated.size(); ++wChairID) {
        if (dwUserID != 0 && ChairUser(wChairID) == dwUserID) return wChairID;
    }
    return INVALID_CHAIR;
}

bool CGameServer::CTable::Sits(const tagServerUser& user) const {
    const WORD wChairID = user.wChairID;
    return bBound && user.wTableID == m_wTableID && wChairID < Seated.size() && Seated[wChairID].get() == &user;
}

WORD CGameServer::CTable::GetChairCount() const {
    return m_server.m_wChairCount;
}

std::optional<tagTableUser> CGameServer::CTable::GetTableUser(WORD wChairID) const {
    if (wChairID >= Seated.size() || !Seated[wChairID]) return std::nullopt;
    return m_server.TableUserOf(*Seated[wChairID]);
}

WORD CGameServer::CTable::GetSittingCount() const {
    return static_cast<WORD>(std::count_if(Seated.begin(), Seated.end(), [](const UserPtr& p) { return p != nullptr; }));
}

bool CGameServer::CTable::SendTableData(WORD wChairID, WORD wSubCmdID, std::span<const BYTE> data) {
    return SendTo(wChairID, GF_GAME, wSubCmdID, data);
}

bool CGameServer::CTable::SendFrameData(WORD wChairID, WORD wSubCmdID, std::span<const BYTE> data) {
    return SendTo(wChairID, GF_FRAME, wSubCmdID, data);
}

void CGameServer::CTable::SendSeatRecords() {
    m_server.SendSeatRecords(*this);
}

bool CGameServer::CTable::SendGameStatus(WORD wChairID) {
    return SendTo(wChairID, GF_FRAME, SUB_GF_GAME_STATUS, WriteGameStatus(cbGameStatus, false));
}

bool CGameServer::CTable::SendGameScene(WORD wChairID, std::span<const BYTE> data) {
    return SendTo(wChairID, GF_FRAME, SUB_GF_GAME_SCENE, data);
}

bool CGameServer::CTable::SendTableMessage(WORD wChairID, std::u16string_view text) {
    return SendTo(wChairID, GF_FRAME, SUB_GF_SYSTEM_MESSAGE, WriteSystemMessage(SMT_TABLE_MESSAGE, text));
}

bool CGameServer::CTable::StartGame() {
    if (bStarted || GetSittingCount() == 0) return false;
    bStarted = true;
    cbGameStatus = GAME_STATUS_PLAY;
    m_server.KillTimer(*this, TimerKey(TimerKind::BotSeating, 0));
    SetPlayersStatus(US_PLAYING);
    m_server.BroadcastTableStatus(*this);
    LvLog("game %u: table %u (room %u) started", m_server.GetKindID(), m_wTableID, Room.dwRoomNumber);
    return true;
}

bool CGameServer::CTable::ConcludeGame() {
    if (!bStarted) return false;
    bStarted = false;
    cbGameStatus = GAME_STATUS_FREE;
    ++dwPlayedCount;
    metrics::CountHand(m_server.GetKindID());
    m_server.RecordRoomProgress(*this);
    SetPlayersStatus(US_SIT);
    m_server.BroadcastTableStatus(*this);
    LvLog("game %u: table %u (room %u) concluded hand %u", m_server.GetKindID(), m_wTableID, Room.dwRoomNumber,
          dwPlayedCount);
    return true;
}

bool CGameServer::CTable::WriteUserScore(WORD wChairID, SCORE lScore) {
    if (wChairID >= Seated.size() || !Seated[wChairID]) return false;
    tagServerUser& user = *Seated[wChairID];
    user.lScore = lScore;
    m_server.SendToTable(*this, GR_USER, SUB_GR_USER_SCORE,
                         backend::WriteUserScore(user.Account.dwUserID, 0, user.lScore));
    return true;
}

void CGameServer::CTable::FinishRoom() {
    if (!bBound || bReleasePending) return;
    m_server.EndRoomOfTable(*this);
    Timers = {};
    WakeAt.reset();
    bStarted = false;
    cbGameStatus = GAME_STATUS_FREE;
    m_server.VacateTable(*this);
    {
        // Nobody on the way to the room has a chair to come to any more.
        const DirectoryLock directory = m_server.LockDirectory();
        const auto it = m_server.m_joiners.find(Room.dwRoomNumber);
        if (it != m_server.m_joiners.end()) {
            for (DWORD dwUserID : std::vector<DWORD>(it->second)) {
                if (const UserPtr pUser = m_server.FindUser(dwUserID, directory))
                    m_server.ClearJoinOffer(*pUser, directory);
            }
        }
    }
    bReleasePending = true;
    LvLog("game %u: room %u finished after %u hand(s)", m_server.GetKindID(), Room.dwRoomNumber, dwPlayedCount);
}

void CGameServer::CTable::SetTableTimer(DWORD dwTimerID, DWORD dwElapseMs) {
    if (!bBound || bReleasePending) return;
    m_server.SetTimer(*this, TimerKey(TimerKind::Table, dwTimerID), dwElapseMs);
}

void CGameServer::CTable::KillTableTimer(DWORD dwTimerID) {
    m_server.KillTimer(*this, TimerKey(TimerKind::Table, dwTimerID));
}

bool CGameServer::CTable::SendTo(WORD wChairID, WORD wMainCmdID, WORD wSubCmdID, std::span<const BYTE> data) {
    if (wChairID == INVALID_CHAIR) {
        bool bSent = false;
        // A bot answers after its think time, never inside the send: the seats stay as they are.
        for (const UserPtr& pUser : Seated)
            bSent = (pUser && m_server.SendToUser(*pUser, wMainCmdID, wSubCmdID, data)) || bSent;
        return bSent;
    }
    if (wChairID >= Seated.size() || !Seated[wChairID]) return false;
    return m_server.SendToUser(*Seated[wChairID], wMainCmdID, wSubCmdID, data);
}

void CGameServer::CTable::SetPlayersStatus(BYTE cbStatus) {
    for (const UserPtr& pUser : std::vector<UserPtr>(Seated)) {
        if (!pUser) continue;
        // An absent player shows as offline while a game runs, and keeps the new status for the
        // return.
        pUser->cbStatusBeforeOffline = cbStatus;
        const bool bOfflineInGame = !pUser->Connection && !pUser->bBot && cbStatus >= US_PLAYING;
        pUser->cbUserStatus = bOfflineInGame ? US_OFFLINE : cbStatus;
        m_server.BroadcastUserStatus(*pUser, *this);
    }
}

// ---- the scope ----------------------------------------------------------------------------------

CGameServer::CTableScope::CTableScope(CGameServer& server, CTable& table)
    : m_server(server), m_table(table), m_lock(table.Mutex) {
    ++m_table.nScopeDepth;
}

CGameServer::CTableScope::~CTableScope() {
    if (--m_table.nScopeDepth == 0 && m_table.bReleasePending) m_server.ReleaseTable(m_table);
}

}  // namespace backend
