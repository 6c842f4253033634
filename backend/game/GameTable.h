// One table of a game server, as its handler sees it (ITableFrame): the private room it plays, the
// user on each chair, the game status, the hands played, and what the handler may do: send to
// chairs, start and conclude hands, write scores, set table timers and finish the room. Only the
// game server's own files include this; they reach the table's state directly, holding its lock
// (CTableScope). Every handler call, and so every frame call, runs inside a scope of the table.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "backend/game/GameServer.h"

namespace backend {

class CGameServer::CTable final : public ITableFrame {
public:
    CTable(CGameServer& server, WORD wTableID, std::size_t nThread);

    // The table's lock and how deep its scopes go on the thread that holds it.
    std::recursive_mutex Mutex;
    int nScopeDepth = 0;

    // Bound and playing are read without the lock for the table list a log-on sends.
    std::atomic<bool> bBound{false};
    std::atomic<bool> bStarted{false};
    bool bReleasePending = false;
    BYTE cbGameStatus = GAME_STATUS_FREE;
    DWORD dwPlayedCount = 0;  // hands concluded in this room
    tagRoomInfo Room;
    // A member who stood up in a room under way: the chair, score and name wait for the return.
    struct tagReservedChair {
        DWORD dwUserID = 0;
        std::u16string strNickName;
        SCORE lScore = 0;
    };
    std::vector<UserPtr> Seated;  // the user on each chair, none = empty
    std::vector<tagReservedChair> Reserved;
    std::unique_ptr<ITableHandler> pHandler;
    // Its timers, and the earliest time the endpoint has been asked to run them.
    CTimerSchedule Timers;
    std::optional<CTimerSchedule::Clock::time_point> WakeAt;
    const std::size_t nThread;  // the io thread its timers run on

    void Bind(const tagRoomInfo& room);
    void Unbind();
    ITableHandler& Handler() { return *pHandler; }
    // Chairs the room can use: its players, at most the table's chairs.
    WORD UsableChairs() const;
    // The user id on a chair, 0 for an empty one.
    DWORD ChairUser(WORD wChairID) const;
    // The chair of the user, INVALID_CHAIR when the user does not sit here.
    WORD ChairOf(DWORD dwUserID) const;
    bool Sits(const tagServerUser& user) const;

    // ITableFrame
    WORD GetTableID() const override { return m_wTableID; }
    WORD GetChairCount() const override;
    const tagRoomInfo& GetRoomInfo() const override { return Room; }
    std::optional<tagTableUser> GetTableUser(WORD wChairID) const override;
    WORD GetSittingCount() const override;
    bool SendTableData(WORD wChairID, WORD wSubCmdID, std::span<const BYTE> data) override;
    bool SendFrameData(WORD wChairID, WORD wSubCmdID, std::span<const BYTE> data) override;
    void SendSeatRecords() override;
    bool SendGameStatus(WORD wChairID) override;
    bool SendGameScene(WORD wChairID, std::span<const BYTE> data) override;
    bool SendTableMessage(WORD wChairID, std::u16string_view text) override;
    BYTE GetGameStatus() const override { return cbGameStatus; }
    void SetGameStatus(BYTE cbStatus) override { cbGameStatus = cbStatus; }
    bool IsGameStarted() const override { return bStarted; }
    bool StartGame() override;
    bool ConcludeGame() override;
    bool WriteUserScore(WORD wChairID, SCORE lScore) override;
    void FinishRoom() override;
    void SetTableTimer(DWORD dwTimerID, DWORD dwElapseMs) override;
    void KillTableTimer(DWORD dwTimerID) override;
    DWORD GetPlayedCount() const override { return dwPlayedCount; }

private:
    bool SendTo(WORD wChairID, WORD wMainCmdID, WORD wSubCmdID, std::span<const BYTE> data);
    void SetPlayersStatus(BYTE cbStatus);

    CGameServer& m_server;
    WORD m_wTableID;
};

// Holds a table's lock for one operation on it (a packet, a timer, a public call); scopes nest on
// one thread. When the outermost ends, a room that finished meanwhile gives its table back: by
// then nothing of its handler runs any more. Sends made inside go out when it ends.
class CGameServer::CTableScope {
public:
    CTableScope(CGameServer& server, CTable& table);
    ~CTableScope();
    CTableScope(const CTableScope&) = delete;
    CTableScope& operator=(const CTableScope&) = delete;

private:
    CServerEndpoint::CSendBatch m_batch;  // destroyed last: written once the lock is let go
    CGameServer& m_server;
    CTable& m_table;
    std::unique_lock<std::recursive_mutex> m_lock;
};

}  // namespace backend
