// Test support for the plaza services: a scripted log-on server on the backend endpoint (real
// loopback TCP), a recorder of what the client's sinks hear, a capture of log lines, and builders
// of the server's records.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backend/net/ServerEndpoint.h"
#include "kernel/KernelTypes.h"
#include "kernel/LvLog.h"

namespace plazatest {

using namespace std::chrono_literals;
using Bytes = std::vector<BYTE>;

// Waits on a condition variable for something a worker thread reports; never sleeps blindly.
template <typename T>
class WaitQueue {
public:
    void Push(T item) {
        {
            std::lock_guard lock(m_mutex);
            m_items.push_back(std::move(item));
        }
        m_cv.notify_all();
    }
    // The first item that matches, removed; none when nothing matched before the deadline.
    std::optional<T> Next(const std::function<bool(const T&)>& match,
                          std::chrono::milliseconds timeout = 5s) {
        std::unique_lock lock(m_mutex);
        std::optional<T> found;
        m_cv.wait_for(lock, timeout, [&] {
            for (auto it = m_items.begin(); it != m_items.end(); ++it) {
                if (match(*it)) {
                    found = std::move(*it);
                    m_items.erase(it);
                    return true;
                }
            }
            return false;
        });
        return found;
    }
    std::vector<T> Snapshot() {
        std::lock_guard lock(m_mutex);
        return {m_items.begin(), m_items.end()};
    }
    void Clear() {
        std::lock_guard lock(m_mutex);
        m_items.clear();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<T> m_items;
};

// What the scripted server saw.
struct ServerEvent {
    enum Kind { Accept, Packet, Close } kind;
    backend::ConnectionId id = 0;
    WORD main = 0, sub = 0;
    Bytes data;
};

// A log-on server whose replies the test writes: every event is queued for the test thread, and an
// optional handler answers packets on the endpoint's io thread.
class ScriptedServer {
public:
    using Handler =
        std::function<void(backend::CServerEndpoint&, backend::ConnectionId, WORD, WORD, const Bytes&)>;

    ScriptedServer() {
        backend::CServerEndpoint::Handlers handlers;
        handlers.onAccept = [this](backend::ConnectionId id) { m_events.Push({ServerEvent::Accept, id}); };
        handlers.onPacket = [this](backend::ConnectionId id, WORD main, WORD sub,
                                   std::span<const BYTE> data) {
            Bytes bytes(data.begin(), data.end());
            Handler handler;
            {
                std::lock_guard lock(m_handlerMutex);
                handler = m_handler;
            }
            if (handler) handler(*m_pEndpoint, id, main, sub, bytes);
            m_events.Push({ServerEvent::Packet, id, main, sub, bytes});
        };
        handlers.onClose = [this](backend::ConnectionId id, backend::CloseCause, const std::string&) {
            m_events.Push({ServerEvent::Close, id});
        };
        m_pEndpoint = std::make_unique<backend::CServerEndpoint>(std::move(handlers));
        m_bStarted = m_pEndpoint->Start(0);
    }
    ~ScriptedServer() { m_pEndpoint->Stop(); }

    bool Started() const { return m_bStarted; }
    WORD Port() const { return m_pEndpoint->GetPort(); }
    backend::CServerEndpoint& Endpoint() { return *m_pEndpoint; }
    void SetHandler(Handler handler) {
        std::lock_guard lock(m_handlerMutex);
        m_handler = std::move(handler);
    }

    std::optional<ServerEvent> NextPacket(WORD main, WORD sub, std::chrono::milliseconds timeout = 5s) {
        return m_events.Next(
            [&](const ServerEvent& e) {
                return e.kind == ServerEvent::Packet && e.main == main && e.sub == sub;
            },
            timeout);
    }
    // The next packet that is not a kernel command.
    std::optional<ServerEvent> NextRequest(std::chrono::milliseconds timeout = 5s) {
        return m_events.Next(
            [](const ServerEvent& e) { return e.kind == ServerEvent::Packet && e.main != 0; }, timeout);
    }
    std::optional<ServerEvent> NextAccept() {
        return m_events.Next([](const ServerEvent& e) { return e.kind == ServerEvent::Accept; });
    }
    bool WaitClosed(backend::ConnectionId id, std::chrono::milliseconds timeout = 5s) {
        return m_events
            .Next([&](const ServerEvent& e) { return e.kind == ServerEvent::Close && e.id == id; }, timeout)
            .has_value();
    }
    std::vector<ServerEvent> Seen() { return m_events.Snapshot(); }

private:
    std::unique_ptr<backend::CServerEndpoint> m_pEndpoint;
    bool m_bStarted = false;
    std::mutex m_handlerMutex;
    Handler m_handler;
    WaitQueue<ServerEvent> m_events;
};

// One call a sink received: its name and what came with it, flattened for comparison.
struct SinkCall {
    std::string name;
    std::vector<long long> numbers;
    std::string text;      // UTF-8 or code page text as passed
    std::u16string wide;   // 16-bit text as passed
    std::u16string wide2;  // second 16-bit text
    Bytes data;
};

class SinkRecorder {
public:
    void Push(SinkCall call) { m_calls.Push(std::move(call)); }
    std::optional<SinkCall> Next(const std::string& name, std::chrono::milliseconds timeout = 5s) {
        return m_calls.Next([&](const SinkCall& c) { return c.name == name; }, timeout);
    }
    bool Heard(const std::string& name) {
        for (const SinkCall& c : m_calls.Snapshot())
            if (c.name == name) return true;
        return false;
    }
    void Clear() { m_calls.Clear(); }

private:
    WaitQueue<SinkCall> m_calls;
};

// Collects log lines for the life of the object (and keeps them off stderr).
class LogCapture {
public:
    LogCapture() {
        m_previous = lvlog::SetLineHook([this](std::string_view line) {
            m_lines.Push(std::string(line));
            return false;
        });
    }
    ~LogCapture() { lvlog::SetLineHook(m_previous); }
    bool WaitFor(const std::string& line, std::chrono::milliseconds timeout = 5s) {
        return m_lines.Next([&](const std::string& l) { return l == line; }, timeout).has_value();
    }
    bool Has(const std::string& line) {
        for (const std::string& l : m_lines.Snapshot())
            if (l == line) return true;
        return false;
    }

private:
    lvlog::LineHook m_previous;
    WaitQueue<std::string> m_lines;
};

// Little-endian record writer.
class RecordWriter {
public:
    explicit RecordWriter(std::size_t size = 0) : m_bytes(size, 0) {}
    template <typename T>
    RecordWriter& At(std::size_t offset, T value) {
        if (m_bytes.size() < offset + sizeof(T)) m_bytes.resize(offset + sizeof(T));
        std::memcpy(m_bytes.data() + offset, &value, sizeof(T));
        return *this;
    }
    RecordWriter& Wide(std::size_t offset, std::u16string_view text) {
        for (std::size_t i = 0; i < text.size(); ++i)
            At<WORD>(offset + 2 * i, text[i]);
        return *this;
    }
    RecordWriter& Narrow(std::size_t offset, std::string_view text) {
        if (m_bytes.size() < offset + text.size()) m_bytes.resize(offset + text.size());
        std::memcpy(m_bytes.data() + offset, text.data(), text.size());
        return *this;
    }
    template <typename T>
    RecordWriter& Append(T value) {
        return At(m_bytes.size(), value);
    }
    RecordWriter& AppendBytes(const Bytes& bytes) {
        m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
        return *this;
    }
    // A describe block: u16 size, u16 kind, data.
    RecordWriter& Block(WORD kind, const Bytes& data) {
        Append<WORD>(static_cast<WORD>(data.size()));
        Append<WORD>(kind);
        return AppendBytes(data);
    }
    const Bytes& bytes() const { return m_bytes; }
    operator const Bytes&() const { return m_bytes; }

private:
    Bytes m_bytes;
};

inline Bytes WideBytes(std::u16string_view text, bool bTerminate = true) {
    RecordWriter w;
    w.Wide(0, text);
    if (bTerminate) w.Append<WORD>(0);
    return w.bytes();
}

template <typename T>
Bytes ValueBytes(T value) {
    return RecordWriter().At(0, value).bytes();
}

// The fixed 159-byte part of a log-on success reply.
inline RecordWriter SuccessFixedPart(DWORD dwUserID, std::u16string_view account, std::u16string_view nick) {
    RecordWriter w(159);
    w.At<WORD>(0, 0x1111)
        .At<WORD>(2, 1)
        .At<BYTE>(4, 1)
        .At<DWORD>(5, dwUserID)
        .At<DWORD>(9, 9009)
        .At<DWORD>(13, 1313)
        .At<DWORD>(17, 1717)
        .At<SCORE>(21, -5000000000LL)
        .Wide(29, account)
        .Wide(93, nick)
        .At<WORD>(157, 77);
    return w;
}

}  // namespace plazatest
