// Missions share one connection: a mission asks to be active, the manager connects on the first
// request, tells every active mission when the link is up or down, passes every packet to every
// registered mission, and closes the connection once the last active mission concludes.
//
// Threads. Link, shut and read events come on the socket's worker threads; missions are activated,
// concluded and send on the owner's thread. The item list is guarded by a lock that is held while
// the missions hear an event, so missions may call the manager from inside their callbacks; the
// manager never holds it while it calls into the socket from the owner's thread.
#pragma once

#include <atomic>
#include <mutex>

#include "kernel/ArrayTemplate.h"
#include "kernel/PacketCipher.h"
#include "kernel/TCPSocket.h"
#include "kernel/Unknown.h"

// Characters of the current server's address kept (a 46-byte field with its terminator).
inline constexpr WORD MISSION_ADDRESS_LENGTH = 45;

// What a mission hears; not an IUnknownEx interface.
struct IMissionSocketSink {
    virtual ~IMissionSocketSink() = default;
    virtual bool OnEventMissionLink(INT nErrorCode) = 0;
    virtual bool OnEventMissionShut(BYTE cbShutReason) = 0;
    virtual bool OnEventMissionRead(TCP_Command Command, void* pData, WORD wDataSize) = 0;
};

class CMissionItem;

inline constexpr IID IID_IMissionManager = {
    0x8c3b5e17, 0x4a2d, 0x4f61, {0x9e, 0x08, 0x73, 0xb1, 0x2c, 0xd4, 0x5a, 0x6f}};
inline constexpr DWORD VER_IMissionManager = INTERFACE_VERSION;

struct IMissionManager : public IUnknownEx {
    // The id given to the socket when it is made.
    virtual void SetSocketID(WORD wSocketID) = 0;
    virtual void SetCurrentServer(const char* pszAddress, WORD wPort) = 0;
    // pszAddress must hold MISSION_ADDRESS_LENGTH + 1 bytes.
    virtual void GetCurrentServer(char* pszAddress, WORD& wPort) = 0;
    virtual bool InsertMissionItem(CMissionItem* pMissionItem) = 0;
    virtual bool DeleteMissionItem(CMissionItem* pMissionItem) = 0;
    virtual bool AvtiveMissionItem(CMissionItem* pMissionItem) = 0;
    virtual bool ConcludeMissionItem(CMissionItem* pMissionItem) = 0;
    virtual bool SendData(WORD wMainCmdID, WORD wSubCmdID) = 0;
    virtual bool SendData(WORD wMainCmdID, WORD wSubCmdID, const void* pData, WORD wDataSize) = 0;
    virtual bool SendDataStream(WORD wMainCmdID, WORD wSubCmdID, const void* pData, WORD wDataSize) = 0;
};

// Base of every mission. A mission destroyed while registered takes itself off its manager's list.
class CMissionItem : public IMissionSocketSink {
public:
    CMissionItem() = default;
    ~CMissionItem() override;
    CMissionItem(const CMissionItem&) = delete;
    CMissionItem& operator=(const CMissionItem&) = delete;

    bool GetActiveStatus() const { return m_bActiveStatus.load(); }
    IMissionManager* GetMissionManager() const { return m_pIMissionManager.load(); }

private:
    friend class CMissionManager;
    std::atomic<bool> m_bActiveStatus{false};
    std::atomic<IMissionManager*> m_pIMissionManager{nullptr};
    DWORD m_dwLinkHeard = 0;  // serial of the last link this item was told of; the manager's lock
};

class CMissionManager : public IMissionManager, public ITCPSocketSink {
public:
    CMissionManager() = default;
    // Closes the connection (no shut event) and releases the socket; registered items are let go.
    ~CMissionManager() override;
    CMissionManager(const CMissionManager&) = delete;
    CMissionManager& operator=(const CMissionManager&) = delete;

    void Release() override { delete this; }
    void* QueryInterface(REFGUID Guid, DWORD dwQueryVer) override;

    void SetSocketID(WORD wSocketID) override;
    void SetCurrentServer(const char* pszAddress, WORD wPort) override;
    void GetCurrentServer(char* pszAddress, WORD& wPort) override;
    bool InsertMissionItem(CMissionItem* pMissionItem) override;
    bool DeleteMissionItem(CMissionItem* pMissionItem) override;
    bool AvtiveMissionItem(CMissionItem* pMissionItem) override;
    bool ConcludeMissionItem(CMissionItem* pMissionItem) override;
    bool SendData(WORD wMainCmdID, WORD wSubCmdID) override;
    bool SendData(WORD wMainCmdID, WORD wSubCmdID, const void* pData, WORD wDataSize) override;
    bool SendDataStream(WORD wMainCmdID, WORD wSubCmdID, const void* pData, WORD wDataSize) override;

    bool OnEventTCPSocketLink(WORD wSocketID, INT nErrorCode) override;
    bool OnEventTCPSocketShut(WORD wSocketID, BYTE cbShutReason) override;
    bool OnEventTCPSocketRead(WORD wSocketID, TCP_Command Command, void* pData, WORD wDataSize) override;

    // The shared socket, once made (for status queries).
    ITCPSocket* GetTCPSocket() const { return m_pITCPSocket.load(); }

private:
    // Connects to the current server when the socket is idle; made on first use.
    bool ConnectServer();
    bool IsConnected() const;
    // The items still registered, in order, for a fan-out (lock held).
    CArrayTemplate<CMissionItem*> SnapshotItems();
    // Whether the item is on the list, found by address alone (lock held).
    bool IsRegistered(const CMissionItem* pMissionItem) const;

    std::recursive_mutex m_Mutex;  // items, active flags, current server, socket creation
    WORD m_wSocketID = 1;
    char m_szCurrentServer[MISSION_ADDRESS_LENGTH + 1] = {};
    WORD m_wCurrentPort = 0;
    CArrayTemplate<CMissionItem*> m_MissionItemArray;
    std::atomic<ITCPSocket*> m_pITCPSocket{nullptr};
    DWORD m_dwLinkSerial = 0;     // counts the links that came up
    bool m_bLinkReported = false;  // the current connection's link fan-out has begun
};

// Factory: the manager's face for the requested interface, or null (logged).
void* CreateMissionManager(REFGUID Guid, DWORD dwInterfaceVer);
