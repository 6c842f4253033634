// Worker threads post while the main thread dispatches: nothing is lost, each poster's order holds,
// and a post made during a dispatch waits for the next tick.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "NotificationTestSupport.h"
#include "tableframe/TableFrame.h"
#include "server/ClientUserItem.h"

namespace {

using lobbytest::CRecorder;
using lobbytest::DrainCenter;
using lobbytest::Received;

constexpr int WORKERS = 4;
constexpr int POSTS_PER_WORKER = 2000;

// value = worker * POSTS_PER_WORKER + sequence
LONGLONG Encode(int nWorker, int nSequence) {
    return static_cast<LONGLONG>(nWorker) * POSTS_PER_WORKER + nSequence;
}

TEST(NotificationThreads, PostsFromWorkersArriveCompleteAndInEachPostersOrder) {
    DrainCenter();
    const int nLiveBefore = CUINotificationBuffer::getLiveCount();
    CRecorder game("game");
    game.listen(UI_NOTI_PHZ_GAME_MSG);

    std::atomic<bool> bGo{false};
    std::vector<std::thread> workers;
    for (int w = 0; w < WORKERS; ++w) {
        workers.emplace_back([w, &bGo] {
            while (!bGo.load(std::memory_order_acquire))
                std::this_thread::yield();
            for (int i = 0; i < POSTS_PER_WORKER; ++i) {
                const BYTE cbPayload[3] = {static_cast<BYTE>(w), static_cast<BYTE>(i),
                                           static_cast<BYTE>(i >> 8)};
                CUINotificationCenter::getInstance()->postNotification(
                    UI_NOTI_PHZ_GAME_MSG, CUINotificationBuffer::create(100, Encode(w, i), cbPayload, 3));
                // A post that nobody takes, to be freed along the way.
                CUINotificationCenter::getInstance()->postNotification("unclaimed",
                                                                       CUINotificationBuffer::create(1));
            }
        });
    }
    bGo.store(true, std::memory_order_release);

    // The main loop keeps ticking while the workers post.
    int nTicks = 0;
    while (game.log().size() < static_cast<std::size_t>(WORKERS * POSTS_PER_WORKER)) {
        CUINotificationCenter::getInstance()->tick(0.025f);
        ++nTicks;
        std::this_thread::yield();
    }
    for (auto& worker : workers)
        worker.join();
    CUINotificationCenter::getInstance()->tick(0.025f);

    ASSERT_EQ(game.log().size(), static_cast<std::size_t>(WORKERS * POSTS_PER_WORKER));
    std::vector<int> next(WORKERS, 0);
    for (const Received& r : game.log()) {
        const int w = static_cast<int>(r.lValue / POSTS_PER_WORKER);
        const int i = static_cast<int>(r.lValue % POSTS_PER_WORKER);
        ASSERT_GE(w, 0);
        ASSERT_LT(w, WORKERS);
        ASSERT_EQ(i, next[w]) << "worker " << w << " out of order";
        ++next[w];
        ASSERT_EQ(r.strData.size(), 3u);
        EXPECT_EQ(static_cast<BYTE>(r.strData[0]), w);
        EXPECT_EQ(static_cast<BYTE>(r.strData[1]), static_cast<BYTE>(i));
    }
    EXPECT_GT(nTicks, 0);
    EXPECT_EQ(CUINotificationBuffer::getLiveCount(), nLiveBefore);
}

TEST(NotificationThreads, APostDuringADispatchIsDeliveredOnTheNextTick) {
    DrainCenter();
    CRecorder room("room");
    room.listen(UI_NOTI_GAME_ROOM);

    constexpr int LATE_POSTS = 50;
    std::atomic<int> nPostedLate{0};
    std::atomic<bool> bDispatching{false};
    std::thread worker([&] {
        while (!bDispatching.load(std::memory_order_acquire))
            std::this_thread::yield();
        for (int i = 0; i < LATE_POSTS; ++i) {
            CUINotificationCenter::getInstance()->postNotification(
                UI_NOTI_GAME_ROOM, CUINotificationBuffer::create(GAME_ROOM_TABLE_UPDATE, 1000 + i));
            nPostedLate.fetch_add(1, std::memory_order_release);
        }
    });

    // The first handler holds the dispatch open until the worker has posted everything.
    int nTick = 0;
    std::vector<int> deliveredOnTick;
    room.m_OnReceive = [&](const Received& r) {
        deliveredOnTick.push_back(nTick);
        if (r.lValue == 1) {
            bDispatching.store(true, std::memory_order_release);
            while (nPostedLate.load(std::memory_order_acquire) < LATE_POSTS)
                std::this_thread::yield();
        }
    };
    CUINotificationCenter::getInstance()->postNotification(
        UI_NOTI_GAME_ROOM, CUINotificationBuffer::create(GAME_ROOM_TABLE_CONFIG, 1));
    CUINotificationCenter::getInstance()->postNotification(
        UI_NOTI_GAME_ROOM, CUINotificationBuffer::create(GAME_ROOM_TABLE_CONFIG, 2));
    nTick = 1;
    CUINotificationCenter::getInstance()->tick(0.025f);
    worker.join();
    ASSERT_EQ(room.log().size(), 2u);  // the late posts did not join the running dispatch
    EXPECT_EQ(room.log()[1].lValue, 2);

    nTick = 2;
    CUINotificationCenter::getInstance()->tick(0.025f);
    ASSERT_EQ(room.log().size(), 2u + LATE_POSTS);
    for (int i = 0; i < LATE_POSTS; ++i) {
        EXPECT_EQ(room.log()[2 + i].lValue, 1000 + i);
        EXPECT_EQ(deliveredOnTick[2 + i], 2);
    }
}

TEST(NotificationThreads, TableFrameWrittenByTheSessionWhileTheScreenReads) {
    DrainCenter();
    CRecorder room("room");
    room.listen(UI_NOTI_GAME_ROOM);
    CTableFrame frame;
    frame.ConfigTableFrame(8, 4, 0, 0, 1);
    ClientUserItem users[4];

    constexpr int ROUNDS = 3000;
    std::atomic<bool> bDone{false};
    std::thread session([&] {
        for (int i = 0; i < ROUNDS; ++i) {
            const WORD wTable = static_cast<WORD>(i % 8);
            const WORD wChair = static_cast<WORD>(i % 4);
            frame.SetClientUserItem(wTable, wChair, (i / 4) % 2 == 0 ? &users[wChair] : nullptr);
            frame.SetTableStatus(wTable, i % 3 == 0, i % 5 == 0);
            if (i == ROUNDS / 2) frame.ConfigTableFrame(8, 4, 0, 0, 2);
        }
        bDone.store(true, std::memory_order_release);
    });

    while (!bDone.load(std::memory_order_acquire)) {
        CUINotificationCenter::getInstance()->tick(0.025f);
        for (WORD t = 0; t < frame.GetTableCount(); ++t) {
            for (WORD c = 0; c < frame.GetChairCount(); ++c) {
                IClientUserItem* pUser = frame.GetClientUserItem(t, c);
                if (pUser != nullptr) {
                    EXPECT_EQ(pUser, &users[c]);
                }
            }
            (void)frame.GetPlayFlag(t);
        }
    }
    session.join();
    CUINotificationCenter::getInstance()->tick(0.025f);
    // Every change was announced: two configs and two updates per round.
    EXPECT_EQ(room.log().size(), 2u + 2u * ROUNDS);
}

}  // namespace
