// The private rooms of the whole deployment: which rooms exist (six-digit number, game kind and
// server, rules, owner, members, the scores so far) and which have just finished. The log-on
// server opens and fills rooms for the lobby; the game servers look rooms up by number, let
// members leave before the first hand, seat bots, record each hand's scores, end rooms and report
// how many players they serve. Opening a room takes its owner's cards and ending it gives them
// back or keeps its result, each in the one transaction of the store that writes the room, so that
// no kill can part a card from its room. With the rooms in the store, each room is a row of its
// own, read and written in its own transaction, so that what one room costs does not grow with
// the rooms there are and rooms of different processes wait for each other only in the database.
// An operator (tarnwick-admin) may end a room in the store while a process plays it: the process
// hears of it through the audit (TakeNoteOfEnd), and its game server is told to stop the room.
// Thread-safe.
//
// Numbers come from a pool of the whole six-digit range in random order and go back to it when a
// room ends, so that live numbers are unique, not guessable in sequence, and never run out while
// fewer than 900,000 rooms live at once; drawing one is O(1).
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <set>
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

// Where the rooms live: in this process (the store, when there is one, keeps a row of each live
// room only so that the room and its owner's card are one fact a kill cannot split), or in the
// store itself, shared by every process on it.
enum class RoomsLive { InThisProcess, InTheStore };

class CRoomRegistry {
public:
    enum class JoinResult { Joined, AlreadyMember, NoSuchRoom, Finished, Full, InOtherRoom };
    enum class OpenFailure { InOtherRoom, NoCards, NoNumber };

    // How an operator ends a room: the owner's cards back or kept whatever was played (none: as
    // the servers end rooms, back when no hand was played; a room that played keeps its result
    // either way), and the entry of the audit written with the end, made once the room is known.
    struct tagOperatorEnd {
        std::optional<bool> bCardBack;
        std::function<tagAuditEntry(const tagRoomInfo& room, bool bCardBack)> audit;
    };

    // The rooms of this process, with nothing written anywhere (no cards taken or given back, no
    // results kept): for tests and tools that look at the rooms alone.
    CRoomRegistry();
    // Rooms whose cards and results go to the store: kept in this process or in the store itself.
    explicit CRoomRegistry(std::shared_ptr<IServerStore> store, RoomsLive live = RoomsLive::InTheStore);
    ~CRoomRegistry();

    // Opens a room with a fresh number and the owner as first member, taking the owner's cards in
    // the transaction that writes the room; none (and why) when the owner already sits in an
    // unfinished room, has not the cards, or no number is free. Throws CStoreError.
    std::optional<tagRoomInfo> CreateRoom(WORD wServerID, const tagRoomRules& rules, WORD wMaxPlayers,
                                          DWORD dwOwnerID, DWORD dwCardCost, OpenFailure* pWhy = nullptr);
    // Adds a member; joining a room one already belongs to is fine. Throws CStoreError.
    JoinResult JoinRoom(DWORD dwRoomNumber, DWORD dwUserID, tagRoomInfo* pRoom = nullptr);
    // A member other than the owner leaves an unfinished room, giving the place back. False for
    // the owner, a non-member, a room that is not live, or a store that fails (logged).
    bool LeaveRoom(DWORD dwRoomNumber, DWORD dwUserID);
    // Seats a bot as a member of a live room that has a free place; false otherwise (a store that
    // fails is logged).
    bool AddBot(DWORD dwRoomNumber, DWORD dwBotID);

    // Look-ups; they throw CStoreError when the store cannot be read.
    std::optional<tagRoomInfo> Find(DWORD dwRoomNumber) const;
    // The unfinished room the user belongs to.
    std::optional<tagRoomInfo> FindRoomOfUser(DWORD dwUserID) const;
    // Unfinished rooms of a server.
    std::vector<tagRoomInfo> LiveRoomsOf(WORD wServerID) const;
    std::size_t LiveRoomCount() const;
    // How many unfinished rooms each server that has any holds.
    std::map<WORD, std::size_t> LiveRoomCounts() const;

    // Players a game server serves, as it reports them; CountPlayers answers with the report, or,
    // for a server that never reported, with the (human) members of its unfinished rooms. A
    // report the store cannot take is logged.
    void ReportOnline(WORD wServerID, DWORD dwCount);
    DWORD CountPlayers(WORD wServerID) const;

    // The scores after the hands concluded so far, so that the room keeps its result when its
    // server dies. False when the room is not live; a store that fails is logged.
    bool RecordProgress(DWORD dwRoomNumber, const tagRoomProgress& progress);
    // Ends a live room: it is finished, its members are free to open or join another, its number
    // goes back to the pool; in the same transaction its result is kept when a hand was played
    // (the final progress given, else the one recorded) or its owner's cards are given back. None
    // when the room is unknown or finished already (nothing is written then); else the room as it
    // ended. Never throws: a store that fails is logged, and the room's row is ended again at the
    // next start of this process (rooms in this process) or by the next sweep (rooms in the store).
    std::optional<tagRoomInfo> EndRoom(DWORD dwRoomNumber, const tagRoomProgress* pFinal = nullptr);
    // Ends a live room as EndRoom does, the way the operator asks, with its audit in the same
    // transaction: the room as it ended, none when no live room has the number. Throws CStoreError
    // (nothing is written then).
    std::optional<tagRoomInfo> EndRoomByOperator(DWORD dwRoomNumber, const tagOperatorEnd& how);
    // Another process ended the room in the store (the audit says so): a room of this process is
    // finished here too, without writing anything (its cards and result went with that end), and
    // whoever listens for ends elsewhere hears of it. The room as it ended, none when it is no room
    // this registry or the store knows. Throws CStoreError.
    std::optional<tagRoomInfo> TakeNoteOfEnd(DWORD dwRoomNumber);

    // Called (on the thread of TakeNoteOfEnd, no lock of the registry held) with every room another
    // process ended: a game server stops its table. Forget before the listener goes.
    using EndListener = std::function<void(const tagRoomInfo& room)>;
    int ListenForEnds(EndListener listener);
    void Forget(int nListener);
    // Ends, as EndRoom does, the rooms the store holds live that no process of ours plays any more
    // and that the predicate picks (those of a game server that was killed): the rooms ended. With
    // the rooms in this process, those are the rows an earlier run left. Only the rooms of the
    // servers that servers picks are looked at (every server's when it is empty), so that a sweep
    // that finds no server gone reads no room. Never throws.
    std::vector<tagRoomInfo> EndRoomsLeftInStore(const std::function<bool(const tagRoomInfo&)>& which,
                                                 const std::function<bool(WORD wServerID)>& servers = {});

private:
    struct tagState;
    // A change of the rooms in the store, run again (seeing what came first) while another change
    // of the same rows came first.
    IServerStore::RoomWrite ChangeInStore(const std::function<bool(IServerStore::IRoomChange&)>& fn) const;
    // A rule applied to one room's row in the store, written when the rule changed it (and said so).
    bool ChangeRowInStore(DWORD dwRoomNumber, const std::function<bool(tagRoomInfo&)>& rule) const;
    DWORD DrawStoreNumber() const;
    // Marks a live room of the state finished, freeing its members.
    void Finish(tagState& state, tagRoomInfo& room) const;
    // What ending the room writes with it: its result when it played, the owner's cards back
    // (when it did not, unless the operator says otherwise) and the operator's audit.
    static tagRoomEffects EndEffects(const tagRoomInfo& room, const tagOperatorEnd* pHow = nullptr);
    // EndRoom and EndRoomByOperator; bThrow: a store that fails throws rather than is logged.
    std::optional<tagRoomInfo> EndRoomWith(DWORD dwRoomNumber, const tagRoomProgress* pFinal,
                                           const tagOperatorEnd* pHow, bool bThrow);
    // The members of a room of this process, as they are now, into its row (a store that fails is
    // logged: the rooms of this process are what its memory says).
    void WriteMembers(DWORD dwRoomNumber);
    bool InStore() const { return m_pStore && m_live == RoomsLive::InTheStore; }

    mutable std::mutex m_mutex;
    std::shared_ptr<IServerStore> m_pStore;
    RoomsLive m_live = RoomsLive::InThisProcess;
    std::unique_ptr<tagState> m_pState;        // the rooms of this process (none in the store)
    std::unique_ptr<CRoomNumberPool> m_pPool;  // numbers of this process's rooms
    mutable std::mt19937 m_random;             // numbers of rooms in the store (under m_mutex)
    // One write of members at a time, each with the members as they are when it is made, so that
    // the last one written is the newest.
    std::mutex m_memberWriteMutex;
    std::mutex m_listenerMutex;  // held while the listeners are called, so that Forget waits for them
    std::map<int, EndListener> m_listeners;
    int m_nNextListener = 1;
};

}  // namespace backend
