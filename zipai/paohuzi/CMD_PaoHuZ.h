// The PaoHuZi game's wire records: the scene records of sitting down and reconnection, the game messages
// of both directions and their sub-commands. Shared by the game server's table handler and the client
// engine; header-only, no behaviour. Every record is packed little-endian with a fixed size that the
// receiver checks exactly; the asserts below pin every size and every offset.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zipai/paohuzi/GameLogic.h"
#include "kernel/KernelTypes.h"
#include "zipai/ZiPaiWire.h"

namespace NS_PaoHuZ {

// The codes and values both games speak alike.
using namespace zipai::wire;

inline constexpr WORD KIND_ID = 316;          // game kind of the PaoHuZi servers
inline constexpr DWORD GAME_VERSION = 0x07000000;
using INT32 = std::int32_t;

inline constexpr BYTE MAX_DISCARD = 15;   // discard slots per chair
inline constexpr BYTE MAX_LEFT_CARD = 21; // wall cards listed at the round end
inline constexpr BYTE WALL_AFTER_DEAL = FULL_COUNT - GAME_PLAYER * 20 - 1;  // 19

#pragma pack(push, 1)

// ---- scene records ----

struct CMD_S_StatusFree {
    INT32 lBaseScore;
    WORD wBankerUser;
    BYTE cbRoomOwner;
    BYTE cbReserved1[3];
    INT32 nRoomNumber;
    INT32 nRoundCount;     // rounds the room was created for
    INT32 nPlayedCount;    // rounds already played
    INT32 nRule;
    BYTE cbDissolveInProgress;
    BYTE cbDissolveState[GAME_PLAYER];
    INT32 nDissolveSecondsLeft;
};

struct CMD_S_StatusPlay {
    BYTE cbReserved0[6];
    BYTE cbRoomOwner;
    BYTE cbReserved1[3];
    INT32 nRoomNumber;
    INT32 nRoundCount;
    INT32 nPlayedCount;    // rounds finished before this one
    INT32 nRule;
    BYTE cbDissolveInProgress;
    BYTE cbDissolveState[GAME_PLAYER];
    INT32 nDissolveSecondsLeft;
    INT32 lBaseScore;
    WORD wBankerUser;
    WORD wCurrentUser;
    BYTE cbSameBanker;     // the banker is the one of the previous round
    BYTE cbMayOutCard;     // the current chair may throw a card
    WORD wShowCardUser;    // chair whose card is on show, INVALID_CHAIR none
    BYTE cbShowCard;       // card on show, also the card of a pending operation
    BYTE cbLeftCardCount;  // cards left in the wall
    BYTE cbCardIndex[MAX_INDEX];  // own hand as a count table
    BYTE cbReserved2[3];
    BYTE cbWeaveCount[GAME_PLAYER];
    tagWeaveItem WeaveItemArray[GAME_PLAYER][MAX_WEAVE];
    BYTE cbDiscardCard[GAME_PLAYER][MAX_DISCARD];  // 0 = empty slot
    BYTE cbReserved3[6];
    BYTE cbResponse;       // own pending operation already answered
    BYTE cbUserAction;     // own pending operation mask, 0 none
};

// ---- server to client ----

struct CMD_S_GameStart {
    WORD wBankerUser;
    WORD wCurrentUser;
    BYTE cbCardData[MAX_COUNT];  // own cards, 0 = empty; only the banker's 21st slot is used
};

struct CMD_S_UserTiCard {
    WORD wActionUser;
    BYTE cbActionCard;
    BYTE cbRemoveCount;  // cards that left the hand (the client ignores it)
};
using CMD_S_UserPaoCard = CMD_S_UserTiCard;

struct CMD_S_UserWeiCard {
    WORD wActionUser;
    BYTE cbActionCard;
};
using CMD_S_UserPengCard = CMD_S_UserWeiCard;

struct CMD_S_UserChiCard {
    WORD wActionUser;
    BYTE cbActionCard;
    BYTE cbResultCount;                // rows, 1..3
    BYTE cbCardData[MAX_CHI_ROW][3];   // row 0 the chi, rows 1 and 2 the bi rows
};

struct CMD_S_OperateNotify {
    WORD wResumeUser;    // chair that showed the card (the client ignores it)
    BYTE cbActionCard;
    BYTE cbOperateCode;  // ACK_* mask, 0 offers nothing
    BYTE cbReserved;
};

struct CMD_S_OutCardNotify {
    BYTE bOutCard;       // may throw
    WORD wCurrentUser;
};

struct CMD_S_OutCard {
    WORD wOutCardUser;
    BYTE cbOutCardData;
};

struct CMD_S_SendCard {
    BYTE cbCardData;
    WORD wAttachUser;
    BYTE cbShowCard;     // shown to everybody
};

struct CMD_S_GameEnd {
    BYTE cbEyeCard;              // pair card of the winning hand, 0 none
    BYTE cbReserved1;
    BYTE cbWeaveCount;           // hand weaves of the winner
    tagWeaveItem WeaveItemArray[MAX_WEAVE];
    BYTE cbDrawMarker;           // with no winner: 0 plays the draw sound
    BYTE cbHuCard;
    WORD wWinUser;               // INVALID_CHAIR: nobody won
    WORD wProvideUser;
    BYTE cbReserved2;
    BYTE cbLeftCard[MAX_LEFT_CARD];  // wall cards left, 0 = empty slot
    BYTE cbHuType;               // HU_TYPE_BLACK, HU_TYPE_RED, else 0
    BYTE cbHuByTurnUp;           // not self-drawn: non-zero the card was turned up, zero it was thrown
    signed char cbHuXi;
    signed char cbTunCount;
    signed char cbFanCount;
    INT32 lGameScore[GAME_PLAYER];
    BYTE cbReserved3[25];
};

struct CMD_S_DissolveResult {
    WORD wApplyUser;             // the client ignores it
    BYTE cbDissolved;            // non-zero ends the room
    BYTE cbInProgress;
    BYTE cbState[GAME_PLAYER];
    INT32 nSecondsLeft;
};

struct CMD_S_TotalScore {
    BYTE cbReserved1[2];
    INT32 nHuCount[GAME_PLAYER];        // wins
    INT32 nZiMoCount[GAME_PLAYER];      // self-drawn wins (the client ignores it)
    INT32 lBestScore[GAME_PLAYER];      // best round score (the client ignores it)
    INT32 nDianPaoCount[GAME_PLAYER];   // wins fed by a thrown card
    INT32 lTotalScore[GAME_PLAYER];
    BYTE cbBankerCount[GAME_PLAYER];    // rounds as banker
};

// The quick-chat record, both directions (USER_CHAT and C_USER_CHAT).
struct CMD_UserChat {
    WORD wChairID;
    WORD wKind;    // 0 face, 1 phrase
    WORD wZero;
    INT32 nIndex;
};

// One seat of USER_INFO; the message holds GAME_PLAYER of them, chair 0 first.
struct tagRoomLeaveData {
    BYTE cbOccupied;
    TCHAR szNickName[32];
    TCHAR szFaceUrl[256];
    BYTE cbReserved1;
    BYTE cbGender;
    DWORD dwUserID;
    DWORD dwGameID;
    DWORD dwClientAddr;  // IPv4, first octet in the lowest byte
    BYTE cbReserved2[4];
};

// ---- client to server ----

struct CMD_C_OutCard {
    BYTE cbCardData;
};

struct CMD_C_OperateCard {
    BYTE cbChiKind;      // chi kind chosen for the card
    BYTE cbBiKind1;      // chi kind of the first bi row, 0 none
    BYTE cbBiKind2;      // chi kind of the second bi row, 0 none
    BYTE cbOperateCode;  // ACK_NULL pass, ACK_CHI, ACK_PENG, ACK_CHIHU
};

struct CMD_C_RoomDissolve {
    BYTE cbAction;       // DISSOLVE_APPLY, DISSOLVE_AGREE, DISSOLVE_REFUSE
    WORD wChairID;
};

#pragma pack(pop)

// ---- sizes and offsets the peers rely on ----

#define PHZ_AT(T, f, o) static_assert(offsetof(T, f) == (o), #T "::" #f)

static_assert(sizeof(CMD_S_StatusFree) == 34);
PHZ_AT(CMD_S_StatusFree, wBankerUser, 4);
PHZ_AT(CMD_S_StatusFree, cbRoomOwner, 6);
PHZ_AT(CMD_S_StatusFree, nRoomNumber, 10);
PHZ_AT(CMD_S_StatusFree, nRoundCount, 14);
PHZ_AT(CMD_S_StatusFree, nPlayedCount, 18);
PHZ_AT(CMD_S_StatusFree, nRule, 22);
PHZ_AT(CMD_S_StatusFree, cbDissolveInProgress, 26);
PHZ_AT(CMD_S_StatusFree, cbDissolveState, 27);
PHZ_AT(CMD_S_StatusFree, nDissolveSecondsLeft, 30);

static_assert(sizeof(CMD_S_StatusPlay) == 274);
PHZ_AT(CMD_S_StatusPlay, cbRoomOwner, 6);
PHZ_AT(CMD_S_StatusPlay, nRoomNumber, 10);
PHZ_AT(CMD_S_StatusPlay, nRoundCount, 14);
PHZ_AT(CMD_S_StatusPlay, nPlayedCount, 18);
PHZ_AT(CMD_S_StatusPlay, nRule, 22);
PHZ_AT(CMD_S_StatusPlay, cbDissolveInProgress, 26);
PHZ_AT(CMD_S_StatusPlay, cbDissolveState, 27);
PHZ_AT(CMD_S_StatusPlay, nDissolveSecondsLeft, 30);
PHZ_AT(CMD_S_StatusPlay, lBaseScore, 34);
PHZ_AT(CMD_S_StatusPlay, wBankerUser, 38);
PHZ_AT(CMD_S_StatusPlay, wCurrentUser, 40);
PHZ_AT(CMD_S_StatusPlay, cbSameBanker, 42);
PHZ_AT(CMD_S_StatusPlay, cbMayOutCard, 43);
PHZ_AT(CMD_S_StatusPlay, wShowCardUser, 44);
PHZ_AT(CMD_S_StatusPlay, cbShowCard, 46);
PHZ_AT(CMD_S_StatusPlay, cbLeftCardCount, 47);
PHZ_AT(CMD_S_StatusPlay, cbCardIndex, 48);
PHZ_AT(CMD_S_StatusPlay, cbWeaveCount, 71);
PHZ_AT(CMD_S_StatusPlay, WeaveItemArray, 74);
PHZ_AT(CMD_S_StatusPlay, cbDiscardCard, 221);
PHZ_AT(CMD_S_StatusPlay, cbResponse, 272);
PHZ_AT(CMD_S_StatusPlay, cbUserAction, 273);

static_assert(sizeof(CMD_S_GameStart) == 25);
PHZ_AT(CMD_S_GameStart, wCurrentUser, 2);
PHZ_AT(CMD_S_GameStart, cbCardData, 4);
static_assert(sizeof(CMD_S_UserTiCard) == 4);
PHZ_AT(CMD_S_UserTiCard, cbActionCard, 2);
static_assert(sizeof(CMD_S_UserWeiCard) == 3);
PHZ_AT(CMD_S_UserWeiCard, cbActionCard, 2);
static_assert(sizeof(CMD_S_UserChiCard) == 13);
PHZ_AT(CMD_S_UserChiCard, cbActionCard, 2);
PHZ_AT(CMD_S_UserChiCard, cbResultCount, 3);
PHZ_AT(CMD_S_UserChiCard, cbCardData, 4);
static_assert(sizeof(CMD_S_OperateNotify) == 5);
PHZ_AT(CMD_S_OperateNotify, cbActionCard, 2);
PHZ_AT(CMD_S_OperateNotify, cbOperateCode, 3);
static_assert(sizeof(CMD_S_OutCardNotify) == 3);
PHZ_AT(CMD_S_OutCardNotify, wCurrentUser, 1);
static_assert(sizeof(CMD_S_OutCard) == 3);
PHZ_AT(CMD_S_OutCard, cbOutCardData, 2);
static_assert(sizeof(CMD_S_SendCard) == 4);
PHZ_AT(CMD_S_SendCard, wAttachUser, 1);
PHZ_AT(CMD_S_SendCard, cbShowCard, 3);

static_assert(sizeof(CMD_S_GameEnd) == 122);
PHZ_AT(CMD_S_GameEnd, cbWeaveCount, 2);
PHZ_AT(CMD_S_GameEnd, WeaveItemArray, 3);
PHZ_AT(CMD_S_GameEnd, cbDrawMarker, 52);
PHZ_AT(CMD_S_GameEnd, cbHuCard, 53);
PHZ_AT(CMD_S_GameEnd, wWinUser, 54);
PHZ_AT(CMD_S_GameEnd, wProvideUser, 56);
PHZ_AT(CMD_S_GameEnd, cbLeftCard, 59);
PHZ_AT(CMD_S_GameEnd, cbHuType, 80);
PHZ_AT(CMD_S_GameEnd, cbHuByTurnUp, 81);
PHZ_AT(CMD_S_GameEnd, cbHuXi, 82);
PHZ_AT(CMD_S_GameEnd, cbTunCount, 83);
PHZ_AT(CMD_S_GameEnd, cbFanCount, 84);
PHZ_AT(CMD_S_GameEnd, lGameScore, 85);
PHZ_AT(CMD_S_GameEnd, cbReserved3, 97);

static_assert(sizeof(CMD_S_DissolveResult) == 11);
PHZ_AT(CMD_S_DissolveResult, cbDissolved, 2);
PHZ_AT(CMD_S_DissolveResult, cbInProgress, 3);
PHZ_AT(CMD_S_DissolveResult, cbState, 4);
PHZ_AT(CMD_S_DissolveResult, nSecondsLeft, 7);

static_assert(sizeof(CMD_S_TotalScore) == 65);
PHZ_AT(CMD_S_TotalScore, nHuCount, 2);
PHZ_AT(CMD_S_TotalScore, nZiMoCount, 14);
PHZ_AT(CMD_S_TotalScore, nDianPaoCount, 38);
PHZ_AT(CMD_S_TotalScore, lTotalScore, 50);
PHZ_AT(CMD_S_TotalScore, cbBankerCount, 62);

static_assert(sizeof(CMD_UserChat) == 10);
PHZ_AT(CMD_UserChat, nIndex, 6);

static_assert(sizeof(tagRoomLeaveData) == 595);
PHZ_AT(tagRoomLeaveData, szNickName, 1);
PHZ_AT(tagRoomLeaveData, szFaceUrl, 65);
PHZ_AT(tagRoomLeaveData, cbGender, 578);
PHZ_AT(tagRoomLeaveData, dwUserID, 579);
PHZ_AT(tagRoomLeaveData, dwGameID, 583);
PHZ_AT(tagRoomLeaveData, dwClientAddr, 587);

static_assert(sizeof(CMD_C_OutCard) == 1);
static_assert(sizeof(CMD_C_OperateCard) == 4);
PHZ_AT(CMD_C_OperateCard, cbOperateCode, 3);
static_assert(sizeof(CMD_C_RoomDissolve) == 3);
PHZ_AT(CMD_C_RoomDissolve, wChairID, 1);

#undef PHZ_AT

}  // namespace NS_PaoHuZ
