// The game server's side of the game-server records: writers for what the client reads and readers
// for what it sends. Commands, sizes and item kinds come from server/GameServerRecords.h, the
// client's own definition, so that both ends share one table of them.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "backend/logon/WireRecords.h"
#include "kernel/KernelTypes.h"
#include "server/GameServerRecords.h"

namespace backend {

// User status of a seated player whose connection is gone while the game runs.
inline constexpr BYTE US_OFFLINE = 6;

// The head fields of a user-enter record and the texts its items carry.
struct tagUserEnterData {
    DWORD dwGameID = 0;
    DWORD dwUserID = 0;
    WORD wFaceID = 0;
    BYTE cbGender = 0;
    BYTE cbMemberOrder = 0;
    BYTE cbMasterOrder = 0;
    BYTE cbUserStatus = 0;
    WORD wTableID = INVALID_TABLE;
    WORD wChairID = INVALID_CHAIR;
    SCORE lScore = 0;
    DWORD dwExperience = 0;
    std::u16string strNickName;    // item 1, cut to 31 units
    std::u16string strHeadImgUrl;  // item 18, cut to 255 units; left out when empty
};

// ---- records the client reads -----------------------------------------------------------------

Bytes WriteLogonSuccess(DWORD dwUserRight, DWORD dwMasterRight);
// LONG code and TCHAR[128] text: 260 bytes.
Bytes WriteLogonFailure(LONG lErrorCode, std::u16string_view text);
Bytes WriteConfigServer(WORD wTableCount, WORD wChairCount, WORD wServerType, DWORD dwServerRule);
Bytes WriteUserEnter(const tagUserEnterData& user);
// The 16-byte head only: the client keeps the values the record does not carry.
Bytes WriteUserScore(DWORD dwUserID, DWORD dwExperience, SCORE lScore);
Bytes WriteUserStatus(DWORD dwUserID, WORD wTableID, WORD wChairID, BYTE cbUserStatus);
Bytes WriteUserBasic(const std::vector<tagUserBasic>& users);
// LONG code, then the text with its terminator.
Bytes WriteRequestFailure(LONG lErrorCode, std::u16string_view text);
// 48 bytes: room number, the room's kind, hands, rule and owner (not read by the client), table at
// 44, chair at 46.
Bytes WriteJoinRoomResult(DWORD dwRoomNumber, WORD wKindID, DWORD dwGameCount, DWORD dwRule, DWORD dwOwnerID,
                          WORD wTableID, WORD wChairID);
Bytes WriteTableInfo(const std::vector<tagTableStatus>& tables);
Bytes WriteTableStatus(WORD wTableID, bool bLocked, bool bPlaying);
// (1000, 1) and (100, 200): type, length in units with the terminator counted, the units. The text is
// cut so that the record stays a packet's data.
Bytes WriteSystemMessage(WORD wType, std::u16string_view text);
Bytes WriteGameStatus(BYTE cbGameStatus, bool bAllowLookon);
// (1000, 3): type, length in units with the terminator counted, a DWORD (0), the units.
Bytes WriteActionMessage(WORD wType, std::u16string_view text);

// Game command 114 of both games: one 595-byte tagRoomLeaveData per chair, chair 0 first.
inline constexpr WORD SUB_S_USER_INFO = 114;
inline constexpr std::size_t ROOM_LEAVE_DATA_SIZE = 595;
struct tagSeatRecord {
    bool bOccupied = false;
    std::u16string strNickName;    // TCHAR[32]
    std::u16string strHeadImgUrl;  // TCHAR[256]
    BYTE cbGender = 0;
    DWORD dwUserID = 0;
    DWORD dwGameID = 0;
    DWORD dwClientAddr = 0;  // IPv4, first octet in the lowest byte
    bool bReady = false;     // the player is ready for the next hand
};
Bytes WriteSeatRecords(const std::vector<tagSeatRecord>& seats);

// ---- records the client sends -----------------------------------------------------------------

struct tagSitDownRequest {
    BYTE cbRoomJoin = 0;
    WORD wTableID = INVALID_TABLE;
    WORD wChairID = INVALID_CHAIR;
    std::u16string strPassword;
};
// Exactly SITDOWN_SIZE bytes.
std::optional<tagSitDownRequest> ParseSitDown(std::span<const BYTE> data);

struct tagStandUpRequest {
    WORD wTableID = INVALID_TABLE;
    WORD wChairID = INVALID_CHAIR;
    BYTE cbForceLeave = 0;
};
// Exactly STANDUP_SIZE bytes.
std::optional<tagStandUpRequest> ParseStandUp(std::span<const BYTE> data);

struct tagJoinRoomRequest {
    DWORD dwUserID = 0;
    DWORD dwRoomNumber = 0;
    WORD wServerID = 0;
};
// Exactly JOIN_ROOM_SIZE bytes.
std::optional<tagJoinRoomRequest> ParseJoinRoom(std::span<const BYTE> data);

// The rule head and, when the record carries it, the room password item (items of other kinds or
// sizes are skipped). At least USER_RULE_SIZE bytes.
struct tagUserRuleRequest {
    BYTE cbRuleMask = 0;
    std::optional<std::u16string> strPassword;
};
std::optional<tagUserRuleRequest> ParseUserRule(std::span<const BYTE> data);

// A non-zero multiple of 4 bytes, at most USER_INFO_REQUEST_MAX_SIZE.
std::optional<std::vector<DWORD>> ParseUserInfoRequest(std::span<const BYTE> data);

}  // namespace backend
