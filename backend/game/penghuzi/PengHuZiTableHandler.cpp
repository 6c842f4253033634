#include "backend/game/penghuzi/PengHuZiTableHandler.h"

#include <algorithm>
#include <cstring>

#include "backend/game/penghuzi/PengHuZiScore.h"
#include "kernel/LvLog.h"

namespace backend::penghuzi {

using namespace NS_PengHuZi;

namespace {

constexpr INT32 BASE_SCORE = 1;

}  // namespace

static_assert(DISSOLVE_APPLY == DISSOLVE_ACTION_APPLY && DISSOLVE_AGREE == DISSOLVE_ACTION_AGREE &&
              DISSOLVE_REFUSE == DISSOLVE_ACTION_REFUSE);

CPengHuZiTableHandler::CPengHuZiTableHandler(const tagRoomInfo& room, DeckShuffler shuffler)
    : m_table(room, "penghuzi", GAME_PLAYER, TIMER_DISSOLVE),
      m_shuffler(std::move(shuffler)),
      m_rng(std::random_device{}()),
      m_hand(*this) {}

std::unique_ptr<ITableHandler> CreatePengHuZiTableHandler(const tagRoomInfo& room) {
    return std::make_unique<CPengHuZiTableHandler>(room);
}

// ---- seats and scenes -------------------------------------------------------------------------------

void CPengHuZiTableHandler::OnTableCreated(ITableFrame& frame) {
    m_pFrame = &frame;
    m_table.Bind(frame);
}

// The seats (USER_INFO, with faces and addresses the handler does not know) are the frame's to send:
// at every sit-down and stand-up, and to a view that comes up.
void CPengHuZiTableHandler::OnUserSitDown(WORD) {}

void CPengHuZiTableHandler::OnUserStandUp(WORD) {}

void CPengHuZiTableHandler::OnUserReconnect(WORD) {}

void CPengHuZiTableHandler::OnUserOffline(WORD wChairID) {
    // The hand waits for a dropped player's throws and answers; only the turn-up, which needs no
    // decision, goes on without him.
    if (m_hand.GetPhase() == CPengHuZiHand::Phase::WaitContinue && m_hand.GetCurrentUser() == wChairID)
        m_pFrame->SetTableTimer(TIMER_CONTINUE, CONTINUE_OFFLINE_MS);
}

CMD_S_StatusFree CPengHuZiTableHandler::MakeStatusFree() const {
    CMD_S_StatusFree s{};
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

CMD_S_StatusPlay CPengHuZiTableHandler::MakeStatusPlay(WORD wChairID) const {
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
    s.cbMayOutCard = m_hand.GetPhase() == CPengHuZiHand::Phase::WaitThrow ? 1 : 0;
    const bool bDeciding = m_hand.GetPhase() == CPengHuZiHand::Phase::WaitOperate;
    s.wShowCardUser = bDeciding ? m_hand.GetShowUser() : INVALID_CHAIR;
    s.cbShowCard = bDeciding ? m_hand.GetShowCard() : 0;
    s.cbLeftCardCount = m_hand.GetLeftCount();
    if (wChairID < GAME_PLAYER) std::memcpy(s.cbCardIndex, m_hand.GetHandIndex(wChairID), MAX_INDEX);
    for (WORD c = 0; c < GAME_PLAYER; ++c) {
        s.cbWeaveCount[c] = m_hand.GetWeaveCount(c);
        std::memcpy(s.WeaveItemArray[c], m_hand.GetWeaves(c), s.cbWeaveCount[c] * sizeof(tagWeaveItem));
        // The table shows sixteen discards a chair; later ones are kept by the hand but not listed.
        std::memcpy(s.cbDiscardCard[c], m_hand.GetDiscards(c),
                    std::min<BYTE>(m_hand.GetDiscardCount(c), MAX_DISCARD));
    }
    if (wChairID < GAME_PLAYER) {
        s.cbUserAction = m_hand.GetOfferMask(wChairID);
        s.cbResponse = s.cbUserAction != 0 && m_hand.HasAnswered(wChairID) ? 1 : 0;
    }
    const CMD_S_UserHuXi huxi = MakeUserHuXi(INVALID_CHAIR);
    std::memcpy(s.nHuXi, huxi.nHuXi, sizeof(s.nHuXi));
    std::memcpy(s.nSeatHuXi, huxi.nSeatHuXi, sizeof(s.nSeatHuXi));
    return s;
}

CMD_S_UserHuXi CPengHuZiTableHandler::MakeUserHuXi(WORD wJinBaoChair) const {
    // The seat shows the room's total; the current value adds the weaves laid in this hand.
    CMD_S_UserHuXi r{};
    const bool bInHand = m_hand.IsPlaying();
    for (WORD c = 0; c < GAME_PLAYER; ++c) {
        const INT32 lTotal = m_totals.lTotalScore[c];
        r.nHuXi[c] = lTotal + (bInHand ? m_hand.GetTableHuXi(c) : 0);
        r.nSeatHuXi[c] = lTotal;
    }
    r.cbJinBao = wJinBaoChair < GAME_PLAYER ? 1 : 0;
    r.wJinBaoUser = wJinBaoChair < GAME_PLAYER ? wJinBaoChair : INVALID_CHAIR;
    return r;
}

void CPengHuZiTableHandler::OnGameOption(WORD wChairID, bool) {
    if (m_pFrame == nullptr) return;
    m_pFrame->SendGameStatus(wChairID);
    if (m_hand.IsPlaying()) {
        const CMD_S_StatusPlay scene = MakeStatusPlay(wChairID);
        m_pFrame->SendGameScene(wChairID, std::span(reinterpret_cast<const BYTE*>(&scene), sizeof(scene)));
    } else {
        const CMD_S_StatusFree scene = MakeStatusFree();
        m_pFrame->SendGameScene(wChairID, std::span(reinterpret_cast<const BYTE*>(&scene), sizeof(scene)));
    }
}

// ---- the room: ready, hands, the end ----------------------------------------------------------------

void CPengHuZiTableHandler::OnUserReady(WORD, std::span<const BYTE>) {
    if (m_pFrame == nullptr || m_bRoomOver || m_hand.IsPlaying() || m_pFrame->IsGameStarted()) return;
    // The seats show who is ready: the table hears it before the deal (which takes the marks away).
    m_pFrame->SendSeatRecords();
    if (m_table.EveryoneReady()) StartHand();
}

void CPengHuZiTableHandler::StartHand() {
    if (!m_pFrame->StartGame()) return;
    if (m_wBanker == INVALID_CHAIR) m_wBanker = m_table.OwnerChair();
    ++m_totals.cbBankerCount[m_wBanker];
    BYTE cbDeck[FULL_COUNT];
    if (m_shuffler) {
        m_shuffler(cbDeck);
    } else {
        std::memcpy(cbDeck, PengHuZiLogic::m_cbCardDataArray, FULL_COUNT);
        std::shuffle(cbDeck, cbDeck + FULL_COUNT, m_rng);
    }
    LvLog("qlog: penghuzi room %u: hand %u of %u, banker %u", m_table.Room().dwRoomNumber,
          m_pFrame->GetPlayedCount() + 1, m_table.Room().Rules.dwGameCount, m_wBanker);
    m_hand.Start(m_wBanker, cbDeck);
}

void CPengHuZiTableHandler::OnHandEnd(const tagHandResult& r) {
    m_pFrame->KillTableTimer(TIMER_CONTINUE);
    const bool bWon = r.wWinUser < GAME_PLAYER;
    const WORD wFeeder =
        bWon && !r.bSelfDrawn && r.Source == CardSource::Thrown ? r.wProvideUser : INVALID_CHAIR;
    const auto scores =
        bWon ? RoundScores(r.wWinUser, wFeeder, r.nHuXi, r.nFan) : std::array<INT32, GAME_PLAYER>{};

    CMD_S_GameEnd end{};
    end.wWinUser = bWon ? r.wWinUser : INVALID_CHAIR;
    end.wProvideUser = bWon ? r.wProvideUser : INVALID_CHAIR;
    if (bWon) {
        end.cbEyeCard = r.Hand.cbEye;
        std::memcpy(end.WeaveItemArray, r.Hand.Weaves, r.Hand.cbWeaveCount * sizeof(tagWeaveItem));
        std::memcpy(end.cbHuKind, r.cbHuKind, HU_KIND_COUNT);
        // Only a thrown card is provided by another chair; a card from the wall was dispatched.
        end.bDispatch = wFeeder == INVALID_CHAIR ? 1 : 0;
        ++m_totals.nHuCount[r.wWinUser];
        if (r.bSelfDrawn) ++m_totals.nZiMoCount[r.wWinUser];
        if (wFeeder != INVALID_CHAIR) ++m_totals.nDianPaoCount[wFeeder];
    }
    for (WORD c = 0; c < GAME_PLAYER; ++c) {
        end.lGameScore[c] = scores[c];
        m_totals.lTotalScore[c] += scores[c];
        if (scores[c] > m_totals.lBestScore[c]) m_totals.lBestScore[c] = scores[c];
        m_pFrame->WriteUserScore(c, m_totals.lTotalScore[c]);
    }
    Broadcast(GAME_END, end);
    Broadcast(USER_HU_XI, MakeUserHuXi(INVALID_CHAIR));

    const WORD wNext = NextBanker(static_cast<INT32>(m_table.Room().Rules.dwRule), m_wBanker, end.wWinUser);
    m_bSameBanker = wNext == m_wBanker;
    m_wBanker = wNext;
    m_pFrame->ConcludeGame();
    LvLog(
        "qlog: penghuzi room %u: hand %u ended, wWinUser %u wProvideUser %u, hu-xi %d fan %d, scores %d %d "
        "%d %d",
        m_table.Room().dwRoomNumber, m_pFrame->GetPlayedCount(), end.wWinUser, end.wProvideUser, r.nHuXi, r.nFan,
        scores[0], scores[1], scores[2], scores[3]);
    if (m_pFrame->GetPlayedCount() >= m_table.Room().Rules.dwGameCount) EndRoom();
}

void CPengHuZiTableHandler::EndRoom() {
    if (m_bRoomOver) return;
    m_bRoomOver = true;
    m_table.EndVote();
    m_pFrame->KillTableTimer(TIMER_CONTINUE);
    Broadcast(TOTAL_SCORE, m_totals);
    LvLog("qlog: penghuzi room %u: over after %u hand(s), totals %d %d %d %d", m_table.Room().dwRoomNumber,
          m_pFrame->GetPlayedCount(), m_totals.lTotalScore[0], m_totals.lTotalScore[1],
          m_totals.lTotalScore[2], m_totals.lTotalScore[3]);
    m_pFrame->FinishRoom();
}

// ---- the hand's events as records -------------------------------------------------------------------

void CPengHuZiTableHandler::OnDeal(WORD wBanker, const BYTE cbCards[GAME_PLAYER][MAX_COUNT]) {
    for (WORD c = 0; c < GAME_PLAYER; ++c) {
        CMD_S_GameStart start{};
        start.wBankerUser = wBanker;
        start.wCurrentUser = wBanker;
        std::memcpy(start.cbCardData, cbCards[c], MAX_COUNT);
        SendTo(c, GAME_START, start);
    }
}

void CPengHuZiTableHandler::OnWeave(WORD wChair, BYTE cbKind, BYTE cbCard, BYTE cbFromHand) {
    switch (cbKind) {
        case WEAVE_TI:
            Broadcast(USER_TI_CARD, CMD_S_UserTiCard{wChair, cbCard, cbFromHand});
            return;
        case WEAVE_PAO:
            Broadcast(USER_PAO_CARD, CMD_S_UserPaoCard{wChair, cbCard, cbFromHand, {}});
            return;
        case WEAVE_WEI:
            Broadcast(USER_WEI_CARD, CMD_S_UserWeiCard{wChair, cbCard});
            return;
        // The card on show always joins the peng: the three-card form.
        case WEAVE_PENG:
            Broadcast(USER_PENG_CARD, CMD_S_UserPengCard{wChair, cbCard, PENG_SOURCE_TABLE});
            return;
        default:
            return;
    }
}

void CPengHuZiTableHandler::OnChi(WORD wChair, BYTE cbCard, const tagChiTaken& taken) {
    CMD_S_UserChiCard record{};
    record.wActionUser = wChair;
    record.cbActionCard = cbCard;
    record.cbResultCount = taken.cbRowCount;
    std::memcpy(record.cbCardData, taken.cbRows, sizeof(record.cbCardData));
    Broadcast(USER_CHI_CARD, record);
}

void CPengHuZiTableHandler::OnOperateNotify(WORD wChair, WORD wProvider, BYTE cbCard, BYTE cbMask) {
    SendTo(wChair, OPERATE_NOTIFY, CMD_S_OperateNotify{wProvider, cbCard, cbMask, {}});
}

void CPengHuZiTableHandler::OnOutCardNotify(WORD wChair, bool bMayThrow) {
    Broadcast(OUT_CARD_NOTIFY, CMD_S_OutCardNotify{static_cast<BYTE>(bMayThrow ? 1 : 0), wChair});
    if (bMayThrow) return;
    const auto user = m_pFrame->GetTableUser(wChair);
    const bool bAway = !user || user->bOffline;
    m_pFrame->SetTableTimer(TIMER_CONTINUE, bAway ? CONTINUE_OFFLINE_MS : CONTINUE_ONLINE_MS);
}

void CPengHuZiTableHandler::OnOutCard(WORD wChair, BYTE cbCard) {
    Broadcast(OUT_CARD, CMD_S_OutCard{wChair, cbCard});
}

void CPengHuZiTableHandler::OnSendCard(WORD wChair, BYTE cbCard, bool bShown) {
    Broadcast(SEND_CARD, CMD_S_SendCard{cbCard, wChair, static_cast<BYTE>(bShown ? 1 : 0)});
}

void CPengHuZiTableHandler::OnHuXiChanged() {
    Broadcast(USER_HU_XI, MakeUserHuXi(INVALID_CHAIR));
}

void CPengHuZiTableHandler::OnJinBao(WORD wChair) {
    LvLog("qlog: penghuzi room %u: chair %u reaches si qing, jin-bao", m_table.Room().dwRoomNumber, wChair);
    Broadcast(USER_HU_XI, MakeUserHuXi(wChair));
}

// ---- client messages --------------------------------------------------------------------------------

bool CPengHuZiTableHandler::OnFrameMessage(WORD, WORD, std::span<const BYTE>) {
    return false;  // the frame's own commands (option, ready) never reach here; others are none of ours
}

bool CPengHuZiTableHandler::OnGameMessage(WORD wChairID, WORD wSubCmdID, std::span<const BYTE> data) {
    if (m_pFrame == nullptr || wChairID >= GAME_PLAYER) return Refuse(wChairID, wSubCmdID, "no chair");
    switch (wSubCmdID) {
        case C_OUT_CARD: {
            CMD_C_OutCard request{};
            if (!DecodeRecord(data, request)) return Refuse(wChairID, wSubCmdID, "wrong size");
            if (m_bRoomOver || !m_hand.IsPlaying()) return Refuse(wChairID, wSubCmdID, "no hand is played");
            const char* pszWhy = m_hand.OutCard(wChairID, request.cbCardData);
            return pszWhy == nullptr || Refuse(wChairID, wSubCmdID, pszWhy);
        }
        case C_OPERATE_CARD:
            return OnOperateCard(wChairID, data);
        case C_CONTINUE_CARD: {
            if (!data.empty()) return Refuse(wChairID, wSubCmdID, "wrong size");
            if (m_bRoomOver || !m_hand.IsPlaying()) return Refuse(wChairID, wSubCmdID, "no hand is played");
            const char* pszWhy = m_hand.Continue(wChairID);
            return pszWhy == nullptr || Refuse(wChairID, wSubCmdID, pszWhy);
        }
        case C_ROOM_DISSOLVE:
            return OnRoomDissolve(wChairID, data);
        case C_USER_CHAT: {
            CMD_UserChat chat{};
            if (!DecodeRecord(data, chat)) return Refuse(wChairID, wSubCmdID, "wrong size");
            chat.wChairID = wChairID;  // the sender is who the table says it is
            Broadcast(USER_CHAT, chat);
            return true;
        }
        default:
            return Refuse(wChairID, wSubCmdID, "unknown command");
    }
}

bool CPengHuZiTableHandler::OnOperateCard(WORD wChairID, std::span<const BYTE> data) {
    CMD_C_OperateCard request{};
    if (!DecodeRecord(data, request)) return Refuse(wChairID, C_OPERATE_CARD, "wrong size");
    if (request.cbWuFu != 0) {
        // The declaration carries its byte and nothing else.
        if (request.cbWuFu != 1 || request.cbChiKind != 0 || request.cbBiKind1 != 0 ||
            request.cbBiKind2 != 0 || request.cbOperateCode != 0)
            return Refuse(wChairID, C_OPERATE_CARD, "wu-fu byte with other bytes set");
        if (m_bRoomOver || !m_hand.IsPlaying()) return Refuse(wChairID, C_OPERATE_CARD, "no hand is played");
        const char* pszWhy = m_hand.DeclareWuFu(wChairID);
        if (pszWhy != nullptr) return Refuse(wChairID, C_OPERATE_CARD, pszWhy);
        LvLog("qlog: penghuzi room %u: chair %u declares wu-fu", m_table.Room().dwRoomNumber, wChairID);
        return true;
    }
    if (m_hand.IsLateAnswer(wChairID)) {
        // The card was decided before this answer came: a client may well still send it.
        m_hand.DropLateAnswer(wChairID);
        return true;
    }
    if (m_bRoomOver || !m_hand.IsPlaying()) return Refuse(wChairID, C_OPERATE_CARD, "no hand is played");
    const tagChiChoice choice{{request.cbChiKind, request.cbBiKind1, request.cbBiKind2}};
    const char* pszWhy = m_hand.Operate(wChairID, request.cbOperateCode, choice);
    return pszWhy == nullptr || Refuse(wChairID, C_OPERATE_CARD, pszWhy);
}

bool CPengHuZiTableHandler::OnRoomDissolve(WORD wChairID, std::span<const BYTE> data) {
    CMD_C_RoomDissolve request{};
    if (!DecodeRecord(data, request)) return Refuse(wChairID, C_ROOM_DISSOLVE, "wrong size");
    if (request.wChairID != wChairID) return Refuse(wChairID, C_ROOM_DISSOLVE, "dissolve for another chair");
    if (m_bRoomOver) return Refuse(wChairID, C_ROOM_DISSOLVE, "the room is over");
    if (const char* pszWhy = m_table.OnDissolveAction(wChairID, request.cbAction))
        return Refuse(wChairID, C_ROOM_DISSOLVE, pszWhy);
    CheckVote();
    return true;
}

// ---- the dissolve vote ------------------------------------------------------------------------------

void CPengHuZiTableHandler::SendDissolveResult(bool bDissolved) {
    CMD_S_DissolveResult record{};
    record.wApplyUser = m_table.Vote().GetApplicant();
    record.cbDissolved = bDissolved ? 1 : 0;
    record.cbInProgress = m_table.Vote().InProgress() ? 1 : 0;
    for (WORD c = 0; c < GAME_PLAYER; ++c)
        record.cbState[c] = m_table.Vote().GetState(c);
    record.nSecondsLeft = m_table.Vote().GetSecondsLeft(CCardTableRoom::NowMs());
    Broadcast(DISSOLVE_RESULT, record);
}

void CPengHuZiTableHandler::CheckVote() {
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

void CPengHuZiTableHandler::OnTableTimer(DWORD dwTimerID) {
    if (m_pFrame == nullptr || m_bRoomOver) return;
    if (dwTimerID == TIMER_DISSOLVE) {
        if (m_table.DissolveTimeUp()) CheckVote();
    } else if (dwTimerID == TIMER_CONTINUE) {
        if (m_hand.GetPhase() != CPengHuZiHand::Phase::WaitContinue) return;
        const WORD wChair = m_hand.GetCurrentUser();
        LvLog("qlog: penghuzi room %u: turning up for chair %u", m_table.Room().dwRoomNumber, wChair);
        m_hand.Continue(wChair);
    }
}

}  // namespace backend::penghuzi
