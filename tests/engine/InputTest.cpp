// Touch dispatch order, claiming and swallowing, priorities, widget touch events, the back key,
// desktop event mapping and the edit box.
#include "EngineTestSupport.h"
#include "engine/Application.h"
#include "engine/RenderView.h"
#include "engine/actions/Action.h"
#include "engine/base/EventDispatcher.h"
#include "engine/ui/EditBox.h"
#include "engine/ui/Layout.h"
#include "engine/ui/Widgets.h"

using namespace engine;
namespace et = engine::testing;
using TouchType = ui::Widget::TouchEventType;

namespace {

class InputTest : public enginetest::EngineTest {
protected:
    EventDispatcher* dispatcher() { return Director::getInstance()->getEventDispatcher(); }

    // A listener that records its name, claims when `claim` and swallows when `swallow`.
    EventListenerTouchOneByOne* recorder(const std::string& name, bool claim, bool swallow) {
        auto* l = EventListenerTouchOneByOne::create();
        l->setSwallowTouches(swallow);
        l->onTouchBegan = [this, name, claim](Touch*, Event*) {
            log.push_back(name + ":began");
            return claim;
        };
        l->onTouchMoved = [this, name](Touch*, Event*) { log.push_back(name + ":moved"); };
        l->onTouchEnded = [this, name](Touch*, Event*) { log.push_back(name + ":ended"); };
        l->onTouchCancelled = [this, name](Touch*, Event*) { log.push_back(name + ":cancelled"); };
        return l;
    }
    ui::Button* addButton(const std::string& name, Vec2 at, Node* parent = nullptr) {
        ui::Button* b = ui::Button::create(enginetest::writePicture("btn.png", 200, 100, {200, 60, 60, 255}));
        b->setName(name);
        b->setPosition(at);
        (parent ? parent : scene)->addChild(b);
        return b;
    }
    std::vector<std::string> log;
};

TEST_F(InputTest, FrontMostFirstThenBackFixedPrioritiesAround) {
    Node* back = Node::create();
    Node* front = Node::create();
    Node* middle = Node::create();
    scene->addChild(back, 0);
    scene->addChild(front, 5);
    scene->addChild(middle, 1);
    dispatcher()->addEventListenerWithSceneGraphPriority(recorder("back", false, false), back);
    dispatcher()->addEventListenerWithSceneGraphPriority(recorder("front", false, false), front);
    dispatcher()->addEventListenerWithSceneGraphPriority(recorder("middle", false, false), middle);
    dispatcher()->addEventListenerWithFixedPriority(recorder("fixed+1", false, false), 1);
    dispatcher()->addEventListenerWithFixedPriority(recorder("fixed-1", false, false), -1);
    et::tap(Vec2(10, 10));
    EXPECT_EQ(log, (std::vector<std::string>{"fixed-1:began", "front:began", "middle:began", "back:began",
                                             "fixed+1:began"}));
}

TEST_F(InputTest, ASwallowingClaimHidesTheTouchFromTheRest) {
    Node* a = Node::create();
    Node* b = Node::create();
    scene->addChild(a, 2);
    scene->addChild(b, 1);
    dispatcher()->addEventListenerWithSceneGraphPriority(recorder("a", true, true), a);
    dispatcher()->addEventListenerWithSceneGraphPriority(recorder("b", true, false), b);
    et::drag(Vec2(5, 5), Vec2(50, 5), 1);
    EXPECT_EQ(log, (std::vector<std::string>{"a:began", "a:moved", "a:ended"}));

    // Not swallowing: both claim, both follow the touch.
    log.clear();
    dispatcher()->removeEventListenersForTarget(a);
    Node* c = Node::create();
    scene->addChild(c, 3);
    dispatcher()->addEventListenerWithSceneGraphPriority(recorder("c", true, false), c);
    et::drag(Vec2(5, 5), Vec2(50, 5), 1);
    EXPECT_EQ(log,
              (std::vector<std::string>{"c:began", "b:began", "c:moved", "b:moved", "c:ended", "b:ended"}));
}

TEST_F(InputTest, FixedMinusOneBlocksTheScreenBelowIt) {
    // A dialog's blocker: claims every touch and swallows it.
    ui::Button* b = addButton("under", Vec2(960, 540));
    int clicks = 0;
    b->addClickEventListener([&](Ref*) { ++clicks; });
    auto* blocker = EventListenerTouchOneByOne::create();
    blocker->setSwallowTouches(true);
    blocker->onTouchBegan = [](Touch*, Event*) { return true; };
    dispatcher()->addEventListenerWithFixedPriority(blocker, -1);
    et::tap(b);
    EXPECT_EQ(clicks, 0);
    dispatcher()->removeEventListener(blocker);
    et::tap(b);
    EXPECT_EQ(clicks, 1);
}

TEST_F(InputTest, ListenersOfNodesOutsideTheRunningSceneHearNothing) {
    RefPtr<Node> loose = Node::create();
    dispatcher()->addEventListenerWithSceneGraphPriority(recorder("loose", true, true), loose.get());
    et::tap(Vec2(1, 1));
    EXPECT_TRUE(log.empty());
    scene->addChild(loose.get());
    et::tap(Vec2(1, 1));
    EXPECT_EQ(log, (std::vector<std::string>{"loose:began", "loose:ended"}));
}

TEST_F(InputTest, ButtonReportsBeganMovedEndedAndClick) {
    ui::Button* b = addButton("Button_chi", Vec2(960, 540));
    std::vector<TouchType> events;
    int clicks = 0;
    b->addTouchEventListener([&](Ref* sender, TouchType t) {
        EXPECT_EQ(sender, b);
        events.push_back(t);
    });
    b->addClickEventListener([&](Ref*) { ++clicks; });
    et::touchDown(Vec2(960, 540));
    EXPECT_EQ(b->getCurrentState(), 0);  // no pressed picture loaded: normal stands in
    EXPECT_TRUE(b->isHighlighted());
    et::touchMove(Vec2(980, 550));
    et::touchUp(Vec2(980, 550));
    EXPECT_EQ(events, (std::vector<TouchType>{TouchType::BEGAN, TouchType::MOVED, TouchType::ENDED}));
    EXPECT_EQ(clicks, 1);

    // Released outside: cancelled, no click.
    events.clear();
    et::drag(Vec2(960, 540), Vec2(1500, 900), 2);
    EXPECT_EQ(events.back(), TouchType::CANCELED);
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(b->isHighlighted());
}

TEST_F(InputTest, DisabledHiddenOrMissedButtonsDoNotFire) {
    ui::Layout* panel = ui::Layout::create();
    panel->setContentSize({1920, 1080});
    scene->addChild(panel);
    ui::Button* b = addButton("b", Vec2(960, 540), panel);
    int clicks = 0;
    b->addClickEventListener([&](Ref*) { ++clicks; });
    b->setEnabled(false);
    et::tap(b);
    b->setEnabled(true);
    panel->setVisible(false);
    et::tap(b);
    panel->setVisible(true);
    et::tap(Vec2(960 + 101, 540));  // just outside its 200-wide rectangle
    EXPECT_EQ(clicks, 0);
    et::tap(Vec2(960 + 99, 540 + 49));
    EXPECT_EQ(clicks, 1);
}

TEST_F(InputTest, HitTestsHappenInWorldSpace) {
    Node* holder = Node::create();
    holder->setPosition({400, 300});
    holder->setScale(2.0f);
    holder->setRotation(90);
    scene->addChild(holder);
    ui::Button* b = addButton("b", Vec2(0, 0), holder);
    int clicks = 0;
    b->addClickEventListener([&](Ref*) { ++clicks; });
    // 200 x 100 button, doubled and turned a quarter clockwise: 200 wide along y, 400 tall.
    et::tap(Vec2(400 + 90, 300));   // inside: 100 of half-height x2 = 100 > 90
    et::tap(Vec2(400 + 150, 300));  // outside along x
    et::tap(Vec2(400, 300 - 180));  // inside along y (half-width 100 x2 = 200)
    EXPECT_EQ(clicks, 2);
    EXPECT_TRUE(et::centreOf(b).fuzzyEquals(Vec2(400, 300), 1e-3f));
}

TEST_F(InputTest, BackKeyIsCodeSixAndDesktopKeysMapToIt) {
    std::vector<int> released;
    auto* keys = EventListenerKeyboard::create();
    keys->onKeyReleased = [&](KeyCode code, Event*) { released.push_back(static_cast<int>(code)); };
    dispatcher()->addEventListenerWithSceneGraphPriority(keys, scene);
    et::sendBackKey();
    for (SDL_Keycode k : {SDLK_ESCAPE, SDLK_BACKSPACE, SDLK_a}) {
        SDL_Event e{};
        e.type = SDL_KEYUP;
        e.key.keysym.sym = k;
        dispatchInputEvent(e);
    }
    EXPECT_EQ(released, (std::vector<int>{6, 6, 6, static_cast<int>(KeyCode::KEY_A)}));
}

TEST_F(InputTest, MouseButtonBecomesTouchZeroInDesignCoordinates) {
    ui::Button* b = addButton("b", Vec2(1500, 300));
    int clicks = 0;
    b->addClickEventListener([&](Ref*) { ++clicks; });
    // The frame is 960 x 540: window pixel (750, 390) is design (1500, 300).
    Vec2 d = Director::getInstance()->getOpenGLView()->convertFrameToDesign(750, 390);
    EXPECT_TRUE(d.fuzzyEquals(Vec2(1500, 300), 1e-3f));
    SDL_Event down{};
    down.type = SDL_MOUSEBUTTONDOWN;
    down.button.button = SDL_BUTTON_LEFT;
    down.button.x = 750;
    down.button.y = 390;
    SDL_Event up = down;
    up.type = SDL_MOUSEBUTTONUP;
    dispatchInputEvent(down);
    EXPECT_TRUE(b->isHighlighted());
    dispatchInputEvent(up);
    EXPECT_EQ(clicks, 1);
}

TEST_F(InputTest, DraggingAListCancelsThePressOnItsItem) {
    ui::ListView* list = ui::ListView::create();
    list->setContentSize({400, 300});
    list->setPosition({100, 100});
    scene->addChild(list);
    std::vector<ui::Button*> rows;
    int clicks = 0;
    for (int i = 0; i < 6; ++i) {
        ui::Button* row =
            ui::Button::create(enginetest::writePicture("row.png", 400, 100, {80, 80, 200, 255}));
        row->addClickEventListener([&](Ref*) { ++clicks; });
        list->pushBackCustomItem(row);
        rows.push_back(row);
    }
    EXPECT_EQ(list->getInnerContainerSize().height, 600.0f);
    // Top row fills the window's top 100 units.
    EXPECT_TRUE(et::centreOf(rows[0]).fuzzyEquals(Vec2(300, 350), 1e-3f));
    // Rows below the window are clipped away and cannot be hit.
    et::tap(et::centreOf(rows[4]));
    EXPECT_EQ(clicks, 0);
    et::drag(Vec2(300, 150), Vec2(300, 350), 4);
    EXPECT_EQ(clicks, 0);
    EXPECT_NEAR(list->getInnerContainerPosition().y, -100.0f, 1e-3);
    et::tap(et::centreOf(rows[3]));  // now in view
    EXPECT_EQ(clicks, 1);
}

TEST_F(InputTest, EditBoxTakesTheKeyboardWhileFocused) {
    ui::EditBox* box = ui::EditBox::create({600, 100});
    box->setPosition({960, 540});
    box->setInputMode(ui::EditBox::InputMode::NUMERIC);
    box->setMaxLength(6);
    scene->addChild(box);
    std::vector<int> keys;
    auto* kl = EventListenerKeyboard::create();
    kl->onKeyReleased = [&](KeyCode code, Event*) { keys.push_back(static_cast<int>(code)); };
    dispatcher()->addEventListenerWithSceneGraphPriority(kl, scene);

    et::tap(box);
    ASSERT_TRUE(box->isAttached());
    et::typeText("12a3");
    et::typeText(
        "\xff\xfe"
        "45678");  // broken bytes and too many digits
    EXPECT_EQ(box->getText(), "123456");
    SDL_Event bs{};
    bs.type = SDL_KEYDOWN;
    bs.key.keysym.sym = SDLK_BACKSPACE;
    dispatchInputEvent(bs);
    bs.type = SDL_KEYUP;
    dispatchInputEvent(bs);
    EXPECT_EQ(box->getText(), "12345");
    EXPECT_TRUE(keys.empty());  // Backspace edited; it was not the back key

    SDL_Event ret{};
    ret.type = SDL_KEYDOWN;
    ret.key.keysym.sym = SDLK_RETURN;
    dispatchInputEvent(ret);
    EXPECT_FALSE(box->isAttached());
    et::sendBackKey();
    EXPECT_EQ(keys, (std::vector<int>{6}));
}

}  // namespace

namespace {

TEST_F(InputTest, AWidgetShrunkToNothingCatchesNoTouch) {
    // A popup that grows in from scale 0 must not swallow taps meant for the screen under it.
    ui::Button* under = addButton("under", Vec2(300, 300));
    ui::Button* popup = addButton("popup", Vec2(960, 540));
    popup->setLocalZOrder(10);
    int underClicks = 0, popupClicks = 0;
    under->addClickEventListener([&](Ref*) { ++underClicks; });
    popup->addClickEventListener([&](Ref*) { ++popupClicks; });
    for (auto [sx, sy] : {std::pair{0.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 0.0f}}) {
        popup->setScaleX(sx);
        popup->setScaleY(sy);
        et::tap(under);
        et::tap(Vec2(960, 540));
    }
    EXPECT_EQ(underClicks, 3);
    EXPECT_EQ(popupClicks, 0);
    popup->setScale(1.0f);
    et::tap(popup);
    EXPECT_EQ(popupClicks, 1);
}

TEST_F(InputTest, AListItemThatLeavesOnItsOwnLeavesTheList) {
    ui::ListView* list = ui::ListView::create();
    list->setContentSize({400, 300});
    scene->addChild(list);
    std::vector<ui::Button*> rows;
    for (int i = 0; i < 3; ++i) {
        ui::Button* row =
            ui::Button::create(enginetest::writePicture("row.png", 400, 100, {80, 80, 200, 255}));
        list->pushBackCustomItem(row);
        rows.push_back(row);
    }
    // A row that removes itself (its own close button, an action ending in RemoveSelf) is gone
    // from the list too; the list never touches it again.
    rows[1]->removeFromParent();
    et::step(0.025f);  // the frame's pool drain frees the row
    list->refreshView();
    ASSERT_EQ(list->getItems().size(), 2u);
    EXPECT_EQ(list->getItem(1), rows[2]);
    EXPECT_EQ(list->getIndex(rows[2]), 1);
    EXPECT_TRUE(et::centreOf(rows[2]).fuzzyEquals(Vec2(200, 150), 1e-3f));
    rows[0]->runAction(RemoveSelf::create());
    et::step(0.025f, 2);
    ASSERT_EQ(list->getItems().size(), 1u);
    EXPECT_EQ(list->getItem(0), rows[2]);
}

}  // namespace

namespace {

class ScrollTest : public InputTest {
protected:
    // A 400 x 300 window on twelve 100-unit rows: the contents start at the top (y = -900) and
    // can scroll up to y = 0.
    ui::ListView* makeList() {
        ui::ListView* list = ui::ListView::create();
        list->setContentSize({400, 300});
        list->setPosition({100, 100});
        scene->addChild(list);
        for (int i = 0; i < 12; ++i)
            list->pushBackCustomItem(
                ui::Button::create(enginetest::writePicture("row.png", 400, 100, {80, 80, 200, 255})));
        return list;
    }
    float y(const ui::ScrollView* v) const { return v->getInnerContainerPosition().y; }
};

// The wheel over the view moves the contents a step per notch, up to the edges and without bounce;
// over another point, or while the view is hidden, it moves nothing.
TEST_F(ScrollTest, TheMouseWheelOverTheViewMovesTheContentsToTheirEdges) {
    ui::ListView* list = makeList();
    list->setBounceEnabled(true);
    et::step(0.0f);
    ASSERT_FLOAT_EQ(y(list), -900);
    et::scrollWheel(Vec2(300, 250), -2);  // towards the player: the contents move up, showing more below
    EXPECT_FLOAT_EQ(y(list), -900 + 2 * ui::ScrollView::kWheelStep);
    et::scrollWheel(Vec2(300, 250), 1);
    EXPECT_FLOAT_EQ(y(list), -900 + ui::ScrollView::kWheelStep);
    et::scrollWheel(Vec2(300, 250), 10);
    EXPECT_FLOAT_EQ(y(list), -900) << "the top edge holds";
    et::scrollWheel(Vec2(300, 250), -100);
    EXPECT_FLOAT_EQ(y(list), 0) << "the bottom edge holds";
    et::scrollWheel(Vec2(700, 250), 3);
    EXPECT_FLOAT_EQ(y(list), 0) << "beside the view";
    list->setVisible(false);
    et::scrollWheel(Vec2(300, 250), 3);
    EXPECT_FLOAT_EQ(y(list), 0) << "hidden";
}

TEST_F(ScrollTest, AFlickGlidesOnAndSlowsToAStop) {
    ui::ListView* list = makeList();
    ASSERT_EQ(y(list), -900.0f);
    // 100 units up in four frames: about 1000 units a second when the finger lifts.
    et::drag(Vec2(300, 120), Vec2(300, 220), 4, 0, 0.025f);
    EXPECT_NEAR(y(list), -800.0f, 1e-3);
    EXPECT_TRUE(list->isAutoScrolling());
    EXPECT_GT(list->getScrollVelocity().y, 900.0f);
    EXPECT_EQ(list->getScrollVelocity().x, 0.0f);  // a vertical list glides only up and down
    float last = y(list), lastStep = 1e9f;
    for (int frame = 0; frame < 20; ++frame) {
        et::step(0.025f);
        const float moved = y(list) - last;
        EXPECT_GT(moved, 0.0f) << frame;
        EXPECT_LT(moved, lastStep + 1e-3f) << frame;  // always slower
        lastStep = moved;
        last = y(list);
    }
    et::stepFor(3.0f, 0.025f);
    EXPECT_FALSE(list->isAutoScrolling());
    // It glides on about speed / friction (1000 / 3) units.
    EXPECT_NEAR(y(list), -800.0f + 325.0f, 25.0f);
    const float rest = y(list);
    et::step(0.025f, 10);
    EXPECT_EQ(y(list), rest);
}

TEST_F(ScrollTest, AFingerHeldStillOrPutDownAgainStopsTheGlide) {
    ui::ListView* list = makeList();
    et::touchDown(Vec2(300, 120));
    for (int i = 1; i <= 4; ++i) {
        et::touchMove(Vec2(300, 120 + 25.0f * i));
        et::step(0.025f);
    }
    et::step(0.025f, 6);  // held still before lifting
    et::touchUp(Vec2(300, 220));
    EXPECT_FALSE(list->isAutoScrolling());
    et::step(0.025f, 10);
    EXPECT_NEAR(y(list), -800.0f, 1e-3);

    et::drag(Vec2(300, 120), Vec2(300, 220), 4, 0, 0.025f);
    et::step(0.025f, 4);
    ASSERT_TRUE(list->isAutoScrolling());
    int clicks = 0;
    for (ui::Widget* row : list->getItems())
        row->addClickEventListener([&](Ref*) { ++clicks; });
    et::touchDown(Vec2(300, 250));  // catch it
    EXPECT_FALSE(list->isAutoScrolling());
    const float held = y(list);
    et::step(0.025f, 10);
    EXPECT_EQ(y(list), held);
    et::touchUp(Vec2(300, 250));
    EXPECT_EQ(clicks, 0);  // the tap that caught the glide presses nothing
    et::step(0.025f, 10);
    EXPECT_EQ(y(list), held);
    et::tap(Vec2(300, 250));
    EXPECT_EQ(clicks, 1);
}

TEST_F(ScrollTest, WithoutBounceAGlideStopsAtTheEdge) {
    ui::ListView* list = makeList();
    list->jumpToPercentVertical(90);
    ASSERT_NEAR(y(list), -90.0f, 1e-3);
    et::drag(Vec2(300, 120), Vec2(300, 200), 4, 0, 0.025f);
    EXPECT_NEAR(y(list), -10.0f, 1e-3);
    et::step(0.025f, 2);
    EXPECT_EQ(y(list), 0.0f);
    EXPECT_FALSE(list->isAutoScrolling());
    // Pulling past the edge by hand does nothing either.
    et::drag(Vec2(300, 120), Vec2(300, 300), 4, 0, 0.025f);
    EXPECT_EQ(y(list), 0.0f);
}

TEST_F(ScrollTest, WithBounceThePullGivesWayAndSpringsBack) {
    ui::ListView* list = makeList();
    list->setBounceEnabled(true);
    // Past the top edge the contents follow the finger at half its pace...
    et::touchDown(Vec2(300, 250));
    et::touchMove(Vec2(300, 240));
    et::step(0.025f);
    et::touchMove(Vec2(300, 140));
    et::step(0.025f);
    EXPECT_NEAR(y(list), -955.0f, 1e-3);  // 110 units of finger
    // ... and never more than a third of the view (100 units).
    et::touchMove(Vec2(300, -400));
    et::step(0.025f, 8);  // held still: no glide when it is let go
    EXPECT_NEAR(y(list), -1000.0f, 1e-3);
    et::touchUp(Vec2(300, -400));
    EXPECT_TRUE(list->isAutoScrolling());
    et::step(0.025f, 4);
    EXPECT_GT(y(list), -1000.0f);
    EXPECT_LT(y(list), -900.0f);
    // A tap meanwhile holds it for a moment; it still springs back after.
    et::touchDown(Vec2(300, 300));
    et::step(0.025f, 2);
    et::touchUp(Vec2(300, 300));
    et::stepFor(1.0f, 0.025f);
    EXPECT_EQ(y(list), -900.0f);
    EXPECT_FALSE(list->isAutoScrolling());

    // A flick into the far edge runs a little past it, then settles exactly on it.
    list->jumpToPercentVertical(95);
    et::drag(Vec2(300, 120), Vec2(300, 220), 4, 0, 0.025f);
    float furthest = y(list);
    for (int frame = 0; frame < 80; ++frame) {
        et::step(0.025f);
        furthest = std::max(furthest, y(list));
    }
    EXPECT_GT(furthest, 0.0f);
    EXPECT_LE(furthest, 100.0f);
    EXPECT_EQ(y(list), 0.0f);
    EXPECT_FALSE(list->isAutoScrolling());
}

}  // namespace

namespace {

TEST_F(InputTest, EditBoxShowsABlinkingCaretAndATouchOutsideEndsTheEntry) {
    scene->addChild(LayerColor::create({0, 0, 0, 255}), -1);
    ui::EditBox* box = ui::EditBox::create({600, 100});
    box->setPosition({960, 540});
    box->setFontColor({255, 255, 255});
    scene->addChild(box);
    ui::Button* other = addButton("other", Vec2(300, 200));
    int otherClicks = 0;
    other->addClickEventListener([&](Ref*) { ++otherClicks; });
    auto caretPixel = [&] {
        et::step(0.0f);
        return et::pixelAt(box->convertToWorldSpace(box->getCaretPosition()));
    };

    et::step(0.025f);
    EXPECT_FALSE(box->isCaretVisible());
    EXPECT_TRUE(enginetest::near(caretPixel(), 0, 0, 0));
    et::tap(box);
    ASSERT_TRUE(box->isAttached());
    EXPECT_TRUE(box->isCaretVisible());
    EXPECT_TRUE(enginetest::near(caretPixel(), 255, 255, 255));
    const float startX = box->getCaretPosition().x;
    et::stepFor(0.5f, 0.025f);
    EXPECT_FALSE(box->isCaretVisible());
    EXPECT_TRUE(enginetest::near(caretPixel(), 0, 0, 0));
    et::stepFor(0.5f, 0.025f);
    EXPECT_TRUE(box->isCaretVisible());
    et::stepFor(0.5f, 0.025f);
    ASSERT_FALSE(box->isCaretVisible());
    // Typing moves the caret behind the text and shows it again at once.
    et::typeText("1234");
    EXPECT_TRUE(box->isCaretVisible());
    EXPECT_GT(box->getCaretPosition().x, startX + 40);
    EXPECT_TRUE(enginetest::near(caretPixel(), 255, 255, 255));

    // A tap elsewhere ends the entry and still reaches what it was for.
    et::tap(other);
    EXPECT_FALSE(box->isAttached());
    EXPECT_FALSE(box->isCaretVisible());
    EXPECT_EQ(otherClicks, 1);
    et::stepFor(1.0f, 0.025f);
    EXPECT_FALSE(box->isCaretVisible());
    EXPECT_EQ(box->getText(), "1234");
    // A tap on the box itself keeps (or gives) the focus.
    et::tap(box);
    et::tap(box);
    EXPECT_TRUE(box->isAttached());
    box->removeFromParent();
    EXPECT_EQ(ui::EditBox::getFocused(), nullptr);
    et::tap(other);
    EXPECT_EQ(otherClicks, 2);
}

}  // namespace
