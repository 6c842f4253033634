// GameServerItem: the client's session with one game server. It connects to the server picked from
// the game list, logs on with the tagged log-on message, takes in the room configuration and the
// room's users, joins a private room by its number and takes the seat the server gives, keeps the
// user items and the table frame up to date and hands the frame and game commands to the client
// kernel once the game client runs. Everything else goes to the owner (GameRoom) through
// IGameServerItemSink. There is one session per process, reached through m_pGameRoom.
//
// Threads. Socket events arrive on the socket's worker threads and timer expiries on the timer
// engine's thread; InitGameRoom, CloseGameRoom and StartClientFinish come from the main thread.
// One recursive lock serialises all of them, so the session, the user manager, the table frame
// writes and the kernel with its engine only ever see one thread at a time. The lock comes after
// the socket's own event lock, so a thread holding it never waits for the socket: a send or a
// close asked for by a thread other than the socket's while it holds the lock is carried out when
// that thread lets the lock go.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "kernel/TCPSocket.h"
#include "kernel/TimerEngine.h"
#include "kernel/Unknown.h"
#include "server/ClientKernel.h"
#include "server/ClientUserManager.h"
#include "server/GameServerRecords.h"

struct ITableFrame;
struct tagGameServer;

// Service status of the session.
inline constexpr BYTE SERVICE_IDLE = 0;
inline constexpr BYTE SERVICE_CLOSED = 1;
inline constexpr BYTE SERVICE_SERVING = 2;
inline constexpr BYTE SERVICE_CONNECTING = 3;
inline constexpr BYTE SERVICE_LOGGING_ON = 4;
inline constexpr BYTE SERVICE_LOGGED_ON = 5;

// The session's timer ids 0 .. GAME_SERVER_TIMER_COUNT - 1 sit on the timer engine at id + 3000.
inline constexpr DWORD GAME_SERVER_TIMER_FIRST = 3000;
inline constexpr DWORD GAME_SERVER_TIMER_COUNT = 3000;
// Ids from this one on, as the session sees them, are the client kernel's.
inline constexpr DWORD GAME_SERVER_KERNEL_TIMER = 3000;

// The largest frame or game command the session hands to the kernel.
inline constexpr WORD GAME_FRAME_MAX_SIZE = 16376;
// A room with this many chairs per table or more does not refresh the table view on a status
// change in place.
inline constexpr WORD TABLE_VIEW_CHAIR_LIMIT = 200;

// The texts the session reports with log-on success and log-on finish.
inline constexpr const TCHAR LOGON_SUCCESS_TEXT[] = u"登录成功";
inline constexpr const TCHAR LOGON_FINISH_TEXT[] = u"登录完成";

// The tick count at which the last log-on message was sent.
extern std::atomic<DWORD> dwStartLogonTick;

inline constexpr IID IID_IGameServerItemSink = {
    0x5a0d37e2, 0xc18b, 0x4f9a, {0x93, 0x46, 0x7b, 0xe5, 0x02, 0xaf, 0x6c, 0x1d}};
inline constexpr DWORD VER_IGameServerItemSink = INTERFACE_VERSION;

// What the session tells its owner, in slot order. Every slot has a neutral default, so an owner
// overrides only what its flows use. Texts are zero-terminated and live only for the call.
struct IGameServerItemSink : public IUnknownEx {
    virtual void OnUserItemAcitve(IClientUserItem* /*pIClientUserItem*/) {}
    virtual void OnUserItemDelete(IClientUserItem* /*pIClientUserItem*/) {}
    virtual void OnUserFaceUpdate(IClientUserItem* /*pIClientUserItem*/) {}
    virtual void OnUserItemUpdate(IClientUserItem* /*pIClientUserItem*/,
                                  const tagMobileUserScore& /*LastScore*/) {}
    virtual void OnUserItemUpdate(IClientUserItem* /*pIClientUserItem*/,
                                  const tagUserStatus& /*LastStatus*/) {}
    virtual void OnUserItemUpdate(IClientUserItem* /*pIClientUserItem*/,
                                  const tagUserAttrib& /*UserAttrib*/) {}

    virtual DWORD GetGameVersion() { return 0; }
    virtual WORD GetBehaviorFlags() { return 0; }
    virtual WORD GetPageTableCount() { return 0; }
    virtual WORD GetViewTableNo() { return INVALID_TABLE; }
    virtual const TCHAR* GetRoomPassword() { return nullptr; }

    virtual void OnEventTCPSocketLink(INT /*nErrorCode*/) {}
    virtual void OnEventTCPSocketShut(BYTE /*cbShutReason*/) {}
    // Commands of main commands the session does not know (and the user chat, (3, 201)).
    virtual bool OnEventTCPSocketRead(WORD /*wMainCmdID*/, WORD /*wSubCmdID*/, const void* /*pData*/,
                                      WORD /*wDataSize*/) {
        return true;
    }
    virtual void OnSystemMessage(WORD /*wType*/, const TCHAR* /*pszString*/) {}
    // pData holds ACTION_MESSAGE_DATA_SIZE readable bytes: the text, zero-padded.
    virtual void OnActionMessage(WORD /*wType*/, DWORD /*dwParam*/, const TCHAR* /*pszString*/,
                                 const void* /*pData*/, WORD /*wDataSize*/) {}
    virtual void OnConfigFinish() {}
    virtual void OnConfigUserRight(DWORD /*dwUserRight*/) {}
    virtual void OnGameLogonSuccess(WORD /*wCode*/, const TCHAR* /*pszString*/) {}
    virtual void OnGameLogonFailure(WORD /*wErrorCode*/, const TCHAR* /*pszString*/) {}
    virtual void OnGameLogonFinish(WORD /*wKindID*/, const TCHAR* /*pszString*/) {}
    virtual void OnUpdateNotify(BYTE /*cbByte0*/, BYTE /*cbMustUpdate*/, BYTE /*cbAdviceUpdate*/) {}
    virtual void OnUserInvite(IClientUserItem* /*pIClientUserItem*/, WORD /*wTableID*/) {}
    virtual void OnInsureInfo(const CMD_GR_S_UserInsureInfo& /*Info*/) {}
    // The whole record as received.
    virtual void OnInsureSuccess(const void* /*pData*/, WORD /*wDataSize*/) {}
    virtual void OnInsureFailure(WORD /*wErrorCode*/, const TCHAR* /*pszString*/) {}
    virtual void OnInsureTransferUserInfo(DWORD /*dwTargetUserID*/, const TCHAR* /*pszNickName*/) {}
    virtual void OnInsureExchangeResult(const CMD_GR_S_InsureExchangeResult& /*Result*/) {}
    virtual void OnStartGameClient() {}
    // One ORDER_LIST_ENTRY_SIZE-byte entry of the order list.
    virtual void OnRankingResult(INT /*nIndex*/, const void* /*pEntry*/) {}
    virtual void OnRankingFinish() {}
    virtual void OnValidateSMSCode() {}
    virtual void OnTimer(DWORD /*dwTimerID*/, DWORD /*dwBindParameter*/) {}
    virtual void OnUserTrumpet(const TCHAR* /*pszNickName*/, const TCHAR* /*pszText*/, DWORD /*dwColor*/) {}
    virtual void OnUserTyphon(const TCHAR* /*pszNickName*/, const TCHAR* /*pszText*/, DWORD /*dwColor*/) {}
    virtual void OnUserSuperTyphon(const TCHAR* /*pszNickName*/, const TCHAR* /*pszText*/,
                                   DWORD /*dwColor*/) {}
    virtual void RoomOperatorFailure(LONG /*lErrorCode*/, const TCHAR* /*pszString*/) {}
};

inline constexpr IID IID_IGameServerItem = {
    0xc3e6a810, 0x4b2f, 0x47d5, {0xa1, 0x9e, 0x58, 0x0c, 0xd3, 0x76, 0xe2, 0x4f}};
inline constexpr DWORD VER_IGameServerItem = INTERFACE_VERSION;

struct IGameServerItem : public IUnknownEx {
    // Connects to the server of the record (kept by pointer: it must outlive the session's use).
    // nRoomNumber 0 joins no room. Refused unless idle, with a sink, a record and a server id.
    virtual bool InitGameRoom(tagGameServer* pGameServer, ITableFrame* pITableFrame,
                              IGameServerItemSink* pIGameServerItemSink, INT nRoomNumber,
                              const TCHAR* pszRoomPassword) = 0;
    // The tagged log-on message; false when it would not fit its 512-byte buffer.
    virtual bool SendLogonPacket(const TCHAR* pszPassword) = 0;
    virtual void CloseGameRoom() = 0;
    virtual IClientUserItem* GetMyselftUserItem() = 0;
    virtual IClientUserManager* GetClientUserManager() = 0;
    // The socket's answer: bytes written (0 when not connected, or when the send waits for the
    // session's lock to be let go).
    virtual WORD SendData(WORD wMainCmdID, WORD wSubCmdID) = 0;
    virtual WORD SendData(WORD wMainCmdID, WORD wSubCmdID, const void* pData, WORD wDataSize) = 0;
    virtual WORD SendDataStream(WORD wMainCmdID, WORD wSubCmdID, const void* pData, WORD wDataSize) = 0;
    // The game engine the kernel will drive.
    virtual void SetClientKernelSink(IUnknownEx* pIUnknownEx) = 0;
    virtual bool StartGameClient() = 0;
    // The game view is ready: the server info and the table's users go to the kernel, which starts.
    virtual bool StartClientFinish() = 0;
    virtual void CloseGameClient() = 0;
    virtual BYTE GetServiceStatus() = 0;
    // The engine closed the game view: stand up (when serving at a table).
    virtual bool OnClientKernelClose() = 0;
    // Session timer ids 0 .. 2999 (larger ones are refused).
    virtual bool SetTimer(DWORD dwTimerID, DWORD dwElapse, DWORD dwRepeat, DWORD dwBindParameter) = 0;
    virtual bool KillTimer(DWORD dwTimerID) = 0;
    virtual bool KillAllTimer() = 0;
    // Runs fn under the session's lock, under which the socket thread changes the users and the
    // kernel: another thread reads them only inside fn (the lock may be held again inside).
    virtual void RunLocked(const std::function<void()>& fn) = 0;
};

class GameServerItem : public IGameServerItem, public ITCPSocketSink, public IUserManagerSink {
public:
    // The one session of the process; cleared when it is destroyed.
    static std::atomic<GameServerItem*> m_pGameRoom;

    // Raises "create interface failed" when its socket, kernel or user manager cannot be made.
    GameServerItem();
    ~GameServerItem() override;
    GameServerItem(const GameServerItem&) = delete;
    GameServerItem& operator=(const GameServerItem&) = delete;

    void Release() override { delete this; }
    void* QueryInterface(REFGUID Guid, DWORD dwQueryVer) override;

    // IGameServerItem
    bool InitGameRoom(tagGameServer* pGameServer, ITableFrame* pITableFrame,
                      IGameServerItemSink* pIGameServerItemSink, INT nRoomNumber,
                      const TCHAR* pszRoomPassword) override;
    bool SendLogonPacket(const TCHAR* pszPassword) override;
    void CloseGameRoom() override;
    IClientUserItem* GetMyselftUserItem() override { return m_pMeUserItem.load(); }
    IClientUserManager* GetClientUserManager() override { return m_pIClientUserManager; }
    WORD SendData(WORD wMainCmdID, WORD wSubCmdID) override;
    WORD SendData(WORD wMainCmdID, WORD wSubCmdID, const void* pData, WORD wDataSize) override;
    WORD SendDataStream(WORD wMainCmdID, WORD wSubCmdID, const void* pData, WORD wDataSize) override;
    void SetClientKernelSink(IUnknownEx* pIUnknownEx) override { m_pIClientKernelSink.store(pIUnknownEx); }
    bool StartGameClient() override;
    bool StartClientFinish() override;
    void CloseGameClient() override;
    BYTE GetServiceStatus() override { return m_cbServiceStatus.load(); }
    bool OnClientKernelClose() override;
    bool SetTimer(DWORD dwTimerID, DWORD dwElapse, DWORD dwRepeat, DWORD dwBindParameter) override;
    bool KillTimer(DWORD dwTimerID) override;
    bool KillAllTimer() override;

    // A timer of the session's range fired (engine id less 3000): ids from 3000 on are the
    // kernel's and go to the engine's OnTimer (less 3000), the others to the owner's.
    bool OnEventTimer(DWORD dwTimerID, DWORD dwBindParameter);

    // ITCPSocketSink
    bool OnEventTCPSocketLink(WORD wSocketID, INT nErrorCode) override;
    bool OnEventTCPSocketShut(WORD wSocketID, BYTE cbShutReason) override;
    bool OnEventTCPSocketRead(WORD wSocketID, TCP_Command Command, void* pData, WORD wDataSize) override;

    // IUserManagerSink
    void OnUserItemAcitve(IClientUserItem* pIClientUserItem) override;
    void OnUserItemDelete(IClientUserItem* pIClientUserItem) override;
    void OnUserFaceUpdate(IClientUserItem* pIClientUserItem) override;
    void OnUserItemUpdate(IClientUserItem* pIClientUserItem, const tagMobileUserScore& LastScore) override;
    void OnUserItemUpdate(IClientUserItem* pIClientUserItem, const tagUserStatus& LastStatus) override;
    void OnUserItemUpdate(IClientUserItem* pIClientUserItem, const tagUserAttrib& UserAttrib) override;

    void RunLocked(const std::function<void()>& fn) override;

    // Test and diagnostic views. The users, the kernel and the table state change on the socket's
    // thread: read them inside RunLocked.
    // Whether a thread (a socket event, a timer report) is waiting for the session's lock.
    bool IsLockAwaited();
    IClientKernel* GetClientKernel() const { return m_pIClientKernel; }
    DWORD GetUserRight() const { return m_dwUserRight.load(); }
    DWORD GetMasterRight() const { return m_dwMasterRight.load(); }
    DWORD GetServerRule() const { return m_dwServerRule.load(); }
    WORD GetServerType() const { return m_wServerType.load(); }
    BYTE GetRoomJoinFlag() const { return m_cbRoomJoin.load(); }

private:
    // The plaza's timer routing hands the session's range here.
    class CTimerSink : public ITimerEngineSink {
    public:
        explicit CTimerSink(GameServerItem& owner) : m_Owner(owner) {}
        void Release() override {}
        void* QueryInterface(REFGUID Guid, DWORD dwQueryVer) override;
        bool OnEventTimer(DWORD dwTimerID, DWORD dwBindParameter) override {
            return m_Owner.OnEventTimer(dwTimerID, dwBindParameter);
        }

    private:
        GameServerItem& m_Owner;
    };

    // A socket operation asked for while the lock was held off the socket's thread.
    struct tagDeferredAction {
        enum Kind : BYTE { Send, SendStream, Close } kind;
        WORD wMainCmdID;
        WORD wSubCmdID;
        std::vector<BYTE> data;
    };

    // The recursive lock under the session: an owner and a depth behind a plain mutex, with a
    // condition to wait on. A waiter that may have to give up (a timer report whose timer is being
    // killed by the holder) waits in short slices and asks in between. Built on std::mutex and
    // std::condition_variable rather than a timed mutex, whose clock-based lock the thread
    // sanitizer cannot follow.
    class CSessionMutex {
    public:
        // Takes the lock (once more, when this thread holds it already). With bGiveUp, waits only
        // while it answers false; answers whether the lock was taken.
        bool Lock(const std::function<bool()>* pGiveUp = nullptr);
        // Lets one hold go; the owner's last one frees the lock for a waiter.
        void Unlock();
        // The owner's question: is this the last hold it has?
        bool IsLastHold();
        // Whether another thread is waiting for the lock.
        bool HasWaiter();
        bool HeldByThisThread() const { return m_Owner.load() == std::this_thread::get_id(); }

    private:
        std::mutex m_Mutex;
        std::condition_variable m_Free;
        std::atomic<std::thread::id> m_Owner{};  // written under m_Mutex, read by anyone
        INT m_nDepth = 0;                        // guarded by m_Mutex
        INT m_nWaiting = 0;                      // guarded by m_Mutex
    };

    // A hold of the session lock; letting it go for the last time runs what was deferred.
    class CSessionLock {
    public:
        explicit CSessionLock(GameServerItem& owner);
        // Waits for the lock only while bGiveUp() stays false; Locked() tells which way it went.
        CSessionLock(GameServerItem& owner, const std::function<bool()>& bGiveUp);
        ~CSessionLock();
        CSessionLock(const CSessionLock&) = delete;
        CSessionLock& operator=(const CSessionLock&) = delete;
        bool Locked() const { return m_bLocked; }

    private:
        GameServerItem& m_Owner;
        bool m_bLocked = false;
    };

    // Marks the socket's thread while a socket event is handled.
    class CSocketEventScope {
    public:
        explicit CSocketEventScope(GameServerItem& owner);
        ~CSocketEventScope();

    private:
        GameServerItem& m_Owner;
        std::thread::id m_PreviousThread;
    };

    // True when this thread holds the lock but is not inside a socket event: socket operations
    // must then wait until the lock is let go.
    bool MustDeferSocket() const;
    WORD SendSocket(tagDeferredAction::Kind kind, WORD wMainCmdID, WORD wSubCmdID, const void* pData,
                    WORD wDataSize);
    void CloseSocketSafely();

    // Main command handlers.
    bool OnSocketMainLogon(WORD wSubCmdID, const void* pData, WORD wDataSize);
    bool OnSocketMainConfig(WORD wSubCmdID, const void* pData, WORD wDataSize);
    bool OnSocketMainUser(WORD wSubCmdID, const void* pData, WORD wDataSize);
    bool OnSocketMainStatus(WORD wSubCmdID, const void* pData, WORD wDataSize);
    bool OnSocketMainInsure(WORD wSubCmdID, const void* pData, WORD wDataSize);
    bool OnSocketMainManager(WORD wSubCmdID, const void* pData, WORD wDataSize);
    bool OnSocketMainMatch(WORD wSubCmdID, const void* pData, WORD wDataSize);
    bool OnSocketMainOrderList(WORD wSubCmdID, const void* pData, WORD wDataSize);
    bool OnSocketMainGameFrame(WORD wMainCmdID, WORD wSubCmdID, const void* pData, WORD wDataSize);
    bool OnSocketMainSystem(WORD wSubCmdID, const void* pData, WORD wDataSize);

    // Sub command handlers of GR_LOGON and GR_USER.
    bool OnSocketSubLogonFinish();
    bool OnSocketSubUserEnter(const void* pData, WORD wDataSize);
    bool OnSocketSubUserScore(const void* pData, WORD wDataSize);
    bool OnSocketSubUserStatus(const void* pData, WORD wDataSize);
    bool OnSocketSubUserBasic(const void* pData, WORD wDataSize);
    bool OnSocketSubJoinRoomResult(const void* pData, WORD wDataSize);
    bool OnSocketSubUserInvite(const void* pData, WORD wDataSize);
    bool OnSocketSubTrumpet(const void* pData, WORD wDataSize);

    // The close rules of system and action messages.
    void ApplyMessageCloseRules(WORD wType);
    void UpdateServerOnLineCount();
    void SendUserRulePacket();
    // The server info and the table's users for the kernel.
    bool SendServerInfoToKernel();
    void SendTableUsersToKernel();
    IClientKernelSink* GetClientKernelSink();
    bool IsMyselfTable(WORD wTableID);
    bool IsKernelRunning() { return m_pIClientKernel != nullptr && m_pIClientKernel->IsServiceStatus(); }

    std::atomic<DWORD> m_dwPlazaVersion{0};
    ITCPSocket* m_pITCPSocket = nullptr;
    std::atomic<IGameServerItemSink*> m_pIGameServerItemSink{nullptr};
    ITableFrame* m_pITableFrame = nullptr;
    IClientKernel* m_pIClientKernel = nullptr;
    std::atomic<IUnknownEx*> m_pIClientKernelSink{nullptr};
    IClientUserManager* m_pIClientUserManager = nullptr;
    tagGameServer* m_pGameServer = nullptr;
    TCHAR m_szRoomPassword[LEN_PASSWORD] = {};
    char m_szRoomNumber[33] = {};
    std::atomic<BYTE> m_cbRoomJoin{0};
    DWORD m_dwRoomNumberToJoin = 0;
    std::atomic<WORD> m_wServerType{0};
    std::atomic<DWORD> m_dwServerRule{0};
    std::atomic<BYTE> m_cbServiceStatus{SERVICE_IDLE};
    std::atomic<DWORD> m_dwUserRight{0};
    std::atomic<DWORD> m_dwMasterRight{0};
    std::atomic<IClientUserItem*> m_pMeUserItem{nullptr};

    CTimerSink m_TimerSink{*this};
    CSessionMutex m_SessionMutex;
    std::atomic<std::thread::id> m_SocketEventThread{};
    std::vector<tagDeferredAction> m_DeferredActions;  // guarded by m_SessionMutex
};

// Factory, called by the GameRoom: the session's face for the requested interface, or null
// ("query interface failed" or "create interface failed" logged).
void* CreateGameRoom(REFGUID Guid, DWORD dwInterfaceVer);
