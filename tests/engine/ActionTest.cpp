// Action timing at chosen frame steps, composition carry-over and the easing curves.
#include <cmath>
#include <numbers>

#include "EngineTestSupport.h"
#include "engine/actions/Action.h"
#include "engine/sprite/Animation.h"
#include "engine/sprite/Sprite.h"
#include "engine/ui/Widgets.h"

using namespace engine;
namespace et = engine::testing;

namespace {

class ActionTest : public enginetest::EngineTest {
protected:
    Node* addNode() {
        Node* n = Node::create();
        scene->addChild(n);
        return n;
    }
};

TEST_F(ActionTest, MoveToReachesItsEndExactlyWhenTheSummedTimeDoes) {
    Node* n = addNode();
    n->runAction(MoveTo::create(1.0f, {100, 40}));
    for (int i = 1; i <= 3; ++i) {
        et::step(0.25f);
        EXPECT_NEAR(n->getPositionX(), 25.0f * i, 1e-3) << "step " << i;
        EXPECT_NEAR(n->getPositionY(), 10.0f * i, 1e-3);
    }
    EXPECT_EQ(n->getNumberOfRunningActions(), 1u);
    et::step(0.25f);
    EXPECT_EQ(n->getPosition(), Vec2(100, 40));
    EXPECT_EQ(n->getNumberOfRunningActions(), 0u);
}

TEST_F(ActionTest, NothingMovesWithoutFrameTime) {
    Node* n = addNode();
    n->setOpacity(0);
    n->runAction(FadeIn::create(0.5f));
    et::step(0.0f, 10);
    EXPECT_EQ(n->getOpacity(), 0);
    et::step(0.25f);
    EXPECT_NEAR(n->getOpacity(), 128, 1);
}

TEST_F(ActionTest, SequenceCarriesLeftOverTimeIntoTheNextPart) {
    Node* n = addNode();
    n->runAction(Sequence::create(MoveBy::create(0.3f, {30, 0}), MoveBy::create(0.3f, {0, 30})));
    et::step(0.25f);
    EXPECT_NEAR(n->getPositionX(), 25.0f, 1e-3);
    et::step(0.25f);  // 0.2 s past the first part: two thirds of the second
    EXPECT_NEAR(n->getPositionX(), 30.0f, 1e-3);
    EXPECT_NEAR(n->getPositionY(), 20.0f, 1e-3);
    et::step(0.25f);
    EXPECT_EQ(n->getPosition(), Vec2(30, 30));
    EXPECT_EQ(n->getNumberOfRunningActions(), 0u);
}

TEST_F(ActionTest, DelayThenCallRunsOnTheFrameTheDelayEnds) {
    Node* n = addNode();
    int calls = 0;
    n->runAction(
        Sequence::create(DelayTime::create(0.5f), CallFunc::create([&] { ++calls; }), FadeOut::create(0.5f)));
    et::step(0.1f, 4);
    EXPECT_EQ(calls, 0);
    et::step(0.1f);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(n->getOpacity(), 255);
    et::step(0.1f, 5);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(n->getOpacity(), 0);
}

TEST_F(ActionTest, RepeatForeverKeepsItsPaceAcrossRounds) {
    Node* n = addNode();
    n->runAction(RepeatForever::create(MoveBy::create(1.0f, {10, 0})));
    et::step(0.3f, 10);  // 3 s: three whole rounds, whatever the frame boundaries
    EXPECT_NEAR(n->getPositionX(), 30.0f, 1e-3);
    EXPECT_EQ(n->getNumberOfRunningActions(), 1u);
}

TEST_F(ActionTest, RepeatRunsItsCountThenStops) {
    Node* n = addNode();
    int calls = 0;
    n->runAction(Repeat::create(
        Sequence::create(MoveBy::create(0.5f, {10, 0}), CallFunc::create([&] { ++calls; })), 3));
    et::step(0.4f, 3);  // 1.2 s
    EXPECT_EQ(calls, 2);
    EXPECT_NEAR(n->getPositionX(), 24.0f, 1e-3);
    et::step(0.4f);
    EXPECT_EQ(calls, 3);
    EXPECT_NEAR(n->getPositionX(), 30.0f, 1e-3);
    et::step(0.4f);
    EXPECT_EQ(calls, 3);
}

TEST_F(ActionTest, SpawnRunsPartsTogetherAndEndsWithTheLongest) {
    Node* n = addNode();
    n->runAction(Spawn::create(MoveTo::create(1.0f, {100, 0}), FadeTo::create(0.5f, 55)));
    et::step(0.5f);
    EXPECT_EQ(n->getOpacity(), 55);
    EXPECT_NEAR(n->getPositionX(), 50.0f, 1e-3);
    EXPECT_EQ(n->getNumberOfRunningActions(), 1u);
    et::step(0.5f);
    EXPECT_EQ(n->getPositionX(), 100.0f);
    EXPECT_EQ(n->getNumberOfRunningActions(), 0u);
}

TEST_F(ActionTest, ThrowHintLoopFollowsItsBezierAndFades) {
    // The hint: fade in 0.5 s, Bezier to (100, 135) through (30, 44), (40, 104) over 1 s with an
    // exponential in-out ease, wait 0.5 s, fade out 0.5 s, forever.
    Node* hand = addNode();
    hand->setPosition({50, -34});
    hand->setOpacity(0);
    auto* path =
        EaseExponentialInOut::create(BezierTo::create(1.0f, BezierConfig{{30, 44}, {40, 104}, {100, 135}}));
    hand->runAction(RepeatForever::create(
        Sequence::create(FadeIn::create(0.5f), path, DelayTime::create(0.5f), FadeOut::create(0.5f))));
    et::step(0.5f);
    EXPECT_EQ(hand->getOpacity(), 255);
    // The curve has just begun (the exponential ease starts at 2^-10, not quite 0).
    EXPECT_TRUE(hand->getPosition().fuzzyEquals(Vec2(50, -34), 0.2f));
    et::step(0.5f);  // half-way along the curve; the ease is symmetric, so the Bezier's t = 0.5
    const float x = 0.125f * 50 + 0.375f * 30 + 0.375f * 40 + 0.125f * 100;
    const float y = 0.125f * -34 + 0.375f * 44 + 0.375f * 104 + 0.125f * 135;
    EXPECT_NEAR(hand->getPositionX(), x, 1e-3);
    EXPECT_NEAR(hand->getPositionY(), y, 1e-3);
    et::step(0.5f);
    EXPECT_EQ(hand->getPosition(), Vec2(100, 135));
    et::step(1.0f);  // wait, fade out
    EXPECT_EQ(hand->getOpacity(), 0);
    // Second round starts from the end point of the first (the view re-places it in practice).
    et::step(0.5f);
    EXPECT_EQ(hand->getOpacity(), 255);
}

TEST_F(ActionTest, FrameAnimationCyclesItsPicturesEveryDelay) {
    // The jin-bao picture: 0, 1, 2, 3, 0, ... every 0.2 s, on a sprite and on an image view.
    const SDL_Color colours[4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 0, 255}};
    for (int i = 0; i < 4; ++i)
        enginetest::writePicture("anim/jinBao" + std::to_string(i) + ".png", 40 + 10 * i, 40, colours[i]);
    Animation* frames = Animation::createWithRange("anim/jinBao", 0, 3, ".png", 0.2f);
    ASSERT_NE(frames, nullptr);
    EXPECT_EQ(frames->getFrameCount(), 4u);
    EXPECT_NEAR(frames->getDuration(), 0.8f, 1e-6);

    Sprite* sprite = Sprite::create("anim/jinBao0.png");
    ui::ImageView* image = ui::ImageView::create("anim/jinBao0.png");
    scene->addChild(sprite);
    scene->addChild(image);
    sprite->runAction(RepeatForever::create(Animate::create(frames)));
    image->runAction(RepeatForever::create(Animate::create(frames)));
    std::vector<std::string> shown, imageShown;
    for (int frame = 0; frame < 24; ++frame) {  // 1.2 s at 20 frames per second
        et::step(0.05f);
        if (shown.empty() || shown.back() != sprite->getResourceName())
            shown.push_back(sprite->getResourceName());
        if (imageShown.empty() || imageShown.back() != image->getRenderFile())
            imageShown.push_back(image->getRenderFile());
    }
    const std::vector<std::string> expected = {"anim/jinBao0.png", "anim/jinBao1.png", "anim/jinBao2.png",
                                               "anim/jinBao3.png", "anim/jinBao0.png", "anim/jinBao1.png",
                                               "anim/jinBao2.png"};
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(imageShown, expected);
    EXPECT_EQ(sprite->getContentSize(), Size(60, 40));  // each picture brings its own size
    // The first picture returns on the very frame a round ends, not one frame late.
    Sprite* loop = Sprite::create("anim/jinBao0.png");
    scene->addChild(loop);
    loop->runAction(RepeatForever::create(Animate::create(frames)));
    et::step(0.05f, 15);
    EXPECT_EQ(loop->getResourceName(), "anim/jinBao3.png");
    et::step(0.05f);
    EXPECT_EQ(loop->getResourceName(), "anim/jinBao0.png");

    // Frame 0.2 s long starts exactly on its boundary, with no drift after many rounds.
    Sprite* once = Sprite::create("anim/jinBao0.png");
    scene->addChild(once);
    once->runAction(Animate::create(frames));
    et::step(0.1f, 2);
    EXPECT_EQ(once->getResourceName(), "anim/jinBao1.png");
    et::step(0.1f, 6);  // past the end: the last picture stays
    EXPECT_EQ(once->getResourceName(), "anim/jinBao3.png");
    EXPECT_EQ(once->getNumberOfRunningActions(), 0u);

    enginetest::LogCapture log;
    EXPECT_EQ(Animation::create({"anim/jinBao0.png", "anim/missing.png"}, 0.2f), nullptr);
    EXPECT_TRUE(log.contains("animation picture \"anim/missing.png\" is missing"));
    EXPECT_EQ(Animation::create({}, 0.2f), nullptr);
    EXPECT_EQ(Animation::create({"anim/jinBao0.png"}, 0.0f), nullptr);
    EXPECT_EQ(Animate::create(nullptr), nullptr);
}

TEST_F(ActionTest, EasedScaleAndRotation) {
    Node* n = addNode();
    n->setScale(0.1f);
    n->runAction(EaseSineOut::create(ScaleTo::create(0.5f, 2.0f)));
    et::step(0.25f);
    EXPECT_NEAR(n->getScale(), 0.1f + 1.9f * std::sin(std::numbers::pi_v<float> / 4), 1e-4);
    et::step(0.25f);
    EXPECT_FLOAT_EQ(n->getScale(), 2.0f);

    Node* r = addNode();
    r->runAction(RepeatForever::create(RotateBy::create(0.6f, 360)));
    et::step(0.15f);
    EXPECT_NEAR(r->getRotation(), 90.0f, 1e-3);
}

TEST_F(ActionTest, BackOutScaleOvershootsBeforeSettling) {
    Node* n = addNode();
    n->setScale(5.0f);
    n->runAction(EaseBackOut::create(ScaleTo::create(0.35f, 1.0f)));
    float smallest = 5.0f;
    for (int i = 0; i < 35; ++i) {
        et::step(0.01f);
        smallest = std::min(smallest, n->getScale());
    }
    EXPECT_LT(smallest, 1.0f);  // went past the target
    EXPECT_FLOAT_EQ(n->getScale(), 1.0f);
}

struct EaseCase {
    const char* name;
    float (*fn)(float);
    float t;
    float expected;
};

TEST(EaseCurves, MatchTheirDefinitions) {
    const float pi = std::numbers::pi_v<float>;
    const EaseCase cases[] = {
        {"expInOut 0", tween::exponentialInOut, 0.0f, 0.0f},
        {"expInOut .25", tween::exponentialInOut, 0.25f, 0.015625f},
        {"expInOut .5", tween::exponentialInOut, 0.5f, 0.5f},
        {"expInOut .75", tween::exponentialInOut, 0.75f, 0.984375f},
        {"expInOut 1", tween::exponentialInOut, 1.0f, 1.0f},
        {"backIn .5", tween::backIn, 0.5f, 0.25f * (2.70158f * 0.5f - 1.70158f)},
        {"backIn 1", tween::backIn, 1.0f, 1.0f},
        {"backOut 0", tween::backOut, 0.0f, 0.0f},
        {"backOut .5", tween::backOut, 0.5f, 0.25f * (2.70158f * -0.5f + 1.70158f) + 1.0f},
        {"backOut 1", tween::backOut, 1.0f, 1.0f},
        {"sineOut .5", tween::sineOut, 0.5f, std::sin(pi / 4)},
        {"sineOut 1", tween::sineOut, 1.0f, 1.0f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(c.fn(c.t), c.expected, 1e-5) << c.name;
    EXPECT_LT(tween::backIn(0.3f), 0.0f);   // pulls back first
    EXPECT_GT(tween::backOut(0.7f), 1.0f);  // overshoots
}

TEST_F(ActionTest, ActionsWaitForTheNodeToEnterTheScene) {
    RefPtr<Node> n = Node::create();  // kept past the frame's autorelease drain
    n->runAction(MoveBy::create(1.0f, {10, 0}));
    et::step(0.5f);
    EXPECT_EQ(n->getPositionX(), 0.0f);
    scene->addChild(n.get());
    et::step(0.5f);
    EXPECT_NEAR(n->getPositionX(), 5.0f, 1e-3);
}

TEST_F(ActionTest, StoppingFromInsideAndRemovingSelfAreSafe) {
    Node* n = addNode();
    int after = 0;
    n->runAction(
        Sequence::create(CallFunc::create([n] { n->stopAllActions(); }), CallFunc::create([&] { ++after; })));
    et::step(0.1f);
    EXPECT_EQ(after, 0);
    EXPECT_EQ(n->getNumberOfRunningActions(), 0u);

    Node* gone = addNode();
    gone->runAction(Sequence::create(FadeIn::create(0.2f), RemoveSelf::create()));
    et::step(0.1f, 3);
    EXPECT_EQ(scene->getChildrenCount(), 1u);  // only n is left
}

TEST_F(ActionTest, CloneRunsIndependently) {
    Node* a = addNode();
    Node* b = addNode();
    auto* move = MoveBy::create(1.0f, {10, 0});
    a->runAction(move);
    b->runAction(move->clone());
    et::step(0.5f);
    EXPECT_NEAR(a->getPositionX(), 5.0f, 1e-3);
    EXPECT_NEAR(b->getPositionX(), 5.0f, 1e-3);
}

}  // namespace
