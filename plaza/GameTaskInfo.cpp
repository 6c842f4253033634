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

LONG GameTaskInfo::GetMoneyCount(WORD wKind, LONG lValue, BYTE cbType) const {
    for (INT i = 0; i < m_MoneyInfo.GetCount(); ++i) {
        tagMoneyInfoWithPlayCount info;
        std::memcpy(&info, m_MoneyInfo.GetAt(i), sizeof(info));
        if (info.wKind == wKind && info.lValue == lValue && info.cbType == cbType) return info.lPlayCount;
    }
    return 0;
}
