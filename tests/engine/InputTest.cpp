// Touch dispatch order, claiming and swallowing, priorities, widget touch events, the back key,
// desktop event mapping and the edit box.
#include "EngineTestSupport.h"
#include "engine/Application.h"
#include "engine/RenderView.h"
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
