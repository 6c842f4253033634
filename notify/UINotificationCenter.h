// The one road from the worker threads to the screen. Socket, timer and device callbacks post a
// named notification carrying a CUINotificationBuffer from any thread; the center queues it under
// g_UINotificationMutex, and every tick of the main loop hands the queued notifications, in posting
// order, each to the first observer registered for its name. Registration, removal and dispatch
// happen on the main thread only.
//
// Ownership: the reference a poster holds on the posted object passes to the center with the post,
// and from the center to the observer that receives it (the handler adopts it on entry, see
// CUINotificationBuffer::adopt). A notification that no observer takes is released with its object.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "engine/Ref.h"
#include "notify/UINotificationBuffer.h"
#include "notify/UINotificationNames.h"
#include "notify/UINotificationObserver.h"

// Guards the pending queue of the center, and nothing else.
extern std::mutex g_UINotificationMutex;

class CUINotificationCenter : public engine::Ref {
public:
    // The center, created on first use (from any thread).
    static CUINotificationCenter* getInstance();
    // Releases the center with its observers and whatever is still queued.
    static void destroyInstance();

    // Appends an observer unless one with the same target, name and filter is registered.
    void addObserver(engine::Ref* pTarget, SEL_UINotification pSelector, const std::string& strName,
                     engine::Ref* pObject = nullptr);
    // Removes the first observer with that name and target.
    void removeObserver(engine::Ref* pTarget, const std::string& strName);
    // Removes every observer of the target; returns how many there were.
    int removeAllObservers(engine::Ref* pTarget);

    // Queues (name, object) and returns at once; callable from any thread.
    void postNotification(const std::string& strName, engine::Ref* pObject);
    void postNotification(const std::string& strName);

    // The per-tick dispatch, on the main thread. A notification posted while it runs waits for the
    // next tick.
    void tick(float fDelta);
    void scheduleSelector(float fDelta) { tick(fDelta); }

    std::size_t getObserverCount() const { return m_Observers.size(); }
    std::size_t getPendingCount() const;

protected:
    ~CUINotificationCenter() override;

private:
    CUINotificationCenter();

    bool observerExisted(engine::Ref* pTarget, const std::string& strName, engine::Ref* pObject) const;

    std::vector<engine::RefPtr<CUINotificationObserver>> m_Observers;  // in order of registration
    std::vector<std::pair<std::string, engine::Ref*>> m_Pending;       // under g_UINotificationMutex
};
