// The client kernel: sits between the game-server session and the game engine of the table the
// local user sits at. It keeps that table's players by chair, the look-on users, the local user's
// chair and the game status; decodes the frame commands (GF_FRAME), passes the game messages
// (GF_GAME) to the engine, sends the engine's messages and the frame requests (game option, ready)
// to the server, and runs the engine's timers on the plaza's timer engine (kernel ids + 6000).
//
// Threads. Everything that arrives comes from the session, on the socket's or the timer engine's
// worker thread, with the session's lock held; the engine sends from those threads or from the main
// thread. The kernel holds no lock of its own; only its running flag is read across threads.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>

#include "kernel/ArrayTemplate.h"
#include "kernel/Unknown.h"
#include "server/ClientUserItem.h"
#include "server/UserRecords.h"

namespace engine {
class Node;
}

struct IGameServerItem;
struct IClientKernel;

// Largest number of chairs a table can have.
inline constexpr WORD MAX_CHAIR = 200;

// Kernel timer ids sit on the timer engine from this id on.
inline constexpr DWORD CLIENT_KERNEL_TIMER_BASE = 6000;

// What the kernel answers for a send while it is not running.
inline constexpr WORD KERNEL_SEND_REFUSED = 0xFFFF;

// The narrow text shown when the server refuses to let the local user look on.
inline constexpr const char LOOKON_REFUSED_TEXT[] = "您被禁止观看玩家游戏";

#pragma pack(push, 1)

// The local user as the game sees it.
struct tagUserAttribute {
    DWORD dwUserID;
    WORD wTableID;
    WORD wChairID;
    DWORD dwUserRight;
    DWORD dwMasterRight;
};
static_assert(sizeof(tagUserAttribute) == 16);

// The room as the game sees it.
struct tagMBServerAttribute {
    WORD wChairCount;
    WORD wKindID;
    WORD wReserved4;
    WORD wServerID;
    WORD wServerType;
    WORD wReserved10;
    DWORD dwServerRule;
    BYTE cbServerName[32];  // the first 32 bytes of the server name (TCHAR text, maybe unterminated)
    BYTE cbReserved48[32];
};
static_assert(sizeof(tagMBServerAttribute) == 80);
static_assert(offsetof(tagMBServerAttribute, dwServerRule) == 12);
static_assert(offsetof(tagMBServerAttribute, cbServerName) == 16);

#pragma pack(pop)

inline constexpr IID IID_IClientKernelSink = {
    0x2b7e91c4, 0x5d03, 0x4a8f, {0x86, 0x1c, 0xe2, 0x49, 0x7a, 0x30, 0xd5, 0x6b}};
inline constexpr DWORD VER_IClientKernelSink = INTERFACE_VERSION;

// The game engine's face towards the kernel (CGameSink and the two engines derived from it).
// Records and texts passed in live only for the call: an engine that needs them later copies them.
struct IClientKernelSink : public IUnknownEx {
    // The engine's view: made by the game scene, no base behaviour.
    virtual engine::Node* InitGameView() = 0;
    virtual engine::Node* GetGameView() = 0;
    // Sent as "pv" in the game-server log-on.
    virtual DWORD GetGameVersion() = 0;

    virtual bool OnInitClientKernel(IClientKernel* pIClientKernel) = 0;
    virtual void OnCloseClientKernel() = 0;
    virtual bool OnEventLookonMode(bool bLookonUser, const void* pData, WORD wDataSize) = 0;
    // Frame subs 10, 12 and 14.
    virtual bool OnEventFrameMessage(WORD wSubCmdID, const void* pData, WORD wDataSize) = 0;
    virtual bool OnEventGameMessage(WORD wSubCmdID, const void* pData, WORD wDataSize) = 0;
    virtual bool OnEventSceneMessage(BYTE cbGameStatus, bool bLookonUser, const void* pData,
                                     WORD wDataSize) = 0;
    virtual bool OnSystemMessage(WORD wType, const TCHAR* pszString) = 0;
    virtual bool OnActionMessage(WORD wType, DWORD dwParam, const TCHAR* pszString, const void* pData,
                                 WORD wDataSize) = 0;
    virtual void OnGetAlmsResult(BYTE cbResult) = 0;
    virtual void AddGameTableMessage(const TCHAR* pszString, WORD wType) = 0;
    virtual bool OnEventMatchMessage(WORD wSubCmdID, const void* pData, WORD wDataSize) = 0;

    virtual void OnEventUserEnter(const tagUserInfo* pUserInfo, WORD wChairID, bool bLookonUser) = 0;
    virtual void OnEventUserLeave(const tagUserInfo* pUserInfo, WORD wChairID, bool bLookonUser) = 0;
    virtual void OnEventUserScore(const tagUserInfo* pUserInfo, WORD wChairID, bool bLookonUser) = 0;
    virtual void OnEventUserStatus(const tagUserInfo* pUserInfo, WORD wChairID, bool bLookonUser) = 0;
    virtual void OnEventUserMemberOrder(const tagUserInfo* pUserInfo, WORD wChairID, bool bLookonUser) = 0;
    virtual void OnEventTableStatus(BYTE cbTableStatus) = 0;
    virtual void OnShowWaitDistribute(bool bShow) = 0;
    // The local user left the table.
    virtual void ResetGameFrame() = 0;
    // A narrow (UTF-8) text to show.
    virtual void OnMessage(WORD wType, const char* pszText) = 0;
    virtual bool GetAllowLookon() = 0;
    virtual bool OnTimer(DWORD dwTimerID, DWORD dwBindParameter) = 0;
    virtual void OnUserTrumpet(const TCHAR* pszNickName, const TCHAR* pszText, DWORD dwColor) = 0;
    virtual void OnUserTyphon(const TCHAR* pszNickName, const TCHAR* pszText, DWORD dwColor) = 0;
    virtual void OnUserSuperTyphon(const TCHAR* pszNickName, const TCHAR* pszText, DWORD dwColor) = 0;
    virtual void ShowPokerID(int nPokerID) = 0;
    virtual bool IsLookonMode() = 0;
    virtual WORD SwitchViewChairID(WORD wChairID) = 0;
    virtual void CloseGameView() = 0;
};

inline constexpr IID IID_IClientKernel = {
    0x8f41c2d6, 0x7a9b, 0x4e05, {0xbd, 0x33, 0x0f, 0x6a, 0x92, 0xe8, 0x14, 0xc7}};
inline constexpr DWORD VER_IClientKernel = INTERFACE_VERSION;

struct IClientKernel : public IUnknownEx {
    // Stores the session and the engine (asked for IClientKernelSink) and tells the engine; the
    // kernel runs only after StartFinish. Refused without a session.
    virtual bool InitClientKernel(IGameServerItem* pIGameServerItem, IUnknownEx* pIUnknownEx) = 0;
    virtual bool IsServiceStatus() = 0;
    virtual BYTE GetGameStatus() = 0;
    // Stops, tells and drops the engine, empties the table; with bNotifyServer the session sends
    // the forced stand-up.
    virtual void CloseClientKernel(bool bNotifyServer) = 0;
    // True when the local user is unknown or looks on.
    virtual bool IsLookonMode() = 0;
    // KERNEL_SEND_REFUSED while not running, else 0.
    virtual WORD SendData(WORD wMainCmdID, WORD wSubCmdID, const void* pData = nullptr,
                          WORD wDataSize = 0) = 0;
    virtual WORD SendDataStream(WORD wMainCmdID, WORD wSubCmdID, const void* pData, WORD wDataSize) = 0;
    // Sent only when the local user is known and at most seated (read under the session's lock).
    virtual bool SendUserReady(const void* pData, WORD wDataSize) = 0;
    virtual WORD GetMeChairID() = 0;
    // The local user's item, or null once the table is cleared. Its record changes on the session's
    // socket thread: another thread reads it only under the session's lock (RunLocked).
    virtual IClientUserItem* GetMeUserItem() = 0;
    // The player on that chair, or null (always for chairs of MAX_CHAIR and above).
    virtual IClientUserItem* GetTableUserItem(WORD wChairID) = 0;

    // From the session: frame (100) and game (200) commands, and the trumpet (3, 305).
    virtual bool OnEventTCPSocketRead(WORD wMainCmdID, WORD wSubCmdID, const void* pData, WORD wDataSize) = 0;
    virtual void OnGameUserRight(DWORD dwUserRight) = 0;
    virtual bool OnGameUserEnter(IClientUserItem* pIClientUserItem) = 0;
    virtual bool OnGameUserScore(IClientUserItem* pIClientUserItem, const tagMobileUserScore& UserScore) = 0;
    // The user's new table, chair and status.
    virtual bool OnGameUserStatus(IClientUserItem* pIClientUserItem, const tagUserStatus& UserStatus) = 0;
    virtual bool OnConfigServerInfo(const tagUserAttribute& UserAttribute,
                                    const tagMBServerAttribute& ServerAttribute) = 0;
    // Starts running and sends the game option.
    virtual bool StartFinish() = 0;

    virtual bool SetTimer(DWORD dwTimerID, DWORD dwElapse, DWORD dwRepeat, DWORD dwBindParameter) = 0;
    virtual bool KillTimer(DWORD dwTimerID) = 0;
    virtual bool KillAllTimer() = 0;

    // The commands the kernel hands to the engine before its own frame handling; true when handled.
    virtual bool OnEventSocket(WORD wMainCmdID, WORD wSubCmdID, const void* pData, WORD wDataSize) = 0;
};

class ClientKernel : public IClientKernel {
public:
    ClientKernel();
    // Kills the kernel's timers.
    ~ClientKernel() override;
    ClientKernel(const ClientKernel&) = delete;
    ClientKernel& operator=(const ClientKernel&) = delete;

    void Release() override { delete this; }
    void* QueryInterface(REFGUID Guid, DWORD dwQueryVer) override;

    bool InitClientKernel(IGameServerItem* pIGameServerItem, IUnknownEx* pIUnknownEx) override;
    bool IsServiceStatus() override { return m_cbServiceStatus.load() != 0; }
    BYTE GetGameStatus() override { return m_cbGameStatus; }
    void CloseClientKernel(bool bNotifyServer) override;
    bool IsLookonMode() override;
    WORD SendData(WORD wMainCmdID, WORD wSubCmdID, const void* pData = nullptr, WORD wDataSize = 0) override;
    WORD SendDataStream(WORD wMainCmdID, WORD wSubCmdID, const void* pData, WORD wDataSize) override;
    bool SendUserReady(const void* pData, WORD wDataSize) override;
    WORD GetMeChairID() override { return m_wChairID; }
    IClientUserItem* GetMeUserItem() override { return m_pMeUserItem; }
    IClientUserItem* GetTableUserItem(WORD wChairID) override;

    bool OnEventTCPSocketRead(WORD wMainCmdID, WORD wSubCmdID, const void* pData, WORD wDataSize) override;
    void OnGameUserRight(DWORD dwUserRight) override { m_UserAttribute.dwUserRight = dwUserRight; }
    bool OnGameUserEnter(IClientUserItem* pIClientUserItem) override;
    bool OnGameUserScore(IClientUserItem* pIClientUserItem, const tagMobileUserScore& UserScore) override;
    bool OnGameUserStatus(IClientUserItem* pIClientUserItem, const tagUserStatus& UserStatus) override;
    bool OnConfigServerInfo(const tagUserAttribute& UserAttribute,
                            const tagMBServerAttribute& ServerAttribute) override;
    bool StartFinish() override;

    bool SetTimer(DWORD dwTimerID, DWORD dwElapse, DWORD dwRepeat, DWORD dwBindParameter) override;
    bool KillTimer(DWORD dwTimerID) override;
    bool KillAllTimer() override;

    bool OnEventSocket(WORD wMainCmdID, WORD wSubCmdID, const void* pData, WORD wDataSize) override;

    // Test and diagnostic views.
    INT GetLookonUserCount() const { return m_UserItemLookon.GetCount(); }
    IClientUserItem* GetLookonUserItem(INT nIndex) const;
    const tagUserAttribute& GetUserAttribute() const { return m_UserAttribute; }
    const tagMBServerAttribute& GetServerAttribute() const { return m_ServerAttribute; }

private:
    // Takes a user off its chair or out of the look-on users, telling the engine.
    void RemoveUser(IClientUserItem* pIClientUserItem);
    // Forgets every user of the table, the local one too: the items go back to the user manager,
    // which gives them to other users.
    void ClearTableUsers();
    // Runs fn under the session's lock (the users change on its socket thread).
    void ReadUsersLocked(const std::function<void()>& fn);

    IClientKernelSink* m_pIClientKernelSink = nullptr;
    IGameServerItem* m_pIGameServerItem = nullptr;
    tagUserAttribute m_UserAttribute{};
    tagMBServerAttribute m_ServerAttribute{};
    IClientUserItem* m_pMeUserItem = nullptr;
    BYTE m_cbGameStatus = 0;
    std::atomic<WORD> m_wChairID{INVALID_CHAIR};  // written by the socket thread, read by the table
    DWORD m_dwUserID = 0;
    std::atomic<BYTE> m_cbServiceStatus{0};  // 1 once StartFinish ran
    CArrayTemplate<IClientUserItem*> m_UserItemLookon;
    IClientUserItem* m_pUserItemTable[MAX_CHAIR] = {};
};

// Factory: the kernel's face for the requested interface, or null ("query interface failed" or
// "create interface failed" logged).
void* CreateClientKernel(REFGUID Guid, DWORD dwInterfaceVer);
