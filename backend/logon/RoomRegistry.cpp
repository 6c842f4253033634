#include "backend/logon/RoomRegistry.h"

#include <algorithm>
#include <chrono>

namespace backend {

namespace {

std::uint64_t SteadyMs() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

}  // namespace

// ---- the number pool -------------------------------------------------------------------------------

// m_numbers[0, m_nFree) are the free numbers, the rest the taken ones; m_slots finds a number's place.

CRoomNumberPool::CRoomNumberPool(std::uint32_t seed) : m_numbers(kRange), m_slots(kRange), m_random(seed) {
    for (std::size_t i = 0; i < kRange; ++i) {
        m_numbers[i] = static_cast<DWORD>(ROOM_NUMBER_MIN + i);
        m_slots[i] = static_cast<DWORD>(i);
    }
}

void CRoomNumberPool::Swap(std::size_t a, std::size_t b) {
    std::swap(m_numbers[a], m_numbers[b]);
    m_slots[m_numbers[a] - ROOM_NUMBER_MIN] = static_cast<DWORD>(a);
    m_slots[m_numbers[b] - ROOM_NUMBER_MIN] = static_cast<DWORD>(b);
}

std::optional<DWORD> CRoomNumberPool::Draw() {
    if (m_nFree == 0) return std::nullopt;
    std::uniform_int_distribution<std::size_t> pick(0, m_nFree - 1);
    const std::size_t i = pick(m_random);
    const DWORD dwNumber = m_numbers[i];
    Swap(i, m_nFree - 1);
    --m_nFree;
    return dwNumber;
}

void CRoomNumberPool::Give(DWORD dwNumber) {
    if (dwNumber < ROOM_NUMBER_MIN || dwNumber > ROOM_NUMBER_MAX) return;
    const std::size_t slot = m_slots[dwNumber - ROOM_NUMBER_MIN];
    if (slot < m_nFree) return;  // free already
    Swap(slot, m_nFree);
    ++m_nFree;
}

bool CRoomNumberPool::Take(DWORD dwNumber) {
    if (dwNumber < ROOM_NUMBER_MIN || dwNumber > ROOM_NUMBER_MAX) return false;
    const std::size_t slot = m_slots[dwNumber - ROOM_NUMBER_MIN];
    if (slot >= m_nFree) return false;  // taken already
    Swap(slot, m_nFree - 1);
    --m_nFree;
    return true;
}

// ---- the registry ----------------------------------------------------------------------------------

CRoomRegistry::CRoomRegistry() : m_pool(std::random_device{}()) {}

bool CRoomRegistry::InUnfinishedRoom(DWORD dwUserID) const {
    return m_userRoom.contains(dwUserID);
}

std::optional<tagRoomInfo> CRoomRegistry::CreateRoom(WORD wServerID, const tagRoomRules& rules,
                                                     WORD wMaxPlayers, DWORD dwOwnerID, DWORD dwCardCost) {
    if (wMaxPlayers == 0 || wMaxPlayers > ROOM_MAX_PLAYERS) return std::nullopt;
    std::lock_guard lock(m_mutex);
    if (InUnfinishedRoom(dwOwnerID)) return std::nullopt;
    const auto number = m_pool.Draw();
    if (!number) return std::nullopt;

    // A finished room that kept the number is forgotten now.
    if (m_rooms.erase(*number) != 0)
        m_finishedOrder.erase(std::remove(m_finishedOrder.begin(), m_finishedOrder.end(), *number),
                              m_finishedOrder.end());
    tagRoomInfo room;
    room.dwRoomNumber = *number;
    room.wServerID = wServerID;
    room.Rules = rules;
    room.wMaxPlayers = wMaxPlayers;
    room.dwOwnerID = dwOwnerID;
    room.dwCardCost = dwCardCost;
    room.Members.push_back(dwOwnerID);
    room.qwOpenedMs = SteadyMs();
    m_rooms.emplace(*number, room);
    m_userRoom[dwOwnerID] = *number;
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

bool CRoomRegistry::LeaveRoom(DWORD dwRoomNumber, DWORD dwUserID) {
    std::lock_guard lock(m_mutex);
    auto it = m_rooms.find(dwRoomNumber);
    if (it == m_rooms.end() || it->second.bFinished || it->second.dwOwnerID == dwUserID) return false;
    std::vector<DWORD>& members = it->second.Members;
    auto member = std::find(members.begin(), members.end(), dwUserID);
    if (member == members.end()) return false;
    members.erase(member);
    auto seat = m_userRoom.find(dwUserID);
    if (seat != m_userRoom.end() && seat->second == dwRoomNumber) m_userRoom.erase(seat);
    return true;
}

bool CRoomRegistry::AddBot(DWORD dwRoomNumber, DWORD dwBotID) {
    if (!IsBotUserID(dwBotID)) return false;
    std::lock_guard lock(m_mutex);
    auto it = m_rooms.find(dwRoomNumber);
    if (it == m_rooms.end() || it->second.bFinished) return false;
    tagRoomInfo& room = it->second;
    if (room.Members.size() >= room.wMaxPlayers ||
        std::find(room.Members.begin(), room.Members.end(), dwBotID) != room.Members.end())
        return false;
    room.Members.push_back(dwBotID);
    return true;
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

std::vector<tagRoomInfo> CRoomRegistry::LiveRoomsOf(WORD wServerID) const {
    std::lock_guard lock(m_mutex);
    std::vector<tagRoomInfo> rooms;
    for (const auto& [dwNumber, room] : m_rooms) {
        if (!room.bFinished && room.wServerID == wServerID) rooms.push_back(room);
    }
    return rooms;
}

std::size_t CRoomRegistry::LiveRoomCount() const {
    std::lock_guard lock(m_mutex);
    return m_rooms.size() - m_finishedOrder.size();
}

void CRoomRegistry::ReportOnline(WORD wServerID, DWORD dwCount) {
    std::lock_guard lock(m_mutex);
    m_online[wServerID] = dwCount;
}

DWORD CRoomRegistry::CountPlayers(WORD wServerID) const {
    std::lock_guard lock(m_mutex);
    if (auto reported = m_online.find(wServerID); reported != m_online.end()) return reported->second;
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
    m_pool.Give(dwRoomNumber);
    m_finishedOrder.push_back(dwRoomNumber);
    if (m_finishedOrder.size() > ROOM_FINISHED_KEPT) {
        m_rooms.erase(m_finishedOrder.front());
        m_finishedOrder.pop_front();
    }
    return true;
}

}  // namespace backend
