// GameTaskInfo: the lists of fixed-size records that the plaza's replies deliver (room history, task
// progress, play counts, and the features the client stores without requesting). Owned by the plaza
// mission; written on the sockets' receive threads only, each list under its own lock, and read on
// the user-interface thread after the notification: readers there take copies (the Copy functions),
// since a pointer into a list lasts only until its next write.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "kernel/KernelTypes.h"
#include "plaza/RecordList.h"

#pragma pack(push, 1)

// One finished room as the history screen reads it.
struct tagRoomTotalRecord {
    DWORD dwRoomNumber;
    BYTE cbUnread4[4];
    BYTE cbNickName[4][64];  // four TCHAR[32]: read with NickName()
    BYTE cbUnread264[320];
    BYTE cbScore[4][4];  // four i32, same order as the names
    BYTE cbUnread600[20];
    char szTimeText[20];  // shown unchanged

    void NickName(int nPlayer, TCHAR (&szName)[32]) const {
        std::memcpy(szName, cbNickName[nPlayer], sizeof(szName));
        szName[31] = 0;
    }
    LONG Score(int nPlayer) const {
        LONG lScore;
        std::memcpy(&lScore, cbScore[nPlayer], sizeof(lScore));
        return lScore;
    }
    std::string TimeText() const { return std::string(szTimeText, strnlen(szTimeText, sizeof(szTimeText))); }
};
static_assert(sizeof(tagRoomTotalRecord) == 640);
static_assert(offsetof(tagRoomTotalRecord, cbScore) == 584);
static_assert(offsetof(tagRoomTotalRecord, szTimeText) == 620);

struct tagMoneyInfoWithPlayCount {
    WORD wKind;
    BYTE cbType;
    LONG lValue;
    LONG lPlayCount;
};
static_assert(sizeof(tagMoneyInfoWithPlayCount) == 11);

#pragma pack(pop)

class GameTaskInfo {
public:
    // Record sizes as they travel.
    static constexpr std::size_t kRoomTotalRecord = 640, kTaskProgressInfo = 104, kTaskInfo = 202,
                                 kMoneyInfoWithPlayCount = 11, kMBPropertyItem = 6, kInsureRecord = 117,
                                 kClubInfo = 313, kClubApplyInfo = 165, kTotalChatListInfo = 417,
                                 kFriendInfo = 76, kFriendApplyInfo = 161;

    CRecordList m_RoomTotalRecord{kRoomTotalRecord, CRecordList::KeyRule::Append};
    CRecordList m_TaskProgress{kTaskProgressInfo, CRecordList::KeyRule::OrderedWordKey};
    CRecordList m_TaskInfo{kTaskInfo, CRecordList::KeyRule::OrderedWordKey};
    CRecordList m_MoneyInfo{kMoneyInfoWithPlayCount, CRecordList::KeyRule::Append};
    CRecordList m_PropertyItem{kMBPropertyItem, CRecordList::KeyRule::OrderedWordKey};
    CRecordList m_InsureRecord{kInsureRecord, CRecordList::KeyRule::Append};
    CRecordList m_ClubInfo{kClubInfo, CRecordList::KeyRule::Append};
    CRecordList m_ClubMember{0, CRecordList::KeyRule::Append};
    CRecordList m_ClubApply{kClubApplyInfo, CRecordList::KeyRule::Append};
    CRecordList m_ChatList{kTotalChatListInfo, CRecordList::KeyRule::Append};
    CRecordList m_FriendInfo{kFriendInfo, CRecordList::KeyRule::DropListedDwordKey};
    CRecordList m_FriendApply{kFriendApplyInfo, CRecordList::KeyRule::DropListedDwordKey};

    // Clubs are also kept by id.
    bool InsertClubInfo(const void* pData, std::size_t size);
    void RemoveAllClubInfo();
    const std::vector<DWORD>& GetClubIDs() const { return m_ClubIDs; }
    bool removeClubByID(DWORD dwClubID);

    bool RemoveFriendByUserID(DWORD dwUserID) { return m_FriendInfo.RemoveByKey(dwUserID); }
    bool RemoveFriendRequestByUserID(DWORD dwUserID) { return m_FriendApply.RemoveByKey(dwUserID); }

    // The progress record of a task, or null.
    const BYTE* GetTaskProgress(WORD wTaskID) const { return m_TaskProgress.FindByKey(wTaskID); }
    // A room-history record by position, or null past the end (valid until the next write).
    const tagRoomTotalRecord* GetTotalRecord(INT nIndex) const;
    // Copies for readers on another thread than the writers'.
    bool CopyTotalRecord(INT nIndex, tagRoomTotalRecord& Record) const;
    std::vector<tagRoomTotalRecord> CopyTotalRecords() const;
    CRecordList::Record CopyTaskProgress(WORD wTaskID) const { return m_TaskProgress.FindCopyByKey(wTaskID); }
    // The count of the first play-count record with this kind, value and type; 0 when there is none.
    LONG GetMoneyCount(WORD wKind, LONG lValue, BYTE cbType) const;

private:
    std::vector<DWORD> m_ClubIDs;
};
