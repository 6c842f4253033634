#include "backend/game/DissolveVote.h"

#include <algorithm>

namespace backend {

CDissolveVote::CDissolveVote(WORD wChairCount, DWORD dwLimitSeconds)
    : m_wChairCount(wChairCount), m_dwLimitSeconds(dwLimitSeconds), m_states(wChairCount, DISSOLVE_STATE_NONE) {}

bool CDissolveVote::Apply(WORD wChairID, DWORD dwVoterMask, std::uint64_t qwNowMs) {
    if (m_bRunning || wChairID >= m_wChairCount || wChairID >= 32) return false;
    if ((dwVoterMask & (DWORD{1} << wChairID)) == 0) return false;
    m_states.assign(m_wChairCount, DISSOLVE_STATE_NONE);
    for (WORD i = 0; i < m_wChairCount && i < 32; ++i) {
        if ((dwVoterMask & (DWORD{1} << i)) != 0) m_states[i] = DISSOLVE_STATE_WAITING;
    }
    m_states[wChairID] = DISSOLVE_STATE_APPLIED;
    m_wApplicant = wChairID;
    m_qwDeadlineMs = qwNowMs + std::uint64_t{m_dwLimitSeconds} * 1000;
    m_bRunning = true;
    return true;
}

bool CDissolveVote::Answer(WORD wChairID, bool bAgree, std::uint64_t qwNowMs) {
    if (!m_bRunning || wChairID >= m_wChairCount) return false;
    // An answer that comes after the limit changes nothing: silence has agreed already.
    if (qwNowMs >= m_qwDeadlineMs) return false;
    if (m_states[wChairID] != DISSOLVE_STATE_WAITING) return false;
    m_states[wChairID] = bAgree ? DISSOLVE_STATE_AGREED : DISSOLVE_STATE_REFUSED;
    return true;
}

DissolveOutcome CDissolveVote::Check(std::uint64_t qwNowMs) {
    if (!m_bRunning) return DissolveOutcome::None;
    const bool bRefused = std::find(m_states.begin(), m_states.end(), DISSOLVE_STATE_REFUSED) != m_states.end();
    const bool bWaiting = std::find(m_states.begin(), m_states.end(), DISSOLVE_STATE_WAITING) != m_states.end();
    DissolveOutcome outcome = DissolveOutcome::Pending;
    if (bRefused)
        outcome = DissolveOutcome::Refused;
    else if (!bWaiting || qwNowMs >= m_qwDeadlineMs)
        outcome = DissolveOutcome::Dissolved;
    // The answers of a decided vote stay readable for the result record until the next vote.
    if (outcome != DissolveOutcome::Pending) m_bRunning = false;
    return outcome;
}

BYTE CDissolveVote::GetState(WORD wChairID) const {
    if (wChairID >= m_wChairCount) return DISSOLVE_STATE_NONE;
    return m_states[wChairID];
}

INT32 CDissolveVote::GetSecondsLeft(std::uint64_t qwNowMs) const {
    if (!m_bRunning || qwNowMs >= m_qwDeadlineMs) return 0;
    const std::uint64_t qwLeftMs = m_qwDeadlineMs - qwNowMs;
    return static_cast<INT32>((qwLeftMs + 999) / 1000);
}

void CDissolveVote::Clear() {
    m_bRunning = false;
    m_wApplicant = INVALID_CHAIR;
    m_qwDeadlineMs = 0;
    m_states.assign(m_wChairCount, DISSOLVE_STATE_NONE);
}

}  // namespace backend
