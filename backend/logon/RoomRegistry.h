// The private rooms of the whole deployment: which rooms exist (six-digit number, game kind and
// server, rules, owner, members) and which have just finished. The log-on server opens and fills
// rooms for the lobby; the game servers look rooms up by number, let members leave before the
// first hand, seat bots, mark rooms finished and report how many players they serve. The results
// of finished rooms go to the account store, which keeps them across restarts. Thread-safe.
//
// Numbers come from a pool of the whole six-digit range in random order and go back to it when a
// room ends, so that live numbers are unique, not guessable in sequence, and never run out while
// fewer than 900,000 rooms live at once; drawing one is O(1).
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "backend/store/ServerStore.h"
#include "kernel/KernelTypes.h"

namespace backend {

inline constexpr DWORD ROOM_NUMBER_MIN = 100000;
inline constexpr DWORD ROOM_NUMBER_MAX = 999999;
inline constexpr std::size_t ROOM_MAX_PLAYERS = 4;
// Finished rooms still answered as finished by Find (the newest ones; older ones are forgotten).
inline constexpr std::size_t ROOM_FINISHED_KEPT = 4096;

// Bots are members of rooms but have no account: their user ids lie above every account's.
inline constexpr DWORD BOT_USER_ID_FIRST = 0xB0000000;
constexpr bool IsBotUserID(DWORD dwUserID) {
    return dwUserID >= BOT_USER_ID_FIRST;
}

// The result of one finished room, as the history screen lists it.
struct tagRoomHistory {
    DWORD dwRoomNumber = 0;
    WORD wKindID = 0;
    DWORD dwGameCount = 0;
    std::array<DWORD, ROOM_MAX_PLAYERS> dwUserID{};
    std::array<std::u16string, ROOM_MAX_PLAYERS> strNickName;
    std::array<LONG, ROOM_MAX_PLAYERS> lScore{};
    std::string strTime;  // "YYYY-MM-DD HH:MM:SS", shown as it is
};

// The free numbers of [ROOM_NUMBER_MIN, ROOM_NUMBER_MAX], drawn in random order: a Fisher-Yates
// shuffle done one draw at a time. Every operation is O(1); the pool holds two arrays of the range.
class CRoomNumberPool {
public:
    explicit CRoomNumberPool(std::uint32_t seed);
    // A free number, now taken; none when every number is taken.
    std::optional<DWORD> Draw();
    // Gives a taken number back; numbers outside the range or free already are ignored.
    void Give(DWORD dwNumber);
    // Takes one particular number (a room restored from elsewhere); false when it is not free.
    bool Take(DWORD dwNumber);
    std::size_t FreeCount() const { return m_nFree; }

private:
    void Swap(std::size_t a, std::size_t b);

    static constexpr std::size_t kRange = ROOM_NUMBER_MAX - ROOM_NUMBER_MIN + 1;
    std::size_t m_nFree = kRange;
    std::vector<DWORD> m_numbers;  // free numbers first, then the taken ones
    std::vector<DWORD> m_slots;    // number - ROOM_NUMBER_MIN -> its index in m_numbers
    std::mt19937 m_random;
};

class CRoomRegistry {
public:
    enum class JoinResult { Joined, AlreadyMember, NoSuchRoom, Finished, Full, InOtherRoom };

    // The rooms of this process only.
    CRoomRegistry();
    // The rooms of every process sharing the store (servers run one role per process).
    explicit CRoomRegistry(std::shared_ptr<IServerStore> shared);
    ~CRoomRegistry();

    // Opens a room with a fresh number and the owner as first member; none when the owner already
    // sits in an unfinished room or no number is free.
    std::optional<tagRoomInfo> CreateRoom(WORD wServerID, const tagRoomRules& rules, WORD wMaxPlayers,
                                          DWORD dwOwnerID, DWORD dwCardCost);
    // Adds a member; joining a room one already belongs to is fine.
    JoinResult JoinRoom(DWORD dwRoomNumber, DWORD dwUserID, tagRoomInfo* pRoom = nullptr);
    // A member other than the owner leaves an unfinished room, giving the place back. False for
    // the owner, a non-member or a room that is not live.
    bool LeaveRoom(DWORD dwRoomNumber, DWORD dwUserID);
    // Seats a bot as a member of a live room that has a free place; false otherwise.
    bool AddBot(DWORD dwRoomNumber, DWORD dwBotID);

    std::optional<tagRoomInfo> Find(DWORD dwRoomNumber) const;
    // The unfinished room the user belongs to.
    std::optional<tagRoomInfo> FindRoomOfUser(DWORD dwUserID) const;
    // Unfinished rooms of a server.
    std::vector<tagRoomInfo> LiveRoomsOf(WORD wServerID) const;
    std::size_t LiveRoomCount() const;

    // Players a game server serves, as it reports them; CountPlayers answers with the report, or,
    // for a server that never reported, with the (human) members of its unfinished rooms.
    void ReportOnline(WORD wServerID, DWORD dwCount);
    DWORD CountPlayers(WORD wServerID) const;

    // Marks the room finished; its members are free to open or join another, and its number goes
    // back to the pool. False when unknown or finished already.
    bool MarkFinished(DWORD dwRoomNumber);

private:
    struct tagState;
    // Runs fn on the rooms under the lock; with a shared store, on the store's rooms in one
    // transaction, written back when bWrite.
    template <typename Fn>
    auto WithState(bool bWrite, Fn fn) const;
    std::optional<DWORD> DrawNumber(tagState& state) const;

    mutable std::mutex m_mutex;
    std::unique_ptr<tagState> m_pState;        // the rooms of this process (none with a shared store)
    std::shared_ptr<IServerStore> m_pShared;
    std::unique_ptr<CRoomNumberPool> m_pPool;  // numbers of this process's rooms
    mutable std::mt19937 m_random;             // numbers of shared rooms
};

}  // namespace backend
