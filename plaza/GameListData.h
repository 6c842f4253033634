// GameListData: the game kinds and servers the log-on server lists, sorted for display, with their
// online counts. Written on the receive threads of both plaza sockets (the log-on socket during a
// log-on conversation, and the plaza socket, which dispatches main command 2 too) and read on the
// user-interface thread, so every operation takes the list's lock. Records never move and are never
// freed while the list lives, so a pointer handed out stays valid, but a record may be overwritten
// in place: a reader on another thread than the writers' takes a copy (CopyGameServer and friends),
// or holds LockList() while it walks the list.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <vector>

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
    // Whether the server was new. A listed server is overwritten and the total corrected; listed again
    // under another kind or sort id, it moves to its place in that kind's list.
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
    DWORD GetServerOnLineTotal() const {
        std::lock_guard lock(m_Mutex);
        return m_dwAllOnLineCount;
    }

    void OnEventListFinish() {}
    void OnEventKindFinish(WORD) {}

    // Consistent copies for readers on another thread than the writers'; false (or empty) when the
    // record is not listed.
    bool CopyGameKind(WORD wKindID, tagGameKind& GameKind) const;
    bool CopyGameServer(WORD wServerID, tagGameServer& GameServer) const;
    std::vector<tagGameKind> CopyGameKinds() const;
    std::vector<tagGameServer> CopyKindServers(WORD wKindID) const;
    // Holds the writers off while a reader walks the list with the functions above.
    std::unique_lock<std::recursive_mutex> LockList() const { return std::unique_lock(m_Mutex); }

private:
    // The kind's ordered array without the server (lock held).
    void RemoveFromKindArray(WORD wKindID, const tagGameServer* pServer);

    mutable std::recursive_mutex m_Mutex;
    // Node-based maps keep every record at one address, so the ordered arrays can point into them.
    std::map<WORD, tagGameKind> m_GameKindMap;
    std::map<WORD, tagGameServer> m_GameServerMap;
    std::map<WORD, CGameServerArray> m_KindServerMap;
    CArrayTemplate<tagGameKind*> m_GameKindArray;
    DWORD m_dwAllOnLineCount = 0;
};
