#include "backend/net/RequestQueue.h"

#include <algorithm>
#include <exception>

#include "kernel/LvLog.h"

namespace backend {

CRequestQueue::CRequestQueue(std::size_t nThreads, std::size_t nMaxQueuedBytes, RequestHandler onRequest,
                             CloseHandler onClose)
    : m_nMaxQueuedBytes(nMaxQueuedBytes), m_onRequest(std::move(onRequest)), m_onClose(std::move(onClose)) {
    for (std::size_t i = 0; i < std::max<std::size_t>(nThreads, 1); ++i)
        m_threads.emplace_back([this] { Work(); });
}

CRequestQueue::~CRequestQueue() {
    Stop();
}

bool CRequestQueue::Push(ConnectionId id, WORD wMainCmdID, WORD wSubCmdID, std::span<const BYTE> data) {
    {
        std::lock_guard lock(m_mutex);
        if (m_bStop) return false;
        Connection& connection = m_connections[id];
        if (connection.bClosed || connection.nWaitingBytes + data.size() + sizeof(Request) > m_nMaxQueuedBytes)
            return false;
        connection.waiting.push_back({wMainCmdID, wSubCmdID, std::vector<BYTE>(data.begin(), data.end())});
        connection.nWaitingBytes += data.size() + sizeof(Request);
        if (connection.bRunning || connection.bQueued) return true;
        connection.bQueued = true;
        m_turns.push_back(id);
    }
    m_wake.notify_one();
    return true;
}

void CRequestQueue::Closed(ConnectionId id) {
    bool bCloseNow = false;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_connections.find(id);
        if (it == m_connections.end()) {
            bCloseNow = !m_bStop;
        } else {
            Connection& connection = it->second;
            connection.waiting.clear();
            connection.nWaitingBytes = 0;
            connection.bClosed = true;
            // A thread that runs one of its requests tells the close when it is done; a connection
            // waiting for its turn is told by the thread that takes it.
            if (!connection.bRunning && !connection.bQueued) {
                m_connections.erase(it);
                bCloseNow = true;
            }
        }
    }
    if (bCloseNow && m_onClose) m_onClose(id);
}

void CRequestQueue::Stop() {
    {
        std::lock_guard lock(m_mutex);
        if (m_bStop && m_threads.empty()) return;
        m_bStop = true;
        for (auto& [id, connection] : m_connections) {
            connection.waiting.clear();
            connection.nWaitingBytes = 0;
        }
    }
    m_wake.notify_all();
    for (std::thread& thread : m_threads)
        thread.join();
    m_threads.clear();
}

void CRequestQueue::Work() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_bStop || !m_turns.empty(); });
        if (m_bStop) return;
        const ConnectionId id = m_turns.front();
        m_turns.pop_front();
        Connection& connection = m_connections.at(id);
        connection.bQueued = false;
        if (connection.waiting.empty()) {
            // Closed while it waited for its turn.
            m_connections.erase(id);
            lock.unlock();
            if (m_onClose) m_onClose(id);
            lock.lock();
            continue;
        }
        Request request = std::move(connection.waiting.front());
        connection.waiting.pop_front();
        connection.nWaitingBytes -= request.data.size() + sizeof(Request);
        connection.bRunning = true;
        lock.unlock();
        try {
            m_onRequest(id, request.wMainCmdID, request.wSubCmdID, request.data);
        } catch (const std::exception& e) {
            LvLog("server: request (%u,%u) of connection %u raised: %s", request.wMainCmdID, request.wSubCmdID, id,
                  e.what());
        }
        lock.lock();
        Connection& after = m_connections.at(id);
        after.bRunning = false;
        if (!after.waiting.empty()) {
            after.bQueued = true;
            m_turns.push_back(id);  // its next request waits for the others' turns
            m_wake.notify_one();
        } else if (after.bClosed) {
            m_connections.erase(id);
            lock.unlock();
            if (m_onClose) m_onClose(id);
            lock.lock();
        }
    }
}

}  // namespace backend
