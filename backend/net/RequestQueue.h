// Requests of many connections handled on a few threads of their own, so that slow work (deriving
// a password hash) never holds up the endpoint's io thread. The requests of one connection are
// handled one at a time in the order they came; connections take turns, one request each, so that
// a connection with thousands of requests waiting holds up nobody else for more than one request.
// Each connection may have a bounded number of bytes waiting; Push refuses beyond it.
//
// When a connection closes, its waiting requests are dropped and the close handler runs after the
// request in progress, if any: the handlers of one connection never overlap.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <span>
#include <thread>
#include <unordered_map>
#include <vector>

#include "backend/net/ServerEndpoint.h"

namespace backend {

class CRequestQueue {
public:
    using RequestHandler = std::function<void(ConnectionId, WORD wMainCmdID, WORD wSubCmdID, std::span<const BYTE>)>;
    using CloseHandler = std::function<void(ConnectionId)>;

    CRequestQueue(std::size_t nThreads, std::size_t nMaxQueuedBytes, RequestHandler onRequest, CloseHandler onClose);
    ~CRequestQueue();  // stops
    CRequestQueue(const CRequestQueue&) = delete;
    CRequestQueue& operator=(const CRequestQueue&) = delete;

    // Queues a copy of the request; false (nothing queued) when the connection already has
    // nMaxQueuedBytes waiting, or has closed.
    bool Push(ConnectionId id, WORD wMainCmdID, WORD wSubCmdID, std::span<const BYTE> data);
    // The connection has closed; see above.
    void Closed(ConnectionId id);
    // Drops what waits, lets the requests in progress finish and joins the threads.
    void Stop();

private:
    struct Request {
        WORD wMainCmdID = 0;
        WORD wSubCmdID = 0;
        std::vector<BYTE> data;
    };
    struct Connection {
        std::deque<Request> waiting;
        std::size_t nWaitingBytes = 0;
        bool bRunning = false;  // a thread handles one of its requests
        bool bQueued = false;   // it is in m_turns
        bool bClosed = false;
    };

    void Work();

    const std::size_t m_nMaxQueuedBytes;
    RequestHandler m_onRequest;
    CloseHandler m_onClose;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::unordered_map<ConnectionId, Connection> m_connections;
    std::deque<ConnectionId> m_turns;  // connections with work to do, in turn order
    bool m_bStop = false;
    std::vector<std::thread> m_threads;
};

}  // namespace backend
