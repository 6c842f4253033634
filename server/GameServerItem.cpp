// The game-server session: log-on, room configuration, users, the private room's seat, and the
// road of frame and game commands to the client kernel.
#include "server/GameServerItem.h"

#include <chrono>
#include <cstdio>
#include <cstring>

#include "codec/TypedMessages.h"
#include "kernel/Factory.h"
#include "kernel/KernelError.h"
#include "kernel/LvLog.h"
#include "kernel/TickCount.h"
#include "kernel/WideString.h"
#include "tableframe/TableFrame.h"
#include "plaza/GameListData.h"
#include "plaza/GameListRecords.h"
#include "plaza/GamePlaza.h"
#include "plaza/GlobalUserInfo.h"
#include "plaza/ParameterGlobal.h"
#include "server/TrumpetDispatch.h"

std::atomic<DWORD> dwStartLogonTick{0};
std::atomic<GameServerItem*> GameServerItem::m_pGameRoom{nullptr};

namespace {

// The socket id of the session's connection.
inline constexpr WORD GAME_SERVER_SOCKET_ID = 0;

// How often a timer report waiting for the session's lock asks whether its timer was killed.
inline constexpr std::chrono::milliseconds SESSION_LOCK_GIVE_UP_SLICE{2};

DWORD LocalUserID() {
    return CGlobalUserInfo::CurrentUserID();
}

CParameterServer* ParameterServer() {
    CParameterGlobal* pParameterGlobal = CParameterGlobal::m_pParameterGlobal;
    return pParameterGlobal != nullptr ? pParameterGlobal->GetParameterServer() : nullptr;
}

bool IsValidSeat(WORD wTableID, WORD wChairID) {
    return wTableID != INVALID_TABLE && wChairID != INVALID_CHAIR;
}

}  // namespace

// ---- lock ---------------------------------------------------------------------------------------

bool GameServerItem::CSessionMutex::Lock(const std::function<bool()>* pGiveUp) {
    const std::thread::id self = std::this_thread::get_id();
    std::unique_lock<std::mutex> lock(m_Mutex);
    if (m_nDepth > 0 && m_Owner.load() == self) {
        ++m_nDepth;
        return true;
    }
    ++m_nWaiting;
    struct CWaiting {
        INT& nWaiting;
        ~CWaiting() { --nWaiting; }
    } waiting{m_nWaiting};
    if (pGiveUp == nullptr) {
        m_Free.wait(lock, [&] { return m_nDepth == 0; });
    } else {
        while (!m_Free.wait_for(lock, SESSION_LOCK_GIVE_UP_SLICE, [&] { return m_nDepth == 0; })) {
            // Asked without the lock: the question may take the engine's own lock.
            lock.unlock();
            const bool bGiveUp = (*pGiveUp)();
            lock.lock();
            if (bGiveUp && m_nDepth != 0) return false;
        }
    }
    m_nDepth = 1;
    m_Owner.store(self);
    return true;
}

void GameServerItem::CSessionMutex::Unlock() {
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (--m_nDepth > 0) return;
        m_Owner.store(std::thread::id());
    }
    m_Free.notify_all();
}

bool GameServerItem::CSessionMutex::HasWaiter() {
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_nWaiting > 0;
}

bool GameServerItem::CSessionMutex::IsLastHold() {
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_nDepth == 1;
}

GameServerItem::CSessionLock::CSessionLock(GameServerItem& owner) : m_Owner(owner) {
    m_bLocked = m_Owner.m_SessionMutex.Lock();
}

GameServerItem::CSessionLock::CSessionLock(GameServerItem& owner, const std::function<bool()>& bGiveUp)
    : m_Owner(owner) {
    m_bLocked = m_Owner.m_SessionMutex.Lock(&bGiveUp);
}

GameServerItem::CSessionLock::~CSessionLock() {
    if (!m_bLocked) return;
    std::vector<tagDeferredAction> actions;
    // Taken while still held: nobody else touches the list then.
    if (m_Owner.m_SessionMutex.IsLastHold()) actions.swap(m_Owner.m_DeferredActions);
    m_Owner.m_SessionMutex.Unlock();
    // The lock is free now, so the socket may wait for its worker without a deadlock.
    for (const tagDeferredAction& action : actions) {
        ITCPSocket* pSocket = m_Owner.m_pITCPSocket;
        const void* pData = action.data.empty() ? nullptr : action.data.data();
        const WORD wSize = static_cast<WORD>(action.data.size());
        switch (action.kind) {
            case tagDeferredAction::Send:
                if (pData == nullptr)
                    pSocket->SendData(action.wMainCmdID, action.wSubCmdID);
                else
                    pSocket->SendData(action.wMainCmdID, action.wSubCmdID, pData, wSize);
                break;
            case tagDeferredAction::SendStream:
                pSocket->SendDataStream(action.wMainCmdID, action.wSubCmdID, pData, wSize);
                break;
            case tagDeferredAction::Close:
                pSocket->CloseSocket(false);
                break;
        }
    }
}

GameServerItem::CSocketEventScope::CSocketEventScope(GameServerItem& owner)
    : m_Owner(owner), m_PreviousThread(owner.m_SocketEventThread.load()) {
    m_Owner.m_SocketEventThread.store(std::this_thread::get_id());
}

GameServerItem::CSocketEventScope::~CSocketEventScope() {
    m_Owner.m_SocketEventThread.store(m_PreviousThread);
}

bool GameServerItem::MustDeferSocket() const {
    const std::thread::id self = std::this_thread::get_id();
    return m_SessionMutex.HeldByThisThread() && m_SocketEventThread.load() != self;
}

WORD GameServerItem::SendSocket(tagDeferredAction::Kind kind, WORD wMainCmdID, WORD wSubCmdID,
                                const void* pData, WORD wDataSize) {
    if (m_pITCPSocket == nullptr) return 0;
    if (MustDeferSocket()) {
        tagDeferredAction action{kind, wMainCmdID, wSubCmdID, {}};
        if (pData != nullptr && wDataSize > 0) {
            const BYTE* pcbData = static_cast<const BYTE*>(pData);
            action.data.assign(pcbData, pcbData + wDataSize);
        }
        m_DeferredActions.push_back(std::move(action));
        return 0;
    }
    if (kind == tagDeferredAction::SendStream)
        return m_pITCPSocket->SendDataStream(wMainCmdID, wSubCmdID, pData, wDataSize);
    if (pData == nullptr || wDataSize == 0) return m_pITCPSocket->SendData(wMainCmdID, wSubCmdID);
    return m_pITCPSocket->SendData(wMainCmdID, wSubCmdID, pData, wDataSize);
}

void GameServerItem::CloseSocketSafely() {
    if (m_pITCPSocket == nullptr) return;
    if (MustDeferSocket()) {
        m_DeferredActions.push_back(tagDeferredAction{tagDeferredAction::Close, 0, 0, {}});
        return;
    }
    m_pITCPSocket->CloseSocket(false);
}

bool GameServerItem::IsLockAwaited() {
    return m_SessionMutex.HasWaiter();
}

void GameServerItem::RunLocked(const std::function<void()>& fn) {
    CSessionLock lock(*this);
    fn();
}

// ---- life ---------------------------------------------------------------------------------------

void* GameServerItem::CTimerSink::QueryInterface(REFGUID Guid, DWORD dwQueryVer) {
    QUERYINTERFACE(ITimerEngineSink, Guid, dwQueryVer);
    QUERYINTERFACE_IUNKNOWNEX(ITimerEngineSink, Guid, dwQueryVer);
    return nullptr;
}

GameServerItem::GameServerItem() {
    try {
        m_pITCPSocket = static_cast<ITCPSocket*>(CreateTCPSocket(IID_ITCPSocket, VER_ITCPSocket));
        if (m_pITCPSocket == nullptr) throw CKernelError("create interface failed");
        m_pITCPSocket->SetSocketID(GAME_SERVER_SOCKET_ID);
        if (!m_pITCPSocket->SetTCPSocketSink(static_cast<ITCPSocketSink*>(this)))
            throw CKernelError("create interface failed");
        m_pIClientKernel =
            static_cast<IClientKernel*>(CreateClientKernel(IID_IClientKernel, VER_IClientKernel));
        if (m_pIClientKernel == nullptr) throw CKernelError("create interface failed");
        m_pIClientUserManager = static_cast<IClientUserManager*>(
            CreateUserManager(IID_IClientUserManager, VER_IClientUserManager));
        if (m_pIClientUserManager == nullptr) throw CKernelError("create interface failed");
        m_pIClientUserManager->SetUserManagerSink(static_cast<IUserManagerSink*>(this));
    } catch (...) {
        if (m_pITCPSocket != nullptr) m_pITCPSocket->Release();
        if (m_pIClientKernel != nullptr) m_pIClientKernel->Release();
        if (m_pIClientUserManager != nullptr) m_pIClientUserManager->Release();
        throw;
    }
    m_pGameRoom.store(this);
    CGamePlaza::SetGameServerTimerSink(&m_TimerSink);
}

GameServerItem::~GameServerItem() {
    if (CGamePlaza::GetGameServerTimerSink() == &m_TimerSink) CGamePlaza::SetGameServerTimerSink(nullptr);
    // Every engine id from 3000 on reaches this session, the kernel's included: killing them waits for
    // a report in progress, so none still runs in the session once the members go.
    if (ITimerEngine* pITimerEngine = CGamePlaza::m_pITimerEngine.load())
        pITimerEngine->KillTimer(GAME_SERVER_TIMER_FIRST, 0xFFFFFFFF);
    // The owner hears nothing more; the socket goes first, with its threads, so that nothing calls
    // the session after that.
    m_pIGameServerItemSink.store(nullptr);
    m_pIClientKernelSink.store(nullptr);
    m_pITCPSocket->CloseSocket(false);
    m_pITCPSocket->Release();
    m_pITCPSocket = nullptr;
    m_pIClientKernel->Release();
    m_pIClientKernel = nullptr;
    m_pIClientUserManager->Release();
    m_pIClientUserManager = nullptr;
    GameServerItem* pExpected = this;
    m_pGameRoom.compare_exchange_strong(pExpected, nullptr);
}

void* GameServerItem::QueryInterface(REFGUID Guid, DWORD dwQueryVer) {
    QUERYINTERFACE(IGameServerItem, Guid, dwQueryVer);
    QUERYINTERFACE(ITCPSocketSink, Guid, dwQueryVer);
    QUERYINTERFACE(IUserManagerSink, Guid, dwQueryVer);
    QUERYINTERFACE_IUNKNOWNEX(IGameServerItem, Guid, dwQueryVer);
    return nullptr;
}

void* CreateGameRoom(REFGUID Guid, DWORD dwInterfaceVer) {
    return CreateInterfaceObject<GameServerItem>(Guid, dwInterfaceVer, SERVICE_FACTORY_TEXTS,
                                                 [] { return new GameServerItem(); });
}

// ---- IGameServerItem ------------------------------------------------------------------------------

bool GameServerItem::InitGameRoom(tagGameServer* pGameServer, ITableFrame* pITableFrame,
                                  IGameServerItemSink* pIGameServerItemSink, INT nRoomNumber,
                                  const TCHAR* pszRoomPassword) {
    std::string strAddress;
    WORD wPort = 0;
    {
        CSessionLock lock(*this);
        if (m_cbServiceStatus.load() != SERVICE_IDLE || pIGameServerItemSink == nullptr) return false;
        m_pGameServer = pGameServer;
        m_pITableFrame = pITableFrame;
        m_pIGameServerItemSink.store(pIGameServerItemSink);
        m_pIClientUserManager->SetUserManagerSink(static_cast<IUserManagerSink*>(this));
        if (pGameServer == nullptr || pGameServer->wServerID == 0) return false;

        m_cbServiceStatus.store(SERVICE_CONNECTING);
        std::memset(m_szRoomPassword, 0, sizeof(m_szRoomPassword));
        if (pszRoomPassword != nullptr) {
            lstrncpyW(m_szRoomPassword, pszRoomPassword, static_cast<int>(LEN_PASSWORD));
            m_szRoomPassword[LEN_PASSWORD - 1] = 0;
        }
        m_dwRoomNumberToJoin = static_cast<DWORD>(nRoomNumber);
        strAddress = pGameServer->ServerAddr();
        wPort = pGameServer->wServerPort;
    }
    // Outside the lock: a connect may have to wait for the previous connection's threads.
    if (m_pITCPSocket->Connect(strAddress.c_str(), wPort) == CONNECT_SUCCESS) return true;
    m_cbServiceStatus.store(SERVICE_IDLE);
    return false;
}

bool GameServerItem::SendLogonPacket(const TCHAR* pszPassword) {
    CSessionLock lock(*this);
    IGameServerItemSink* pSink = m_pIGameServerItemSink.load();
    // Copies: the plaza's sockets may be writing the record on their threads meanwhile.
    const tagGlobalUserData UserData = CGlobalUserInfo::SnapshotUserData();
    const tagGlobalServerData ServerData = CGlobalUserInfo::SnapshotServerData();
    const tagGlobalUserData* pUserData = &UserData;
    const tagGlobalServerData* pServerData = &ServerData;

    XQJ::tagXLogonMobileArgs args;
    args.wKindID = m_pGameServer != nullptr ? m_pGameServer->wKindID : 0;
    args.dwGameVersion = pSink != nullptr ? pSink->GetGameVersion() : 0;
    args.wBehaviorFlags = pSink != nullptr ? pSink->GetBehaviorFlags() : 0;
    args.wPageTableCount = pSink != nullptr ? pSink->GetPageTableCount() : 0;
    args.pszServerPassword = pszPassword;
    args.pszRoomPassword = m_szRoomPassword;
    args.dwUserID = pUserData != nullptr ? pUserData->dwUserID : 0;
    args.pszPassword = pUserData != nullptr ? pUserData->szPassword : u"";
    args.pszMachineID = pServerData != nullptr ? pServerData->szMachineID : u"";
    args.pszMobilePhone = pServerData != nullptr ? pServerData->szMobilePhone : u"";
    m_dwPlazaVersion.store(args.dwGameVersion);

    auto message = XQJ::MakeLogonMobile(args);
    BYTE cbBuffer[LOGON_MOBILE_MAX_SIZE];
    std::size_t nSize = 0;
    if (!message.encodeTo(cbBuffer, sizeof(cbBuffer), nSize)) return false;
    SendSocket(tagDeferredAction::Send, GR_LOGON, SUB_GR_LOGON_MOBILE, cbBuffer, static_cast<WORD>(nSize));
    return true;
}

void GameServerItem::CloseGameRoom() {
    // Closing first, outside the lock (unless this thread holds it), lets a socket event in
    // progress on the worker finish before the room is taken apart.
    CloseSocketSafely();
    CSessionLock lock(*this);
    CloseGameClient();
    m_pMeUserItem.store(nullptr);
    m_pIClientUserManager->DeleteAllUserItem();
    m_cbServiceStatus.store(SERVICE_IDLE);
}

WORD GameServerItem::SendData(WORD wMainCmdID, WORD wSubCmdID) {
    return SendSocket(tagDeferredAction::Send, wMainCmdID, wSubCmdID, nullptr, 0);
}

WORD GameServerItem::SendData(WORD wMainCmdID, WORD wSubCmdID, const void* pData, WORD wDataSize) {
    return SendSocket(tagDeferredAction::Send, wMainCmdID, wSubCmdID, pData, wDataSize);
}

WORD GameServerItem::SendDataStream(WORD wMainCmdID, WORD wSubCmdID, const void* pData, WORD wDataSize) {
    return SendSocket(tagDeferredAction::SendStream, wMainCmdID, wSubCmdID, pData, wDataSize);
}

IClientKernelSink* GameServerItem::GetClientKernelSink() {
    IUnknownEx* pIUnknownEx = m_pIClientKernelSink.load();
    if (pIUnknownEx == nullptr) return nullptr;
    return static_cast<IClientKernelSink*>(
        pIUnknownEx->QueryInterface(IID_IClientKernelSink, VER_IClientKernelSink));
}

bool GameServerItem::StartGameClient() {
    CSessionLock lock(*this);
    if (IGameServerItemSink* pSink = m_pIGameServerItemSink.load()) pSink->OnStartGameClient();
    if (!IsKernelRunning()) {
        m_pIClientKernel->InitClientKernel(this, m_pIClientKernelSink.load());
    } else {
        SendServerInfoToKernel();
        SendTableUsersToKernel();
        m_pIClientKernel->StartFinish();
    }
    return true;
}

bool GameServerItem::StartClientFinish() {
    CSessionLock lock(*this);
    if (IsKernelRunning()) return false;
    if (!SendServerInfoToKernel()) return false;
    SendTableUsersToKernel();
    return m_pIClientKernel->StartFinish();
}

bool GameServerItem::SendServerInfoToKernel() {
    IClientUserItem* pMe = m_pMeUserItem.load();
    if (pMe == nullptr) return false;
    tagUserAttribute UserAttribute{};
    UserAttribute.dwUserID = pMe->GetUserID();
    UserAttribute.wTableID = pMe->GetTableID();
    UserAttribute.wChairID = pMe->GetChairID();
    UserAttribute.dwUserRight = m_dwUserRight.load();
    UserAttribute.dwMasterRight = m_dwMasterRight.load();

    tagMBServerAttribute ServerAttribute{};
    ServerAttribute.wChairCount = m_pITableFrame != nullptr ? m_pITableFrame->GetChairCount() : 0;
    if (m_pGameServer != nullptr) {
        ServerAttribute.wKindID = m_pGameServer->wKindID;
        ServerAttribute.wServerID = m_pGameServer->wServerID;
        std::memcpy(ServerAttribute.cbServerName, m_pGameServer->cbServerName,
                    sizeof(ServerAttribute.cbServerName));
    }
    ServerAttribute.wServerType = m_wServerType.load();
    ServerAttribute.dwServerRule = m_dwServerRule.load();
    return m_pIClientKernel->OnConfigServerInfo(UserAttribute, ServerAttribute);
}

void GameServerItem::SendTableUsersToKernel() {
    IClientUserItem* pMe = m_pMeUserItem.load();
    if (pMe == nullptr) return;
    m_pIClientKernel->OnGameUserEnter(pMe);
    const WORD wTableID = pMe->GetTableID();
    if (wTableID == INVALID_TABLE) return;
    // Players first, then the users looking on.
    for (int nPass = 0; nPass < 2; ++nPass) {
        for (WORD wIndex = 0;; ++wIndex) {
            IClientUserItem* pUser = m_pIClientUserManager->EnumUserItem(wIndex);
            if (pUser == nullptr) break;
            if (pUser == pMe || !pUser->IsValidity() || pUser->GetTableID() != wTableID) continue;
            const bool bLookon = pUser->GetUserStatus() == US_LOOKON;
            if (bLookon == (nPass == 1)) m_pIClientKernel->OnGameUserEnter(pUser);
        }
    }
}

void GameServerItem::CloseGameClient() {
    CSessionLock lock(*this);
    m_pIClientKernel->CloseClientKernel(false);
}

bool GameServerItem::OnClientKernelClose() {
    CSessionLock lock(*this);
    IClientUserItem* pMe = m_pMeUserItem.load();
    if (pMe != nullptr && IsValidSeat(pMe->GetTableID(), pMe->GetChairID()) &&
        m_cbServiceStatus.load() == SERVICE_SERVING) {
        const auto record = WriteStandUp(pMe->GetTableID(), pMe->GetChairID(), 1);
        SendData(GR_USER, SUB_GR_USER_STANDUP, record.data(), static_cast<WORD>(record.size()));
    }
    if (m_pITableFrame != nullptr) m_pITableFrame->SetTableStatus(false);
    return true;
}

bool GameServerItem::SetTimer(DWORD dwTimerID, DWORD dwElapse, DWORD dwRepeat, DWORD dwBindParameter) {
    ITimerEngine* pITimerEngine = CGamePlaza::m_pITimerEngine.load();
    if (pITimerEngine == nullptr || dwTimerID >= GAME_SERVER_TIMER_COUNT) return false;
    pITimerEngine->SetTimer(dwTimerID + GAME_SERVER_TIMER_FIRST, dwElapse, dwRepeat, dwBindParameter);
    return true;
}

bool GameServerItem::KillTimer(DWORD dwTimerID) {
    ITimerEngine* pITimerEngine = CGamePlaza::m_pITimerEngine.load();
    if (pITimerEngine == nullptr || dwTimerID >= GAME_SERVER_TIMER_COUNT) return false;
    return pITimerEngine->KillTimer(dwTimerID + GAME_SERVER_TIMER_FIRST);
}

bool GameServerItem::KillAllTimer() {
    ITimerEngine* pITimerEngine = CGamePlaza::m_pITimerEngine.load();
    if (pITimerEngine == nullptr) return false;
    return pITimerEngine->KillTimer(GAME_SERVER_TIMER_FIRST,
                                    GAME_SERVER_TIMER_FIRST + GAME_SERVER_TIMER_COUNT - 1);
}

bool GameServerItem::OnEventTimer(DWORD dwTimerID, DWORD dwBindParameter) {
    // The thread holding the lock may be killing this very timer (closing the game client under the
    // lock kills the kernel's timers), and a kill waits for the report in progress: give up the wait
    // once the engine says the timer was killed, and drop the report.
    ITimerEngine* pITimerEngine = CGamePlaza::m_pITimerEngine.load();
    CSessionLock lock(*this, [pITimerEngine] { return pITimerEngine == nullptr || pITimerEngine->IsReportCancelled(); });
    if (!lock.Locked()) return true;
    if (dwTimerID >= GAME_SERVER_KERNEL_TIMER) {
        if (IClientKernelSink* pKernelSink = GetClientKernelSink())
            pKernelSink->OnTimer(dwTimerID - GAME_SERVER_KERNEL_TIMER, dwBindParameter);
        return true;
    }
    if (IGameServerItemSink* pSink = m_pIGameServerItemSink.load())
        pSink->OnTimer(dwTimerID, dwBindParameter);
    return true;
}

// ---- socket events --------------------------------------------------------------------------------

bool GameServerItem::OnEventTCPSocketLink(WORD /*wSocketID*/, INT nErrorCode) {
    CSocketEventScope scope(*this);
    CSessionLock lock(*this);
    // The room was closed while this event waited for the lock (the close of the socket deferred
    // until the lock is let go): the close wins, and the connection it ends is not logged on.
    if (m_cbServiceStatus.load() != SERVICE_CONNECTING) return true;
    if (IGameServerItemSink* pSink = m_pIGameServerItemSink.load()) pSink->OnEventTCPSocketLink(nErrorCode);
    if (nErrorCode != 0) {
        m_cbServiceStatus.store(SERVICE_IDLE);
        return true;
    }
    m_pIClientUserManager->SetAllUserItemInvalid();
    dwStartLogonTick.store(GetTickCount());
    SendLogonPacket(nullptr);
    m_cbServiceStatus.store(SERVICE_LOGGING_ON);
    return true;
}

bool GameServerItem::OnEventTCPSocketShut(WORD /*wSocketID*/, BYTE cbShutReason) {
    CSocketEventScope scope(*this);
    CSessionLock lock(*this);
    LvLog("qlog: ----- serveritem socket shut %u", static_cast<unsigned>(cbShutReason));
    CloseGameClient();
    // A shut queued behind the owner's close of the room belongs to no room any more.
    if (m_cbServiceStatus.load() == SERVICE_IDLE) return true;
    if (IGameServerItemSink* pSink = m_pIGameServerItemSink.load()) pSink->OnEventTCPSocketShut(cbShutReason);
    m_cbServiceStatus.store(SERVICE_IDLE);
    return true;
}

bool GameServerItem::OnEventTCPSocketRead(WORD /*wSocketID*/, TCP_Command Command, void* pData,
                                          WORD wDataSize) {
    CSocketEventScope scope(*this);
    CSessionLock lock(*this);
    // A packet that was on its way while the room was closed belongs to no session.
    if (m_cbServiceStatus.load() == SERVICE_IDLE) return true;
    if (wDataSize > 0 && pData == nullptr) return false;

    switch (Command.wMainCmdID) {
        case GR_LOGON:
            return OnSocketMainLogon(Command.wSubCmdID, pData, wDataSize);
        case GR_CONFIG:
            return OnSocketMainConfig(Command.wSubCmdID, pData, wDataSize);
        case GR_USER:
            return OnSocketMainUser(Command.wSubCmdID, pData, wDataSize);
        case GR_STATUS:
            return OnSocketMainStatus(Command.wSubCmdID, pData, wDataSize);
        case GR_INSURE:
            return OnSocketMainInsure(Command.wSubCmdID, pData, wDataSize);
        case GR_MANAGER:
            return OnSocketMainManager(Command.wSubCmdID, pData, wDataSize);
        case GR_MATCH:
            return OnSocketMainMatch(Command.wSubCmdID, pData, wDataSize);
        case GR_ORDER_LIST:
            return OnSocketMainOrderList(Command.wSubCmdID, pData, wDataSize);
        case GF_FRAME:
        case GF_GAME:
            return OnSocketMainGameFrame(Command.wMainCmdID, Command.wSubCmdID, pData, wDataSize);
        case GR_SYSTEM:
            return OnSocketMainSystem(Command.wSubCmdID, pData, wDataSize);
        default:
            if (IGameServerItemSink* pSink = m_pIGameServerItemSink.load())
                return pSink->OnEventTCPSocketRead(Command.wMainCmdID, Command.wSubCmdID, pData, wDataSize);
            return true;
    }
}

// ---- GR_LOGON -------------------------------------------------------------------------------------

bool GameServerItem::OnSocketMainLogon(WORD wSubCmdID, const void* pData, WORD wDataSize) {
    IGameServerItemSink* pSink = m_pIGameServerItemSink.load();
    switch (wSubCmdID) {
        case SUB_GR_LOGON_SUCCESS: {
            auto success = ParseLogonSuccess(pData, wDataSize);
            if (!success) return false;
            m_dwUserRight.store(success->dwUserRight);
            m_dwMasterRight.store(success->dwMasterRight);
            m_cbServiceStatus.store(SERVICE_LOGGED_ON);
            if (pSink != nullptr) pSink->OnGameLogonSuccess(0, LOGON_SUCCESS_TEXT);
            return true;
        }
        case SUB_GR_LOGON_FAILURE: {
            CloseSocketSafely();
            m_cbServiceStatus.store(SERVICE_CLOSED);
            auto failure = ParseLogonFailure(pData, wDataSize);
            if (!failure) return false;
            if (pSink != nullptr)
                pSink->OnGameLogonFailure(static_cast<WORD>(failure->lErrorCode),
                                          failure->strDescribe.c_str());
            return true;
        }
        case SUB_GR_LOGON_VALIDATE_SMS:
            if (pSink != nullptr) pSink->OnValidateSMSCode();
            return true;
        case SUB_GR_LOGON_FINISH:
            return OnSocketSubLogonFinish();
        case SUB_GR_UPDATE_NOTIFY: {
            CloseSocketSafely();
            auto notify = ParseUpdateNotify(pData, wDataSize);
            if (notify && pSink != nullptr)
                pSink->OnUpdateNotify(notify->cbNotifyByte0, notify->cbMustUpdate, notify->cbAdviceUpdate);
            return false;
        }
        default:
            return true;
    }
}

bool GameServerItem::OnSocketSubLogonFinish() {
    m_pIClientUserManager->DeleteInvalidUserItem();
    LvLog("qlog: ------- logon time: %u", static_cast<unsigned>(GetTickCount() - dwStartLogonTick.load()));
    m_cbServiceStatus.store(SERVICE_SERVING);
    m_cbRoomJoin.store(0);

    IClientUserItem* pMe = m_pMeUserItem.load();
    if (pMe != nullptr && IsValidSeat(pMe->GetTableID(), pMe->GetChairID())) {
        // Already seated: the game client is entered again at once.
        if (IGameServerItemSink* pSink = m_pIGameServerItemSink.load())
            pSink->OnGameLogonFinish(m_pGameServer != nullptr ? m_pGameServer->wKindID : 0,
                                     LOGON_FINISH_TEXT);
        StartGameClient();
    } else if (m_dwRoomNumberToJoin != 0) {
        const auto record = WriteJoinRoom(LocalUserID(), m_dwRoomNumberToJoin,
                                          m_pGameServer != nullptr ? m_pGameServer->wServerID : 0);
        SendData(GR_USER, SUB_GR_USER_JOIN_ROOM, record.data(), static_cast<WORD>(record.size()));
    }
    return true;
}

// ---- GR_CONFIG ------------------------------------------------------------------------------------

bool GameServerItem::OnSocketMainConfig(WORD wSubCmdID, const void* pData, WORD wDataSize) {
    switch (wSubCmdID) {
        case SUB_GR_CONFIG_SERVER: {
            auto config = ParseConfigServer(pData, wDataSize);
            if (!config) return false;
            m_wServerType.store(config->wServerType);
            m_dwServerRule.store(config->dwServerRule);
            if (m_pITableFrame != nullptr)
                m_pITableFrame->ConfigTableFrame(config->wTableCount, config->wChairCount,
                                                 config->dwServerRule, config->wServerType,
                                                 m_pGameServer != nullptr ? m_pGameServer->wServerID : 0);
            return true;
        }
        case SUB_GR_CONFIG_PROPERTY:
            return ParseConfigProperty(pData, wDataSize).has_value();
        case SUB_GR_CONFIG_FINISH:
            if (IGameServerItemSink* pSink = m_pIGameServerItemSink.load()) pSink->OnConfigFinish();
            return true;
        case SUB_GR_CONFIG_USER_RIGHT: {
            auto right = ParseConfigUserRight(pData, wDataSize);
            if (!right) return false;
            m_dwUserRight.store(*right);
            if (IGameServerItemSink* pSink = m_pIGameServerItemSink.load()) pSink->OnConfigUserRight(*right);
            if (IsKernelRunning()) m_pIClientKernel->OnGameUserRight(*right);
            return true;
        }
        default:
            return true;
    }
}

// ---- GR_USER --------------------------------------------------------------------------------------

bool GameServerItem::OnSocketMainUser(WORD wSubCmdID, const void* pData, WORD wDataSize) {
    IGameServerItemSink* pSink = m_pIGameServerItemSink.load();
    switch (wSubCmdID) {
        case SUB_GR_USER_INVITE:
            return OnSocketSubUserInvite(pData, wDataSize);
        case SUB_GR_USER_WAIT_DISTRIBUTE:
            if (m_pITableFrame != nullptr) m_pITableFrame->SetTableStatus(true);
            // Handed on as frame sub 13, the kernel's wait-distribute command, and not under its own
            // number 12: frame sub 12 is the voice chunk that the kernel passes to the engine's
            // OnEventFrameMessage, so the wait notice would reach the engine as a broken voice
            // message and the "waiting for a table" overlay would never show.
            m_pIClientKernel->OnEventTCPSocketRead(GF_FRAME, SUB_GF_WAIT_DISTRIBUTE, pData, wDataSize);
            return true;
        case SUB_GR_USER_ENTER:
            return OnSocketSubUserEnter(pData, wDataSize);
        case SUB_GR_USER_SCORE:
            return OnSocketSubUserScore(pData, wDataSize);
        case SUB_GR_USER_STATUS:
            return OnSocketSubUserStatus(pData, wDataSize);
        case SUB_GR_USER_BASIC:
            return OnSocketSubUserBasic(pData, wDataSize);
        case SUB_GR_REQUEST_FAILURE: {
            auto failure = ParseRequestFailure(pData, wDataSize);
            if (!failure) return false;
            if (pSink != nullptr) pSink->OnSystemMessage(2, failure->strDescribe.c_str());
            if (failure->lErrorCode == REQUEST_FAILURE_CLOSE_ROOM) CloseGameRoom();
            return true;
        }
        case SUB_GR_JOIN_ROOM_RESULT:
            return OnSocketSubJoinRoomResult(pData, wDataSize);
        case SUB_GR_ROOM_OPERATE_FAILURE: {
            auto failure = ParseRoomOperateFailure(pData, wDataSize);
            if (!failure) return false;
            if (pSink != nullptr)
                pSink->RoomOperatorFailure(failure->lErrorCode, failure->strDescribe.c_str());
            return true;
        }
        case SUB_GR_USER_CHAT:
            if (pSink != nullptr)
                return pSink->OnEventTCPSocketRead(GR_USER, SUB_GR_USER_CHAT, pData, wDataSize);
            return true;
        case SUB_GR_PROPERTY_SUCCESS:
            return ParsePropertySuccess(pData, wDataSize).has_value();
        case SUB_GR_PROPERTY_FAILURE: {
            auto failure = ParsePropertyFailure(pData, wDataSize);
            if (!failure) return false;
            if (pSink != nullptr)
                pSink->OnSystemMessage(failure->MessageType(), failure->strDescribe.c_str());
            return true;
        }
        case SUB_GR_PROPERTY_TRUMPET:
            return OnSocketSubTrumpet(pData, wDataSize);
        default:  // whisper chat, expressions, property messages and effects, unknown subs
            return true;
    }
}

bool GameServerItem::OnSocketSubUserEnter(const void* pData, WORD wDataSize) {
    auto record = ParseUserEnter(pData, wDataSize);
    if (!record) return false;

    const DWORD dwUserID = record->UserInfo.dwUserID;
    const bool bLocalUser = dwUserID == LocalUserID();
    IClientUserItem* pMe = m_pMeUserItem.load();
    const bool bFullView = (m_dwServerRule.load() & SR_HIDE_USER_INFO) == 0 || bLocalUser ||
                           (pMe != nullptr && pMe->GetMasterOrder() != 0);

    tagUserInfo UserInfo = bFullView ? record->UserInfo : MakeAnonymousUserInfo(record->UserInfo);
    if (bFullView && bLocalUser) {
        auto lock = CGlobalUserInfo::LockCurrent();
        if (tagGlobalUserData* pUserData = CGlobalUserInfo::CurrentUserData())
            ApplyLocalUserEnter(*record, *pUserData);
    }

    IClientUserItem* pUserItem = m_pIClientUserManager->SearchUserByUserID(dwUserID);
    if (pUserItem != nullptr) {
        *pUserItem->GetUserInfo() = UserInfo;
        pUserItem->SetUserValidity(true);
    } else {
        pUserItem = m_pIClientUserManager->ActiveUserItem(UserInfo);
    }
    UpdateServerOnLineCount();
    if (!bLocalUser && pUserItem != nullptr) OnUserFaceUpdate(pUserItem);
    return true;
}

bool GameServerItem::OnSocketSubUserScore(const void* pData, WORD wDataSize) {
    auto record = ParseUserScore(pData, wDataSize);
    if (!record) return false;
    IClientUserItem* pUserItem = m_pIClientUserManager->SearchUserByUserID(record->dwUserID);
    if (pUserItem == nullptr) return true;

    IClientUserItem* pMe = m_pMeUserItem.load();
    const bool bHidden = (m_dwServerRule.load() & SR_HIDE_USER_INFO) != 0 &&
                         record->dwUserID != LocalUserID() && pUserItem->GetMasterOrder() == 0 &&
                         (pMe == nullptr || pMe->GetMasterOrder() == 0);
    if (bHidden) return true;

    tagMobileUserScore UserScore = MakeMobileUserScore(*pUserItem->GetUserInfo());
    ApplyUserScore(*record, UserScore);
    m_pIClientUserManager->UpdateUserItemScore(pUserItem, UserScore);
    return true;
}

bool GameServerItem::OnSocketSubUserStatus(const void* pData, WORD wDataSize) {
    auto record = ParseUserStatus(pData, wDataSize);
    if (!record) return false;
    IClientUserItem* pUserItem = m_pIClientUserManager->SearchUserByUserID(record->dwUserID);
    if (pUserItem == nullptr) return true;
    if (record->UserStatus.cbUserStatus == US_NULL) {
        m_pIClientUserManager->DeleteUserItem(pUserItem);
        UpdateServerOnLineCount();
        return true;
    }
    m_pIClientUserManager->UpdateUserItemStatus(pUserItem, record->UserStatus);
    return true;
}

bool GameServerItem::OnSocketSubUserBasic(const void* pData, WORD wDataSize) {
    auto entries = ParseUserBasic(pData, wDataSize);
    if (!entries) return true;
    LvLog("qlog: ---- user count %d", static_cast<int>(entries->size()));

    std::vector<DWORD> RequestIDs;
    auto SendRequest = [&] {
        const auto request = WriteUserInfoRequest(RequestIDs.data(), RequestIDs.size());
        SendData(GR_USER, SUB_GR_USER_INFO_REQUEST, request.data(), static_cast<WORD>(request.size()));
        RequestIDs.clear();
    };
    for (const tagUserBasic& entry : *entries) {
        if (entry.dwUserID == 0) continue;
        IClientUserItem* pUserItem = m_pIClientUserManager->SearchUserByUserID(entry.dwUserID);
        if (pUserItem != nullptr) {
            tagUserInfo* pUserInfo = pUserItem->GetUserInfo();
            pUserInfo->wTableID = entry.wTableID;
            pUserInfo->wChairID = entry.wChairID;
            pUserInfo->cbUserStatus = entry.cbUserStatus;
            pUserInfo->lScore = entry.lScore;
            pUserItem->SetUserValidity(true);
            continue;
        }
        tagUserInfo UserInfo{};
        UserInfo.dwUserID = entry.dwUserID;
        UserInfo.wTableID = entry.wTableID;
        UserInfo.wChairID = entry.wChairID;
        UserInfo.cbUserStatus = entry.cbUserStatus;
        UserInfo.lScore = entry.lScore;
        m_pIClientUserManager->ActiveUserItem(UserInfo);
        if (RequestIDs.size() >= USER_INFO_REQUEST_MAX_IDS) SendRequest();
        RequestIDs.push_back(entry.dwUserID);
    }
    if (!RequestIDs.empty()) SendRequest();
    UpdateServerOnLineCount();
    return true;
}

bool GameServerItem::OnSocketSubJoinRoomResult(const void* pData, WORD wDataSize) {
    auto result = ParseJoinRoomResult(pData, wDataSize);
    if (!result) return false;
    std::snprintf(m_szRoomNumber, sizeof(m_szRoomNumber), "%u", static_cast<unsigned>(result->dwRoomNumber));

    // The room number is the password of the room's table.
    TCHAR szPassword[LEN_PASSWORD] = {};
    for (std::size_t i = 0; m_szRoomNumber[i] != 0 && i + 1 < LEN_PASSWORD; ++i)
        szPassword[i] = static_cast<TCHAR>(static_cast<unsigned char>(m_szRoomNumber[i]));
    if (CParameterServer* pParameter = ParameterServer()) {
        pParameter->m_cbTakePassword = 1;
        std::memcpy(pParameter->m_szPassword, szPassword, sizeof(szPassword));
    }
    SendUserRulePacket();
    m_cbRoomJoin.store(1);
    const auto record = WriteSitDown(m_cbRoomJoin.load(), result->wTableID, result->wChairID, szPassword);
    SendData(GR_USER, SUB_GR_USER_SITDOWN, record.data(), static_cast<WORD>(record.size()));
    return true;
}

void GameServerItem::SendUserRulePacket() {
    const CParameterServer* pParameter = ParameterServer();
    const bool bWithPassword = (m_dwServerRule.load() & SR_NO_ROOM_PASSWORD) == 0 && pParameter != nullptr &&
                               pParameter->m_cbTakePassword != 0 && pParameter->m_szPassword[0] != 0;
    const auto record = WriteUserRule(bWithPassword ? pParameter->m_szPassword : nullptr);
    SendData(GR_USER, SUB_GR_USER_RULE, record.data(), static_cast<WORD>(record.size()));
}

bool GameServerItem::OnSocketSubUserInvite(const void* pData, WORD wDataSize) {
    auto invite = ParseUserInvite(pData, wDataSize);
    if (!invite) return false;
    if (m_pITableFrame != nullptr && m_pITableFrame->GetPlayFlag(invite->wTableID)) return true;
    IClientUserItem* pUserItem = m_pIClientUserManager->SearchUserByUserID(invite->dwSendUserID);
    if (pUserItem == nullptr || pUserItem->GetTableID() == INVALID_TABLE) return true;
    if (IGameServerItemSink* pSink = m_pIGameServerItemSink.load())
        pSink->OnUserInvite(pUserItem, invite->wTableID);
    return true;
}

bool GameServerItem::OnSocketSubTrumpet(const void* pData, WORD wDataSize) {
    auto trumpet = ParseSendTrumpet(pData, wDataSize);
    if (!trumpet) return false;
    if (!IsTrumpetInScope(*trumpet, CGlobalUserInfo::SnapshotUserData().dwReplyNumber13)) return true;
    if (IGameServerItemSink* pSink = m_pIGameServerItemSink.load()) DispatchTrumpet(*pSink, *trumpet);
    if (IsKernelRunning())
        m_pIClientKernel->OnEventTCPSocketRead(GR_USER, SUB_GR_PROPERTY_TRUMPET, pData, wDataSize);
    return true;
}

void GameServerItem::UpdateServerOnLineCount() {
    if (GameListData* pGameListData = GameListData::m_pGameListData;
        pGameListData != nullptr && m_pGameServer != nullptr)
        pGameListData->SetServerOnLineCount(m_pGameServer->wServerID,
                                            m_pIClientUserManager->GetActiveUserCount());
}

// ---- GR_STATUS ------------------------------------------------------------------------------------

bool GameServerItem::OnSocketMainStatus(WORD wSubCmdID, const void* pData, WORD wDataSize) {
    switch (wSubCmdID) {
        case SUB_GR_TABLE_INFO: {
            auto tables = ParseTableInfo(pData, wDataSize);
            if (!tables) return false;
            if (m_pITableFrame != nullptr) {
                for (std::size_t i = 0; i < tables->size(); ++i) {
                    const tagTableStatus& status = (*tables)[i];
                    m_pITableFrame->SetTableStatus(static_cast<WORD>(i), status.cbPlayStatus == 1,
                                                   status.cbTableLock == 1);
                }
            }
            return true;
        }
        case SUB_GR_TABLE_STATUS: {
            auto table = ParseTableStatus(pData, wDataSize);
            if (!table) return false;
            if (m_pITableFrame == nullptr) return true;
            const bool bPlaying = table->TableStatus.cbPlayStatus != 0;
            m_pITableFrame->SetTableStatus(table->wTableID, bPlaying, table->TableStatus.cbTableLock != 0);
            if (bPlaying && IsMyselfTable(table->wTableID) &&
                (m_dwServerRule.load() & SR_HIDE_USER_INFO) != 0)
                m_pITableFrame->SetTableStatus(false);
            return true;
        }
        default:
            return true;
    }
}

bool GameServerItem::IsMyselfTable(WORD wTableID) {
    IClientUserItem* pMe = m_pMeUserItem.load();
    return pMe != nullptr && wTableID != INVALID_TABLE && pMe->GetTableID() == wTableID;
}

// ---- GR_INSURE, GR_MANAGER, GR_MATCH, GR_ORDER_LIST -------------------------------------------------

bool GameServerItem::OnSocketMainInsure(WORD wSubCmdID, const void* pData, WORD wDataSize) {
    IGameServerItemSink* pSink = m_pIGameServerItemSink.load();
    tagGlobalUserData* pUserData = CGlobalUserInfo::CurrentUserData();
    switch (wSubCmdID) {
        case SUB_GR_USER_INSURE_INFO: {
            auto info = ParseUserInsureInfo(pData, wDataSize);
            if (!info) return false;
            if (pUserData != nullptr) {
                auto record = CGlobalUserInfo::LockCurrent();
                ApplyUserInsureInfo(*info, *pUserData);
            }
            if (pSink != nullptr) pSink->OnInsureInfo(*info);
            return true;
        }
        case SUB_GR_USER_INSURE_SUCCESS: {
            auto success = ParseUserInsureSuccess(pData, wDataSize);
            if (!success) return false;
            if (pUserData != nullptr) {
                auto record = CGlobalUserInfo::LockCurrent();
                ApplyUserInsureSuccess(*success, *pUserData);
            }
            if (pSink != nullptr) pSink->OnInsureSuccess(pData, wDataSize);
            return true;
        }
        case SUB_GR_USER_INSURE_FAILURE: {
            auto failure = ParseUserInsureFailure(pData, wDataSize);
            if (!failure) return false;
            if (pSink != nullptr) pSink->OnInsureFailure(failure->wErrorCode, failure->strDescribe.c_str());
            return true;
        }
        case SUB_GR_USER_TRANSFER_USER_INFO: {
            auto info = ParseUserTransferUserInfo(pData, wDataSize);
            if (!info) return false;
            if (pSink != nullptr)
                pSink->OnInsureTransferUserInfo(info->dwTargetUserID, info->strNickName.c_str());
            return true;
        }
        case SUB_GR_USER_INSURE_EXCHANGE: {
            auto result = ParseInsureExchangeResult(pData, wDataSize);
            if (!result) return false;
            if (pSink != nullptr) pSink->OnInsureExchangeResult(*result);
            if (pUserData != nullptr) {
                auto record = CGlobalUserInfo::LockCurrent();
                ApplyInsureExchangeResult(*result, *pUserData);
            }
            return true;
        }
        default:
            return true;
    }
}

bool GameServerItem::OnSocketMainManager(WORD /*wSubCmdID*/, const void* /*pData*/, WORD /*wDataSize*/) {
    return true;
}

bool GameServerItem::OnSocketMainMatch(WORD wSubCmdID, const void* pData, WORD wDataSize) {
    switch (wSubCmdID) {
        case SUB_GR_MATCH_ECHO:
            SendData(GR_MATCH, SUB_GR_MATCH_ECHO, pData, wDataSize);
            return true;
        case SUB_GR_MATCH_401:
        case SUB_GR_MATCH_405:
        case SUB_GR_MATCH_407:
            // The engine tells these apart by their content; they all arrive as 407.
            if (IClientKernelSink* pKernelSink = GetClientKernelSink())
                pKernelSink->OnEventMatchMessage(SUB_GR_MATCH_407, pData, wDataSize);
            return true;
        default:
            return true;
    }
}

bool GameServerItem::OnSocketMainOrderList(WORD wSubCmdID, const void* pData, WORD wDataSize) {
    if (wSubCmdID != SUB_GR_ORDER_LIST) return true;
    auto list = ParseOrderList(pData, wDataSize);
    if (!list) return false;
    if (IGameServerItemSink* pSink = m_pIGameServerItemSink.load()) {
        for (std::size_t i = 0; i < list->Entries.size(); ++i)
            pSink->OnRankingResult(static_cast<INT>(i), list->Entries[i]);
        pSink->OnRankingFinish();
    }
    return true;
}

// ---- GF_FRAME, GF_GAME, GR_SYSTEM -----------------------------------------------------------------

bool GameServerItem::OnSocketMainGameFrame(WORD wMainCmdID, WORD wSubCmdID, const void* pData,
                                           WORD wDataSize) {
    if (wDataSize > GAME_FRAME_MAX_SIZE) return false;
    if (!IsKernelRunning()) return true;
    m_pIClientKernel->OnEventTCPSocketRead(wMainCmdID, wSubCmdID, pData, wDataSize);
    return true;
}

void GameServerItem::ApplyMessageCloseRules(WORD wType) {
    if ((wType & (SMT_CLOSE_ROOM | SMT_CLOSE_LINK)) != 0) {
        CloseSocketSafely();
        CloseGameClient();
        m_cbServiceStatus.store(SERVICE_CLOSED);
    }
    if ((wType & SMT_CLOSE_GAME) != 0) CloseGameClient();
}

bool GameServerItem::OnSocketMainSystem(WORD wSubCmdID, const void* pData, WORD wDataSize) {
    IGameServerItemSink* pSink = m_pIGameServerItemSink.load();
    switch (wSubCmdID) {
        case SUB_CM_SYSTEM_MESSAGE: {
            auto message = ParseSystemMessage(pData, wDataSize);
            if (!message) return false;
            ApplyMessageCloseRules(message->wType);
            if (pSink != nullptr) pSink->OnSystemMessage(message->wType, message->strString.c_str());
            return true;
        }
        case SUB_CM_ACTION_MESSAGE: {
            auto message = ParseActionMessage(pData, wDataSize);
            if (!message) return false;
            ApplyMessageCloseRules(message->wType);
            if (pSink != nullptr)
                pSink->OnActionMessage(message->wType, message->dwParam, message->strString.c_str(),
                                       message->cbActionData.data(), ACTION_MESSAGE_DATA_SIZE);
            return true;
        }
        default:
            return true;
    }
}

// ---- user routing ---------------------------------------------------------------------------------

void GameServerItem::OnUserItemAcitve(IClientUserItem* pIClientUserItem) {
    if (pIClientUserItem == nullptr) return;
    // Only the local user's own item becomes myself: a stranger activated while myself is unset (after
    // my item was deleted) would otherwise start the game client when it sits down.
    if (pIClientUserItem->GetUserID() == LocalUserID()) {
        IClientUserItem* pExpected = nullptr;
        m_pMeUserItem.compare_exchange_strong(pExpected, pIClientUserItem);
    }
    IClientUserItem* pMe = m_pMeUserItem.load();

    const WORD wTableID = pIClientUserItem->GetTableID();
    if (IsUserAtTable(pIClientUserItem->GetUserStatus()) && m_pITableFrame != nullptr)
        m_pITableFrame->SetClientUserItem(wTableID, pIClientUserItem->GetChairID(), pIClientUserItem);
    if (IGameServerItemSink* pSink = m_pIGameServerItemSink.load()) pSink->OnUserItemAcitve(pIClientUserItem);
    if (pIClientUserItem != pMe && IsMyselfTable(wTableID) && IsKernelRunning())
        m_pIClientKernel->OnGameUserEnter(pIClientUserItem);
}

void GameServerItem::OnUserItemDelete(IClientUserItem* pIClientUserItem) {
    if (pIClientUserItem == nullptr) return;
    IClientUserItem* pMe = m_pMeUserItem.load();
    const WORD wTableID = pIClientUserItem->GetTableID();
    const WORD wChairID = pIClientUserItem->GetChairID();
    if (IsValidSeat(wTableID, wChairID) && m_pITableFrame != nullptr &&
        m_pITableFrame->GetClientUserItem(wTableID, wChairID) == pIClientUserItem)
        m_pITableFrame->SetClientUserItem(wTableID, wChairID, nullptr);
    if ((pIClientUserItem == pMe || IsMyselfTable(wTableID)) && IsKernelRunning())
        m_pIClientKernel->OnGameUserStatus(pIClientUserItem,
                                           tagUserStatus{INVALID_TABLE, INVALID_CHAIR, US_NULL});
    // The item goes back to the manager's store and will be reused for someone else: myself is
    // forgotten before anyone hears of the delete, so that nobody told of it still finds the item
    // as myself.
    if (pIClientUserItem == pMe) m_pMeUserItem.store(nullptr);
    if (IGameServerItemSink* pSink = m_pIGameServerItemSink.load()) pSink->OnUserItemDelete(pIClientUserItem);
}

void GameServerItem::OnUserFaceUpdate(IClientUserItem* pIClientUserItem) {
    if (pIClientUserItem == nullptr) return;
    const WORD wTableID = pIClientUserItem->GetTableID();
    if (wTableID != INVALID_TABLE && pIClientUserItem->GetUserStatus() != US_LOOKON &&
        m_pITableFrame != nullptr)
        m_pITableFrame->UpdateTableView(wTableID);
    if (IGameServerItemSink* pSink = m_pIGameServerItemSink.load()) pSink->OnUserFaceUpdate(pIClientUserItem);
}

void GameServerItem::OnUserItemUpdate(IClientUserItem* pIClientUserItem,
                                      const tagMobileUserScore& LastScore) {
    if (pIClientUserItem == nullptr) return;
    const tagUserInfo* pUserInfo = pIClientUserItem->GetUserInfo();
    if (pIClientUserItem == m_pMeUserItem.load() && m_wServerType.load() == 1) {
        auto lock = CGlobalUserInfo::LockCurrent();
        if (tagGlobalUserData* pUserData = CGlobalUserInfo::CurrentUserData())
            pUserData->lUserScore = pUserInfo->lScore;
    }
    if (IsMyselfTable(pIClientUserItem->GetTableID()) && IsKernelRunning())
        m_pIClientKernel->OnGameUserScore(pIClientUserItem, MakeMobileUserScore(*pUserInfo));
    if (IGameServerItemSink* pSink = m_pIGameServerItemSink.load())
        pSink->OnUserItemUpdate(pIClientUserItem, LastScore);
}

void GameServerItem::OnUserItemUpdate(IClientUserItem* pIClientUserItem, const tagUserStatus& LastStatus) {
    if (pIClientUserItem == nullptr) return;
    IClientUserItem* pMe = m_pMeUserItem.load();
    IGameServerItemSink* pSink = m_pIGameServerItemSink.load();
    const tagUserStatus NowStatus{pIClientUserItem->GetTableID(), pIClientUserItem->GetChairID(),
                                  pIClientUserItem->GetUserStatus()};
    const bool bSeatChanged =
        NowStatus.wTableID != LastStatus.wTableID || NowStatus.wChairID != LastStatus.wChairID;

    if (m_pITableFrame != nullptr) {
        if (LastStatus.wTableID != INVALID_TABLE && bSeatChanged &&
            m_pITableFrame->GetClientUserItem(LastStatus.wTableID, LastStatus.wChairID) == pIClientUserItem)
            m_pITableFrame->SetClientUserItem(LastStatus.wTableID, LastStatus.wChairID, nullptr);
        if (NowStatus.wTableID != INVALID_TABLE && NowStatus.cbUserStatus != US_LOOKON && bSeatChanged)
            m_pITableFrame->SetClientUserItem(NowStatus.wTableID, NowStatus.wChairID, pIClientUserItem);
    }

    const bool bWasAtTable = LastStatus.wTableID != INVALID_TABLE;
    const bool bIsAtTable = NowStatus.wTableID != INVALID_TABLE;

    if (!bWasAtTable && !bIsAtTable) {
        if (pSink != nullptr) pSink->OnUserItemUpdate(pIClientUserItem, LastStatus);
        return;
    }
    if (!bWasAtTable) {
        if (pIClientUserItem == pMe) {
            StartGameClient();
        } else if (IsMyselfTable(NowStatus.wTableID) && IsKernelRunning()) {
            if (pSink != nullptr) pSink->OnUserFaceUpdate(pIClientUserItem);
            m_pIClientKernel->OnGameUserEnter(pIClientUserItem);
        }
        return;
    }
    if (!bSeatChanged) {
        const WORD wChairCount = m_pITableFrame != nullptr ? m_pITableFrame->GetChairCount() : 0;
        if (wChairCount < TABLE_VIEW_CHAIR_LIMIT && m_pITableFrame != nullptr)
            m_pITableFrame->UpdateTableView(NowStatus.wTableID);
        if (IsMyselfTable(NowStatus.wTableID) && IsKernelRunning())
            m_pIClientKernel->OnGameUserStatus(pIClientUserItem, NowStatus);
        else if (pSink != nullptr)
            pSink->OnUserItemUpdate(pIClientUserItem, LastStatus);
        return;
    }
    // Left the table, or moved to another chair or table.
    if ((pIClientUserItem == pMe || IsMyselfTable(LastStatus.wTableID)) && IsKernelRunning())
        m_pIClientKernel->OnGameUserStatus(pIClientUserItem, NowStatus);
}

void GameServerItem::OnUserItemUpdate(IClientUserItem* pIClientUserItem, const tagUserAttrib& UserAttrib) {
    if (IGameServerItemSink* pSink = m_pIGameServerItemSink.load())
        pSink->OnUserItemUpdate(pIClientUserItem, UserAttrib);
}
