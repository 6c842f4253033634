// The dissolve vote of one room, the same in every game: a player applies, the other voters agree
// or refuse, and once the time limit has passed, silence counts as agreement. The table handler
// owns one, sets a table timer for the limit, calls Check when it expires and writes its own
// game's result record and the vote fields of its scene records from GetState and GetSecondsLeft.
// Time is passed in (milliseconds of a steady clock), so the vote keeps no clock of its own.
#pragma once

#include <cstdint>
#include <vector>

#include "kernel/KernelTypes.h"

namespace backend {

using INT32 = std::int32_t;

enum class DissolveOutcome { None, Pending, Dissolved, Refused };

// Vote state of one chair, as the scene records carry it.
inline constexpr BYTE DISSOLVE_STATE_NONE = 0;     // not a voter, or no vote runs
inline constexpr BYTE DISSOLVE_STATE_WAITING = 1;  // asked, no answer yet
inline constexpr BYTE DISSOLVE_STATE_APPLIED = 2;  // applied (counts as agreed)
inline constexpr BYTE DISSOLVE_STATE_AGREED = 3;
inline constexpr BYTE DISSOLVE_STATE_REFUSED = 4;

class CDissolveVote {
public:
    explicit CDissolveVote(WORD wChairCount, DWORD dwLimitSeconds = 300);

    // Starts a vote among the chairs of dwVoterMask (bit n = chair n); the applicant must be one of
    // them. False when a vote runs already or the applicant is not a voter.
    bool Apply(WORD wChairID, DWORD dwVoterMask, std::uint64_t qwNowMs);
    // A voter's answer. False when no vote runs or the chair is not waiting for one.
    bool Answer(WORD wChairID, bool bAgree, std::uint64_t qwNowMs);
    // Where the vote stands. Dissolved once every voter agreed or the limit passed; Refused once
    // anybody refused. A decided vote ends (the next Check answers None); its chairs' states stay
    // readable until the next Apply or Clear, for the result record.
    DissolveOutcome Check(std::uint64_t qwNowMs);

    bool InProgress() const { return m_bRunning; }
    // DISSOLVE_STATE_* of a chair in the running (or last decided) vote.
    BYTE GetState(WORD wChairID) const;
    // Whole seconds until silence counts as agreement (rounded up); 0 when no vote runs.
    INT32 GetSecondsLeft(std::uint64_t qwNowMs) const;
    WORD GetApplicant() const { return m_wApplicant; }
    DWORD GetLimitSeconds() const { return m_dwLimitSeconds; }
    // Ends any vote without an outcome.
    void Clear();

private:
    WORD m_wChairCount;
    DWORD m_dwLimitSeconds;
    bool m_bRunning = false;
    WORD m_wApplicant = INVALID_CHAIR;
    std::uint64_t m_qwDeadlineMs = 0;
    std::vector<BYTE> m_states;
};

}  // namespace backend
