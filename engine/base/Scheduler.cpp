#include "engine/base/Scheduler.h"

#include <algorithm>

namespace engine {

namespace {
// Frame times are floats summed in doubles; a few ulps of slack keep 40 x 0.025 s equal to 1 s.
constexpr double kEpsilon = 1e-6;
// A frame can never run one callback more often than this (a stalled process resuming).
constexpr int kMaxCatchUp = 1000;
}  // namespace

struct Scheduler::Timer {
    void* target = nullptr;
    std::string key;
    SchedulerFunc callback;
    double interval = 0;
    double delay = 0;
    double elapsed = 0;
    unsigned int repeat = 0;
    unsigned int executed = 0;
    bool useDelay = false;
    bool removed = false;

    bool finished() const { return repeat != REPEAT_FOREVER && executed > repeat; }
    void fire(float dt) {
        ++executed;
        SchedulerFunc cb = callback;  // the callback may reschedule this very key
        cb(dt);
    }
};

struct Scheduler::UpdateEntry {
    void* target = nullptr;
    SchedulerFunc callback;
    int priority = 0;
    bool removed = false;
};

Scheduler::Scheduler() = default;
Scheduler::~Scheduler() = default;

void Scheduler::notePaused(void* target, bool paused) {
    if (!target) return;
    m_paused.try_emplace(target, paused);
}

void Scheduler::schedule(SchedulerFunc callback, void* target, float interval, unsigned int repeat,
                         float delay, bool paused, const std::string& key) {
    if (!callback) return;
    notePaused(target, paused);
    for (auto& t : m_timers) {
        if (!t->removed && t->target == target && t->key == key) {
            // Scheduling a live key again changes its timing and keeps its place.
            t->callback = std::move(callback);
            t->interval = std::max(0.0f, interval);
            t->repeat = repeat;
            t->delay = std::max(0.0f, delay);
            t->useDelay = delay > 0;
            t->elapsed = 0;
            t->executed = 0;
            return;
        }
    }
    auto t = std::make_unique<Timer>();
    t->target = target;
    t->key = key;
    t->callback = std::move(callback);
    t->interval = std::max(0.0f, interval);
    t->repeat = repeat;
    t->delay = std::max(0.0f, delay);
    t->useDelay = delay > 0;
    m_timers.push_back(std::move(t));
}

void Scheduler::unschedule(const std::string& key, void* target) {
    for (auto& t : m_timers) {
        if (!t->removed && t->target == target && t->key == key) {
            t->removed = true;
            m_dirty = true;
        }
    }
    if (!m_updating) compact();
}

bool Scheduler::isScheduled(const std::string& key, const void* target) const {
    for (const auto& t : m_timers) {
        if (!t->removed && t->target == target && t->key == key) return true;
    }
    return false;
}

void Scheduler::scheduleUpdate(SchedulerFunc callback, void* target, int priority, bool paused) {
    if (!callback) return;
    notePaused(target, paused);
    for (auto& u : m_updates) {
        if (!u->removed && u->target == target) {
            u->callback = std::move(callback);
            return;
        }
    }
    auto u = std::make_unique<UpdateEntry>();
    u->target = target;
    u->callback = std::move(callback);
    u->priority = priority;
    // Stable: equal priorities keep the order they were added in.
    auto pos = std::upper_bound(m_updates.begin(), m_updates.end(), priority,
                                [](int p, const std::unique_ptr<UpdateEntry>& e) { return p < e->priority; });
    if (m_updating) {
        // Inserting would disturb the running loop's indices; new entries join at the next frame.
        m_pendingUpdates.push_back(std::move(u));
        return;
    }
    m_updates.insert(pos, std::move(u));
}

void Scheduler::unscheduleUpdate(void* target) {
    for (auto& u : m_updates) {
        if (u->target == target) {
            u->removed = true;
            m_dirty = true;
        }
    }
    for (auto& u : m_pendingUpdates) {
        if (u->target == target) u->removed = true;
    }
    if (!m_updating) compact();
}

void Scheduler::unscheduleAllForTarget(void* target) {
    for (auto& t : m_timers) {
        if (t->target == target) t->removed = true;
    }
    m_dirty = true;
    unscheduleUpdate(target);
    m_paused.erase(target);
    if (!m_updating) compact();
}

void Scheduler::unscheduleAll() {
    for (auto& t : m_timers)
        t->removed = true;
    for (auto& u : m_updates) {
        if (u->priority != PRIORITY_SYSTEM) u->removed = true;
    }
    m_pendingUpdates.clear();
    m_dirty = true;
    if (!m_updating) compact();
}

void Scheduler::pauseTarget(void* target) {
    m_paused[target] = true;
}
void Scheduler::resumeTarget(void* target) {
    m_paused[target] = false;
}

bool Scheduler::isTargetPaused(const void* target) const {
    auto it = m_paused.find(target);
    return it != m_paused.end() && it->second;
}

std::size_t Scheduler::getTimerCount() const {
    return static_cast<std::size_t>(
        std::count_if(m_timers.begin(), m_timers.end(), [](const auto& t) { return !t->removed; }));
}

void Scheduler::compact() {
    if (!m_dirty) return;
    std::erase_if(m_timers, [](const auto& t) { return t->removed; });
    std::erase_if(m_updates, [](const auto& u) { return u->removed; });
    m_dirty = false;
}

void Scheduler::update(float rawDt) {
    const float dt = rawDt * m_timeScale;
    m_updating = true;

    const std::size_t updateCount = m_updates.size();
    for (std::size_t i = 0; i < updateCount; ++i) {
        UpdateEntry* u = m_updates[i].get();
        if (u->removed || isTargetPaused(u->target)) continue;
        SchedulerFunc cb = u->callback;
        cb(dt);
    }

    const std::size_t timerCount = m_timers.size();
    for (std::size_t i = 0; i < timerCount; ++i) {
        Timer* t = m_timers[i].get();
        if (t->removed || isTargetPaused(t->target)) continue;
        t->elapsed += dt;
        if (t->useDelay) {
            if (t->elapsed + kEpsilon < t->delay) continue;
            t->elapsed -= t->delay;
            t->useDelay = false;
            t->fire(static_cast<float>(t->delay));
            if (!t->removed && t->finished()) t->removed = true;
            continue;
        }
        if (t->interval <= 0) {
            t->elapsed = 0;
            t->fire(dt);
            if (!t->removed && t->finished()) t->removed = true;
            continue;
        }
        int rounds = 0;
        while (!t->removed && t->elapsed + kEpsilon >= t->interval) {
            t->elapsed -= t->interval;
            t->fire(static_cast<float>(t->interval));
            if (!t->removed && t->finished()) t->removed = true;
            if (++rounds >= kMaxCatchUp) {
                t->elapsed = 0;
                break;
            }
        }
        if (t->elapsed < 0) t->elapsed = 0;
    }

    m_updating = false;
    m_dirty = true;
    compact();
    for (auto& u : m_pendingUpdates) {
        if (u->removed) continue;
        int priority = u->priority;
        auto pos =
            std::upper_bound(m_updates.begin(), m_updates.end(), priority,
                             [](int p, const std::unique_ptr<UpdateEntry>& e) { return p < e->priority; });
        m_updates.insert(pos, std::move(u));
    }
    m_pendingUpdates.clear();
}

}  // namespace engine
