#include "engine/ui/Layout.h"

#include <algorithm>
#include <cmath>

#include "engine/Director.h"
#include "engine/actions/Action.h"
#include "engine/base/EventDispatcher.h"
#include "engine/renderer/Renderer.h"
#include "engine/sprite/Sprite.h"
#include "kernel/LvLog.h"

namespace engine::ui {

// ---------------------------------------------------------------- Layout

Layout::Layout() {
    m_anchorPoint = Vec2::ANCHOR_BOTTOM_LEFT;
    m_ignoreSize = false;
}

Layout::~Layout() {
    if (m_bgImage) m_bgImage->release();
}

Layout* Layout::create() {
    return autoreleaseCreated(new Layout());
}

DialogMask::DialogMask() {
    setName(kDefaultName);
    setContentSize(Size(1920, 1080));
    m_colorType = BackGroundColorType::SOLID;
    m_bgColor = Color3B(0, 0, 0);
    m_bgOpacity = kOpacity;
    setTouchEnabled(true);
    setSwallowTouches(true);
}

DialogMask* DialogMask::create() {
    return autoreleaseCreated(new DialogMask());
}

bool Layout::setBackGroundImage(const std::string& file, TextureResType) {
    if (file.empty()) {
        removeBackGroundImage();
        return true;
    }
    if (!m_bgImage) {
        m_bgImage = Scale9Sprite::create();
        m_bgImage->retain();
    }
    if (!m_bgImage->setTexture(file)) return false;
    m_bgImage->setScale9Enabled(m_bgScale9);
    m_bgFile = file;
    onSizeChanged();
    return true;
}

void Layout::setBackGroundImageScale9Enabled(bool on) {
    m_bgScale9 = on;
    if (m_bgImage) m_bgImage->setScale9Enabled(on);
}

void Layout::setBackGroundImageCapInsets(const Rect& insets) {
    if (!m_bgImage) {
        m_bgImage = Scale9Sprite::create();
        m_bgImage->retain();
    }
    m_bgImage->setCapInsets(insets);
}

void Layout::removeBackGroundImage() {
    if (m_bgImage) m_bgImage->release();
    m_bgImage = nullptr;
    m_bgFile.clear();
}

void Layout::onSizeChanged() {
    if (m_bgImage) {
        m_bgImage->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
        m_bgImage->setPosition({m_contentSize.width / 2, m_contentSize.height / 2});
        m_bgImage->setContentSize(m_contentSize);
    }
}

void Layout::draw(Renderer& renderer, const AffineTransform& toWorld, const Color4B& displayed) {
    if (m_colorType == BackGroundColorType::SOLID) {
        Color4B c{static_cast<uint8_t>(m_bgColor.r * displayed.r / 255),
                  static_cast<uint8_t>(m_bgColor.g * displayed.g / 255),
                  static_cast<uint8_t>(m_bgColor.b * displayed.b / 255),
                  static_cast<uint8_t>(m_bgOpacity * displayed.a / 255)};
        renderer.drawSolidRect(m_contentSize.width, m_contentSize.height, toWorld, c);
    }
    visitRenderer(m_bgImage, renderer, toWorld, displayed);
}

void Layout::visit(Renderer& renderer, const AffineTransform& parentToWorld, uint8_t parentOpacity,
                   const Color3B& parentColor) {
    if (!m_visible) return;
    if (!m_clipping) {
        Widget::visit(renderer, parentToWorld, parentOpacity, parentColor);
        return;
    }
    const AffineTransform world = getNodeToParentTransform().then(parentToWorld);
    renderer.pushClip(world.applyToRect(Rect(0, 0, m_contentSize.width, m_contentSize.height)));
    Widget::visit(renderer, parentToWorld, parentOpacity, parentColor);
    renderer.popClip();
}

void Layout::copyProperties(const Node& other) {
    Widget::copyProperties(other);
    auto* o = dynamic_cast<const Layout*>(&other);
    if (!o) return;
    m_colorType = o->m_colorType;
    m_bgColor = o->m_bgColor;
    m_bgOpacity = o->m_bgOpacity;
    m_clipping = o->m_clipping;
    m_bgScale9 = o->m_bgScale9;
    if (o->m_bgImage) {
        if (!m_bgImage) {
            m_bgImage = Scale9Sprite::create();
            m_bgImage->retain();
        }
        m_bgImage->setTexture(o->m_bgImage->getTexture(), Rect(Vec2::ZERO, o->m_bgImage->getOriginalSize()));
        m_bgImage->setCapInsets(o->m_bgImage->getCapInsets());
        m_bgImage->setScale9Enabled(o->m_bgImage->isScale9Enabled());
        m_bgFile = o->m_bgFile;
    }
    onSizeChanged();
}

// ---------------------------------------------------------------- ScrollView

// The inner container tells its view whenever a child leaves it, so a list never keeps an item
// that removed itself.
class ScrollViewInner final : public Layout {
public:
    static ScrollViewInner* create(ScrollView* owner) {
        ScrollViewInner* inner = autoreleaseCreated(new ScrollViewInner());
        if (inner) inner->m_owner = owner;
        return inner;
    }
    void removeChild(Node* child, bool cleanup = true) override {
        const bool mine = child && child->getParent() == this;
        Layout::removeChild(child, cleanup);
        if (mine && m_owner) m_owner->onInnerChildRemoved(child);
    }
    void removeAllChildrenWithCleanup(bool cleanup) override {
        Layout::removeAllChildrenWithCleanup(cleanup);
        if (m_owner) m_owner->onInnerChildrenCleared();
    }
    void detachOwner() { m_owner = nullptr; }

private:
    ScrollViewInner() = default;
    ScrollView* m_owner = nullptr;
};

ScrollView::ScrollView() {
    m_clipping = true;
}

ScrollView::~ScrollView() {
    // Someone may still hold the inner container; it must not call back into a dead view.
    if (m_inner) static_cast<ScrollViewInner*>(m_inner)->detachOwner();
}

ScrollView* ScrollView::create() {
    return autoreleaseCreated(new ScrollView());
}

bool ScrollView::init() {
    if (!Layout::init()) return false;
    ScrollViewInner* inner = ScrollViewInner::create(this);
    if (!inner) return false;
    m_inner = inner;
    m_inner->setAnchorPoint(Vec2::ANCHOR_BOTTOM_LEFT);
    m_inner->setName("");
    Layout::addChild(m_inner, 1);
    setTouchEnabled(true);
    auto* wheel = EventListenerMouse::create();
    wheel->onMouseScroll = [this](EventMouse* event) {
        if (onWheel(event->getLocation(), event->getScrollY())) event->stopPropagation();
    };
    Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(wheel, this);
    return true;
}

bool ScrollView::onWheel(const Vec2& worldPoint, float notches) {
    if (notches == 0.0f || m_direction == Direction::NONE || !isEnabled()) return false;
    for (const Node* n = this; n != nullptr; n = n->getParent())
        if (!n->isVisible()) return false;
    if (!hitTest(worldPoint) || !isClippingParentContainsPoint(worldPoint)) return false;
    stopAutoScroll();
    // Away from the player shows what lies above (or to the left): the contents move down (right).
    const float d = -notches * kWheelStep;
    const Vec2 move = m_direction == Direction::HORIZONTAL ? Vec2(-d, 0.0f) : Vec2(0.0f, d);
    m_inner->setPosition(clampInner(m_inner->getPosition() + move));
    return true;
}

void ScrollView::addChild(Node* child) {
    m_inner->addChild(child);
}
void ScrollView::addChild(Node* child, int z) {
    m_inner->addChild(child, z);
}
void ScrollView::addChild(Node* child, int z, int tag) {
    m_inner->addChild(child, z, tag);
}
void ScrollView::addChild(Node* child, int z, const std::string& name) {
    m_inner->addChild(child, z, name);
}
void ScrollView::removeChild(Node* child, bool cleanup) {
    if (child == m_inner) return;
    m_inner->removeChild(child, cleanup);
}
void ScrollView::removeAllChildrenWithCleanup(bool cleanup) {
    m_inner->removeAllChildrenWithCleanup(cleanup);
}
const std::vector<Node*>& ScrollView::getChildren() const {
    return m_inner->getChildren();
}
Node* ScrollView::getChildByTag(int tag) const {
    return m_inner->getChildByTag(tag);
}
Node* ScrollView::getChildByName(const std::string& name) const {
    return m_inner->getChildByName(name);
}

void ScrollView::setInnerContainerSize(const Size& size) {
    // Never smaller than the view, so there is always something under the window.
    Size s{std::max(size.width, m_contentSize.width), std::max(size.height, m_contentSize.height)};
    const float oldTop = m_inner->getPositionY() + m_inner->getContentSize().height;
    m_inner->setContentSize(s);
    // Keep what was at the top of the window there.
    Vec2 p = m_inner->getPosition();
    p.y = oldTop - s.height;
    if (m_inner->getContentSize().height == 0 || oldTop == 0) p.y = m_contentSize.height - s.height;
    m_inner->setPosition(clampInner(p));
}

const Size& ScrollView::getInnerContainerSize() const {
    return m_inner->getContentSize();
}

void ScrollView::setInnerContainerPosition(const Vec2& p) {
    m_inner->setPosition(clampInner(p));
}
const Vec2& ScrollView::getInnerContainerPosition() const {
    return m_inner->getPosition();
}

Vec2 ScrollView::clampInner(const Vec2& p) const {
    const Size in = m_inner->getContentSize();
    float minX = std::min(0.0f, m_contentSize.width - in.width), maxX = 0;
    float minY = std::min(0.0f, m_contentSize.height - in.height), maxY = 0;
    return {std::clamp(p.x, minX, maxX), std::clamp(p.y, minY, maxY)};
}

void ScrollView::onSizeChanged() {
    Layout::onSizeChanged();
    if (!m_inner) return;
    Size in = m_inner->getContentSize();
    Size s{std::max(in.width, m_contentSize.width), std::max(in.height, m_contentSize.height)};
    m_inner->setContentSize(s);
    m_inner->setPosition(clampInner({m_inner->getPositionX(), m_contentSize.height - s.height}));
}

void ScrollView::jumpToTop() {
    setInnerContainerPosition(
        {m_inner->getPositionX(), m_contentSize.height - m_inner->getContentSize().height});
}
void ScrollView::jumpToBottom() {
    setInnerContainerPosition({m_inner->getPositionX(), 0});
}
void ScrollView::jumpToLeft() {
    setInnerContainerPosition({0, m_inner->getPositionY()});
}
void ScrollView::jumpToRight() {
    setInnerContainerPosition(
        {m_contentSize.width - m_inner->getContentSize().width, m_inner->getPositionY()});
}
void ScrollView::jumpToPercentVertical(float percent) {
    float range = m_inner->getContentSize().height - m_contentSize.height;
    float p = std::clamp(percent, 0.0f, 100.0f) / 100.0f;
    setInnerContainerPosition({m_inner->getPositionX(), -range + range * p});
}
void ScrollView::jumpToPercentHorizontal(float percent) {
    float range = m_inner->getContentSize().width - m_contentSize.width;
    float p = std::clamp(percent, 0.0f, 100.0f) / 100.0f;
    setInnerContainerPosition({-range * p, m_inner->getPositionY()});
}

void ScrollView::scrollToTop(float seconds, bool attenuated) {
    Vec2 target =
        clampInner({m_inner->getPositionX(), m_contentSize.height - m_inner->getContentSize().height});
    stopAutoScroll();
    m_inner->stopAllActions();
    ActionInterval* move = MoveTo::create(seconds, target);
    m_inner->runAction(attenuated ? static_cast<ActionInterval*>(EaseSineOut::create(move)) : move);
}

void ScrollView::scrollToBottom(float seconds, bool attenuated) {
    Vec2 target = clampInner({m_inner->getPositionX(), 0});
    stopAutoScroll();
    m_inner->stopAllActions();
    ActionInterval* move = MoveTo::create(seconds, target);
    m_inner->runAction(attenuated ? static_cast<ActionInterval*>(EaseSineOut::create(move)) : move);
}

void ScrollView::stopAutoScroll() {
    m_flinging = false;
    m_springing = false;
    m_velocity = Vec2::ZERO;
}

void ScrollView::beginDrag(const Vec2& at) {
    // A finger on a gliding list holds it where it is (a spring-back already under way goes on
    // once the finger lets go); that touch only catches the list and presses nothing.
    m_caught = m_flinging;
    m_flinging = false;
    m_springing = false;
    m_velocity = Vec2::ZERO;
    m_pendingMove = Vec2::ZERO;
    m_framesTracked = 0;
    m_tracking = true;
    m_dragging = false;
    m_dragStart = at;
    m_lastPoint = at;
}

Vec2 ScrollView::allowedMove(Vec2 d) const {
    if (m_direction == Direction::VERTICAL) d.x = 0;
    if (m_direction == Direction::HORIZONTAL) d.y = 0;
    if (m_direction == Direction::NONE) d = Vec2::ZERO;
    return d;
}

namespace {
// One axis of a move with bounce: the part of the way inside [lo, hi] goes at full pace, the part
// past an edge at `pace`, and nothing goes further than `limit` past an edge.
float moveAxisWithGive(float from, float d, float lo, float hi, float limit, float pace) {
    if (d == 0) return from;
    const float to = from + d;
    float result = to;
    if (from >= lo && from <= hi) {
        const float edge = std::clamp(to, lo, hi);
        result = edge + (to - edge) * pace;
    } else if ((from > hi && d > 0) || (from < lo && d < 0)) {
        result = from + d * pace;  // further out
    } else if (from > hi && to < lo) {
        result = lo + (to - lo) * pace;  // back in and out through the other edge
    } else if (from < lo && to > hi) {
        result = hi + (to - hi) * pace;
    }
    return std::clamp(result, lo - limit, hi + limit);
}
}  // namespace

void ScrollView::moveInner(const Vec2& d, bool byFinger) {
    const Vec2 from = m_inner->getPosition();
    if (!m_bounce) {
        m_inner->setPosition(clampInner(from + d));
        return;
    }
    const Size in = m_inner->getContentSize();
    const float loX = std::min(0.0f, m_contentSize.width - in.width);
    const float loY = std::min(0.0f, m_contentSize.height - in.height);
    const float pace = byFinger ? 0.5f : 1.0f;
    m_inner->setPosition({moveAxisWithGive(from.x, d.x, loX, 0.0f, m_contentSize.width / 3, pace),
                          moveAxisWithGive(from.y, d.y, loY, 0.0f, m_contentSize.height / 3, pace)});
}

void ScrollView::dragTo(const Vec2& at) {
    if (!m_tracking) return;
    if (!m_dragging && at.distance(m_dragStart) < kDragThreshold) return;
    if (!m_dragging) {
        m_dragging = true;
        m_inner->stopAllActions();
    }
    Vec2 d = allowedMove(at - m_lastPoint);
    m_lastPoint = at;
    // The drag is measured in world units; the inner container moves in this view's space.
    Vec2 local0 = convertToNodeSpace(Vec2::ZERO), local1 = convertToNodeSpace(d);
    const Vec2 before = m_inner->getPosition();
    moveInner(local1 - local0, true);
    m_pendingMove += m_inner->getPosition() - before;
}

void ScrollView::endDrag() {
    const bool wasDragging = m_dragging;
    m_tracking = false;
    m_dragging = false;
    // Let go past an edge (dragged there, or held there by a tap during a spring-back): back it goes.
    m_springing = !(clampInner(m_inner->getPosition()) == m_inner->getPosition());
    if (!wasDragging) return;
    // A drag that began and ended between two frames has no measurable speed: it places the
    // contents and does not glide. Otherwise moves since the last frame count as one frame's
    // worth of motion.
    if (m_framesTracked == 0) {
        m_pendingMove = Vec2::ZERO;
        m_velocity = Vec2::ZERO;
    } else if (!(m_pendingMove == Vec2::ZERO)) {
        const float interval = static_cast<float>(Director::getInstance()->getAnimationInterval());
        m_velocity = m_velocity * 0.4f + m_pendingMove * (0.6f / interval);
        m_pendingMove = Vec2::ZERO;
    }
    constexpr float kMaxSpeed = 8000.0f;
    if (m_velocity.length() > kMaxSpeed) m_velocity = m_velocity * (kMaxSpeed / m_velocity.length());
    m_flinging = m_velocity.length() >= kMinFlingSpeed;
    if (!m_flinging) m_velocity = Vec2::ZERO;
}

void ScrollView::onEnter() {
    Layout::onEnter();
    scheduleUpdate();
}

void ScrollView::update(float dt) {
    if (dt <= 0) return;
    if (m_tracking) ++m_framesTracked;
    if (m_dragging) {
        // The finger's speed, smoothed over the last few frames; a finger held still brings it
        // down to nothing, so lifting it then does not glide.
        m_velocity = m_velocity * 0.4f + m_pendingMove * (0.6f / dt);
        m_pendingMove = Vec2::ZERO;
        return;
    }
    if (m_flinging) {
        const Vec2 before = m_inner->getPosition();
        const Vec2 wanted = m_velocity * dt;
        moveInner(wanted, false);
        const Vec2 after = m_inner->getPosition();
        // An axis that could not move (a hard edge, or as far past an edge as bounce allows) stops.
        if (after.x == before.x && wanted.x != 0) m_velocity.x = 0;
        if (after.y == before.y && wanted.y != 0) m_velocity.y = 0;
        // Past an edge the glide is caught quickly, then springs back.
        const bool outside = !(clampInner(after) == after);
        m_velocity = m_velocity * std::exp(-(outside ? 8 * kFriction : kFriction) * dt);
        if (outside) m_springing = true;
        if (m_velocity.length() < 10.0f) {
            m_flinging = false;
            m_velocity = Vec2::ZERO;
        }
        if (m_flinging) return;
    }
    if (m_springing) {
        const Vec2 p = m_inner->getPosition(), target = clampInner(p);
        const Vec2 next = p + (target - p) * (1.0f - std::exp(-12.0f * dt));
        if ((target - next).length() < 0.5f) {
            m_inner->setPosition(target);
            m_springing = false;
        } else {
            m_inner->setPosition(next);
        }
    }
}

bool ScrollView::onTouchBegan(Touch* touch, Event* event) {
    if (!Widget::onTouchBegan(touch, event)) return false;
    beginDrag(touch->getLocation());
    return true;
}

void ScrollView::onTouchMoved(Touch* touch, Event* event) {
    Widget::onTouchMoved(touch, event);
    dragTo(touch->getLocation());
}

void ScrollView::onTouchEnded(Touch* touch, Event* event) {
    Widget::onTouchEnded(touch, event);
    endDrag();
}

void ScrollView::onTouchCancelled(Touch* touch, Event* event) {
    Widget::onTouchCancelled(touch, event);
    endDrag();
}

void ScrollView::interceptTouchEvent(TouchEventType event, Widget* sender, Touch* touch) {
    switch (event) {
        case TouchEventType::BEGAN:
            beginDrag(touch->getLocation());
            if (m_caught && sender != this) sender->setHighlighted(false);
            break;
        case TouchEventType::MOVED:
            dragTo(touch->getLocation());
            // Once the list moves, the item under the finger is no longer being pressed.
            if ((m_dragging || m_caught) && sender != this) sender->setHighlighted(false);
            break;
        case TouchEventType::ENDED:
        case TouchEventType::CANCELED:
            endDrag();
            break;
    }
}

void ScrollView::copyProperties(const Node& other) {
    Layout::copyProperties(other);
    auto* o = dynamic_cast<const ScrollView*>(&other);
    if (!o) return;
    m_direction = o->m_direction;
    m_bounce = o->m_bounce;
    m_scrollBar = o->m_scrollBar;
    m_inner->setContentSize(o->m_inner->getContentSize());
    m_inner->setPosition(o->m_inner->getPosition());
}

// ---------------------------------------------------------------- ListView

ListView::ListView() = default;

ListView::~ListView() {
    if (m_model) m_model->release();
}

ListView* ListView::create() {
    return autoreleaseCreated(new ListView());
}

void ListView::setItemModel(Widget* model) {
    if (model == m_model) return;
    if (model) model->retain();
    if (m_model) m_model->release();
    m_model = model;
}

void ListView::pushBackDefaultItem() {
    if (!m_model) {
        LvLog("engine: list view \"%s\" has no item model", m_name.c_str());
        return;
    }
    pushBackCustomItem(m_model->clone());
}

void ListView::insertDefaultItem(std::size_t index) {
    if (!m_model) {
        LvLog("engine: list view \"%s\" has no item model", m_name.c_str());
        return;
    }
    insertCustomItem(m_model->clone(), index);
}

void ListView::pushBackCustomItem(Widget* item) {
    insertCustomItem(item, m_items.size());
}

void ListView::insertCustomItem(Widget* item, std::size_t index) {
    if (!item) return;
    if (item->getParent()) {
        LvLog("engine: list item already has a parent");
        return;
    }
    index = std::min(index, m_items.size());
    m_items.insert(m_items.begin() + static_cast<std::ptrdiff_t>(index), item);
    m_inner->addChild(item);
    refreshView();
}

void ListView::removeItem(std::size_t index) {
    if (index >= m_items.size()) return;
    Widget* item = m_items[index];
    m_items.erase(m_items.begin() + static_cast<std::ptrdiff_t>(index));
    m_inner->removeChild(item, true);
    refreshView();
}

void ListView::removeLastItem() {
    if (!m_items.empty()) removeItem(m_items.size() - 1);
}

void ListView::removeAllItems() {
    std::vector<Widget*> items;
    items.swap(m_items);
    for (Widget* item : items)
        m_inner->removeChild(item, true);
    refreshView();
}

void ListView::removeChild(Node* child, bool cleanup) {
    std::erase(m_items, child);
    ScrollView::removeChild(child, cleanup);
    refreshView();
}

void ListView::removeAllChildrenWithCleanup(bool cleanup) {
    m_items.clear();
    ScrollView::removeAllChildrenWithCleanup(cleanup);
    refreshView();
}

void ListView::onInnerChildRemoved(Node* child) {
    const std::size_t before = m_items.size();
    std::erase(m_items, child);
    if (m_items.size() != before) refreshView();
}

void ListView::onInnerChildrenCleared() {
    m_items.clear();
    refreshView();
}

Widget* ListView::getItem(std::size_t index) const {
    return index < m_items.size() ? m_items[index] : nullptr;
}

long ListView::getIndex(const Widget* item) const {
    auto it = std::find(m_items.begin(), m_items.end(), item);
    return it == m_items.end() ? -1 : static_cast<long>(it - m_items.begin());
}

void ListView::setItemsMargin(float margin) {
    m_margin = margin;
    refreshView();
}

void ListView::setGravity(Gravity g) {
    m_gravity = g;
    refreshView();
}

void ListView::onSizeChanged() {
    ScrollView::onSizeChanged();
    refreshView();
}

void ListView::refreshView() {
    if (!m_inner) return;
    const bool horizontal = m_direction == Direction::HORIZONTAL;
    float total = 0;
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        Rect box = m_items[i]->getBoundingBox();
        total += horizontal ? box.size.width : box.size.height;
        if (i + 1 < m_items.size()) total += m_margin;
    }
    Size inner = horizontal ? Size(std::max(total, m_contentSize.width), m_contentSize.height)
                            : Size(m_contentSize.width, std::max(total, m_contentSize.height));
    const bool sizeChanged = !(inner == m_inner->getContentSize());
    if (sizeChanged) setInnerContainerSize(inner);
    inner = m_inner->getContentSize();

    float cursor = horizontal ? 0 : inner.height;
    for (Widget* item : m_items) {
        const Size s = item->getContentSize();
        const float w = s.width * std::fabs(item->getScaleX()), h = s.height * std::fabs(item->getScaleY());
        const Vec2 a = item->getAnchorPoint();
        Vec2 p;
        if (horizontal) {
            p.x = cursor + a.x * w;
            cursor += w + m_margin;
            p.y = m_gravity == Gravity::TOP      ? inner.height - (1 - a.y) * h
                  : m_gravity == Gravity::BOTTOM ? a.y * h
                                                 : inner.height / 2 + (a.y - 0.5f) * h;
        } else {
            p.y = cursor - (1 - a.y) * h;
            cursor -= h + m_margin;
            p.x = m_gravity == Gravity::LEFT    ? a.x * w
                  : m_gravity == Gravity::RIGHT ? inner.width - (1 - a.x) * w
                                                : inner.width / 2 + (a.x - 0.5f) * w;
        }
        item->setPosition(p);
    }
}

void ListView::copyProperties(const Node& other) {
    ScrollView::copyProperties(other);
    auto* o = dynamic_cast<const ListView*>(&other);
    if (!o) return;
    m_margin = o->m_margin;
    m_gravity = o->m_gravity;
    setItemModel(o->m_model ? o->m_model->clone() : nullptr);
}

void ListView::cloneChildrenInto(Node* copy) const {
    auto* list = dynamic_cast<ListView*>(copy);
    for (Node* child : getChildren()) {
        if (std::find(m_items.begin(), m_items.end(), child) != m_items.end()) continue;
        if (Node* c = child->clone()) copy->addChild(c, child->getLocalZOrder());
    }
    for (Widget* item : m_items) {
        if (Widget* c = item->clone(); c && list) list->pushBackCustomItem(c);
    }
}

}  // namespace engine::ui
