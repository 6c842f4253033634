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
    auto [it, inserted] = m_GameKindMap.try_emplace(GameKind.wKindID, GameKind);
    if (!inserted) {
        it->second = GameKind;
        return true;
    }
    m_GameKindArray.InsertAt(InsertPosition(m_GameKindArray, GameKind.wSortID), &it->second);
    return true;
}

bool GameListData::InsertGameServer(const tagGameServer& GameServer) {
    auto [it, inserted] = m_GameServerMap.try_emplace(GameServer.wServerID, GameServer);
    if (!inserted) {
        m_dwAllOnLineCount += GameServer.dwOnLineCount - it->second.dwOnLineCount;
        it->second = GameServer;
        return false;
    }
    CGameServerArray& servers = m_KindServerMap[GameServer.wKindID];
    servers.InsertAt(InsertPosition(servers, GameServer.wSortID), &it->second);
    m_dwAllOnLineCount += GameServer.dwOnLineCount;
    return true;
}

void GameListData::SetKindOnLineCount(WORD wKindID, DWORD dwOnLineCount) {
    if (tagGameKind* pKind = SearchGameKind(wKindID)) pKind->dwOnLineCount = dwOnLineCount;
}

void GameListData::SetServerOnLineCount(WORD wServerID, DWORD dwOnLineCount) {
    tagGameServer* pServer = SearchGameServer(wServerID);
    if (pServer == nullptr) return;
    m_dwAllOnLineCount += dwOnLineCount - pServer->dwOnLineCount;
    pServer->dwOnLineCount = dwOnLineCount;
}

tagGameKind* GameListData::EmunGameKindItem(INT nIndex) {
    if (nIndex < 0 || nIndex >= m_GameKindArray.GetCount()) return nullptr;
    return m_GameKindArray[nIndex];
}

tagGameServer* GameListData::EmunGameServerItem(WORD wKindID, INT nIndex) {
    CGameServerArray* pServers = GetKindServerArray(wKindID);
    if (pServers == nullptr || nIndex < 0 || nIndex >= pServers->GetCount()) return nullptr;
    return (*pServers)[nIndex];
}

INT GameListData::GetKindServerCount(WORD wKindID) const {
    auto it = m_KindServerMap.find(wKindID);
    return it == m_KindServerMap.end() ? 0 : it->second.GetCount();
}

GameListData::CGameServerArray* GameListData::GetKindServerArray(WORD wKindID) {
    auto it = m_KindServerMap.find(wKindID);
    return it == m_KindServerMap.end() ? nullptr : &it->second;
}

tagGameKind* GameListData::SearchGameKind(WORD wKindID) {
    auto it = m_GameKindMap.find(wKindID);
    return it == m_GameKindMap.end() ? nullptr : &it->second;
}

tagGameServer* GameListData::SearchGameServer(WORD wServerID) {
    auto it = m_GameServerMap.find(wServerID);
    return it == m_GameServerMap.end() ? nullptr : &it->second;
}

DWORD GameListData::GetAllOnLineCount() const {
    DWORD dwCount = 0;
    for (const auto& [id, kind] : m_GameKindMap)
        dwCount += kind.dwOnLineCount;
    return dwCount;
}
