// The client kernel: the table of the local user between the session and the game engine.
#include "server/ClientKernel.h"

#include <cstring>

#include "kernel/Factory.h"
#include "plaza/GamePlaza.h"
#include "plaza/GlobalUserInfo.h"
#include "server/GameServerItem.h"
#include "server/GameServerRecords.h"
#include "server/TrumpetDispatch.h"

namespace {

// The game option: allow look-on, then eight bytes of zero.
inline constexpr WORD GAME_OPTION_SIZE = 9;

bool IsLookonStatus(IClientUserItem* pIClientUserItem) {
    return pIClientUserItem->GetUserStatus() == US_LOOKON;
}

}  // namespace

ClientKernel::ClientKernel() = default;

ClientKernel::~ClientKernel() {
    KillAllTimer();
}

void* ClientKernel::QueryInterface(REFGUID Guid, DWORD dwQueryVer) {
    QUERYINTERFACE(IClientKernel, Guid, dwQueryVer);
    QUERYINTERFACE_IUNKNOWNEX(IClientKernel, Guid, dwQueryVer);
    return nullptr;
}

bool ClientKernel::InitClientKernel(IGameServerItem* pIGameServerItem, IUnknownEx* pIUnknownEx) {
    if (pIGameServerItem == nullptr) return false;
    std::memset(m_pUserItemTable, 0, sizeof(m_pUserItemTable));
    m_pIClientKernelSink = nullptr;
    if (pIUnknownEx != nullptr)
        m_pIClientKernelSink = static_cast<IClientKernelSink*>(
            pIUnknownEx->QueryInterface(IID_IClientKernelSink, VER_IClientKernelSink));
    m_pIGameServerItem = pIGameServerItem;
    if (m_pIClientKernelSink != nullptr) m_pIClientKernelSink->OnInitClientKernel(this);
    return true;
}

void ClientKernel::CloseClientKernel(bool bNotifyServer) {
    m_cbServiceStatus.store(0);
    if (IClientKernelSink* pSink = m_pIClientKernelSink) {
        m_pIClientKernelSink = nullptr;
        pSink->OnCloseClientKernel();
    }
    ClearTableUsers();
    m_cbGameStatus = 1;
    if (bNotifyServer && m_pIGameServerItem != nullptr) m_pIGameServerItem->OnClientKernelClose();
}

bool ClientKernel::IsLookonMode() {
    bool bLookon = true;
    ReadUsersLocked([&] { bLookon = m_pMeUserItem == nullptr || IsLookonStatus(m_pMeUserItem); });
    return bLookon;
}

void ClientKernel::ReadUsersLocked(const std::function<void()>& fn) {
    if (m_pIGameServerItem != nullptr)
        m_pIGameServerItem->RunLocked(fn);
    else
        fn();
}

WORD ClientKernel::SendData(WORD wMainCmdID, WORD wSubCmdID, const void* pData, WORD wDataSize) {
    if (!IsServiceStatus() || m_pIGameServerItem == nullptr) return KERNEL_SEND_REFUSED;
    if (pData == nullptr || wDataSize == 0)
        m_pIGameServerItem->SendData(wMainCmdID, wSubCmdID);
    else
        m_pIGameServerItem->SendData(wMainCmdID, wSubCmdID, pData, wDataSize);
    return 0;
}

WORD ClientKernel::SendDataStream(WORD wMainCmdID, WORD wSubCmdID, const void* pData, WORD wDataSize) {
    if (!IsServiceStatus() || m_pIGameServerItem == nullptr) return KERNEL_SEND_REFUSED;
    m_pIGameServerItem->SendDataStream(wMainCmdID, wSubCmdID, pData, wDataSize);
    return 0;
}

bool ClientKernel::SendUserReady(const void* pData, WORD wDataSize) {
    // The table asks on the main thread while the socket thread may rewrite the own record: the
    // status is read under the session's lock, and the packet goes out after it.
    bool bMaySend = false;
    ReadUsersLocked([&] { bMaySend = m_pMeUserItem != nullptr && m_pMeUserItem->GetUserStatus() <= US_SIT; });
    return bMaySend && SendData(GF_FRAME, SUB_GF_USER_READY, pData, wDataSize) == 0;
}

IClientUserItem* ClientKernel::GetTableUserItem(WORD wChairID) {
    if (wChairID >= MAX_CHAIR) return nullptr;
    return m_pUserItemTable[wChairID];
}

IClientUserItem* ClientKernel::GetLookonUserItem(INT nIndex) const {
    if (nIndex < 0 || nIndex >= m_UserItemLookon.GetCount()) return nullptr;
    return m_UserItemLookon[nIndex];
}

bool ClientKernel::OnConfigServerInfo(const tagUserAttribute& UserAttribute,
                                      const tagMBServerAttribute& ServerAttribute) {
    m_UserAttribute = UserAttribute;
    m_ServerAttribute = ServerAttribute;
    m_dwUserID = UserAttribute.dwUserID;
    return true;
}

bool ClientKernel::StartFinish() {
    m_cbServiceStatus.store(1);
    BYTE cbGameOption[GAME_OPTION_SIZE] = {};
    cbGameOption[0] = (m_pIClientKernelSink != nullptr && m_pIClientKernelSink->GetAllowLookon()) ? 1 : 0;
    SendData(GF_FRAME, SUB_GF_GAME_OPTION, cbGameOption, sizeof(cbGameOption));
    return true;
}

bool ClientKernel::OnGameUserEnter(IClientUserItem* pIClientUserItem) {
    if (pIClientUserItem == nullptr) return false;
    const WORD wTableID = pIClientUserItem->GetTableID();
    const WORD wChairID = pIClientUserItem->GetChairID();
    if (wTableID == INVALID_TABLE || wChairID >= m_ServerAttribute.wChairCount || wChairID >= MAX_CHAIR)
        return false;

    const bool bLookonUser = IsLookonStatus(pIClientUserItem);
    if (bLookonUser) {
        // The session may deliver the table again (a second start); a look-on user is listed once.
        bool bListed = false;
        for (INT i = 0; i < m_UserItemLookon.GetCount() && !bListed; ++i)
            bListed = m_UserItemLookon[i] == pIClientUserItem;
        if (!bListed) m_UserItemLookon.Add(pIClientUserItem);
    } else {
        m_pUserItemTable[wChairID] = pIClientUserItem;
    }
    if (pIClientUserItem->GetUserID() == m_dwUserID) {
        m_pMeUserItem = pIClientUserItem;
        m_wChairID = wChairID;
    }
    if (m_pIClientKernelSink != nullptr)
        m_pIClientKernelSink->OnEventUserEnter(pIClientUserItem->GetUserInfo(), wChairID, bLookonUser);
    return true;
}

bool ClientKernel::OnGameUserScore(IClientUserItem* pIClientUserItem,
                                   const tagMobileUserScore& /*UserScore*/) {
    if (pIClientUserItem == nullptr || !IsServiceStatus()) return false;
    if (m_pIClientKernelSink != nullptr)
        m_pIClientKernelSink->OnEventUserScore(pIClientUserItem->GetUserInfo(),
                                               pIClientUserItem->GetChairID(),
                                               IsLookonStatus(pIClientUserItem));
    return true;
}

bool ClientKernel::OnGameUserStatus(IClientUserItem* pIClientUserItem, const tagUserStatus& UserStatus) {
    if (pIClientUserItem == nullptr || !IsServiceStatus()) return false;
    const bool bMe = pIClientUserItem == m_pMeUserItem;
    if (bMe && UserStatus.wChairID != INVALID_CHAIR) m_wChairID = UserStatus.wChairID;

    // Another user who went on to a different table has left this one, whatever its new status.
    const WORD wMyTableID = m_pMeUserItem != nullptr ? m_pMeUserItem->GetTableID() : INVALID_TABLE;
    const bool bOtherTable = !bMe && wMyTableID != INVALID_TABLE && UserStatus.wTableID != wMyTableID;

    if (UserStatus.cbUserStatus > US_FREE && !bOtherTable) {
        if (m_pIClientKernelSink != nullptr) {
            if (bMe) m_pIClientKernelSink->OnShowWaitDistribute(false);
            m_pIClientKernelSink->OnEventUserStatus(pIClientUserItem->GetUserInfo(), UserStatus.wChairID,
                                                    UserStatus.cbUserStatus == US_LOOKON);
        }
        return true;
    }

    if (!bMe) {
        RemoveUser(pIClientUserItem);
        return true;
    }
    // The local user left the table: the table starts over, the kernel keeps running.
    KillAllTimer();
    ClearTableUsers();
    m_cbGameStatus = 0;
    if (m_pIClientKernelSink != nullptr) m_pIClientKernelSink->ResetGameFrame();
    return true;
}

void ClientKernel::RemoveUser(IClientUserItem* pIClientUserItem) {
    const DWORD dwUserID = pIClientUserItem->GetUserID();
    for (WORD wChairID = 0; wChairID < MAX_CHAIR; ++wChairID) {
        IClientUserItem* pTableUser = m_pUserItemTable[wChairID];
        if (pTableUser == nullptr || pTableUser->GetUserID() != dwUserID) continue;
        m_pUserItemTable[wChairID] = nullptr;
        if (m_pIClientKernelSink != nullptr)
            m_pIClientKernelSink->OnEventUserLeave(pTableUser->GetUserInfo(), wChairID, false);
        return;
    }
    for (INT i = 0; i < m_UserItemLookon.GetCount(); ++i) {
        IClientUserItem* pLookonUser = m_UserItemLookon[i];
        if (pLookonUser->GetUserID() != dwUserID) continue;
        m_UserItemLookon.RemoveAt(i);
        if (m_pIClientKernelSink != nullptr)
            m_pIClientKernelSink->OnEventUserLeave(pLookonUser->GetUserInfo(), pLookonUser->GetChairID(),
                                                   true);
        return;
    }
}

void ClientKernel::ClearTableUsers() {
    m_UserItemLookon.RemoveAll();
    std::memset(m_pUserItemTable, 0, sizeof(m_pUserItemTable));
    m_pMeUserItem = nullptr;
}

bool ClientKernel::OnEventTCPSocketRead(WORD wMainCmdID, WORD wSubCmdID, const void* pData, WORD wDataSize) {
    if (OnEventSocket(wMainCmdID, wSubCmdID, pData, wDataSize)) return true;
    if (wMainCmdID != GF_FRAME) return false;
    const BYTE* pcbData = static_cast<const BYTE*>(pData);
    IClientKernelSink* pSink = m_pIClientKernelSink;

    switch (wSubCmdID) {
        case SUB_GF_GAME_STATUS:
            if (wDataSize < 2 || pcbData == nullptr) return false;
            m_cbGameStatus = pcbData[0];
            return true;
        case SUB_GF_GAME_SCENE:
            if (m_pMeUserItem != nullptr && pSink != nullptr)
                pSink->OnEventSceneMessage(m_cbGameStatus, IsLookonStatus(m_pMeUserItem), pData, wDataSize);
            return true;
        case SUB_GF_LOOKON_STATUS:
            if (wDataSize < 2 || pcbData == nullptr) return false;
            if (m_pMeUserItem != nullptr && pSink != nullptr) {
                pSink->OnEventLookonMode(true, pData, wDataSize);
                if (pcbData[0] == 0) pSink->OnMessage(3, LOOKON_REFUSED_TEXT);
            }
            return true;
        case SUB_GF_ALMS_RESULT:
            if (wDataSize < 1 || pcbData == nullptr) return false;
            if (pSink != nullptr) pSink->OnGetAlmsResult(pcbData[0]);
            return true;
        case SUB_GF_SYSTEM_MESSAGE: {
            auto message = ParseFrameSystemMessage(pData, wDataSize);
            if (!message) return false;
            if (pSink != nullptr) pSink->OnSystemMessage(message->wType, message->strString.c_str());
            return true;
        }
        case SUB_GF_ACTION_MESSAGE: {
            auto message = ParseActionMessage(pData, wDataSize);
            if (!message) return false;
            if (pSink != nullptr)
                pSink->OnActionMessage(message->wType, message->dwParam, message->strString.c_str(),
                                       message->cbActionData.data(), ACTION_MESSAGE_DATA_SIZE);
            return true;
        }
        default:  // the ready echo and unknown subs
            return true;
    }
}

bool ClientKernel::OnEventSocket(WORD wMainCmdID, WORD wSubCmdID, const void* pData, WORD wDataSize) {
    IClientKernelSink* pSink = m_pIClientKernelSink;
    switch (wMainCmdID) {
        case GF_GAME:
            if (pSink != nullptr) pSink->OnEventGameMessage(wSubCmdID, pData, wDataSize);
            return true;
        case GF_FRAME:
            switch (wSubCmdID) {
                case SUB_GF_FRAME_10:
                case SUB_GF_USER_VOICE:
                case SUB_GF_FRAME_14:
                    if (pSink != nullptr) pSink->OnEventFrameMessage(wSubCmdID, pData, wDataSize);
                    return true;
                case SUB_GF_WAIT_DISTRIBUTE:
                    if (pSink != nullptr) pSink->OnShowWaitDistribute(true);
                    return true;
                case SUB_GF_SYSTEM_MESSAGE: {
                    auto message = ParseFrameSystemMessage(pData, wDataSize);
                    if (!message || (message->wType & SMT_TABLE_MESSAGE) == 0) return false;
                    if (pSink != nullptr)
                        pSink->AddGameTableMessage(message->strString.c_str(), message->wType);
                    // A table message with further type bits is also shown as a system message.
                    return message->wType == SMT_TABLE_MESSAGE;
                }
                case SUB_GF_MATCH_210:
                case SUB_GF_MATCH_211:
                case SUB_GF_MATCH_213:
                    if (pSink != nullptr) pSink->OnEventMatchMessage(wSubCmdID, pData, wDataSize);
                    return true;
                default:
                    return false;
            }
        case GR_USER:
            if (wSubCmdID != SUB_GR_PROPERTY_TRUMPET) return false;
            {
                auto trumpet = ParseSendTrumpet(pData, wDataSize);
                if (!trumpet) return true;
                const DWORD dwScope = CGlobalUserInfo::SnapshotUserData().dwReplyNumber13;
                if (IsTrumpetInScope(*trumpet, dwScope) && pSink != nullptr)
                    DispatchTrumpet(*pSink, *trumpet);
                return true;
            }
        case GR_INSURE:
            return true;
        default:
            return false;
    }
}

bool ClientKernel::SetTimer(DWORD dwTimerID, DWORD dwElapse, DWORD dwRepeat, DWORD dwBindParameter) {
    ITimerEngine* pITimerEngine = CGamePlaza::m_pITimerEngine.load();
    if (pITimerEngine == nullptr || dwTimerID > 0xFFFFFFFFu - CLIENT_KERNEL_TIMER_BASE) return false;
    pITimerEngine->SetTimer(dwTimerID + CLIENT_KERNEL_TIMER_BASE, dwElapse, dwRepeat, dwBindParameter);
    return true;
}

bool ClientKernel::KillTimer(DWORD dwTimerID) {
    ITimerEngine* pITimerEngine = CGamePlaza::m_pITimerEngine.load();
    if (pITimerEngine == nullptr || dwTimerID > 0xFFFFFFFFu - CLIENT_KERNEL_TIMER_BASE) return false;
    return pITimerEngine->KillTimer(dwTimerID + CLIENT_KERNEL_TIMER_BASE);
}

bool ClientKernel::KillAllTimer() {
    ITimerEngine* pITimerEngine = CGamePlaza::m_pITimerEngine.load();
    if (pITimerEngine == nullptr) return false;
    return pITimerEngine->KillTimer(CLIENT_KERNEL_TIMER_BASE, 0xFFFFFFFFu);
}

void* CreateClientKernel(REFGUID Guid, DWORD dwInterfaceVer) {
    return CreateInterfaceObject<ClientKernel>(Guid, dwInterfaceVer, SERVICE_FACTORY_TEXTS,
                                               [] { return new ClientKernel(); });
}
