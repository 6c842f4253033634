// The user records of the game-server client: the record kept for every user of the room, the
// seat and status triple, and the score block of a score update, with the user status values.
#pragma once

#include <cstddef>

#include "kernel/KernelTypes.h"

// User status values. A user is at a table when the status is above US_FREE and not US_LOOKON;
// values above US_PLAYING occur in a running game.
inline constexpr BYTE US_NULL = 0;     // none (in a status record: the user left the room)
inline constexpr BYTE US_FREE = 1;     // in the room, at no table
inline constexpr BYTE US_SIT = 2;      // seated
inline constexpr BYTE US_READY = 3;    // seated and ready
inline constexpr BYTE US_LOOKON = 4;   // looking on at a table
inline constexpr BYTE US_PLAYING = 5;  // in a running game

// True when a user of this status sits at a table (looking on does not count).
constexpr bool IsUserAtTable(BYTE cbUserStatus) {
    return cbUserStatus > US_FREE && cbUserStatus != US_LOOKON;
}

inline constexpr std::size_t LEN_NICKNAME = 32;
inline constexpr std::size_t LEN_GROUP_NAME = 32;
inline constexpr std::size_t LEN_UNDER_WRITE = 32;
inline constexpr std::size_t LEN_HEAD_IMG_URL = 256;

// The record the client keeps for each user. It lives in memory only (never on the wire as a whole),
// so it keeps natural alignment; its fields lie in the system's order and every field but the last
// pad sits where the packed form would put it.
struct tagUserInfo {
    DWORD dwUserID;
    DWORD dwGameID;  // the number shown to players
    DWORD dwGroupID;
    DWORD dwAgencyID;
    TCHAR szNickName[LEN_NICKNAME];
    TCHAR szGroupName[LEN_GROUP_NAME];
    TCHAR szUnderWrite[LEN_UNDER_WRITE];  // signature
    TCHAR szHeadImgUrl[LEN_HEAD_IMG_URL];
    BYTE cbAccountData1[46];
    WORD wMobileBinding;  // from the user-enter record
    BYTE cbAccountData2[66];
    WORD wFaceID;
    DWORD dwCustomID;
    BYTE cbGender;
    BYTE cbMemberOrder;
    BYTE cbMasterOrder;
    BYTE cbUserStatus;
    WORD wTableID;
    WORD wChairID;
    SCORE lScore;
    SCORE lGrade;
    SCORE lInsure;        // bank score
    SCORE lFurtherScore;  // extension kind 6 of the user-enter and user-score records
    SCORE lCheck;
    BYTE cbUnused1[16];
    DWORD dwWinCount;
    DWORD dwLostCount;
    DWORD dwDrawCount;
    DWORD dwFleeCount;
    DWORD dwUserMedal;
    DWORD dwExperience;
    DWORD dwLoveLiness;
    BYTE cbUnused2;
};
static_assert(offsetof(tagUserInfo, szNickName) == 16);
static_assert(offsetof(tagUserInfo, szHeadImgUrl) == 208);
static_assert(offsetof(tagUserInfo, wMobileBinding) == 766);
static_assert(offsetof(tagUserInfo, wFaceID) == 834);
static_assert(offsetof(tagUserInfo, dwCustomID) == 836);
static_assert(offsetof(tagUserInfo, wTableID) == 844);
static_assert(offsetof(tagUserInfo, lScore) == 848);
static_assert(offsetof(tagUserInfo, dwWinCount) == 904);
static_assert(offsetof(tagUserInfo, cbUnused2) == 932);

// The two records below are packed to their system sizes, so their fields may lie unaligned:
// copy a field out (or take it by value) rather than binding a reference or a pointer to it.
#pragma pack(push, 1)

// Table, chair and status of a user: the tail of the user-status record.
struct tagUserStatus {
    WORD wTableID;
    WORD wChairID;
    BYTE cbUserStatus;
};
static_assert(sizeof(tagUserStatus) == 5);

// The score block of a score update.
struct tagMobileUserScore {
    SCORE lScore;
    SCORE lFurtherScore;
    DWORD dwWinCount;
    DWORD dwLostCount;
    DWORD dwDrawCount;
    DWORD dwFleeCount;
    DWORD dwExperience;
};
static_assert(sizeof(tagMobileUserScore) == 36);

#pragma pack(pop)

// The argument of an attribute update. No record of this client carries one: the manager's
// attribute update does nothing, and the field is here so that the sink's slot has a type.
struct tagUserAttrib {
    BYTE cbCompanion;
};
