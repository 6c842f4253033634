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

// The rooms with the two indexes the operations need: the unfinished room of each (human) member,
// and the finished rooms still kept, oldest first.
struct CRoomRegistry::tagState {
    std::map<DWORD, tagRoomInfo> rooms;
    std::deque<DWORD> finishedOrder;
    std::map<DWORD, DWORD> userRoom;
    std::map<WORD, DWORD> online;
    std::uint64_t qwNextFinishedSeq = 1;

    static tagState From(const tagSharedRooms& shared) {
        tagState state;
        state.rooms = shared.Rooms;
        state.online = shared.Online;
        std::vector<std::pair<std::uint64_t, DWORD>> finished;
        for (const auto& [dwNumber, room] : state.rooms) {
            if (room.bFinished) {
                finished.emplace_back(room.qwFinishedSeq, dwNumber);
                state.qwNextFinishedSeq = std::max(state.qwNextFinishedSeq, room.qwFinishedSeq + 1);
                continue;
            }
            for (DWORD dwUserID : room.Members)
                if (!IsBotUserID(dwUserID)) state.userRoom[dwUserID] = dwNumber;
        }
        std::sort(finished.begin(), finished.end());
        for (const auto& [qwSeq, dwNumber] : finished) state.finishedOrder.push_back(dwNumber);
        return state;
    }
    void To(tagSharedRooms& shared) const {
        shared.Rooms = rooms;
        shared.Online = online;
    }
};

CRoomRegistry::CRoomRegistry()
    : m_pState(std::make_unique<tagState>()),
      m_pPool(std::make_unique<CRoomNumberPool>(std::random_device{}())),
      m_random(std::random_device{}()) {}

CRoomRegistry::CRoomRegistry(std::shared_ptr<IServerStore> shared)
    : m_pShared(std::move(shared)), m_random(std::random_device{}()) {}

CRoomRegistry::~CRoomRegistry() = default;

template <typename Fn>
auto CRoomRegistry::WithState(bool bWrite, Fn fn) const {
    std::lock_guard lock(m_mutex);
    if (!m_pShared) return fn(*m_pState);
    std::optional<decltype(fn(*m_pState))> result;
    m_pShared->UpdateSharedRooms([&](tagSharedRooms& shared) {
        tagState state = tagState::From(shared);
        result.emplace(fn(state));
        if (!bWrite) return false;
        state.To(shared);
        return true;
    });
    return std::move(*result);
}

// A free number: from the pool for the rooms of this process; for shared rooms, a random one that
// no live room holds (the six-digit range is never crowded enough to make that slow).
std::optional<DWORD> CRoomRegistry::DrawNumber(tagState& state) const {
    if (m_pPool) return m_pPool->Draw();
    std::uniform_int_distribution<DWORD> pick(ROOM_NUMBER_MIN, ROOM_NUMBER_MAX);
    auto isFree = [&](DWORD dwNumber) {
        const auto it = state.rooms.find(dwNumber);
        return it == state.rooms.end() || it->second.bFinished;
    };
    for (int i = 0; i < 64; ++i) {
        const DWORD dwNumber = pick(m_random);
        if (isFree(dwNumber)) return dwNumber;
    }
    for (DWORD dwNumber = ROOM_NUMBER_MIN; dwNumber <= ROOM_NUMBER_MAX; ++dwNumber)
        if (isFree(dwNumber)) return dwNumber;
    return std::nullopt;
}

std::optional<tagRoomInfo> CRoomRegistry::CreateRoom(WORD wServerID, const tagRoomRules& rules,
                                                     WORD wMaxPlayers, DWORD dwOwnerID, DWORD dwCardCost) {
    if (wMaxPlayers == 0 || wMaxPlayers > ROOM_MAX_PLAYERS) return std::optional<tagRoomInfo>{};
    return WithState(true, [&](tagState& state) -> std::optional<tagRoomInfo> {
        if (state.userRoom.contains(dwOwnerID)) return std::nullopt;
        const auto number = DrawNumber(state);
        if (!number) return std::nullopt;
        // A finished room that kept the number is forgotten now.
        if (state.rooms.erase(*number) != 0)
            state.finishedOrder.erase(std::remove(state.finishedOrder.begin(), state.finishedOrder.end(), *number),
                                      state.finishedOrder.end());
        tagRoomInfo room;
        room.dwRoomNumber = *number;
        room.wServerID = wServerID;
        room.Rules = rules;
        room.wMaxPlayers = wMaxPlayers;
        room.dwOwnerID = dwOwnerID;
        room.dwCardCost = dwCardCost;
        room.Members.push_back(dwOwnerID);
        room.qwOpenedMs = SteadyMs();
        state.rooms.emplace(*number, room);
        state.userRoom[dwOwnerID] = *number;
        return room;
    });
}

CRoomRegistry::JoinResult CRoomRegistry::JoinRoom(DWORD dwRoomNumber, DWORD dwUserID, tagRoomInfo* pRoom) {
    return WithState(true, [&](tagState& state) {
        auto it = state.rooms.find(dwRoomNumber);
        if (it == state.rooms.end()) return JoinResult::NoSuchRoom;
        tagRoomInfo& room = it->second;
        if (pRoom != nullptr) *pRoom = room;
        if (room.bFinished) return JoinResult::Finished;
        if (std::find(room.Members.begin(), room.Members.end(), dwUserID) != room.Members.end())
            return JoinResult::AlreadyMember;
        if (state.userRoom.contains(dwUserID)) return JoinResult::InOtherRoom;
        if (room.Members.size() >= room.wMaxPlayers) return JoinResult::Full;
        room.Members.push_back(dwUserID);
        state.userRoom[dwUserID] = dwRoomNumber;
        if (pRoom != nullptr) *pRoom = room;
        return JoinResult::Joined;
    });
}

bool CRoomRegistry::LeaveRoom(DWORD dwRoomNumber, DWORD dwUserID) {
    return WithState(true, [&](tagState& state) {
        auto it = state.rooms.find(dwRoomNumber);
        if (it == state.rooms.end() || it->second.bFinished || it->second.dwOwnerID == dwUserID) return false;
        std::vector<DWORD>& members = it->second.Members;
        auto member = std::find(members.begin(), members.end(), dwUserID);
        if (member == members.end()) return false;
        members.erase(member);
        auto seat = state.userRoom.find(dwUserID);
        if (seat != state.userRoom.end() && seat->second == dwRoomNumber) state.userRoom.erase(seat);
        return true;
    });
}

bool CRoomRegistry::AddBot(DWORD dwRoomNumber, DWORD dwBotID) {
    if (!IsBotUserID(dwBotID)) return false;
    return WithState(true, [&](tagState& state) {
        auto it = state.rooms.find(dwRoomNumber);
        if (it == state.rooms.end() || it->second.bFinished) return false;
        tagRoomInfo& room = it->second;
        if (room.Members.size() >= room.wMaxPlayers ||
            std::find(room.Members.begin(), room.Members.end(), dwBotID) != room.Members.end())
            return false;
        room.Members.push_back(dwBotID);
        return true;
    });
}

std::optional<tagRoomInfo> CRoomRegistry::Find(DWORD dwRoomNumber) const {
    return WithState(false, [&](tagState& state) -> std::optional<tagRoomInfo> {
        auto it = state.rooms.find(dwRoomNumber);
        if (it == state.rooms.end()) return std::nullopt;
        return it->second;
    });
}

std::optional<tagRoomInfo> CRoomRegistry::FindRoomOfUser(DWORD dwUserID) const {
    return WithState(false, [&](tagState& state) -> std::optional<tagRoomInfo> {
        auto it = state.userRoom.find(dwUserID);
        if (it == state.userRoom.end()) return std::nullopt;
        return state.rooms.at(it->second);
    });
}

std::vector<tagRoomInfo> CRoomRegistry::LiveRoomsOf(WORD wServerID) const {
    return WithState(false, [&](tagState& state) {
        std::vector<tagRoomInfo> rooms;
        for (const auto& [dwNumber, room] : state.rooms) {
            if (!room.bFinished && room.wServerID == wServerID) rooms.push_back(room);
        }
        return rooms;
    });
}

std::size_t CRoomRegistry::LiveRoomCount() const {
    return WithState(false, [](tagState& state) { return state.rooms.size() - state.finishedOrder.size(); });
}

void CRoomRegistry::ReportOnline(WORD wServerID, DWORD dwCount) {
    WithState(true, [&](tagState& state) {
        state.online[wServerID] = dwCount;
        return true;
    });
}

DWORD CRoomRegistry::CountPlayers(WORD wServerID) const {
    return WithState(false, [&](tagState& state) {
        if (auto reported = state.online.find(wServerID); reported != state.online.end()) return reported->second;
        DWORD dwCount = 0;
        for (const auto& [dwUserID, dwNumber] : state.userRoom) {
            if (state.rooms.at(dwNumber).wServerID == wServerID) ++dwCount;
        }
        return dwCount;
    });
}

bool CRoomRegistry::MarkFinished(DWORD dwRoomNumber) {
    return WithState(true, [&](tagState& state) {
        auto it = state.rooms.find(dwRoomNumber);
        if (it == state.rooms.end() || it->second.bFinished) return false;
        it->second.bFinished = true;
        it->second.qwFinishedSeq = state.qwNextFinishedSeq++;
        for (DWORD dwUserID : it->second.Members) {
            auto seat = state.userRoom.find(dwUserID);
            if (seat != state.userRoom.end() && seat->second == dwRoomNumber) state.userRoom.erase(seat);
        }
        if (m_pPool) m_pPool->Give(dwRoomNumber);
        state.finishedOrder.push_back(dwRoomNumber);
        if (state.finishedOrder.size() > ROOM_FINISHED_KEPT) {
            state.rooms.erase(state.finishedOrder.front());
            state.finishedOrder.pop_front();
        }
        return true;
    });
}

}  // namespace backend
