// Containers: panels (Layout), scroll views and list views.
#pragma once

#include <vector>

#include "engine/ui/Widget.h"

namespace engine::ui {

// A panel: optional solid colour and background picture (nine-slice when enabled), optional
// clipping of its children to its rectangle.
class Layout : public Widget {
public:
    enum class BackGroundColorType { NONE, SOLID };

    static Layout* create();

    void setBackGroundColorType(BackGroundColorType type) { m_colorType = type; }
    BackGroundColorType getBackGroundColorType() const { return m_colorType; }
    void setBackGroundColor(const Color3B& color) { m_bgColor = color; }
    const Color3B& getBackGroundColor() const { return m_bgColor; }
    void setBackGroundColorOpacity(uint8_t opacity) { m_bgOpacity = opacity; }
    uint8_t getBackGroundColorOpacity() const { return m_bgOpacity; }

    // false (logged) when the picture exists nowhere.
    bool setBackGroundImage(const std::string& file, TextureResType type = TextureResType::LOCAL);
    const std::string& getBackGroundImageFile() const { return m_bgFile; }
    void setBackGroundImageScale9Enabled(bool on);
    void setBackGroundImageCapInsets(const Rect& insets);
    void removeBackGroundImage();

    void setClippingEnabled(bool on) { m_clipping = on; }
    bool isClippingEnabled() const { return m_clipping; }

    void draw(Renderer& renderer, const AffineTransform& toWorld, const Color4B& displayed) override;
    void visit(Renderer& renderer, const AffineTransform& parentToWorld, uint8_t parentOpacity,
               const Color3B& parentColor) override;
    std::string getDescription() const override { return "Layout"; }

protected:
    Layout();
    ~Layout() override;
    Node* createCloneInstance() const override { return new Layout(); }
    void copyProperties(const Node& other) override;
    void onSizeChanged() override;

    BackGroundColorType m_colorType = BackGroundColorType::NONE;
    Color3B m_bgColor{255, 255, 255};
    uint8_t m_bgOpacity = 255;
    Scale9Sprite* m_bgImage = nullptr;  // retained, drawn by hand
    std::string m_bgFile;
    bool m_bgScale9 = false;
    bool m_clipping = false;
};

// The cover under a dialog: as large as the design screen, dark and translucent, taking every touch
// that reaches it, so that what lies behind the dialog reads as behind and cannot be pressed. Every
// dialog of the client (those of the layout files, `<DialogMask/>`, and those built in code) stands
// on one of these, drawn beneath the dialog's own picture and shown and hidden with it.
class DialogMask : public Layout {
public:
    static constexpr uint8_t kOpacity = 165;
    static constexpr const char* kDefaultName = "PanelMask";

    static DialogMask* create();
    std::string getDescription() const override { return "DialogMask"; }

protected:
    DialogMask();
    Node* createCloneInstance() const override { return new DialogMask(); }
};

class ScrollViewInner;

// A clipped window onto an inner container that the player drags. Children added to the scroll
// view go into the inner container, and getChildren() lists those. The inner container is at
// least as large as the view; it starts with its top-left corner at the view's top-left.
//
// Lifting the finger while it moves lets the contents glide on (inertia): they keep the finger's
// speed of the last frames and slow down smoothly until they stop or reach an edge (a drag that
// begins and ends between two frames has no speed and does not glide). With bounce
// enabled the contents can be pulled past an edge (they follow the finger at half its pace, at
// most a third of the view) and spring back when let go; without it they stop at the edge. Both
// run on the frame time, like actions. A new touch stops a glide at once. The mouse wheel over the
// view moves the contents kWheelStep per notch, up to the edges (a wheel has no bounce).
class ScrollView : public Layout {
public:
    enum class Direction { NONE, VERTICAL, HORIZONTAL, BOTH };
    // How far a finger must move before a touch on a child becomes a drag.
    static constexpr float kDragThreshold = 10.0f;
    // A release slower than this (units per second) does not glide.
    static constexpr float kMinFlingSpeed = 60.0f;
    // Gliding loses this fraction of its speed per second, exponentially (e^-3 per second).
    static constexpr float kFriction = 3.0f;
    // How far one notch of the mouse wheel moves the contents.
    static constexpr float kWheelStep = 80.0f;

    static ScrollView* create();

    void setDirection(Direction d) { m_direction = d; }
    Direction getDirection() const { return m_direction; }
    void setInnerContainerSize(const Size& size);
    const Size& getInnerContainerSize() const;
    Layout* getInnerContainer() const { return m_inner; }
    void setInnerContainerPosition(const Vec2& p);
    const Vec2& getInnerContainerPosition() const;

    void jumpToTop();
    void jumpToBottom();
    void jumpToLeft();
    void jumpToRight();
    // 0 = top, 100 = bottom.
    void jumpToPercentVertical(float percent);
    // 0 = left, 100 = right.
    void jumpToPercentHorizontal(float percent);
    void scrollToTop(float seconds, bool attenuated);
    void scrollToBottom(float seconds, bool attenuated);
    void setBounceEnabled(bool on) { m_bounce = on; }
    bool isBounceEnabled() const { return m_bounce; }
    void setScrollBarEnabled(bool on) { m_scrollBar = on; }
    bool isScrollBarEnabled() const { return m_scrollBar; }
    // The finger is dragging the contents.
    bool isScrolling() const { return m_dragging; }
    // The contents glide or spring back on their own.
    bool isAutoScrolling() const { return m_flinging || m_springing; }
    // Speed of the glide in the view's units per second (zero when not gliding).
    Vec2 getScrollVelocity() const { return m_flinging ? m_velocity : Vec2::ZERO; }
    void stopAutoScroll();

    void addChild(Node* child) override;
    void addChild(Node* child, int localZOrder) override;
    void addChild(Node* child, int localZOrder, int tag) override;
    void addChild(Node* child, int localZOrder, const std::string& name) override;
    void removeChild(Node* child, bool cleanup = true) override;
    void removeAllChildrenWithCleanup(bool cleanup) override;
    const std::vector<Node*>& getChildren() const override;
    Node* getChildByTag(int tag) const override;
    Node* getChildByName(const std::string& name) const override;

    void interceptTouchEvent(TouchEventType event, Widget* sender, Touch* touch) override;
    // A turn of the wheel at a design point: the contents move when the point is over the shown
    // view; true when the view took it.
    bool onWheel(const Vec2& worldPoint, float notches);
    void onEnter() override;
    void update(float dt) override;
    std::string getDescription() const override { return "ScrollView"; }

protected:
    friend class ScrollViewInner;
    ScrollView();
    ~ScrollView() override;
    bool init() override;
    Node* createCloneInstance() const override { return new ScrollView(); }
    // A child left the inner container, whoever removed it (the view itself, or the child with
    // removeFromParent / RemoveSelf). It may already be destroyed: compare, never touch.
    virtual void onInnerChildRemoved(Node*) {}
    virtual void onInnerChildrenCleared() {}
    void copyProperties(const Node& other) override;
    void onSizeChanged() override;
    bool onTouchBegan(Touch* touch, Event* event) override;
    void onTouchMoved(Touch* touch, Event* event) override;
    void onTouchEnded(Touch* touch, Event* event) override;
    void onTouchCancelled(Touch* touch, Event* event) override;

    void beginDrag(const Vec2& at);
    void dragTo(const Vec2& at);
    void endDrag();
    Vec2 clampInner(const Vec2& p) const;
    // The part of a move the direction allows.
    Vec2 allowedMove(Vec2 d) const;
    // Moves the inner container by d: hard at the edges, or with bounce's give past them.
    void moveInner(const Vec2& d, bool byFinger);

    Layout* m_inner = nullptr;  // a ScrollViewInner, a real child; hidden from getChildren()
    Direction m_direction = Direction::VERTICAL;
    bool m_bounce = false;
    bool m_scrollBar = true;
    bool m_dragging = false;
    bool m_tracking = false;
    Vec2 m_dragStart;
    Vec2 m_lastPoint;
    Vec2 m_pendingMove;  // moved by the finger since the last frame, in the view's units
    Vec2 m_velocity;     // the finger's recent speed, then the glide's
    bool m_flinging = false;
    bool m_springing = false;
    bool m_caught = false;    // the touch in progress stopped a glide
    int m_framesTracked = 0;  // frames since the touch in progress began
};

// A scroll view whose children are items laid out in a column (or row), in list order.
class ListView : public ScrollView {
public:
    enum class Gravity { LEFT, RIGHT, CENTER_HORIZONTAL, TOP, BOTTOM, CENTER_VERTICAL };

    static ListView* create();

    // The template that pushBackDefaultItem / insertDefaultItem clone (kept alive by the list).
    void setItemModel(Widget* model);
    Widget* getItemModel() const { return m_model; }
    void pushBackDefaultItem();
    void insertDefaultItem(std::size_t index);
    void pushBackCustomItem(Widget* item);
    // An index past the end appends.
    void insertCustomItem(Widget* item, std::size_t index);
    void removeItem(std::size_t index);
    void removeLastItem();
    void removeAllItems();
    // nullptr when out of range.
    Widget* getItem(std::size_t index) const;
    const std::vector<Widget*>& getItems() const { return m_items; }
    // -1 when not an item of this list.
    long getIndex(const Widget* item) const;

    void setItemsMargin(float margin);
    float getItemsMargin() const { return m_margin; }
    void setGravity(Gravity g);
    // Lays the items out now (every change does it already).
    void refreshView();
    void doLayout() { refreshView(); }

    void removeChild(Node* child, bool cleanup = true) override;
    void removeAllChildrenWithCleanup(bool cleanup) override;
    std::string getDescription() const override { return "ListView"; }

protected:
    void onInnerChildRemoved(Node* child) override;
    void onInnerChildrenCleared() override;

protected:
    ListView();
    ~ListView() override;
    Node* createCloneInstance() const override { return new ListView(); }
    void copyProperties(const Node& other) override;
    void cloneChildrenInto(Node* copy) const override;
    void onSizeChanged() override;

    std::vector<Widget*> m_items;  // not retained: the inner container holds them
    Widget* m_model = nullptr;     // retained
    float m_margin = 0;
    Gravity m_gravity = Gravity::CENTER_HORIZONTAL;
};

}  // namespace engine::ui
