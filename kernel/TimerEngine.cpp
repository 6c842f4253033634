// CTimerEngine: one worker thread, 30 ms slices, pooled timer items, expiries reported unlocked.
#include "kernel/TimerEngine.h"

#include <chrono>
#include <exception>
#include <new>

#include "kernel/Factory.h"
#include "kernel/LvLog.h"

namespace {

// Elapses are kept well below the "no timer" mark so that elapse + time passed never wraps.
constexpr DWORD MAX_TIMER_ELAPSE = (0x7FFFFFFFu / TIMER_SPACE) * TIMER_SPACE;

DWORD RoundElapse(DWORD dwElapse) {
    if (dwElapse == 0) return TIMER_SPACE;
    if (dwElapse >= MAX_TIMER_ELAPSE) return MAX_TIMER_ELAPSE;
    return (dwElapse + TIMER_SPACE - 1) / TIMER_SPACE * TIMER_SPACE;
}

// The engine whose worker runs on this thread, so that calls made from inside OnEventTimer know it.
thread_local const CTimerEngine* t_pWorkerEngine = nullptr;
// Set when that engine was destroyed from inside one of its own reports: the worker, once the sink
// returns, must leave without touching the freed engine.
thread_local const CTimerEngine* t_pDestroyedEngine = nullptr;

}  // namespace

CTimerEngine::CTimerEngine() = default;

CTimerEngine::~CTimerEngine() {
    const bool bOnWorker = t_pWorkerEngine == this;
    ConcludeTimerService();
    if (bOnWorker) t_pDestroyedEngine = this;
    if (m_RetiredWorker.joinable()) {
        if (m_RetiredWorker.get_id() == std::this_thread::get_id())
            m_RetiredWorker.detach();
        else
            m_RetiredWorker.join();
    }
    if (m_Worker.joinable()) m_Worker.detach();  // only when destroyed from its own callback

    for (INT i = 0; i < m_TimerItemFree.GetCount(); ++i)
        delete m_TimerItemFree[i];
    for (INT i = 0; i < m_TimerItemActive.GetCount(); ++i)
        delete m_TimerItemActive[i];
    m_TimerItemFree.RemoveAll();
    m_TimerItemActive.RemoveAll();
}

void* CTimerEngine::QueryInterface(REFGUID Guid, DWORD dwQueryVer) {
    QUERYINTERFACE(ITimerEngine, Guid, dwQueryVer);
    QUERYINTERFACE_IUNKNOWNEX(ITimerEngine, Guid, dwQueryVer);
    return nullptr;
}

bool CTimerEngine::SetTimerEngineSink(IUnknownEx* pIUnknownEx) {
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (m_bRunning || pIUnknownEx == nullptr) return false;
    m_pITimerEngineSink = static_cast<ITimerEngineSink*>(
        pIUnknownEx->QueryInterface(IID_ITimerEngineSink, VER_ITimerEngineSink));
    return m_pITimerEngineSink != nullptr;
}

bool CTimerEngine::StartTimerService() {
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (m_bRunning) {
            LvLog("timer engine servicing, ignore.");
            return true;
        }
    }
    // On the worker (a sink restarting the service from inside OnEventTimer) never wait for the
    // service lock: a Conclude on another thread holds it while it waits for this very worker.
    std::unique_lock<std::mutex> service(m_ServiceMutex, std::defer_lock);
    if (t_pWorkerEngine == this) {
        if (!service.try_lock()) {
            LvLog("timer engine concluding, start ignored.");
            std::lock_guard<std::mutex> lock(m_Mutex);
            return m_bRunning;
        }
    } else {
        service.lock();
    }
    DWORD dwGeneration = 0;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (m_bRunning) {
            LvLog("timer engine servicing, ignore.");
            return true;
        }
        if (m_pITimerEngineSink == nullptr) {
            LvLog("timer engine not with sink binding.");
            return false;
        }
        // Timers set while the service was stopped count from now; without this their expiry would
        // wait for some later SetTimer to wake the clock.
        m_dwTimeLeave = NO_TIME_LEFT;
        for (INT i = 0; i < m_TimerItemActive.GetCount(); ++i) {
            tagTimerItem* pTimerItem = m_TimerItemActive[i];
            DWORD dwPassed = pTimerItem->dwTimeLeave < m_dwTimePass ? pTimerItem->dwTimeLeave : m_dwTimePass;
            pTimerItem->dwTimeLeave -= dwPassed;
            if (pTimerItem->dwTimeLeave == 0) pTimerItem->dwTimeLeave = TIMER_SPACE;
            if (pTimerItem->dwTimeLeave < m_dwTimeLeave) m_dwTimeLeave = pTimerItem->dwTimeLeave;
        }
        m_dwTimePass = 0;
    }

    // Wait for an earlier worker to end. One that concluded itself from inside its own callback and now
    // restarts the service cannot wait for itself: it is kept aside and ends at its next check.
    const std::thread::id self = std::this_thread::get_id();
    auto joinUnlessSelf = [&](std::thread& worker) {
        if (worker.joinable() && worker.get_id() != self) worker.join();
    };
    if (m_Worker.joinable() && m_Worker.get_id() == self) {
        joinUnlessSelf(m_RetiredWorker);
        if (m_RetiredWorker.joinable()) m_RetiredWorker.detach();
        m_RetiredWorker = std::move(m_Worker);
    }
    joinUnlessSelf(m_Worker);
    joinUnlessSelf(m_RetiredWorker);

    {
        // The flag is raised here, not by the worker, so that a second start at once after the first
        // sees the service running and a conclude right after the start cannot be undone by the worker.
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_bRunning = true;
        dwGeneration = ++m_dwGeneration;
    }
    try {
        m_Worker = std::thread(&CTimerEngine::WorkerThread, this, dwGeneration);
    } catch (const std::exception&) {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_bRunning = false;
        LvLog("log: timer engine exception.");
        return false;
    }
    return true;
}

bool CTimerEngine::ConcludeTimerService() {
    const bool bOnWorker = t_pWorkerEngine == this;
    std::unique_lock<std::mutex> service(m_ServiceMutex, std::defer_lock);
    // From inside OnEventTimer the worker cannot wait for itself; it ends when the callback returns.
    if (!bOnWorker) service.lock();
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_bRunning = false;
        if (m_bReporting) m_bReportCancelled = true;
    }
    m_WakeUp.notify_all();
    if (!bOnWorker && m_Worker.joinable()) m_Worker.join();

    std::lock_guard<std::mutex> lock(m_Mutex);
    m_dwTimePass = 0;
    m_dwTimeLeave = NO_TIME_LEFT;
    m_PendingEvents.clear();
    while (!m_TimerItemActive.IsEmpty())
        FreeActiveItem(m_TimerItemActive.GetUpperBound());
    return true;
}

bool CTimerEngine::SetTimer(DWORD dwTimerID, DWORD dwElapse, DWORD dwRepeat, DWORD dwBindParameter) {
    if (dwRepeat == 0) return false;
    const DWORD dwTimerElapse = RoundElapse(dwElapse);

    std::lock_guard<std::mutex> lock(m_Mutex);
    tagTimerItem* pTimerItem = nullptr;
    for (INT i = 0; i < m_TimerItemActive.GetCount(); ++i) {
        if (m_TimerItemActive[i]->dwTimerID == dwTimerID) {
            pTimerItem = m_TimerItemActive[i];
            break;
        }
    }

    if (pTimerItem == nullptr) {
        bool bFromPool = false;
        if (!m_TimerItemFree.IsEmpty()) {
            INT nLast = m_TimerItemFree.GetUpperBound();
            pTimerItem = m_TimerItemFree[nLast];
            m_TimerItemFree.RemoveAt(nLast);
            bFromPool = true;
        } else {
            pTimerItem = new (std::nothrow) tagTimerItem{};
        }
        if (pTimerItem == nullptr) {
            LvLog("CTimerEngine::SetTimer error.");
            return false;
        }
        try {
            m_TimerItemActive.Add(pTimerItem);
        } catch (const std::exception&) {
            // The pool slot it came from is still allocated, so putting it back cannot fail.
            if (bFromPool)
                m_TimerItemFree.Add(pTimerItem);
            else
                delete pTimerItem;
            LvLog("CTimerEngine::SetTimer error.");
            return false;
        }
    }

    pTimerItem->dwTimerID = dwTimerID;
    pTimerItem->dwElapse = dwTimerElapse;
    pTimerItem->dwRepeatTimes = dwRepeat;
    pTimerItem->dwBindParameter = dwBindParameter;
    pTimerItem->dwTimeLeave = dwTimerElapse + m_dwTimePass;
    if (dwTimerElapse < m_dwTimeLeave) m_dwTimeLeave = dwTimerElapse;

    // A reset timer starts afresh: an expiry decided before the reset is no longer reported.
    DropPendingEvents(dwTimerID, dwTimerID);
    return true;
}

bool CTimerEngine::KillTimer(DWORD dwTimerID) {
    std::unique_lock<std::mutex> lock(m_Mutex);
    bool bFound = false;
    for (INT i = 0; i < m_TimerItemActive.GetCount(); ++i) {
        if (m_TimerItemActive[i]->dwTimerID == dwTimerID) {
            FreeActiveItem(i);
            ResetTimesWhenIdle();
            bFound = true;
            break;
        }
    }
    DropPendingEvents(dwTimerID, dwTimerID);
    CancelReport(lock, dwTimerID, dwTimerID);
    return bFound;
}

bool CTimerEngine::KillTimer(DWORD dwFirstTimerID, DWORD dwLastTimerID) {
    std::unique_lock<std::mutex> lock(m_Mutex);
    for (INT i = 0; i < m_TimerItemActive.GetCount();) {
        DWORD dwTimerID = m_TimerItemActive[i]->dwTimerID;
        if (dwTimerID >= dwFirstTimerID && dwTimerID <= dwLastTimerID)
            FreeActiveItem(i);
        else
            ++i;
    }
    DropPendingEvents(dwFirstTimerID, dwLastTimerID);
    ResetTimesWhenIdle();
    CancelReport(lock, dwFirstTimerID, dwLastTimerID);
    return true;
}

bool CTimerEngine::KillAllTimer() {
    std::unique_lock<std::mutex> lock(m_Mutex);
    while (!m_TimerItemActive.IsEmpty())
        FreeActiveItem(m_TimerItemActive.GetUpperBound());
    m_PendingEvents.clear();
    m_dwTimePass = 0;
    m_dwTimeLeave = NO_TIME_LEFT;
    CancelReport(lock, 0, 0xFFFFFFFF);
    return true;
}

bool CTimerEngine::IsReportCancelled() {
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_bReporting && m_bReportCancelled;
}

void CTimerEngine::CancelReport(std::unique_lock<std::mutex>& lock, DWORD dwFirstTimerID, DWORD dwLastTimerID) {
    auto bReportingInRange = [&] {
        return m_bReporting && m_dwReportingID >= dwFirstTimerID && m_dwReportingID <= dwLastTimerID;
    };
    if (!bReportingInRange()) return;
    m_bReportCancelled = true;
    // On the worker the report in progress is the caller's own: it cannot be waited for.
    if (t_pWorkerEngine == this) return;
    m_ReportDone.wait(lock, [&] { return !bReportingInRange(); });
}

INT CTimerEngine::GetActiveTimerCount() {
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_TimerItemActive.GetCount();
}

INT CTimerEngine::GetFreeTimerCount() {
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_TimerItemFree.GetCount();
}

void CTimerEngine::FreeActiveItem(INT nIndex) {
    tagTimerItem* pTimerItem = m_TimerItemActive[nIndex];
    m_TimerItemActive.RemoveAt(nIndex);
    try {
        m_TimerItemFree.Add(pTimerItem);
    } catch (const std::exception&) {
        delete pTimerItem;  // the pool could not grow: let this one go instead of leaking it
    }
}

void CTimerEngine::DropPendingEvents(DWORD dwFirstTimerID, DWORD dwLastTimerID) {
    std::erase_if(m_PendingEvents, [&](const tagPendingEvent& event) {
        return event.dwTimerID >= dwFirstTimerID && event.dwTimerID <= dwLastTimerID;
    });
}

void CTimerEngine::ResetTimesWhenIdle() {
    if (!m_TimerItemActive.IsEmpty()) return;
    m_dwTimePass = 0;
    m_dwTimeLeave = NO_TIME_LEFT;
}

void CTimerEngine::WorkerThread(DWORD dwGeneration) {
    t_pWorkerEngine = this;
    std::unique_lock<std::mutex> lock(m_Mutex);
    auto bStopped = [&] { return !m_bRunning || m_dwGeneration != dwGeneration; };
    while (!bStopped()) {
        if (m_WakeUp.wait_for(lock, std::chrono::milliseconds(TIMER_SPACE), bStopped)) break;
        lock.unlock();
        try {
            // Destroyed from inside a report: the engine is gone, leave at once.
            if (!OnTimerThreadSink()) return;
        } catch (...) {
            LvLog("log: timer engine exception.");
        }
        lock.lock();
    }
}

bool CTimerEngine::OnTimerThreadSink() {
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (m_dwTimeLeave == NO_TIME_LEFT) return true;
        m_dwTimeLeave = m_dwTimeLeave > TIMER_SPACE ? m_dwTimeLeave - TIMER_SPACE : 0;
        m_dwTimePass += TIMER_SPACE;
        if (m_dwTimeLeave != 0) return true;

        DWORD dwTimeLeave = NO_TIME_LEFT;
        for (INT i = 0; i < m_TimerItemActive.GetCount();) {
            tagTimerItem* pTimerItem = m_TimerItemActive[i];
            // Items are set so that no time left falls below the time passed; never wrap if one did.
            const bool bExpired = pTimerItem->dwTimeLeave <= m_dwTimePass;
            pTimerItem->dwTimeLeave = bExpired ? 0 : pTimerItem->dwTimeLeave - m_dwTimePass;
            if (bExpired) {
                m_PendingEvents.push_back({pTimerItem->dwTimerID, pTimerItem->dwBindParameter});
                if (pTimerItem->dwRepeatTimes == 1) {
                    FreeActiveItem(i);  // the next item moves into slot i
                    continue;
                }
                if (pTimerItem->dwRepeatTimes != TIMES_INFINITY) pTimerItem->dwRepeatTimes--;
                pTimerItem->dwTimeLeave = pTimerItem->dwElapse;
            }
            if (pTimerItem->dwTimeLeave < dwTimeLeave) dwTimeLeave = pTimerItem->dwTimeLeave;
            ++i;
        }
        m_dwTimeLeave = dwTimeLeave;
        m_dwTimePass = 0;
    }

    // Report with the lock released: the sink sets and kills timers from here. Each expiry is taken off
    // the queue under the lock, so one killed or reset meanwhile is dropped and nothing is reported twice.
    // The report in progress is marked, so that a kill on another thread waits for it to end.
    for (;;) {
        tagPendingEvent event{};
        ITimerEngineSink* pITimerEngineSink = nullptr;
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            // A concluded service reports nothing more, not even what this pass decided.
            if (!m_bRunning) m_PendingEvents.clear();
            if (m_PendingEvents.empty()) return true;
            event = m_PendingEvents.front();
            m_PendingEvents.pop_front();
            pITimerEngineSink = m_pITimerEngineSink;
            if (pITimerEngineSink == nullptr) continue;
            m_bReporting = true;
            m_dwReportingID = event.dwTimerID;
            m_bReportCancelled = false;
        }
        try {
            pITimerEngineSink->OnEventTimer(event.dwTimerID, event.dwBindParameter);
        } catch (...) {
            LvLog("log: timer engine exception.");
        }
        if (t_pDestroyedEngine == this) return false;
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_bReporting = false;
            m_bReportCancelled = false;
        }
        m_ReportDone.notify_all();
    }
}

void* CreateTimerEngine(REFGUID Guid, DWORD dwInterfaceVer) {
    return CreateInterfaceObject<CTimerEngine>(Guid, dwInterfaceVer, KERNEL_FACTORY_TEXTS);
}
