// Owns the copies of the listed kinds and servers and their display order.
#include "plaza/GameListData.h"

GameListData* GameListData::m_pGameListData = nullptr;

namespace {

// Position before the first element whose sort id is greater, so equal sort ids keep arrival order.
template <typename T>
INT InsertPosition(const CArrayTemplate<T*>& array, WORD wSortID) {
    for (INT i = 0; i < array.GetCount(); ++i)
        if (array[i]->wSortID > wSortID) return i;
    return array.GetCount();
}

}  // namespace

GameListData::GameListData() {
    if (m_pGameListData == nullptr) m_pGameListData = this;
}

GameListData::~GameListData() {
    if (m_pGameListData == this) m_pGameListData = nullptr;
}

bool GameListData::InsertGameKind(const tagGameKind& GameKind) {
    std::lock_guard lock(m_Mutex);
    auto [it, inserted] = m_GameKindMap.try_emplace(GameKind.wKindID, GameKind);
    if (!inserted) {
        const bool bMoved = it->second.wSortID != GameKind.wSortID;
        it->second = GameKind;
        if (!bMoved) return true;
        for (INT i = 0; i < m_GameKindArray.GetCount(); ++i) {
            if (m_GameKindArray[i] == &it->second) {
                m_GameKindArray.RemoveAt(i);
                break;
            }
        }
    }
    m_GameKindArray.InsertAt(InsertPosition(m_GameKindArray, GameKind.wSortID), &it->second);
    return true;
}

void GameListData::RemoveFromKindArray(WORD wKindID, const tagGameServer* pServer) {
    auto kind = m_KindServerMap.find(wKindID);
    if (kind == m_KindServerMap.end()) return;
    CGameServerArray& servers = kind->second;
    for (INT i = 0; i < servers.GetCount(); ++i) {
        if (servers[i] == pServer) {
            servers.RemoveAt(i);
            break;
        }
    }
    // An emptied kind keeps its (empty) array: a reader may hold a pointer to it.
}

bool GameListData::InsertGameServer(const tagGameServer& GameServer) {
    std::lock_guard lock(m_Mutex);
    auto [it, inserted] = m_GameServerMap.try_emplace(GameServer.wServerID, GameServer);
    if (!inserted) {
        m_dwAllOnLineCount += GameServer.dwOnLineCount - it->second.dwOnLineCount;
        const WORD wOldKindID = it->second.wKindID;
        const bool bMoved = wOldKindID != GameServer.wKindID || it->second.wSortID != GameServer.wSortID;
        it->second = GameServer;
        if (bMoved) {
            // Re-listed under another kind (or sort id): out of the old kind's list, into its new place.
            RemoveFromKindArray(wOldKindID, &it->second);
            CGameServerArray& servers = m_KindServerMap[GameServer.wKindID];
            servers.InsertAt(InsertPosition(servers, GameServer.wSortID), &it->second);
        }
        return false;
    }
    CGameServerArray& servers = m_KindServerMap[GameServer.wKindID];
    servers.InsertAt(InsertPosition(servers, GameServer.wSortID), &it->second);
    m_dwAllOnLineCount += GameServer.dwOnLineCount;
    return true;
}

void GameListData::SetKindOnLineCount(WORD wKindID, DWORD dwOnLineCount) {
    std::lock_guard lock(m_Mutex);
    if (tagGameKind* pKind = SearchGameKind(wKindID)) pKind->dwOnLineCount = dwOnLineCount;
}

void GameListData::SetServerOnLineCount(WORD wServerID, DWORD dwOnLineCount) {
    std::lock_guard lock(m_Mutex);
    tagGameServer* pServer = SearchGameServer(wServerID);
    if (pServer == nullptr) return;
    m_dwAllOnLineCount += dwOnLineCount - pServer->dwOnLineCount;
    pServer->dwOnLineCount = dwOnLineCount;
}

tagGameKind* GameListData::EmunGameKindItem(INT nIndex) {
    std::lock_guard lock(m_Mutex);
    if (nIndex < 0 || nIndex >= m_GameKindArray.GetCount()) return nullptr;
    return m_GameKindArray[nIndex];
}

tagGameServer* GameListData::EmunGameServerItem(WORD wKindID, INT nIndex) {
    std::lock_guard lock(m_Mutex);
    CGameServerArray* pServers = GetKindServerArray(wKindID);
    if (pServers == nullptr || nIndex < 0 || nIndex >= pServers->GetCount()) return nullptr;
    return (*pServers)[nIndex];
}

INT GameListData::GetKindServerCount(WORD wKindID) const {
    std::lock_guard lock(m_Mutex);
    auto it = m_KindServerMap.find(wKindID);
    return it == m_KindServerMap.end() ? 0 : it->second.GetCount();
}

GameListData::CGameServerArray* GameListData::GetKindServerArray(WORD wKindID) {
    std::lock_guard lock(m_Mutex);
    auto it = m_KindServerMap.find(wKindID);
    return it == m_KindServerMap.end() ? nullptr : &it->second;
}

tagGameKind* GameListData::SearchGameKind(WORD wKindID) {
    std::lock_guard lock(m_Mutex);
    auto it = m_GameKindMap.find(wKindID);
    return it == m_GameKindMap.end() ? nullptr : &it->second;
}

tagGameServer* GameListData::SearchGameServer(WORD wServerID) {
    std::lock_guard lock(m_Mutex);
    auto it = m_GameServerMap.find(wServerID);
    return it == m_GameServerMap.end() ? nullptr : &it->second;
}

DWORD GameListData::GetAllOnLineCount() const {
    std::lock_guard lock(m_Mutex);
    DWORD dwCount = 0;
    for (const auto& [id, kind] : m_GameKindMap)
        dwCount += kind.dwOnLineCount;
    return dwCount;
}

bool GameListData::CopyGameKind(WORD wKindID, tagGameKind& GameKind) const {
    std::lock_guard lock(m_Mutex);
    auto it = m_GameKindMap.find(wKindID);
    if (it == m_GameKindMap.end()) return false;
    GameKind = it->second;
    return true;
}

bool GameListData::CopyGameServer(WORD wServerID, tagGameServer& GameServer) const {
    std::lock_guard lock(m_Mutex);
    auto it = m_GameServerMap.find(wServerID);
    if (it == m_GameServerMap.end()) return false;
    GameServer = it->second;
    return true;
}

std::vector<tagGameKind> GameListData::CopyGameKinds() const {
    std::lock_guard lock(m_Mutex);
    std::vector<tagGameKind> kinds;
    for (INT i = 0; i < m_GameKindArray.GetCount(); ++i)
        kinds.push_back(*m_GameKindArray[i]);
    return kinds;
}

std::vector<tagGameServer> GameListData::CopyKindServers(WORD wKindID) const {
    std::lock_guard lock(m_Mutex);
    std::vector<tagGameServer> servers;
    auto it = m_KindServerMap.find(wKindID);
    if (it == m_KindServerMap.end()) return servers;
    for (INT i = 0; i < it->second.GetCount(); ++i)
        servers.push_back(*it->second[i]);
    return servers;
}
