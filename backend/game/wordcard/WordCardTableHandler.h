// CWordCardTableHandler: one private room of a word-card game at one table, whatever the game. It
// starts a hand when every chair is ready, plays it with the game's hand (CWordCardHand) and turns what
// the hand tells into the game's records; it keeps the room (hands played, banker, totals and honours),
// answers the scene request of a player sitting down or coming back with the true state, turns up for
// a chair that does not, relays quick chat and runs the dissolve vote (the room's own bookkeeping,
// refusals and vote are a CCardTableRoom). Every client message is checked against the state: a
// refused one is logged, counted and never applied, and the hand goes on. The seat records
// (USER_INFO) are the game server's own.
//
// Each game's handler derives from it (CRTP: CPaoHuZiTableHandler, CPengHuZiTableHandler) and writes
// only what its records hold of its own: the weave records (OnWeave), what a round end reports
// (FillGameEnd) and is worth (RoundScores), the log lines of a hand (LogHandStart, LogHandEnd, with
// the game's name in the format, as the lines are written for every hand); it may add to the
// playing scene (MakeStatusPlay), say more after a round end (AfterGameEnd) and read the operation
// record its own way (OnOperateCard). Every record the table sends leaves through SendRecord (game
// records) or SendScene (the scene of the moment): the one place to listen for all a hand said.
//
// It is called under the game server's state lock like every handler (see TableHandler.h).
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <span>

#include "backend/game/CardTableRoom.h"
#include "backend/game/TableHandler.h"
#include "backend/game/WireRecord.h"
#include "backend/game/wordcard/WordCardCodes.h"
#include "backend/game/wordcard/WordCardHand.h"
#include "backend/game/wordcard/WordCardScore.h"
#include "kernel/LvLog.h"

namespace backend::wordcard {

// The vote takes the dissolve actions as the records carry them.
static_assert(DISSOLVE_APPLY == DISSOLVE_ACTION_APPLY && DISSOLVE_AGREE == DISSOLVE_ACTION_AGREE &&
              DISSOLVE_REFUSE == DISSOLVE_ACTION_REFUSE);

// Deals the deck of a hand.
using DeckShuffler = std::function<void(BYTE cbDeck[FULL_COUNT])>;

template <class Derived, class Game, class Hand>
class CWordCardTableHandler : public ITableHandler, private Hand::Sink {
public:
    static constexpr WORD GAME_PLAYER = Game::GAME_PLAYER;
    using INT32 = std::int32_t;
    using Scores = std::array<INT32, GAME_PLAYER>;
    using tagHandResult = typename Hand::Result;

    // Timer ids on the table frame.
    static constexpr DWORD TIMER_DISSOLVE = 1;  // the vote's time limit
    static constexpr DWORD TIMER_CONTINUE = 2;  // turns up for a chair that does not answer
    // How long the table waits for a chair's continue before turning up for it.
    static constexpr DWORD CONTINUE_ONLINE_MS = 20000;
    static constexpr DWORD CONTINUE_OFFLINE_MS = 500;
    static constexpr INT32 BASE_SCORE = 1;

    // The shuffler deals the deck of every hand; empty: a fresh random shuffle.
    explicit CWordCardTableHandler(const tagRoomInfo& room, DeckShuffler shuffler = {})
        : m_table(room, Game::NAME, GAME_PLAYER, TIMER_DISSOLVE),
          m_shuffler(std::move(shuffler)),
          m_rng(std::random_device{}()),
          m_hand(static_cast<typename Hand::Sink&>(*this)) {}

    void OnTableCreated(ITableFrame& frame) override {
        m_pFrame = &frame;
        m_table.Bind(frame);
    }
    // The seat records (USER_INFO) are the game server's: it sends them, with names, faces and addresses,
    // whenever somebody sits down or stands up and to a game view that comes up, so the table adds none.
    void OnUserSitDown(WORD) override {}
    void OnUserStandUp(WORD) override {}
    void OnUserReconnect(WORD) override {}
    void OnUserOffline(WORD wChairID) override;
    void OnUserReady(WORD wChairID, std::span<const BYTE> data) override;
    void OnGameOption(WORD wChairID, bool bAllowLookon) override;
    // The frame's own commands (option, ready) never reach here; others are none of ours.
    bool OnFrameMessage(WORD, WORD, std::span<const BYTE>) override { return false; }
    bool OnGameMessage(WORD wChairID, WORD wSubCmdID, std::span<const BYTE> data) override;
    void OnTableTimer(DWORD dwTimerID) override;

    // Client messages refused so far.
    std::uint64_t GetRefusedCount() const { return m_table.GetRefusedCount(); }
    bool IsRoomOver() const { return m_bRoomOver; }
    const Hand& GetHand() const { return m_hand; }
    const typename Game::CMD_S_TotalScore& GetTotals() const { return m_totals; }

    // The scene records as a chair would receive them now.
    typename Game::CMD_S_StatusFree MakeStatusFree() const;
    typename Game::CMD_S_StatusPlay MakeStatusPlay(WORD wChairID) const;

protected:
    // ---- what a game's handler may hide ----
    void AfterGameEnd() {}
    bool OnOperateCard(WORD wChairID, std::span<const BYTE> data) {
        typename Game::CMD_C_OperateCard request{};
        if (!DecodeRecord(data, request)) return Refuse(wChairID, C_OPERATE_CARD, "wrong size");
        return AnswerOffer(wChairID, request);
    }

    // The chair's answer to the card offered to it.
    bool AnswerOffer(WORD wChairID, const typename Game::CMD_C_OperateCard& request);
    bool Refuse(WORD wChairID, WORD wSubCmdID, const char* pszWhy) {
        return m_table.Refuse(wChairID, wSubCmdID, pszWhy);
    }
    template <class T>
    void SendRecord(WORD wChairID, WORD wSubCmdID, const T& record) {
        m_pFrame->SendTableData(wChairID, wSubCmdID, RecordBytes(record));
    }
    template <class T>
    void SendScene(WORD wChairID, const T& scene) {
        m_pFrame->SendGameScene(wChairID, RecordBytes(scene));
    }

    // The hand's events as records (OnWeave and the game's own events are the derived handler's).
    void OnDeal(WORD wBanker, const BYTE cbCards[GAME_PLAYER][Game::MAX_COUNT]) override;
    void OnChi(WORD wChair, BYTE cbCard, const tagChiTaken& taken) override;
    void OnOperateNotify(WORD wChair, WORD wProvider, BYTE cbCard, BYTE cbMask) override;
    void OnOutCardNotify(WORD wChair, bool bMayThrow) override;
    void OnOutCard(WORD wChair, BYTE cbCard) override;
    void OnSendCard(WORD wChair, BYTE cbCard, bool bShown) override;
    void OnHandEnd(const tagHandResult& result) override;

    CCardTableRoom m_table;
    DeckShuffler m_shuffler;
    std::mt19937_64 m_rng;
    ITableFrame* m_pFrame = nullptr;
    Hand m_hand;
    WORD m_wBanker = INVALID_CHAIR;  // of the hand being played or the next one
    bool m_bSameBanker = false;
    bool m_bRoomOver = false;
    typename Game::CMD_S_TotalScore m_totals{};

private:
    Derived& Self() { return static_cast<Derived&>(*this); }
    const Derived& Self() const { return static_cast<const Derived&>(*this); }

    void StartHand();
    void EndRoom();
    bool OnRoomDissolve(WORD wChairID, std::span<const BYTE> data);
    void SendDissolveResult(bool bDissolved);
    void CheckVote();
    // "a b c" of the per-chair values, for a log line.
    static void ListOf(const INT32* pValues, char* pszText, std::size_t nSize);
};

// ---- seats and scenes -----------------------------------------------------------------------------

template <class D, class G, class H>
void CWordCardTableHandler<D, G, H>::OnUserOffline(WORD wChairID) {
    // The hand waits for a dropped player's throws and answers; only the turn-up, which needs no
    // decision, goes on without him.
    if (m_hand.GetPhase() == H::Phase::WaitContinue && m_hand.GetCurrentUser() == wChairID)
        m_pFrame->SetTableTimer(TIMER_CONTINUE, CONTINUE_OFFLINE_MS);
}

template <class D, class G, class H>
typename G::CMD_S_StatusFree CWordCardTableHandler<D, G, H>::MakeStatusFree() const {
    typename G::CMD_S_StatusFree s{};
    s.lBaseScore = BASE_SCORE;
    s.wBankerUser = m_wBanker == INVALID_CHAIR ? m_table.OwnerChair() : m_wBanker;
    s.cbRoomOwner = static_cast<BYTE>(m_table.OwnerChair());
    s.nRoomNumber = static_cast<INT32>(m_table.Room().dwRoomNumber);
    s.nRoundCount = static_cast<INT32>(m_table.Room().Rules.dwGameCount);
    s.nPlayedCount = m_pFrame ? static_cast<INT32>(m_pFrame->GetPlayedCount()) : 0;
    s.nRule = static_cast<INT32>(m_table.Room().Rules.dwRule);
    s.cbDissolveInProgress = m_table.Vote().InProgress() ? 1 : 0;
    for (WORD c = 0; c < GAME_PLAYER; ++c)
        s.cbDissolveState[c] = m_table.Vote().InProgress() ? m_table.Vote().GetState(c) : 0;
    s.nDissolveSecondsLeft = m_table.Vote().GetSecondsLeft(CCardTableRoom::NowMs());
    return s;
}

template <class D, class G, class H>
typename G::CMD_S_StatusPlay CWordCardTableHandler<D, G, H>::MakeStatusPlay(WORD wChairID) const {
    const typename G::CMD_S_StatusFree free = MakeStatusFree();
    typename G::CMD_S_StatusPlay s{};
    s.cbRoomOwner = free.cbRoomOwner;
    s.nRoomNumber = free.nRoomNumber;
    s.nRoundCount = free.nRoundCount;
    s.nPlayedCount = free.nPlayedCount;
    s.nRule = free.nRule;
    s.cbDissolveInProgress = free.cbDissolveInProgress;
    std::memcpy(s.cbDissolveState, free.cbDissolveState, sizeof(s.cbDissolveState));
    s.nDissolveSecondsLeft = free.nDissolveSecondsLeft;
    s.lBaseScore = BASE_SCORE;
    s.wBankerUser = m_hand.GetBanker();
    s.wCurrentUser = m_hand.GetCurrentUser();
    s.cbSameBanker = m_bSameBanker ? 1 : 0;
    s.cbMayOutCard = m_hand.GetPhase() == H::Phase::WaitThrow ? 1 : 0;
    const bool bDeciding = m_hand.GetPhase() == H::Phase::WaitOperate;
    s.wShowCardUser = bDeciding ? m_hand.GetShowUser() : INVALID_CHAIR;
    s.cbShowCard = bDeciding ? m_hand.GetShowCard() : 0;
    s.cbLeftCardCount = m_hand.GetLeftCount();
    if (wChairID < GAME_PLAYER)
        std::memcpy(s.cbCardIndex, m_hand.GetHandIndex(wChairID), sizeof(s.cbCardIndex));
    for (WORD c = 0; c < GAME_PLAYER; ++c) {
        s.cbWeaveCount[c] = std::min(m_hand.GetWeaveCount(c), G::MAX_WEAVE);
        std::memcpy(s.WeaveItemArray[c], m_hand.GetWeaves(c),
                    s.cbWeaveCount[c] * sizeof(typename G::tagWeaveItem));
        // The table shows so many discards a chair; later ones are kept by the hand but not listed.
        std::memcpy(s.cbDiscardCard[c], m_hand.GetDiscards(c),
                    std::min(m_hand.GetDiscardCount(c), G::MAX_DISCARD));
    }
    if (wChairID < GAME_PLAYER) {
        s.cbUserAction = m_hand.GetOfferMask(wChairID);
        s.cbResponse = s.cbUserAction != 0 && m_hand.HasAnswered(wChairID) ? 1 : 0;
    }
    return s;
}

template <class D, class G, class H>
void CWordCardTableHandler<D, G, H>::OnGameOption(WORD wChairID, bool) {
    if (m_pFrame == nullptr) return;
    m_pFrame->SendGameStatus(wChairID);
    if (m_hand.IsPlaying())
        SendScene(wChairID, Self().MakeStatusPlay(wChairID));
    else
        SendScene(wChairID, MakeStatusFree());
}

// ---- the room: ready, hands, the end --------------------------------------------------------------

template <class D, class G, class H>
void CWordCardTableHandler<D, G, H>::OnUserReady(WORD, std::span<const BYTE>) {
    if (m_pFrame == nullptr || m_bRoomOver || m_hand.IsPlaying() || m_pFrame->IsGameStarted()) return;
    // Where the seat records carry the ready mark, the table hears of it before the deal (which takes
    // the marks away).
    if constexpr (D::SEAT_RECORDS_SHOW_READY) m_pFrame->SendSeatRecords();
    if (m_table.EveryoneReady()) StartHand();
}

template <class D, class G, class H>
void CWordCardTableHandler<D, G, H>::StartHand() {
    if (!m_pFrame->StartGame()) return;
    if (m_wBanker == INVALID_CHAIR) m_wBanker = m_table.OwnerChair();
    ++m_totals.cbBankerCount[m_wBanker];
    BYTE cbDeck[FULL_COUNT];
    if (m_shuffler) {
        m_shuffler(cbDeck);
    } else {
        std::copy(G::CardLogic::m_cbCardDataArray, G::CardLogic::m_cbCardDataArray + FULL_COUNT, cbDeck);
        std::shuffle(cbDeck, cbDeck + FULL_COUNT, m_rng);
    }
    Self().LogHandStart();
    m_hand.Start(m_wBanker, cbDeck);
}

template <class D, class G, class H>
void CWordCardTableHandler<D, G, H>::OnHandEnd(const tagHandResult& r) {
    m_pFrame->KillTableTimer(TIMER_CONTINUE);
    const bool bWon = r.wWinUser < GAME_PLAYER;
    // Only a thrown card is provided by another chair; its thrower pays for everybody.
    const WORD wFeeder =
        bWon && !r.bSelfDrawn && r.Source == CardSource::Thrown ? r.wProvideUser : INVALID_CHAIR;
    const Scores scores = bWon ? Self().RoundScores(r, wFeeder) : Scores{};

    typename G::CMD_S_GameEnd end{};
    end.wWinUser = bWon ? r.wWinUser : INVALID_CHAIR;
    end.wProvideUser = bWon ? r.wProvideUser : INVALID_CHAIR;
    Self().FillGameEnd(end, r, wFeeder);
    if (bWon) {
        ++m_totals.nHuCount[r.wWinUser];
        if (r.bSelfDrawn) ++m_totals.nZiMoCount[r.wWinUser];
        if (wFeeder != INVALID_CHAIR) ++m_totals.nDianPaoCount[wFeeder];
    }
    for (WORD c = 0; c < GAME_PLAYER; ++c) {
        end.lGameScore[c] = scores[c];
        m_totals.lTotalScore[c] += scores[c];
        // The totals are a packed record: compared by value, never through a reference to the field.
        m_totals.lBestScore[c] = std::max(INT32{m_totals.lBestScore[c]}, scores[c]);
        m_pFrame->WriteUserScore(c, m_totals.lTotalScore[c]);
    }
    SendRecord(INVALID_CHAIR, GAME_END, end);
    Self().AfterGameEnd();

    const WORD wNext =
        NextBanker<GAME_PLAYER>(static_cast<INT32>(m_table.Room().Rules.dwRule), m_wBanker, end.wWinUser);
    m_bSameBanker = wNext == m_wBanker;
    m_wBanker = wNext;
    m_pFrame->ConcludeGame();
    Self().LogHandEnd(end, r, scores);
    if (m_pFrame->GetPlayedCount() >= m_table.Room().Rules.dwGameCount) EndRoom();
}

template <class D, class G, class H>
void CWordCardTableHandler<D, G, H>::EndRoom() {
    if (m_bRoomOver) return;
    m_bRoomOver = true;
    m_table.EndVote();
    m_pFrame->KillTableTimer(TIMER_CONTINUE);
    SendRecord(INVALID_CHAIR, TOTAL_SCORE, m_totals);
    INT32 lTotals[GAME_PLAYER];
    std::memcpy(lTotals, m_totals.lTotalScore, sizeof(lTotals));
    char szTotals[64];
    ListOf(lTotals, szTotals, sizeof(szTotals));
    LvLog("qlog: %s room %u: over after %u hand(s), totals %s", G::NAME, m_table.Room().dwRoomNumber,
          m_pFrame->GetPlayedCount(), szTotals);
    m_pFrame->FinishRoom();
}

template <class D, class G, class H>
void CWordCardTableHandler<D, G, H>::ListOf(const INT32* pValues, char* pszText, std::size_t nSize) {
    std::size_t nAt = 0;
    for (WORD c = 0; c < GAME_PLAYER && nAt < nSize; ++c) {
        const int n = std::snprintf(pszText + nAt, nSize - nAt, c == 0 ? "%d" : " %d", pValues[c]);
        if (n < 0) break;
        nAt += static_cast<std::size_t>(n);
    }
}

// ---- the hand's events as records -----------------------------------------------------------------

template <class D, class G, class H>
void CWordCardTableHandler<D, G, H>::OnDeal(WORD wBanker, const BYTE cbCards[GAME_PLAYER][G::MAX_COUNT]) {
    for (WORD c = 0; c < GAME_PLAYER; ++c) {
        typename G::CMD_S_GameStart start{};
        start.wBankerUser = wBanker;
        start.wCurrentUser = wBanker;
        std::memcpy(start.cbCardData, cbCards[c], sizeof(start.cbCardData));
        SendRecord(c, GAME_START, start);
    }
}

template <class D, class G, class H>
void CWordCardTableHandler<D, G, H>::OnChi(WORD wChair, BYTE cbCard, const tagChiTaken& taken) {
    typename G::CMD_S_UserChiCard record{};
    static_assert(sizeof(taken.cbRows) <= sizeof(record.cbCardData));
    record.wActionUser = wChair;
    record.cbActionCard = cbCard;
    record.cbResultCount = taken.cbRowCount;
    std::memcpy(record.cbCardData, taken.cbRows, sizeof(taken.cbRows));
    SendRecord(INVALID_CHAIR, USER_CHI_CARD, record);
}

template <class D, class G, class H>
void CWordCardTableHandler<D, G, H>::OnOperateNotify(WORD wChair, WORD wProvider, BYTE cbCard, BYTE cbMask) {
    typename G::CMD_S_OperateNotify record{};
    record.wResumeUser = wProvider;
    record.cbActionCard = cbCard;
    record.cbOperateCode = cbMask;
    SendRecord(wChair, OPERATE_NOTIFY, record);
}

template <class D, class G, class H>
void CWordCardTableHandler<D, G, H>::OnOutCardNotify(WORD wChair, bool bMayThrow) {
    typename G::CMD_S_OutCardNotify record{};
    record.bOutCard = bMayThrow ? 1 : 0;
    record.wCurrentUser = wChair;
    SendRecord(INVALID_CHAIR, OUT_CARD_NOTIFY, record);
    if (bMayThrow) return;
    const auto user = m_pFrame->GetTableUser(wChair);
    const bool bAway = !user || user->bOffline;
    m_pFrame->SetTableTimer(TIMER_CONTINUE, bAway ? CONTINUE_OFFLINE_MS : CONTINUE_ONLINE_MS);
}

template <class D, class G, class H>
void CWordCardTableHandler<D, G, H>::OnOutCard(WORD wChair, BYTE cbCard) {
    typename G::CMD_S_OutCard record{};
    record.wOutCardUser = wChair;
    record.cbOutCardData = cbCard;
    SendRecord(INVALID_CHAIR, OUT_CARD, record);
}

template <class D, class G, class H>
void CWordCardTableHandler<D, G, H>::OnSendCard(WORD wChair, BYTE cbCard, bool bShown) {
    typename G::CMD_S_SendCard record{};
    record.cbCardData = cbCard;
    record.wAttachUser = wChair;
    record.cbShowCard = bShown ? 1 : 0;
    SendRecord(INVALID_CHAIR, SEND_CARD, record);
}

// ---- client messages ------------------------------------------------------------------------------

template <class D, class G, class H>
bool CWordCardTableHandler<D, G, H>::OnGameMessage(WORD wChairID, WORD wSubCmdID,
                                                   std::span<const BYTE> data) {
    if (m_pFrame == nullptr || wChairID >= GAME_PLAYER) return Refuse(wChairID, wSubCmdID, "no chair");
    switch (wSubCmdID) {
        case C_OUT_CARD: {
            typename G::CMD_C_OutCard request{};
            if (!DecodeRecord(data, request)) return Refuse(wChairID, wSubCmdID, "wrong size");
            if (m_bRoomOver || !m_hand.IsPlaying()) return Refuse(wChairID, wSubCmdID, "no hand is played");
            const char* pszWhy = m_hand.OutCard(wChairID, request.cbCardData);
            return pszWhy == nullptr || Refuse(wChairID, wSubCmdID, pszWhy);
        }
        case C_OPERATE_CARD:
            return Self().OnOperateCard(wChairID, data);
        case C_CONTINUE_CARD: {
            if (!data.empty()) return Refuse(wChairID, wSubCmdID, "wrong size");
            if (m_bRoomOver || !m_hand.IsPlaying()) return Refuse(wChairID, wSubCmdID, "no hand is played");
            const char* pszWhy = m_hand.Continue(wChairID);
            return pszWhy == nullptr || Refuse(wChairID, wSubCmdID, pszWhy);
        }
        case C_ROOM_DISSOLVE:
            return OnRoomDissolve(wChairID, data);
        case C_USER_CHAT: {
            typename G::CMD_UserChat chat{};
            if (!DecodeRecord(data, chat)) return Refuse(wChairID, wSubCmdID, "wrong size");
            chat.wChairID = wChairID;  // the sender is who the table says it is
            SendRecord(INVALID_CHAIR, USER_CHAT, chat);
            return true;
        }
        default:
            return Refuse(wChairID, wSubCmdID, "unknown command");
    }
}

template <class D, class G, class H>
bool CWordCardTableHandler<D, G, H>::AnswerOffer(WORD wChairID,
                                                 const typename G::CMD_C_OperateCard& request) {
    if (m_bRoomOver || !m_hand.IsPlaying()) return Refuse(wChairID, C_OPERATE_CARD, "no hand is played");
    const tagChiChoice choice{{request.cbChiKind, request.cbBiKind1, request.cbBiKind2}};
    const char* pszWhy = m_hand.Operate(wChairID, request.cbOperateCode, choice);
    return pszWhy == nullptr || Refuse(wChairID, C_OPERATE_CARD, pszWhy);
}

// ---- the dissolve vote ----------------------------------------------------------------------------

template <class D, class G, class H>
bool CWordCardTableHandler<D, G, H>::OnRoomDissolve(WORD wChairID, std::span<const BYTE> data) {
    typename G::CMD_C_RoomDissolve request{};
    if (!DecodeRecord(data, request)) return Refuse(wChairID, C_ROOM_DISSOLVE, "wrong size");
    if (request.wChairID != wChairID) return Refuse(wChairID, C_ROOM_DISSOLVE, "dissolve for another chair");
    if (m_bRoomOver) return Refuse(wChairID, C_ROOM_DISSOLVE, "the room is over");
    if (const char* pszWhy = m_table.OnDissolveAction(wChairID, request.cbAction))
        return Refuse(wChairID, C_ROOM_DISSOLVE, pszWhy);
    CheckVote();
    return true;
}

template <class D, class G, class H>
void CWordCardTableHandler<D, G, H>::SendDissolveResult(bool bDissolved) {
    typename G::CMD_S_DissolveResult record{};
    record.wApplyUser = m_table.Vote().GetApplicant();
    record.cbDissolved = bDissolved ? 1 : 0;
    record.cbInProgress = m_table.Vote().InProgress() ? 1 : 0;
    for (WORD c = 0; c < GAME_PLAYER; ++c)
        record.cbState[c] = m_table.Vote().GetState(c);
    record.nSecondsLeft = m_table.Vote().GetSecondsLeft(CCardTableRoom::NowMs());
    SendRecord(INVALID_CHAIR, DISSOLVE_RESULT, record);
}

template <class D, class G, class H>
void CWordCardTableHandler<D, G, H>::CheckVote() {
    switch (m_table.CheckVote()) {
        case DissolveOutcome::Dissolved:
            SendDissolveResult(true);
            // A hand in progress is not counted; the room ends with the totals so far.
            EndRoom();
            return;
        case DissolveOutcome::Refused:
        case DissolveOutcome::Pending:
            SendDissolveResult(false);
            return;
        case DissolveOutcome::None:
            return;
    }
}

template <class D, class G, class H>
void CWordCardTableHandler<D, G, H>::OnTableTimer(DWORD dwTimerID) {
    if (m_pFrame == nullptr || m_bRoomOver) return;
    if (dwTimerID == TIMER_DISSOLVE) {
        if (m_table.DissolveTimeUp()) CheckVote();
    } else if (dwTimerID == TIMER_CONTINUE) {
        if (m_hand.GetPhase() != H::Phase::WaitContinue) return;
        const WORD wChair = m_hand.GetCurrentUser();
        LvLog("qlog: %s room %u: turning up for chair %u", G::NAME, m_table.Room().dwRoomNumber, wChair);
        m_hand.Continue(wChair);
    }
}

}  // namespace backend::wordcard
