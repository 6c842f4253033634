#include "backend/game/paohuzi/PaoHuZiTableHandler.h"

#include <algorithm>
#include <cstring>

#include "backend/game/paohuzi/PaoHuZiScore.h"
#include "kernel/LvLog.h"

namespace backend::paohuzi {

using namespace NS_PaoHuZ;

namespace {

constexpr INT32 BASE_SCORE = 1;

}  // namespace

static_assert(DISSOLVE_APPLY == DISSOLVE_ACTION_APPLY && DISSOLVE_AGREE == DISSOLVE_ACTION_AGREE &&
              DISSOLVE_REFUSE == DISSOLVE_ACTION_REFUSE);

CPaoHuZiTableHandler::CPaoHuZiTableHandler(const tagRoomInfo& room, DeckShuffler shuffler)
    : m_table(room, "paohuzi", GAME_PLAYER, TIMER_DISSOLVE),
      m_shuffler(std::move(shuffler)),
      m_rng(std::random_device{}()),
      m_hand(*this) {}

std::unique_ptr<ITableHandler> CreatePaoHuZiTableHandler(const tagRoomInfo& room) {
    return std::make_unique<CPaoHuZiTableHandler>(room);
}

bool CPaoHuZiTableHandler::IsPlaying() const {
    const auto phase = m_hand.GetPhase();
    return phase != CPaoHuZiHand::Phase::Idle && phase != CPaoHuZiHand::Phase::Ended;
}

// ---- seats and scenes -------------------------------------------------------------------------------

void CPaoHuZiTableHandler::OnTableCreated(ITableFrame& frame) {
    m_pFrame = &frame;
    m_table.Bind(frame);
}

// The seat records (USER_INFO) are the game server's: it sends them, with names, faces and addresses,
// whenever somebody sits down or stands up and to a game view that comes up, so the table adds none.
void CPaoHuZiTableHandler::OnUserSitDown(WORD) {}

void CPaoHuZiTableHandler::OnUserStandUp(WORD) {}

void CPaoHuZiTableHandler::OnUserReconnect(WORD) {}

void CPaoHuZiTableHandler::OnUserOffline(WORD wChairID) {
    // The hand waits for a dropped player's throws and answers; only the turn-up, which needs no
    // decision, goes on without him.
    if (m_hand.GetPhase() == CPaoHuZiHand::Phase::WaitContinue && m_hand.GetCurrentUser() == wChairID)
        m_pFrame->SetTableTimer(TIMER_CONTINUE, CONTINUE_OFFLINE_MS);
}

CMD_S_StatusFree CPaoHuZiTableHandler::MakeStatusFree() const {
    CMD_S_StatusFree s{};
    s.lBaseScore = BASE_SCORE;
    s.wBankerUser = m_wBanker == INVALID_CHAIR ? m_table.OwnerChair() : m_wBanker;
    s.cbRoomOwner = static_cast<BYTE>(m_table.OwnerChair());
    s.nRoomNumber = static_cast<INT32>(m_table.Room().dwRoomNumber);
    s.nRoundCount = static_cast<INT32>(m_table.Room().Rules.dwGameCount);
    s.nPlayedCount = m_pFrame ? static_cast<INT32>(m_pFrame->GetPlayedCount()) : 0;
    s.nRule = static_cast<INT32>(m_table.Room().Rules.dwRule);
    const std::uint64_t qwNow = CCardTableRoom::NowMs();
    s.cbDissolveInProgress = m_table.Vote().InProgress() ? 1 : 0;
    for (WORD c = 0; c < GAME_PLAYER; ++c) s.cbDissolveState[c] = m_table.Vote().InProgress() ? m_table.Vote().GetState(c) : 0;
    s.nDissolveSecondsLeft = m_table.Vote().GetSecondsLeft(qwNow);
    return s;
}

CMD_S_StatusPlay CPaoHuZiTableHandler::MakeStatusPlay(WORD wChairID) const {
    const CMD_S_StatusFree free = MakeStatusFree();
    CMD_S_StatusPlay s{};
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
    s.cbMayOutCard = m_hand.GetPhase() == CPaoHuZiHand::Phase::WaitThrow ? 1 : 0;
    const bool bDeciding = m_hand.GetPhase() == CPaoHuZiHand::Phase::WaitOperate;
    s.wShowCardUser = bDeciding ? m_hand.GetShowUser() : INVALID_CHAIR;
    s.cbShowCard = bDeciding ? m_hand.GetShowCard() : 0;
    s.cbLeftCardCount = m_hand.GetLeftCount();
    if (wChairID < GAME_PLAYER) std::memcpy(s.cbCardIndex, m_hand.GetHandIndex(wChairID), sizeof(s.cbCardIndex));
    for (WORD c = 0; c < GAME_PLAYER; ++c) {
        s.cbWeaveCount[c] = std::min(m_hand.GetWeaveCount(c), MAX_WEAVE);
        std::memcpy(s.WeaveItemArray[c], m_hand.GetWeaves(c), s.cbWeaveCount[c] * sizeof(tagWeaveItem));
        // The table shows fifteen discards a chair; later ones are kept by the hand but not listed.
        std::memcpy(s.cbDiscardCard[c], m_hand.GetDiscards(c), std::min<BYTE>(m_hand.GetDiscardCount(c), MAX_DISCARD));
    }
    if (wChairID < GAME_PLAYER) {
        s.cbUserAction = m_hand.GetOfferMask(wChairID);
        s.cbResponse = s.cbUserAction != 0 && m_hand.HasAnswered(wChairID) ? 1 : 0;
    }
    return s;
}

void CPaoHuZiTableHandler::OnGameOption(WORD wChairID, bool) {
    if (m_pFrame == nullptr) return;
    m_pFrame->SendGameStatus(wChairID);
    if (IsPlaying()) {
        const CMD_S_StatusPlay scene = MakeStatusPlay(wChairID);
        m_pFrame->SendGameScene(wChairID, std::span(reinterpret_cast<const BYTE*>(&scene), sizeof(scene)));
    } else {
        const CMD_S_StatusFree scene = MakeStatusFree();
        m_pFrame->SendGameScene(wChairID, std::span(reinterpret_cast<const BYTE*>(&scene), sizeof(scene)));
    }
}

// ---- the room: ready, hands, the end ----------------------------------------------------------------

void CPaoHuZiTableHandler::OnUserReady(WORD, std::span<const BYTE>) {
    if (m_pFrame == nullptr || m_bRoomOver || IsPlaying() || m_pFrame->IsGameStarted()) return;
    if (m_table.EveryoneReady()) StartHand();
}

void CPaoHuZiTableHandler::StartHand() {
    if (!m_pFrame->StartGame()) return;
    if (m_wBanker == INVALID_CHAIR) m_wBanker = m_table.OwnerChair();
    ++m_totals.cbBankerCount[m_wBanker];
    BYTE cbDeck[FULL_COUNT];
    if (m_shuffler) {
        m_shuffler(cbDeck);
    } else {
        std::copy(CGameLogic::m_cbCardDataArray, CGameLogic::m_cbCardDataArray + FULL_COUNT, cbDeck);
        std::shuffle(cbDeck, cbDeck + FULL_COUNT, m_rng);
    }
    LvLog("qlog: paohuzi room %u: hand %u of %u, banker %u", m_table.Room().dwRoomNumber, m_pFrame->GetPlayedCount() + 1,
          m_table.Room().Rules.dwGameCount, m_wBanker);
    m_hand.Start(m_wBanker, cbDeck);
}

void CPaoHuZiTableHandler::OnHandEnd(const tagHandResult& r) {
    m_pFrame->KillTableTimer(TIMER_CONTINUE);
    const bool bWon = r.wWinUser < GAME_PLAYER;
    const WORD wFeeder = bWon && r.Source == CardSource::Thrown ? r.wProvideUser : INVALID_CHAIR;
    const auto scores = bWon ? RoundScores(r.wWinUser, wFeeder, r.nTun, r.nFan, BASE_SCORE)
                             : std::array<INT32, GAME_PLAYER>{};

    CMD_S_GameEnd end{};
    end.wWinUser = bWon ? r.wWinUser : INVALID_CHAIR;
    end.wProvideUser = bWon ? r.wProvideUser : INVALID_CHAIR;
    end.cbDrawMarker = bWon ? 1 : 0;
    std::memcpy(end.cbLeftCard, r.cbLeftCard, std::min<BYTE>(r.cbLeftCount, MAX_LEFT_CARD));
    if (bWon) {
        end.cbEyeCard = r.HuInfo.cbEye;
        end.cbWeaveCount = std::min(r.HuInfo.cbWeaveCount, MAX_WEAVE);
        std::memcpy(end.WeaveItemArray, r.HuInfo.weaves, end.cbWeaveCount * sizeof(tagWeaveItem));
        end.cbHuCard = r.cbHuCard;
        end.cbHuType = r.cbHuType;
        end.cbHuByTurnUp = r.Source == CardSource::TurnUp ? 1 : 0;
        end.cbHuXi = static_cast<signed char>(std::clamp(r.nHuXi, -128, 127));
        end.cbTunCount = static_cast<signed char>(std::clamp(r.nTun, -128, 127));
        end.cbFanCount = static_cast<signed char>(std::clamp(r.nFan, -128, 127));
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
    Broadcast(GAME_END, end);

    const WORD wNext = NextBanker(static_cast<INT32>(m_table.Room().Rules.dwRule), m_wBanker, end.wWinUser);
    m_bSameBanker = wNext == m_wBanker;
    m_wBanker = wNext;
    m_pFrame->ConcludeGame();
    LvLog("qlog: paohuzi room %u: hand %u ended, wWinUser %u wProvideUser %u, hu-xi %d, scores %d %d %d",
          m_table.Room().dwRoomNumber, m_pFrame->GetPlayedCount(), end.wWinUser, end.wProvideUser, r.nHuXi, scores[0],
          scores[1], scores[2]);
    if (m_pFrame->GetPlayedCount() >= m_table.Room().Rules.dwGameCount) EndRoom();
}

void CPaoHuZiTableHandler::EndRoom() {
    if (m_bRoomOver) return;
    m_bRoomOver = true;
    m_table.EndVote();
    m_pFrame->KillTableTimer(TIMER_CONTINUE);
    Broadcast(TOTAL_SCORE, m_totals);
    LvLog("qlog: paohuzi room %u: over after %u hand(s), totals %d %d %d", m_table.Room().dwRoomNumber,
          m_pFrame->GetPlayedCount(), m_totals.lTotalScore[0], m_totals.lTotalScore[1], m_totals.lTotalScore[2]);
    m_pFrame->FinishRoom();
}

// ---- the hand's events as records -------------------------------------------------------------------

void CPaoHuZiTableHandler::OnDeal(WORD wBanker, const BYTE cbCards[GAME_PLAYER][MAX_COUNT]) {
    for (WORD c = 0; c < GAME_PLAYER; ++c) {
        CMD_S_GameStart start{};
        start.wBankerUser = wBanker;
        start.wCurrentUser = wBanker;
        std::memcpy(start.cbCardData, cbCards[c], sizeof(start.cbCardData));
        SendTo(c, GAME_START, start);
    }
}

void CPaoHuZiTableHandler::OnWeave(WORD wChair, BYTE cbKind, BYTE cbCard, BYTE cbFromHand) {
    if (cbKind == WEAVE_TI || cbKind == WEAVE_PAO) {
        const CMD_S_UserTiCard record{wChair, cbCard, cbFromHand};
        Broadcast(cbKind == WEAVE_TI ? USER_TI_CARD : USER_PAO_CARD, record);
    } else {
        const CMD_S_UserWeiCard record{wChair, cbCard};
        Broadcast(cbKind == WEAVE_WEI ? USER_WEI_CARD : USER_PENG_CARD, record);
    }
}

void CPaoHuZiTableHandler::OnChi(WORD wChair, BYTE cbCard, const tagChiTaken& taken) {
    CMD_S_UserChiCard record{};
    record.wActionUser = wChair;
    record.cbActionCard = cbCard;
    record.cbResultCount = taken.cbRowCount;
    std::memcpy(record.cbCardData, taken.cbRows, sizeof(record.cbCardData));
    Broadcast(USER_CHI_CARD, record);
}

void CPaoHuZiTableHandler::OnOperateNotify(WORD wChair, WORD wProvider, BYTE cbCard, BYTE cbMask) {
    const CMD_S_OperateNotify record{wProvider, cbCard, cbMask, 0};
    SendTo(wChair, OPERATE_NOTIFY, record);
}

void CPaoHuZiTableHandler::OnOutCardNotify(WORD wChair, bool bMayThrow) {
    const CMD_S_OutCardNotify record{static_cast<BYTE>(bMayThrow ? 1 : 0), wChair};
    Broadcast(OUT_CARD_NOTIFY, record);
    if (bMayThrow) return;
    const auto user = m_pFrame->GetTableUser(wChair);
    const bool bAway = !user || user->bOffline;
    m_pFrame->SetTableTimer(TIMER_CONTINUE, bAway ? CONTINUE_OFFLINE_MS : CONTINUE_ONLINE_MS);
}

void CPaoHuZiTableHandler::OnOutCard(WORD wChair, BYTE cbCard) {
    const CMD_S_OutCard record{wChair, cbCard};
    Broadcast(OUT_CARD, record);
}

void CPaoHuZiTableHandler::OnSendCard(WORD wChair, BYTE cbCard, bool bShown) {
    const CMD_S_SendCard record{cbCard, wChair, static_cast<BYTE>(bShown ? 1 : 0)};
    Broadcast(SEND_CARD, record);
}

// ---- client messages --------------------------------------------------------------------------------

bool CPaoHuZiTableHandler::OnFrameMessage(WORD, WORD, std::span<const BYTE>) {
    return false;  // the frame's own commands (option, ready) never reach here; others are none of ours
}

bool CPaoHuZiTableHandler::OnGameMessage(WORD wChairID, WORD wSubCmdID, std::span<const BYTE> data) {
    if (m_pFrame == nullptr || wChairID >= GAME_PLAYER) return Refuse(wChairID, wSubCmdID, "no chair");
    switch (wSubCmdID) {
        case C_OUT_CARD: {
            CMD_C_OutCard request{};
            if (!DecodeRecord(data, request)) return Refuse(wChairID, wSubCmdID, "wrong size");
            if (m_bRoomOver || !IsPlaying()) return Refuse(wChairID, wSubCmdID, "no hand is played");
            const char* pszWhy = m_hand.OutCard(wChairID, request.cbCardData);
            return pszWhy == nullptr || Refuse(wChairID, wSubCmdID, pszWhy);
        }
        case C_OPERATE_CARD: {
            CMD_C_OperateCard request{};
            if (!DecodeRecord(data, request)) return Refuse(wChairID, wSubCmdID, "wrong size");
            if (m_bRoomOver || !IsPlaying()) return Refuse(wChairID, wSubCmdID, "no hand is played");
            const tagChiChoice choice{{request.cbChiKind, request.cbBiKind1, request.cbBiKind2}};
            const char* pszWhy = m_hand.Operate(wChairID, request.cbOperateCode, choice);
            return pszWhy == nullptr || Refuse(wChairID, wSubCmdID, pszWhy);
        }
        case C_CONTINUE_CARD: {
            if (!data.empty()) return Refuse(wChairID, wSubCmdID, "wrong size");
            if (m_bRoomOver || !IsPlaying()) return Refuse(wChairID, wSubCmdID, "no hand is played");
            const char* pszWhy = m_hand.Continue(wChairID);
            if (pszWhy != nullptr) return Refuse(wChairID, wSubCmdID, pszWhy);
            return true;
        }
        case C_ROOM_DISSOLVE: {
            CMD_C_RoomDissolve request{};
            if (!DecodeRecord(data, request)) return Refuse(wChairID, wSubCmdID, "wrong size");
            if (request.wChairID != wChairID) return Refuse(wChairID, wSubCmdID, "dissolve for another chair");
            if (m_bRoomOver) return Refuse(wChairID, wSubCmdID, "the room is over");
            if (const char* pszWhy = m_table.OnDissolveAction(wChairID, request.cbAction))
                return Refuse(wChairID, wSubCmdID, pszWhy);
            CheckVote();
            return true;
        }
        case C_USER_CHAT: {
            CMD_UserChat chat{};
            if (!DecodeRecord(data, chat)) return Refuse(wChairID, wSubCmdID, "wrong size");
            chat.wChairID = wChairID;  // the sender is who the table says it is
            Broadcast(USER_CHAT, chat);
            return true;
        }
        default: return Refuse(wChairID, wSubCmdID, "unknown command");
    }
}

// ---- the dissolve vote ------------------------------------------------------------------------------

void CPaoHuZiTableHandler::SendDissolveResult(bool bDissolved) {
    CMD_S_DissolveResult record{};
    record.wApplyUser = m_table.Vote().GetApplicant();
    record.cbDissolved = bDissolved ? 1 : 0;
    record.cbInProgress = m_table.Vote().InProgress() ? 1 : 0;
    for (WORD c = 0; c < GAME_PLAYER; ++c) record.cbState[c] = m_table.Vote().GetState(c);
    record.nSecondsLeft = m_table.Vote().GetSecondsLeft(CCardTableRoom::NowMs());
    Broadcast(DISSOLVE_RESULT, record);
}

void CPaoHuZiTableHandler::CheckVote() {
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

void CPaoHuZiTableHandler::OnTableTimer(DWORD dwTimerID) {
    if (m_pFrame == nullptr || m_bRoomOver) return;
    if (dwTimerID == TIMER_DISSOLVE) {
        if (m_table.DissolveTimeUp()) CheckVote();
    } else if (dwTimerID == TIMER_CONTINUE) {
        if (m_hand.GetPhase() != CPaoHuZiHand::Phase::WaitContinue) return;
        const WORD wChair = m_hand.GetCurrentUser();
        LvLog("qlog: paohuzi room %u: turning up for chair %u", m_table.Room().dwRoomNumber, wChair);
        m_hand.Continue(wChair);
    }
}

}  // namespace backend::paohuzi
