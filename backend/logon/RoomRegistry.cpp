#include "backend/logon/RoomRegistry.h"

#include <algorithm>
#include <chrono>
#include <ctime>

#include "kernel/LvLog.h"

namespace backend {

namespace {

std::uint64_t SteadyMs() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

// "YYYY-MM-DD HH:MM:SS" in local time, as the history screen shows it.
std::string LocalTimeText() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char szText[24] = {};
    std::strftime(szText, sizeof(szText), "%Y-%m-%d %H:%M:%S", &local);
    return szText;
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

// The rooms with the indexes the operations need: the unfinished room of each (human) member, the
// owners whose room is being written, and the finished rooms still kept, oldest first.
struct CRoomRegistry::tagState {
    std::map<DWORD, tagRoomInfo> rooms;
    std::deque<DWORD> finishedOrder;
    std::map<DWORD, DWORD> userRoom;
    std::set<DWORD> openingOwners;
    std::map<WORD, DWORD> online;
    std::uint64_t qwNextFinishedSeq = 1;

    bool InRoom(DWORD dwUserID) const { return userRoom.contains(dwUserID) || openingOwners.contains(dwUserID); }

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

CRoomRegistry::CRoomRegistry(std::shared_ptr<IServerStore> store, RoomsLive live)
    : m_pStore(std::move(store)), m_live(live), m_random(std::random_device{}()) {
    if (m_live == RoomsLive::InTheStore) return;
    m_pState = std::make_unique<tagState>();
    m_pPool = std::make_unique<CRoomNumberPool>(std::random_device{}());
    // The numbers of rows still live in the store (an earlier run's, until they are ended) are not
    // drawn again, so that no new room's row replaces one.
    try {
        m_pStore->UpdateSharedRooms([&](tagSharedRooms& shared, tagRoomEffects&) {
            for (const auto& [dwNumber, room] : shared.Rooms)
                if (!room.bFinished) m_pPool->Take(dwNumber);
            return false;
        });
    } catch (const CStoreError& e) {
        LvLog("rooms: the rooms left in the store cannot be read: %s", e.what());
    }
}

CRoomRegistry::~CRoomRegistry() = default;

template <typename Fn>
auto CRoomRegistry::WithState(bool bWrite, Fn fn) const {
    std::lock_guard lock(m_mutex);
    if (!InStore()) return fn(*m_pState);
    std::optional<decltype(fn(*m_pState))> result;
    m_pStore->UpdateSharedRooms([&](tagSharedRooms& shared, tagRoomEffects&) {
        tagState state = tagState::From(shared);
        result.emplace(fn(state));
        if (!bWrite) return false;
        state.To(shared);
        return true;
    });
    return std::move(*result);
}

// A free number: from the pool for the rooms of this process; for rooms in the store, a random one
// that no live room holds (the six-digit range is never crowded enough to make that slow).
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
                                                     WORD wMaxPlayers, DWORD dwOwnerID, DWORD dwCardCost,
                                                     OpenFailure* pWhy) {
    OpenFailure why = OpenFailure::NoNumber;
    auto fail = [&](OpenFailure failure) {
        if (pWhy != nullptr) *pWhy = failure;
        return std::optional<tagRoomInfo>{};
    };
    if (wMaxPlayers == 0 || wMaxPlayers > ROOM_MAX_PLAYERS) return fail(OpenFailure::NoNumber);
    tagRoomInfo room;
    room.wServerID = wServerID;
    room.Rules = rules;
    room.wMaxPlayers = wMaxPlayers;
    room.dwOwnerID = dwOwnerID;
    room.dwCardCost = dwCardCost;
    room.Members.push_back(dwOwnerID);
    room.qwOpenedMs = SteadyMs();
    tagRoomEffects payment;
    payment.dwPayerID = dwOwnerID;
    payment.dwPayment = dwCardCost;

    // A room for a new number, with a finished room that kept the number forgotten now.
    auto place = [&](tagState& state, DWORD dwNumber) {
        if (state.rooms.erase(dwNumber) != 0)
            state.finishedOrder.erase(std::remove(state.finishedOrder.begin(), state.finishedOrder.end(), dwNumber),
                                      state.finishedOrder.end());
        room.dwRoomNumber = dwNumber;
        state.rooms.emplace(dwNumber, room);
        state.userRoom[dwOwnerID] = dwNumber;
    };

    if (InStore()) {
        std::lock_guard lock(m_mutex);
        const auto outcome = m_pStore->UpdateSharedRooms([&](tagSharedRooms& shared, tagRoomEffects& effects) {
            tagState state = tagState::From(shared);
            if (state.InRoom(dwOwnerID)) {
                why = OpenFailure::InOtherRoom;
                return false;
            }
            const auto number = DrawNumber(state);
            if (!number) return false;
            place(state, *number);
            effects = payment;
            state.To(shared);
            return true;
        });
        if (outcome == IServerStore::RoomWrite::Written) return room;
        return fail(outcome == IServerStore::RoomWrite::NotPaid ? OpenFailure::NoCards : why);
    }

    // In this process: the number and the owner are held while the row is written, outside the
    // lock, so that the store's time holds up no other room.
    {
        std::lock_guard lock(m_mutex);
        tagState& state = *m_pState;
        if (state.InRoom(dwOwnerID)) return fail(OpenFailure::InOtherRoom);
        const auto number = m_pPool->Draw();
        if (!number) return fail(OpenFailure::NoNumber);
        room.dwRoomNumber = *number;
        state.openingOwners.insert(dwOwnerID);
    }
    auto release = [&](bool bOpened) {
        std::lock_guard lock(m_mutex);
        m_pState->openingOwners.erase(dwOwnerID);
        if (bOpened)
            place(*m_pState, room.dwRoomNumber);
        else
            m_pPool->Give(room.dwRoomNumber);
    };
    auto outcome = IServerStore::RoomWrite::Written;
    if (m_pStore) {
        try {
            outcome = m_pStore->PutRoom(room.dwRoomNumber, room, payment);
        } catch (...) {
            release(false);
            throw;
        }
    }
    release(outcome == IServerStore::RoomWrite::Written);
    if (outcome != IServerStore::RoomWrite::Written) return fail(OpenFailure::NoCards);
    return room;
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
        if (state.InRoom(dwUserID)) return JoinResult::InOtherRoom;
        if (room.Members.size() >= room.wMaxPlayers) return JoinResult::Full;
        room.Members.push_back(dwUserID);
        state.userRoom[dwUserID] = dwRoomNumber;
        if (pRoom != nullptr) *pRoom = room;
        return JoinResult::Joined;
    });
}

bool CRoomRegistry::LeaveRoom(DWORD dwRoomNumber, DWORD dwUserID) {
    try {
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
    } catch (const CStoreError& e) {
        LvLog("rooms: user %u cannot leave room %u: %s", dwUserID, dwRoomNumber, e.what());
        return false;
    }
}

bool CRoomRegistry::AddBot(DWORD dwRoomNumber, DWORD dwBotID) {
    if (!IsBotUserID(dwBotID)) return false;
    try {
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
    } catch (const CStoreError& e) {
        LvLog("rooms: no bot joins room %u: %s", dwRoomNumber, e.what());
        return false;
    }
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
    try {
        WithState(true, [&](tagState& state) {
            state.online[wServerID] = dwCount;
            return true;
        });
    } catch (const CStoreError& e) {
        LvLog("rooms: the players of server %u cannot be reported: %s", wServerID, e.what());
    }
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

bool CRoomRegistry::RecordProgress(DWORD dwRoomNumber, const tagRoomProgress& progress) {
    if (!InStore()) {
        std::lock_guard lock(m_mutex);
        auto it = m_pState->rooms.find(dwRoomNumber);
        if (it == m_pState->rooms.end() || it->second.bFinished) return false;
        it->second.Progress = progress;
    }
    if (!m_pStore) return true;
    try {
        // The game server records and ends each of its rooms on one thread, in that order.
        return m_pStore->SetRoomProgress(dwRoomNumber, progress) || !InStore();
    } catch (const CStoreError& e) {
        LvLog("rooms: the scores of room %u after hand %u cannot be kept: %s", dwRoomNumber, progress.dwPlayedCount,
              e.what());
        return true;
    }
}

void CRoomRegistry::Finish(tagState& state, tagRoomInfo& room) const {
    room.bFinished = true;
    room.qwFinishedSeq = state.qwNextFinishedSeq++;
    for (DWORD dwUserID : room.Members) {
        auto seat = state.userRoom.find(dwUserID);
        if (seat != state.userRoom.end() && seat->second == room.dwRoomNumber) state.userRoom.erase(seat);
    }
    state.finishedOrder.push_back(room.dwRoomNumber);
    if (state.finishedOrder.size() > ROOM_FINISHED_KEPT) {
        state.rooms.erase(state.finishedOrder.front());
        state.finishedOrder.pop_front();
    }
}

tagRoomEffects CRoomRegistry::EndEffects(const tagRoomInfo& room) {
    tagRoomEffects effects;
    const tagRoomProgress& progress = room.Progress;
    if (progress.dwPlayedCount == 0) {
        // A room that never finished a hand costs nothing.
        if (room.dwCardCost != 0) effects.Refunds.emplace_back(room.dwOwnerID, room.dwCardCost);
        return effects;
    }
    tagHistoryEntry result;
    result.dwRoomNumber = room.dwRoomNumber;
    result.wKindID = room.Rules.wKindID;
    result.dwGameCount = room.Rules.dwGameCount;
    result.dwUserID = progress.dwUserID;
    result.strNickName = progress.strNickName;
    result.lScore = progress.lScore;
    result.strTime = LocalTimeText();
    effects.Results.push_back(std::move(result));
    return effects;
}

std::optional<tagRoomInfo> CRoomRegistry::EndRoom(DWORD dwRoomNumber, const tagRoomProgress* pFinal) {
    std::optional<tagRoomInfo> ended;
    if (InStore()) {
        std::lock_guard lock(m_mutex);
        try {
            m_pStore->UpdateSharedRooms([&](tagSharedRooms& shared, tagRoomEffects& effects) {
                tagState state = tagState::From(shared);
                auto it = state.rooms.find(dwRoomNumber);
                if (it == state.rooms.end() || it->second.bFinished) return false;
                if (pFinal != nullptr) it->second.Progress = *pFinal;
                effects = EndEffects(it->second);
                ended = it->second;
                Finish(state, it->second);
                state.To(shared);
                return true;
            });
        } catch (const CStoreError& e) {
            LvLog("rooms: room %u cannot be ended now (%s); it is ended again later", dwRoomNumber, e.what());
            return std::nullopt;
        }
        return ended;
    }

    // Written before the room shows as finished, so that whoever sees it finished finds its result.
    std::lock_guard lock(m_mutex);
    auto it = m_pState->rooms.find(dwRoomNumber);
    if (it == m_pState->rooms.end() || it->second.bFinished) return std::nullopt;
    if (pFinal != nullptr) it->second.Progress = *pFinal;
    bool bWritten = true;
    if (m_pStore) {
        try {
            m_pStore->PutRoom(dwRoomNumber, std::nullopt, EndEffects(it->second));
        } catch (const CStoreError& e) {
            LvLog("rooms: the end of room %u cannot be written (%s); it is ended again at the next start",
                  dwRoomNumber, e.what());
            bWritten = false;
        }
    }
    ended = it->second;
    Finish(*m_pState, it->second);
    // A row that could not go keeps its number out of the pool, so that no new room's row meets it.
    if (bWritten) m_pPool->Give(dwRoomNumber);
    return ended;
}

std::vector<tagRoomInfo> CRoomRegistry::EndRoomsLeftInStore(const std::function<bool(const tagRoomInfo&)>& which) {
    std::vector<tagRoomInfo> ended;
    if (!m_pStore) return ended;
    std::lock_guard lock(m_mutex);
    try {
        m_pStore->UpdateSharedRooms([&](tagSharedRooms& shared, tagRoomEffects& effects) {
            ended.clear();
            effects = {};
            tagState state = tagState::From(shared);
            for (auto& [dwNumber, room] : state.rooms) {
                if (room.bFinished || !which(room)) continue;
                // Rows of the rooms this process plays are not left over.
                if (!InStore()) {
                    const auto live = m_pState->rooms.find(dwNumber);
                    if (live != m_pState->rooms.end() && !live->second.bFinished) continue;
                }
                const tagRoomEffects one = EndEffects(room);
                effects.Refunds.insert(effects.Refunds.end(), one.Refunds.begin(), one.Refunds.end());
                effects.Results.insert(effects.Results.end(), one.Results.begin(), one.Results.end());
                ended.push_back(room);
            }
            if (ended.empty()) return false;
            for (const tagRoomInfo& room : ended) {
                if (InStore())
                    Finish(state, state.rooms.at(room.dwRoomNumber));
                else
                    state.rooms.erase(room.dwRoomNumber);  // rows of this process's rooms only live
            }
            state.To(shared);
            return true;
        });
    } catch (const CStoreError& e) {
        LvLog("rooms: the rooms left in the store cannot be ended now: %s", e.what());
        return {};
    }
    if (!InStore())
        for (const tagRoomInfo& room : ended) m_pPool->Give(room.dwRoomNumber);
    return ended;
}

}  // namespace backend
