// The records the game-server session and the client kernel exchange with a game server, outside
// the tagged log-on message and each game's own messages.
//
// Records are packed and little-endian with fields at odd offsets, so they are never cast from a
// packet buffer: every Parse function takes (data, size), checks the record's size rule first and
// returns nothing for a record of any other size, without reading a byte past `size`. Texts are
// copied out of their TCHAR fields and stop at the first zero unit or at the end of the field or
// the record, whichever comes first. The Write functions build the records the session sends.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "kernel/KernelTypes.h"
#include "server/UserRecords.h"

struct tagGlobalUserData;

// Main commands of the game server.
inline constexpr WORD GR_LOGON = 1;
inline constexpr WORD GR_CONFIG = 2;
inline constexpr WORD GR_USER = 3;
inline constexpr WORD GR_STATUS = 4;
inline constexpr WORD GR_INSURE = 5;
inline constexpr WORD GR_MANAGER = 6;
inline constexpr WORD GR_MATCH = 7;
inline constexpr WORD GR_ORDER_LIST = 8;
inline constexpr WORD GF_FRAME = 100;
inline constexpr WORD GF_GAME = 200;
inline constexpr WORD GR_SYSTEM = 1000;

// GR_LOGON
inline constexpr WORD SUB_GR_LOGON_MOBILE = 2;  // sent: the tagged log-on message
inline constexpr WORD SUB_GR_LOGON_SUCCESS = 100;
inline constexpr WORD SUB_GR_LOGON_FAILURE = 101;
inline constexpr WORD SUB_GR_LOGON_VALIDATE_SMS = 102;
inline constexpr WORD SUB_GR_LOGON_FINISH = 103;
inline constexpr WORD SUB_GR_UPDATE_NOTIFY = 200;

// GR_CONFIG
inline constexpr WORD SUB_GR_CONFIG_COLUMN = 100;  // ignored
inline constexpr WORD SUB_GR_CONFIG_SERVER = 101;
inline constexpr WORD SUB_GR_CONFIG_PROPERTY = 102;
inline constexpr WORD SUB_GR_CONFIG_FINISH = 103;
inline constexpr WORD SUB_GR_CONFIG_USER_RIGHT = 104;

// GR_USER: sent by the client
inline constexpr WORD SUB_GR_USER_RULE = 1;
inline constexpr WORD SUB_GR_USER_SITDOWN = 3;
inline constexpr WORD SUB_GR_USER_STANDUP = 4;
inline constexpr WORD SUB_GR_USER_INFO_REQUEST = 9;
inline constexpr WORD SUB_GR_USER_JOIN_ROOM = 18;
// GR_USER: received
inline constexpr WORD SUB_GR_USER_INVITE = 5;
inline constexpr WORD SUB_GR_USER_WAIT_DISTRIBUTE = 12;
inline constexpr WORD SUB_GR_USER_ENTER = 100;
inline constexpr WORD SUB_GR_USER_SCORE = 101;
inline constexpr WORD SUB_GR_USER_STATUS = 102;
inline constexpr WORD SUB_GR_USER_BASIC = 103;
inline constexpr WORD SUB_GR_REQUEST_FAILURE = 104;
inline constexpr WORD SUB_GR_JOIN_ROOM_RESULT = 106;
inline constexpr WORD SUB_GR_ROOM_OPERATE_FAILURE = 108;
inline constexpr WORD SUB_GR_USER_CHAT = 201;        // handed to the session's owner
inline constexpr WORD SUB_GR_WISPER_CHAT = 203;      // ignored
inline constexpr WORD SUB_GR_USER_EXPRESSION = 204;  // ignored
inline constexpr WORD SUB_GR_PROPERTY_SUCCESS = 301;
inline constexpr WORD SUB_GR_PROPERTY_FAILURE = 302;
inline constexpr WORD SUB_GR_PROPERTY_MESSAGE = 303;  // ignored
inline constexpr WORD SUB_GR_PROPERTY_EFFECT = 304;   // ignored
inline constexpr WORD SUB_GR_PROPERTY_TRUMPET = 305;

// GR_STATUS
inline constexpr WORD SUB_GR_TABLE_INFO = 100;
inline constexpr WORD SUB_GR_TABLE_STATUS = 101;

// GR_INSURE
inline constexpr WORD SUB_GR_USER_INSURE_INFO = 100;
inline constexpr WORD SUB_GR_USER_INSURE_SUCCESS = 101;
inline constexpr WORD SUB_GR_USER_INSURE_FAILURE = 102;
inline constexpr WORD SUB_GR_USER_TRANSFER_USER_INFO = 103;
inline constexpr WORD SUB_GR_USER_INSURE_EXCHANGE = 104;

// GR_MATCH
inline constexpr WORD SUB_GR_MATCH_ECHO = 400;  // returned to the server unchanged
inline constexpr WORD SUB_GR_MATCH_401 = 401;
inline constexpr WORD SUB_GR_MATCH_405 = 405;
inline constexpr WORD SUB_GR_MATCH_407 = 407;

// GR_ORDER_LIST
inline constexpr WORD SUB_GR_ORDER_LIST = 100;

// GR_SYSTEM
inline constexpr WORD SUB_CM_SYSTEM_MESSAGE = 1;
inline constexpr WORD SUB_CM_ACTION_MESSAGE = 3;

// GF_FRAME (the client kernel's frame commands)
inline constexpr WORD SUB_GF_GAME_OPTION = 1;  // sent
inline constexpr WORD SUB_GF_USER_READY = 2;   // sent; received: no effect
inline constexpr WORD SUB_GF_ALMS_RESULT = 9;
inline constexpr WORD SUB_GF_FRAME_10 = 10;
inline constexpr WORD SUB_GF_USER_VOICE = 12;  // voice chunks (sent as a stream), handed to the engine
inline constexpr WORD SUB_GF_WAIT_DISTRIBUTE = 13;
inline constexpr WORD SUB_GF_FRAME_14 = 14;
inline constexpr WORD SUB_GF_GAME_STATUS = 100;
inline constexpr WORD SUB_GF_GAME_SCENE = 101;
inline constexpr WORD SUB_GF_LOOKON_STATUS = 102;
inline constexpr WORD SUB_GF_SYSTEM_MESSAGE = 200;
inline constexpr WORD SUB_GF_ACTION_MESSAGE = 201;
inline constexpr WORD SUB_GF_MATCH_210 = 210;
inline constexpr WORD SUB_GF_MATCH_211 = 211;
inline constexpr WORD SUB_GF_MATCH_213 = 213;

// Server rule bits of the server config.
inline constexpr DWORD SR_HIDE_USER_INFO = 0x00000040;    // other users' details hidden
inline constexpr DWORD SR_NO_ROOM_PASSWORD = 0x00200000;  // no room password in the user rule

// Type bits of system and action messages.
inline constexpr WORD SMT_TABLE_MESSAGE = 0x0010;
inline constexpr WORD SMT_CLOSE_ROOM = 0x0100;
inline constexpr WORD SMT_CLOSE_GAME = 0x0200;
inline constexpr WORD SMT_CLOSE_LINK = 0x0400;  // closes the room like SMT_CLOSE_ROOM

// Property indexes of a trumpet record.
inline constexpr WORD PROPERTY_ID_TRUMPET = 18;
inline constexpr WORD PROPERTY_ID_TYPHON = 19;
inline constexpr WORD PROPERTY_ID_SUPER_TYPHON = 20;

// Extension item kinds of the user-enter and user-score records.
inline constexpr WORD DTP_GR_NICK_NAME = 1;
inline constexpr WORD DTP_GR_CUSTOM_ID = 2;
inline constexpr WORD DTP_GR_USER_INSURE = 3;
inline constexpr WORD DTP_GR_THIRD_SCORE = 4;
inline constexpr WORD DTP_GR_USER_GRADE = 5;
inline constexpr WORD DTP_GR_FURTHER_SCORE = 6;
inline constexpr WORD DTP_GR_USER_MEDAL = 7;
inline constexpr WORD DTP_GR_LOVE_LINESS = 8;
inline constexpr WORD DTP_GR_GROUP_INFO = 10;
inline constexpr WORD DTP_GR_UNDER_WRITE = 11;
inline constexpr WORD DTP_GR_WIN_COUNT = 14;
inline constexpr WORD DTP_GR_LOST_COUNT = 15;
inline constexpr WORD DTP_GR_DRAW_COUNT = 16;
inline constexpr WORD DTP_GR_FLEE_COUNT = 17;
inline constexpr WORD DTP_GR_HEAD_IMG_URL = 18;
// The extension item of the user rule.
inline constexpr WORD DTP_GR_TABLE_PASSWORD = 18;

// Sizes.
inline constexpr WORD LOGON_MOBILE_MAX_SIZE = 512;  // a larger tagged log-on message is not sent
inline constexpr WORD LOGON_FAILURE_MAX_SIZE = 260;
inline constexpr WORD USER_ENTER_HEAD_SIZE = 52;
inline constexpr WORD USER_SCORE_HEAD_SIZE = 16;
inline constexpr WORD USER_BASIC_ENTRY_SIZE = 17;
inline constexpr WORD JOIN_ROOM_RESULT_SIZE = 48;
inline constexpr WORD ROOM_OPERATE_FAILURE_SIZE = 260;
inline constexpr WORD PROPERTY_CONFIG_ENTRY_SIZE = 34;
inline constexpr WORD ORDER_LIST_ENTRY_SIZE = 76;
inline constexpr WORD TRUMPET_SIZE = 334;
inline constexpr WORD USER_RULE_SIZE = 13;
inline constexpr WORD USER_RULE_PASSWORD_SIZE = 66;  // TCHAR[33]
inline constexpr WORD USER_RULE_WITH_PASSWORD_SIZE = USER_RULE_SIZE + 4 + USER_RULE_PASSWORD_SIZE;
inline constexpr WORD SITDOWN_SIZE = 71;
inline constexpr WORD STANDUP_SIZE = 5;
inline constexpr WORD JOIN_ROOM_SIZE = 10;
inline constexpr WORD USER_INFO_REQUEST_MAX_SIZE = 2048;
inline constexpr WORD USER_INFO_REQUEST_MAX_IDS = USER_INFO_REQUEST_MAX_SIZE / sizeof(DWORD);
inline constexpr WORD ACTION_MESSAGE_DATA_SIZE = 2048;  // the data size handed on with an action message
inline constexpr std::size_t LEN_PASSWORD = 33;         // TCHAR units of a room password

// The nickname that stands for a stranger whose details the server hides.
inline constexpr const TCHAR ANONYMOUS_NICKNAME[] = u"游戏玩家";

// ---- GR_LOGON ----------------------------------------------------------------------------------

// (1, 100), at least 8 bytes.
struct CMD_GR_LogonSuccess {
    DWORD dwUserRight;
    DWORD dwMasterRight;
};
std::optional<CMD_GR_LogonSuccess> ParseLogonSuccess(const void* pData, WORD wDataSize);

// (1, 101), at most 260 bytes. A shorter record reads its missing bytes as zero.
struct CMD_GR_LogonFailure {
    LONG lErrorCode;  // the low 16 bits are reported
    std::u16string strDescribe;
};
std::optional<CMD_GR_LogonFailure> ParseLogonFailure(const void* pData, WORD wDataSize);

// (1, 200), at least 15 bytes.
struct CMD_GR_UpdateNotify {
    BYTE cbNotifyByte0;  // reported, not interpreted
    BYTE cbMustUpdate;   // 1 = yes
    BYTE cbAdviceUpdate;
};
std::optional<CMD_GR_UpdateNotify> ParseUpdateNotify(const void* pData, WORD wDataSize);

// ---- GR_CONFIG ---------------------------------------------------------------------------------

// (2, 101), at least 10 bytes.
struct CMD_GR_ConfigServer {
    WORD wTableCount;
    WORD wChairCount;
    WORD wServerType;
    DWORD dwServerRule;
};
std::optional<CMD_GR_ConfigServer> ParseConfigServer(const void* pData, WORD wDataSize);

// (2, 102), exactly 1 + 34 x count bytes; the entries are not read. Returns the count.
std::optional<BYTE> ParseConfigProperty(const void* pData, WORD wDataSize);

// (2, 104), at least 4 bytes. Returns the user right.
std::optional<DWORD> ParseConfigUserRight(const void* pData, WORD wDataSize);

// ---- GR_USER -----------------------------------------------------------------------------------

// (3, 100): a 52-byte head and extension items, read into a zeroed user record. Items that run
// past the end end the reading; items of unknown kind or of a size their kind does not accept
// are skipped.
struct CMD_GR_UserEnter {
    tagUserInfo UserInfo;
    // Kinds 3 and 4 carry the bank score and the third score of the local user only.
    bool bUserInsure;
    SCORE lUserInsure;
    bool bThirdScore;
    SCORE lThirdScore;
};
std::optional<CMD_GR_UserEnter> ParseUserEnter(const void* pData, WORD wDataSize);

// The record of a stranger whose details the server hides: user id, table, chair, status, gender
// and member order of the full record, the nickname ANONYMOUS_NICKNAME, everything else zero.
tagUserInfo MakeAnonymousUserInfo(const tagUserInfo& UserInfo);

// What a user-enter record of the local user writes to the global user record: the mobile binding
// word, and the bank and third scores when the record carried them.
void ApplyLocalUserEnter(const CMD_GR_UserEnter& UserEnter, tagGlobalUserData& GlobalUserData);

// (3, 101): a 16-byte head and extension items; values the record does not carry stay unset.
struct CMD_GR_UserScore {
    DWORD dwUserID;
    DWORD dwExperience;
    SCORE lScore;
    std::optional<SCORE> lFurtherScore;
    std::optional<DWORD> dwWinCount;
    std::optional<DWORD> dwLostCount;
    std::optional<DWORD> dwDrawCount;
    std::optional<DWORD> dwFleeCount;
};
std::optional<CMD_GR_UserScore> ParseUserScore(const void* pData, WORD wDataSize);

// The score block of a user's current values.
tagMobileUserScore MakeMobileUserScore(const tagUserInfo& UserInfo);
// Overwrites the values the score record carries; the others keep what UserScore holds.
void ApplyUserScore(const CMD_GR_UserScore& Record, tagMobileUserScore& UserScore);

// (3, 102), at least 9 bytes. A status of US_NULL means the user left the room.
struct CMD_GR_UserStatus {
    DWORD dwUserID;
    tagUserStatus UserStatus;
};
std::optional<CMD_GR_UserStatus> ParseUserStatus(const void* pData, WORD wDataSize);

// (3, 103): a non-zero multiple of 17 bytes. Entries with user id 0 are returned as well; the
// session skips them.
struct tagUserBasic {
    DWORD dwUserID;
    WORD wTableID;
    WORD wChairID;
    BYTE cbUserStatus;
    SCORE lScore;
};
std::optional<std::vector<tagUserBasic>> ParseUserBasic(const void* pData, WORD wDataSize);

// (3, 104), at least 5 bytes. Error code 4 closes the room.
inline constexpr LONG REQUEST_FAILURE_CLOSE_ROOM = 4;
struct CMD_GR_RequestFailure {
    LONG lErrorCode;
    std::u16string strDescribe;
};
std::optional<CMD_GR_RequestFailure> ParseRequestFailure(const void* pData, WORD wDataSize);

// (3, 106), exactly 48 bytes; bytes 4 to 43 are not read.
struct CMD_GR_JoinRoomResult {
    DWORD dwRoomNumber;
    WORD wTableID;
    WORD wChairID;
};
std::optional<CMD_GR_JoinRoomResult> ParseJoinRoomResult(const void* pData, WORD wDataSize);

// (3, 108), exactly 260 bytes.
struct CMD_GR_RoomOperateFailure {
    LONG lErrorCode;
    std::u16string strDescribe;
};
std::optional<CMD_GR_RoomOperateFailure> ParseRoomOperateFailure(const void* pData, WORD wDataSize);

// (3, 5), exactly 6 bytes.
struct CMD_GR_UserInvite {
    WORD wTableID;
    DWORD dwSendUserID;
};
std::optional<CMD_GR_UserInvite> ParseUserInvite(const void* pData, WORD wDataSize);

// (3, 301), exactly 13 bytes.
struct CMD_GR_PropertySuccess {
    BYTE cbRequestArea;
    DWORD dwSourceUserID;
    DWORD dwTargetUserID;
};
std::optional<CMD_GR_PropertySuccess> ParsePropertySuccess(const void* pData, WORD wDataSize);

// (3, 302). The record has no size rule: what a short record lacks reads as zero.
struct CMD_GR_PropertyFailure {
    LONG lErrorCode;
    std::u16string strDescribe;
    // The system-message type the failure is shown with: 34 for code 1, else 2.
    WORD MessageType() const { return lErrorCode == 1 ? 34 : 2; }
};
std::optional<CMD_GR_PropertyFailure> ParsePropertyFailure(const void* pData, WORD wDataSize);

// (3, 305), exactly 334 bytes.
struct CMD_GR_SendTrumpet {
    WORD wPropertyIndex;  // PROPERTY_ID_TRUMPET, _TYPHON or _SUPER_TYPHON
    DWORD dwScope;
    DWORD dwTrumpetColor;
    std::u16string strSendNickName;    // TCHAR[32] at 14
    std::u16string strTrumpetContent;  // TCHAR[128] at 78
};
std::optional<CMD_GR_SendTrumpet> ParseSendTrumpet(const void* pData, WORD wDataSize);
// False when the trumpet is meant for another scope: its scope value and the global record's reply
// number 13 are both non-zero and differ.
bool IsTrumpetInScope(const CMD_GR_SendTrumpet& Trumpet, DWORD dwReplyNumber13);

// ---- GR_STATUS ---------------------------------------------------------------------------------

struct tagTableStatus {
    BYTE cbTableLock;   // 1 = locked (table info); non-zero = locked (table status)
    BYTE cbPlayStatus;  // 1 = playing (table info); non-zero = playing (table status)
};

// (4, 100): WORD count and count two-byte entries, exactly 2 + 2 x count bytes.
std::optional<std::vector<tagTableStatus>> ParseTableInfo(const void* pData, WORD wDataSize);

// (4, 101), exactly 4 bytes.
struct CMD_GR_TableStatus {
    WORD wTableID;
    tagTableStatus TableStatus;
};
std::optional<CMD_GR_TableStatus> ParseTableStatus(const void* pData, WORD wDataSize);

// ---- GR_SYSTEM and the in-frame messages --------------------------------------------------------

struct CMD_CM_SystemMessage {
    WORD wType;
    WORD wLength;  // characters, as declared
    std::u16string strString;
};
// (1000, 1): exactly 4 + 2 x length bytes, and at least 5.
std::optional<CMD_CM_SystemMessage> ParseSystemMessage(const void* pData, WORD wDataSize);
// (100, 200): at least the 4-byte head; the text is what of the declared length the record holds.
std::optional<CMD_CM_SystemMessage> ParseFrameSystemMessage(const void* pData, WORD wDataSize);

// (1000, 3) and (100, 201): at least 9 bytes and at least 8 + 2 x length.
struct CMD_CM_ActionMessage {
    WORD wType;
    WORD wLength;
    DWORD dwParam;  // the DWORD at 4
    std::u16string strString;
    // The record's bytes from offset 8, zero-padded to the ACTION_MESSAGE_DATA_SIZE bytes that go
    // on as the action's data, so that whoever reads that much stays inside this copy.
    std::array<BYTE, ACTION_MESSAGE_DATA_SIZE> cbActionData;
};
std::optional<CMD_CM_ActionMessage> ParseActionMessage(const void* pData, WORD wDataSize);

// ---- GR_ORDER_LIST -----------------------------------------------------------------------------

// (8, 100): at least 2 bytes; BYTE count at 1 and count 76-byte entries from 2, which must all
// lie inside the record. The entries point into the caller's buffer and are handed on whole.
struct CMD_GR_OrderList {
    BYTE cbCount;
    std::vector<const BYTE*> Entries;
};
std::optional<CMD_GR_OrderList> ParseOrderList(const void* pData, WORD wDataSize);

// ---- GR_INSURE ---------------------------------------------------------------------------------

// (5, 100), more than 40 bytes.
struct CMD_GR_S_UserInsureInfo {
    BYTE cbByte0;
    WORD wWord1;
    WORD wWord3;
    WORD wWord7;
    SCORE lUserScore;
    SCORE lUserInsure;
    SCORE lThirdScore;
    SCORE lScore33;
};
std::optional<CMD_GR_S_UserInsureInfo> ParseUserInsureInfo(const void* pData, WORD wDataSize);
void ApplyUserInsureInfo(const CMD_GR_S_UserInsureInfo& Info, tagGlobalUserData& GlobalUserData);

// (5, 101), more than 16 bytes; the rest of the record is handed on as received.
struct CMD_GR_S_UserInsureSuccess {
    SCORE lUserScore;
    SCORE lUserInsure;
};
std::optional<CMD_GR_S_UserInsureSuccess> ParseUserInsureSuccess(const void* pData, WORD wDataSize);
void ApplyUserInsureSuccess(const CMD_GR_S_UserInsureSuccess& Success, tagGlobalUserData& GlobalUserData);

// (5, 102), more than 4 bytes.
struct CMD_GR_S_UserInsureFailure {
    WORD wErrorCode;
    std::u16string strDescribe;
};
std::optional<CMD_GR_S_UserInsureFailure> ParseUserInsureFailure(const void* pData, WORD wDataSize);

// (5, 103), more than 68 bytes.
struct CMD_GR_S_UserTransferUserInfo {
    DWORD dwTargetUserID;
    std::u16string strNickName;
};
std::optional<CMD_GR_S_UserTransferUserInfo> ParseUserTransferUserInfo(const void* pData, WORD wDataSize);

// (5, 104), at least 24 bytes.
struct CMD_GR_S_InsureExchangeResult {
    DWORD dwResult;  // 0 = success
    DWORD dwWord4;
    SCORE lUserInsure;
    SCORE lThirdScore;
    std::u16string strDescribe;
};
std::optional<CMD_GR_S_InsureExchangeResult> ParseInsureExchangeResult(const void* pData, WORD wDataSize);
// On success the bank and third scores go to the global user record; a failure changes nothing.
void ApplyInsureExchangeResult(const CMD_GR_S_InsureExchangeResult& Result,
                               tagGlobalUserData& GlobalUserData);

// ---- Records the session sends -----------------------------------------------------------------

// (3, 1): the 13-byte rule (mask 0 and zeros); with a password (non-null), followed by one
// extension item {66, DTP_GR_TABLE_PASSWORD} holding it as TCHAR[33] (83 bytes in all).
std::vector<BYTE> WriteUserRule(const TCHAR* pszPassword);

// (3, 3), 71 bytes: room-join flag, table, chair, password TCHAR[33] (cut to 32 characters).
std::vector<BYTE> WriteSitDown(BYTE cbRoomJoin, WORD wTableID, WORD wChairID, const TCHAR* pszPassword);

// (3, 4), 5 bytes.
std::vector<BYTE> WriteStandUp(WORD wTableID, WORD wChairID, BYTE cbForceLeave);

// (3, 9): the user ids, 4 bytes each; at most USER_INFO_REQUEST_MAX_IDS (more give an empty record,
// which is not to be sent).
std::vector<BYTE> WriteUserInfoRequest(const DWORD* pdwUserID, std::size_t nCount);
// The requests for any number of ids: full records of 512 ids, then one with the rest.
std::vector<std::vector<BYTE>> WriteUserInfoRequests(const std::vector<DWORD>& UserIDs);

// (3, 18), 10 bytes.
std::vector<BYTE> WriteJoinRoom(DWORD dwUserID, DWORD dwRoomNumber, WORD wServerID);
