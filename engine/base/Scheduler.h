// The scheduler: per-target callbacks driven only by the frame time the Director hands it.
//
// Timed callbacks are identified by (target, key). A callback with interval i, delay d and repeat r
// runs first when d has passed (or i when there is no delay), then every i, r + 1 times in all
// (REPEAT_FOREVER: until unscheduled). Interval 0 means every frame, with that frame's dt. When one
// frame is longer than several intervals the callback runs once per interval that elapsed, so a
// countdown of whole seconds never loses a second to a slow frame. Callbacks run in the order they
// were scheduled; one scheduled or unscheduled from inside a callback takes effect from the next
// frame (unscheduling stops it at once).
//
// Update callbacks (scheduleUpdate) run every frame before the timed ones, by ascending priority;
// the action manager is one of them, with the lowest priority of all.
//
// A paused target keeps its callbacks but they do not run; a target first seen while paused (a node
// not yet in a running scene) starts paused.
#pragma once

#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine {

using SchedulerFunc = std::function<void(float)>;

class Scheduler {
public:
    static constexpr unsigned int REPEAT_FOREVER = UINT_MAX - 1;
    static constexpr int PRIORITY_SYSTEM = INT_MIN;

    Scheduler();
    ~Scheduler();
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    void schedule(SchedulerFunc callback, void* target, float interval, unsigned int repeat, float delay,
                  bool paused, const std::string& key);
    void schedule(SchedulerFunc callback, void* target, float interval, bool paused, const std::string& key) {
        schedule(std::move(callback), target, interval, REPEAT_FOREVER, 0.0f, paused, key);
    }
    void unschedule(const std::string& key, void* target);
    bool isScheduled(const std::string& key, const void* target) const;

    void scheduleUpdate(SchedulerFunc callback, void* target, int priority, bool paused);
    void unscheduleUpdate(void* target);

    // Every timed and update callback of the target.
    void unscheduleAllForTarget(void* target);
    void unscheduleAll();

    void pauseTarget(void* target);
    void resumeTarget(void* target);
    bool isTargetPaused(const void* target) const;

    // Multiplies every dt (1 = real pace). Tests keep it at 1 and choose dt instead.
    void setTimeScale(float scale) { m_timeScale = scale; }
    float getTimeScale() const { return m_timeScale; }

    void update(float dt);

    // Number of live timed callbacks (unscheduled ones excluded).
    std::size_t getTimerCount() const;

private:
    struct Timer;
    struct UpdateEntry;
    void compact();
    void notePaused(void* target, bool paused);

    std::vector<std::unique_ptr<Timer>> m_timers;
    std::vector<std::unique_ptr<UpdateEntry>> m_updates;
    std::vector<std::unique_ptr<UpdateEntry>> m_pendingUpdates;
    std::unordered_map<const void*, bool> m_paused;
    float m_timeScale = 1.0f;
    bool m_updating = false;
    bool m_dirty = false;
};

}  // namespace engine
