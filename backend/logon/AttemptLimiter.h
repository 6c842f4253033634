// How often a key (a connection, an account) may try something that probes for secrets, such as
// joining rooms by number: a bucket of nBurst attempts per key that refills at one attempt every
// dwRefillMs. Time is passed in (steady milliseconds). Not thread-safe: each server guards its own.
#pragma once

#include <algorithm>
#include <cstdint>
#include <unordered_map>

#include "kernel/KernelTypes.h"

namespace backend {

class CAttemptLimiter {
public:
    CAttemptLimiter(DWORD dwBurst, DWORD dwRefillMs) : m_dwBurst(dwBurst), m_dwRefillMs(std::max<DWORD>(dwRefillMs, 1)) {}

    // Spends one attempt of the key; false when its bucket is empty (nothing is spent then).
    bool TryAttempt(std::uint64_t qwKey, std::uint64_t qwNowMs) {
        Bucket& bucket = m_buckets.try_emplace(qwKey, Bucket{m_dwBurst, qwNowMs}).first->second;
        const std::uint64_t qwRefilled = (qwNowMs - std::min(qwNowMs, bucket.qwSinceMs)) / m_dwRefillMs;
        if (qwRefilled > 0) {
            bucket.dwLeft = static_cast<DWORD>(std::min<std::uint64_t>(m_dwBurst, bucket.dwLeft + qwRefilled));
            bucket.qwSinceMs += qwRefilled * m_dwRefillMs;
        }
        if (bucket.dwLeft == m_dwBurst) bucket.qwSinceMs = qwNowMs;
        if (bucket.dwLeft == 0) return false;
        --bucket.dwLeft;
        if (m_buckets.size() > kPruneAt) Prune(qwNowMs);
        return true;
    }
    // Forgets a key (a connection that closed).
    void Forget(std::uint64_t qwKey) { m_buckets.erase(qwKey); }
    std::size_t Size() const { return m_buckets.size(); }

private:
    struct Bucket {
        DWORD dwLeft;
        std::uint64_t qwSinceMs;  // time of the last refill step
    };
    static constexpr std::size_t kPruneAt = 65536;

    // Buckets that are full again carry no information.
    void Prune(std::uint64_t qwNowMs) {
        const std::uint64_t qwFullAfter = std::uint64_t{m_dwBurst} * m_dwRefillMs;
        std::erase_if(m_buckets, [&](const auto& entry) {
            return qwNowMs - std::min(qwNowMs, entry.second.qwSinceMs) >= qwFullAfter;
        });
    }

    DWORD m_dwBurst;
    DWORD m_dwRefillMs;
    std::unordered_map<std::uint64_t, Bucket> m_buckets;
};

}  // namespace backend
