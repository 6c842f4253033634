// CArenaRoom: one private room of a word-card game played by bot strategies in one process, through
// the kind's real table handler and the records a client receives. It is the handler's table frame
// (chairs, statuses, game status, timers, hands played, as the game server keeps them): what the
// handler sends to a chair goes to that chair's strategy, and what a strategy sends waits in one queue
// and reaches the handler in order, as a client's records would. Every hand's deck comes from the
// room's seed. It notes each hand's end as the round-end record tells it, and times each decision (a
// throw or an answer to an offer) a strategy takes.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "backend/game/BotStrategy.h"
#include "backend/game/TableHandler.h"

namespace arena {

using backend::BotStrategyFactory;

// One hand as the round end told it.
struct tagHandResult {
    WORD wBanker = INVALID_CHAIR;
    WORD wWinner = INVALID_CHAIR;  // INVALID_CHAIR: drawn
    WORD wFeeder = INVALID_CHAIR;  // who threw the winning card (pao given), INVALID_CHAIR none
    std::vector<int> Scores;       // per chair
    std::string strHuKind;         // the win's kind, "" for a draw
};

class CArenaRoom final : public backend::ITableFrame {
public:
    // Chair c plays strategies[c]. The room plays at most nHands hands (its rules say 9).
    CArenaRoom(WORD wKindID, std::uint64_t qwSeed, const std::vector<BotStrategyFactory>& strategies, DWORD dwHands);
    ~CArenaRoom() override;

    // Plays to the room's end; false with a reason when the table stalls.
    bool Play(std::string& strError);

    const std::vector<tagHandResult>& Hands() const { return m_hands; }
    // Microseconds each decision of the chair took.
    const std::vector<double>& DecisionMicros(WORD wChairID) const { return m_chairs[wChairID].Decisions; }
    std::uint64_t RefusedCount() const { return m_qwRefused; }

    // ITableFrame
    WORD GetTableID() const override { return 0; }
    WORD GetChairCount() const override { return static_cast<WORD>(m_chairs.size()); }
    const backend::tagRoomInfo& GetRoomInfo() const override { return m_room; }
    std::optional<backend::tagTableUser> GetTableUser(WORD wChairID) const override;
    WORD GetSittingCount() const override { return GetChairCount(); }
    bool SendTableData(WORD wChairID, WORD wSubCmdID, std::span<const BYTE> data) override;
    bool SendFrameData(WORD wChairID, WORD wSubCmdID, std::span<const BYTE> data) override;
    bool SendGameStatus(WORD wChairID) override;
    bool SendGameScene(WORD wChairID, std::span<const BYTE> data) override;
    bool SendTableMessage(WORD, std::u16string_view) override { return true; }
    BYTE GetGameStatus() const override { return m_cbGameStatus; }
    void SetGameStatus(BYTE cbGameStatus) override { m_cbGameStatus = cbGameStatus; }
    bool IsGameStarted() const override { return m_bStarted; }
    bool StartGame() override;
    bool ConcludeGame() override;
    bool WriteUserScore(WORD, SCORE) override { return true; }
    void FinishRoom() override { m_bFinished = true; }
    void SetTableTimer(DWORD dwTimerID, DWORD) override { m_timers.insert(dwTimerID); }
    void KillTableTimer(DWORD dwTimerID) override { m_timers.erase(dwTimerID); }
    DWORD GetPlayedCount() const override { return m_dwPlayed; }

private:
    class CSeat;
    struct tagQueued {
        WORD wChairID;
        backend::tagBotRecord record;
    };
    struct tagChair {
        std::unique_ptr<backend::IBotStrategy> pStrategy;
        std::unique_ptr<CSeat> pSeat;
        BYTE cbStatus = 0;
        std::vector<double> Decisions;
    };

    bool SendTo(WORD wChairID, WORD wMainCmdID, WORD wSubCmdID, std::span<const BYTE> data);
    void FromChair(WORD wChairID, const backend::tagBotRecord& record);
    void NoteHandEnd(std::span<const BYTE> data);

    WORD m_wKindID;
    backend::tagRoomInfo m_room;
    std::unique_ptr<backend::ITableHandler> m_pHandler;
    std::vector<tagChair> m_chairs;
    std::deque<tagQueued> m_queue;
    std::set<DWORD> m_timers;
    std::vector<tagHandResult> m_hands;
    BYTE m_cbGameStatus = 0;
    bool m_bStarted = false;
    bool m_bFinished = false;
    DWORD m_dwPlayed = 0;
    DWORD m_dwHands;
    WORD m_wBanker = INVALID_CHAIR;
    std::uint64_t m_qwRefused = 0;
};

// The seed of room r of a run seeded qwSeed: every room of a run its own deals, the same every run.
std::uint64_t RoomSeed(std::uint64_t qwSeed, std::uint64_t qwRoom);

}  // namespace arena
