// CHandRecorder: the replay of the hand a word-card table plays (zipai/ReplayFile.h). The table
// handler begins it at the deal with the room and who sits where, hands it every record it sends
// (through SendRecord and SendScene) with the hands of every chair as they are then, and takes the
// finished replay at the round end. Outside a hand it keeps nothing. Called under the table's lock,
// like the handler.
#pragma once

#include <chrono>
#include <span>
#include <vector>

#include "zipai/ReplayFile.h"

namespace backend::wordcard {

class CHandRecorder {
public:
    bool IsRecording() const { return m_bRecording; }
    // A new hand: the header of its replay (kind, room, hand, seats, time); the records go after it.
    void Begin(zipai::tagHandReplay header);
    // A record the table sent, with every chair's hand as a count table (cbHands[chair]); the hands
    // are written only when they changed since the record before.
    void Add(WORD wChairID, zipai::ReplayRecordKind kind, WORD wCode, std::span<const BYTE> data,
             std::span<const zipai::tagReplayHand> hands);
    // The replay of the hand as bytes; the recorder is idle again.
    std::vector<BYTE> Finish();
    // The hand went without an end (the room was dissolved): nothing is kept.
    void Drop() {
        m_bRecording = false;
        m_replay = {};
    }

private:
    bool m_bRecording = false;
    zipai::tagHandReplay m_replay;
    std::vector<zipai::tagReplayHand> m_lastHands;
    std::chrono::steady_clock::time_point m_start;
};

}  // namespace backend::wordcard
