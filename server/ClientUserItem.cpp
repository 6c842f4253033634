// The user item: a user record, a validity flag and the counts derived from the record.
#include "server/ClientUserItem.h"

#include <cstring>

ClientUserItem::ClientUserItem() {
    std::memset(&m_UserInfo, 0, sizeof(m_UserInfo));
}

ClientUserItem::~ClientUserItem() = default;

void* ClientUserItem::QueryInterface(REFGUID Guid, DWORD dwQueryVer) {
    QUERYINTERFACE(IClientUserItem, Guid, dwQueryVer);
    QUERYINTERFACE_IUNKNOWNEX(IClientUserItem, Guid, dwQueryVer);
    return nullptr;
}

DWORD ClientUserItem::GetUserPlayCount() {
    return m_UserInfo.dwWinCount + m_UserInfo.dwLostCount + m_UserInfo.dwDrawCount + m_UserInfo.dwFleeCount;
}

float ClientUserItem::RateOf(DWORD dwCount) {
    // Summed wide so that counts near the top of their range cannot wrap into a rate above 100.
    const unsigned long long ullPlayCount = static_cast<unsigned long long>(m_UserInfo.dwWinCount) +
                                            m_UserInfo.dwLostCount + m_UserInfo.dwDrawCount +
                                            m_UserInfo.dwFleeCount;
    if (ullPlayCount == 0) return 0.0f;
    return static_cast<float>(static_cast<double>(dwCount) * 100.0 / static_cast<double>(ullPlayCount));
}
