#include "engine/Node.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/Director.h"
#include "engine/Scene.h"
#include "engine/actions/Action.h"
#include "engine/actions/ActionManager.h"
#include "engine/base/EventDispatcher.h"
#include "engine/base/Scheduler.h"
#include "kernel/LvLog.h"

namespace engine {

namespace {
unsigned long long g_nextArrival = 1;
}

Node::Node() = default;

Node::~Node() {
    Director* director = Director::getInstance();
    director->getActionManager()->removeAllActionsFromTarget(this);
    director->getScheduler()->unscheduleAllForTarget(this);
    director->getEventDispatcher()->removeEventListenersForTarget(this);
    for (Node* child : m_children) {
        child->m_parent = nullptr;
        child->release();
    }
}

Node* Node::create() {
    return autoreleaseCreated(new Node());
}

// ---------------------------------------------------------------- tree

void Node::addChild(Node* child) {
    addChild(child, child ? child->m_localZOrder : 0);
}

void Node::addChild(Node* child, int localZOrder) {
    if (!child) return;
    insertChild(child, localZOrder);
}

void Node::addChild(Node* child, int localZOrder, int tag) {
    if (!child) return;
    child->m_tag = tag;
    insertChild(child, localZOrder);
}

void Node::addChild(Node* child, int localZOrder, const std::string& name) {
    if (!child) return;
    child->m_name = name;
    insertChild(child, localZOrder);
}

void Node::insertChild(Node* child, int z) {
    if (child == this) {
        LvLog("engine: a node cannot be its own child");
        return;
    }
    if (child->m_parent) {
        LvLog("engine: node \"%s\" already has a parent; remove it first", child->m_name.c_str());
        return;
    }
    for (const Node* p = this; p; p = p->m_parent) {
        if (p == child) {
            LvLog("engine: adding node \"%s\" would make a cycle", child->m_name.c_str());
            return;
        }
    }
    child->retain();
    child->m_parent = this;
    child->m_localZOrder = z;
    child->m_orderOfArrival = g_nextArrival++;
    m_children.push_back(child);
    m_reorderDirty = true;
    if (m_running) {
        child->onEnter();
        child->onEnterTransitionDidFinish();
    }
}

void Node::removeChild(Node* child, bool cleanup) {
    if (!child) return;
    auto it = std::find(m_children.begin(), m_children.end(), child);
    if (it == m_children.end()) return;
    if (m_running) {
        child->onExitTransitionDidStart();
        child->onExit();
    }
    if (cleanup) child->cleanup();
    child->m_parent = nullptr;
    // The look-up again: onExit may have changed the list.
    it = std::find(m_children.begin(), m_children.end(), child);
    if (it != m_children.end()) m_children.erase(it);
    child->release();
}

void Node::removeChildByTag(int tag, bool cleanup) {
    if (Node* child = getChildByTag(tag)) removeChild(child, cleanup);
}

void Node::removeChildByName(const std::string& name, bool cleanup) {
    if (Node* child = getChildByName(name)) removeChild(child, cleanup);
}

void Node::removeAllChildrenWithCleanup(bool cleanup) {
    std::vector<Node*> children;
    children.swap(m_children);
    for (Node* child : children) {
        if (m_running) {
            child->onExitTransitionDidStart();
            child->onExit();
        }
        if (cleanup) child->cleanup();
        child->m_parent = nullptr;
        child->release();
    }
}

void Node::removeFromParentAndCleanup(bool cleanup) {
    if (m_parent) m_parent->removeChild(this, cleanup);
}

Node* Node::getChildByTag(int tag) const {
    for (Node* child : m_children) {
        if (child->m_tag == tag) return child;
    }
    return nullptr;
}

Node* Node::getChildByName(const std::string& name) const {
    if (name.empty()) return nullptr;
    for (Node* child : m_children) {
        if (child->m_name == name) return child;
    }
    return nullptr;
}

Node* Node::getChildByPath(const std::string& path) const {
    const Node* node = this;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t slash = path.find('/', start);
        std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (!part.empty()) {
            Node* next = node->getChildByName(part);
            if (!next) {
                LvLog("engine: no node \"%s\" under \"%s\" (path \"%s\")", part.c_str(), node->m_name.c_str(),
                      path.c_str());
                return nullptr;
            }
            node = next;
        }
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return node == this ? nullptr : const_cast<Node*>(node);
}

Node* Node::findDescendantByName(const std::string& name) const {
    if (name.empty()) return nullptr;
    for (Node* child : getChildren()) {
        if (child->m_name == name) return child;
    }
    for (Node* child : getChildren()) {
        if (Node* found = child->findDescendantByName(name)) return found;
    }
    return nullptr;
}

Node* Node::findDescendantByTag(int tag) const {
    for (Node* child : getChildren()) {
        if (child->m_tag == tag) return child;
    }
    for (Node* child : getChildren()) {
        if (Node* found = child->findDescendantByTag(tag)) return found;
    }
    return nullptr;
}

Scene* Node::getScene() const {
    const Node* n = this;
    while (n->m_parent)
        n = n->m_parent;
    return dynamic_cast<Scene*>(const_cast<Node*>(n));
}

void Node::setLocalZOrder(int z) {
    if (m_localZOrder == z) return;
    m_localZOrder = z;
    if (m_parent) {
        m_orderOfArrival = g_nextArrival++;
        m_parent->m_reorderDirty = true;
    }
}

void Node::sortAllChildren() {
    if (!m_reorderDirty) return;
    std::stable_sort(m_children.begin(), m_children.end(), [](const Node* a, const Node* b) {
        return a->m_localZOrder != b->m_localZOrder ? a->m_localZOrder < b->m_localZOrder
                                                    : a->m_orderOfArrival < b->m_orderOfArrival;
    });
    m_reorderDirty = false;
}

// ---------------------------------------------------------------- geometry

void Node::setPosition(const Vec2& p) {
    m_position = p;
}
void Node::setAnchorPoint(const Vec2& anchor) {
    m_anchorPoint = anchor;
}
void Node::setIgnoreAnchorPointForPosition(bool ignore) {
    m_ignoreAnchor = ignore;
}
void Node::setContentSize(const Size& size) {
    m_contentSize = size;
}
void Node::setScaleX(float s) {
    m_scaleX = s;
}
void Node::setScaleY(float s) {
    m_scaleY = s;
}
void Node::setRotation(float degrees) {
    m_rotation = degrees;
}

bool Node::isVisibleInTree() const {
    for (const Node* n = this; n; n = n->m_parent) {
        if (!n->m_visible) return false;
    }
    return true;
}

uint8_t Node::getDisplayedOpacity() const {
    unsigned int value = m_opacity;
    for (const Node* p = m_parent; p; p = p->m_parent) {
        if (!p->m_cascadeOpacity) break;
        value = value * p->m_opacity / 255;
    }
    return static_cast<uint8_t>(value);
}

Color3B Node::getDisplayedColor() const {
    unsigned int r = m_color.r, g = m_color.g, b = m_color.b;
    for (const Node* p = m_parent; p; p = p->m_parent) {
        if (!p->m_cascadeColor) break;
        r = r * p->m_color.r / 255;
        g = g * p->m_color.g / 255;
        b = b * p->m_color.b / 255;
    }
    return {static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b)};
}

AffineTransform Node::getNodeToParentTransform() const {
    float cs = 1.0f, sn = 0.0f;
    if (m_rotation != 0.0f) {
        float rad = m_rotation * std::numbers::pi_v<float> / 180.0f;
        cs = std::cos(rad);
        sn = std::sin(rad);
    }
    // Scale, then rotate clockwise (y up), then move the anchor onto the position.
    AffineTransform t{cs * m_scaleX, -sn * m_scaleX, sn * m_scaleY, cs * m_scaleY, 0, 0};
    Vec2 anchor = m_ignoreAnchor ? Vec2::ZERO : getAnchorPointInPoints();
    t.tx = m_position.x - (t.a * anchor.x + t.c * anchor.y);
    t.ty = m_position.y - (t.b * anchor.x + t.d * anchor.y);
    return t;
}

AffineTransform Node::getNodeToWorldTransform() const {
    AffineTransform t = getNodeToParentTransform();
    for (const Node* p = m_parent; p; p = p->m_parent)
        t = t.then(p->getNodeToParentTransform());
    return t;
}

Vec2 Node::convertToNodeSpace(const Vec2& worldPoint) const {
    return getWorldToNodeTransform().apply(worldPoint);
}
Vec2 Node::convertToWorldSpace(const Vec2& nodePoint) const {
    return getNodeToWorldTransform().apply(nodePoint);
}
Vec2 Node::convertToNodeSpaceAR(const Vec2& worldPoint) const {
    return convertToNodeSpace(worldPoint) - getAnchorPointInPoints();
}
Vec2 Node::convertToWorldSpaceAR(const Vec2& nodePoint) const {
    return convertToWorldSpace(nodePoint + getAnchorPointInPoints());
}

Rect Node::getBoundingBox() const {
    const Size& s = getContentSize();
    return getNodeToParentTransform().applyToRect(Rect(0, 0, s.width, s.height));
}

Rect Node::getWorldBoundingBox() const {
    const Size& s = getContentSize();
    return getNodeToWorldTransform().applyToRect(Rect(0, 0, s.width, s.height));
}

// ---------------------------------------------------------------- life cycle

void Node::onEnter() {
    m_running = true;
    resume();
    std::vector<Node*> children = m_children;
    for (Node* child : children) {
        if (child->m_parent == this) child->onEnter();
    }
}

void Node::onEnterTransitionDidFinish() {
    std::vector<Node*> children = m_children;
    for (Node* child : children) {
        if (child->m_parent == this) child->onEnterTransitionDidFinish();
    }
}

void Node::onExitTransitionDidStart() {
    std::vector<Node*> children = m_children;
    for (Node* child : children) {
        if (child->m_parent == this) child->onExitTransitionDidStart();
    }
}

void Node::onExit() {
    pause();
    m_running = false;
    std::vector<Node*> children = m_children;
    for (Node* child : children) {
        if (child->m_parent == this) child->onExit();
    }
}

void Node::cleanup() {
    stopAllActions();
    unscheduleAllCallbacks();
    for (Node* child : m_children)
        child->cleanup();
}

void Node::pause() {
    Director* d = Director::getInstance();
    d->getScheduler()->pauseTarget(this);
    d->getActionManager()->pauseTarget(this);
    d->getEventDispatcher()->pauseEventListenersForTarget(this);
}

void Node::resume() {
    Director* d = Director::getInstance();
    d->getScheduler()->resumeTarget(this);
    d->getActionManager()->resumeTarget(this);
    d->getEventDispatcher()->resumeEventListenersForTarget(this);
}

// ---------------------------------------------------------------- actions

Action* Node::runAction(Action* action) {
    if (!action) return nullptr;
    Director::getInstance()->getActionManager()->addAction(action, this, !m_running);
    return action;
}
void Node::stopAllActions() {
    Director::getInstance()->getActionManager()->removeAllActionsFromTarget(this);
}
void Node::stopAction(Action* action) {
    Director::getInstance()->getActionManager()->removeAction(action);
}
void Node::stopActionByTag(int tag) {
    Director::getInstance()->getActionManager()->removeActionByTag(tag, this);
}
void Node::stopAllActionsByTag(int tag) {
    Director::getInstance()->getActionManager()->removeAllActionsByTag(tag, this);
}
Action* Node::getActionByTag(int tag) const {
    return Director::getInstance()->getActionManager()->getActionByTag(tag, this);
}
std::size_t Node::getNumberOfRunningActions() const {
    return Director::getInstance()->getActionManager()->getNumberOfRunningActionsInTarget(this);
}

// ---------------------------------------------------------------- schedules

void Node::schedule(const SchedulerFunc& callback, float interval, const std::string& key) {
    schedule(callback, interval, Scheduler::REPEAT_FOREVER, 0.0f, key);
}
void Node::schedule(const SchedulerFunc& callback, float interval, unsigned int repeat, float delay,
                    const std::string& key) {
    Director::getInstance()->getScheduler()->schedule(callback, this, interval, repeat, delay, !m_running,
                                                      key);
}
void Node::scheduleOnce(const SchedulerFunc& callback, float delay, const std::string& key) {
    Director::getInstance()->getScheduler()->schedule(callback, this, 0.0f, 0, delay, !m_running, key);
}
void Node::unschedule(const std::string& key) {
    Director::getInstance()->getScheduler()->unschedule(key, this);
}
bool Node::isScheduled(const std::string& key) const {
    return Director::getInstance()->getScheduler()->isScheduled(key, this);
}
void Node::unscheduleAllCallbacks() {
    Director::getInstance()->getScheduler()->unscheduleAllForTarget(this);
}
void Node::scheduleUpdate() {
    Director::getInstance()->getScheduler()->scheduleUpdate([this](float dt) { update(dt); }, this, 0,
                                                            !m_running);
}
void Node::unscheduleUpdate() {
    Director::getInstance()->getScheduler()->unscheduleUpdate(this);
}

// ---------------------------------------------------------------- drawing

void Node::visit(Renderer& renderer, const AffineTransform& parentToWorld, uint8_t parentOpacity,
                 const Color3B& parentColor) {
    if (!m_visible) return;
    const AffineTransform world = getNodeToParentTransform().then(parentToWorld);
    const uint8_t opacity = static_cast<uint8_t>(static_cast<unsigned int>(m_opacity) * parentOpacity / 255);
    const Color3B color{static_cast<uint8_t>(m_color.r * parentColor.r / 255),
                        static_cast<uint8_t>(m_color.g * parentColor.g / 255),
                        static_cast<uint8_t>(m_color.b * parentColor.b / 255)};
    visitChildren(renderer, world, opacity, color, Color4B(color, opacity));
}

void Node::visitChildren(Renderer& renderer, const AffineTransform& world, uint8_t opacity,
                         const Color3B& color, const Color4B& displayed) {
    sortAllChildren();
    const uint8_t passOpacity = m_cascadeOpacity ? opacity : 255;
    const Color3B passColor = m_cascadeColor ? color : Color3B::WHITE;
    std::size_t i = 0;
    for (; i < m_children.size() && m_children[i]->m_localZOrder < 0; ++i)
        m_children[i]->visit(renderer, world, passOpacity, passColor);
    draw(renderer, world, displayed);
    for (; i < m_children.size(); ++i)
        m_children[i]->visit(renderer, world, passOpacity, passColor);
}

// ---------------------------------------------------------------- cloning

Node* Node::createCloneInstance() const {
    return new Node();
}

void Node::copyProperties(const Node& o) {
    m_localZOrder = o.m_localZOrder;
    m_tag = o.m_tag;
    m_name = o.m_name;
    m_position = o.m_position;
    m_anchorPoint = o.m_anchorPoint;
    m_contentSize = o.m_contentSize;
    m_scaleX = o.m_scaleX;
    m_scaleY = o.m_scaleY;
    m_rotation = o.m_rotation;
    m_ignoreAnchor = o.m_ignoreAnchor;
    m_visible = o.m_visible;
    m_opacity = o.m_opacity;
    m_color = o.m_color;
    m_cascadeOpacity = o.m_cascadeOpacity;
    m_cascadeColor = o.m_cascadeColor;
    m_userData = o.m_userData;
    m_userObject = o.m_userObject;
}

void Node::cloneChildrenInto(Node* copy) const {
    for (Node* child : getChildren()) {
        if (Node* c = child->clone()) copy->addChild(c, child->m_localZOrder);
    }
}

Node* Node::clone() const {
    Node* copy = createCloneInstance();
    if (!copy) return nullptr;
    if (!copy->init()) {
        copy->release();
        return nullptr;
    }
    copy->copyProperties(*this);
    cloneChildrenInto(copy);
    copy->autorelease();
    return copy;
}

}  // namespace engine
