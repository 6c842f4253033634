// The table handler of kind 316: one PaoHuZi room at one table. It starts a hand when all three are
// ready, plays it with CPaoHuZiHand and turns what happens into the game's records; it keeps the room
// (hands played, banker, totals and honours), answers the scene request of a player sitting down or
// coming back with the true state, relays quick chat and runs the dissolve vote (the room's own
// bookkeeping, refusals and vote are a CCardTableRoom); the seat records (USER_INFO) are the game
// server's own. Every client message is checked against the state: a refused one is logged, counted
// and never applied, and the hand goes on.
#pragma once

#include <cstdint>
#include <functional>
#include <random>
#include <vector>

#include "backend/game/CardTableRoom.h"
#include "backend/game/TableHandler.h"
#include "backend/game/paohuzi/PaoHuZiHand.h"

namespace backend::paohuzi {

using DeckShuffler = std::function<void(BYTE cbDeck[FULL_COUNT])>;

class CPaoHuZiTableHandler : public ITableHandler, private IPaoHuZiHandSink {
public:
    // Timer ids on the table frame.
    static constexpr DWORD TIMER_DISSOLVE = 1;  // the vote's time limit
    static constexpr DWORD TIMER_CONTINUE = 2;  // turns up for a chair that does not answer
    // How long the table waits for a chair's continue before turning up for it.
    static constexpr DWORD CONTINUE_ONLINE_MS = 20000;
    static constexpr DWORD CONTINUE_OFFLINE_MS = 500;

    // The shuffler deals the deck of every hand; empty: a fresh random shuffle.
    explicit CPaoHuZiTableHandler(const tagRoomInfo& room, DeckShuffler shuffler = {});

    void OnTableCreated(ITableFrame& frame) override;
    void OnUserSitDown(WORD wChairID) override;
    void OnUserStandUp(WORD wChairID) override;
    void OnUserOffline(WORD wChairID) override;
    void OnUserReconnect(WORD wChairID) override;
    void OnUserReady(WORD wChairID, std::span<const BYTE> data) override;
    void OnGameOption(WORD wChairID, bool bAllowLookon) override;
    bool OnFrameMessage(WORD wChairID, WORD wSubCmdID, std::span<const BYTE> data) override;
    bool OnGameMessage(WORD wChairID, WORD wSubCmdID, std::span<const BYTE> data) override;
    void OnTableTimer(DWORD dwTimerID) override;

    // Client messages refused so far.
    std::uint64_t GetRefusedCount() const { return m_table.GetRefusedCount(); }
    bool IsRoomOver() const { return m_bRoomOver; }
    const CPaoHuZiHand& GetHand() const { return m_hand; }
    const NS_PaoHuZ::CMD_S_TotalScore& GetTotals() const { return m_totals; }

    // The scene records as a chair would receive them now.
    NS_PaoHuZ::CMD_S_StatusFree MakeStatusFree() const;
    NS_PaoHuZ::CMD_S_StatusPlay MakeStatusPlay(WORD wChairID) const;

private:
    // IPaoHuZiHandSink: the hand's events as records.
    void OnDeal(WORD wBanker, const BYTE cbCards[GAME_PLAYER][MAX_COUNT]) override;
    void OnWeave(WORD wChair, BYTE cbWeaveKind, BYTE cbCard, BYTE cbFromHand) override;
    void OnChi(WORD wChair, BYTE cbCard, const tagChiTaken& taken) override;
    void OnOperateNotify(WORD wChair, WORD wProvider, BYTE cbCard, BYTE cbMask) override;
    void OnOutCardNotify(WORD wChair, bool bMayThrow) override;
    void OnOutCard(WORD wChair, BYTE cbCard) override;
    void OnSendCard(WORD wChair, BYTE cbCard, bool bShown) override;
    void OnHandEnd(const tagHandResult& result) override;

    bool IsPlaying() const;
    void StartHand();
    void SendDissolveResult(bool bDissolved);
    void OnDissolve(WORD wChairID, const NS_PaoHuZ::CMD_C_RoomDissolve& request);
    void CheckVote();
    bool Refuse(WORD wChairID, WORD wSubCmdID, const char* pszWhy) { return m_table.Refuse(wChairID, wSubCmdID, pszWhy); }
    void EndRoom();

    template <class T>
    void Broadcast(WORD wSubCmdID, const T& record) {
        m_pFrame->SendTableData(INVALID_CHAIR, wSubCmdID,
                                std::span(reinterpret_cast<const BYTE*>(&record), sizeof(T)));
    }
    template <class T>
    void SendTo(WORD wChairID, WORD wSubCmdID, const T& record) {
        m_pFrame->SendTableData(wChairID, wSubCmdID, std::span(reinterpret_cast<const BYTE*>(&record), sizeof(T)));
    }

    CCardTableRoom m_table;
    DeckShuffler m_shuffler;
    std::mt19937_64 m_rng;
    ITableFrame* m_pFrame = nullptr;
    CPaoHuZiHand m_hand;
    WORD m_wBanker = INVALID_CHAIR;  // of the hand being played or the next one
    bool m_bSameBanker = false;
    bool m_bRoomOver = false;
    NS_PaoHuZ::CMD_S_TotalScore m_totals{};
};

// The factory the game server uses for kind 316.
std::unique_ptr<ITableHandler> CreatePaoHuZiTableHandler(const tagRoomInfo& room);

}  // namespace backend::paohuzi
