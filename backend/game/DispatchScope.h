// Holds the game server's state lock for one dispatch (a packet, a timer, a public call) and runs
// the deferred work (freeing finished tables, pending closes) when the outermost one ends.
#pragma once

#include <functional>
#include <mutex>

namespace backend {

class DispatchScope {
public:
    DispatchScope(std::recursive_mutex& mutex, int& nDepth, std::function<void()> finish)
        : m_lock(mutex), m_nDepth(nDepth), m_finish(std::move(finish)) {
        ++m_nDepth;
    }
    ~DispatchScope() {
        if (--m_nDepth == 0) m_finish();
    }
    DispatchScope(const DispatchScope&) = delete;
    DispatchScope& operator=(const DispatchScope&) = delete;

private:
    std::lock_guard<std::recursive_mutex> m_lock;
    int& m_nDepth;
    std::function<void()> m_finish;
};

}  // namespace backend
