// The scene graph node: a tree with z-order, tag and name; position, anchor, size, scale, rotation,
// colour and opacity; actions and scheduled callbacks; coordinate conversions; cloning.
//
// Coordinates are design units with y upwards. A node's position is where its anchor point sits in
// its parent's space; the anchor is a fraction of its content size ((0, 0) bottom-left, (0.5, 0.5)
// centre). Rotation is in degrees, clockwise. Children are drawn in ascending local z-order (equal
// orders in the order they were added): those below 0 before the node itself, the rest after it.
//
// Opacity and colour cascade: a node whose cascade flag is on passes its displayed opacity (colour)
// down, so a child's displayed opacity is its own times the parent's. Widgets cascade by default,
// plain nodes do not.
//
// Ownership: addChild retains the child and removing releases it. create() functions answer
// autoreleased nodes (released at the end of the frame unless added or retained).
//
// Look-ups: getChildByName and getChildByTag search the direct children and answer nullptr
// quietly (a probe); getChildByPath("Panel_end/Button_continue") walks one name per level and logs
// what it could not find.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/Ref.h"
#include "engine/base/Scheduler.h"
#include "engine/base/Types.h"

namespace engine {

class Action;
class Renderer;
class Scene;

class Node : public Ref {
public:
    static constexpr int INVALID_TAG = -1;

    static Node* create();

    // ---- tree
    virtual void addChild(Node* child);
    virtual void addChild(Node* child, int localZOrder);
    virtual void addChild(Node* child, int localZOrder, int tag);
    virtual void addChild(Node* child, int localZOrder, const std::string& name);
    virtual void removeChild(Node* child, bool cleanup = true);
    void removeChildByTag(int tag, bool cleanup = true);
    void removeChildByName(const std::string& name, bool cleanup = true);
    virtual void removeAllChildren() { removeAllChildrenWithCleanup(true); }
    virtual void removeAllChildrenWithCleanup(bool cleanup);
    void removeFromParent() { removeFromParentAndCleanup(true); }
    void removeFromParentAndCleanup(bool cleanup);

    virtual Node* getChildByTag(int tag) const;
    virtual Node* getChildByName(const std::string& name) const;
    // One name per level, separated by '/'; logs and answers nullptr when a step is missing.
    Node* getChildByPath(const std::string& path) const;
    // Depth-first search of the whole subtree (this node excluded).
    Node* findDescendantByName(const std::string& name) const;
    Node* findDescendantByTag(int tag) const;

    // The children as the tree shows them (a scroll view answers those of its inner container).
    virtual const std::vector<Node*>& getChildren() const { return m_children; }
    // The nodes actually attached and drawn under this one, in drawing order once sorted.
    const std::vector<Node*>& getDrawnChildren() const { return m_children; }
    std::size_t getChildrenCount() const { return m_children.size(); }
    Node* getParent() const { return m_parent; }
    // The scene this node is in, or nullptr.
    Scene* getScene() const;

    virtual void setLocalZOrder(int z);
    int getLocalZOrder() const { return m_localZOrder; }
    void reorderChild(Node* child, int localZOrder) {
        if (child && child->m_parent == this) child->setLocalZOrder(localZOrder);
    }
    // Sorts the children now (drawing does it on demand).
    void sortAllChildren();

    void setTag(int tag) { m_tag = tag; }
    int getTag() const { return m_tag; }
    void setName(const std::string& name) { m_name = name; }
    const std::string& getName() const { return m_name; }

    // ---- geometry
    virtual void setPosition(const Vec2& p);
    void setPosition(float x, float y) { setPosition(Vec2(x, y)); }
    const Vec2& getPosition() const { return m_position; }
    void setPositionX(float x) { setPosition(Vec2(x, m_position.y)); }
    void setPositionY(float y) { setPosition(Vec2(m_position.x, y)); }
    float getPositionX() const { return m_position.x; }
    float getPositionY() const { return m_position.y; }

    virtual void setAnchorPoint(const Vec2& anchor);
    const Vec2& getAnchorPoint() const { return m_anchorPoint; }
    Vec2 getAnchorPointInPoints() const {
        const Size& s = getContentSize();
        return {m_anchorPoint.x * s.width, m_anchorPoint.y * s.height};
    }
    // When set, the position places the bottom-left corner whatever the anchor (scenes and layers).
    void setIgnoreAnchorPointForPosition(bool ignore);
    bool isIgnoreAnchorPointForPosition() const { return m_ignoreAnchor; }

    virtual void setContentSize(const Size& size);
    // Virtual: text and list views compute theirs on demand.
    virtual const Size& getContentSize() const { return m_contentSize; }

    virtual void setScale(float s) {
        setScaleX(s);
        setScaleY(s);
    }
    virtual void setScaleX(float s);
    virtual void setScaleY(float s);
    float getScale() const { return m_scaleX; }
    float getScaleX() const { return m_scaleX; }
    float getScaleY() const { return m_scaleY; }
    virtual void setRotation(float degrees);
    float getRotation() const { return m_rotation; }

    virtual void setVisible(bool visible) { m_visible = visible; }
    bool isVisible() const { return m_visible; }
    // Visible itself and through every ancestor.
    bool isVisibleInTree() const;

    // ---- colour and opacity
    virtual void setOpacity(uint8_t opacity) { m_opacity = opacity; }
    uint8_t getOpacity() const { return m_opacity; }
    uint8_t getDisplayedOpacity() const;
    void setCascadeOpacityEnabled(bool on) { m_cascadeOpacity = on; }
    bool isCascadeOpacityEnabled() const { return m_cascadeOpacity; }
    virtual void setColor(const Color3B& color) { m_color = color; }
    const Color3B& getColor() const { return m_color; }
    Color3B getDisplayedColor() const;
    void setCascadeColorEnabled(bool on) { m_cascadeColor = on; }
    bool isCascadeColorEnabled() const { return m_cascadeColor; }

    // ---- transforms and coordinates
    AffineTransform getNodeToParentTransform() const;
    AffineTransform getParentToNodeTransform() const { return getNodeToParentTransform().inverse(); }
    AffineTransform getNodeToWorldTransform() const;
    AffineTransform getWorldToNodeTransform() const { return getNodeToWorldTransform().inverse(); }
    Vec2 convertToNodeSpace(const Vec2& worldPoint) const;
    Vec2 convertToWorldSpace(const Vec2& nodePoint) const;
    // The same, measured from the anchor point instead of the bottom-left corner.
    Vec2 convertToNodeSpaceAR(const Vec2& worldPoint) const;
    Vec2 convertToWorldSpaceAR(const Vec2& nodePoint) const;
    // The node's rectangle in its parent's space (axis-aligned hull when rotated).
    Rect getBoundingBox() const;
    // The same in world (design) space.
    Rect getWorldBoundingBox() const;

    // ---- life cycle
    virtual void onEnter();
    virtual void onEnterTransitionDidFinish();
    virtual void onExitTransitionDidStart();
    virtual void onExit();
    // Stops actions and callbacks of the node and its subtree.
    virtual void cleanup();
    bool isRunning() const { return m_running; }

    // ---- actions
    Action* runAction(Action* action);
    void stopAllActions();
    void stopAction(Action* action);
    void stopActionByTag(int tag);
    void stopAllActionsByTag(int tag);
    Action* getActionByTag(int tag) const;
    std::size_t getNumberOfRunningActions() const;

    // ---- scheduled callbacks (keyed by name per node)
    void schedule(const SchedulerFunc& callback, float interval, const std::string& key);
    void schedule(const SchedulerFunc& callback, float interval, unsigned int repeat, float delay,
                  const std::string& key);
    void scheduleOnce(const SchedulerFunc& callback, float delay, const std::string& key);
    void unschedule(const std::string& key);
    bool isScheduled(const std::string& key) const;
    void unscheduleAllCallbacks();
    // update(dt) every frame.
    void scheduleUpdate();
    void unscheduleUpdate();
    virtual void update(float) {}

    // Stops (resumes) actions, callbacks and touch listeners of this node only.
    virtual void pause();
    virtual void resume();

    // ---- drawing
    virtual void visit(Renderer& renderer, const AffineTransform& parentToWorld, uint8_t parentOpacity,
                       const Color3B& parentColor);
    // Draws the node itself; toWorld maps its content space to the design area.
    virtual void draw(Renderer&, const AffineTransform&, const Color4B&) {}

    // ---- cloning and description
    // A deep copy of the node and its subtree (autoreleased). Running actions and schedules are not
    // copied; widget listeners are.
    virtual Node* clone() const;
    // Kind shown by tree dumps ("Node", "Sprite", "Button"...).
    virtual std::string getDescription() const { return "Node"; }
    // Text the node shows, for tree dumps ("" when none).
    virtual std::string getDumpText() const { return {}; }

    void setUserData(void* data) { m_userData = data; }
    void* getUserData() const { return m_userData; }
    void setUserObject(Ref* object) { m_userObject = RefPtr<Ref>(object); }
    Ref* getUserObject() const { return m_userObject.get(); }

protected:
    Node();
    ~Node() override;
    virtual bool init() { return true; }
    // clone(): a fresh object of the same kind (new, not yet initialised: clone() calls init()),
    // then its properties copied from this one.
    virtual Node* createCloneInstance() const;
    virtual void copyProperties(const Node& other);
    // The children the clone copies (widgets exclude their private parts).
    virtual void cloneChildrenInto(Node* copy) const;
    void visitChildren(Renderer& renderer, const AffineTransform& world, uint8_t opacity,
                       const Color3B& color, const Color4B& displayed);

    template <class T>
    static T* autoreleaseCreated(T* node) {
        if (!node) return nullptr;
        if (!static_cast<Node*>(node)->init()) {
            node->release();
            return nullptr;
        }
        node->autorelease();
        return node;
    }

    Node* m_parent = nullptr;
    std::vector<Node*> m_children;
    bool m_reorderDirty = false;
    int m_localZOrder = 0;
    unsigned long long m_orderOfArrival = 0;
    int m_tag = INVALID_TAG;
    std::string m_name;

    Vec2 m_position;
    Vec2 m_anchorPoint;
    Size m_contentSize;
    float m_scaleX = 1.0f;
    float m_scaleY = 1.0f;
    float m_rotation = 0.0f;
    bool m_ignoreAnchor = false;
    bool m_visible = true;

    uint8_t m_opacity = 255;
    Color3B m_color;
    bool m_cascadeOpacity = false;
    bool m_cascadeColor = false;

    bool m_running = false;
    void* m_userData = nullptr;
    RefPtr<Ref> m_userObject;

private:
    void insertChild(Node* child, int z);
};

}  // namespace engine
