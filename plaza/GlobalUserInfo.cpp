// Owns the global user record's storage and its single-instance pointer.
#include "plaza/GlobalUserInfo.h"

#include <cstring>

#include "plaza/PlazaWire.h"

CGlobalUserInfo* CGlobalUserInfo::m_pGlobalUserInfo = nullptr;

CGlobalUserInfo::CGlobalUserInfo() {
    std::memset(&m_ServerData, 0, sizeof(m_ServerData));
    std::memset(&m_UserData, 0, sizeof(m_UserData));
    if (m_pGlobalUserInfo == nullptr) m_pGlobalUserInfo = this;
}

CGlobalUserInfo::~CGlobalUserInfo() {
    if (m_pGlobalUserInfo == this) m_pGlobalUserInfo = nullptr;
}

void CGlobalUserInfo::ResetUserInfoData() {
    auto lock = LockRecord();
    std::memset(&m_UserData, 0, sizeof(m_UserData));
}

std::unique_lock<std::recursive_mutex> CGlobalUserInfo::LockCurrent() {
    CGlobalUserInfo* pInfo = m_pGlobalUserInfo;
    return pInfo != nullptr ? pInfo->LockRecord() : std::unique_lock<std::recursive_mutex>();
}

tagGlobalUserData CGlobalUserInfo::CopyUserData() const {
    auto lock = LockRecord();
    return m_UserData;
}

tagGlobalServerData CGlobalUserInfo::CopyServerData() const {
    auto lock = LockRecord();
    return m_ServerData;
}

tagGlobalUserData CGlobalUserInfo::SnapshotUserData() {
    CGlobalUserInfo* pInfo = m_pGlobalUserInfo;
    if (pInfo != nullptr) return pInfo->CopyUserData();
    tagGlobalUserData empty;
    std::memset(&empty, 0, sizeof(empty));
    return empty;
}

tagGlobalServerData CGlobalUserInfo::SnapshotServerData() {
    CGlobalUserInfo* pInfo = m_pGlobalUserInfo;
    if (pInfo != nullptr) return pInfo->CopyServerData();
    tagGlobalServerData empty;
    std::memset(&empty, 0, sizeof(empty));
    return empty;
}

DWORD CGlobalUserInfo::CurrentUserID() {
    CGlobalUserInfo* pInfo = m_pGlobalUserInfo;
    if (pInfo == nullptr) return 0;
    auto lock = pInfo->LockRecord();
    return pInfo->m_UserData.dwUserID;
}

tagGlobalUserData* CGlobalUserInfo::CurrentUserData() {
    CGlobalUserInfo* pInfo = m_pGlobalUserInfo;
    return pInfo != nullptr ? pInfo->GetGlobalUserData() : nullptr;
}

tagGlobalServerData* CGlobalUserInfo::CurrentServerData() {
    CGlobalUserInfo* pInfo = m_pGlobalUserInfo;
    return pInfo != nullptr ? pInfo->GetGlobalServerData() : nullptr;
}

void CGlobalUserInfo::StoreServerAddress(const char* pszAddress, WORD wPort) {
    auto lock = LockCurrent();
    tagGlobalServerData* pServer = CurrentServerData();
    if (pServer == nullptr) return;
    plazawire::CopyNarrowText(pServer->szServerAddr, sizeof(pServer->szServerAddr), pszAddress);
    pServer->wServerPort = wPort;
}
