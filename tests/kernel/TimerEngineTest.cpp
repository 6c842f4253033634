#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "kernel/LvLog.h"
#include "kernel/TickCount.h"
#include "kernel/TimerEngine.h"

namespace {

using namespace std::chrono_literals;

// Generous: sanitizer builds on a loaded machine run late, never early.
constexpr auto kWaitLimit = 5s;

// The reference timer: 30 ms, endless, set first so that it is reported first in every evaluation.
// Its expiries number the evaluations ("slices"), which lets tests count time in slices exactly.
constexpr DWORD kSliceID = 0xC00;

struct TimerEvent {
    DWORD dwTimerID;
    DWORD dwBindParameter;
    DWORD dwTick;
    std::size_t nSlice;  // reference expiries seen when this one was reported (its own included)
};

// Records every expiry; a test may hook in to act from inside OnEventTimer.
class RecordingSink : public ITimerEngineSink {
public:
    using Action = std::function<void(DWORD dwTimerID, std::size_t nSlice)>;

    void Release() override {}
    void* QueryInterface(REFGUID Guid, DWORD dwQueryVer) override {
        QUERYINTERFACE(ITimerEngineSink, Guid, dwQueryVer);
        QUERYINTERFACE_IUNKNOWNEX(ITimerEngineSink, Guid, dwQueryVer);
        return nullptr;
    }
    bool OnEventTimer(DWORD dwTimerID, DWORD dwBindParameter) override {
        DWORD dwTick = GetTickCount();
        Action action;
        std::size_t nSlice = 0;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            action = m_action;
            nSlice = CountLocked(kSliceID) + (dwTimerID == kSliceID ? 1 : 0);
        }
        // The expiry is recorded once the action is done, so a waiting test sees its effects.
        struct Record {
            RecordingSink* self;
            TimerEvent event;
            ~Record() {
                {
                    std::lock_guard<std::mutex> lock(self->m_mutex);
                    self->m_events.push_back(event);
                }
                self->m_changed.notify_all();
            }
        } record{this, {dwTimerID, dwBindParameter, dwTick, nSlice}};
        if (action) action(dwTimerID, nSlice);
        return true;
    }

    void SetAction(Action action) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_action = std::move(action);
    }
    // Waits until `count` expiries of this id have been seen; false on the limit.
    bool WaitFor(DWORD dwTimerID, std::size_t count) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, kWaitLimit, [&] { return CountLocked(dwTimerID) >= count; });
    }
    std::vector<TimerEvent> Events(DWORD dwTimerID) {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<TimerEvent> result;
        for (const auto& e : m_events)
            if (e.dwTimerID == dwTimerID) result.push_back(e);
        return result;
    }
    std::size_t Count(DWORD dwTimerID) {
        std::lock_guard<std::mutex> lock(m_mutex);
        return CountLocked(dwTimerID);
    }

private:
    std::size_t CountLocked(DWORD dwTimerID) const {
        std::size_t n = 0;
        for (const auto& e : m_events)
            n += e.dwTimerID == dwTimerID;
        return n;
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<TimerEvent> m_events;
    Action m_action;
};

class NotASink : public IUnknownEx {
public:
    void Release() override {}
    void* QueryInterface(REFGUID Guid, DWORD dwQueryVer) override {
        QUERYINTERFACE_IUNKNOWNEX(IUnknownEx, Guid, dwQueryVer);
        return nullptr;
    }
};

class LogCapture {
public:
    LogCapture() {
        m_previous = lvlog::SetLineHook([this](std::string_view line) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_lines.emplace_back(line);
            return false;
        });
    }
    ~LogCapture() { lvlog::SetLineHook(m_previous); }
    std::size_t Count(const std::string& text) {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::size_t n = 0;
        for (const auto& l : m_lines)
            n += l == text;
        return n;
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_lines;
    lvlog::LineHook m_previous;
};

// An id far from the others whose expiry marks that the engine has moved well past a moment.
constexpr DWORD kBarrierID = 0xB00;

class TimerEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_pEngine = static_cast<ITimerEngine*>(CreateTimerEngine(IID_ITimerEngine, VER_ITimerEngine));
        ASSERT_NE(m_pEngine, nullptr);
        m_pImpl = dynamic_cast<CTimerEngine*>(m_pEngine);
        ASSERT_NE(m_pImpl, nullptr);
        ASSERT_TRUE(m_pEngine->SetTimerEngineSink(&m_sink));
    }
    void TearDown() override {
        // The engine goes before the sink it reports to.
        if (m_pEngine != nullptr) m_pEngine->Release();
    }
    // Lets the engine run `ms` more and returns when that time has surely passed on its own clock.
    void Barrier(DWORD ms) {
        std::size_t before = m_sink.Count(kBarrierID);
        m_pEngine->SetTimer(kBarrierID, ms, 1, 0);
        ASSERT_TRUE(m_sink.WaitFor(kBarrierID, before + 1));
    }

    // Starts the service with the reference timer running and calls `body` from inside its first
    // expiry: timers set there count their slices from a known evaluation (slice 1).
    void StartAndRunInFirstSlice(std::function<void()> body) {
        m_sink.SetAction([this, body](DWORD dwTimerID, std::size_t nSlice) {
            if (dwTimerID == kSliceID && nSlice == 1) {
                m_dwFirstSliceTick = GetTickCount();
                body();
            }
        });
        m_pEngine->SetTimer(kSliceID, 30, TIMES_INFINITY, 0);
        ASSERT_TRUE(m_pEngine->StartTimerService());
        ASSERT_TRUE(m_sink.WaitFor(kSliceID, 1));
    }

    RecordingSink m_sink;
    DWORD m_dwFirstSliceTick = 0;
    ITimerEngine* m_pEngine = nullptr;
    CTimerEngine* m_pImpl = nullptr;
};

TEST_F(TimerEngineTest, OneShotFiresOnceAfterFourSlicesWithItsParameter) {
    StartAndRunInFirstSlice([this] {
        EXPECT_TRUE(m_pEngine->SetTimer(5, 100, 1, 7));
        EXPECT_EQ(m_pImpl->GetActiveTimerCount(), 2);
    });
    ASSERT_TRUE(m_sink.WaitFor(5, 1));
    auto e = m_sink.Events(5)[0];
    EXPECT_EQ(e.dwBindParameter, 7u);
    // 100 ms is raised to four slices: it fires in the fourth evaluation after it was set.
    EXPECT_EQ(e.nSlice, 1u + 4);
    // Four full sleeps lie between; late under load, never early (1 ms for the clock's rounding).
    EXPECT_GE(e.dwTick - m_dwFirstSliceTick, 119u);
    EXPECT_LT(e.dwTick - m_dwFirstSliceTick, 5000u);
    EXPECT_TRUE(m_pEngine->KillTimer(kSliceID));
    EXPECT_EQ(m_pImpl->GetActiveTimerCount(), 0);
    Barrier(300);
    EXPECT_EQ(m_sink.Count(5), 1u);
    EXPECT_EQ(m_pImpl->GetActiveTimerCount(), 0);
}

TEST_F(TimerEngineTest, ElapseIsRaisedToWholeSlices) {
    struct Case {
        DWORD dwElapse;
        std::size_t nSlices;
    } cases[] = {{0, 1}, {1, 1}, {29, 1}, {30, 1}, {31, 2}, {60, 2}, {61, 3}, {100, 4}, {120, 4}, {121, 5}};
    StartAndRunInFirstSlice([&] {
        for (DWORD i = 0; i < CountArray(cases); ++i)
            m_pEngine->SetTimer(100 + i, cases[i].dwElapse, 1, cases[i].dwElapse);
    });
    for (DWORD i = 0; i < CountArray(cases); ++i) {
        ASSERT_TRUE(m_sink.WaitFor(100 + i, 1)) << cases[i].dwElapse;
        auto e = m_sink.Events(100 + i)[0];
        EXPECT_EQ(e.dwBindParameter, cases[i].dwElapse);
        EXPECT_EQ(e.nSlice, 1 + cases[i].nSlices) << cases[i].dwElapse;
    }
}

TEST_F(TimerEngineTest, RepeatCountFiresThatManyTimesOneElapseApart) {
    StartAndRunInFirstSlice([this] { m_pEngine->SetTimer(9, 60, 3, 42); });
    ASSERT_TRUE(m_sink.WaitFor(9, 3));
    Barrier(300);
    auto events = m_sink.Events(9);
    ASSERT_EQ(events.size(), 3u);
    std::size_t nExpected = 1;
    for (const auto& e : events) {
        nExpected += 2;
        EXPECT_EQ(e.dwBindParameter, 42u);
        EXPECT_EQ(e.nSlice, nExpected);
    }
    m_pEngine->KillTimer(kSliceID);
    EXPECT_EQ(m_pImpl->GetActiveTimerCount(), 0);
}

TEST_F(TimerEngineTest, EndlessRepeatFiresUntilKilled) {
    ASSERT_TRUE(m_pEngine->StartTimerService());
    m_pEngine->SetTimer(3, 30, TIMES_INFINITY, 0);
    ASSERT_TRUE(m_sink.WaitFor(3, 6));
    EXPECT_EQ(m_pImpl->GetActiveTimerCount(), 1);
    EXPECT_TRUE(m_pEngine->KillTimer(3));
    std::size_t atKill = m_sink.Count(3);
    Barrier(150);
    // One expiry may already have been on its way to the sink when the kill came in.
    EXPECT_LE(m_sink.Count(3), atKill + 1);
    EXPECT_EQ(m_pImpl->GetActiveTimerCount(), 0);
    EXPECT_FALSE(m_pEngine->KillTimer(3));
}

TEST_F(TimerEngineTest, SettingAnActiveIdRestartsItWithoutAddingASecondTimer) {
    StartAndRunInFirstSlice([this] {
        m_pEngine->SetTimer(1, 3000, 1, 111);
        m_pEngine->SetTimer(1, 60, 2, 222);
        EXPECT_EQ(m_pImpl->GetActiveTimerCount(), 2);  // the reference and timer 1
    });
    ASSERT_TRUE(m_sink.WaitFor(1, 2));
    Barrier(200);
    auto events = m_sink.Events(1);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].nSlice, 3u);
    EXPECT_EQ(events[1].nSlice, 5u);
    for (const auto& e : events)
        EXPECT_EQ(e.dwBindParameter, 222u);
    // Reset from another thread while it runs: the new elapse counts from the reset, give or take
    // the slice the worker is in.
    DWORD dwReset = GetTickCount();
    m_pEngine->SetTimer(2, 3000, 1, 0);
    m_pEngine->SetTimer(2, 90, 1, 0);
    ASSERT_TRUE(m_sink.WaitFor(2, 1));
    EXPECT_GE(m_sink.Events(2)[0].dwTick - dwReset, 60u - 1);
}

TEST_F(TimerEngineTest, SinkKillsAndSetsTimersFromInsideTheCallback) {
    // Timer 1 kills itself at its third expiry and sets timer 2, which fires once.
    std::atomic<int> expiries{0};
    m_sink.SetAction([&](DWORD dwTimerID, std::size_t) {
        if (dwTimerID == 1 && ++expiries == 3) {
            EXPECT_TRUE(m_pEngine->KillTimer(1));
            m_pEngine->SetTimer(2, 30, 1, 77);
        }
    });
    ASSERT_TRUE(m_pEngine->StartTimerService());
    m_pEngine->SetTimer(1, 30, TIMES_INFINITY, 0);
    ASSERT_TRUE(m_sink.WaitFor(2, 1));
    Barrier(150);
    EXPECT_EQ(m_sink.Count(1), 3u);
    EXPECT_EQ(m_sink.Count(2), 1u);
    EXPECT_EQ(m_sink.Events(2)[0].dwBindParameter, 77u);
    EXPECT_EQ(m_pImpl->GetActiveTimerCount(), 0);
}

TEST_F(TimerEngineTest, TimerKilledOrResetWhileAnEarlierExpiryIsReportedIsNotReported) {
    // 10, 11 and 12 expire in the same evaluation and are reported in that order. While 10 is being
    // reported, 11 is killed and 12 is reset to a long elapse: neither may still be reported.
    std::atomic<int> reports{0};
    m_sink.SetAction([&](DWORD dwTimerID, std::size_t) {
        if (dwTimerID == 10 && reports++ == 0) {
            m_pEngine->KillTimer(11);
            m_pEngine->SetTimer(12, 600, 1, 5);
        }
    });
    m_pEngine->SetTimer(10, 60, 1, 0);
    m_pEngine->SetTimer(11, 60, 1, 0);
    m_pEngine->SetTimer(12, 60, 1, 0);
    ASSERT_TRUE(m_pEngine->StartTimerService());
    ASSERT_TRUE(m_sink.WaitFor(10, 1));
    Barrier(150);
    EXPECT_EQ(m_sink.Count(11), 0u);
    EXPECT_EQ(m_sink.Count(12), 0u);
    ASSERT_TRUE(m_sink.WaitFor(12, 1));
    EXPECT_EQ(m_sink.Events(12)[0].dwBindParameter, 5u);
    EXPECT_EQ(m_sink.Count(12), 1u);
}

TEST_F(TimerEngineTest, RangeKillLeavesTimersOutsideTheRangeRunning) {
    ASSERT_TRUE(m_pEngine->StartTimerService());
    for (DWORD id : {0u, 13u, 2999u, 3000u, 6001u})
        m_pEngine->SetTimer(id, 30, TIMES_INFINITY, id);
    EXPECT_TRUE(m_pEngine->KillTimer(0, 2999));
    EXPECT_EQ(m_pImpl->GetActiveTimerCount(), 2);
    std::size_t before3000 = m_sink.Count(3000);
    ASSERT_TRUE(m_sink.WaitFor(3000, before3000 + 2));
    ASSERT_TRUE(m_sink.WaitFor(6001, 2));
    std::size_t killed = m_sink.Count(0) + m_sink.Count(13) + m_sink.Count(2999);
    Barrier(120);
    EXPECT_EQ(m_sink.Count(0) + m_sink.Count(13) + m_sink.Count(2999), killed);
    // A range with nothing in it still answers true.
    EXPECT_TRUE(m_pEngine->KillTimer(100, 200));
    EXPECT_EQ(m_pImpl->GetActiveTimerCount(), 2);
}

TEST_F(TimerEngineTest, KillAllTimerEmptiesTheActiveListIntoThePool) {
    for (DWORD id = 1; id <= 4; ++id)
        m_pEngine->SetTimer(id, 3000, TIMES_INFINITY, 0);
    EXPECT_EQ(m_pImpl->GetActiveTimerCount(), 4);
    EXPECT_TRUE(m_pEngine->KillAllTimer());
    EXPECT_EQ(m_pImpl->GetActiveTimerCount(), 0);
    EXPECT_EQ(m_pImpl->GetFreeTimerCount(), 4);
    // Items are recycled from the pool, not made anew.
    m_pEngine->SetTimer(9, 30, 1, 0);
    EXPECT_EQ(m_pImpl->GetFreeTimerCount(), 3);
    EXPECT_EQ(m_pImpl->GetActiveTimerCount(), 1);
}

TEST_F(TimerEngineTest, RepeatOfZeroSetsNothing) {
    EXPECT_FALSE(m_pEngine->SetTimer(1, 30, 0, 0));
    EXPECT_EQ(m_pImpl->GetActiveTimerCount(), 0);
}

TEST_F(TimerEngineTest, StartWithoutSinkIsRefused) {
    LogCapture log;
    ITimerEngine* pEngine = static_cast<ITimerEngine*>(CreateTimerEngine(IID_ITimerEngine, VER_ITimerEngine));
    ASSERT_NE(pEngine, nullptr);
    EXPECT_FALSE(pEngine->StartTimerService());
    EXPECT_EQ(log.Count("timer engine not with sink binding."), 1u);
    NotASink other;
    EXPECT_FALSE(pEngine->SetTimerEngineSink(&other));
    EXPECT_FALSE(pEngine->SetTimerEngineSink(nullptr));
    EXPECT_FALSE(pEngine->StartTimerService());
    pEngine->Release();
}

TEST_F(TimerEngineTest, SecondStartIsIgnoredAndRunsOneWorker) {
    LogCapture log;
    ASSERT_TRUE(m_pEngine->StartTimerService());
    EXPECT_TRUE(m_pEngine->StartTimerService());
    EXPECT_EQ(log.Count("timer engine servicing, ignore."), 1u);
    // A second worker would count the slices down twice as fast.
    DWORD dwStart = GetTickCount();
    m_pEngine->SetTimer(1, 300, 1, 0);
    ASSERT_TRUE(m_sink.WaitFor(1, 1));
    EXPECT_GE(m_sink.Events(1)[0].dwTick - dwStart, 300u - TIMER_SPACE - 1);
    // The sink cannot change while the service runs.
    RecordingSink other;
    EXPECT_FALSE(m_pEngine->SetTimerEngineSink(&other));
}

TEST_F(TimerEngineTest, ConcludeMovesActiveTimersToThePoolAndRestartWorks) {
    ASSERT_TRUE(m_pEngine->StartTimerService());
    for (DWORD id = 1; id <= 3; ++id)
        m_pEngine->SetTimer(id, 600, 1, 0);
    EXPECT_TRUE(m_pEngine->ConcludeTimerService());
    EXPECT_EQ(m_pImpl->GetActiveTimerCount(), 0);
    EXPECT_EQ(m_pImpl->GetFreeTimerCount(), 3);
    // Stopped: the sink may change again, and the service starts afresh.
    RecordingSink other;
    EXPECT_TRUE(m_pEngine->SetTimerEngineSink(&other));
    EXPECT_TRUE(m_pEngine->SetTimerEngineSink(&m_sink));
    ASSERT_TRUE(m_pEngine->StartTimerService());
    m_pEngine->SetTimer(4, 30, 1, 0);
    EXPECT_TRUE(m_sink.WaitFor(4, 1));
    EXPECT_EQ(m_sink.Count(1) + m_sink.Count(2) + m_sink.Count(3), 0u);
}

TEST_F(TimerEngineTest, TimerSetBeforeStartFiresOnceRunning) {
    m_pEngine->SetTimer(kSliceID, 30, TIMES_INFINITY, 0);
    m_pEngine->SetTimer(1, 90, 1, 3);
    DWORD dwStart = GetTickCount();
    ASSERT_TRUE(m_pEngine->StartTimerService());
    ASSERT_TRUE(m_sink.WaitFor(1, 1));
    auto e = m_sink.Events(1)[0];
    EXPECT_EQ(e.nSlice, 3u);
    EXPECT_GE(e.dwTick - dwStart, 89u);
}

TEST_F(TimerEngineTest, ExceptionFromTheSinkIsLoggedAndTheEngineGoesOn) {
    LogCapture log;
    m_sink.SetAction([](DWORD dwTimerID, std::size_t) {
        if (dwTimerID == 1) throw CKernelError("sink trouble");
    });
    ASSERT_TRUE(m_pEngine->StartTimerService());
    m_pEngine->SetTimer(1, 30, 2, 0);
    ASSERT_TRUE(m_sink.WaitFor(1, 2));
    m_pEngine->SetTimer(2, 30, 1, 0);
    ASSERT_TRUE(m_sink.WaitFor(2, 1));
    EXPECT_EQ(log.Count("log: timer engine exception."), 2u);
}

TEST_F(TimerEngineTest, SinkConcludesTheServiceFromInsideTheCallback) {
    m_sink.SetAction([this](DWORD dwTimerID, std::size_t) {
        if (dwTimerID == 1) m_pEngine->ConcludeTimerService();
    });
    ASSERT_TRUE(m_pEngine->StartTimerService());
    m_pEngine->SetTimer(1, 30, TIMES_INFINITY, 0);
    m_pEngine->SetTimer(2, 3000, 1, 0);
    ASSERT_TRUE(m_sink.WaitFor(1, 1));
    // The worker ends after the callback; a fresh start from here joins it and runs a new one.
    m_sink.SetAction(nullptr);
    ASSERT_TRUE(m_pEngine->StartTimerService());
    EXPECT_EQ(m_pImpl->GetActiveTimerCount(), 0);
    m_pEngine->SetTimer(3, 30, 1, 0);
    EXPECT_TRUE(m_sink.WaitFor(3, 1));
    EXPECT_EQ(m_sink.Count(1), 1u);
}

TEST_F(TimerEngineTest, DestructionWhileRunningStopsTheWorker) {
    ASSERT_TRUE(m_pEngine->StartTimerService());
    for (DWORD id = 1; id <= 8; ++id)
        m_pEngine->SetTimer(id, 30, TIMES_INFINITY, id);
    ASSERT_TRUE(m_sink.WaitFor(8, 3));
    m_pEngine->Release();
    m_pEngine = nullptr;
    std::size_t after = m_sink.Count(8);
    std::this_thread::sleep_for(100ms);  // nothing may arrive from a destroyed engine
    EXPECT_EQ(m_sink.Count(8), after);
}

// Waits inside a report until a kill or a conclude on another thread has cancelled it (that thread
// then waits for the report to end); false at the limit.
bool WaitUntilReportCancelled(ITimerEngine* pEngine) {
    const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
    while (!pEngine->IsReportCancelled()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

// Once a kill returns, the killed timer's report has ended: its sink may go away.
TEST_F(TimerEngineTest, AKillReturnsOnlyAfterTheReportInProgressHasEnded) {
    const std::function<void(ITimerEngine*)> kills[] = {
        [](ITimerEngine* p) { p->KillTimer(1); },
        [](ITimerEngine* p) { p->KillTimer(0, 5); },
        [](ITimerEngine* p) { p->KillAllTimer(); },
    };
    ASSERT_TRUE(m_pEngine->StartTimerService());
    for (const auto& kill : kills) {
        std::atomic<bool> bInReport{false};
        std::promise<void> entered;
        std::atomic<bool> bEntered{false};
        m_sink.SetAction([&](DWORD dwTimerID, std::size_t) {
            if (dwTimerID != 1 || bEntered.exchange(true)) return;
            bInReport = true;
            entered.set_value();
            EXPECT_TRUE(WaitUntilReportCancelled(m_pEngine));
            bInReport = false;
        });
        m_pEngine->SetTimer(1, 30, TIMES_INFINITY, 0);
        ASSERT_EQ(entered.get_future().wait_for(kWaitLimit), std::future_status::ready);
        kill(m_pEngine);
        EXPECT_FALSE(bInReport.load());
        m_sink.SetAction(nullptr);
    }
}

// The worker resumes after the callback that freed its engine: it must leave without touching it.
TEST_F(TimerEngineTest, ReleasedFromInsideItsOwnCallback) {
    std::promise<void> workerEnded;
    auto ended = workerEnded.get_future();
    struct ThreadExit {
        std::promise<void>* pSignal = nullptr;
        ~ThreadExit() {
            if (pSignal != nullptr) pSignal->set_value();
        }
    };
    m_sink.SetAction([&](DWORD dwTimerID, std::size_t) {
        if (dwTimerID != 1) return;
        thread_local ThreadExit exit;
        exit.pSignal = &workerEnded;
        if (ITimerEngine* pEngine = std::exchange(m_pEngine, nullptr)) pEngine->Release();
    });
    ASSERT_TRUE(m_pEngine->StartTimerService());
    m_pEngine->SetTimer(1, 30, TIMES_INFINITY, 0);
    EXPECT_EQ(ended.wait_for(kWaitLimit), std::future_status::ready);
    EXPECT_EQ(m_pEngine, nullptr);
}

// A conclude on another thread waits for the worker; the worker's callback restarting the service
// meanwhile must not wait for the conclude in turn.
TEST_F(TimerEngineTest, ConcludeWhileACallbackRestartsTheService) {
    std::promise<void> entered;
    std::atomic<bool> bEntered{false};
    std::atomic<int> nRestart{-1};
    m_sink.SetAction([&](DWORD dwTimerID, std::size_t) {
        if (dwTimerID != 1 || bEntered.exchange(true)) return;
        entered.set_value();
        EXPECT_TRUE(WaitUntilReportCancelled(m_pEngine));
        nRestart = m_pEngine->StartTimerService() ? 1 : 0;
    });
    ASSERT_TRUE(m_pEngine->StartTimerService());
    m_pEngine->SetTimer(1, 30, TIMES_INFINITY, 0);
    ASSERT_EQ(entered.get_future().wait_for(kWaitLimit), std::future_status::ready);
    auto concluded = std::async(std::launch::async, [&] { return m_pEngine->ConcludeTimerService(); });
    ASSERT_EQ(concluded.wait_for(kWaitLimit), std::future_status::ready);
    EXPECT_TRUE(concluded.get());
    EXPECT_EQ(nRestart.load(), 0);  // the conclusion wins
    m_sink.SetAction(nullptr);
    ASSERT_TRUE(m_pEngine->StartTimerService());
    m_pEngine->SetTimer(3, 30, 1, 0);
    EXPECT_TRUE(m_sink.WaitFor(3, 1));
}

TEST_F(TimerEngineTest, TimersFromManyThreadsAtOnce) {
    ASSERT_TRUE(m_pEngine->StartTimerService());
    std::vector<std::thread> threads;
    for (DWORD t = 0; t < 4; ++t) {
        threads.emplace_back([this, t] {
            for (DWORD i = 0; i < 200; ++i) {
                DWORD id = t * 1000 + i % 10;
                m_pEngine->SetTimer(id, 30, 2, i);
                if (i % 3 == 0) m_pEngine->KillTimer(id);
                if (i % 50 == 0) m_pEngine->KillTimer(t * 1000, t * 1000 + 4);
            }
            m_pEngine->SetTimer(t * 1000 + 500, 60, 1, t);
        });
    }
    for (auto& th : threads)
        th.join();
    for (DWORD t = 0; t < 4; ++t)
        EXPECT_TRUE(m_sink.WaitFor(t * 1000 + 500, 1));
    EXPECT_LE(m_pImpl->GetActiveTimerCount(), 40);
}

TEST(TimerEngineFactory, RefusesUnknownInterfacesAndVersions) {
    LogCapture log;
    EXPECT_EQ(CreateTimerEngine(IID_ITimerEngineSink, VER_ITimerEngine), nullptr);
    EXPECT_EQ(CreateTimerEngine(IID_ITimerEngine, 0x07010200), nullptr);
    EXPECT_EQ(log.Count("Query interface failure"), 2u);
    void* pOlder = CreateTimerEngine(IID_ITimerEngine, 0x07010000);
    ASSERT_NE(pOlder, nullptr);
    static_cast<ITimerEngine*>(pOlder)->Release();
    void* pUnknown = CreateTimerEngine(IID_IUnknownEx, VER_IUnknownEx);
    ASSERT_NE(pUnknown, nullptr);
    auto* pEngine = static_cast<ITimerEngine*>(
        static_cast<IUnknownEx*>(pUnknown)->QueryInterface(IID_ITimerEngine, VER_ITimerEngine));
    EXPECT_NE(pEngine, nullptr);
    static_cast<IUnknownEx*>(pUnknown)->Release();
}

}  // namespace
