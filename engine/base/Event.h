// Input events and listeners: one-by-one touches, the keyboard and the mouse wheel.
#pragma once

#include <functional>

#include "engine/Ref.h"
#include "engine/base/Types.h"

namespace engine {

class Node;

// One finger (or the mouse) on the design area.
class Touch {
public:
    int getId() const { return m_id; }
    // Design coordinates (y up).
    Vec2 getLocation() const { return m_location; }
    Vec2 getPreviousLocation() const { return m_previous; }
    Vec2 getStartLocation() const { return m_start; }
    Vec2 getDelta() const { return m_location - m_previous; }

    void setTouchInfo(int id, const Vec2& location) {
        if (!m_started) {
            m_start = location;
            m_previous = location;
            m_started = true;
        } else {
            m_previous = m_location;
        }
        m_id = id;
        m_location = location;
    }

private:
    int m_id = 0;
    Vec2 m_location, m_previous, m_start;
    bool m_started = false;
};

class Event {
public:
    enum class Type { TOUCH, KEYBOARD, MOUSE };
    explicit Event(Type type) : m_type(type) {}
    Type getType() const { return m_type; }
    // Stops the event from reaching further listeners.
    void stopPropagation() { m_stopped = true; }
    bool isStopped() const { return m_stopped; }
    Node* getCurrentTarget() const { return m_currentTarget; }
    void setCurrentTarget(Node* node) { m_currentTarget = node; }

private:
    Type m_type;
    bool m_stopped = false;
    Node* m_currentTarget = nullptr;
};

class EventTouch : public Event {
public:
    enum class EventCode { BEGAN, MOVED, ENDED, CANCELLED };
    explicit EventTouch(EventCode code) : Event(Type::TOUCH), m_code(code) {}
    EventCode getEventCode() const { return m_code; }

private:
    EventCode m_code;
};

// Key codes of the engine. The back key (Escape and Backspace on the desktop) is 6.
enum class KeyCode : int {
    KEY_NONE = 0,
    KEY_PAUSE = 1,
    KEY_SCROLL_LOCK = 2,
    KEY_PRINT = 3,
    KEY_SYSREQ = 4,
    KEY_BREAK = 5,
    KEY_BACK = 6,
    KEY_ESCAPE = KEY_BACK,
    KEY_BACKSPACE = 7,
    KEY_TAB = 8,
    KEY_RETURN = 9,
    KEY_ENTER = KEY_RETURN,
    KEY_MENU = 10,
    KEY_SPACE = 11,
    KEY_LEFT_ARROW = 12,
    KEY_RIGHT_ARROW = 13,
    KEY_UP_ARROW = 14,
    KEY_DOWN_ARROW = 15,
    KEY_DELETE = 16,
    KEY_0 = 20,
    KEY_1,
    KEY_2,
    KEY_3,
    KEY_4,
    KEY_5,
    KEY_6,
    KEY_7,
    KEY_8,
    KEY_9,
    KEY_A = 40,
    KEY_F1 = 80,
};

class EventKeyboard : public Event {
public:
    EventKeyboard(KeyCode code, bool pressed) : Event(Type::KEYBOARD), m_code(code), m_pressed(pressed) {}
    KeyCode getKeyCode() const { return m_code; }
    bool isPressed() const { return m_pressed; }

private:
    KeyCode m_code;
    bool m_pressed;
};

// A turn of the mouse wheel with the pointer over a point of the design area (y up).
class EventMouse : public Event {
public:
    EventMouse(const Vec2& location, float scrollY)
        : Event(Type::MOUSE), m_location(location), m_scrollY(scrollY) {}
    Vec2 getLocation() const { return m_location; }
    // Notches turned: positive away from the player (towards what lies above), negative towards.
    float getScrollY() const { return m_scrollY; }

private:
    Vec2 m_location;
    float m_scrollY;
};

class EventListener : public Ref {
public:
    enum class Type { TOUCH_ONE_BY_ONE, KEYBOARD, MOUSE };
    Type getType() const { return m_type; }
    void setEnabled(bool enabled) { m_enabled = enabled; }
    bool isEnabled() const { return m_enabled; }
    // The node of a scene-graph listener; nullptr for a fixed-priority one.
    Node* getAssociatedNode() const { return m_node; }
    int getFixedPriority() const { return m_fixedPriority; }
    bool isRegistered() const { return m_registered; }

protected:
    explicit EventListener(Type type) : m_type(type) {}

private:
    friend class EventDispatcher;
    Type m_type;
    bool m_enabled = true;
    bool m_registered = false;
    bool m_removed = false;
    Node* m_node = nullptr;
    int m_fixedPriority = 0;
    unsigned long long m_order = 0;
};

// A touch is offered to listeners front to back; the first whose onTouchBegan answers true claims
// it and gets its moves and its end (or cancel). A claiming listener that swallows hides the touch
// from every listener after it.
class EventListenerTouchOneByOne : public EventListener {
public:
    static EventListenerTouchOneByOne* create();
    void setSwallowTouches(bool swallow) { m_swallow = swallow; }
    bool isSwallowTouches() const { return m_swallow; }

    std::function<bool(Touch*, Event*)> onTouchBegan;
    std::function<void(Touch*, Event*)> onTouchMoved;
    std::function<void(Touch*, Event*)> onTouchEnded;
    std::function<void(Touch*, Event*)> onTouchCancelled;

private:
    EventListenerTouchOneByOne() : EventListener(Type::TOUCH_ONE_BY_ONE) {}
    friend class EventDispatcher;
    bool m_swallow = false;
    std::vector<int> m_claimed;  // touch ids this listener owns
};

class EventListenerKeyboard : public EventListener {
public:
    static EventListenerKeyboard* create();
    std::function<void(KeyCode, Event*)> onKeyPressed;
    std::function<void(KeyCode, Event*)> onKeyReleased;

private:
    EventListenerKeyboard() : EventListener(Type::KEYBOARD) {}
};

// Offered the wheel front to back, like a touch; the first that stops the event keeps it.
class EventListenerMouse : public EventListener {
public:
    static EventListenerMouse* create();
    std::function<void(EventMouse*)> onMouseScroll;

private:
    EventListenerMouse() : EventListener(Type::MOUSE) {}
};

}  // namespace engine
