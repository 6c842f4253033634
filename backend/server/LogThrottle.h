// Keeps a flood of alike log lines (one per ignored request, say) from turning a client's input
// into many times as much log: lines are grouped by their shape (the line with every run of
// digits taken as one), and each shape may write nBurst lines, then one more per refill interval.
// What is held back is counted, and the next line of that shape that passes says how many were.
// Installed as the log's line hook by tarnwick-server.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace backend {

class CLogThrottle {
public:
    CLogThrottle(std::size_t nBurst = 20, std::chrono::milliseconds refill = std::chrono::milliseconds(500))
        : m_nBurst(nBurst), m_refillMs(static_cast<std::uint64_t>(std::max<std::int64_t>(refill.count(), 1))) {}

    // Whether the line may be written; *pnHeldBack gets the lines of its shape held back since the
    // last one written (0 when none). Not thread-safe: the log calls its hook under its own lock.
    bool Admit(std::string_view line, std::uint64_t qwNowMs, std::size_t* pnHeldBack) {
        const std::string shape = ShapeOf(line);
        Bucket& bucket = m_buckets.try_emplace(shape, Bucket{m_nBurst, qwNowMs, 0}).first->second;
        const std::uint64_t qwSteps = (qwNowMs - std::min(qwNowMs, bucket.qwSinceMs)) / m_refillMs;
        if (qwSteps > 0) {
            bucket.nLeft = static_cast<std::size_t>(std::min<std::uint64_t>(m_nBurst, bucket.nLeft + qwSteps));
            bucket.qwSinceMs += qwSteps * m_refillMs;
        }
        *pnHeldBack = 0;
        if (bucket.nLeft == 0) {
            ++bucket.nHeldBack;
            return false;
        }
        --bucket.nLeft;
        *pnHeldBack = bucket.nHeldBack;
        bucket.nHeldBack = 0;
        if (m_buckets.size() > kMaxShapes) m_buckets.clear();  // shapes without end: start over
        return true;
    }

    static std::string ShapeOf(std::string_view line) {
        std::string shape;
        shape.reserve(line.size());
        for (std::size_t i = 0; i < line.size(); ++i) {
            const bool bDigit = line[i] >= '0' && line[i] <= '9';
            if (!bDigit)
                shape.push_back(line[i]);
            else if (shape.empty() || shape.back() != '#')
                shape.push_back('#');
        }
        return shape;
    }

private:
    struct Bucket {
        std::size_t nLeft;
        std::uint64_t qwSinceMs;
        std::size_t nHeldBack;
    };
    static constexpr std::size_t kMaxShapes = 4096;

    std::size_t m_nBurst;
    std::uint64_t m_refillMs;
    std::unordered_map<std::string, Bucket> m_buckets;
};

}  // namespace backend
