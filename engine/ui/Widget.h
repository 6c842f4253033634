// The widget base: a node that can be touched.
//
// A touch-enabled widget has a one-by-one touch listener with scene-graph priority (the front-most
// widget hears a touch first) that swallows by default. A touch begins on a widget when the point
// (in world space) lies inside its content rectangle, it is visible through all its ancestors,
// enabled, and inside every clipping parent (a scroll view shows only part of its contents).
// Moving keeps the widget highlighted while the finger is inside; lifting the finger inside ends
// the touch (ENDED, then the click callback), lifting it outside cancels it (CANCELED).
//
// A touch on a widget inside a scroll view is also offered to the scroll view: a drag of more
// than a few units scrolls it and turns the widget's touch into a cancel.
#pragma once

#include <functional>
#include <string>

#include "engine/Node.h"
#include "engine/base/Event.h"

namespace engine {
class EventListenerTouchOneByOne;
class Scale9Sprite;
}  // namespace engine

namespace engine::ui {

// Where a picture comes from. The engine looks for a file first and then for a loaded atlas frame
// whichever is given, so both values behave the same; kept so callers can say what they mean.
enum class TextureResType { LOCAL = 0, PLIST = 1 };

class Widget : public Node {
public:
    enum class TouchEventType { BEGAN, MOVED, ENDED, CANCELED };
    using ccWidgetTouchCallback = std::function<void(Ref*, TouchEventType)>;
    using ccWidgetClickCallback = std::function<void(Ref*)>;

    static Widget* create();

    virtual void setTouchEnabled(bool enabled);
    bool isTouchEnabled() const { return m_touchEnabled; }
    virtual void setEnabled(bool enabled);
    bool isEnabled() const { return m_enabled; }
    virtual void setBright(bool bright);
    bool isBright() const { return m_bright; }
    virtual void setHighlighted(bool highlighted);
    bool isHighlighted() const { return m_highlighted; }
    void setSwallowTouches(bool swallow);
    bool isSwallowTouches() const { return m_swallowTouches; }
    // Whether touches are also offered to the enclosing scroll view (default yes).
    void setPropagateTouchEvents(bool on) { m_propagateTouchEvents = on; }
    bool isPropagateTouchEvents() const { return m_propagateTouchEvents; }

    void addTouchEventListener(const ccWidgetTouchCallback& callback) { m_touchCallback = callback; }
    void addClickEventListener(const ccWidgetClickCallback& callback) { m_clickCallback = callback; }

    // worldPoint in design coordinates.
    virtual bool hitTest(const Vec2& worldPoint) const;
    bool isClippingParentContainsPoint(const Vec2& worldPoint) const;

    const Vec2& getTouchBeganPosition() const { return m_touchBeganPosition; }
    const Vec2& getTouchMovePosition() const { return m_touchMovePosition; }
    const Vec2& getTouchEndPosition() const { return m_touchEndPosition; }

    // true: the size follows the picture or text; false: the size set by setContentSize holds.
    virtual void ignoreContentAdaptWithSize(bool ignore);
    bool isIgnoreContentAdaptWithSize() const { return m_ignoreSize; }
    // A size set by hand also stops the size from following the picture.
    void setContentSize(const Size& size) override;

    virtual void setFlippedX(bool flip) { m_flipX = flip; }
    virtual void setFlippedY(bool flip) { m_flipY = flip; }
    bool isFlippedX() const { return m_flipX; }
    bool isFlippedY() const { return m_flipY; }

    Widget* clone() const override;
    std::string getDescription() const override { return "Widget"; }

    // A child widget offers its touches to its ancestors through this (scroll views act on it).
    virtual void interceptTouchEvent(TouchEventType event, Widget* sender, Touch* touch);

    void onEnter() override;

protected:
    Widget();
    ~Widget() override;
    bool init() override;
    Node* createCloneInstance() const override { return new Widget(); }
    void copyProperties(const Node& other) override;

    virtual bool onTouchBegan(Touch* touch, Event* event);
    virtual void onTouchMoved(Touch* touch, Event* event);
    virtual void onTouchEnded(Touch* touch, Event* event);
    virtual void onTouchCancelled(Touch* touch, Event* event);
    virtual void pushDownEvent();
    virtual void moveEvent();
    virtual void releaseUpEvent();
    virtual void cancelUpEvent();
    void propagateTouchEvent(TouchEventType event, Touch* touch);

    // The widget's own size changed (pictures re-fit).
    virtual void onSizeChanged() {}
    // Size the widget adapts to when ignoring the content size (its picture or text).
    virtual Size getAutoRenderSize() const { return m_contentSize; }
    void refreshAutoSize();
    void visitRenderer(Node* renderer, Renderer& r, const AffineTransform& toWorld, const Color4B& displayed);

    bool m_touchEnabled = false;
    bool m_enabled = true;
    bool m_bright = true;
    bool m_highlighted = false;
    bool m_swallowTouches = true;
    bool m_propagateTouchEvents = true;
    bool m_ignoreSize = true;
    bool m_flipX = false;
    bool m_flipY = false;
    Vec2 m_touchBeganPosition, m_touchMovePosition, m_touchEndPosition;
    ccWidgetTouchCallback m_touchCallback;
    ccWidgetClickCallback m_clickCallback;
    EventListenerTouchOneByOne* m_touchListener = nullptr;
};

// Tree look-ups that log what they cannot find.
class Helper {
public:
    // Depth-first search below root (root included) for a node of that name / tag.
    static Widget* seekWidgetByName(Node* root, const std::string& name);
    static Widget* seekWidgetByTag(Node* root, int tag);
    static Node* seekNodeByName(Node* root, const std::string& name);
    static Node* seekNodeByTag(Node* root, int tag);
    // One name per level: "Panel_end/Button_continue".
    static Node* seekNodeByPath(Node* root, const std::string& path);
};

}  // namespace engine::ui
