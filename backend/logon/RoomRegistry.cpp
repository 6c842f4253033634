#include "backend/logon/RoomRegistry.h"

#include <algorithm>

namespace backend {

namespace {

// Random draws before falling back to a scan for a free number.
constexpr int kNumberDraws = 64;

}  // namespace

CRoomRegistry::CRoomRegistry() : m_random(std::random_device{}()) {}

bool CRoomRegistry::InUnfinishedRoom(DWORD dwUserID) const {
    return m_userRoom.contains(dwUserID);
}

std::optional<tagRoomInfo> CRoomRegistry::CreateRoom(WORD wServerID, const tagRoomRules& rules,
                                                     WORD wMaxPlayers, DWORD dwOwnerID, DWORD dwCardCost) {
    if (wMaxPlayers == 0 || wMaxPlayers > ROOM_MAX_PLAYERS) return std::nullopt;
    std::lock_guard lock(m_mutex);
    if (InUnfinishedRoom(dwOwnerID)) return std::nullopt;

    std::uniform_int_distribution<DWORD> draw(ROOM_NUMBER_MIN, ROOM_NUMBER_MAX);
    DWORD dwNumber = 0;
    for (int i = 0; i < kNumberDraws && dwNumber == 0; ++i) {
        const DWORD dwCandidate = draw(m_random);
        if (!m_rooms.contains(dwCandidate)) dwNumber = dwCandidate;
    }
    if (dwNumber == 0) {
        const DWORD dwStart = draw(m_random);
        constexpr DWORD kRange = ROOM_NUMBER_MAX - ROOM_NUMBER_MIN + 1;
        for (DWORD i = 0; i < kRange && dwNumber == 0; ++i) {
            const DWORD dwCandidate = ROOM_NUMBER_MIN + (dwStart - ROOM_NUMBER_MIN + i) % kRange;
            if (!m_rooms.contains(dwCandidate)) dwNumber = dwCandidate;
        }
    }
    if (dwNumber == 0) return std::nullopt;

    tagRoomInfo room;
    room.dwRoomNumber = dwNumber;
    room.wServerID = wServerID;
    room.Rules = rules;
    room.wMaxPlayers = wMaxPlayers;
    room.dwOwnerID = dwOwnerID;
    room.dwCardCost = dwCardCost;
    room.Members.push_back(dwOwnerID);
    m_rooms.emplace(dwNumber, room);
    m_userRoom[dwOwnerID] = dwNumber;
    return room;
}

CRoomRegistry::JoinResult CRoomRegistry::JoinRoom(DWORD dwRoomNumber, DWORD dwUserID, tagRoomInfo* pRoom) {
    std::lock_guard lock(m_mutex);
    auto it = m_rooms.find(dwRoomNumber);
    if (it == m_rooms.end()) return JoinResult::NoSuchRoom;
    tagRoomInfo& room = it->second;
    if (pRoom != nullptr) *pRoom = room;
    if (room.bFinished) return JoinResult::Finished;
    if (std::find(room.Members.begin(), room.Members.end(), dwUserID) != room.Members.end())
        return JoinResult::AlreadyMember;
    if (InUnfinishedRoom(dwUserID)) return JoinResult::InOtherRoom;
    if (room.Members.size() >= room.wMaxPlayers) return JoinResult::Full;
    room.Members.push_back(dwUserID);
    m_userRoom[dwUserID] = dwRoomNumber;
    if (pRoom != nullptr) *pRoom = room;
    return JoinResult::Joined;
}

std::optional<tagRoomInfo> CRoomRegistry::Find(DWORD dwRoomNumber) const {
    std::lock_guard lock(m_mutex);
    auto it = m_rooms.find(dwRoomNumber);
    if (it == m_rooms.end()) return std::nullopt;
    return it->second;
}

std::optional<tagRoomInfo> CRoomRegistry::FindRoomOfUser(DWORD dwUserID) const {
    std::lock_guard lock(m_mutex);
    auto it = m_userRoom.find(dwUserID);
    if (it == m_userRoom.end()) return std::nullopt;
    return m_rooms.at(it->second);
}

DWORD CRoomRegistry::CountPlayers(WORD wServerID) const {
    std::lock_guard lock(m_mutex);
    DWORD dwCount = 0;
    for (const auto& [dwUserID, dwNumber] : m_userRoom) {
        if (m_rooms.at(dwNumber).wServerID == wServerID) ++dwCount;
    }
    return dwCount;
}

bool CRoomRegistry::MarkFinished(DWORD dwRoomNumber) {
    std::lock_guard lock(m_mutex);
    auto it = m_rooms.find(dwRoomNumber);
    if (it == m_rooms.end() || it->second.bFinished) return false;
    it->second.bFinished = true;
    for (DWORD dwUserID : it->second.Members) {
        auto seat = m_userRoom.find(dwUserID);
        if (seat != m_userRoom.end() && seat->second == dwRoomNumber) m_userRoom.erase(seat);
    }
    return true;
}

bool CRoomRegistry::AppendHistory(const tagRoomHistory& history) {
    std::lock_guard lock(m_mutex);
    if (!m_rooms.contains(history.dwRoomNumber)) return false;
    m_history.push_back(history);
    return true;
}

std::vector<tagRoomHistory> CRoomRegistry::HistoryOfUser(DWORD dwUserID, std::size_t nSkip,
                                                         std::size_t nCount) const {
    std::lock_guard lock(m_mutex);
    std::vector<tagRoomHistory> found;
    for (auto it = m_history.rbegin(); it != m_history.rend() && found.size() < nCount; ++it) {
        if (dwUserID == 0 ||
            std::find(it->dwUserID.begin(), it->dwUserID.end(), dwUserID) == it->dwUserID.end())
            continue;
        if (nSkip > 0) {
            --nSkip;
            continue;
        }
        found.push_back(*it);
    }
    return found;
}

}  // namespace backend
