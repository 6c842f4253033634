// The private rooms of the whole deployment: which rooms exist (six-digit number, game kind and
// server, rules, owner, members), which are finished, and the history of finished rooms. The
// log-on server opens and fills rooms for the lobby; the game servers look rooms up by number,
// mark them finished and append their results. Thread-safe.
#pragma once

#include <array>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "kernel/KernelTypes.h"

namespace backend {

inline constexpr DWORD ROOM_NUMBER_MIN = 100000;
inline constexpr DWORD ROOM_NUMBER_MAX = 999999;
inline constexpr std::size_t ROOM_MAX_PLAYERS = 4;

struct tagRoomRules {
    WORD wKindID = 0;
    DWORD dwGameCount = 0;  // hands to play: 9 or 18
    DWORD dwReserved = 0;   // the build request's field after the game count, kept as sent
    DWORD dwRule = 0;       // 0 or 1
};

struct tagRoomInfo {
    DWORD dwRoomNumber = 0;
    WORD wServerID = 0;
    tagRoomRules Rules;
    WORD wMaxPlayers = 0;
    DWORD dwOwnerID = 0;
    DWORD dwCardCost = 0;        // what the owner paid
    std::vector<DWORD> Members;  // user ids in order of joining; the owner first
    bool bFinished = false;
};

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

class CRoomRegistry {
public:
    enum class JoinResult { Joined, AlreadyMember, NoSuchRoom, Finished, Full, InOtherRoom };

    CRoomRegistry();

    // Opens a room with a fresh number and the owner as first member; none when the owner already
    // sits in an unfinished room or no number is free.
    std::optional<tagRoomInfo> CreateRoom(WORD wServerID, const tagRoomRules& rules, WORD wMaxPlayers,
                                          DWORD dwOwnerID, DWORD dwCardCost);
    // Adds a member; joining a room one already belongs to is fine.
    JoinResult JoinRoom(DWORD dwRoomNumber, DWORD dwUserID, tagRoomInfo* pRoom = nullptr);

    std::optional<tagRoomInfo> Find(DWORD dwRoomNumber) const;
    // The unfinished room the user belongs to.
    std::optional<tagRoomInfo> FindRoomOfUser(DWORD dwUserID) const;
    // Members of unfinished rooms of a server.
    DWORD CountPlayers(WORD wServerID) const;

    // Marks the room finished; its members are free to open or join another. False when unknown or
    // finished already.
    bool MarkFinished(DWORD dwRoomNumber);
    // Keeps the result of a finished room (newest last). False for a room number never opened.
    bool AppendHistory(const tagRoomHistory& history);
    // The user's results, newest first, skipping nSkip and giving at most nCount.
    std::vector<tagRoomHistory> HistoryOfUser(DWORD dwUserID, std::size_t nSkip, std::size_t nCount) const;

private:
    bool InUnfinishedRoom(DWORD dwUserID) const;

    mutable std::mutex m_mutex;
    std::map<DWORD, tagRoomInfo> m_rooms;  // finished rooms stay, so a number is never given twice
    std::map<DWORD, DWORD> m_userRoom;     // user id -> unfinished room number
    std::vector<tagRoomHistory> m_history;
    std::mt19937 m_random;
};

}  // namespace backend
