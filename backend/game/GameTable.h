// One table of a game server, as its handler sees it (ITableFrame): the private room it plays, the
// user on each chair, the game status, the hands played, and what the handler may do: send to
// chairs, start and conclude hands, write scores, set table timers and finish the room. Only the
// game server's own files include this; they reach the table's state directly under the lock.
#pragma once

#include <memory>
#include <vector>

#include "backend/game/GameServer.h"

namespace backend {

class CGameServer::CTable final : public ITableFrame {
public:
    CTable(CGameServer& server, WORD wTableID);

    bool bBound = false;
    bool bReleasePending = false;
    bool bStarted = false;
    BYTE cbGameStatus = GAME_STATUS_FREE;
    DWORD dwPlayedCount = 0;  // hands concluded in this room
    tagRoomInfo Room;
    // A member who stood up in a room under way: the chair, score and name wait for the return.
    struct tagReservedChair {
        DWORD dwUserID = 0;
        std::u16string strNickName;
        SCORE lScore = 0;
    };
    std::vector<DWORD> Chairs;  // user id per chair, 0 = empty
    std::vector<tagReservedChair> Reserved;
    std::unique_ptr<ITableHandler> pHandler;

    void Bind(const tagRoomInfo& room);
    void Unbind();
    ITableHandler& Handler() { return *pHandler; }
    // Chairs the room can use: its players, at most the table's chairs.
    WORD UsableChairs() const;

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
    void KeepHandReplay(WORD wHandNumber, std::span<const BYTE> replay) override;

private:
    bool SendTo(WORD wChairID, WORD wMainCmdID, WORD wSubCmdID, std::span<const BYTE> data);
    void SetPlayersStatus(BYTE cbStatus);

    CGameServer& m_server;
    WORD m_wTableID;
};

}  // namespace backend
