#include "backend/game/GameTable.h"

#include <algorithm>

#include "backend/metrics/ServerMetrics.h"
#include "kernel/LvLog.h"

namespace backend {

CGameServer::CTable::CTable(CGameServer& server, WORD wTableID) : m_server(server), m_wTableID(wTableID) {
    Chairs.assign(m_server.m_wChairCount, 0);
    Reserved.assign(m_server.m_wChairCount, {});
}

void CGameServer::CTable::Bind(const tagRoomInfo& room) {
    bBound = true;
    bReleasePending = false;
    bStarted = false;
    cbGameStatus = GAME_STATUS_FREE;
    dwPlayedCount = 0;
    Room = room;
    Chairs.assign(m_server.m_wChairCount, 0);
    Reserved.assign(m_server.m_wChairCount, {});
}

void CGameServer::CTable::Unbind() {
    m_server.KillTableTimers(m_wTableID);
    pHandler.reset();
    bBound = false;
    bReleasePending = false;
    bStarted = false;
    cbGameStatus = GAME_STATUS_FREE;
    dwPlayedCount = 0;
    Chairs.assign(m_server.m_wChairCount, 0);
    Reserved.assign(m_server.m_wChairCount, {});
    Room = {};
}

WORD CGameServer::CTable::UsableChairs() const {
    return std::min<WORD>(Room.wMaxPlayers, m_server.m_wChairCount);
}

WORD CGameServer::CTable::GetChairCount() const {
    return m_server.m_wChairCount;
}

std::optional<tagTableUser> CGameServer::CTable::GetTableUser(WORD wChairID) const {
    std::lock_guard lock(m_server.m_mutex);
    if (wChairID >= Chairs.size() || Chairs[wChairID] == 0) return std::nullopt;
    const tagServerUser* pUser = m_server.FindUser(Chairs[wChairID]);
    if (pUser == nullptr) return std::nullopt;
    return m_server.TableUserOf(*pUser);
}

WORD CGameServer::CTable::GetSittingCount() const {
    return static_cast<WORD>(std::count_if(Chairs.begin(), Chairs.end(), [](DWORD id) { return id != 0; }));
}

bool CGameServer::CTable::SendTableData(WORD wChairID, WORD wSubCmdID, std::span<const BYTE> data) {
    return SendTo(wChairID, GF_GAME, wSubCmdID, data);
}

bool CGameServer::CTable::SendFrameData(WORD wChairID, WORD wSubCmdID, std::span<const BYTE> data) {
    return SendTo(wChairID, GF_FRAME, wSubCmdID, data);
}

void CGameServer::CTable::SendSeatRecords() {
    std::lock_guard lock(m_server.m_mutex);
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
    std::lock_guard lock(m_server.m_mutex);
    if (bStarted || GetSittingCount() == 0) return false;
    bStarted = true;
    cbGameStatus = GAME_STATUS_PLAY;
    m_server.KillTimer(TimerKey(m_wTableID, TimerKind::BotSeating, 0));
    SetPlayersStatus(US_PLAYING);
    m_server.BroadcastTableStatus(*this);
    LvLog("game %u: table %u (room %u) started", m_server.GetKindID(), m_wTableID, Room.dwRoomNumber);
    return true;
}

bool CGameServer::CTable::ConcludeGame() {
    std::lock_guard lock(m_server.m_mutex);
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
    std::lock_guard lock(m_server.m_mutex);
    if (wChairID >= Chairs.size() || Chairs[wChairID] == 0) return false;
    tagServerUser* pUser = m_server.FindUser(Chairs[wChairID]);
    if (pUser == nullptr) return false;
    pUser->lScore = lScore;
    m_server.SendToTable(*this, GR_USER, SUB_GR_USER_SCORE,
                         backend::WriteUserScore(pUser->Account.dwUserID, 0, pUser->lScore));
    return true;
}

void CGameServer::CTable::FinishRoom() {
    std::lock_guard lock(m_server.m_mutex);
    if (!bBound || bReleasePending) return;
    m_server.EndRoomOfTable(*this);
    m_server.KillTableTimers(m_wTableID);
    bStarted = false;
    cbGameStatus = GAME_STATUS_FREE;
    m_server.VacateTable(*this);
    for (auto& [dwUserID, user] : m_server.m_users) {
        if (user.dwJoinRoom == Room.dwRoomNumber) user.dwJoinRoom = 0;
    }
    bReleasePending = true;
    LvLog("game %u: room %u finished after %u hand(s)", m_server.GetKindID(), Room.dwRoomNumber, dwPlayedCount);
}

void CGameServer::CTable::SetTableTimer(DWORD dwTimerID, DWORD dwElapseMs) {
    std::lock_guard lock(m_server.m_mutex);
    if (!bBound || bReleasePending) return;
    m_server.SetTimer(TimerKey(m_wTableID, TimerKind::Table, dwTimerID), dwElapseMs);
}

void CGameServer::CTable::KillTableTimer(DWORD dwTimerID) {
    std::lock_guard lock(m_server.m_mutex);
    m_server.KillTimer(TimerKey(m_wTableID, TimerKind::Table, dwTimerID));
}

bool CGameServer::CTable::SendTo(WORD wChairID, WORD wMainCmdID, WORD wSubCmdID, std::span<const BYTE> data) {
    std::lock_guard lock(m_server.m_mutex);
    if (wChairID == INVALID_CHAIR) {
        bool bSent = false;
        for (DWORD dwUserID : std::vector<DWORD>(Chairs))
            bSent = m_server.SendToUser(dwUserID, wMainCmdID, wSubCmdID, data) || bSent;
        return bSent;
    }
    if (wChairID >= Chairs.size()) return false;
    return m_server.SendToUser(Chairs[wChairID], wMainCmdID, wSubCmdID, data);
}

void CGameServer::CTable::SetPlayersStatus(BYTE cbStatus) {
    for (DWORD dwUserID : Chairs) {
        tagServerUser* pUser = m_server.FindUser(dwUserID);
        if (pUser == nullptr) continue;
        // An absent player shows as offline while a game runs, and keeps the new status for the
        // return.
        pUser->cbStatusBeforeOffline = cbStatus;
        const bool bOfflineInGame = !pUser->Connection && !pUser->bBot && cbStatus >= US_PLAYING;
        pUser->cbUserStatus = bOfflineInGame ? US_OFFLINE : cbStatus;
        m_server.BroadcastUserStatus(*pUser, *this);
    }
}

}  // namespace backend
