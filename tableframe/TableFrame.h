// The client's model of the room's tables: which user sits on which chair and which tables are
// playing or locked. The game-server session writes it from its network thread and the lobby and
// game code read it on the main thread; every change it makes is announced as "ongameroom" type 9
// (configured) or 10 (a table changed).
//
// The frame stands below the session and the lobby alike: the session (server/) holds an ITableFrame
// it is given, the lobby's GameRoom owns the CTableFrame.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "kernel/Unknown.h"

struct IClientUserItem;

inline constexpr IID IID_ITableView = {
    0x2f8e1b74, 0x6ad3, 0x4c0f, {0xa5, 0x19, 0x7e, 0x02, 0xbd, 0x68, 0x31, 0xc4}};
inline constexpr DWORD VER_ITableView = INTERFACE_VERSION;

// One table: its chairs and its two flags.
struct ITableView : public IUnknownEx {
    // Sets the table's id and gives it wChairCount empty chairs.
    virtual bool InitTableView(WORD wTableID, WORD wChairCount) = 0;
    // The user on the chair, or null (also for a chair beyond the table's).
    virtual IClientUserItem* GetClientUserItem(WORD wChairID) = 0;
    // False (and no change) for a chair beyond the table's.
    virtual bool SetClientUserItem(WORD wChairID, IClientUserItem* pIClientUserItem) = 0;
    virtual void setTableStatus(bool bPlaying, bool bLocker) = 0;
    virtual bool GetPlayFlag() = 0;
    virtual bool GetLockerFlag() = 0;
};

inline constexpr IID IID_ITableFrame = {
    0x8b41c0d9, 0x3e72, 0x4a16, {0x9c, 0x5d, 0x60, 0xf4, 0x1a, 0xe7, 0x2b, 0x83}};
inline constexpr DWORD VER_ITableFrame = INTERFACE_VERSION;

struct ITableFrame : public IUnknownEx {
    // Rebuilds the tables and posts "ongameroom" 9 with the server id.
    virtual bool ConfigTableFrame(WORD wTableCount, WORD wChairCount, DWORD dwServerRule, WORD wServerType,
                                  WORD wServerID) = 0;
    virtual WORD GetTableCount() = 0;
    virtual WORD GetChairCount() = 0;
    // Null for an invalid table or chair.
    virtual IClientUserItem* GetClientUserItem(WORD wTableID, WORD wChairID) = 0;
    // False for an invalid table; otherwise the chair is set (when it exists), "ongameroom" 10 is
    // posted with the table number and the result is true.
    virtual bool SetClientUserItem(WORD wTableID, WORD wChairID, IClientUserItem* pIClientUserItem) = 0;
    virtual bool GetPlayFlag(WORD wTableID) = 0;
    virtual bool GetLockerFlag(WORD wTableID) = 0;
    // For a valid table: sets both flags and posts "ongameroom" 10.
    virtual void SetTableStatus(WORD wTableID, bool bPlaying, bool bLocker) = 0;
    // The all-tables status; the frame itself never reads it.
    virtual void SetTableStatus(bool bWaitDistribute) = 0;
    // Posts "ongameroom" 10 with the table number.
    virtual void UpdateTableView(WORD wTableID) = 0;
    // The table, or null for an invalid one. Valid until the next ConfigTableFrame.
    virtual ITableView* GetTableViewItem(WORD wTableID) = 0;
};

class TableData : public ITableView {
public:
    TableData();
    ~TableData() override;
    TableData(const TableData&) = delete;
    TableData& operator=(const TableData&) = delete;

    void Release() override { delete this; }
    void* QueryInterface(REFGUID Guid, DWORD dwQueryVer) override;

    bool InitTableView(WORD wTableID, WORD wChairCount) override;
    IClientUserItem* GetClientUserItem(WORD wChairID) override;
    bool SetClientUserItem(WORD wChairID, IClientUserItem* pIClientUserItem) override;
    void setTableStatus(bool bPlaying, bool bLocker) override;
    bool GetPlayFlag() override;
    bool GetLockerFlag() override;

    WORD GetTableID();

private:
    // The session writes from its network thread while the screens read on the main thread.
    std::mutex m_Mutex;
    WORD m_wTableID = 0;
    WORD m_wChairCount = 0;
    // The chairs up to the highest one ever taken, null when empty; chairs beyond it are empty too.
    // Grown on demand, so that a server config naming many large tables costs nothing until used.
    std::vector<IClientUserItem*> m_ChairUsers;
    BYTE m_cbPlayFlag = 0;
    BYTE m_cbLockerFlag = 0;
};

class CTableFrame : public ITableFrame {
public:
    CTableFrame();
    ~CTableFrame() override;
    CTableFrame(const CTableFrame&) = delete;
    CTableFrame& operator=(const CTableFrame&) = delete;

    void Release() override { delete this; }
    void* QueryInterface(REFGUID Guid, DWORD dwQueryVer) override;

    bool ConfigTableFrame(WORD wTableCount, WORD wChairCount, DWORD dwServerRule, WORD wServerType,
                          WORD wServerID) override;
    WORD GetTableCount() override;
    WORD GetChairCount() override;
    IClientUserItem* GetClientUserItem(WORD wTableID, WORD wChairID) override;
    bool SetClientUserItem(WORD wTableID, WORD wChairID, IClientUserItem* pIClientUserItem) override;
    bool GetPlayFlag(WORD wTableID) override;
    bool GetLockerFlag(WORD wTableID) override;
    void SetTableStatus(WORD wTableID, bool bPlaying, bool bLocker) override;
    void SetTableStatus(bool bWaitDistribute) override;
    void UpdateTableView(WORD wTableID) override;
    ITableView* GetTableViewItem(WORD wTableID) override;

    DWORD GetServerRule();
    bool GetAllTableStatus();

private:
    struct ReleaseTable {
        void operator()(TableData* pTable) const { pTable->Release(); }
    };
    using TablePtr = std::unique_ptr<TableData, ReleaseTable>;

    // The table, or null; called with m_Mutex held.
    TableData* TableAt(WORD wTableID);
    static void PostGameRoom(int nType, LONGLONG lValue);

    std::mutex m_Mutex;
    WORD m_wTableCount = 0;
    WORD m_wChairCount = 0;
    DWORD m_dwServerRule = 0;
    BYTE m_cbAllTableStatus = 0;
    std::vector<TablePtr> m_Tables;
};
