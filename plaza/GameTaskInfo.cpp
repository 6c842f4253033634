// Owns the plaza's record lists and their look-ups.
#include "plaza/GameTaskInfo.h"

#include <algorithm>

bool GameTaskInfo::InsertClubInfo(const void* pData, std::size_t size) {
    if (!m_ClubInfo.Insert(pData, size)) return false;
    DWORD dwClubID;
    std::memcpy(&dwClubID, pData, sizeof(dwClubID));
    m_ClubIDs.push_back(dwClubID);
    return true;
}

void GameTaskInfo::RemoveAllClubInfo() {
    m_ClubInfo.RemoveAll();
    m_ClubIDs.clear();
}

bool GameTaskInfo::removeClubByID(DWORD dwClubID) {
    if (!m_ClubInfo.RemoveByKey(dwClubID)) return false;
    auto it = std::find(m_ClubIDs.begin(), m_ClubIDs.end(), dwClubID);
    if (it != m_ClubIDs.end()) m_ClubIDs.erase(it);
    return true;
}

const tagRoomTotalRecord* GameTaskInfo::GetTotalRecord(INT nIndex) const {
    // Records are byte copies; the packed record has alignment 1, so viewing them in place is sound.
    return reinterpret_cast<const tagRoomTotalRecord*>(m_RoomTotalRecord.GetAt(nIndex));
}

bool GameTaskInfo::CopyTotalRecord(INT nIndex, tagRoomTotalRecord& Record) const {
    const CRecordList::Record bytes = m_RoomTotalRecord.CopyAt(nIndex);
    if (bytes.size() != sizeof(Record)) return false;
    std::memcpy(&Record, bytes.data(), sizeof(Record));
    return true;
}

std::vector<tagRoomTotalRecord> GameTaskInfo::CopyTotalRecords() const {
    std::vector<tagRoomTotalRecord> records;
    for (const CRecordList::Record& bytes : m_RoomTotalRecord.Snapshot()) {
        tagRoomTotalRecord record;
        std::memcpy(&record, bytes.data(), sizeof(record));
        records.push_back(record);
    }
    return records;
}

LONG GameTaskInfo::GetMoneyCount(WORD wKind, LONG lValue, BYTE cbType) const {
    // One consistent copy: the list is replaced as a whole on a receive thread.
    for (const CRecordList::Record& bytes : m_MoneyInfo.Snapshot()) {
        tagMoneyInfoWithPlayCount info;
        std::memcpy(&info, bytes.data(), sizeof(info));
        if (info.wKind == wKind && info.lValue == lValue && info.cbType == cbType) return info.lPlayCount;
    }
    return 0;
}
