#include "backend/game/RelayLimits.h"

#include <algorithm>

namespace backend {

bool IsQuickChatOffered(std::span<const BYTE> record) {
    if (record.size() != QUICK_CHAT_SIZE) return false;
    const auto word = [&](std::size_t at) { return static_cast<WORD>(record[at] | record[at + 1] << 8); };
    const auto nIndex = static_cast<std::int32_t>(static_cast<std::uint32_t>(record[6]) | record[7] << 8 |
                                                  record[8] << 16 | static_cast<std::uint32_t>(record[9]) << 24);
    if (word(4) != 0) return false;
    switch (word(2)) {
        case QUICK_CHAT_KIND_FACE:
            return nIndex >= 1 && nIndex <= QUICK_CHAT_FACES;
        case QUICK_CHAT_KIND_PHRASE:
            return nIndex >= 1 && nIndex <= QUICK_CHAT_PHRASES;
        default:
            return false;
    }
}

CVoiceLimiter::CVoiceLimiter(const tagVoiceLimits& limits)
    : m_limits(limits), m_messages(limits.dwMessageBurst, limits.dwMessageRefillMs) {}

CVoiceLimiter::Verdict CVoiceLimiter::Admit(DWORD dwUserID, BYTE cbFlag, std::size_t nDataBytes,
                                            std::uint64_t qwNowMs) {
    auto [it, bNew] = m_senders.try_emplace(dwUserID);
    tagSender& sender = it->second;
    if (bNew) {
        sender.dBytes = m_limits.dwBurstBytes;
        sender.qwSinceMs = qwNowMs;
    }
    const std::uint64_t qwElapsed = qwNowMs - std::min(qwNowMs, sender.qwSinceMs);
    sender.dBytes = std::min<double>(m_limits.dwBurstBytes,
                                     sender.dBytes + static_cast<double>(qwElapsed) * m_limits.dwBytesPerSecond / 1000.0);
    sender.qwSinceMs = qwNowMs;

    if (sender.phase == Phase::None || cbFlag == 0) {
        sender.nMessageBytes = 0;
        sender.phase = m_messages.TryAttempt(dwUserID, qwNowMs) ? Phase::Relaying : Phase::Dropping;
    }
    // Every record costs its head too, so that a flood of empty records is bounded as well.
    const double dCost = static_cast<double>(nDataBytes + 25);
    if (sender.phase == Phase::Relaying &&
        (sender.nMessageBytes + nDataBytes > m_limits.dwMessageBytes || sender.dBytes < dCost))
        sender.phase = Phase::Cut;
    Verdict verdict = Verdict::Drop;
    if (sender.phase == Phase::Relaying) {
        sender.dBytes -= dCost;
        sender.nMessageBytes += nDataBytes;
        sender.nDroppedBytes = 0;
        verdict = Verdict::Relay;
    } else if ((sender.nDroppedBytes += static_cast<std::size_t>(dCost)) > m_limits.dwFloodCloseBytes) {
        verdict = sender.phase == Phase::Cut ? Verdict::EndEmptyAndClose : Verdict::Close;
    } else if (sender.phase == Phase::Cut && cbFlag == 2) {
        verdict = Verdict::EndEmpty;
    }
    // A closed sender's next connection starts between messages, with what its bucket holds.
    const bool bClose = verdict == Verdict::Close || verdict == Verdict::EndEmptyAndClose;
    if (cbFlag == 2 || bClose) sender.phase = Phase::None;
    if (bClose) sender.nDroppedBytes = 0;
    if (m_senders.size() > kPruneAt) Prune(qwNowMs);
    return verdict;
}

// Senders between messages whose bucket has filled up again carry no information.
void CVoiceLimiter::Prune(std::uint64_t qwNowMs) {
    const double dRate = std::max<DWORD>(m_limits.dwBytesPerSecond, 1) / 1000.0;
    std::erase_if(m_senders, [&](const auto& entry) {
        const tagSender& sender = entry.second;
        const double dRefilled = sender.dBytes + static_cast<double>(qwNowMs - std::min(qwNowMs, sender.qwSinceMs)) * dRate;
        return sender.phase == Phase::None && dRefilled >= m_limits.dwBurstBytes;
    });
}

}  // namespace backend
