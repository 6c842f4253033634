// CTCPSocket: a thin face over a reference-counted core that the worker threads share.
//
// Locks, always taken in this order and never the other way round:
//   m_EventMutex (recursive)   serialises sink calls with closes; held across every sink call, so a
//                              close waits for a call in progress on another thread, and a sink may
//                              call back into the socket on its own thread. A close changes the state
//                              and shuts the descriptor down first and takes this lock only then;
//   link SendMutex             one packet enciphered and written at a time; the run thread never
//                              waits for it behind another writer (it tries, and skips a probe or
//                              gives up at the silence deadline), and no write holds it for longer
//                              than SEND_STALL_TIMEOUT without progress;
//   link RecvMutex             the receive half of the cipher (the first packet sets both keys);
//   m_StateMutex               status, generation, address and the current link; never held across
//                              a sink call, a wait or a blocking system call;
//   m_ThreadMutex              the counts of live start and run threads.
// Each connection's descriptor and cipher live in a CSocketLink that is shared by whoever is using
// it, so a descriptor is closed only when the last user lets go and its number cannot be reused
// under a stale thread's feet. A close shuts the descriptor down at once, which wakes any wait or
// write on it.
#include "kernel/TCPSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>

#include "kernel/Factory.h"
#include "kernel/KernelError.h"
#include "kernel/LvLog.h"
#include "kernel/TickCount.h"

namespace {

std::atomic<void*> g_pJavaVM{nullptr};

// How long a non-blocking connect waits between looks at the generation (real milliseconds).
constexpr int CONNECT_POLL_SLICE = 50;
// How long a write waits for room in the send buffer between looks at the generation and its
// deadline, and how long the run thread waits between tries of a busy send lock (real ms).
constexpr int SEND_POLL_SLICE = 20;
constexpr auto SEND_LOCK_SLICE = std::chrono::milliseconds(2);

// Why a write did not go out whole.
constexpr int SEND_ERROR_STALLED = ETIMEDOUT;

// True when `now` lies more than `span` milliseconds after `then` (wrap-safe; a `then` slightly in
// the future, written by another thread after `now` was read, counts as no time passed).
bool IsLater(DWORD now, DWORD then, DWORD span) {
    return static_cast<INT>(now - then) > static_cast<INT>(span);
}

WORD LoadLE16(const BYTE* p) {
    return static_cast<WORD>(p[0] | (p[1] << 8));
}

DWORD LoadLE32(const BYTE* p) {
    return static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) | (static_cast<DWORD>(p[2]) << 16) |
           (static_cast<DWORD>(p[3]) << 24);
}

void StoreLE16(BYTE* p, WORD v) {
    p[0] = static_cast<BYTE>(v);
    p[1] = static_cast<BYTE>(v >> 8);
}

void StoreLE32(BYTE* p, DWORD v) {
    p[0] = static_cast<BYTE>(v);
    p[1] = static_cast<BYTE>(v >> 8);
    p[2] = static_cast<BYTE>(v >> 16);
    p[3] = static_cast<BYTE>(v >> 24);
}

// Receive time-out 1 s, no delay, 62,500-byte buffers. Writes use MSG_NOSIGNAL, so a broken
// connection gives EPIPE instead of SIGPIPE.
void SetSocketOptions(int nDescriptor) {
    timeval timeout{1, 0};
    setsockopt(nDescriptor, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    int nOn = 1;
    setsockopt(nDescriptor, IPPROTO_TCP, TCP_NODELAY, &nOn, sizeof(nOn));
    int nSize = SOCKET_OS_BUFFER_SIZE;
    setsockopt(nDescriptor, SOL_SOCKET, SO_RCVBUF, &nSize, sizeof(nSize));
    setsockopt(nDescriptor, SOL_SOCKET, SO_SNDBUF, &nSize, sizeof(nSize));
}

}  // namespace

namespace tcpsocket_detail {

// A recursive mutex that can tell whether the calling thread holds it.
class COwnedMutex {
public:
    void lock() {
        m_Mutex.lock();
        if (m_nDepth++ == 0) m_Owner.store(std::this_thread::get_id(), std::memory_order_relaxed);
    }
    void unlock() {
        if (--m_nDepth == 0) m_Owner.store(std::thread::id(), std::memory_order_relaxed);
        m_Mutex.unlock();
    }
    bool HeldByThisThread() const {
        return m_Owner.load(std::memory_order_relaxed) == std::this_thread::get_id();
    }

private:
    std::recursive_mutex m_Mutex;
    std::atomic<std::thread::id> m_Owner{};
    int m_nDepth = 0;  // touched only by the holder
};

// One connection: its descriptor and cipher state, shared by the run thread and the senders.
struct CSocketLink {
    CSocketLink(int nFd, WORD wGen) : nDescriptor(nFd), wGeneration(wGen) {}
    ~CSocketLink() { ::close(nDescriptor); }
    CSocketLink(const CSocketLink&) = delete;
    CSocketLink& operator=(const CSocketLink&) = delete;

    // Ends the connection at once; waits and writes on it return.
    void Shutdown() { ::shutdown(nDescriptor, SHUT_RDWR); }

    const int nDescriptor;
    const WORD wGeneration;
    std::mutex SendMutex;  // send half of the cipher and the write
    std::mutex RecvMutex;  // receive half of the cipher
    CPacketCipher Cipher{CipherRole::Client};
};

// The socket whose worker the current thread is, if any.
thread_local const void* t_pWorkerOf = nullptr;

class CSocketCore : public std::enable_shared_from_this<CSocketCore> {
public:
    CSocketCore() = default;
    CSocketCore(const CSocketCore&) = delete;
    CSocketCore& operator=(const CSocketCore&) = delete;

    void SetSocketID(WORD wSocketID) { m_wSocketID.store(wSocketID); }
    void SetSink(ITCPSocketSink* pSink) { m_pSink.store(pSink); }
    BYTE GetStatus() const { return m_cbStatus.load(); }
    DWORD GetLastSendTick() const { return m_dwLastSendTick.load(); }
    DWORD GetLastRecvTick() const { return m_dwLastRecvTick.load(); }
    LONG GetSocketDelay() const { return m_lSocketDelay.load(); }

    BYTE Connect(const char* pszServerIP, WORD wPort);
    void CloseSocket(bool bNotify) { CloseConnection(bNotify, std::nullopt, SHUT_REASON_NORMAL); }
    WORD Send(BYTE cbDataKind, WORD wMainCmdID, WORD wSubCmdID, const void* pData, WORD wDataSize);
    void Destroy();

    // Test seam: see CTCPSocket::AdoptForTesting.
    bool Adopt(int nDescriptor);
    bool Receive(const BYTE* pcbData, std::size_t nSize);

private:
    enum class Worker { Start, Run, Connect };
    // Marks the thread as one of ours for its lifetime and keeps the live-thread counts.
    class CWorkerScope {
    public:
        CWorkerScope(CSocketCore& core, Worker kind) : m_Core(core), m_Kind(kind), m_pPrevious(t_pWorkerOf) {
            t_pWorkerOf = &core;
            // Attaching to the host VM would go here; the desktop has none, so the thread just runs.
        }
        ~CWorkerScope() {
            t_pWorkerOf = m_pPrevious;
            if (m_Kind == Worker::Connect) return;
            {
                std::lock_guard<std::mutex> lock(m_Core.m_ThreadMutex);
                if (m_Kind == Worker::Start) --m_Core.m_nLiveStart;
                if (m_Kind == Worker::Run) --m_Core.m_nLiveRun;
            }
            m_Core.m_ThreadChange.notify_all();
        }
        CWorkerScope(const CWorkerScope&) = delete;
        CWorkerScope& operator=(const CWorkerScope&) = delete;

    private:
        CSocketCore& m_Core;
        Worker m_Kind;
        const void* m_pPrevious;
    };

    template <typename Body>
    static void GuardThread(const char* pszWhat, Body&& body) {
        try {
            body();
        } catch (const std::exception& error) {
            LvLog("qlog: %s thread error: %s", pszWhat, error.what());
        } catch (...) {
            LvLog("qlog: %s thread error", pszWhat);
        }
    }

    void StartThread(WORD wGeneration);
    void RunThread(WORD wGeneration);
    void ConnectThread(WORD wGeneration);

    // Closes the current connection (or, with wExpected, only if the generation is still that one):
    // the generation moves on, the descriptor is shut, everything is cleared, and a connected socket
    // tells the sink when bNotify. Answers whether it closed.
    bool CloseConnection(bool bNotify, std::optional<WORD> wExpected, BYTE cbShutReason);
    void ConnectFailed(WORD wGeneration, INT nErrorCode);
    void ConnectSucceeded(WORD wGeneration, int nDescriptor, const char* pszAddress, WORD wPort);
    // Non-blocking connect that gives up when the generation moves on; 0 or an errno value.
    int ConnectDescriptor(int nDescriptor, const sockaddr* pAddress, socklen_t nLength, WORD wGeneration);

    std::shared_ptr<CSocketLink> CurrentLink(WORD wGeneration);
    void ReceiveLoop(const std::shared_ptr<CSocketLink>& pLink, WORD wGeneration);
    // One read and the packets it completes; false when the connection is over for this thread.
    bool ReadSocket(CSocketLink& link, WORD wGeneration, BYTE* pcbBuffer, DWORD& dwBuffered);
    // The bytes after a read: every whole packet at the front of the buffer is checked, deciphered
    // and handed on (kernel commands to the socket, the rest to the sink); the partial one left is
    // moved down. False when the connection is over for this thread.
    bool TakePackets(CSocketLink& link, WORD wGeneration, BYTE* pcbBuffer, DWORD& dwBuffered);
    // The silence rules after a wait with nothing to read; false when the connection is over.
    bool CheckSilence(CSocketLink& link, WORD wGeneration);
    void OnKernelCommand(CSocketLink& link, WORD wSubCmdID, const BYTE* pcbData, WORD wDataSize);
    // Hands a packet to the sink; raises when the sink refuses it.
    void DeliverPacket(WORD wGeneration, TCP_Command Command, BYTE* pcbData, WORD wDataSize);
    // How a writer takes the send lock: waiting as long as it takes (an owner's write, whose wait
    // is bounded by the writer before it), trying once (a probe: a write in progress makes it
    // pointless), or trying until the silence deadline (the run thread's detect echo).
    enum class SendWait { Block, TryOnce, UntilSilence };
    WORD SendPacket(CSocketLink& link, BYTE cbDataKind, WORD wMainCmdID, WORD wSubCmdID, const void* pData,
                    WORD wDataSize, SendWait wait = SendWait::Block);
    // Writes the bytes whole, waiting for room without ever blocking in the system call; gives up
    // when the generation moves on or SEND_STALL_TIMEOUT passes with no byte accepted. 0 or an
    // errno value (SEND_ERROR_STALLED for the time-out).
    int WriteAll(CSocketLink& link, const BYTE* pcbData, WORD wSize);

    bool IsGeneration(WORD wGeneration) const { return m_wGeneration.load() == wGeneration; }

    COwnedMutex m_EventMutex;
    std::mutex m_StateMutex;
    std::mutex m_ThreadMutex;
    std::condition_variable m_ThreadChange;
    int m_nLiveStart = 0;    // guarded by m_ThreadMutex
    int m_nLiveRun = 0;      // guarded by m_ThreadMutex
    int m_nPendingShut = 0;  // closes whose shut event is not out yet; guarded by m_ThreadMutex

    std::atomic<ITCPSocketSink*> m_pSink{nullptr};
    std::atomic<WORD> m_wSocketID{0};
    std::atomic<BYTE> m_cbStatus{SOCKET_STATUS_IDLE};
    std::atomic<WORD> m_wGeneration{0};  // written under m_StateMutex
    std::atomic<LONG> m_lSocketDelay{0};
    std::atomic<BYTE> m_cbDetectCount{0};
    std::atomic<DWORD> m_dwLastSendTick{0};
    std::atomic<DWORD> m_dwLastRecvTick{0};

    // Guarded by m_StateMutex.
    char m_szServerAddress[SOCKET_ADDRESS_LENGTH + 1] = {};
    WORD m_wServerPort = 0;
    std::shared_ptr<CSocketLink> m_pLink;  // the open descriptor, if any
    bool m_bDestroyed = false;             // the owner's face is gone: no more connects

    // The test seam's connection: its generation and receive buffer (used by its caller only).
    WORD m_wAdoptedGeneration = 0;
    std::unique_ptr<BYTE[]> m_pAdoptedBuffer;
    DWORD m_dwAdoptedBuffered = 0;
};

BYTE CSocketCore::Connect(const char* pszServerIP, WORD wPort) {
    if (pszServerIP == nullptr || wPort == 0 || ::strnlen(pszServerIP, 5) < 5) return CONNECT_BAD_ARGUMENT;

    WORD wGeneration = 0;
    {
        std::lock_guard<std::mutex> lock(m_StateMutex);
        // A sink told of the destruction's close must not bring the connection back.
        if (m_bDestroyed) return CONNECT_NOT_IDLE;
        if (m_pLink) return CONNECT_DESCRIPTOR_OPEN;
        if (m_cbStatus.load() != SOCKET_STATUS_IDLE) return CONNECT_NOT_IDLE;
        m_cbStatus.store(SOCKET_STATUS_WAIT);
        std::size_t nLength = ::strnlen(pszServerIP, SOCKET_ADDRESS_LENGTH);
        std::memcpy(m_szServerAddress, pszServerIP, nLength);
        m_szServerAddress[nLength] = '\0';
        m_wServerPort = wPort;
        DWORD dwNow = GetTickCount();
        m_dwLastSendTick.store(dwNow);
        m_dwLastRecvTick.store(dwNow);
        m_lSocketDelay.store(0);
        m_cbDetectCount.store(0);
        if (m_wGeneration.load() == 0) m_wGeneration.store(1);
        wGeneration = m_wGeneration.load();
    }

    // The start thread waits for a previous run thread itself, so Connect never blocks (it may be
    // called from a sink callback on that very run thread).
    {
        std::lock_guard<std::mutex> lock(m_ThreadMutex);
        ++m_nLiveStart;
    }
    try {
        std::thread(&CSocketCore::StartThread, shared_from_this(), wGeneration).detach();
    } catch (const std::exception& error) {
        {
            std::lock_guard<std::mutex> lock(m_ThreadMutex);
            --m_nLiveStart;
        }
        m_ThreadChange.notify_all();
        LvLog("qlog: socket start thread failed: %s", error.what());
        CloseConnection(false, wGeneration, SHUT_REASON_NORMAL);
        return CONNECT_NOT_IDLE;
    }
    return CONNECT_SUCCESS;
}

void CSocketCore::StartThread(WORD wGeneration) {
    CWorkerScope scope(*this, Worker::Start);
    GuardThread("start", [&] {
        {
            std::unique_lock<std::mutex> lock(m_ThreadMutex);
            // Also after the shut event of the connection before, so that events stay in order.
            m_ThreadChange.wait(
                lock, [&] { return (m_nLiveRun == 0 && m_nPendingShut == 0) || !IsGeneration(wGeneration); });
            if (!IsGeneration(wGeneration)) return;
            ++m_nLiveRun;
        }
        try {
            std::thread(&CSocketCore::RunThread, shared_from_this(), wGeneration).detach();
        } catch (...) {
            {
                std::lock_guard<std::mutex> lock(m_ThreadMutex);
                --m_nLiveRun;
            }
            m_ThreadChange.notify_all();
            ConnectFailed(wGeneration, EAGAIN);
        }
    });
}

void CSocketCore::RunThread(WORD wGeneration) {
    CWorkerScope scope(*this, Worker::Run);
    GuardThread("run", [&] {
        try {
            std::thread(&CSocketCore::ConnectThread, shared_from_this(), wGeneration).detach();
        } catch (...) {
            ConnectFailed(wGeneration, EAGAIN);
            return;
        }

        const DWORD dwWaitStart = GetTickCount();
        std::shared_ptr<CSocketLink> pLink;
        while (IsGeneration(wGeneration)) {
            pLink = CurrentLink(wGeneration);
            if (pLink) break;
            if (IsLater(GetTickCount(), dwWaitStart, CONNECT_WAIT_TIMEOUT - 1)) {
                ConnectFailed(wGeneration, CONNECT_ERROR_TIME_OUT);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(CONNECT_WAIT_SLICE));
        }
        if (pLink) ReceiveLoop(pLink, wGeneration);
    });
    // Ended by anything else than a close: nobody would read the connection any more.
    CloseConnection(true, wGeneration, SHUT_REASON_EXCEPTION);
}

void CSocketCore::ConnectThread(WORD wGeneration) {
    CWorkerScope scope(*this, Worker::Connect);
    GuardThread("connect", [&] {
        if (g_pJavaVM.load() == nullptr) {
            LvLog("log: not init android env");
            return;
        }
        errno = 0;

        char szAddress[SOCKET_ADDRESS_LENGTH + 1];
        WORD wPort = 0;
        {
            std::lock_guard<std::mutex> lock(m_StateMutex);
            if (!IsGeneration(wGeneration)) return;
            std::memcpy(szAddress, m_szServerAddress, sizeof(szAddress));
            wPort = m_wServerPort;
        }

        int nDescriptor = -1;
        INT nError = 0;
        in_addr Address4{};
        in6_addr Address6{};
        if (::inet_pton(AF_INET, szAddress, &Address4) == 1) {
            sockaddr_in Target{};
            Target.sin_family = AF_INET;
            Target.sin_port = htons(wPort);
            Target.sin_addr = Address4;
            nDescriptor = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
            if (nDescriptor < 0) {
                nError = errno;
                LvLog("qlog: socket AF_INET create  %s:%u fail.", szAddress, wPort);
            } else {
                SetSocketOptions(nDescriptor);
                nError = ConnectDescriptor(nDescriptor, reinterpret_cast<sockaddr*>(&Target), sizeof(Target),
                                           wGeneration);
                if (nError != 0) {
                    LvLog("qlog: socket AF_INET connect  %s:%u fail.", szAddress, wPort);
                    ::close(nDescriptor);
                    nDescriptor = -1;
                }
            }
        } else if (::inet_pton(AF_INET6, szAddress, &Address6) == 1) {
            sockaddr_in6 Target{};
            Target.sin6_family = AF_INET6;
            Target.sin6_port = htons(wPort);
            Target.sin6_addr = Address6;
            nDescriptor = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
            if (nDescriptor < 0) {
                nError = errno;
                LvLog("qlog: socket AF_INET6 create  %s:%u fail.", szAddress, wPort);
            } else {
                SetSocketOptions(nDescriptor);
                nError = ConnectDescriptor(nDescriptor, reinterpret_cast<sockaddr*>(&Target), sizeof(Target),
                                           wGeneration);
                if (nError != 0) {
                    LvLog("qlog: socket AF_INET6 connect  %s:%u fail.", szAddress, wPort);
                    ::close(nDescriptor);
                    nDescriptor = -1;
                }
            }
        } else {
            addrinfo Hints{};
            Hints.ai_flags = AI_CANONNAME;
            Hints.ai_family = AF_UNSPEC;
            Hints.ai_socktype = SOCK_STREAM;
            Hints.ai_protocol = IPPROTO_TCP;
            char szPort[8];
            std::snprintf(szPort, sizeof(szPort), "%u", static_cast<unsigned>(wPort));
            addrinfo* pResult = nullptr;
            int nResolve = ::getaddrinfo(szAddress, szPort, &Hints, &pResult);
            if (nResolve != 0) {
                LvLog("qlog: socket info null  %s:%u error %d", szAddress, wPort, nResolve);
                nError = nResolve;
            } else if (pResult == nullptr) {
                // A resolver that answers "no error" with no address must not read as connected.
                LvLog("qlog: socket info=0  %s:%u error %d", szAddress, wPort, nResolve);
                nError = CONNECT_ERROR_NO_ADDRESS;
            } else {
                INT nLastError = 0;
                for (addrinfo* pItem = pResult; pItem != nullptr && IsGeneration(wGeneration);
                     pItem = pItem->ai_next) {
                    if (pItem->ai_family != AF_INET && pItem->ai_family != AF_INET6) {
                        nLastError = CONNECT_ERROR_NO_ADDRESS;
                        continue;
                    }
                    int nTry =
                        ::socket(pItem->ai_family, pItem->ai_socktype | SOCK_CLOEXEC, pItem->ai_protocol);
                    if (nTry < 0) {
                        nLastError = errno;
                        LvLog("qlog: socket connect  %s:%u fail.", szAddress, wPort);
                        continue;
                    }
                    SetSocketOptions(nTry);
                    int nResult = ConnectDescriptor(nTry, pItem->ai_addr, pItem->ai_addrlen, wGeneration);
                    if (nResult == 0) {
                        nDescriptor = nTry;
                        break;
                    }
                    nLastError = nResult;
                    ::close(nTry);
                    LvLog("qlog: socket connect  %s:%u fail.", szAddress, wPort);
                }
                ::freeaddrinfo(pResult);
                if (nDescriptor < 0) {
                    LvLog("SOCKET Connect to server failure");
                    nError = nLastError != 0 ? nLastError : CONNECT_ERROR_NO_ADDRESS;
                }
            }
        }

        if (!IsGeneration(wGeneration)) {
            if (nDescriptor >= 0) ::close(nDescriptor);
            return;
        }
        if (nDescriptor < 0) {
            // 0 would read as "connected" in the link event.
            ConnectFailed(wGeneration, nError != 0 ? nError : CONNECT_ERROR_NO_ADDRESS);
            return;
        }
        ConnectSucceeded(wGeneration, nDescriptor, szAddress, wPort);
    });
}

int CSocketCore::ConnectDescriptor(int nDescriptor, const sockaddr* pAddress, socklen_t nLength,
                                   WORD wGeneration) {
    int nFlags = ::fcntl(nDescriptor, F_GETFL, 0);
    if (nFlags < 0 || ::fcntl(nDescriptor, F_SETFL, nFlags | O_NONBLOCK) < 0)
        return errno != 0 ? errno : EBADF;
    int nResult = 0;
    if (::connect(nDescriptor, pAddress, nLength) != 0) {
        if (errno != EINPROGRESS && errno != EINTR) return errno;
        pollfd Poll{nDescriptor, POLLOUT, 0};
        for (;;) {
            if (!IsGeneration(wGeneration)) return ECANCELED;
            Poll.revents = 0;
            int nReady = ::poll(&Poll, 1, CONNECT_POLL_SLICE);
            if (nReady < 0 && errno == EINTR) continue;
            if (nReady < 0) return errno;
            if (nReady > 0) break;
        }
        socklen_t nSize = sizeof(nResult);
        if (::getsockopt(nDescriptor, SOL_SOCKET, SO_ERROR, &nResult, &nSize) != 0) return errno;
        if (nResult != 0) return nResult;
    }
    if (::fcntl(nDescriptor, F_SETFL, nFlags) < 0) return errno;
    return 0;
}

void CSocketCore::ConnectFailed(WORD wGeneration, INT nErrorCode) {
    std::lock_guard<COwnedMutex> events(m_EventMutex);
    if (!IsGeneration(wGeneration) || m_cbStatus.load() == SOCKET_STATUS_CONNECT) return;
    // Moves the generation on, so the run thread stops waiting and a late connect is dropped. An
    // owner that closed in between has given up the attempt: no link event then.
    if (!CloseConnection(false, wGeneration, SHUT_REASON_NORMAL)) return;
    // Status is already idle here; the sink may connect again from inside this call.
    if (ITCPSocketSink* pSink = m_pSink.load()) pSink->OnEventTCPSocketLink(m_wSocketID.load(), nErrorCode);
}

void CSocketCore::ConnectSucceeded(WORD wGeneration, int nDescriptor, const char* pszAddress, WORD wPort) {
    std::lock_guard<COwnedMutex> events(m_EventMutex);
    {
        std::lock_guard<std::mutex> lock(m_StateMutex);
        if (!IsGeneration(wGeneration)) {
            ::close(nDescriptor);
            return;
        }
        LvLog("qlog: socket connect %s:%u succ", pszAddress, wPort);
        m_pLink = std::make_shared<CSocketLink>(nDescriptor, wGeneration);
        m_dwLastRecvTick.store(GetTickCount());
        m_cbDetectCount.store(0);
        m_cbStatus.store(SOCKET_STATUS_CONNECT);
    }
    if (ITCPSocketSink* pSink = m_pSink.load()) pSink->OnEventTCPSocketLink(m_wSocketID.load(), 0);
}

bool CSocketCore::CloseConnection(bool bNotify, std::optional<WORD> wExpected, BYTE cbShutReason) {
    std::shared_ptr<CSocketLink> pLink;
    BYTE cbOldStatus = SOCKET_STATUS_IDLE;
    bool bShutEvent = false;
    {
        std::lock_guard<std::mutex> lock(m_StateMutex);
        if (wExpected && !IsGeneration(*wExpected)) return false;
        m_wGeneration.store(static_cast<WORD>(m_wGeneration.load() + 1));
        cbOldStatus = m_cbStatus.exchange(SOCKET_STATUS_IDLE);
        pLink = std::move(m_pLink);
        m_pLink.reset();
        // Cleared before the sink hears of it, so that it may connect again from its callback.
        m_szServerAddress[0] = '\0';
        m_wServerPort = 0;
        m_dwLastSendTick.store(0);
        m_dwLastRecvTick.store(0);
        m_cbDetectCount.store(0);
        bShutEvent = cbOldStatus == SOCKET_STATUS_CONNECT && pLink && bNotify;
        if (bShutEvent) {
            // A next connection's start thread waits until this event is out.
            std::lock_guard<std::mutex> threads(m_ThreadMutex);
            ++m_nPendingShut;
        }
    }
    // A start thread waiting for an older run thread may now give up.
    { std::lock_guard<std::mutex> lock(m_ThreadMutex); }
    m_ThreadChange.notify_all();

    // Shut down before waiting for the event lock: a sink call in progress on another thread may be
    // stuck in a write to a peer that stopped reading, and only this ends it.
    if (pLink) pLink->Shutdown();

    // Waits for a sink call in progress on another thread; after it, the old generation calls no more.
    std::lock_guard<COwnedMutex> events(m_EventMutex);
    if (bShutEvent) {
        struct CPendingShut {
            CSocketCore& core;
            ~CPendingShut() {
                {
                    std::lock_guard<std::mutex> lock(core.m_ThreadMutex);
                    --core.m_nPendingShut;
                }
                core.m_ThreadChange.notify_all();
            }
        } pending{*this};
        if (ITCPSocketSink* pSink = m_pSink.load())
            pSink->OnEventTCPSocketShut(m_wSocketID.load(), cbShutReason);
    }
    return true;
}

void CSocketCore::Destroy() {
    {
        std::lock_guard<std::mutex> lock(m_StateMutex);
        m_bDestroyed = true;
    }
    CloseConnection(true, std::nullopt, SHUT_REASON_NORMAL);
    m_pSink.store(nullptr);
    // Never wait for our own thread, nor while holding the event lock a worker may be waiting for.
    if (t_pWorkerOf == this || m_EventMutex.HeldByThisThread()) return;
    std::unique_lock<std::mutex> lock(m_ThreadMutex);
    m_ThreadChange.wait(lock, [&] { return m_nLiveStart == 0 && m_nLiveRun == 0; });
}

std::shared_ptr<CSocketLink> CSocketCore::CurrentLink(WORD wGeneration) {
    std::lock_guard<std::mutex> lock(m_StateMutex);
    if (!m_pLink || m_pLink->wGeneration != wGeneration || m_cbStatus.load() != SOCKET_STATUS_CONNECT)
        return nullptr;
    return m_pLink;
}

void CSocketCore::ReceiveLoop(const std::shared_ptr<CSocketLink>& pLink, WORD wGeneration) {
    // Allocated once per connection; packets are deciphered in it, where they arrived.
    std::unique_ptr<BYTE[]> pcbBuffer(new BYTE[SOCKET_RECV_BUFFER]);
    DWORD dwBuffered = 0;
    pollfd Poll{pLink->nDescriptor, POLLIN, 0};
    while (IsGeneration(wGeneration)) {
        Poll.revents = 0;
        int nReady = ::poll(&Poll, 1, static_cast<int>(RECV_WAIT_MS));
        if (!IsGeneration(wGeneration)) break;
        if (nReady < 0 && errno == EINTR) continue;
        if (nReady < 0 || (nReady > 0 && (Poll.revents & POLLNVAL) != 0)) {
            // Nobody could read this connection any more: close it rather than leave it open.
            LvLog("qlog: select socket data retVal < 0\n");
            CloseConnection(true, wGeneration, SHUT_REASON_REMOTE);
            break;
        }
        if (nReady == 0) {
            if (!CheckSilence(*pLink, wGeneration)) break;
            continue;
        }
        if ((Poll.revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
            LvLog("qlog: select FD_ISSET ======0000\n");
            continue;
        }
        if (!ReadSocket(*pLink, wGeneration, pcbBuffer.get(), dwBuffered)) break;
    }
}

bool CSocketCore::CheckSilence(CSocketLink& link, WORD wGeneration) {
    const DWORD dwNow = GetTickCount();
    const DWORD dwLastRecv = m_dwLastRecvTick.load();
    const DWORD dwLastSend = m_dwLastSendTick.load();
    DWORD dwReceived = 0;
    {
        std::lock_guard<std::mutex> lock(link.RecvMutex);
        dwReceived = link.Cipher.GetRecvPacketCount();
    }

    if (dwReceived > 0) {
        if (IsLater(dwNow, dwLastRecv, DETECT_AFTER_RECV_QUIET) &&
            IsLater(dwNow, dwLastSend, DETECT_AFTER_SEND_QUIET)) {
            BYTE cbDetect = m_cbDetectCount.load();
            if (cbDetect < DETECT_COUNT_MAX) m_cbDetectCount.store(static_cast<BYTE>(cbDetect + 1));
            LvLog("qlog: select socket data  DETECT_CLIENT\n");
            BYTE cbTick[4];
            StoreLE32(cbTick, dwNow);
            // Counted even when a write in progress leaves no room for it: a writer stuck behind a
            // peer that stopped reading must not keep the silence rule from closing the line.
            SendPacket(link, DK_NORMAL, MDM_KN_COMMAND, SUB_KN_PROBE_SOCKET, cbTick, sizeof(cbTick),
                       SendWait::TryOnce);
            if (!IsGeneration(wGeneration)) return false;
        }
        if (IsLater(dwNow, dwLastRecv, SILENCE_TIMEOUT) &&
            m_cbDetectCount.load() >= SILENCE_TIMEOUT_DETECTS) {
            LvLog("qlog: select socket data not recv TIME_OUT\n");
            CloseConnection(true, wGeneration, SHUT_REASON_TIME_OUT);
            return false;
        }
    } else if (IsLater(dwNow, dwLastRecv, FIRST_PACKET_TIMEOUT) &&
               IsLater(dwNow, dwLastSend, FIRST_PACKET_TIMEOUT)) {
        LvLog("qlog: select socket data first not recv TIME_OUT\n");
        CloseConnection(true, wGeneration, SHUT_REASON_TIME_OUT);
        return false;
    }
    return IsGeneration(wGeneration);
}

bool CSocketCore::ReadSocket(CSocketLink& link, WORD wGeneration, BYTE* pcbBuffer, DWORD& dwBuffered) {
    ssize_t nRead = ::recv(link.nDescriptor, pcbBuffer + dwBuffered, SOCKET_RECV_BUFFER - dwBuffered, 0);
    if (nRead < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
        LvLog("qlog: socket read data error:%d", errno);
        return true;
    }
    if (nRead <= 0) {
        int nError = nRead == 0 ? 0 : errno;
        if (!IsGeneration(wGeneration)) return false;
        LvLog("qlog: Network connection closed, failed to read data error:%d", nError);
        CloseConnection(true, wGeneration, SHUT_REASON_REMOTE);
        return false;
    }

    dwBuffered += static_cast<DWORD>(nRead);
    return TakePackets(link, wGeneration, pcbBuffer, dwBuffered);
}

bool CSocketCore::TakePackets(CSocketLink& link, WORD wGeneration, BYTE* pcbBuffer, DWORD& dwBuffered) {
    m_dwLastRecvTick.store(GetTickCount());
    m_cbDetectCount.store(0);

    // Whole packets are taken from the front; the partial one left is moved down once at the end.
    DWORD dwOffset = 0;
    try {
        while (dwBuffered - dwOffset >= sizeof(TCP_Head)) {
            BYTE* const pcbPacket = pcbBuffer + dwOffset;
            TCP_Prefix Prefix{pcbPacket[0], pcbPacket[1], LoadLE16(pcbPacket + 2)};
            CheckPacketPrefix(Prefix);
            const WORD wPacketSize = Prefix.wPacketSize;
            if (dwBuffered - dwOffset < wPacketSize) break;

            // Deciphered where it lies, without a copy: the buffer belongs to this thread alone,
            // and these bytes are not read again once the packet has been handed out.
            dwOffset += wPacketSize;

            WORD wSize = 0;
            {
                std::lock_guard<std::mutex> lock(link.RecvMutex);
                if (!IsGeneration(wGeneration)) return false;
                wSize = link.Cipher.CrevasseBuffer(pcbPacket, wPacketSize);
            }
            TCP_Command Command{LoadLE16(pcbPacket + 4), LoadLE16(pcbPacket + 6)};
            BYTE* pcbData = pcbPacket + sizeof(TCP_Head);
            const WORD wDataSize = static_cast<WORD>(wSize - sizeof(TCP_Head));
            if (Command.wMainCmdID == MDM_KN_COMMAND)
                OnKernelCommand(link, Command.wSubCmdID, pcbData, wDataSize);
            else
                DeliverPacket(wGeneration, Command, pcbData, wDataSize);
            if (!IsGeneration(wGeneration)) return false;
        }
    } catch (const std::exception& error) {
        // A refused packet, or a sink that threw while handling one.
        LvLog("qlog: err  %s", error.what());
        CloseConnection(true, wGeneration, SHUT_REASON_EXCEPTION);
        return false;
    }

    if (dwOffset > 0) {
        std::memmove(pcbBuffer, pcbBuffer + dwOffset, dwBuffered - dwOffset);
        dwBuffered -= dwOffset;
    }
    return true;
}

void CSocketCore::OnKernelCommand(CSocketLink& link, WORD wSubCmdID, const BYTE* pcbData, WORD wDataSize) {
    switch (wSubCmdID) {
        case SUB_KN_DETECT_SOCKET:
            SendPacket(link, DK_NORMAL, MDM_KN_COMMAND, SUB_KN_DETECT_SOCKET, pcbData, wDataSize,
                       SendWait::UntilSilence);
            break;
        case SUB_KN_PROBE_SOCKET:
            if (wDataSize >= sizeof(DWORD)) {
                const DWORD dwSent = LoadLE32(pcbData);
                const DWORD dwLastRecv = m_dwLastRecvTick.load();
                if (static_cast<INT>(dwLastRecv - dwSent) > 0)
                    m_lSocketDelay.store(static_cast<LONG>(dwLastRecv - dwSent));
            }
            break;
        default:
            break;
    }
}

void CSocketCore::DeliverPacket(WORD wGeneration, TCP_Command Command, BYTE* pcbData, WORD wDataSize) {
    bool bAccepted = true;
    {
        std::lock_guard<COwnedMutex> events(m_EventMutex);
        if (!IsGeneration(wGeneration)) return;
        if (ITCPSocketSink* pSink = m_pSink.load())
            bAccepted = pSink->OnEventTCPSocketRead(m_wSocketID.load(), Command, pcbData, wDataSize);
    }
    if (!bAccepted) {
        LvLog("qlog: --- packet processing failed:%d,%d", Command.wMainCmdID, Command.wSubCmdID);
        throw CKernelError("Network packet processing failed");
    }
}

WORD CSocketCore::Send(BYTE cbDataKind, WORD wMainCmdID, WORD wSubCmdID, const void* pData, WORD wDataSize) {
    std::shared_ptr<CSocketLink> pLink;
    {
        std::lock_guard<std::mutex> lock(m_StateMutex);
        if (!m_pLink || m_cbStatus.load() != SOCKET_STATUS_CONNECT) return 0;
        pLink = m_pLink;
    }
    return SendPacket(*pLink, cbDataKind, wMainCmdID, wSubCmdID, pData, wDataSize);
}

WORD CSocketCore::SendPacket(CSocketLink& link, BYTE cbDataKind, WORD wMainCmdID, WORD wSubCmdID,
                             const void* pData, WORD wDataSize, SendWait wait) {
    if (wDataSize > 0 && pData == nullptr) return 0;
    std::unique_lock<std::mutex> send(link.SendMutex, std::defer_lock);
    if (wait == SendWait::Block) {
        send.lock();
    } else if (!send.try_lock()) {
        if (wait == SendWait::TryOnce) return 0;
        // The writer holding the lock gives up by itself within SEND_STALL_TIMEOUT; this thread
        // also stops waiting when the connection ends or the line has been silent for that long.
        for (;;) {
            std::this_thread::sleep_for(SEND_LOCK_SLICE);
            if (send.try_lock()) break;
            if (!IsGeneration(link.wGeneration)) return 0;
            if (IsLater(GetTickCount(), m_dwLastRecvTick.load(), SILENCE_TIMEOUT)) {
                LvLog("qlog: select socket data not recv TIME_OUT\n");
                CloseConnection(true, link.wGeneration, SHUT_REASON_TIME_OUT);
                return 0;
            }
        }
    }

    BYTE cbBuffer[SOCKET_TCP_BUFFER];
    const bool bFirst = link.Cipher.GetSendPacketCount() == 0;
    // Refused rather than cut: the packet buffer holds no more.
    if (wDataSize > (bFirst ? SOCKET_TCP_FIRST_PACKET : SOCKET_TCP_PACKET)) {
        LvLog("qlog: socket send too big: %u", static_cast<unsigned>(wDataSize));
        return 0;
    }
    std::memset(cbBuffer, 0, sizeof(TCP_Prefix));
    StoreLE16(cbBuffer + 4, wMainCmdID);
    StoreLE16(cbBuffer + 6, wSubCmdID);
    if (wDataSize > 0) std::memcpy(cbBuffer + sizeof(TCP_Head), pData, wDataSize);
    const WORD wPacketSize = static_cast<WORD>(sizeof(TCP_Head) + wDataSize);
    WORD wSendSize = 0;
    if (bFirst) {
        // The first packet also sets the receive key.
        std::lock_guard<std::mutex> recv(link.RecvMutex);
        wSendSize = link.Cipher.EncryptBuffer(cbBuffer, wPacketSize, sizeof(cbBuffer), cbDataKind);
    } else {
        wSendSize = link.Cipher.EncryptBuffer(cbBuffer, wPacketSize, sizeof(cbBuffer), cbDataKind);
    }
    if (wSendSize == 0) return 0;

    const int nError = WriteAll(link, cbBuffer, wSendSize);
    if (nError == 0) m_dwLastSendTick.store(GetTickCount());
    send.unlock();
    if (nError == 0) return wSendSize;

    // Only a write on the current connection closes it; a stale one was closed already. A packet
    // cut off part way has broken the stream, so the connection cannot go on either way.
    if (IsGeneration(link.wGeneration)) {
        LvLog("qlog: socket send faild: %d", nError);
        CloseConnection(true, link.wGeneration,
                        nError == SEND_ERROR_STALLED ? SHUT_REASON_TIME_OUT : SHUT_REASON_REMOTE);
    }
    return 0;
}

int CSocketCore::WriteAll(CSocketLink& link, const BYTE* pcbData, WORD wSize) {
    WORD wWritten = 0;
    DWORD dwLastProgress = GetTickCount();
    pollfd Poll{link.nDescriptor, POLLOUT, 0};
    while (wWritten < wSize) {
        const ssize_t nSent =
            ::send(link.nDescriptor, pcbData + wWritten, wSize - wWritten, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (nSent > 0) {
            wWritten = static_cast<WORD>(wWritten + nSent);
            dwLastProgress = GetTickCount();
            continue;
        }
        if (nSent == 0) return EPIPE;
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return errno;
        // The peer is not taking the bytes: wait for room, but not for ever.
        if (!IsGeneration(link.wGeneration)) return ECANCELED;
        if (IsLater(GetTickCount(), dwLastProgress, SEND_STALL_TIMEOUT)) return SEND_ERROR_STALLED;
        Poll.revents = 0;
        if (::poll(&Poll, 1, SEND_POLL_SLICE) < 0 && errno != EINTR) return errno;
    }
    return 0;
}

// ---- test seam ----------------------------------------------------------------------------------

bool CSocketCore::Adopt(int nDescriptor) {
    std::lock_guard<std::mutex> lock(m_StateMutex);
    if (nDescriptor < 0 || m_bDestroyed || m_pLink || m_cbStatus.load() != SOCKET_STATUS_IDLE) return false;
    WORD wGeneration = static_cast<WORD>(m_wGeneration.load() + 1);
    if (wGeneration == 0) wGeneration = 1;
    m_wGeneration.store(wGeneration);
    m_wAdoptedGeneration = wGeneration;
    m_pLink = std::make_shared<CSocketLink>(nDescriptor, wGeneration);
    const DWORD dwNow = GetTickCount();
    m_dwLastSendTick.store(dwNow);
    m_dwLastRecvTick.store(dwNow);
    m_cbDetectCount.store(0);
    m_cbStatus.store(SOCKET_STATUS_CONNECT);
    m_pAdoptedBuffer.reset(new BYTE[SOCKET_RECV_BUFFER]);
    m_dwAdoptedBuffered = 0;
    return true;
}

bool CSocketCore::Receive(const BYTE* pcbData, std::size_t nSize) {
    std::shared_ptr<CSocketLink> pLink = CurrentLink(m_wAdoptedGeneration);
    if (!pLink || !m_pAdoptedBuffer) return false;
    // In pieces no larger than one read could bring: the buffer never holds more than that.
    while (nSize > 0) {
        const std::size_t nPiece = std::min<std::size_t>(nSize, SOCKET_RECV_BUFFER - m_dwAdoptedBuffered);
        std::memcpy(m_pAdoptedBuffer.get() + m_dwAdoptedBuffered, pcbData, nPiece);
        m_dwAdoptedBuffered += static_cast<DWORD>(nPiece);
        pcbData += nPiece;
        nSize -= nPiece;
        if (!TakePackets(*pLink, m_wAdoptedGeneration, m_pAdoptedBuffer.get(), m_dwAdoptedBuffered))
            return false;
    }
    return IsGeneration(m_wAdoptedGeneration);
}

}  // namespace tcpsocket_detail

using tcpsocket_detail::CSocketCore;

CTCPSocket::CTCPSocket() : m_pCore(std::make_shared<CSocketCore>()) {}

CTCPSocket::~CTCPSocket() {
    std::shared_ptr<CSocketCore> pCore = m_pCore;
    pCore->Destroy();
}

void* CTCPSocket::QueryInterface(REFGUID Guid, DWORD dwQueryVer) {
    QUERYINTERFACE(ITCPSocket, Guid, dwQueryVer);
    QUERYINTERFACE_IUNKNOWNEX(ITCPSocket, Guid, dwQueryVer);
    return nullptr;
}

void CTCPSocket::SetSocketID(WORD wSocketID) {
    m_pCore->SetSocketID(wSocketID);
}

bool CTCPSocket::SetTCPSocketSink(IUnknownEx* pIUnknownEx) {
    ITCPSocketSink* pSink = nullptr;
    if (pIUnknownEx != nullptr)
        pSink =
            static_cast<ITCPSocketSink*>(pIUnknownEx->QueryInterface(IID_ITCPSocketSink, VER_ITCPSocketSink));
    m_pCore->SetSink(pSink);
    return pSink != nullptr;
}

BYTE CTCPSocket::GetSocketStatus() {
    return m_pCore->GetStatus();
}

DWORD CTCPSocket::GetLastSendTick() {
    return m_pCore->GetLastSendTick();
}

DWORD CTCPSocket::GetLastRecvTick() {
    return m_pCore->GetLastRecvTick();
}

LONG CTCPSocket::GetSocketDelay() {
    return m_pCore->GetSocketDelay();
}

bool CTCPSocket::SetProxyServerInfo(BYTE cbProxyType, const tagProxyServer& ProxyServer) {
    m_cbProxyType = cbProxyType;
    m_ProxyServer = ProxyServer;
    return true;
}

// The face may be destroyed by the sink during these calls; the local reference keeps the core.
void CTCPSocket::CloseSocket(bool bNotify) {
    std::shared_ptr<CSocketCore> pCore = m_pCore;
    pCore->CloseSocket(bNotify);
}

BYTE CTCPSocket::Connect(DWORD dwServerIP, WORD wPort) {
    if (dwServerIP == 0xFFFFFFFF || wPort == 0) return CONNECT_BAD_ARGUMENT;
    char szAddress[16];
    std::snprintf(szAddress, sizeof(szAddress), "%u.%u.%u.%u", dwServerIP & 0xFF, (dwServerIP >> 8) & 0xFF,
                  (dwServerIP >> 16) & 0xFF, (dwServerIP >> 24) & 0xFF);
    return Connect(szAddress, wPort);
}

BYTE CTCPSocket::Connect(const char* pszServerIP, WORD wPort) {
    return m_pCore->Connect(pszServerIP, wPort);
}

bool CTCPSocket::AdoptForTesting(int nDescriptor) {
    return m_pCore->Adopt(nDescriptor);
}

bool CTCPSocket::ReceiveForTesting(const void* pData, std::size_t nSize) {
    std::shared_ptr<CSocketCore> pCore = m_pCore;
    return pCore->Receive(static_cast<const BYTE*>(pData), nSize);
}

WORD CTCPSocket::SendData(WORD wMainCmdID, WORD wSubCmdID) {
    std::shared_ptr<CSocketCore> pCore = m_pCore;
    return pCore->Send(DK_NORMAL, wMainCmdID, wSubCmdID, nullptr, 0);
}

WORD CTCPSocket::SendData(WORD wMainCmdID, WORD wSubCmdID, const void* pData, WORD wDataSize) {
    std::shared_ptr<CSocketCore> pCore = m_pCore;
    return pCore->Send(DK_NORMAL, wMainCmdID, wSubCmdID, pData, wDataSize);
}

WORD CTCPSocket::SendDataStream(WORD wMainCmdID, WORD wSubCmdID, const void* pData, WORD wDataSize) {
    std::shared_ptr<CSocketCore> pCore = m_pCore;
    return pCore->Send(DK_STREAM, wMainCmdID, wSubCmdID, pData, wDataSize);
}

void* CreateTCPSocket(REFGUID Guid, DWORD dwInterfaceVer) {
    return CreateInterfaceObject<CTCPSocket>(Guid, dwInterfaceVer);
}

namespace {

int FormatConnectError(INT nErrorCode, char* pszBuffer, std::size_t nSize) {
    switch (nErrorCode) {
        case 0:
            return std::snprintf(pszBuffer, nSize, "The operation of the implementation success");
        case 10049:
            return std::snprintf(
                pszBuffer, nSize,
                "The target server address format is incorrect, please try again after checking");
        case 10060:
            return std::snprintf(
                pszBuffer, nSize,
                "Connection timed out, may be the target server does not exist or the address of "
                "the server is not in the correct format");
        case 10061:
            return std::snprintf(pszBuffer, nSize, "The target server is busy or not start");
        case 10065:
            return std::snprintf(
                pszBuffer, nSize,
                "Network connection failed, please check whether it has successfully dial and "
                "connect to the Internet");
        default:
            return std::snprintf(
                pszBuffer, nSize,
                "Connection error number: %d, detailed error information please refer to the help "
                "manual operation",
                nErrorCode);
    }
}

}  // namespace

char* GetConnectError(INT nErrorCode, char* pszBuffer, WORD wBufferSize) {
    if (pszBuffer == nullptr || wBufferSize == 0) return pszBuffer;
    FormatConnectError(nErrorCode, pszBuffer, wBufferSize);
    return pszBuffer;
}

TCHAR* GetConnectError(INT nErrorCode, TCHAR* pszBuffer, WORD wBufferSize) {
    if (pszBuffer == nullptr || wBufferSize == 0) return pszBuffer;
    char szText[256];
    FormatConnectError(nErrorCode, szText, sizeof(szText));
    WORD i = 0;
    for (; i + 1 < wBufferSize && szText[i] != '\0'; ++i)
        pszBuffer[i] = static_cast<TCHAR>(szText[i]);
    pszBuffer[i] = 0;
    return pszBuffer;
}

void initAndroidEnv(void* pJavaVM) {
    void* pExpected = nullptr;
    g_pJavaVM.compare_exchange_strong(pExpected, pJavaVM);
}
