// Owns the global user record's storage and its single-instance pointer.
#include "plaza/GlobalUserInfo.h"

#include <cstring>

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
