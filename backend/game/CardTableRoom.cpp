#include "backend/game/CardTableRoom.h"

#include <chrono>

#include "kernel/LvLog.h"
#include "server/UserRecords.h"

namespace backend {

CCardTableRoom::CCardTableRoom(const tagRoomInfo& room, const char* pszGame, WORD wChairCount,
                               DWORD dwDissolveTimer)
    : m_room(room), m_pszGame(pszGame), m_wChairCount(wChairCount), m_dwDissolveTimer(dwDissolveTimer),
      m_vote(wChairCount) {}

bool CCardTableRoom::Refuse(WORD wChairID, WORD wSubCmdID, const char* pszWhy) {
    ++m_qwRefused;
    LvLog("qlog: %s room %u: chair %u: game command %u refused (%s)", m_pszGame, m_room.dwRoomNumber, wChairID,
          wSubCmdID, pszWhy);
    return false;
}

WORD CCardTableRoom::OwnerChair() const {
    if (m_pFrame == nullptr) return 0;
    for (WORD c = 0; c < m_wChairCount; ++c) {
        const auto user = m_pFrame->GetTableUser(c);
        if (user && user->dwUserID == m_room.dwOwnerID) return c;
    }
    return 0;
}

bool CCardTableRoom::EveryoneReady() const {
    if (m_pFrame == nullptr || m_pFrame->GetSittingCount() < m_wChairCount) return false;
    for (WORD c = 0; c < m_wChairCount; ++c) {
        const auto user = m_pFrame->GetTableUser(c);
        if (!user || user->cbUserStatus != US_READY) return false;
    }
    return true;
}

std::uint64_t CCardTableRoom::NowMs() {
    using namespace std::chrono;
    return static_cast<std::uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

const char* CCardTableRoom::OnDissolveAction(WORD wChairID, BYTE cbAction) {
    const std::uint64_t qwNow = NowMs();
    switch (cbAction) {
        case DISSOLVE_ACTION_APPLY: {
            DWORD dwVoters = 0;
            for (WORD c = 0; c < m_wChairCount; ++c)
                if (m_pFrame->GetTableUser(c)) dwVoters |= DWORD{1} << c;
            if (!m_vote.Apply(wChairID, dwVoters, qwNow)) return "a vote runs";
            m_pFrame->SetTableTimer(m_dwDissolveTimer, m_vote.GetLimitSeconds() * 1000);
            LvLog("qlog: %s room %u: chair %u applies for dissolving", m_pszGame, m_room.dwRoomNumber, wChairID);
            return nullptr;
        }
        case DISSOLVE_ACTION_AGREE:
        case DISSOLVE_ACTION_REFUSE:
            if (!m_vote.Answer(wChairID, cbAction == DISSOLVE_ACTION_AGREE, qwNow)) return "no vote waits for the chair";
            return nullptr;
        default:
            return "unknown dissolve action";
    }
}

DissolveOutcome CCardTableRoom::CheckVote() {
    const DissolveOutcome outcome = m_vote.Check(NowMs());
    if (outcome == DissolveOutcome::Dissolved || outcome == DissolveOutcome::Refused)
        m_pFrame->KillTableTimer(m_dwDissolveTimer);
    if (outcome == DissolveOutcome::Dissolved)
        LvLog("qlog: %s room %u: dissolved by vote", m_pszGame, m_room.dwRoomNumber);
    return outcome;
}

bool CCardTableRoom::DissolveTimeUp() {
    if (!m_vote.InProgress()) return false;
    const INT32 nLeft = m_vote.GetSecondsLeft(NowMs());
    if (nLeft <= 0) return true;
    m_pFrame->SetTableTimer(m_dwDissolveTimer, static_cast<DWORD>(nLeft) * 1000);
    return false;
}

void CCardTableRoom::EndVote() {
    m_vote.Clear();
    if (m_pFrame != nullptr) m_pFrame->KillTableTimer(m_dwDissolveTimer);
}

}  // namespace backend
