// The timer engine: every timer of the client runs on one worker thread in 30 ms slices and each
// expiry is reported to one sink. Callers set and kill timers from any thread, the sink included.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "kernel/ArrayTemplate.h"
#include "kernel/Unknown.h"

// The slice every elapse is raised to and the worker sleeps between evaluations.
inline constexpr DWORD TIMER_SPACE = 30;
// A repeat count of all-ones: the timer fires until it is killed.
inline constexpr DWORD TIMES_INFINITY = 0xFFFFFFFF;
// "Time to next" when no timer is active.
inline constexpr DWORD NO_TIME_LEFT = 0xFFFFFFFF;

// One timer; items are pooled and recycled between the free and the active list.
struct tagTimerItem {
    DWORD dwTimerID;        // chosen by the caller, unique among active timers
    DWORD dwElapse;         // interval in ms, a whole number of slices
    DWORD dwTimeLeave;      // ms until expiry, counted from the last evaluation of the list
    DWORD dwRepeatTimes;    // expiries still to come; TIMES_INFINITY means without end
    DWORD dwBindParameter;  // passed back with every expiry
};

inline constexpr IID IID_ITimerEngineSink = {
    0x3a1c6e52, 0x8f0d, 0x4b7e, {0x91, 0x2a, 0x6d, 0x54, 0xc3, 0x0e, 0xb7, 0x19}};
inline constexpr DWORD VER_ITimerEngineSink = INTERFACE_VERSION;

struct ITimerEngineSink : public IUnknownEx {
    // Runs on the engine's worker thread, with the engine's lock released.
    virtual bool OnEventTimer(DWORD dwTimerID, DWORD dwBindParameter) = 0;
};

inline constexpr IID IID_ITimerEngine = {
    0x9b27d4f0, 0x51e3, 0x4c88, {0xa6, 0x0b, 0x2f, 0x73, 0xe9, 0x84, 0x15, 0xd2}};
inline constexpr DWORD VER_ITimerEngine = INTERFACE_VERSION;

struct ITimerEngine : public IUnknownEx {
    virtual bool StartTimerService() = 0;
    virtual bool ConcludeTimerService() = 0;
    // Refused while the service runs; otherwise answers whether the object is an ITimerEngineSink.
    virtual bool SetTimerEngineSink(IUnknownEx* pIUnknownEx) = 0;
    // True when the timer was set; a repeat of 0 sets nothing.
    virtual bool SetTimer(DWORD dwTimerID, DWORD dwElapse, DWORD dwRepeat, DWORD dwBindParameter) = 0;
    // Every kill guarantees that once it returns no report of the killed timers runs or will start,
    // so their sink may go away: a report in progress on the worker is waited for. The one exception
    // is a kill made from inside a report on the worker itself, which cannot wait for itself. A
    // thread that kills must therefore not hold a lock that the report waits for, unless the sink
    // gives up that wait when IsReportCancelled says so.
    virtual bool KillTimer(DWORD dwTimerID) = 0;
    // Kills every active timer whose id lies in first .. last (inclusive).
    virtual bool KillTimer(DWORD dwFirstTimerID, DWORD dwLastTimerID) = 0;
    virtual bool KillAllTimer() = 0;
    // From inside OnEventTimer: whether the timer being reported has been killed (or the service
    // concluded) since the report began. A sink that must wait for a lock before it can act on a
    // report asks this while it waits, and drops the report when it is true.
    virtual bool IsReportCancelled() { return false; }
};

class CTimerEngine : public ITimerEngine {
public:
    CTimerEngine();
    ~CTimerEngine() override;

    void Release() override { delete this; }
    void* QueryInterface(REFGUID Guid, DWORD dwQueryVer) override;

    bool StartTimerService() override;
    bool ConcludeTimerService() override;
    bool SetTimerEngineSink(IUnknownEx* pIUnknownEx) override;
    bool SetTimer(DWORD dwTimerID, DWORD dwElapse, DWORD dwRepeat, DWORD dwBindParameter) override;
    bool KillTimer(DWORD dwTimerID) override;
    bool KillTimer(DWORD dwFirstTimerID, DWORD dwLastTimerID) override;
    bool KillAllTimer() override;
    bool IsReportCancelled() override;

    // Test and diagnostic views, taken under the lock.
    INT GetActiveTimerCount();
    INT GetFreeTimerCount();

private:
    // An expiry decided during an evaluation and not yet handed to the sink.
    struct tagPendingEvent {
        DWORD dwTimerID;
        DWORD dwBindParameter;
    };

    void WorkerThread(DWORD dwGeneration);
    // One evaluation of the active list; reports the expiries with the lock released. False when
    // the engine was destroyed from inside a report (nothing of it may be touched any more).
    bool OnTimerThreadSink();
    // Moves the active item at nIndex to the free list (caller holds the lock).
    void FreeActiveItem(INT nIndex);
    // Forgets expiries of this id that the worker has decided but not yet reported (lock held).
    void DropPendingEvents(DWORD dwFirstTimerID, DWORD dwLastTimerID);
    // After a kill: with no active timer left the clock stops (lock held).
    void ResetTimesWhenIdle();
    // A report in progress of an id in first .. last is cancelled and, unless this is the worker
    // itself, waited for (lock held through the unique_lock, released while waiting).
    void CancelReport(std::unique_lock<std::mutex>& lock, DWORD dwFirstTimerID, DWORD dwLastTimerID);

    bool m_bRunning = false;   // guarded by m_Mutex
    DWORD m_dwGeneration = 0;  // which worker is the current one; an older one ends at its next check
    DWORD m_dwTimePass = 0;
    DWORD m_dwTimeLeave = NO_TIME_LEFT;
    std::thread m_Worker;
    std::thread m_RetiredWorker;  // a worker that concluded itself from inside OnEventTimer

    std::mutex m_Mutex;                // lists, times, pending expiries, sink, running flag
    std::condition_variable m_WakeUp;  // lets Conclude end the slice sleep at once
    std::mutex m_ServiceMutex;         // serialises Start and Conclude
    CArrayTemplate<tagTimerItem*> m_TimerItemFree;
    CArrayTemplate<tagTimerItem*> m_TimerItemActive;
    std::deque<tagPendingEvent> m_PendingEvents;
    ITimerEngineSink* m_pITimerEngineSink = nullptr;

    // The expiry being reported right now, with the lock released (guarded by m_Mutex).
    bool m_bReporting = false;
    DWORD m_dwReportingID = 0;
    bool m_bReportCancelled = false;
    std::condition_variable m_ReportDone;  // a report ended
};

// Factory: the engine's face for the requested interface, or null (logged).
void* CreateTimerEngine(REFGUID Guid, DWORD dwInterfaceVer);
