// CBotThinkers: the game server's thinking threads for its bots. A bot's decision (a BotThought with
// the snapshot of what its chair has seen) is handed here from the table's thread and runs on one of a
// few threads of its own, so that no bot's thinking ever holds up the records of the players. The
// thoughts of one bot (one key) run one at a time, in the order they came, so that its answers go to
// the table in the order it decided them; different bots think side by side. What a thought decides
// goes to its done callback, on the thinking thread, which hands it back to the table.
//
// It owns its threads and nothing else; it knows nothing of tables or bots. Stop (or the destructor)
// drops the thoughts not begun and waits for those running.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace backend {

class CBotThinkers {
public:
    // Threads that think: 1 at least.
    explicit CBotThinkers(unsigned nThreads = DEFAULT_THREADS);
    ~CBotThinkers();
    CBotThinkers(const CBotThinkers&) = delete;
    CBotThinkers& operator=(const CBotThinkers&) = delete;

    // A few: bots think a few milliseconds per decision and wait for the think time far longer.
    static constexpr unsigned DEFAULT_THREADS = 2;

    // Runs job on a thinking thread, after every job of the same key submitted before it; false once
    // stopped (the job is dropped).
    bool Submit(std::uint64_t qwKey, std::function<void()> job);
    // Jobs not begun are dropped; returns once the running ones are done. Later submits are refused.
    void Stop();
    // Jobs waiting or running now.
    std::size_t Pending() const;

private:
    struct tagJob {
        std::uint64_t qwKey = 0;
        std::function<void()> job;
    };

    void Run();

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<tagJob> m_queue;
    std::multiset<std::uint64_t> m_running;  // keys of the jobs being run
    bool m_bStopped = false;
    std::vector<std::thread> m_threads;
};

}  // namespace backend
