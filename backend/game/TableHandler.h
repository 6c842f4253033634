// The game rules of one table sit behind ITableHandler: the game server seats the players of a
// private room at a table, keeps their statuses and passes them every frame (100) and game (200)
// command they send. A handler speaks back through the table's ITableFrame. One handler is made
// per table, by the factory that the game server was given for its kind.
//
// Every call into a handler, and every call it makes on its frame, runs with the game server's
// state lock held (on the endpoint's io thread, or on the thread of a public game-server call),
// so a handler needs no lock of its own for what it keeps.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "backend/game/WireRecord.h"
#include "backend/logon/RoomRegistry.h"
#include "kernel/KernelTypes.h"
#include "server/GameServerRecords.h"

namespace backend {

// Size of the game option record a client sends once its game view is ready.
inline constexpr std::size_t GAME_OPTION_SIZE = 9;

// Game status of a table that is not playing, and the one StartGame sets.
inline constexpr BYTE GAME_STATUS_FREE = 0;
inline constexpr BYTE GAME_STATUS_PLAY = 100;

// What a handler may know of the player on a chair.
struct tagTableUser {
    DWORD dwUserID = 0;
    DWORD dwGameID = 0;
    std::u16string strNickName;
    BYTE cbGender = 0;
    BYTE cbUserStatus = 0;
    SCORE lScore = 0;
    bool bOffline = false;  // seated, but the connection is gone
    bool bBot = false;      // a server-side bot (never offline)
};

class ITableFrame {
public:
    virtual ~ITableFrame() = default;

    virtual WORD GetTableID() const = 0;
    virtual WORD GetChairCount() const = 0;
    // The private room the table plays.
    virtual const tagRoomInfo& GetRoomInfo() const = 0;
    // The player on a chair; none for an empty chair.
    virtual std::optional<tagTableUser> GetTableUser(WORD wChairID) const = 0;
    // Players seated now (offline ones included).
    virtual WORD GetSittingCount() const = 0;

    // Game command (200, sub) to one chair, or to every seated player for INVALID_CHAIR. False when
    // nobody online received it.
    virtual bool SendTableData(WORD wChairID, WORD wSubCmdID, std::span<const BYTE> data = {}) = 0;
    // Frame command (100, sub), addressed the same way.
    virtual bool SendFrameData(WORD wChairID, WORD wSubCmdID, std::span<const BYTE> data = {}) = 0;
    // The seat records (game command 114) again to every seated player, with the ready byte of each
    // chair as its player's status is now. A frame that keeps no seat records has none to send.
    virtual void SendSeatRecords() {}
    // The game status record (100, 100) with the table's game status.
    virtual bool SendGameStatus(WORD wChairID) = 0;
    // The game scene (100, 101) with the handler's scene data.
    virtual bool SendGameScene(WORD wChairID, std::span<const BYTE> data) = 0;
    // An in-frame system message (100, 200) that the game view shows (type bit 0x0010 is added).
    virtual bool SendTableMessage(WORD wChairID, std::u16string_view text) = 0;

    virtual BYTE GetGameStatus() const = 0;
    virtual void SetGameStatus(BYTE cbGameStatus) = 0;
    virtual bool IsGameStarted() const = 0;
    // Puts every seated player into the playing status and marks the table playing; false when the
    // game runs already or nobody sits.
    virtual bool StartGame() = 0;
    // Ends the hand: players back to seated, the table no longer playing, game status free.
    virtual bool ConcludeGame() = 0;
    // Changes a player's score and tells the table.
    virtual bool WriteUserScore(WORD wChairID, SCORE lScore) = 0;
    // The room is over: marked finished in the registry, every player stands up and the table is
    // freed after the current handler call returns. A room that ends before any hand was concluded
    // gives the owner's room cards back.
    virtual void FinishRoom() = 0;

    // One-shot table timer: OnTableTimer(dwTimerID) runs once dwElapseMs have passed, under the
    // game server's state lock. Setting an id again restarts it; timers die with the table.
    virtual void SetTableTimer(DWORD dwTimerID, DWORD dwElapseMs) = 0;
    virtual void KillTableTimer(DWORD dwTimerID) = 0;
    // Hands concluded (ConcludeGame) so far in this room.
    virtual DWORD GetPlayedCount() const = 0;
};

class ITableHandler {
public:
    virtual ~ITableHandler() = default;

    // The table is bound to a room; the frame lives as long as the handler.
    virtual void OnTableCreated(ITableFrame& frame) = 0;
    // A player took a chair (first time, or again after standing up).
    virtual void OnUserSitDown(WORD wChairID) = 0;
    // A player left the table (only while no game runs).
    virtual void OnUserStandUp(WORD wChairID) = 0;
    // A seated player's connection is gone; the chair stays theirs.
    virtual void OnUserOffline(WORD wChairID) = 0;
    // A seated player logged on again and is back at the chair.
    virtual void OnUserReconnect(WORD wChairID) = 0;
    // A player's status went to ready (the frame has told the table already).
    virtual void OnUserReady(WORD wChairID, std::span<const BYTE> data) = 0;
    // The player's game view is ready and asks for the game status and the scene.
    virtual void OnGameOption(WORD wChairID, bool bAllowLookon) = 0;
    // Frame commands other than the game option and ready; false for a record the handler refuses.
    virtual bool OnFrameMessage(WORD wChairID, WORD wSubCmdID, std::span<const BYTE> data) = 0;
    // Game commands (200, sub); false for a record the handler refuses.
    virtual bool OnGameMessage(WORD wChairID, WORD wSubCmdID, std::span<const BYTE> data) = 0;
    // A timer set with ITableFrame::SetTableTimer expired.
    virtual void OnTableTimer(DWORD /*dwTimerID*/) {}
};

using TableHandlerFactory = std::function<std::unique_ptr<ITableHandler>(const tagRoomInfo& room)>;

// A handler with no game in it: it answers the scene request with the table's game status and an
// empty scene, and refuses game commands.
class CDefaultTableHandler : public ITableHandler {
public:
    void OnTableCreated(ITableFrame& frame) override { m_pFrame = &frame; }
    void OnUserSitDown(WORD) override {}
    void OnUserStandUp(WORD) override {}
    void OnUserOffline(WORD) override {}
    void OnUserReconnect(WORD) override {}
    void OnUserReady(WORD, std::span<const BYTE>) override {}
    void OnGameOption(WORD wChairID, bool bAllowLookon) override;
    bool OnFrameMessage(WORD, WORD, std::span<const BYTE>) override { return false; }
    bool OnGameMessage(WORD, WORD, std::span<const BYTE>) override { return false; }

protected:
    ITableFrame* m_pFrame = nullptr;
};

// The handler factory of a game kind: the kind's own rules where they exist, else the default.
TableHandlerFactory TableHandlerFactoryOfKind(WORD wKindID);

}  // namespace backend
