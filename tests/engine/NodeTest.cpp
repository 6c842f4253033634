// Node tree, coordinates, bounding boxes, opacity cascade, cloning and reference counting.
#include "EngineTestSupport.h"
#include "engine/actions/Action.h"
#include "engine/sprite/Sprite.h"
#include "engine/ui/Layout.h"
#include "engine/ui/Widgets.h"

using namespace engine;
namespace et = engine::testing;

namespace {

class NodeTest : public enginetest::EngineTest {};

TEST_F(NodeTest, WorldAndNodeCoordinatesThroughScaleRotationAndAnchor) {
    Node* parent = Node::create();
    parent->setContentSize({200, 100});
    parent->setAnchorPoint({0.5f, 0.5f});
    parent->setPosition({500, 400});
    parent->setScale(2.0f);
    scene->addChild(parent);
    Node* child = Node::create();
    child->setPosition({100, 50});  // the parent's centre
    parent->addChild(child);

    EXPECT_TRUE(child->convertToWorldSpace({0, 0}).fuzzyEquals(Vec2(500, 400), 1e-3f));
    EXPECT_TRUE(child->convertToWorldSpace({10, 0}).fuzzyEquals(Vec2(520, 400), 1e-3f));
    parent->setRotation(90);  // clockwise: +x turns to -y
    EXPECT_TRUE(child->convertToWorldSpace({10, 0}).fuzzyEquals(Vec2(500, 380), 1e-3f));
    EXPECT_TRUE(child->convertToWorldSpace({0, 10}).fuzzyEquals(Vec2(520, 400), 1e-3f));
    // Round trip.
    const Vec2 w(733.5f, 211.25f);
    EXPECT_TRUE(child->convertToWorldSpace(child->convertToNodeSpace(w)).fuzzyEquals(w, 1e-3f));
    // The AR forms measure from the anchor.
    parent->setRotation(0);
    EXPECT_TRUE(parent->convertToNodeSpaceAR({500, 400}).fuzzyEquals(Vec2::ZERO, 1e-3f));
    EXPECT_TRUE(parent->convertToNodeSpace({500, 400}).fuzzyEquals(Vec2(100, 50), 1e-3f));
}

TEST_F(NodeTest, BoundingBoxesFollowAnchorScaleAndRotation) {
    Node* n = Node::create();
    n->setContentSize({100, 40});
    n->setAnchorPoint({0.5f, 0.0f});
    n->setPosition({300, 200});
    scene->addChild(n);
    EXPECT_EQ(n->getBoundingBox(), Rect(250, 200, 100, 40));
    n->setScaleX(2.0f);
    EXPECT_EQ(n->getBoundingBox(), Rect(200, 200, 200, 40));
    n->setScaleX(1.0f);
    n->setRotation(90);
    Rect r = n->getBoundingBox();  // turned about the anchor (300, 200)
    EXPECT_NEAR(r.origin.x, 300, 1e-3);
    EXPECT_NEAR(r.origin.y, 150, 1e-3);
    EXPECT_NEAR(r.size.width, 40, 1e-3);
    EXPECT_NEAR(r.size.height, 100, 1e-3);

    Node* holder = Node::create();
    holder->setPosition({1000, 0});
    scene->addChild(holder);
    Node* inner = Node::create();
    inner->setContentSize({10, 10});
    holder->addChild(inner);
    EXPECT_EQ(inner->getBoundingBox(), Rect(0, 0, 10, 10));
    EXPECT_EQ(inner->getWorldBoundingBox(), Rect(1000, 0, 10, 10));
}

TEST_F(NodeTest, LookUpByNameTagAndPath) {
    enginetest::LogCapture log;
    Node* panel = Node::create();
    panel->setName("Panel_end");
    scene->addChild(panel);
    Node* button = Node::create();
    panel->addChild(button, 0, "Button_continue");
    Node* tagged = Node::create();
    panel->addChild(tagged, 0, 7);
    EXPECT_EQ(scene->getChildByPath("Panel_end/Button_continue"), button);
    EXPECT_EQ(panel->getChildByTag(7), tagged);
    EXPECT_EQ(scene->findDescendantByName("Button_continue"), button);
    EXPECT_EQ(scene->findDescendantByTag(7), tagged);
    EXPECT_EQ(scene->getChildByName("Button_continue"), nullptr);  // not a direct child: quiet probe
    EXPECT_FALSE(log.contains("Button_continue"));
    EXPECT_EQ(scene->getChildByPath("Panel_end/Button_missing"), nullptr);
    EXPECT_TRUE(log.contains("no node \"Button_missing\" under \"Panel_end\""));
}

TEST_F(NodeTest, ZOrderSortsStablyAndReparentingKeepsActions) {
    Node* a = Node::create();
    Node* b = Node::create();
    Node* c = Node::create();
    scene->addChild(a, 1);
    scene->addChild(b, -1);
    scene->addChild(c, 1);
    scene->sortAllChildren();
    EXPECT_EQ(scene->getChildren(), (std::vector<Node*>{b, a, c}));
    b->setLocalZOrder(1);  // joins the others at 1, behind them since it moved last
    scene->sortAllChildren();
    EXPECT_EQ(scene->getChildren(), (std::vector<Node*>{a, c, b}));

    a->runAction(MoveBy::create(1.0f, {10, 0}));
    et::step(0.5f);
    RefPtr<Node> keep(a);
    a->removeFromParentAndCleanup(false);
    c->addChild(a);
    et::step(0.5f);
    EXPECT_NEAR(a->getPositionX(), 10.0f, 1e-3);
    EXPECT_EQ(a->getParent(), c);

    // A node already in a tree cannot be added twice, nor under itself.
    enginetest::LogCapture log;
    scene->addChild(a);
    a->addChild(c);
    EXPECT_EQ(a->getParent(), c);
    EXPECT_EQ(c->getParent(), scene);
    EXPECT_TRUE(log.contains("already has a parent"));
}

TEST_F(NodeTest, OpacityAndColourCascadeOnlyWhenTheParentSaysSo) {
    ui::Layout* panel = ui::Layout::create();  // widgets cascade
    Node* plain = Node::create();              // plain nodes do not
    scene->addChild(panel);
    scene->addChild(plain);
    Node* a = Node::create();
    Node* b = Node::create();
    panel->addChild(a);
    plain->addChild(b);
    panel->setOpacity(128);
    plain->setOpacity(128);
    a->setOpacity(128);
    b->setOpacity(128);
    EXPECT_EQ(a->getDisplayedOpacity(), 64);
    EXPECT_EQ(b->getDisplayedOpacity(), 128);
    panel->setColor({255, 0, 0});
    a->setColor({128, 255, 255});
    EXPECT_EQ(a->getDisplayedColor(), Color3B(128, 0, 0));
}

TEST_F(NodeTest, CloneCopiesAWidgetRowWithItsListeners) {
    ui::Layout* row = ui::Layout::create();
    row->setName("row");
    row->setContentSize({800, 120});
    row->setBackGroundColorType(ui::Layout::BackGroundColorType::SOLID);
    row->setBackGroundColor({10, 20, 30});
    ui::Text* name = ui::Text::create("玩家一", "Arial", 36);
    name->setName("UersName_0");
    name->setPosition({200, 60});
    row->addChild(name);
    ui::Button* more = ui::Button::create(enginetest::writePicture("more.png", 100, 60, {0, 200, 0, 255}));
    more->setName("Button_ck");
    more->setTag(12);
    more->setPosition({700, 60});
    std::vector<Ref*> senders;
    more->addClickEventListener([&](Ref* s) { senders.push_back(s); });
    row->addChild(more, 3);

    ui::Widget* copy = row->clone();
    ASSERT_NE(copy, nullptr);
    copy->setPosition({0, 500});
    scene->addChild(row);
    scene->addChild(copy);
    auto* copiedName = dynamic_cast<ui::Text*>(copy->getChildByName("UersName_0"));
    auto* copiedMore = dynamic_cast<ui::Button*>(copy->getChildByTag(12));
    ASSERT_NE(copiedName, nullptr);
    ASSERT_NE(copiedMore, nullptr);
    EXPECT_EQ(copiedName->getString(), "玩家一");
    EXPECT_EQ(copiedName->getPosition(), Vec2(200, 60));
    EXPECT_EQ(copiedMore->getLocalZOrder(), 3);
    EXPECT_EQ(copiedMore->getNormalFile(), "more.png");
    EXPECT_EQ(copy->getContentSize(), Size(800, 120));
    // Independent of the original.
    copiedName->setString("玩家二");
    EXPECT_EQ(name->getString(), "玩家一");
    // The listener came along and names the copy as its sender.
    et::tap(copiedMore);
    et::tap(more);
    EXPECT_EQ(senders, (std::vector<Ref*>{copiedMore, more}));
    std::string tree = et::dumpTree(copy);
    EXPECT_NE(tree.find("Layout \"row\" visible=1 pos=(0,500) size=(800x120)\n"), std::string::npos) << tree;
    EXPECT_NE(tree.find("  Text \"UersName_0\" visible=1 pos=(200,60)"), std::string::npos) << tree;
    EXPECT_NE(tree.find("text=\"玩家二\""), std::string::npos) << tree;
    EXPECT_NE(tree.find("  Button \"Button_ck\" tag=12 visible=1 pos=(700,60) size=(100x60)"),
              std::string::npos);
}

TEST_F(NodeTest, CreatedObjectsLiveUntilTheEndOfTheFrameUnlessKept) {
    Node* loose = Node::create();
    RefPtr<Node> kept = Node::create();
    EXPECT_EQ(loose->getReferenceCount(), 1u);
    EXPECT_EQ(kept->getReferenceCount(), 2u);
    EXPECT_TRUE(AutoreleasePool::getInstance()->contains(loose));
    et::step(0.0f);
    EXPECT_FALSE(AutoreleasePool::getInstance()->contains(kept.get()));
    EXPECT_EQ(kept->getReferenceCount(), 1u);
    Node* child = Node::create();
    kept->addChild(child);
    et::step(0.0f);
    EXPECT_EQ(child->getReferenceCount(), 1u);  // the parent's
    EXPECT_EQ(child->getParent(), kept.get());
}

}  // namespace
