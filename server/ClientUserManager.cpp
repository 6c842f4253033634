// The user manager's active list, its store of reusable items, and the searches over the active list.
#include "server/ClientUserManager.h"

#include <cstring>

#include "kernel/Factory.h"
#include "kernel/TextConvert.h"

namespace {

// The narrow form of a nickname is compared within this many bytes.
constexpr int NICKNAME_NARROW_BYTES = 64;

}  // namespace

ClientUserManager::ClientUserManager() = default;

ClientUserManager::~ClientUserManager() {
    for (INT i = 0; i < m_UserItemActive.GetCount(); ++i)
        delete m_UserItemActive[i];
    for (INT i = 0; i < m_UserItemStorage.GetCount(); ++i)
        delete m_UserItemStorage[i];
}

void* ClientUserManager::QueryInterface(REFGUID Guid, DWORD dwQueryVer) {
    QUERYINTERFACE(IClientUserManager, Guid, dwQueryVer);
    QUERYINTERFACE_IUNKNOWNEX(IClientUserManager, Guid, dwQueryVer);
    return nullptr;
}

bool ClientUserManager::SetUserManagerSink(IUnknownEx* pIUnknownEx) {
    if (pIUnknownEx == nullptr) {
        m_pIUserManagerSink = nullptr;
        return true;
    }
    auto* pSink = static_cast<IUserManagerSink*>(
        pIUnknownEx->QueryInterface(IID_IUserManagerSink, VER_IUserManagerSink));
    if (pSink == nullptr) return false;
    m_pIUserManagerSink = pSink;
    return true;
}

bool ClientUserManager::DeleteUserItem(IClientUserItem* pIClientUserItem) {
    if (pIClientUserItem == nullptr) return false;
    for (INT nIndex = 0; nIndex < m_UserItemActive.GetCount(); ++nIndex) {
        ClientUserItem* pItem = m_UserItemActive[nIndex];
        if (static_cast<IClientUserItem*>(pItem) != pIClientUserItem) continue;
        m_UserItemStorage.Add(pItem);
        m_UserItemActive.RemoveAt(nIndex);
        if (m_pIUserManagerSink != nullptr) m_pIUserManagerSink->OnUserItemDelete(pItem);
        return true;
    }
    return false;
}

bool ClientUserManager::DeleteAllUserItem() {
    m_UserItemStorage.Append(m_UserItemActive);
    m_UserItemActive.RemoveAll();
    return true;
}

bool ClientUserManager::DeleteInvalidUserItem() {
    INT nIndex = 0;
    while (nIndex < m_UserItemActive.GetCount()) {
        ClientUserItem* pItem = m_UserItemActive[nIndex];
        if (pItem->IsValidity()) {
            ++nIndex;
            continue;
        }
        m_UserItemStorage.Add(pItem);
        m_UserItemActive.RemoveAt(nIndex);
        if (m_pIUserManagerSink != nullptr) m_pIUserManagerSink->OnUserItemDelete(pItem);
    }
    return true;
}

bool ClientUserManager::SetAllUserItemInvalid() {
    for (INT i = 0; i < m_UserItemActive.GetCount(); ++i)
        m_UserItemActive[i]->SetUserValidity(false);
    return true;
}

IClientUserItem* ClientUserManager::ActiveUserItem(const tagUserInfo& UserInfo) {
    ClientUserItem* pItem = nullptr;
    if (!m_UserItemStorage.IsEmpty()) {
        const INT nLast = m_UserItemStorage.GetUpperBound();
        pItem = m_UserItemStorage[nLast];
        m_UserItemStorage.RemoveAt(nLast);
    } else {
        pItem = new ClientUserItem();
    }
    m_UserItemActive.Add(pItem);
    std::memcpy(pItem->GetUserInfo(), &UserInfo, sizeof(tagUserInfo));
    pItem->SetUserValidity(true);
    if (m_pIUserManagerSink != nullptr) m_pIUserManagerSink->OnUserItemAcitve(pItem);
    return pItem;
}

bool ClientUserManager::UpdateUserItemScore(IClientUserItem* pIClientUserItem,
                                            const tagMobileUserScore& UserScore) {
    if (pIClientUserItem == nullptr) return false;
    tagUserInfo* pUserInfo = pIClientUserItem->GetUserInfo();

    tagMobileUserScore LastScore;
    LastScore.lScore = pUserInfo->lScore;
    LastScore.lFurtherScore = pUserInfo->lFurtherScore;
    LastScore.dwWinCount = pUserInfo->dwWinCount;
    LastScore.dwLostCount = pUserInfo->dwLostCount;
    LastScore.dwDrawCount = pUserInfo->dwDrawCount;
    LastScore.dwFleeCount = pUserInfo->dwFleeCount;
    LastScore.dwExperience = pUserInfo->dwExperience;

    pUserInfo->lScore = UserScore.lScore;
    pUserInfo->lFurtherScore = UserScore.lFurtherScore;
    pUserInfo->dwWinCount = UserScore.dwWinCount;
    pUserInfo->dwLostCount = UserScore.dwLostCount;
    pUserInfo->dwDrawCount = UserScore.dwDrawCount;
    pUserInfo->dwFleeCount = UserScore.dwFleeCount;
    pUserInfo->dwExperience = UserScore.dwExperience;

    if (m_pIUserManagerSink != nullptr) m_pIUserManagerSink->OnUserItemUpdate(pIClientUserItem, LastScore);
    return true;
}

bool ClientUserManager::UpdateUserItemStatus(IClientUserItem* pIClientUserItem,
                                             const tagUserStatus& UserStatus) {
    if (pIClientUserItem == nullptr) return false;
    tagUserInfo* pUserInfo = pIClientUserItem->GetUserInfo();

    tagUserStatus LastStatus;
    LastStatus.wTableID = pUserInfo->wTableID;
    LastStatus.wChairID = pUserInfo->wChairID;
    LastStatus.cbUserStatus = pUserInfo->cbUserStatus;

    pUserInfo->wTableID = UserStatus.wTableID;
    pUserInfo->wChairID = UserStatus.wChairID;
    pUserInfo->cbUserStatus = UserStatus.cbUserStatus;

    if (m_pIUserManagerSink != nullptr) m_pIUserManagerSink->OnUserItemUpdate(pIClientUserItem, LastStatus);
    return true;
}

bool ClientUserManager::UpdateUserItemAttrib(IClientUserItem*, const tagUserAttrib&) {
    return false;
}

IClientUserItem* ClientUserManager::EnumUserItem(WORD wEnumIndex) {
    if (wEnumIndex >= m_UserItemActive.GetCount()) return nullptr;
    return m_UserItemActive[wEnumIndex];
}

IClientUserItem* ClientUserManager::SearchUserByUserID(DWORD dwUserID) {
    for (INT i = 0; i < m_UserItemActive.GetCount(); ++i) {
        ClientUserItem* pItem = m_UserItemActive[i];
        if (pItem->GetUserID() == dwUserID) return pItem;
    }
    return nullptr;
}

IClientUserItem* ClientUserManager::SearchUserByGameID(DWORD dwGameID) {
    for (INT i = 0; i < m_UserItemActive.GetCount(); ++i) {
        ClientUserItem* pItem = m_UserItemActive[i];
        if (pItem->GetGameID() == dwGameID) return pItem;
    }
    return nullptr;
}

IClientUserItem* ClientUserManager::SearchUserByNickName(const char* pszNickName) {
    if (pszNickName == nullptr) return nullptr;
    for (INT i = 0; i < m_UserItemActive.GetCount(); ++i) {
        ClientUserItem* pItem = m_UserItemActive[i];
        // One byte beyond the converted width keeps the text terminated even when it fills it.
        char szNarrow[NICKNAME_NARROW_BYTES + 1] = {};
        TChar2Char(pItem->GetNickName(), szNarrow, NICKNAME_NARROW_BYTES, static_cast<int>(LEN_NICKNAME));
        if (std::strcmp(szNarrow, pszNickName) == 0) return pItem;
    }
    return nullptr;
}

DWORD ClientUserManager::GetActiveUserCount() {
    return static_cast<DWORD>(m_UserItemActive.GetCount());
}

void* CreateUserManager(REFGUID Guid, DWORD dwInterfaceVer) {
    return CreateInterfaceObject<ClientUserManager>(Guid, dwInterfaceVer, SERVICE_FACTORY_TEXTS);
}
