#include "backend/game/wordcard/HandRecorder.h"

#include <algorithm>
#include <ctime>

namespace backend::wordcard {

void CHandRecorder::Begin(zipai::tagHandReplay header) {
    m_replay = std::move(header);
    if (m_replay.strTime.empty()) {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        char szText[24] = {};
        std::strftime(szText, sizeof(szText), "%Y-%m-%d %H:%M:%S", &local);
        m_replay.strTime = szText;
    }
    m_replay.records.clear();
    m_lastHands.clear();
    m_start = std::chrono::steady_clock::now();
    m_bRecording = true;
}

void CHandRecorder::Add(WORD wChairID, zipai::ReplayRecordKind kind, WORD wCode, std::span<const BYTE> data,
                        std::span<const zipai::tagReplayHand> hands) {
    if (!m_bRecording || m_replay.records.size() >= zipai::REPLAY_MAX_RECORDS) return;
    zipai::tagReplayRecord record;
    const auto elapsed = std::chrono::steady_clock::now() - m_start;
    record.dwTimeMs = static_cast<DWORD>(std::min<long long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count(), 0xFFFFFFFF));
    record.wChairID = wChairID;
    record.kind = kind;
    record.wCode = wCode;
    record.data.assign(data.begin(), data.end());
    if (!std::equal(hands.begin(), hands.end(), m_lastHands.begin(), m_lastHands.end())) {
        record.hands.assign(hands.begin(), hands.end());
        m_lastHands = record.hands;
    }
    m_replay.records.push_back(std::move(record));
}

std::vector<BYTE> CHandRecorder::Finish() {
    m_bRecording = false;
    std::vector<BYTE> bytes = zipai::WriteReplay(m_replay);
    m_replay = {};
    m_lastHands.clear();
    return bytes;
}

}  // namespace backend::wordcard
