#include "backend/logon/RoomRegistry.h"

#include <algorithm>
#include <chrono>
#include <ctime>

#include "backend/metrics/ServerMetrics.h"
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

namespace {

// Random numbers a new room in the store tries before it gives up: with 90 % of the six-digit
// range live, 64 tries all miss once in a thousand openings.
constexpr int kNumberTries = 64;
// How often a change of rooms in the store is run again when another change of the same rows
// came first.
constexpr int kChangeTries = 8;

// The rules every place of the rooms applies alike, on one room.
CRoomRegistry::JoinResult AdmitMember(tagRoomInfo& room, DWORD dwUserID, const std::function<bool()>& inOtherRoom) {
    using JoinResult = CRoomRegistry::JoinResult;
    if (room.bFinished) return JoinResult::Finished;
    if (std::find(room.Members.begin(), room.Members.end(), dwUserID) != room.Members.end())
        return JoinResult::AlreadyMember;
    if (inOtherRoom()) return JoinResult::InOtherRoom;
    if (room.Members.size() >= room.wMaxPlayers) return JoinResult::Full;
    room.Members.push_back(dwUserID);
    return JoinResult::Joined;
}

// A member other than the owner leaves an unfinished room.
bool LetMemberGo(tagRoomInfo& room, DWORD dwUserID) {
    if (room.bFinished || room.dwOwnerID == dwUserID) return false;
    const auto member = std::find(room.Members.begin(), room.Members.end(), dwUserID);
    if (member == room.Members.end()) return false;
    room.Members.erase(member);
    return true;
}

// A bot takes a free place of an unfinished room.
bool SeatBot(tagRoomInfo& room, DWORD dwBotID) {
    if (room.bFinished || room.Members.size() >= room.wMaxPlayers ||
        std::find(room.Members.begin(), room.Members.end(), dwBotID) != room.Members.end())
        return false;
    room.Members.push_back(dwBotID);
    return true;
}

}  // namespace

// The rooms of this process with the indexes the operations need: the unfinished room of each
// (human) member, the owners whose room is being written, and the finished rooms still kept,
// oldest first.
struct CRoomRegistry::tagState {
    std::map<DWORD, tagRoomInfo> rooms;
    std::deque<DWORD> finishedOrder;
    std::map<DWORD, DWORD> userRoom;
    std::set<DWORD> openingOwners;
    std::map<WORD, DWORD> online;
    std::uint64_t qwNextFinishedSeq = 1;

    bool InRoom(DWORD dwUserID) const { return userRoom.contains(dwUserID) || openingOwners.contains(dwUserID); }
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
        for (const tagRoomInfo& room : m_pStore->LiveRooms(std::nullopt)) m_pPool->Take(room.dwRoomNumber);
    } catch (const CStoreError& e) {
        LvLog("rooms: the rooms left in the store cannot be read: %s", e.what());
    }
}

CRoomRegistry::~CRoomRegistry() = default;

IServerStore::RoomWrite CRoomRegistry::ChangeInStore(
    const std::function<bool(IServerStore::IRoomChange&)>& fn) const {
    for (int nTry = 1;; ++nTry) {
        const auto outcome = m_pStore->ChangeRooms(fn);
        if (outcome != IServerStore::RoomWrite::Conflict) return outcome;
        if (nTry == kChangeTries) throw CStoreError("store: the rooms changed under every try of a change");
    }
}

// A number for a room in the store, drawn at random; the change that takes it checks that no live
// room holds it.
DWORD CRoomRegistry::DrawStoreNumber() const {
    std::lock_guard lock(m_mutex);
    return std::uniform_int_distribution<DWORD>(ROOM_NUMBER_MIN, ROOM_NUMBER_MAX)(m_random);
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

    if (InStore()) {
        // A finished room that kept the number is forgotten as the new room takes its row.
        const auto outcome = ChangeInStore([&](IServerStore::IRoomChange& rooms) {
            why = OpenFailure::NoNumber;
            if (rooms.RoomOfPlayer(dwOwnerID) != 0) {
                why = OpenFailure::InOtherRoom;
                return false;
            }
            for (int i = 0; i < kNumberTries; ++i) {
                const DWORD dwNumber = DrawStoreNumber();
                const auto held = rooms.Room(dwNumber);
                if (held && !held->bFinished) continue;
                room.dwRoomNumber = dwNumber;
                rooms.Put(room);
                return rooms.Apply(payment);
            }
            return false;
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
        tagState& state = *m_pState;
        state.openingOwners.erase(dwOwnerID);
        if (!bOpened) {
            m_pPool->Give(room.dwRoomNumber);
            return;
        }
        // A finished room that kept the number is forgotten now.
        if (state.rooms.erase(room.dwRoomNumber) != 0)
            state.finishedOrder.erase(
                std::remove(state.finishedOrder.begin(), state.finishedOrder.end(), room.dwRoomNumber),
                state.finishedOrder.end());
        state.rooms.emplace(room.dwRoomNumber, room);
        state.userRoom[dwOwnerID] = room.dwRoomNumber;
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
    JoinResult result = JoinResult::NoSuchRoom;
    if (InStore()) {
        ChangeInStore([&](IServerStore::IRoomChange& rooms) {
            result = JoinResult::NoSuchRoom;
            auto row = rooms.Room(dwRoomNumber);
            if (!row) return false;
            if (pRoom != nullptr) *pRoom = *row;
            result = AdmitMember(*row, dwUserID, [&] { return rooms.RoomOfPlayer(dwUserID) != 0; });
            if (result != JoinResult::Joined) return false;
            rooms.Put(*row);
            if (pRoom != nullptr) *pRoom = *row;
            return true;
        });
        return result;
    }
    {
        std::lock_guard lock(m_mutex);
        tagState& state = *m_pState;
        auto it = state.rooms.find(dwRoomNumber);
        if (it == state.rooms.end()) return JoinResult::NoSuchRoom;
        if (pRoom != nullptr) *pRoom = it->second;
        result = AdmitMember(it->second, dwUserID, [&] { return state.InRoom(dwUserID); });
        if (result != JoinResult::Joined) return result;
        state.userRoom[dwUserID] = dwRoomNumber;
        if (pRoom != nullptr) *pRoom = it->second;
    }
    WriteMembers(dwRoomNumber);
    return result;
}

void CRoomRegistry::WriteMembers(DWORD dwRoomNumber) {
    if (!m_pStore || InStore()) return;
    std::lock_guard writes(m_memberWriteMutex);
    std::vector<DWORD> members;
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_pState->rooms.find(dwRoomNumber);
        if (it == m_pState->rooms.end() || it->second.bFinished) return;
        members = it->second.Members;
    }
    try {
        m_pStore->SetRoomMembers(dwRoomNumber, members);
    } catch (const CStoreError& e) {
        LvLog("rooms: the members of room %u cannot be written to its row now: %s", dwRoomNumber, e.what());
    }
}

bool CRoomRegistry::ChangeRowInStore(DWORD dwRoomNumber, const std::function<bool(tagRoomInfo&)>& rule) const {
    return ChangeInStore([&](IServerStore::IRoomChange& rooms) {
               auto row = rooms.Room(dwRoomNumber);
               if (!row || !rule(*row)) return false;
               rooms.Put(*row);
               return true;
           }) == IServerStore::RoomWrite::Written;
}

bool CRoomRegistry::LeaveRoom(DWORD dwRoomNumber, DWORD dwUserID) {
    if (InStore()) {
        try {
            return ChangeRowInStore(dwRoomNumber, [&](tagRoomInfo& room) { return LetMemberGo(room, dwUserID); });
        } catch (const CStoreError& e) {
            LvLog("rooms: user %u cannot leave room %u: %s", dwUserID, dwRoomNumber, e.what());
            return false;
        }
    }
    {
        std::lock_guard lock(m_mutex);
        tagState& state = *m_pState;
        auto it = state.rooms.find(dwRoomNumber);
        if (it == state.rooms.end() || !LetMemberGo(it->second, dwUserID)) return false;
        auto seat = state.userRoom.find(dwUserID);
        if (seat != state.userRoom.end() && seat->second == dwRoomNumber) state.userRoom.erase(seat);
    }
    WriteMembers(dwRoomNumber);
    return true;
}

bool CRoomRegistry::AddBot(DWORD dwRoomNumber, DWORD dwBotID) {
    if (!IsBotUserID(dwBotID)) return false;
    if (InStore()) {
        try {
            return ChangeRowInStore(dwRoomNumber, [&](tagRoomInfo& room) { return SeatBot(room, dwBotID); });
        } catch (const CStoreError& e) {
            LvLog("rooms: no bot joins room %u: %s", dwRoomNumber, e.what());
            return false;
        }
    }
    {
        std::lock_guard lock(m_mutex);
        auto it = m_pState->rooms.find(dwRoomNumber);
        if (it == m_pState->rooms.end() || !SeatBot(it->second, dwBotID)) return false;
    }
    WriteMembers(dwRoomNumber);
    return true;
}

std::optional<tagRoomInfo> CRoomRegistry::Find(DWORD dwRoomNumber) const {
    if (InStore()) return m_pStore->FindRoom(dwRoomNumber);
    std::lock_guard lock(m_mutex);
    auto it = m_pState->rooms.find(dwRoomNumber);
    if (it == m_pState->rooms.end()) return std::nullopt;
    return it->second;
}

std::optional<tagRoomInfo> CRoomRegistry::FindRoomOfUser(DWORD dwUserID) const {
    if (InStore()) return m_pStore->FindRoomOfPlayer(dwUserID);
    std::lock_guard lock(m_mutex);
    auto it = m_pState->userRoom.find(dwUserID);
    if (it == m_pState->userRoom.end()) return std::nullopt;
    return m_pState->rooms.at(it->second);
}

std::vector<tagRoomInfo> CRoomRegistry::LiveRoomsOf(WORD wServerID) const {
    if (InStore()) return m_pStore->LiveRooms(wServerID);
    std::lock_guard lock(m_mutex);
    std::vector<tagRoomInfo> rooms;
    for (const auto& [dwNumber, room] : m_pState->rooms) {
        if (!room.bFinished && room.wServerID == wServerID) rooms.push_back(room);
    }
    return rooms;
}

std::map<WORD, std::size_t> CRoomRegistry::LiveRoomCounts() const {
    if (InStore()) return m_pStore->LiveRoomCounts();
    std::lock_guard lock(m_mutex);
    std::map<WORD, std::size_t> counts;
    for (const auto& [dwNumber, room] : m_pState->rooms)
        if (!room.bFinished) ++counts[room.wServerID];
    return counts;
}

std::size_t CRoomRegistry::LiveRoomCount() const {
    std::size_t nRooms = 0;
    for (const auto& [wServerID, nOfServer] : LiveRoomCounts()) nRooms += nOfServer;
    return nRooms;
}

void CRoomRegistry::ReportOnline(WORD wServerID, DWORD dwCount) {
    if (!InStore()) {
        std::lock_guard lock(m_mutex);
        m_pState->online[wServerID] = dwCount;
        return;
    }
    try {
        m_pStore->ReportOnline(wServerID, dwCount);
    } catch (const CStoreError& e) {
        LvLog("rooms: the players of server %u cannot be reported: %s", wServerID, e.what());
    }
}

DWORD CRoomRegistry::CountPlayers(WORD wServerID) const {
    if (InStore()) return m_pStore->OnlineOf(wServerID);
    std::lock_guard lock(m_mutex);
    const tagState& state = *m_pState;
    if (auto reported = state.online.find(wServerID); reported != state.online.end()) return reported->second;
    DWORD dwCount = 0;
    for (const auto& [dwUserID, dwNumber] : state.userRoom) {
        if (state.rooms.at(dwNumber).wServerID == wServerID) ++dwCount;
    }
    return dwCount;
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

tagRoomEffects CRoomRegistry::EndEffects(const tagRoomInfo& room, const tagOperatorEnd* pHow) {
    tagRoomEffects effects;
    const tagRoomProgress& progress = room.Progress;
    const bool bPlayed = progress.dwPlayedCount > 0;
    // A room that never finished a hand costs nothing, unless an operator says otherwise.
    const bool bCardBack = pHow != nullptr && pHow->bCardBack ? *pHow->bCardBack : !bPlayed;
    if (bCardBack && room.dwCardCost != 0) effects.Refunds.emplace_back(room.dwOwnerID, room.dwCardCost);
    if (pHow != nullptr && pHow->audit) effects.Audit.push_back(pHow->audit(room, bCardBack));
    if (!bPlayed) return effects;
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
    auto ended = EndRoomWith(dwRoomNumber, pFinal, nullptr, false);
    if (ended) {
        const DWORD dwPlayed = ended->Progress.dwPlayedCount;
        metrics::CountRoomEnded(dwPlayed == 0                          ? metrics::RoomEnd::Unplayed
                                : dwPlayed >= ended->Rules.dwGameCount ? metrics::RoomEnd::Completed
                                                                       : metrics::RoomEnd::Dissolved);
    }
    return ended;
}

std::optional<tagRoomInfo> CRoomRegistry::EndRoomByOperator(DWORD dwRoomNumber, const tagOperatorEnd& how) {
    auto ended = EndRoomWith(dwRoomNumber, nullptr, &how, true);
    if (ended) metrics::CountRoomEnded(metrics::RoomEnd::Operator);
    return ended;
}

std::optional<tagRoomInfo> CRoomRegistry::EndRoomWith(DWORD dwRoomNumber, const tagRoomProgress* pFinal,
                                                      const tagOperatorEnd* pHow, bool bThrow) {
    std::optional<tagRoomInfo> ended;
    if (InStore()) {
        try {
            const auto outcome = ChangeInStore([&](IServerStore::IRoomChange& rooms) {
                ended.reset();
                auto row = rooms.Room(dwRoomNumber);
                if (!row || row->bFinished) return false;
                if (pFinal != nullptr) row->Progress = *pFinal;
                const tagRoomEffects effects = EndEffects(*row, pHow);
                ended = *row;
                row->bFinished = true;
                row->qwFinishedSeq = 0;  // after every room finished before
                rooms.Put(*row);
                rooms.ForgetFinished(ROOM_FINISHED_KEPT);
                return rooms.Apply(effects);
            });
            if (outcome != IServerStore::RoomWrite::Written) ended.reset();
        } catch (const CStoreError& e) {
            if (bThrow) throw;
            LvLog("rooms: room %u cannot be ended now (%s); it is ended again later", dwRoomNumber, e.what());
            return std::nullopt;
        }
        return ended;
    }

    // Written before the room shows as finished, so that whoever sees it finished finds its result.
    std::lock_guard lock(m_mutex);
    auto it = m_pState->rooms.find(dwRoomNumber);
    if (it == m_pState->rooms.end() || it->second.bFinished) return std::nullopt;
    tagRoomInfo room = it->second;
    if (pFinal != nullptr) room.Progress = *pFinal;
    bool bWritten = true, bEndedElsewhere = false;
    if (m_pStore) {
        try {
            bEndedElsewhere = m_pStore->PutRoom(dwRoomNumber, std::nullopt, EndEffects(room, pHow)) ==
                              IServerStore::RoomWrite::Unchanged;
        } catch (const CStoreError& e) {
            if (bThrow) throw;
            LvLog("rooms: the end of room %u cannot be written (%s); it is ended again at the next start",
                  dwRoomNumber, e.what());
            bWritten = false;
        }
    }
    it->second.Progress = room.Progress;
    Finish(*m_pState, it->second);
    // A row that could not go keeps its number out of the pool, so that no new room's row meets it.
    if (bWritten) m_pPool->Give(dwRoomNumber);
    if (bEndedElsewhere) {
        // An operator ended it in the store first: its cards and result went with that end.
        LvLog("rooms: room %u had been ended in the store already; nothing more is written", dwRoomNumber);
        return std::nullopt;
    }
    return room;
}

std::optional<tagRoomInfo> CRoomRegistry::TakeNoteOfEnd(DWORD dwRoomNumber) {
    std::optional<tagRoomInfo> ended;
    if (m_pStore) {
        const auto row = m_pStore->FindRoom(dwRoomNumber);
        // A live row is a room opened since with the number again: not the one that ended.
        if (row && row->bFinished) ended = row;
    }
    if (!InStore() && m_pState) {
        std::lock_guard lock(m_mutex);
        const auto it = m_pState->rooms.find(dwRoomNumber);
        // The room that ended is the one of the row (opened at the same moment).
        if (it != m_pState->rooms.end() && !it->second.bFinished && ended && it->second.qwOpenedMs == ended->qwOpenedMs) {
            ended = it->second;
            Finish(*m_pState, it->second);
            m_pPool->Give(dwRoomNumber);
        }
    }
    if (!ended) return std::nullopt;
    metrics::CountRoomEnded(metrics::RoomEnd::Operator);
    std::lock_guard listening(m_listenerMutex);
    for (const auto& [nListener, listener] : m_listeners) listener(*ended);
    return ended;
}

int CRoomRegistry::ListenForEnds(EndListener listener) {
    std::lock_guard listening(m_listenerMutex);
    const int nListener = m_nNextListener++;
    m_listeners.emplace(nListener, std::move(listener));
    return nListener;
}

void CRoomRegistry::Forget(int nListener) {
    std::lock_guard listening(m_listenerMutex);
    m_listeners.erase(nListener);
}

std::vector<tagRoomInfo> CRoomRegistry::EndRoomsLeftInStore(const std::function<bool(const tagRoomInfo&)>& which,
                                                            const std::function<bool(WORD wServerID)>& servers) {
    std::vector<tagRoomInfo> ended;
    if (!m_pStore) return ended;
    try {
        for (const auto& [wServerID, nRooms] : m_pStore->LiveRoomCounts()) {
            if (servers && !servers(wServerID)) continue;
            for (const tagRoomInfo& room : m_pStore->LiveRooms(wServerID)) {
                if (!which(room)) continue;
                if (InStore()) {
                    if (auto one = EndRoomWith(room.dwRoomNumber, nullptr, nullptr, false)) {
                        metrics::CountRoomEnded(metrics::RoomEnd::ServerGone);
                        ended.push_back(std::move(*one));
                    }
                    continue;
                }
                // Rows of the rooms this process plays are not left over.
                {
                    std::lock_guard lock(m_mutex);
                    const auto live = m_pState->rooms.find(room.dwRoomNumber);
                    if (live != m_pState->rooms.end() && !live->second.bFinished) continue;
                }
                if (m_pStore->PutRoom(room.dwRoomNumber, std::nullopt, EndEffects(room)) !=
                    IServerStore::RoomWrite::Written)
                    continue;
                {
                    std::lock_guard lock(m_mutex);
                    m_pPool->Give(room.dwRoomNumber);
                }
                metrics::CountRoomEnded(metrics::RoomEnd::ServerGone);
                ended.push_back(room);
            }
        }
    } catch (const CStoreError& e) {
        LvLog("rooms: the rooms left in the store cannot be ended now: %s", e.what());
    }
    return ended;
}

}  // namespace backend
