#include "engine/ui/Widget.h"

#include <cmath>

#include "engine/Director.h"
#include "engine/base/EventDispatcher.h"
#include "engine/ui/Layout.h"
#include "kernel/LvLog.h"

namespace engine::ui {

Widget::Widget() {
    m_anchorPoint = Vec2::ANCHOR_MIDDLE;
    m_cascadeOpacity = true;
    m_cascadeColor = true;
}

Widget::~Widget() {
    if (m_touchListener) {
        Director::getInstance()->getEventDispatcher()->removeEventListener(m_touchListener);
        m_touchListener->release();
        m_touchListener = nullptr;
    }
}

bool Widget::init() {
    return true;
}

Widget* Widget::create() {
    return autoreleaseCreated(new Widget());
}

void Widget::onEnter() {
    Node::onEnter();
}

void Widget::setTouchEnabled(bool enabled) {
    if (enabled == m_touchEnabled) return;
    m_touchEnabled = enabled;
    EventDispatcher* dispatcher = Director::getInstance()->getEventDispatcher();
    if (enabled) {
        m_touchListener = EventListenerTouchOneByOne::create();
        m_touchListener->retain();
        m_touchListener->setSwallowTouches(m_swallowTouches);
        m_touchListener->onTouchBegan = [this](Touch* t, Event* e) { return onTouchBegan(t, e); };
        m_touchListener->onTouchMoved = [this](Touch* t, Event* e) { onTouchMoved(t, e); };
        m_touchListener->onTouchEnded = [this](Touch* t, Event* e) { onTouchEnded(t, e); };
        m_touchListener->onTouchCancelled = [this](Touch* t, Event* e) { onTouchCancelled(t, e); };
        dispatcher->addEventListenerWithSceneGraphPriority(m_touchListener, this);
    } else if (m_touchListener) {
        dispatcher->removeEventListener(m_touchListener);
        m_touchListener->release();
        m_touchListener = nullptr;
    }
}

void Widget::setSwallowTouches(bool swallow) {
    m_swallowTouches = swallow;
    if (m_touchListener) m_touchListener->setSwallowTouches(swallow);
}

void Widget::setEnabled(bool enabled) {
    m_enabled = enabled;
}
void Widget::setBright(bool bright) {
    m_bright = bright;
}
void Widget::setHighlighted(bool highlighted) {
    m_highlighted = highlighted;
}

bool Widget::hitTest(const Vec2& worldPoint) const {
    // A widget squeezed to nothing (a popup growing from scale 0) covers no point; its inverse
    // would map every point onto its corner and catch every touch on the screen.
    const AffineTransform toWorld = getNodeToWorldTransform();
    if (std::fabs(toWorld.a * toWorld.d - toWorld.b * toWorld.c) < 1e-12f) return false;
    Vec2 local = toWorld.inverse().apply(worldPoint);
    const Size& s = getContentSize();
    return Rect(0, 0, s.width, s.height).containsPoint(local);
}

bool Widget::isClippingParentContainsPoint(const Vec2& worldPoint) const {
    for (Node* p = m_parent; p; p = p->getParent()) {
        auto* layout = dynamic_cast<Layout*>(p);
        if (layout && layout->isClippingEnabled() && !layout->hitTest(worldPoint)) return false;
    }
    return true;
}

void Widget::ignoreContentAdaptWithSize(bool ignore) {
    m_ignoreSize = ignore;
    if (ignore) refreshAutoSize();
}

void Widget::setContentSize(const Size& size) {
    m_ignoreSize = false;
    Node::setContentSize(size);
    onSizeChanged();
}

void Widget::refreshAutoSize() {
    if (!m_ignoreSize) return;
    Node::setContentSize(getAutoRenderSize());
    onSizeChanged();
}

void Widget::visitRenderer(Node* renderer, Renderer& r, const AffineTransform& toWorld,
                           const Color4B& displayed) {
    if (!renderer) return;
    renderer->visit(r, toWorld, displayed.a, Color3B(displayed.r, displayed.g, displayed.b));
}

// ---------------------------------------------------------------- touches

bool Widget::onTouchBegan(Touch* touch, Event*) {
    RefPtr<Widget> self(this);
    m_touchBeganPosition = touch->getLocation();
    bool hit = isVisibleInTree() && m_enabled && hitTest(m_touchBeganPosition) &&
               isClippingParentContainsPoint(m_touchBeganPosition);
    if (!hit) return false;
    setHighlighted(true);
    propagateTouchEvent(TouchEventType::BEGAN, touch);
    pushDownEvent();
    return true;
}

void Widget::onTouchMoved(Touch* touch, Event*) {
    RefPtr<Widget> self(this);
    m_touchMovePosition = touch->getLocation();
    setHighlighted(hitTest(m_touchMovePosition));
    propagateTouchEvent(TouchEventType::MOVED, touch);
    moveEvent();
}

void Widget::onTouchEnded(Touch* touch, Event*) {
    RefPtr<Widget> self(this);
    m_touchEndPosition = touch->getLocation();
    propagateTouchEvent(TouchEventType::ENDED, touch);
    const bool inside = m_highlighted;
    setHighlighted(false);
    if (inside) {
        releaseUpEvent();
    } else {
        cancelUpEvent();
    }
}

void Widget::onTouchCancelled(Touch* touch, Event*) {
    RefPtr<Widget> self(this);
    m_touchEndPosition = touch->getLocation();
    propagateTouchEvent(TouchEventType::CANCELED, touch);
    setHighlighted(false);
    cancelUpEvent();
}

void Widget::propagateTouchEvent(TouchEventType event, Touch* touch) {
    if (!m_propagateTouchEvents) return;
    for (Node* p = m_parent; p; p = p->getParent()) {
        if (auto* w = dynamic_cast<Widget*>(p)) {
            w->interceptTouchEvent(event, this, touch);
            return;
        }
    }
}

void Widget::interceptTouchEvent(TouchEventType event, Widget* sender, Touch* touch) {
    if (!m_propagateTouchEvents) return;
    for (Node* p = m_parent; p; p = p->getParent()) {
        if (auto* w = dynamic_cast<Widget*>(p)) {
            w->interceptTouchEvent(event, sender, touch);
            return;
        }
    }
}

void Widget::pushDownEvent() {
    if (m_touchCallback) {
        auto cb = m_touchCallback;
        cb(this, TouchEventType::BEGAN);
    }
}

void Widget::moveEvent() {
    if (m_touchCallback) {
        auto cb = m_touchCallback;
        cb(this, TouchEventType::MOVED);
    }
}

void Widget::releaseUpEvent() {
    RefPtr<Widget> self(this);
    if (m_touchCallback) {
        auto cb = m_touchCallback;
        cb(this, TouchEventType::ENDED);
    }
    if (m_clickCallback) {
        auto cb = m_clickCallback;
        cb(this);
    }
}

void Widget::cancelUpEvent() {
    if (m_touchCallback) {
        auto cb = m_touchCallback;
        cb(this, TouchEventType::CANCELED);
    }
}

// ---------------------------------------------------------------- cloning

void Widget::copyProperties(const Node& other) {
    Node::copyProperties(other);
    auto* o = dynamic_cast<const Widget*>(&other);
    if (!o) return;
    m_enabled = o->m_enabled;
    m_bright = o->m_bright;
    m_swallowTouches = o->m_swallowTouches;
    m_propagateTouchEvents = o->m_propagateTouchEvents;
    m_ignoreSize = o->m_ignoreSize;
    m_flipX = o->m_flipX;
    m_flipY = o->m_flipY;
    m_touchCallback = o->m_touchCallback;
    m_clickCallback = o->m_clickCallback;
    setTouchEnabled(o->m_touchEnabled);
}

Widget* Widget::clone() const {
    return static_cast<Widget*>(Node::clone());
}

// ---------------------------------------------------------------- Helper

namespace {
Node* seekName(Node* node, const std::string& name) {
    if (!node) return nullptr;
    if (node->getName() == name) return node;
    for (Node* child : node->getChildren()) {
        if (Node* found = seekName(child, name)) return found;
    }
    return nullptr;
}
Node* seekTag(Node* node, int tag) {
    if (!node) return nullptr;
    if (node->getTag() == tag) return node;
    for (Node* child : node->getChildren()) {
        if (Node* found = seekTag(child, tag)) return found;
    }
    return nullptr;
}
}  // namespace

Node* Helper::seekNodeByName(Node* root, const std::string& name) {
    Node* n = seekName(root, name);
    if (!n) LvLog("engine: no widget named \"%s\"", name.c_str());
    return n;
}

Node* Helper::seekNodeByTag(Node* root, int tag) {
    Node* n = seekTag(root, tag);
    if (!n) LvLog("engine: no widget with tag %d", tag);
    return n;
}

Widget* Helper::seekWidgetByName(Node* root, const std::string& name) {
    Node* n = seekName(root, name);
    auto* w = dynamic_cast<Widget*>(n);
    if (!w) LvLog("engine: no widget named \"%s\"", name.c_str());
    return w;
}

Widget* Helper::seekWidgetByTag(Node* root, int tag) {
    Node* n = seekTag(root, tag);
    auto* w = dynamic_cast<Widget*>(n);
    if (!w) LvLog("engine: no widget with tag %d", tag);
    return w;
}

Node* Helper::seekNodeByPath(Node* root, const std::string& path) {
    if (!root) {
        LvLog("engine: no node for path \"%s\" (no root)", path.c_str());
        return nullptr;
    }
    return root->getChildByPath(path);
}

}  // namespace engine::ui
