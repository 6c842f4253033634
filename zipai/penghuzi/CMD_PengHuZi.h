// The PengHuZi game's wire records: the scene records of sitting down and reconnection, the game
// messages of both directions and their sub-commands. Shared by the game server's table handler and
// the client engine; header-only, no behaviour. Every record is packed little-endian with a fixed
// size that the receiver checks exactly; the asserts below pin every size and every offset.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zipai/penghuzi/PengHuZiLogic.h"
#include "kernel/KernelTypes.h"
#include "zipai/ZiPaiWire.h"

namespace NS_PengHuZi {

// The codes and values both games speak alike.
using namespace zipai::wire;

inline constexpr WORD KIND_ID = 324;  // game kind of the PengHuZi servers
inline constexpr DWORD GAME_VERSION = 0x01000000;
inline constexpr WORD GAME_PLAYER = 4;
using INT32 = std::int32_t;

inline constexpr BYTE DEAL_COUNT = 14;    // cards of a non-banker's deal; the banker gets one more
inline constexpr BYTE MAX_DISCARD = 16;   // discard slots per chair
inline constexpr BYTE WALL_AFTER_DEAL = FULL_COUNT - GAME_PLAYER * DEAL_COUNT - 1;  // 23
static_assert(WALL_AFTER_DEAL == 23);

// Game messages, server to client (game main command 200).
inline constexpr WORD USER_HU_XI = 116;

// The source word of USER_PENG_CARD that takes the card on show off the table (three-card weave).
inline constexpr WORD PENG_SOURCE_TABLE = 0xFFFF;

// Hu kinds: the index of the round end's flag array; each names its round-end tip picture.
enum HuKind : BYTE {
    HU_KIND_HU = 0,
    HU_KIND_TIAN_HU = 1,
    HU_KIND_DI_HU = 2,
    HU_KIND_PAO_HU = 3,
    HU_KIND_PENG_HU = 4,
    HU_KIND_SAO_HU = 5,
    HU_KIND_TI_LONG_LIAN_HU = 6,
    HU_KIND_PENG_SAN_DA_LIAN_HU = 7,
    HU_KIND_PENG_SI_QING_LIAN_HU = 8,
    HU_KIND_WU_FU = 9,
    HU_KIND_SAO_SAN_DA_LIAN_HU = 10,
    HU_KIND_SAO_SI_QING_LIAN_HU = 11,
    HU_KIND_XIAO_QI_DUI = 12,
    HU_KIND_SHUANG_LONG = 13,
    HU_KIND_PENG_HU_DI_HU = 14,
    HU_KIND_PAO_HU_DI_HU = 15,
    HU_KIND_PENG_SAN_DA_DI_HU = 16,
    HU_KIND_PENG_SI_QING_DI_HU = 17,
};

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
    BYTE cbReserved2[4];
    BYTE cbWeaveCount[GAME_PLAYER];
    tagWeaveItem WeaveItemArray[GAME_PLAYER][MAX_WEAVE];
    BYTE cbDiscardCard[GAME_PLAYER][MAX_DISCARD];  // 0 = empty slot
    BYTE cbReserved3[4];
    BYTE cbResponse;       // own pending operation already answered
    BYTE cbUserAction;     // own pending operation mask, 0 none
    INT32 nHuXi[GAME_PLAYER];
    INT32 nSeatHuXi[GAME_PLAYER];  // the second value, shown on the seat
};

// ---- server to client ----

struct CMD_S_GameStart {
    WORD wBankerUser;
    WORD wCurrentUser;
    BYTE cbCardData[MAX_COUNT];  // own cards, 0 = empty; only the banker's 15th slot is used
};

struct CMD_S_UserTiCard {
    WORD wActionUser;
    BYTE cbActionCard;
    BYTE cbRemoveCount;  // cards that left the hand (the client ignores it)
};

struct CMD_S_UserPaoCard {
    WORD wActionUser;
    BYTE cbActionCard;
    BYTE cbRemoveCount;  // cards that left the hand (the client ignores it)
    BYTE cbReserved[2];
};

struct CMD_S_UserWeiCard {
    WORD wActionUser;
    BYTE cbActionCard;
};

struct CMD_S_UserPengCard {
    WORD wActionUser;
    BYTE cbActionCard;
    WORD wSource;  // PENG_SOURCE_TABLE: the card on show joins the weave (three cards); else two
};

struct CMD_S_UserChiCard {
    WORD wActionUser;
    BYTE cbActionCard;
    BYTE cbResultCount;                // rows, 1..4
    BYTE cbCardData[MAX_CHI_ROW][3];   // row 0 the chi, the following rows the bi rows
};

struct CMD_S_OperateNotify {
    WORD wResumeUser;    // chair that showed the card (the client ignores it)
    BYTE cbActionCard;
    BYTE cbOperateCode;  // ACK_* mask, 0 offers nothing
    BYTE cbReserved[3];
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
    BYTE cbReserved1[2];
    tagWeaveItem WeaveItemArray[MAX_WEAVE];  // the winning hand's weaves, kind 0 = empty
    BYTE cbReserved2[2];
    WORD wWinUser;               // INVALID_CHAIR: nobody won
    WORD wProvideUser;           // INVALID_CHAIR: none
    BYTE cbReserved3[16];
    BYTE cbHuKind[HU_KIND_COUNT];  // flags indexed by hu kind
    BYTE bDispatch;              // non-zero: the winning card was not provided by another chair
    INT32 lGameScore[GAME_PLAYER];
    BYTE cbReserved4[44];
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

struct CMD_S_UserHuXi {
    INT32 nHuXi[GAME_PLAYER];
    BYTE cbJinBao;                 // non-zero: play the jin-bao effect
    WORD wJinBaoUser;              // chair of the effect, INVALID_CHAIR none
    INT32 nSeatHuXi[GAME_PLAYER];  // the second value, shown on the seat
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
    BYTE cbReady;        // non-zero shows the ready mark
    BYTE cbGender;
    DWORD dwUserID;
    DWORD dwGameID;
    DWORD dwClientAddr;  // IPv4, first octet in the lowest byte
    BYTE cbReserved[4];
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
    BYTE cbWuFu;         // 1 declares wu-fu (every other byte 0)
};

struct CMD_C_RoomDissolve {
    BYTE cbAction;       // DISSOLVE_APPLY, DISSOLVE_AGREE, DISSOLVE_REFUSE
    WORD wChairID;
};

#pragma pack(pop)

// ---- sizes and offsets the peers rely on ----

#define PHZ_AT(T, f, o) static_assert(offsetof(T, f) == (o), #T "::" #f)

static_assert(sizeof(CMD_S_StatusFree) == 35);
PHZ_AT(CMD_S_StatusFree, wBankerUser, 4);
PHZ_AT(CMD_S_StatusFree, cbRoomOwner, 6);
PHZ_AT(CMD_S_StatusFree, nRoomNumber, 10);
PHZ_AT(CMD_S_StatusFree, nRoundCount, 14);
PHZ_AT(CMD_S_StatusFree, nPlayedCount, 18);
PHZ_AT(CMD_S_StatusFree, nRule, 22);
PHZ_AT(CMD_S_StatusFree, cbDissolveInProgress, 26);
PHZ_AT(CMD_S_StatusFree, cbDissolveState, 27);
PHZ_AT(CMD_S_StatusFree, nDissolveSecondsLeft, 31);

static_assert(sizeof(CMD_S_StatusPlay) == 319);
PHZ_AT(CMD_S_StatusPlay, cbRoomOwner, 6);
PHZ_AT(CMD_S_StatusPlay, nRoomNumber, 10);
PHZ_AT(CMD_S_StatusPlay, nRoundCount, 14);
PHZ_AT(CMD_S_StatusPlay, nPlayedCount, 18);
PHZ_AT(CMD_S_StatusPlay, nRule, 22);
PHZ_AT(CMD_S_StatusPlay, cbDissolveInProgress, 26);
PHZ_AT(CMD_S_StatusPlay, cbDissolveState, 27);
PHZ_AT(CMD_S_StatusPlay, nDissolveSecondsLeft, 31);
PHZ_AT(CMD_S_StatusPlay, lBaseScore, 35);
PHZ_AT(CMD_S_StatusPlay, wBankerUser, 39);
PHZ_AT(CMD_S_StatusPlay, wCurrentUser, 41);
PHZ_AT(CMD_S_StatusPlay, cbSameBanker, 43);
PHZ_AT(CMD_S_StatusPlay, cbMayOutCard, 44);
PHZ_AT(CMD_S_StatusPlay, wShowCardUser, 45);
PHZ_AT(CMD_S_StatusPlay, cbShowCard, 47);
PHZ_AT(CMD_S_StatusPlay, cbLeftCardCount, 48);
PHZ_AT(CMD_S_StatusPlay, cbCardIndex, 49);
PHZ_AT(CMD_S_StatusPlay, cbWeaveCount, 73);
PHZ_AT(CMD_S_StatusPlay, WeaveItemArray, 77);
PHZ_AT(CMD_S_StatusPlay, cbDiscardCard, 217);
PHZ_AT(CMD_S_StatusPlay, cbResponse, 285);
PHZ_AT(CMD_S_StatusPlay, cbUserAction, 286);
PHZ_AT(CMD_S_StatusPlay, nHuXi, 287);
PHZ_AT(CMD_S_StatusPlay, nSeatHuXi, 303);

static_assert(sizeof(CMD_S_GameStart) == 19);
PHZ_AT(CMD_S_GameStart, wCurrentUser, 2);
PHZ_AT(CMD_S_GameStart, cbCardData, 4);
static_assert(sizeof(CMD_S_UserTiCard) == 4);
PHZ_AT(CMD_S_UserTiCard, cbActionCard, 2);
static_assert(sizeof(CMD_S_UserPaoCard) == 6);
PHZ_AT(CMD_S_UserPaoCard, cbActionCard, 2);
static_assert(sizeof(CMD_S_UserWeiCard) == 3);
PHZ_AT(CMD_S_UserWeiCard, cbActionCard, 2);
static_assert(sizeof(CMD_S_UserPengCard) == 5);
PHZ_AT(CMD_S_UserPengCard, cbActionCard, 2);
PHZ_AT(CMD_S_UserPengCard, wSource, 3);
static_assert(sizeof(CMD_S_UserChiCard) == 16);
PHZ_AT(CMD_S_UserChiCard, cbActionCard, 2);
PHZ_AT(CMD_S_UserChiCard, cbResultCount, 3);
PHZ_AT(CMD_S_UserChiCard, cbCardData, 4);
static_assert(sizeof(CMD_S_OperateNotify) == 7);
PHZ_AT(CMD_S_OperateNotify, cbActionCard, 2);
PHZ_AT(CMD_S_OperateNotify, cbOperateCode, 3);
static_assert(sizeof(CMD_S_OutCardNotify) == 3);
PHZ_AT(CMD_S_OutCardNotify, wCurrentUser, 1);
static_assert(sizeof(CMD_S_OutCard) == 3);
PHZ_AT(CMD_S_OutCard, cbOutCardData, 2);
static_assert(sizeof(CMD_S_SendCard) == 4);
PHZ_AT(CMD_S_SendCard, wAttachUser, 1);
PHZ_AT(CMD_S_SendCard, cbShowCard, 3);

static_assert(sizeof(CMD_S_GameEnd) == 141);
PHZ_AT(CMD_S_GameEnd, WeaveItemArray, 3);
PHZ_AT(CMD_S_GameEnd, wWinUser, 40);
PHZ_AT(CMD_S_GameEnd, wProvideUser, 42);
PHZ_AT(CMD_S_GameEnd, cbHuKind, 60);
PHZ_AT(CMD_S_GameEnd, bDispatch, 80);
PHZ_AT(CMD_S_GameEnd, lGameScore, 81);
PHZ_AT(CMD_S_GameEnd, cbReserved4, 97);

static_assert(sizeof(CMD_S_DissolveResult) == 12);
PHZ_AT(CMD_S_DissolveResult, cbDissolved, 2);
PHZ_AT(CMD_S_DissolveResult, cbInProgress, 3);
PHZ_AT(CMD_S_DissolveResult, cbState, 4);
PHZ_AT(CMD_S_DissolveResult, nSecondsLeft, 8);

static_assert(sizeof(CMD_S_TotalScore) == 86);
PHZ_AT(CMD_S_TotalScore, nHuCount, 2);
PHZ_AT(CMD_S_TotalScore, nZiMoCount, 18);
PHZ_AT(CMD_S_TotalScore, nDianPaoCount, 50);
PHZ_AT(CMD_S_TotalScore, lTotalScore, 66);
PHZ_AT(CMD_S_TotalScore, cbBankerCount, 82);

static_assert(sizeof(CMD_S_UserHuXi) == 35);
PHZ_AT(CMD_S_UserHuXi, cbJinBao, 16);
PHZ_AT(CMD_S_UserHuXi, wJinBaoUser, 17);
PHZ_AT(CMD_S_UserHuXi, nSeatHuXi, 19);

static_assert(sizeof(CMD_UserChat) == 10);
PHZ_AT(CMD_UserChat, nIndex, 6);

static_assert(sizeof(tagRoomLeaveData) == 595);
PHZ_AT(tagRoomLeaveData, szNickName, 1);
PHZ_AT(tagRoomLeaveData, szFaceUrl, 65);
PHZ_AT(tagRoomLeaveData, cbReady, 577);
PHZ_AT(tagRoomLeaveData, cbGender, 578);
PHZ_AT(tagRoomLeaveData, dwUserID, 579);
PHZ_AT(tagRoomLeaveData, dwGameID, 583);
PHZ_AT(tagRoomLeaveData, dwClientAddr, 587);

static_assert(sizeof(CMD_C_OutCard) == 1);
static_assert(sizeof(CMD_C_OperateCard) == 5);
PHZ_AT(CMD_C_OperateCard, cbOperateCode, 3);
PHZ_AT(CMD_C_OperateCard, cbWuFu, 4);
static_assert(sizeof(CMD_C_RoomDissolve) == 3);
PHZ_AT(CMD_C_RoomDissolve, wChairID, 1);

#undef PHZ_AT

}  // namespace NS_PengHuZi
