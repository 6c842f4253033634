#include "engine/base/EventDispatcher.h"

#include <algorithm>
#include <unordered_map>

#include "engine/Node.h"
#include "engine/Scene.h"
#include "kernel/LvLog.h"

namespace engine {

EventListenerTouchOneByOne* EventListenerTouchOneByOne::create() {
    auto* l = new EventListenerTouchOneByOne();
    l->autorelease();
    return l;
}

EventListenerKeyboard* EventListenerKeyboard::create() {
    auto* l = new EventListenerKeyboard();
    l->autorelease();
    return l;
}

EventListenerMouse* EventListenerMouse::create() {
    auto* l = new EventListenerMouse();
    l->autorelease();
    return l;
}

EventDispatcher::~EventDispatcher() {
    removeAllEventListeners();
}

void EventDispatcher::addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node) {
    if (!listener || !node) return;
    if (listener->m_registered) {
        LvLog("engine: event listener added twice");
        return;
    }
    listener->retain();
    listener->m_registered = true;
    listener->m_removed = false;
    listener->m_node = node;
    listener->m_fixedPriority = 0;
    listener->m_order = m_nextOrder++;
    m_listeners.push_back(listener);
}

void EventDispatcher::addEventListenerWithFixedPriority(EventListener* listener, int priority) {
    if (!listener) return;
    if (priority == 0) {
        LvLog("engine: fixed priority 0 is reserved for scene-graph listeners");
        return;
    }
    if (listener->m_registered) {
        LvLog("engine: event listener added twice");
        return;
    }
    listener->retain();
    listener->m_registered = true;
    listener->m_removed = false;
    listener->m_node = nullptr;
    listener->m_fixedPriority = priority;
    listener->m_order = m_nextOrder++;
    m_listeners.push_back(listener);
}

void EventDispatcher::removeEventListener(EventListener* listener) {
    if (!listener || !listener->m_registered) return;
    listener->m_removed = true;
    listener->m_registered = false;
    compact();
}

void EventDispatcher::removeEventListenersForTarget(Node* node, bool recursive) {
    if (!node) return;
    for (EventListener* l : m_listeners) {
        if (l->m_node == node && !l->m_removed) {
            l->m_removed = true;
            l->m_registered = false;
        }
    }
    m_pausedNodes.erase(node);
    if (recursive) {
        for (Node* child : node->getChildren())
            removeEventListenersForTarget(child, true);
    }
    compact();
}

void EventDispatcher::removeAllEventListeners() {
    for (EventListener* l : m_listeners) {
        l->m_removed = true;
        l->m_registered = false;
    }
    compact();
}

void EventDispatcher::pauseEventListenersForTarget(Node* node) {
    m_pausedNodes.insert(node);
}
void EventDispatcher::resumeEventListenersForTarget(Node* node) {
    m_pausedNodes.erase(node);
}

std::size_t EventDispatcher::getListenerCount() const {
    return static_cast<std::size_t>(std::count_if(m_listeners.begin(), m_listeners.end(),
                                                  [](EventListener* l) { return !l->m_removed; }));
}

void EventDispatcher::compact() {
    if (m_dispatching > 0) return;
    std::vector<EventListener*> dead;
    std::erase_if(m_listeners, [&](EventListener* l) {
        if (!l->m_removed) return false;
        dead.push_back(l);
        return true;
    });
    for (EventListener* l : dead) {
        l->m_node = nullptr;
        l->release();
    }
}

namespace {
void indexDrawingOrder(Node* node, std::unordered_map<const Node*, int>& index, int& next) {
    node->sortAllChildren();
    const auto& children = node->getDrawnChildren();
    std::size_t i = 0;
    for (; i < children.size() && children[i]->getLocalZOrder() < 0; ++i)
        indexDrawingOrder(children[i], index, next);
    index[node] = next++;
    for (; i < children.size(); ++i)
        indexDrawingOrder(children[i], index, next);
}
}  // namespace

std::vector<EventListener*> EventDispatcher::orderedListeners(EventListener::Type type, Scene* scene) {
    std::vector<EventListener*> below, graph, above;
    for (EventListener* l : m_listeners) {
        if (l->m_removed || !l->m_enabled || l->getType() != type) continue;
        if (l->m_node) {
            graph.push_back(l);
        } else if (l->m_fixedPriority < 0) {
            below.push_back(l);
        } else {
            above.push_back(l);
        }
    }
    auto byPriority = [](EventListener* a, EventListener* b) {
        return a->m_fixedPriority != b->m_fixedPriority ? a->m_fixedPriority < b->m_fixedPriority
                                                        : a->m_order < b->m_order;
    };
    std::sort(below.begin(), below.end(), byPriority);
    std::sort(above.begin(), above.end(), byPriority);

    std::unordered_map<const Node*, int> index;
    if (scene && !graph.empty()) {
        int next = 0;
        indexDrawingOrder(scene, index, next);
    }
    std::erase_if(graph, [&](EventListener* l) {
        return !index.count(l->m_node) || !l->m_node->isRunning() || m_pausedNodes.count(l->m_node);
    });
    std::sort(graph.begin(), graph.end(), [&](EventListener* a, EventListener* b) {
        int ia = index[a->m_node], ib = index[b->m_node];
        return ia != ib ? ia > ib : a->m_order < b->m_order;
    });

    std::vector<EventListener*> out;
    out.reserve(below.size() + graph.size() + above.size());
    out.insert(out.end(), below.begin(), below.end());
    out.insert(out.end(), graph.begin(), graph.end());
    out.insert(out.end(), above.begin(), above.end());
    return out;
}

void EventDispatcher::dispatchTouch(EventTouch::EventCode code, int id, const Vec2& location, Scene* scene) {
    if (!m_enabled || m_heldByTransition) return;
    using Code = EventTouch::EventCode;
    auto found =
        std::find_if(m_touches.begin(), m_touches.end(), [id](const ActiveTouch& t) { return t.id == id; });
    if (code == Code::BEGAN) {
        if (found != m_touches.end()) {
            // A second "down" for a finger that is already down: end the old one first.
            dispatchTouch(Code::CANCELLED, id, found->touch.getLocation(), scene);
        }
        m_touches.push_back(ActiveTouch{id, Touch()});
        found = std::prev(m_touches.end());
    } else if (found == m_touches.end()) {
        return;  // moves and ends of a touch nobody saw begin
    }
    Touch touch = found->touch;
    touch.setTouchInfo(id, location);
    found->touch = touch;

    std::vector<RefPtr<EventListener>> keep;
    std::vector<EventListener*> listeners = orderedListeners(EventListener::Type::TOUCH_ONE_BY_ONE, scene);
    for (EventListener* l : listeners)
        keep.emplace_back(l);

    ++m_dispatching;
    EventTouch event(code);
    for (EventListener* base : listeners) {
        auto* l = static_cast<EventListenerTouchOneByOne*>(base);
        if (l->m_removed) continue;
        event.setCurrentTarget(l->m_node);
        bool claimedBefore = std::find(l->m_claimed.begin(), l->m_claimed.end(), id) != l->m_claimed.end();
        bool claimed = false;
        if (code == Code::BEGAN) {
            if (l->onTouchBegan && l->onTouchBegan(&touch, &event)) {
                if (!l->m_removed) l->m_claimed.push_back(id);
                claimed = true;
            }
        } else if (claimedBefore) {
            claimed = true;
            if (code == Code::ENDED || code == Code::CANCELLED) std::erase(l->m_claimed, id);
            if (code == Code::MOVED && l->onTouchMoved) l->onTouchMoved(&touch, &event);
            if (code == Code::ENDED && l->onTouchEnded) l->onTouchEnded(&touch, &event);
            if (code == Code::CANCELLED && l->onTouchCancelled) l->onTouchCancelled(&touch, &event);
        }
        if ((claimed && l->m_swallow) || event.isStopped()) break;
    }
    --m_dispatching;

    if (code == Code::ENDED || code == Code::CANCELLED) {
        for (EventListener* l : m_listeners) {
            if (l->getType() == EventListener::Type::TOUCH_ONE_BY_ONE)
                std::erase(static_cast<EventListenerTouchOneByOne*>(l)->m_claimed, id);
        }
        std::erase_if(m_touches, [id](const ActiveTouch& t) { return t.id == id; });
    }
    compact();
}

void EventDispatcher::cancelAllTouches(Scene* scene) {
    std::vector<ActiveTouch> touches = m_touches;
    for (const ActiveTouch& t : touches)
        dispatchTouch(EventTouch::EventCode::CANCELLED, t.id, t.touch.getLocation(), scene);
}

// Offers one event to the listeners of its type, front to back, until one stops it.
template <class Listener, class EventT, class Call>
void EventDispatcher::offerInTurn(EventListener::Type type, Scene* scene, EventT& event, Call call) {
    if (!m_enabled || m_heldByTransition) return;
    std::vector<EventListener*> listeners = orderedListeners(type, scene);
    std::vector<RefPtr<EventListener>> keep(listeners.begin(), listeners.end());
    ++m_dispatching;
    for (EventListener* base : listeners) {
        if (base->m_removed) continue;
        event.setCurrentTarget(base->m_node);
        call(*static_cast<Listener*>(base));
        if (event.isStopped()) break;
    }
    --m_dispatching;
    compact();
}

void EventDispatcher::dispatchMouseScroll(const Vec2& location, float scrollY, Scene* scene) {
    EventMouse event(location, scrollY);
    offerInTurn<EventListenerMouse>(EventListener::Type::MOUSE, scene, event, [&](EventListenerMouse& l) {
        if (l.onMouseScroll) l.onMouseScroll(&event);
    });
}

void EventDispatcher::dispatchKey(KeyCode code, bool pressed, Scene* scene) {
    EventKeyboard event(code, pressed);
    offerInTurn<EventListenerKeyboard>(EventListener::Type::KEYBOARD, scene, event,
                                       [&](EventListenerKeyboard& l) {
                                           if (pressed && l.onKeyPressed) l.onKeyPressed(code, &event);
                                           if (!pressed && l.onKeyReleased) l.onKeyReleased(code, &event);
                                       });
}

}  // namespace engine
