// What one player may have the game server relay to the rest of the table: voice messages bounded
// by bytes per second (with a burst), by the length of one message and by messages per second, as
// a player records them; quick chat bounded by messages per second and checked against the faces
// and phrases a client offers. Listeners are never the ones who pay for a sender's flood: what is
// over a bound is dropped at the sender.
//
// Plain data structures keyed by user id (a reconnection does not refill them); time is passed in
// as steady milliseconds. Not thread-safe: the game server guards them with its state lock.
#pragma once

#include <cstdint>
#include <span>
#include <unordered_map>

#include "backend/logon/AttemptLimiter.h"
#include "kernel/KernelTypes.h"

namespace backend {

// The quick-chat record of both card games (game command 5 to the server, relayed as USER_CHAT):
// WORD chair, WORD kind, WORD 0, INT32 index.
inline constexpr WORD QUICK_CHAT_SUB = 5;
inline constexpr std::size_t QUICK_CHAT_SIZE = 10;
inline constexpr WORD QUICK_CHAT_KIND_FACE = 0;
inline constexpr WORD QUICK_CHAT_KIND_PHRASE = 1;
inline constexpr int QUICK_CHAT_FACES = 18;    // face pictures 1..18
inline constexpr int QUICK_CHAT_PHRASES = 12;  // phrases 1..12

// True when a 10-byte quick-chat record names a face or phrase a client offers (the chair is the
// server's to set).
bool IsQuickChatOffered(std::span<const BYTE> record);

struct tagVoiceLimits {
    // A recording is about 2.3 KB a second however loud (16 kbit/s MP3 of 8000 Hz speech).
    DWORD dwBytesPerSecond = 6 * 1024;
    DWORD dwBurstBytes = 32 * 1024;
    // About a minute of speech.
    DWORD dwMessageBytes = 160 * 1024;
    // Messages begun at once, and how fast that comes back (the record button takes one press in
    // 900 ms).
    DWORD dwMessageBurst = 3;
    DWORD dwMessageRefillMs = 1000;
    // What a sender may send past these bounds before it is closed: no recording comes near, and a
    // flood costs the server's io thread even when none of it is relayed.
    DWORD dwFloodCloseBytes = 1024 * 1024;
};

class CVoiceLimiter {
public:
    enum class Verdict {
        Relay,     // the record goes to the table as it is
        EndEmpty,  // the message was cut: its last record goes with no data, so listeners play what came
        Drop,      // nothing goes
        Close,     // a flood: the sender is closed
        EndEmptyAndClose,  // the same, and the message cut on its way ends empty for the listeners
    };

    explicit CVoiceLimiter(const tagVoiceLimits& limits);

    // A voice record of the user: its chunk flag (0 first, 1 further, 2 last) and data bytes. A
    // record that comes while no message is open begins one, whatever its flag: a client whose
    // encoder gave nothing for the first block never sends a first chunk.
    Verdict Admit(DWORD dwUserID, BYTE cbFlag, std::size_t nDataBytes, std::uint64_t qwNowMs);
    std::size_t Size() const { return m_senders.size(); }

private:
    enum class Phase : BYTE { None, Relaying, Cut, Dropping };
    struct tagSender {
        double dBytes = 0;  // what the bucket holds
        std::uint64_t qwSinceMs = 0;
        Phase phase = Phase::None;
        std::size_t nMessageBytes = 0;
        std::size_t nDroppedBytes = 0;  // since the last record relayed
    };
    static constexpr std::size_t kPruneAt = 4096;
    void Prune(std::uint64_t qwNowMs);

    tagVoiceLimits m_limits;
    CAttemptLimiter m_messages;
    std::unordered_map<DWORD, tagSender> m_senders;
};

}  // namespace backend
