// Delivers touches, key presses and turns of the mouse wheel to listeners.
//
// Order: fixed-priority listeners below 0 first (lowest first), then scene-graph listeners from
// the front-most node back (the reverse of drawing order), then fixed priorities above 0. A
// scene-graph listener hears nothing while its node is not in the running scene or is paused.
// Listeners of the same fixed priority go in the order they were added. Adding or removing
// listeners from inside a listener is allowed; a listener added during dispatch waits for the next
// event.
#pragma once

#include <unordered_set>
#include <vector>

#include "engine/base/Event.h"

namespace engine {

class Node;
class Scene;

class EventDispatcher {
public:
    EventDispatcher() = default;
    ~EventDispatcher();
    EventDispatcher(const EventDispatcher&) = delete;
    EventDispatcher& operator=(const EventDispatcher&) = delete;

    void addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node);
    // priority must not be 0 (0 is the scene graph's).
    void addEventListenerWithFixedPriority(EventListener* listener, int priority);
    void removeEventListener(EventListener* listener);
    void removeEventListenersForTarget(Node* node, bool recursive = false);
    void removeAllEventListeners();
    void pauseEventListenersForTarget(Node* node);
    void resumeEventListenersForTarget(Node* node);
    // The screen's own switch (a download in progress blocks the screen).
    void setEnabled(bool enabled) { m_enabled = enabled; }
    bool isEnabled() const { return m_enabled; }
    // Scene transitions hold input back while they run; kept apart from setEnabled so that
    // neither undoes the other.
    void setHeldByTransition(bool held) { m_heldByTransition = held; }
    bool isHeldByTransition() const { return m_heldByTransition; }
    std::size_t getListenerCount() const;

    // Touch and keyboard entry points (design coordinates); scene = where scene-graph listeners
    // are looked up (the running scene).
    void dispatchTouch(EventTouch::EventCode code, int id, const Vec2& location, Scene* scene);
    void dispatchKey(KeyCode code, bool pressed, Scene* scene);
    // A turn of the wheel with the pointer at location (design coordinates).
    void dispatchMouseScroll(const Vec2& location, float scrollY, Scene* scene);
    // Cancels every touch in progress (the window lost focus, the scene changed).
    void cancelAllTouches(Scene* scene);

    // Number of touches currently down.
    std::size_t getActiveTouchCount() const { return m_touches.size(); }

private:
    std::vector<EventListener*> orderedListeners(EventListener::Type type, Scene* scene);
    template <class Listener, class EventT, class Call>
    void offerInTurn(EventListener::Type type, Scene* scene, EventT& event, Call call);
    void compact();

    std::vector<EventListener*> m_listeners;  // retained
    std::unordered_set<const Node*> m_pausedNodes;
    struct ActiveTouch {
        int id;
        Touch touch;
    };
    std::vector<ActiveTouch> m_touches;
    unsigned long long m_nextOrder = 1;
    int m_dispatching = 0;
    bool m_enabled = true;
    bool m_heldByTransition = false;
};

}  // namespace engine
