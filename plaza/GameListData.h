// GameListData: the game kinds and servers the log-on server lists, sorted for display, with their
// online counts. Written on the log-on socket's receive thread during one log-on conversation and read
// on the user-interface thread only after that conversation has finished, so it takes no lock.
#pragma once

#include <map>
#include <memory>

#include "kernel/ArrayTemplate.h"
#include "plaza/GameListRecords.h"

class GameListData {
public:
    using CGameServerArray = CArrayTemplate<tagGameServer*>;

    // The first instance made; cleared when it is destroyed.
    static GameListData* m_pGameListData;

    GameListData();
    ~GameListData();
    GameListData(const GameListData&) = delete;
    GameListData& operator=(const GameListData&) = delete;

    // A listed kind is overwritten; a new one goes before the first kind of greater sort id.
    bool InsertGameKind(const tagGameKind& GameKind);
    // Whether the server was new. A listed server is overwritten and the total corrected.
    bool InsertGameServer(const tagGameServer& GameServer);

    void SetKindOnLineCount(WORD wKindID, DWORD dwOnLineCount);
    void SetServerOnLineCount(WORD wServerID, DWORD dwOnLineCount);

    tagGameKind* EmunGameKindItem(INT nIndex);
    tagGameServer* EmunGameServerItem(WORD wKindID, INT nIndex);
    INT GetKindServerCount(WORD wKindID) const;
    CGameServerArray* GetKindServerArray(WORD wKindID);
    tagGameKind* SearchGameKind(WORD wKindID);
    tagGameServer* SearchGameServer(WORD wServerID);

    // Sum of the kinds' online counts.
    DWORD GetAllOnLineCount() const;
    // Sum of the servers' online counts.
    DWORD GetServerOnLineTotal() const { return m_dwAllOnLineCount; }

    void OnEventListFinish() {}
    void OnEventKindFinish(WORD) {}

private:
    // Node-based maps keep every record at one address, so the ordered arrays can point into them.
    std::map<WORD, tagGameKind> m_GameKindMap;
    std::map<WORD, tagGameServer> m_GameServerMap;
    std::map<WORD, CGameServerArray> m_KindServerMap;
    CArrayTemplate<tagGameKind*> m_GameKindArray;
    DWORD m_dwAllOnLineCount = 0;
};
