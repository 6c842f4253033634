// Shared pieces of the socket and mission manager tests: a sink that records events, a loopback
// server on the backend endpoint that records what it receives, a listener that never completes a
// connection, and a capture of log lines. Every wait has a deadline; nothing sleeps to assert.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "backend/net/ServerEndpoint.h"
#include "kernel/LvLog.h"
#include "kernel/PacketCipher.h"
#include "kernel/TCPSocket.h"

namespace sockettest {

using namespace std::chrono_literals;

// Generous: sanitizer builds on a loaded machine run late, never early.
constexpr auto kWaitLimit = 10s;

inline std::vector<BYTE> Bytes(std::string_view text) {
    return std::vector<BYTE>(text.begin(), text.end());
}

// The worker threads need the host VM handle; the desktop takes any non-null value.
inline void InitHostEnvironment() {
    static int s_nDummyVM = 0;
    initAndroidEnv(&s_nDummyVM);
}

struct SocketEvent {
    enum Kind { Link, Shut, Read } kind;
    INT nValue = 0;  // link error code or shut reason
    WORD wMainCmdID = 0;
    WORD wSubCmdID = 0;
    std::vector<BYTE> data;
};

// Records every event. Optional hooks run inside the callbacks, on the socket's thread, so tests
// can act from there. An event is recorded after its hook has run, as the callback's last touch of
// the sink: once a test has seen it, the sink may go away.
class RecordingSink : public ITCPSocketSink {
public:
    std::function<void(INT)> onLink;
    std::function<void(BYTE)> onShut;
    std::function<bool(const SocketEvent&)> onRead;  // its answer is the callback's

    void Release() override {}
    void* QueryInterface(REFGUID Guid, DWORD dwQueryVer) override {
        QUERYINTERFACE(ITCPSocketSink, Guid, dwQueryVer);
        QUERYINTERFACE_IUNKNOWNEX(ITCPSocketSink, Guid, dwQueryVer);
        return nullptr;
    }
    bool OnEventTCPSocketLink(WORD, INT nErrorCode) override {
        if (onLink) onLink(nErrorCode);
        Record({SocketEvent::Link, nErrorCode});
        return true;
    }
    bool OnEventTCPSocketShut(WORD, BYTE cbShutReason) override {
        if (onShut) onShut(cbShutReason);
        Record({SocketEvent::Shut, cbShutReason});
        return true;
    }
    bool OnEventTCPSocketRead(WORD, TCP_Command Command, void* pData, WORD wDataSize) override {
        const BYTE* pcb = static_cast<const BYTE*>(pData);
        SocketEvent event{SocketEvent::Read, 0, Command.wMainCmdID, Command.wSubCmdID,
                          std::vector<BYTE>(pcb, pcb + wDataSize)};
        bool bResult = onRead ? onRead(event) : true;
        Record(std::move(event));
        return bResult;
    }

    std::vector<SocketEvent> Events() {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Events;
    }
    std::size_t Count(SocketEvent::Kind kind) {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return CountLocked(kind);
    }
    std::vector<SocketEvent> Of(SocketEvent::Kind kind) {
        std::vector<SocketEvent> result;
        for (auto& event : Events())
            if (event.kind == kind) result.push_back(event);
        return result;
    }
    // Waits until at least n events of the kind were recorded.
    bool WaitCount(SocketEvent::Kind kind, std::size_t n, std::chrono::milliseconds limit = kWaitLimit) {
        std::unique_lock<std::mutex> lock(m_Mutex);
        return m_Changed.wait_for(lock, limit, [&] { return CountLocked(kind) >= n; });
    }
    // The first link event's code, once it came.
    std::optional<INT> WaitLink(std::chrono::milliseconds limit = kWaitLimit) {
        if (!WaitCount(SocketEvent::Link, 1, limit)) return std::nullopt;
        return Of(SocketEvent::Link).front().nValue;
    }
    std::optional<INT> WaitShut(std::chrono::milliseconds limit = kWaitLimit) {
        if (!WaitCount(SocketEvent::Shut, 1, limit)) return std::nullopt;
        return Of(SocketEvent::Shut).front().nValue;
    }

private:
    void Record(SocketEvent event) {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Events.push_back(std::move(event));
        m_Changed.notify_all();
    }
    std::size_t CountLocked(SocketEvent::Kind kind) const {
        std::size_t n = 0;
        for (const auto& event : m_Events)
            n += event.kind == kind ? 1 : 0;
        return n;
    }

    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    std::vector<SocketEvent> m_Events;
};

struct ServerPacket {
    backend::ConnectionId id;
    WORD wMainCmdID;
    WORD wSubCmdID;
    std::vector<BYTE> data;
};

struct ServerClose {
    backend::ConnectionId id;
    backend::CloseCause cause;
    std::string text;
};

// A loopback server on the backend endpoint that records accepts, packets and closes.
class TestServer {
public:
    // Runs on the endpoint's io thread for every packet, after it was recorded.
    using PacketHook = std::function<void(backend::CServerEndpoint&, const ServerPacket&)>;

    explicit TestServer(PacketHook hook = {})
        : m_Hook(std::move(hook)),
          m_Endpoint(backend::CServerEndpoint::Handlers{
              [this](backend::ConnectionId id) {
                  std::lock_guard<std::mutex> lock(m_Mutex);
                  m_Accepted.push_back(id);
                  m_Changed.notify_all();
              },
              [this](backend::ConnectionId id, WORD wMain, WORD wSub, std::span<const BYTE> data) {
                  ServerPacket packet{id, wMain, wSub, std::vector<BYTE>(data.begin(), data.end())};
                  {
                      std::lock_guard<std::mutex> lock(m_Mutex);
                      m_Packets.push_back(packet);
                  }
                  m_Changed.notify_all();
                  if (m_Hook) m_Hook(m_Endpoint, packet);
              },
              [this](backend::ConnectionId id, backend::CloseCause cause, const std::string& text) {
                  std::lock_guard<std::mutex> lock(m_Mutex);
                  m_Closed.push_back({id, cause, text});
                  m_Changed.notify_all();
              }}) {
        m_bStarted = m_Endpoint.Start(0);
    }
    ~TestServer() { m_Endpoint.Stop(); }

    bool Started() const { return m_bStarted; }
    WORD Port() const { return m_Endpoint.GetPort(); }
    backend::CServerEndpoint& Endpoint() { return m_Endpoint; }

    // The nth accepted connection (0-based), once it is there.
    std::optional<backend::ConnectionId> WaitAccept(std::size_t n = 0) {
        std::unique_lock<std::mutex> lock(m_Mutex);
        if (!m_Changed.wait_for(lock, kWaitLimit, [&] { return m_Accepted.size() > n; })) return std::nullopt;
        return m_Accepted[n];
    }
    std::size_t AcceptCount() {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Accepted.size();
    }
    // Waits until `n` packets matching the filter arrived; answers them all.
    std::vector<ServerPacket> WaitPackets(std::function<bool(const ServerPacket&)> filter, std::size_t n,
                                          std::chrono::milliseconds limit = kWaitLimit) {
        std::unique_lock<std::mutex> lock(m_Mutex);
        auto matching = [&] {
            std::vector<ServerPacket> result;
            for (const auto& packet : m_Packets)
                if (!filter || filter(packet)) result.push_back(packet);
            return result;
        };
        m_Changed.wait_for(lock, limit, [&] { return matching().size() >= n; });
        return matching();
    }
    std::vector<ServerPacket> WaitCommand(WORD wMain, WORD wSub, std::size_t n = 1,
                                          std::chrono::milliseconds limit = kWaitLimit) {
        return WaitPackets(
            [=](const ServerPacket& p) { return p.wMainCmdID == wMain && p.wSubCmdID == wSub; }, n, limit);
    }
    std::optional<ServerClose> WaitClose(backend::ConnectionId id,
                                         std::chrono::milliseconds limit = kWaitLimit) {
        std::unique_lock<std::mutex> lock(m_Mutex);
        std::optional<ServerClose> found;
        m_Changed.wait_for(lock, limit, [&] {
            for (const auto& close : m_Closed)
                if (close.id == id) found = close;
            return found.has_value();
        });
        return found;
    }

private:
    PacketHook m_Hook;
    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    std::vector<backend::ConnectionId> m_Accepted;
    std::vector<ServerPacket> m_Packets;
    std::vector<ServerClose> m_Closed;
    backend::CServerEndpoint m_Endpoint;
    bool m_bStarted = false;
};

// A loopback port whose accept queue is full, so a connect to it never completes (its SYNs are
// dropped): the socket stays in "connecting" for as long as a test needs.
class BlackholeListener {
public:
    BlackholeListener() {
        m_nListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(m_nListen, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) return;
        if (::listen(m_nListen, 0) != 0) return;
        socklen_t nLength = sizeof(address);
        ::getsockname(m_nListen, reinterpret_cast<sockaddr*>(&address), &nLength);
        m_wPort = ntohs(address.sin_port);
        // Fill the queue until a connect no longer completes.
        for (int i = 0; i < 8; ++i) {
            int nFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            ::connect(nFd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
            m_Fillers.push_back(nFd);
            pollfd poll{nFd, POLLOUT, 0};
            if (::poll(&poll, 1, 300) == 0) {
                m_bReady = true;
                break;
            }
        }
    }
    ~BlackholeListener() {
        for (int nFd : m_Fillers)
            ::close(nFd);
        if (m_nListen >= 0) ::close(m_nListen);
    }
    BlackholeListener(const BlackholeListener&) = delete;
    BlackholeListener& operator=(const BlackholeListener&) = delete;

    bool Ready() const { return m_bReady; }
    WORD Port() const { return m_wPort; }

private:
    int m_nListen = -1;
    WORD m_wPort = 0;
    bool m_bReady = false;
    std::vector<int> m_Fillers;
};

// A loopback listener that never accepts: the kernel completes the handshake, but nobody ever
// reads, so a client's writes block once the buffers are full. Closing it resets the connection.
class StalledListener {
public:
    StalledListener() {
        m_nListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(m_nListen, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) return;
        if (::listen(m_nListen, 4) != 0) return;
        socklen_t nLength = sizeof(address);
        ::getsockname(m_nListen, reinterpret_cast<sockaddr*>(&address), &nLength);
        m_wPort = ntohs(address.sin_port);
    }
    ~StalledListener() { Close(); }
    StalledListener(const StalledListener&) = delete;
    StalledListener& operator=(const StalledListener&) = delete;

    WORD Port() const { return m_wPort; }
    void Close() {
        if (m_nListen >= 0) ::close(m_nListen);
        m_nListen = -1;
    }

private:
    int m_nListen = -1;
    WORD m_wPort = 0;
};

// A loopback peer that speaks the packet format from a plain socket, so that it can do what the
// backend endpoint never does: stop reading. It accepts one connection, learns the key from the
// client's first packet, writes the packets it was given (in one go, from its own thread), and
// from then on reads nothing. Its receive buffer is small, so the client's writes soon block.
// Close() resets the connection, which also ends a write of its own that the client left stuck.
class StubbornPeer {
public:
    explicit StubbornPeer(std::vector<backend::OutPacket> packets) : m_Packets(std::move(packets)) {
        m_nListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int nSize = 4096;
        ::setsockopt(m_nListen, SOL_SOCKET, SO_RCVBUF, &nSize, sizeof(nSize));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(m_nListen, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) return;
        if (::listen(m_nListen, 1) != 0) return;
        socklen_t nLength = sizeof(address);
        ::getsockname(m_nListen, reinterpret_cast<sockaddr*>(&address), &nLength);
        m_wPort = ntohs(address.sin_port);
        m_Thread = std::thread([this] { Serve(); });
    }
    ~StubbornPeer() { Close(); }
    StubbornPeer(const StubbornPeer&) = delete;
    StubbornPeer& operator=(const StubbornPeer&) = delete;

    WORD Port() const { return m_wPort; }
    // True once the client's first packet was read and the packets were handed to the system.
    bool WaitStopped(std::chrono::milliseconds limit = kWaitLimit) {
        std::unique_lock<std::mutex> lock(m_Mutex);
        return m_Changed.wait_for(lock, limit, [&] { return m_bStopped; });
    }
    void Close() {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_bClosing = true;
            if (m_nConnection >= 0) {
                linger reset{1, 0};
                ::setsockopt(m_nConnection, SOL_SOCKET, SO_LINGER, &reset, sizeof(reset));
                ::shutdown(m_nConnection, SHUT_RDWR);
            }
            if (m_nListen >= 0) ::shutdown(m_nListen, SHUT_RDWR);
        }
        if (m_Thread.joinable()) m_Thread.join();
        if (m_nConnection >= 0) ::close(m_nConnection);
        if (m_nListen >= 0) ::close(m_nListen);
        m_nConnection = m_nListen = -1;
    }

private:
    bool ReadExactly(BYTE* pcb, std::size_t n) {
        while (n > 0) {
            ssize_t nRead = ::recv(m_nConnection, pcb, n, 0);
            if (nRead <= 0) return false;
            pcb += nRead;
            n -= static_cast<std::size_t>(nRead);
        }
        return true;
    }
    void Serve() {
        int nConnection = ::accept4(m_nListen, nullptr, nullptr, SOCK_CLOEXEC);
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            if (m_bClosing) {
                if (nConnection >= 0) ::close(nConnection);
                return;
            }
            m_nConnection = nConnection;
        }
        if (nConnection < 0) return;
        // The client's first packet carries the key.
        BYTE cbPacket[SOCKET_TCP_BUFFER];
        if (!ReadExactly(cbPacket, sizeof(TCP_Prefix))) return;
        const WORD wSize = static_cast<WORD>(cbPacket[2] | cbPacket[3] << 8);
        if (wSize < sizeof(TCP_Head) || wSize > sizeof(cbPacket)) return;
        if (!ReadExactly(cbPacket + sizeof(TCP_Prefix), wSize - sizeof(TCP_Prefix))) return;
        try {
            m_Cipher.CrevasseBuffer(cbPacket, wSize);
        } catch (const std::exception&) {
            return;
        }
        std::vector<BYTE> stream;
        for (const auto& packet : m_Packets) {
            BYTE cbOut[SOCKET_TCP_BUFFER];
            std::memset(cbOut, 0, sizeof(cbOut));
            cbOut[4] = static_cast<BYTE>(packet.wMainCmdID);
            cbOut[5] = static_cast<BYTE>(packet.wMainCmdID >> 8);
            cbOut[6] = static_cast<BYTE>(packet.wSubCmdID);
            cbOut[7] = static_cast<BYTE>(packet.wSubCmdID >> 8);
            std::memcpy(cbOut + sizeof(TCP_Head), packet.data.data(), packet.data.size());
            const WORD wOut =
                m_Cipher.EncryptBuffer(cbOut, static_cast<WORD>(sizeof(TCP_Head) + packet.data.size()),
                                       sizeof(cbOut), packet.cbDataKind);
            stream.insert(stream.end(), cbOut, cbOut + wOut);
        }
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_bStopped = true;
        }
        m_Changed.notify_all();
        // May block for as long as the client does not read; Close() ends it.
        for (std::size_t nDone = 0; nDone < stream.size();) {
            ssize_t nSent = ::send(nConnection, stream.data() + nDone, stream.size() - nDone, MSG_NOSIGNAL);
            if (nSent <= 0) break;
            nDone += static_cast<std::size_t>(nSent);
        }
    }

    std::vector<backend::OutPacket> m_Packets;
    CPacketCipher m_Cipher{CipherRole::Server};
    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    bool m_bStopped = false;  // guarded by m_Mutex
    bool m_bClosing = false;  // guarded by m_Mutex
    int m_nListen = -1;
    int m_nConnection = -1;  // set under m_Mutex by the peer's thread
    WORD m_wPort = 0;
    std::thread m_Thread;
};

// A loopback port with nobody listening (connects are refused).
inline WORD RefusedPort() {
    int nFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(nFd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t nLength = sizeof(address);
    ::getsockname(nFd, reinterpret_cast<sockaddr*>(&address), &nLength);
    ::close(nFd);
    return ntohs(address.sin_port);
}

// Collects log lines while alive.
class LogCapture {
public:
    LogCapture() {
        m_Previous = lvlog::SetLineHook([this](std::string_view line) {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Lines.emplace_back(line);
            return true;
        });
    }
    ~LogCapture() { lvlog::SetLineHook(std::move(m_Previous)); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    bool Contains(std::string_view text) {
        std::lock_guard<std::mutex> lock(m_Mutex);
        for (const auto& line : m_Lines)
            if (line == text) return true;
        return false;
    }
    std::size_t CountStartingWith(std::string_view prefix) {
        std::lock_guard<std::mutex> lock(m_Mutex);
        std::size_t n = 0;
        for (const auto& line : m_Lines)
            n += line.starts_with(prefix) ? 1 : 0;
        return n;
    }

private:
    lvlog::LineHook m_Previous;
    std::mutex m_Mutex;
    std::vector<std::string> m_Lines;
};

// A socket made through the factory, released at the end of its scope (unless taken).
class SocketHandle {
public:
    SocketHandle() : m_pSocket(static_cast<ITCPSocket*>(CreateTCPSocket(IID_ITCPSocket, VER_ITCPSocket))) {}
    ~SocketHandle() { Reset(); }
    SocketHandle(const SocketHandle&) = delete;
    SocketHandle& operator=(const SocketHandle&) = delete;

    ITCPSocket* operator->() const { return m_pSocket; }
    ITCPSocket* Get() const { return m_pSocket; }
    ITCPSocket* Take() {
        ITCPSocket* p = m_pSocket;
        m_pSocket = nullptr;
        return p;
    }
    void Reset() {
        if (m_pSocket != nullptr) m_pSocket->Release();
        m_pSocket = nullptr;
    }

private:
    ITCPSocket* m_pSocket;
};

}  // namespace sockettest
