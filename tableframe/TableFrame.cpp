// The table frame and its tables; every visible change is announced through the notification center.
#include "tableframe/TableFrame.h"

#include "notify/UINotificationCenter.h"

// ---- TableData ---------------------------------------------------------------------------------

TableData::TableData() = default;
TableData::~TableData() = default;

void* TableData::QueryInterface(REFGUID Guid, DWORD dwQueryVer) {
    QUERYINTERFACE(ITableView, Guid, dwQueryVer);
    QUERYINTERFACE_IUNKNOWNEX(ITableView, Guid, dwQueryVer);
    return nullptr;
}

bool TableData::InitTableView(WORD wTableID, WORD wChairCount) {
    std::lock_guard lock(m_Mutex);
    m_wTableID = wTableID;
    m_wChairCount = wChairCount;
    m_ChairUsers.clear();
    return true;
}

IClientUserItem* TableData::GetClientUserItem(WORD wChairID) {
    std::lock_guard lock(m_Mutex);
    return wChairID < m_ChairUsers.size() ? m_ChairUsers[wChairID] : nullptr;  // unset chairs are empty
}

bool TableData::SetClientUserItem(WORD wChairID, IClientUserItem* pIClientUserItem) {
    std::lock_guard lock(m_Mutex);
    if (wChairID >= m_wChairCount) return false;
    if (wChairID >= m_ChairUsers.size()) {
        if (pIClientUserItem == nullptr) return true;
        m_ChairUsers.resize(wChairID + 1u, nullptr);
    }
    m_ChairUsers[wChairID] = pIClientUserItem;
    return true;
}

void TableData::setTableStatus(bool bPlaying, bool bLocker) {
    std::lock_guard lock(m_Mutex);
    m_cbPlayFlag = bPlaying ? 1 : 0;
    m_cbLockerFlag = bLocker ? 1 : 0;
}

bool TableData::GetPlayFlag() {
    std::lock_guard lock(m_Mutex);
    return m_cbPlayFlag != 0;
}

bool TableData::GetLockerFlag() {
    std::lock_guard lock(m_Mutex);
    return m_cbLockerFlag != 0;
}

WORD TableData::GetTableID() {
    std::lock_guard lock(m_Mutex);
    return m_wTableID;
}

// ---- CTableFrame -------------------------------------------------------------------------------

CTableFrame::CTableFrame() = default;
CTableFrame::~CTableFrame() = default;

void* CTableFrame::QueryInterface(REFGUID Guid, DWORD dwQueryVer) {
    QUERYINTERFACE(ITableFrame, Guid, dwQueryVer);
    QUERYINTERFACE_IUNKNOWNEX(ITableFrame, Guid, dwQueryVer);
    return nullptr;
}

void CTableFrame::PostGameRoom(int nType, LONGLONG lValue) {
    CUINotificationCenter::getInstance()->postNotification(UI_NOTI_GAME_ROOM,
                                                           CUINotificationBuffer::create(nType, lValue));
}

TableData* CTableFrame::TableAt(WORD wTableID) {
    return wTableID < m_Tables.size() ? m_Tables[wTableID].get() : nullptr;
}

bool CTableFrame::ConfigTableFrame(WORD wTableCount, WORD wChairCount, DWORD dwServerRule, WORD,
                                   WORD wServerID) {
    std::vector<TablePtr> tables;
    tables.reserve(wTableCount);
    for (WORD i = 0; i < wTableCount; ++i) {
        TablePtr table(new TableData());
        table->InitTableView(static_cast<WORD>(i + 1), wChairCount);
        tables.push_back(std::move(table));
    }
    {
        std::lock_guard lock(m_Mutex);
        m_dwServerRule = dwServerRule;
        m_wTableCount = wTableCount;
        m_wChairCount = wChairCount;
        m_Tables.swap(tables);
    }
    // The old tables go here, outside the lock.
    tables.clear();
    PostGameRoom(GAME_ROOM_TABLE_CONFIG, wServerID);
    return true;
}

WORD CTableFrame::GetTableCount() {
    std::lock_guard lock(m_Mutex);
    return m_wTableCount;
}

WORD CTableFrame::GetChairCount() {
    std::lock_guard lock(m_Mutex);
    return m_wChairCount;
}

IClientUserItem* CTableFrame::GetClientUserItem(WORD wTableID, WORD wChairID) {
    std::lock_guard lock(m_Mutex);
    TableData* pTable = TableAt(wTableID);
    return pTable != nullptr ? pTable->GetClientUserItem(wChairID) : nullptr;
}

bool CTableFrame::SetClientUserItem(WORD wTableID, WORD wChairID, IClientUserItem* pIClientUserItem) {
    {
        std::lock_guard lock(m_Mutex);
        TableData* pTable = TableAt(wTableID);
        if (pTable == nullptr) return false;
        pTable->SetClientUserItem(wChairID, pIClientUserItem);  // a chair beyond the table changes nothing
    }
    PostGameRoom(GAME_ROOM_TABLE_UPDATE, wTableID);
    return true;
}

bool CTableFrame::GetPlayFlag(WORD wTableID) {
    std::lock_guard lock(m_Mutex);
    TableData* pTable = TableAt(wTableID);
    return pTable != nullptr && pTable->GetPlayFlag();
}

bool CTableFrame::GetLockerFlag(WORD wTableID) {
    std::lock_guard lock(m_Mutex);
    TableData* pTable = TableAt(wTableID);
    return pTable != nullptr && pTable->GetLockerFlag();
}

void CTableFrame::SetTableStatus(WORD wTableID, bool bPlaying, bool bLocker) {
    {
        std::lock_guard lock(m_Mutex);
        TableData* pTable = TableAt(wTableID);
        if (pTable == nullptr) return;
        pTable->setTableStatus(bPlaying, bLocker);
    }
    PostGameRoom(GAME_ROOM_TABLE_UPDATE, wTableID);
}

void CTableFrame::SetTableStatus(bool bWaitDistribute) {
    std::lock_guard lock(m_Mutex);
    m_cbAllTableStatus = bWaitDistribute ? 1 : 0;
}

void CTableFrame::UpdateTableView(WORD wTableID) {
    PostGameRoom(GAME_ROOM_TABLE_UPDATE, wTableID);
}

ITableView* CTableFrame::GetTableViewItem(WORD wTableID) {
    std::lock_guard lock(m_Mutex);
    return TableAt(wTableID);
}

DWORD CTableFrame::GetServerRule() {
    std::lock_guard lock(m_Mutex);
    return m_dwServerRule;
}

bool CTableFrame::GetAllTableStatus() {
    std::lock_guard lock(m_Mutex);
    return m_cbAllTableStatus != 0;
}
