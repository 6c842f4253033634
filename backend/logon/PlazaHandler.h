// The plaza conversation: the log-on by user id (100, 4) and, once a connection is logged on, the
// lobby's requests for room cards, opening and joining rooms, the player's own room, the room
// history, task progress and online counts. Every request names a user id; it must be the
// connection's own. Joins by number are rate-limited per connection, per account and per source
// address, so that room numbers cannot be swept, and so is opening rooms per source address.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>

#include "backend/logon/AccountStore.h"
#include "backend/logon/AttemptLimiter.h"
#include "backend/logon/LogonSettings.h"
#include "backend/logon/PlazaSessions.h"
#include "backend/logon/RoomRegistry.h"
#include "backend/logon/SourceLimits.h"
#include "backend/logon/WireRecords.h"
#include "backend/net/ServerEndpoint.h"

namespace backend {

// Codes of the plaza failure replies.
enum PlazaFailureCode : LONG {
    PLAZA_FAILURE_CREDENTIALS = 1,  // plaza log-on: unknown user or wrong digest
    PLAZA_FAILURE_MALFORMED = 2,    // wrong size or values, or another user's id
    PLAZA_FAILURE_NOT_LOGGED_ON = 3,
    PLAZA_FAILURE_ROOM_CARDS = 4,
    PLAZA_FAILURE_NO_SERVER = 5,  // nobody plays that kind here
    PLAZA_FAILURE_IN_ROOM = 6,    // the player belongs to another unfinished room
    PLAZA_FAILURE_NO_ROOM = 7,
    PLAZA_FAILURE_ROOM_FINISHED = 8,
    PLAZA_FAILURE_ROOM_FULL = 9,
    PLAZA_FAILURE_BUSY = 10,  // no room number free
    PLAZA_FAILURE_TOO_MANY_JOINS = 11,
    PLAZA_FAILURE_TOO_MANY_OPENS = 12,  // too many rooms opened from the address
    PLAZA_FAILURE_STORE = 13,           // the store failed (a full disk, say)
    PLAZA_FAILURE_BARRED = 14,          // an operator barred the account
};

// Join attempts a connection or an account may make at once, and how fast they come back.
inline constexpr DWORD JOIN_ATTEMPT_BURST = 10;
inline constexpr DWORD JOIN_ATTEMPT_REFILL_MS = 1000;
// Most server ids one online-count request may name.
inline constexpr std::size_t ONLINE_QUERY_MAX_SERVERS = 1024;
inline constexpr std::size_t ONLINE_KIND_REQUEST = 7;

// Rooms of history sent in one packet (25 x 640 bytes fit in one).
inline constexpr std::size_t HISTORY_RECORDS_PER_PACKET = 25;
// Most rooms of history one query can ask for.
inline constexpr std::size_t HISTORY_MAX_QUERY = 100;

class CPlazaHandler {
public:
    // Joins and openings are limited per source address too when there are source limits.
    CPlazaHandler(const tagLogonSettings& settings, CAccountStore& accounts, CRoomRegistry& rooms,
                  CPlazaSessions& sessions, CServerEndpoint& endpoint, CSourceLimits* pLimits = nullptr);

    void OnPlazaLogon(ConnectionId id, std::span<const BYTE> data);
    void OnRoomRequest(ConnectionId id, WORD wSubCmdID, std::span<const BYTE> data);
    void OnTaskRequest(ConnectionId id, WORD wSubCmdID, std::span<const BYTE> data);
    // The online-count requests (2, 2) by kind and (2, 3) by server ids.
    void OnServerListRequest(ConnectionId id, WORD wSubCmdID, std::span<const BYTE> data);

    // The 640-byte history record of a finished room.
    static Bytes MakeTotalRecord(const tagRoomHistory& history);

    // The failure reply of a room request (105, 110).
    void RoomFailure(ConnectionId id, LONG lCode, std::u16string_view text, const char* pszWhy);
    // The failure reply of a plaza log-on (100, 104); whatever log-on the connection had ends.
    void PlazaLogonFailure(ConnectionId id, DWORD dwCode, std::u16string_view text, const char* pszWhy);
    // The room cards of the user (105, 101), as the lobby reads them.
    void SendRoomCards(ConnectionId id, DWORD dwUserID);

private:
    void OnQueryRoomCard(ConnectionId id, DWORD dwUserID, std::span<const BYTE> data);
    void OnBuildRoom(ConnectionId id, DWORD dwUserID, std::span<const BYTE> data);
    void OnJoinRoom(ConnectionId id, DWORD dwUserID, std::span<const BYTE> data);
    void OnQueryMyRoom(ConnectionId id, DWORD dwUserID, std::span<const BYTE> data);
    void OnQueryTotalRecord(ConnectionId id, DWORD dwUserID, std::span<const BYTE> data);

    void SendRoomEntry(ConnectionId id, WORD wSubCmdID, const tagRoomInfo& room);

    const tagGameServerSetting* ServerOfKind(WORD wKindID);
    // A barred account opens and joins no room, even on a plaza connection it had before the bar:
    // false (and the connection is told) when it is barred.
    bool RefuseIfBarred(ConnectionId id, DWORD dwUserID);
    // Spends a join attempt of the connection, of the account and of the address; false when one
    // of them has none left.
    bool AllowJoinAttempt(ConnectionId id, DWORD dwUserID);

    const tagLogonSettings& m_settings;
    CAccountStore& m_accounts;
    CRoomRegistry& m_rooms;
    CPlazaSessions& m_sessions;
    CServerEndpoint& m_endpoint;

    CSourceLimits* m_pLimits;

    std::mutex m_limitMutex;
    CAttemptLimiter m_joinLimiter{JOIN_ATTEMPT_BURST, JOIN_ATTEMPT_REFILL_MS};

    // The live rooms of each server as last counted (at most once a second), with the rooms given
    // to each since: counting every live room for every room opened would make each opening cost
    // more as the rooms grow. Rooms that ended meanwhile show at the next count.
    std::mutex m_countMutex;
    std::map<WORD, std::size_t> m_liveRooms;
    std::optional<std::uint64_t> m_qwCountedMs;
};

}  // namespace backend
