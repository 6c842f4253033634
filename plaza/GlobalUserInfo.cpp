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
    std::memset(&m_UserData, 0, sizeof(m_UserData));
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
    tagGlobalServerData* pServer = CurrentServerData();
    if (pServer == nullptr) return;
    plazawire::CopyNarrowText(pServer->szServerAddr, sizeof(pServer->szServerAddr), pszAddress);
    pServer->wServerPort = wPort;
}
