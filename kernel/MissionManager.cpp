// The mission manager: one socket, many missions.
#include "kernel/MissionManager.h"

#include <cstring>

#include "kernel/Factory.h"
#include "kernel/LvLog.h"

CMissionItem::~CMissionItem() {
    if (IMissionManager* pManager = m_pIMissionManager.load()) pManager->DeleteMissionItem(this);
}

CMissionManager::~CMissionManager() {
    if (ITCPSocket* pSocket = m_pITCPSocket.exchange(nullptr)) {
        if (pSocket->GetSocketStatus() != SOCKET_STATUS_IDLE) pSocket->CloseSocket(false);
        pSocket->Release();
    }
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    for (INT i = 0; i < m_MissionItemArray.GetCount(); ++i) {
        CMissionItem* pItem = m_MissionItemArray[i];
        pItem->m_bActiveStatus.store(false);
        pItem->m_pIMissionManager.store(nullptr);
    }
    m_MissionItemArray.RemoveAll();
}

void* CMissionManager::QueryInterface(REFGUID Guid, DWORD dwQueryVer) {
    QUERYINTERFACE(IMissionManager, Guid, dwQueryVer);
    QUERYINTERFACE(ITCPSocketSink, Guid, dwQueryVer);
    QUERYINTERFACE_IUNKNOWNEX(IMissionManager, Guid, dwQueryVer);
    return nullptr;
}

void CMissionManager::SetSocketID(WORD wSocketID) {
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    m_wSocketID = wSocketID;
}

void CMissionManager::SetCurrentServer(const char* pszAddress, WORD wPort) {
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    std::size_t nLength = pszAddress != nullptr ? ::strnlen(pszAddress, MISSION_ADDRESS_LENGTH) : 0;
    if (nLength > 0) std::memcpy(m_szCurrentServer, pszAddress, nLength);
    m_szCurrentServer[nLength] = '\0';
    m_wCurrentPort = wPort;
}

void CMissionManager::GetCurrentServer(char* pszAddress, WORD& wPort) {
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    if (pszAddress != nullptr) std::memcpy(pszAddress, m_szCurrentServer, sizeof(m_szCurrentServer));
    wPort = m_wCurrentPort;
}

bool CMissionManager::InsertMissionItem(CMissionItem* pMissionItem) {
    if (pMissionItem == nullptr) return false;
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    for (INT i = 0; i < m_MissionItemArray.GetCount(); ++i)
        if (m_MissionItemArray[i] == pMissionItem) return true;
    m_MissionItemArray.Add(pMissionItem);
    pMissionItem->m_pIMissionManager.store(this);
    pMissionItem->m_bActiveStatus.store(false);
    return true;
}

bool CMissionManager::DeleteMissionItem(CMissionItem* pMissionItem) {
    if (pMissionItem == nullptr) return false;
    // Concluded without the lock: concluding may close the socket, which waits for its callbacks.
    if (pMissionItem->m_pIMissionManager.load() == this && pMissionItem->m_bActiveStatus.load())
        ConcludeMissionItem(pMissionItem);
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    for (INT i = 0; i < m_MissionItemArray.GetCount(); ++i) {
        if (m_MissionItemArray[i] != pMissionItem) continue;
        m_MissionItemArray.RemoveAt(i);
        pMissionItem->m_pIMissionManager.store(nullptr);
        pMissionItem->m_bActiveStatus.store(false);
        return true;
    }
    return false;
}

bool CMissionManager::AvtiveMissionItem(CMissionItem* pMissionItem) {
    if (pMissionItem == nullptr) return false;
    BYTE cbStatus = SOCKET_STATUS_IDLE;
    bool bTellLink = false;
    {
        std::lock_guard<std::recursive_mutex> lock(m_Mutex);
        if (pMissionItem->m_pIMissionManager.load() != this) return false;
        pMissionItem->m_bActiveStatus.store(true);
        if (ITCPSocket* pSocket = m_pITCPSocket.load()) cbStatus = pSocket->GetSocketStatus();
        // The socket reads "connected" a moment before the link fan-out takes the lock; until the
        // fan-out has begun, the item hears the link from it, with the others. Marked here, under
        // the lock, so that a fan-out running later skips it: each link is heard exactly once.
        if (cbStatus == SOCKET_STATUS_CONNECT && m_bLinkReported &&
            pMissionItem->m_dwLinkHeard != m_dwLinkSerial) {
            pMissionItem->m_dwLinkHeard = m_dwLinkSerial;
            bTellLink = true;
        }
    }
    switch (cbStatus) {
        case SOCKET_STATUS_CONNECT:
            if (bTellLink) pMissionItem->OnEventMissionLink(0);
            return true;
        case SOCKET_STATUS_WAIT:
            return true;  // hears the link event with the others
        default:
            break;
    }
    if (ConnectServer()) return true;
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    pMissionItem->m_bActiveStatus.store(false);
    return false;
}

bool CMissionManager::ConcludeMissionItem(CMissionItem* pMissionItem) {
    if (pMissionItem == nullptr) return false;
    ITCPSocket* pSocket = nullptr;
    bool bWasActive = false;
    {
        std::lock_guard<std::recursive_mutex> lock(m_Mutex);
        if (pMissionItem->m_pIMissionManager.load() != this) return false;
        bWasActive = pMissionItem->m_bActiveStatus.exchange(false);
        for (INT i = 0; i < m_MissionItemArray.GetCount(); ++i)
            if (m_MissionItemArray[i]->m_bActiveStatus.load()) return bWasActive;
        pSocket = m_pITCPSocket.load();
    }
    if (pSocket != nullptr && pSocket->GetSocketStatus() != SOCKET_STATUS_IDLE) pSocket->CloseSocket(false);
    return bWasActive;
}

bool CMissionManager::IsConnected() const {
    ITCPSocket* pSocket = m_pITCPSocket.load();
    return pSocket != nullptr && pSocket->GetSocketStatus() == SOCKET_STATUS_CONNECT;
}

bool CMissionManager::SendData(WORD wMainCmdID, WORD wSubCmdID) {
    if (!IsConnected()) return false;
    m_pITCPSocket.load()->SendData(wMainCmdID, wSubCmdID);
    return true;
}

bool CMissionManager::SendData(WORD wMainCmdID, WORD wSubCmdID, const void* pData, WORD wDataSize) {
    if (!IsConnected()) return false;
    m_pITCPSocket.load()->SendData(wMainCmdID, wSubCmdID, pData, wDataSize);
    return true;
}

bool CMissionManager::SendDataStream(WORD wMainCmdID, WORD wSubCmdID, const void* pData, WORD wDataSize) {
    if (!IsConnected()) return false;
    m_pITCPSocket.load()->SendDataStream(wMainCmdID, wSubCmdID, pData, wDataSize);
    return true;
}

bool CMissionManager::ConnectServer() {
    ITCPSocket* pSocket = nullptr;
    char szAddress[MISSION_ADDRESS_LENGTH + 1];
    WORD wPort = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(m_Mutex);
        pSocket = m_pITCPSocket.load();
        if (pSocket != nullptr && pSocket->GetSocketStatus() != SOCKET_STATUS_IDLE) return false;
        if (pSocket == nullptr) {
            pSocket = static_cast<ITCPSocket*>(CreateTCPSocket(IID_ITCPSocket, VER_ITCPSocket));
            if (pSocket == nullptr) return false;
            pSocket->SetSocketID(m_wSocketID);
            if (!pSocket->SetTCPSocketSink(static_cast<ITCPSocketSink*>(this))) {
                pSocket->Release();
                return false;
            }
            m_pITCPSocket.store(pSocket);
        }
        if (m_szCurrentServer[0] == '\0' || m_wCurrentPort == 0) return false;
        std::memcpy(szAddress, m_szCurrentServer, sizeof(szAddress));
        wPort = m_wCurrentPort;
        m_bLinkReported = false;  // a new connection: its link is still to come
    }
    return pSocket->Connect(szAddress, wPort) == CONNECT_SUCCESS;
}

CArrayTemplate<CMissionItem*> CMissionManager::SnapshotItems() {
    return m_MissionItemArray;
}

bool CMissionManager::IsRegistered(const CMissionItem* pMissionItem) const {
    // Looked up by address only: an item taken off the list from inside a callback may be freed
    // already, so nothing of it is read before it is found registered.
    for (INT i = 0; i < m_MissionItemArray.GetCount(); ++i)
        if (m_MissionItemArray[i] == pMissionItem) return true;
    return false;
}

bool CMissionManager::OnEventTCPSocketLink(WORD, INT nErrorCode) {
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    if (nErrorCode == 0) {
        // From here on an item activated on this connection hears the link from the activation, once.
        ++m_dwLinkSerial;
        m_bLinkReported = true;
    }
    CArrayTemplate<CMissionItem*> Items = SnapshotItems();
    for (INT i = 0; i < Items.GetCount(); ++i) {
        CMissionItem* pItem = Items[i];
        // A mission may have deleted (and freed) another from inside its callback.
        if (!IsRegistered(pItem) || !pItem->m_bActiveStatus.load()) continue;
        if (nErrorCode != 0) {
            pItem->m_bActiveStatus.store(false);
        } else {
            // Activated from inside an earlier mission's callback, it was told already.
            if (pItem->m_dwLinkHeard == m_dwLinkSerial) continue;
            pItem->m_dwLinkHeard = m_dwLinkSerial;
        }
        pItem->OnEventMissionLink(nErrorCode);
    }
    return true;
}

bool CMissionManager::OnEventTCPSocketShut(WORD, BYTE cbShutReason) {
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    m_bLinkReported = false;
    CArrayTemplate<CMissionItem*> Items = SnapshotItems();
    for (INT i = 0; i < Items.GetCount(); ++i) {
        CMissionItem* pItem = Items[i];
        if (!IsRegistered(pItem) || !pItem->m_bActiveStatus.load()) continue;
        pItem->m_bActiveStatus.store(false);
        pItem->OnEventMissionShut(cbShutReason);
    }
    return true;
}

bool CMissionManager::OnEventTCPSocketRead(WORD, TCP_Command Command, void* pData, WORD wDataSize) {
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    CArrayTemplate<CMissionItem*> Items = SnapshotItems();
    for (INT i = 0; i < Items.GetCount(); ++i) {
        CMissionItem* pItem = Items[i];
        if (!IsRegistered(pItem)) continue;
        pItem->OnEventMissionRead(Command, pData, wDataSize);
    }
    // A mission can never make the socket drop the connection.
    return true;
}

void* CreateMissionManager(REFGUID Guid, DWORD dwInterfaceVer) {
    return CreateInterfaceObject<CMissionManager>(Guid, dwInterfaceVer);
}
