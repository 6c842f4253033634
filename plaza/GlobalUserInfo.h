// CGlobalUserInfo: the one global user record. The missions write it on their receive threads and
// the lobby, the log-on flow, the terminal program and the game-server session read it.
//
// Threads. Writers hold the record's lock (LockRecord) for the whole of one update, so a log-on
// success with its describe blocks lands as one step. Code on another thread than the writer's reads
// through the copy functions (CopyUserData, CopyServerData, CurrentUserID), which take the same lock
// and hand over a consistent copy; the raw pointers of GetGlobalUserData and CurrentUserData are for
// the writers and for readers that hold LockRecord.
#pragma once

#include <mutex>

#include "kernel/KernelTypes.h"

// Where the plaza connects, and the device fields that survive a reset of the account.
struct tagGlobalServerData {
    BYTE cbRecordFlag;  // log-on block 22
    WORD wServerPort;   // the log-on server the plaza connects to
    char szServerAddr[46];
    char szAddressText[16];   // log-on block 29
    TCHAR szMachineID[33];    // never written by the client: travels empty
    TCHAR szMobilePhone[12];  // never written by the client: travels empty
};

// Task entries the lobby keeps (four words each, the first selecting the slot).
inline constexpr std::size_t TASK_WORD_SLOTS = 16;

// The account data: everything from the user id on, cleared by ResetUserInfoData.
struct tagGlobalUserData {
    DWORD dwUserID;
    DWORD dwReplyNumber9;
    DWORD dwReplyNumber17;
    DWORD dwBlockWord6;
    TCHAR szAccounts[32];
    TCHAR szNickName[32];     // shown in the lobby
    TCHAR szPassword[33];     // 32 upper-case hexadecimal digits of the MD5 digest
    TCHAR szCustomFace[256];  // custom face address, log-on block 28
    SCORE lUserScore;
    SCORE lUserInsure;  // bank score, log-on block 3
    SCORE lThirdScore;  // log-on block 4
    DWORD dwBlockWord5;
    DWORD dwBlockWord21;
    BYTE cbGender;  // 1 male, else female
    TCHAR szBlock10Text[32];
    DWORD dwBlock8Number;
    TCHAR szBlock8Text[32];
    BYTE cbBlock9Byte;
    BYTE cbBlock9Data[16];
    DWORD dwReplyNumber13;    // also the target filter of system messages and the chart query's first field
    TCHAR szNoticeText[100];  // the download address of an update
    WORD wMobileBinding;
    WORD wReplyWord0;
    DWORD dwBlockWord2;
    WORD wBlockByte23;
    DWORD dwRoomCard;
    WORD wServerID;           // current game server; 0 when the user is in no game
    TCHAR szBoundMobile[12];  // 11 digits and a terminator, log-on block 17
    WORD wTaskWords[TASK_WORD_SLOTS][4];  // task entries of the plaza's task info, by slot
};

class CGlobalUserInfo {
public:
    // The first instance made; cleared again when that instance is destroyed.
    static CGlobalUserInfo* m_pGlobalUserInfo;

    CGlobalUserInfo();
    ~CGlobalUserInfo();
    CGlobalUserInfo(const CGlobalUserInfo&) = delete;
    CGlobalUserInfo& operator=(const CGlobalUserInfo&) = delete;

    static CGlobalUserInfo* GetInstance() { return m_pGlobalUserInfo; }
    // The parts of the single instance's record, or null while there is none.
    static tagGlobalUserData* CurrentUserData();
    static tagGlobalServerData* CurrentServerData();
    // Keeps the log-on server the plaza connects to in the single instance's record (nothing while
    // there is none): at most 45 bytes of the address, terminated. The address may be the record's own.
    static void StoreServerAddress(const char* pszAddress, WORD wPort);

    // Clears the account data; the server address, address text, machine id and mobile number stay,
    // so a later reconnection of the plaza still finds the server.
    void ResetUserInfoData();

    tagGlobalServerData* GetGlobalServerData() { return &m_ServerData; }
    tagGlobalUserData* GetGlobalUserData() { return &m_UserData; }

    // Held by a writer for one whole update, and by a reader that uses the raw pointers.
    std::unique_lock<std::recursive_mutex> LockRecord() const { return std::unique_lock(m_Mutex); }
    // The single instance's lock (an empty lock while there is none).
    static std::unique_lock<std::recursive_mutex> LockCurrent();
    // Consistent copies, for readers on another thread than the writers'.
    tagGlobalUserData CopyUserData() const;
    tagGlobalServerData CopyServerData() const;
    // The single instance's copies (all zero while there is none) and its user id (0 then).
    static tagGlobalUserData SnapshotUserData();
    static tagGlobalServerData SnapshotServerData();
    static DWORD CurrentUserID();

private:
    mutable std::recursive_mutex m_Mutex;
    tagGlobalServerData m_ServerData;
    tagGlobalUserData m_UserData;
};
