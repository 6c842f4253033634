// One io thread owns every connection's state; public operations are dispatched onto it.
#include "backend/net/ServerEndpoint.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <exception>
#include <map>
#include <thread>
#include <utility>

#include <asio.hpp>

#include "kernel/LvLog.h"

namespace backend {

namespace {

using asio::ip::tcp;

// Large enough for several whole packets; a read never needs more than one packet's room.
constexpr std::size_t kReceiveBuffer = 81920;

WORD LoadLE16(const BYTE* p) {
    return static_cast<WORD>(p[0] | (p[1] << 8));
}

void StoreLE16(BYTE* p, WORD v) {
    p[0] = static_cast<BYTE>(v);
    p[1] = static_cast<BYTE>(v >> 8);
}

}  // namespace

struct CServerEndpoint::Impl {
    struct Connection;
    using ConnectionPtr = std::shared_ptr<Connection>;

    Handlers handlers;
    asio::io_context io;
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work;
    tcp::acceptor acceptor{io};
    std::thread thread;
    std::map<ConnectionId, ConnectionPtr> connections;  // io thread only
    Misbehaviour defaultMisbehaviour;                   // io thread only
    ConnectionId nextId = 0;                            // io thread only

    explicit Impl(Handlers h) : handlers(std::move(h)) {}

    // Runs fn on the io thread with the connection, or logs that it is gone.
    template <typename Fn>
    void WithConnection(ConnectionId id, const char* what, Fn fn) {
        asio::dispatch(io, [this, id, what, fn = std::move(fn)]() mutable {
            auto it = connections.find(id);
            if (it == connections.end()) {
                LvLog("server: %s on connection %u dropped, no such connection", what, id);
                return;
            }
            fn(*it->second);
        });
    }

    void Accept();
    void CloseAll();
};

struct CServerEndpoint::Impl::Connection : std::enable_shared_from_this<Connection> {
    Impl& owner;
    ConnectionId id;
    tcp::socket socket;
    asio::steady_timer gapTimer;
    CPacketCipher cipher{CipherRole::Server};
    Misbehaviour misbehaviour;

    std::vector<BYTE> input = std::vector<BYTE>(kReceiveBuffer);
    std::size_t inputUsed = 0;
    DWORD dwReceived = 0;

    std::deque<std::vector<BYTE>> output;  // each entry is one write, unless cut
    std::size_t frontOffset = 0;           // bytes of output.front() already written
    std::size_t streamPos = 0;             // bytes written on this connection so far
    bool bBusy = false;                    // a write or a gap is in progress
    bool bClosing = false;                 // close once the output is drained
    bool bClosed = false;

    Connection(Impl& o, ConnectionId i, tcp::socket s)
        : owner(o), id(i), socket(std::move(s)), gapTimer(o.io), misbehaviour(o.defaultMisbehaviour) {}

    void StartRead() {
        auto self = shared_from_this();
        socket.async_read_some(asio::buffer(input.data() + inputUsed, input.size() - inputUsed),
                               [self](const asio::error_code& ec, std::size_t n) { self->OnRead(ec, n); });
    }

    void OnRead(const asio::error_code& ec, std::size_t n) {
        if (bClosed) return;
        if (ec) {
            CloseNow(CloseCause::PeerClosed, ec == asio::error::eof ? "closed by peer" : ec.message());
            return;
        }
        inputUsed += n;
        auto self = shared_from_this();  // a handler may close (and unregister) this connection
        std::size_t pos = 0;
        while (!bClosed && !bClosing && inputUsed - pos >= sizeof(TCP_Prefix)) {
            const BYTE* pcbPacket = input.data() + pos;
            TCP_Prefix prefix{pcbPacket[0], pcbPacket[1], LoadLE16(pcbPacket + 2)};
            const char* pszError = PacketPrefixError(prefix);
            // The first packet also carries the key.
            if (pszError == nullptr && cipher.GetRecvPacketCount() == 0 &&
                prefix.wPacketSize < sizeof(TCP_Head) + SOCKET_TCP_KEY_SIZE)
                pszError = PACKET_ERROR_TOO_SMALL;
            if (pszError != nullptr) {
                Refuse(pszError);
                return;
            }
            if (inputUsed - pos < prefix.wPacketSize) break;

            std::array<BYTE, SOCKET_TCP_BUFFER> packet;
            std::memcpy(packet.data(), pcbPacket, prefix.wPacketSize);
            pos += prefix.wPacketSize;
            WORD wSize = 0;
            try {
                wSize = cipher.CrevasseBuffer(packet.data(), prefix.wPacketSize);
            } catch (const CKernelError& e) {
                Refuse(e.what());
                return;
            }
            ++dwReceived;
            const WORD wMain = LoadLE16(packet.data() + 4);
            const WORD wSub = LoadLE16(packet.data() + 6);
            std::span<const BYTE> data(packet.data() + sizeof(TCP_Head), wSize - sizeof(TCP_Head));
            if (wMain == MDM_KN_COMMAND && wSub == SUB_KN_PROBE_SOCKET)
                SendPacket(wMain, wSub, data, DK_NORMAL);
            if (owner.handlers.onPacket) owner.handlers.onPacket(id, wMain, wSub, data);
            if (misbehaviour.dwCloseAfterRecv != 0 && dwReceived >= misbehaviour.dwCloseAfterRecv) Close();
        }
        if (bClosed || bClosing) return;
        std::memmove(input.data(), input.data() + pos, inputUsed - pos);
        inputUsed -= pos;
        StartRead();
    }

    void Refuse(const char* pszText) {
        LvLog("server: err  %s (connection %u)", pszText, id);
        CloseNow(CloseCause::Refused, pszText);
    }

    // Enciphers into a fresh buffer; empty when the cipher refuses (no key yet, bad size).
    std::vector<BYTE> Encipher(WORD wMain, WORD wSub, std::span<const BYTE> data, BYTE cbKind) {
        if (data.size() > SOCKET_TCP_PACKET) {
            LvLog("server: packet (%u,%u) of %zu bytes is too big, dropped", wMain, wSub, data.size());
            return {};
        }
        std::vector<BYTE> buffer(SOCKET_TCP_BUFFER);
        StoreLE16(buffer.data() + 4, wMain);
        StoreLE16(buffer.data() + 6, wSub);
        if (!data.empty()) std::memcpy(buffer.data() + sizeof(TCP_Head), data.data(), data.size());
        const WORD wSize = static_cast<WORD>(sizeof(TCP_Head) + data.size());
        const WORD wSend = cipher.EncryptBuffer(buffer.data(), wSize, SOCKET_TCP_BUFFER, cbKind);
        if (wSend == 0) {
            LvLog("server: packet (%u,%u) on connection %u not enciphered (no key yet?)", wMain, wSub, id);
            return {};
        }
        buffer.resize(wSend);
        return buffer;
    }

    bool CanWrite() const { return !bClosed && !bClosing && !misbehaviour.bSilent; }

    void SendPacket(WORD wMain, WORD wSub, std::span<const BYTE> data, BYTE cbKind) {
        if (!CanWrite()) return;
        auto bytes = Encipher(wMain, wSub, data, cbKind);
        if (!bytes.empty()) Queue(std::move(bytes));
    }

    void Queue(std::vector<BYTE> bytes) {
        if (!CanWrite() || bytes.empty()) return;
        output.push_back(std::move(bytes));
        Pump();
    }

    bool IsSplit(std::size_t position) const {
        const auto& cuts = misbehaviour.splitAt;
        return std::find(cuts.begin(), cuts.end(), position) != cuts.end();
    }

    void Pump() {
        if (bBusy || bClosed) return;
        if (output.empty()) {
            if (bClosing) CloseNow(CloseCause::Local, "closed by the server");
            return;
        }
        const std::vector<BYTE>& chunk = output.front();
        std::size_t length = chunk.size() - frontOffset;
        for (std::size_t cut : misbehaviour.splitAt) {
            if (cut > streamPos && cut < streamPos + length) length = cut - streamPos;
        }
        const bool bGapAfter = IsSplit(streamPos + length);
        bBusy = true;
        auto self = shared_from_this();
        asio::async_write(socket, asio::buffer(chunk.data() + frontOffset, length),
                          [self, length, bGapAfter](const asio::error_code& ec, std::size_t) {
                              self->OnWritten(ec, length, bGapAfter);
                          });
    }

    void OnWritten(const asio::error_code& ec, std::size_t length, bool bGapAfter) {
        bBusy = false;
        if (bClosed) return;
        if (ec) {
            CloseNow(CloseCause::PeerClosed, ec.message());
            return;
        }
        streamPos += length;
        frontOffset += length;
        if (frontOffset == output.front().size()) {
            output.pop_front();
            frontOffset = 0;
        }
        if (!bGapAfter) {
            Pump();
            return;
        }
        bBusy = true;
        auto self = shared_from_this();
        gapTimer.expires_after(misbehaviour.splitGap);
        gapTimer.async_wait([self](const asio::error_code&) {
            self->bBusy = false;
            self->Pump();
        });
    }

    void Close() {
        if (bClosed || bClosing) return;
        bClosing = true;
        Pump();
    }

    void CloseNow(CloseCause cause, const std::string& text) {
        if (bClosed) return;
        bClosed = true;
        asio::error_code ignored;
        socket.shutdown(tcp::socket::shutdown_both, ignored);
        socket.close(ignored);
        gapTimer.cancel();
        auto self = shared_from_this();
        owner.connections.erase(id);
        LvLog("server: connection %u closed: %s", id, text.c_str());
        if (owner.handlers.onClose) owner.handlers.onClose(id, cause, text);
    }
};

void CServerEndpoint::Impl::Accept() {
    acceptor.async_accept([this](const asio::error_code& ec, tcp::socket socket) {
        if (ec) {
            if (ec != asio::error::operation_aborted)
                LvLog("server: accept failed: %s", ec.message().c_str());
            if (acceptor.is_open() && ec != asio::error::operation_aborted) Accept();
            return;
        }
        asio::error_code ignored;
        socket.set_option(tcp::no_delay(true), ignored);
        auto connection = std::make_shared<Connection>(*this, ++nextId, std::move(socket));
        connections.emplace(connection->id, connection);
        if (handlers.onAccept) handlers.onAccept(connection->id);
        if (!connection->bClosed) connection->StartRead();
        Accept();
    });
}

void CServerEndpoint::Impl::CloseAll() {
    asio::error_code ignored;
    acceptor.close(ignored);
    auto all = connections;
    for (auto& [id, connection] : all)
        connection->CloseNow(CloseCause::Stopped, "endpoint stopped");
}

CServerEndpoint::CServerEndpoint(Handlers handlers) : m_pImpl(std::make_unique<Impl>(std::move(handlers))) {}

CServerEndpoint::~CServerEndpoint() {
    Stop();
}

bool CServerEndpoint::Start(WORD wPort) {
    Impl& impl = *m_pImpl;
    if (impl.thread.joinable()) return false;
    asio::error_code ec;
    tcp::endpoint endpoint(asio::ip::make_address_v4("127.0.0.1"), wPort);
    impl.acceptor.open(endpoint.protocol(), ec);
    if (!ec) impl.acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
    if (!ec) impl.acceptor.bind(endpoint, ec);
    if (!ec) impl.acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        LvLog("server: listen on 127.0.0.1:%u failed: %s", wPort, ec.message().c_str());
        asio::error_code ignored;
        impl.acceptor.close(ignored);
        return false;
    }
    m_wPort = impl.acceptor.local_endpoint().port();
    impl.io.restart();
    impl.work.emplace(impl.io.get_executor());
    impl.Accept();
    impl.thread = std::thread([&impl] {
        for (;;) {
            try {
                impl.io.run();
                return;
            } catch (const std::exception& e) {
                LvLog("server: handler raised: %s", e.what());
            }
        }
    });
    return true;
}

void CServerEndpoint::Stop() {
    Impl& impl = *m_pImpl;
    if (!impl.thread.joinable()) return;
    asio::post(impl.io, [&impl] { impl.CloseAll(); });
    impl.work.reset();
    impl.thread.join();
}

void CServerEndpoint::SetDefaultMisbehaviour(Misbehaviour misbehaviour) {
    asio::dispatch(m_pImpl->io, [this, m = std::move(misbehaviour)]() mutable {
        m_pImpl->defaultMisbehaviour = std::move(m);
    });
}

void CServerEndpoint::SetMisbehaviour(ConnectionId id, Misbehaviour misbehaviour) {
    m_pImpl->WithConnection(id, "misbehaviour", [m = std::move(misbehaviour)](Impl::Connection& c) mutable {
        c.misbehaviour = std::move(m);
        c.Pump();
    });
}

void CServerEndpoint::Send(ConnectionId id, WORD wMainCmdID, WORD wSubCmdID, std::span<const BYTE> data,
                           BYTE cbDataKind) {
    m_pImpl->WithConnection(
        id, "send",
        [wMainCmdID, wSubCmdID, bytes = std::vector<BYTE>(data.begin(), data.end()),
         cbDataKind](Impl::Connection& c) { c.SendPacket(wMainCmdID, wSubCmdID, bytes, cbDataKind); });
}

void CServerEndpoint::SendDetect(ConnectionId id, std::span<const BYTE> data) {
    Send(id, MDM_KN_COMMAND, SUB_KN_DETECT_SOCKET, data);
}

void CServerEndpoint::SendBatch(ConnectionId id, std::vector<OutPacket> packets) {
    m_pImpl->WithConnection(id, "batch", [packets = std::move(packets)](Impl::Connection& c) {
        if (!c.CanWrite()) return;
        std::vector<BYTE> all;
        for (const OutPacket& p : packets) {
            auto bytes = c.Encipher(p.wMainCmdID, p.wSubCmdID, p.data, p.cbDataKind);
            all.insert(all.end(), bytes.begin(), bytes.end());
        }
        c.Queue(std::move(all));
    });
}

void CServerEndpoint::SendRaw(ConnectionId id, std::vector<BYTE> bytes) {
    m_pImpl->WithConnection(id, "raw send", [bytes = std::move(bytes)](Impl::Connection& c) mutable {
        c.Queue(std::move(bytes));
    });
}

void CServerEndpoint::SendForged(ConnectionId id, OutPacket packet, PacketForgery forgery) {
    m_pImpl->WithConnection(id, "forged send", [packet = std::move(packet), forgery](Impl::Connection& c) {
        if (!c.CanWrite()) return;
        auto bytes = c.Encipher(packet.wMainCmdID, packet.wSubCmdID, packet.data, packet.cbDataKind);
        if (bytes.empty()) return;
        if (forgery.cbDataKind) bytes[0] = *forgery.cbDataKind;
        if (forgery.wPacketSize) StoreLE16(bytes.data() + 2, *forgery.wPacketSize);
        if (forgery.flipAt && *forgery.flipAt < bytes.size()) bytes[*forgery.flipAt] ^= 0xFF;
        c.Queue(std::move(bytes));
    });
}

void CServerEndpoint::Close(ConnectionId id) {
    m_pImpl->WithConnection(id, "close", [](Impl::Connection& c) { c.Close(); });
}

}  // namespace backend
