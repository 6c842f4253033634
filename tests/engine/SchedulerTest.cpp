// Scheduler: order, named callbacks per target, counts and delays, pausing with the target.
#include "EngineTestSupport.h"
#include "engine/actions/Action.h"
#include "engine/base/Scheduler.h"

using namespace engine;
namespace et = engine::testing;

namespace {

class SchedulerTest : public enginetest::EngineTest {
protected:
    Node* addNode() {
        Node* n = Node::create();
        scene->addChild(n);
        return n;
    }
};

TEST_F(SchedulerTest, CallbacksRunInTheOrderTheyWereScheduledAfterActions) {
    Node* a = addNode();
    Node* b = addNode();
    std::vector<std::string> order;
    b->schedule([&](float) { order.push_back("b1"); }, 0.0f, "one");
    a->schedule([&](float) { order.push_back("a1"); }, 0.0f, "one");
    b->schedule([&](float) { order.push_back("b2"); }, 0.0f, "two");
    a->runAction(CallFunc::create([&] { order.push_back("action"); }));
    et::step(0.025f);
    EXPECT_EQ(order, (std::vector<std::string>{"action", "b1", "a1", "b2"}));
}

TEST_F(SchedulerTest, NamedCallbacksAreUnscheduledOneByOne) {
    Node* n = addNode();
    int a = 0, b = 0;
    n->schedule([&](float) { ++a; }, 0.1f, "a");
    n->schedule([&](float) { ++b; }, 0.1f, "b");
    et::step(0.1f);
    n->unschedule("a");
    EXPECT_FALSE(n->isScheduled("a"));
    EXPECT_TRUE(n->isScheduled("b"));
    et::step(0.1f, 3);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 4);
    // The same name on another node is another callback.
    Node* m = addNode();
    int c = 0;
    m->schedule([&](float) { ++c; }, 0.1f, "b");
    n->unschedule("b");
    et::step(0.1f);
    EXPECT_EQ(b, 4);
    EXPECT_EQ(c, 1);
}

TEST_F(SchedulerTest, CountdownFiresOncePerSecondForItsSeconds) {
    // "DissolveTime": once a second, as many times as there are seconds left.
    for (float dt : {0.025f, 0.3f, 2.5f}) {
        Node* panel = addNode();
        int seconds = 5, fired = 0;
        panel->schedule(
            [&](float) {
                ++fired;
                if (--seconds == 0) panel->unschedule("DissolveTime");
            },
            1.0f, static_cast<unsigned int>(seconds - 1), 0.0f, "DissolveTime");
        et::stepFor(4.8f, dt);
        if (dt < 1.0f) {
            EXPECT_EQ(fired, 4) << "dt " << dt;
        }
        et::stepFor(5.0f - 4.8f + 0.2f, dt);
        EXPECT_EQ(fired, 5) << "dt " << dt;
        EXPECT_EQ(seconds, 0);
        EXPECT_FALSE(panel->isScheduled("DissolveTime"));
        panel->removeFromParent();
    }
}

TEST_F(SchedulerTest, OneShotAndDelayedCallbacks) {
    Node* n = addNode();
    std::vector<float> once, repeating;
    double clock = 0;
    n->scheduleOnce([&](float) { once.push_back(static_cast<float>(clock)); }, 0.3f, "once");
    n->schedule([&](float) { repeating.push_back(static_cast<float>(clock)); }, 0.2f, 2, 0.5f, "later");
    for (int i = 0; i < 20; ++i) {
        clock += 0.1;
        et::step(0.1f);
    }
    ASSERT_EQ(once.size(), 1u);
    EXPECT_NEAR(once[0], 0.3f, 1e-4);
    ASSERT_EQ(repeating.size(), 3u);  // repeat 2 = three runs: at the delay, then every interval
    EXPECT_NEAR(repeating[0], 0.5f, 1e-4);
    EXPECT_NEAR(repeating[1], 0.7f, 1e-4);
    EXPECT_NEAR(repeating[2], 0.9f, 1e-4);
    EXPECT_FALSE(n->isScheduled("once"));
}

TEST_F(SchedulerTest, UnschedulingItselfStopsAtOnceAndReschedulingChangesTheInterval) {
    Node* n = addNode();
    int runs = 0;
    n->schedule(
        [&](float) {
            ++runs;
            n->unschedule("self");
        },
        0.0f, "self");
    et::step(5.0f);  // one long frame cannot run it twice once it is gone
    et::step(0.1f);
    EXPECT_EQ(runs, 1);

    int ticks = 0;
    n->schedule([&](float) { ++ticks; }, 1.0f, "tick");
    n->schedule([&](float) { ++ticks; }, 0.5f, "tick");
    et::step(0.5f);
    EXPECT_EQ(ticks, 1);
    EXPECT_EQ(Director::getInstance()->getScheduler()->getTimerCount(), 1u);
}

TEST_F(SchedulerTest, PausedTargetsKeepTheirCallbacksAndActions) {
    Node* n = addNode();
    int ticks = 0;
    n->schedule([&](float) { ++ticks; }, 0.0f, "t");
    n->runAction(MoveBy::create(1.0f, {10, 0}));
    et::step(0.25f);
    n->pause();
    et::step(0.25f, 4);
    EXPECT_EQ(ticks, 1);
    EXPECT_NEAR(n->getPositionX(), 2.5f, 1e-3);
    n->resume();
    et::step(0.25f);
    EXPECT_EQ(ticks, 2);
    EXPECT_NEAR(n->getPositionX(), 5.0f, 1e-3);

    // Leaving the scene pauses, coming back resumes, and the callback survives in between.
    RefPtr<Node> keep(n);
    n->removeFromParentAndCleanup(false);
    et::step(0.25f);
    EXPECT_EQ(ticks, 2);
    scene->addChild(n);
    et::step(0.25f);
    EXPECT_EQ(ticks, 3);
}

TEST_F(SchedulerTest, ADestroyedTargetTakesItsCallbacksWithIt) {
    Node* n = addNode();
    int ticks = 0;
    n->schedule([&](float) { ++ticks; }, 0.0f, "t");
    n->schedule(
        [&](float) {
            n->removeFromParent();  // the node dies inside its own callback
        },
        0.0f, "suicide");
    et::step(0.1f, 3);
    EXPECT_EQ(ticks, 1);
    EXPECT_EQ(Director::getInstance()->getScheduler()->getTimerCount(), 0u);
}

}  // namespace
