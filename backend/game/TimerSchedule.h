// The pending one-shot timers of a game server, by key: which is due next, and which are due now.
// A plain data structure; the game server guards it with its state lock and runs one thread that
// sleeps until the next due time.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <utility>

namespace backend {

class CTimerSchedule {
public:
    using Clock = std::chrono::steady_clock;

    // Setting a key again moves it to the new time.
    void Set(std::uint64_t qwKey, Clock::time_point due) {
        Kill(qwKey);
        m_byKey.emplace(qwKey, due);
        m_byTime.emplace(due, qwKey);
    }
    void Kill(std::uint64_t qwKey) {
        auto it = m_byKey.find(qwKey);
        if (it == m_byKey.end()) return;
        m_byTime.erase({it->second, qwKey});
        m_byKey.erase(it);
    }
    // Kills every key in [qwFirst, qwLast].
    void KillRange(std::uint64_t qwFirst, std::uint64_t qwLast) {
        auto it = m_byKey.lower_bound(qwFirst);
        while (it != m_byKey.end() && it->first <= qwLast) {
            m_byTime.erase({it->second, it->first});
            it = m_byKey.erase(it);
        }
    }
    bool IsSet(std::uint64_t qwKey) const { return m_byKey.count(qwKey) != 0; }
    std::optional<Clock::time_point> NextDue() const {
        if (m_byTime.empty()) return std::nullopt;
        return m_byTime.begin()->first;
    }
    // Removes and returns the earliest key due at or before now.
    std::optional<std::uint64_t> PopDue(Clock::time_point now) {
        if (m_byTime.empty() || m_byTime.begin()->first > now) return std::nullopt;
        const std::uint64_t qwKey = m_byTime.begin()->second;
        m_byTime.erase(m_byTime.begin());
        m_byKey.erase(qwKey);
        return qwKey;
    }
    std::size_t Size() const { return m_byKey.size(); }

private:
    std::map<std::uint64_t, Clock::time_point> m_byKey;
    std::set<std::pair<Clock::time_point, std::uint64_t>> m_byTime;
};

}  // namespace backend
