#include "backend/game/BotThinkers.h"

#include <algorithm>

#include "kernel/LvLog.h"

namespace backend {

CBotThinkers::CBotThinkers(unsigned nThreads) {
    const unsigned nCount = std::max(1u, nThreads);
    m_threads.reserve(nCount);
    for (unsigned i = 0; i < nCount; ++i)
        m_threads.emplace_back([this] { Run(); });
}

CBotThinkers::~CBotThinkers() {
    Stop();
}

bool CBotThinkers::Submit(std::uint64_t qwKey, std::function<void()> job) {
    {
        std::lock_guard lock(m_mutex);
        if (m_bStopped) return false;
        m_queue.push_back({qwKey, std::move(job)});
    }
    m_wake.notify_one();
    return true;
}

void CBotThinkers::Stop() {
    {
        std::lock_guard lock(m_mutex);
        m_bStopped = true;
        m_queue.clear();
    }
    m_wake.notify_all();
    for (std::thread& thread : m_threads)
        if (thread.joinable()) thread.join();
}

std::size_t CBotThinkers::Pending() const {
    std::lock_guard lock(m_mutex);
    return m_queue.size() + m_running.size();
}

void CBotThinkers::Run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        // The first job whose key has none running: a bot's thoughts one after the other.
        auto it = m_queue.end();
        m_wake.wait(lock, [&] {
            if (m_bStopped) return true;
            it = std::find_if(m_queue.begin(), m_queue.end(),
                              [&](const tagJob& job) { return !m_running.contains(job.qwKey); });
            return it != m_queue.end();
        });
        if (m_bStopped) return;
        tagJob job = std::move(*it);
        m_queue.erase(it);
        const auto running = m_running.insert(job.qwKey);
        lock.unlock();
        try {
            job.job();
        } catch (const std::exception& e) {
            // A thought that raised decides nothing; the table goes on, and turns up for the bot.
            LvLog("bots: a thought raised: %s", e.what());
        }
        lock.lock();
        m_running.erase(running);
        // The key's next job may run now, on any thread.
        m_wake.notify_all();
    }
}

}  // namespace backend
