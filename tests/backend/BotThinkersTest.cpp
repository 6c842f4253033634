// The bots' thinking threads: the thoughts of one bot run one at a time in the order they came,
// different bots' side by side, and a stop drops what has not begun and waits for what runs.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "backend/game/BotThinkers.h"

namespace {

using backend::CBotThinkers;
using namespace std::chrono_literals;

TEST(BotThinkers, OneBotsThoughtsRunInOrderAndDifferentBotsSideBySide) {
    CBotThinkers thinkers(3);
    std::mutex mutex;
    std::vector<int> order[2];
    std::atomic<int> nRunning[2] = {0, 0};
    std::atomic<bool> bOverlap{false};
    std::atomic<int> nDone{0};
    for (int i = 0; i < 40; ++i) {
        const int nBot = i % 2;
        ASSERT_TRUE(thinkers.Submit(static_cast<std::uint64_t>(nBot), [&, nBot, i] {
            if (nRunning[nBot]++ != 0) bOverlap = true;
            std::this_thread::sleep_for(100us);
            {
                std::lock_guard lock(mutex);
                order[nBot].push_back(i);
            }
            --nRunning[nBot];
            ++nDone;
        }));
    }
    for (int n = 0; n < 2000 && nDone < 40; ++n) std::this_thread::sleep_for(1ms);
    ASSERT_EQ(nDone.load(), 40);
    EXPECT_FALSE(bOverlap) << "two thoughts of one bot ran at once";
    for (int nBot = 0; nBot < 2; ++nBot) {
        ASSERT_EQ(order[nBot].size(), 20u);
        for (std::size_t k = 0; k < order[nBot].size(); ++k) EXPECT_EQ(order[nBot][k], static_cast<int>(2 * k) + nBot);
    }
}

TEST(BotThinkers, StopDropsWhatHasNotBegunAndWaitsForWhatRuns) {
    CBotThinkers thinkers(1);
    std::atomic<bool> bStarted{false}, bFinished{false};
    std::atomic<int> nLater{0};
    thinkers.Submit(1, [&] {
        bStarted = true;
        std::this_thread::sleep_for(20ms);
        bFinished = true;
    });
    for (int i = 0; i < 10; ++i) thinkers.Submit(1, [&] { ++nLater; });
    while (!bStarted) std::this_thread::sleep_for(1ms);
    thinkers.Stop();
    EXPECT_TRUE(bFinished);
    EXPECT_EQ(nLater.load(), 0);
    EXPECT_FALSE(thinkers.Submit(1, [] {})) << "nothing is taken once stopped";
    EXPECT_EQ(thinkers.Pending(), 0u);
}

}  // namespace
