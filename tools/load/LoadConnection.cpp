#include "tools/load/LoadConnection.h"

#include <cstring>

#include "kernel/KernelTypes.h"

namespace load {

namespace {

constexpr WORD MDM_KN_COMMAND = 0;
constexpr WORD SUB_KN_DETECT_SOCKET = 1;
// What one read may take: the server's records are small, and a longer one arrives over several.
constexpr std::size_t kReadSize = 4096;

}  // namespace

namespace {

asio::ip::address_v4 AddressOf(const std::string& strAddress) {
    asio::error_code ec;
    const asio::ip::address_v4 address = asio::ip::make_address_v4(strAddress, ec);
    return ec ? asio::ip::address_v4::loopback() : address;
}

}  // namespace

CLoadConnection::CLoadConnection(asio::io_context& io, WORD wPort, const std::string& strAddress)
    : m_io(io), m_socket(io), m_endpoint(AddressOf(strAddress), wPort) {}

void CLoadConnection::Start(PacketHandler onPacket, CloseHandler onClose) {
    m_onPacket = std::move(onPacket);
    m_onClose = std::move(onClose);
    m_socket.async_connect(m_endpoint, [self = shared_from_this()](const asio::error_code& ec) {
        if (self->m_bClosed) return;
        if (ec) {
            self->Fail("connect: " + ec.message());
            return;
        }
        self->m_socket.set_option(asio::ip::tcp::no_delay(true));
        self->m_bConnected = true;
        self->Write();
        self->Read();
    });
}

void CLoadConnection::Post(std::function<void()> fn) {
    asio::post(m_io, std::move(fn));
}

void CLoadConnection::PostAfter(std::chrono::milliseconds delay, std::function<void()> fn) {
    auto timer = std::make_shared<asio::steady_timer>(m_io, delay);
    timer->async_wait([timer, fn = std::move(fn)](const asio::error_code& ec) {
        if (!ec) fn();
    });
}

void CLoadConnection::Send(WORD wMainCmdID, WORD wSubCmdID, std::span<const BYTE> data) {
    const WORD wSize = static_cast<WORD>(sizeof(TCP_Head) + data.size());
    // Room for the key of a first packet and the cipher's filler bytes.
    std::vector<BYTE> packet(wSize + SOCKET_TCP_KEY_SIZE + 3);
    TCP_Head head{};
    head.CommandInfo = {wMainCmdID, wSubCmdID};
    std::memcpy(packet.data(), &head, sizeof(head));
    if (!data.empty()) std::memcpy(packet.data() + sizeof(head), data.data(), data.size());
    // Enciphered on the connection's thread, in the order of the sends: the cipher state follows the
    // stream. From that thread (a handler's answer) at once.
    asio::dispatch(m_io, [self = shared_from_this(), packet = std::move(packet), wSize]() mutable {
        if (self->m_bClosed) return;
        const WORD wSent = self->m_cipher.EncryptBuffer(packet.data(), wSize, static_cast<WORD>(packet.size()), DK_NORMAL);
        if (wSent == 0) {
            self->Fail("a packet could not be enciphered");
            return;
        }
        packet.resize(wSent);
        self->m_output.push_back(std::move(packet));
        self->Write();
    });
}

void CLoadConnection::Write() {
    if (m_bWriting || !m_bConnected || m_bClosed || m_output.empty()) return;
    m_bWriting = true;
    asio::async_write(m_socket, asio::buffer(m_output.front()), [self = shared_from_this()](const asio::error_code& ec, std::size_t) {
        self->m_bWriting = false;
        if (self->m_bClosed) return;
        if (ec) {
            self->Fail("write: " + ec.message());
            return;
        }
        self->m_output.pop_front();
        self->Write();
    });
}

void CLoadConnection::Read() {
    if (m_received.size() < m_nReceived + kReadSize) m_received.resize(m_nReceived + kReadSize);
    m_socket.async_read_some(asio::buffer(m_received.data() + m_nReceived, kReadSize),
                             [self = shared_from_this()](const asio::error_code& ec, std::size_t n) {
                                 if (self->m_bClosed) return;
                                 if (ec) {
                                     self->Fail(ec == asio::error::eof ? "closed by the server" : "read: " + ec.message());
                                     return;
                                 }
                                 self->m_nReceived += n;
                                 self->Consume();
                                 if (!self->m_bClosed) self->Read();
                             });
}

void CLoadConnection::Consume() {
    std::size_t nUsed = 0;
    while (!m_bClosed && m_nReceived - nUsed >= sizeof(TCP_Prefix)) {
        BYTE* p = m_received.data() + nUsed;
        const TCP_Prefix prefix{p[0], p[1], static_cast<WORD>(p[2] | (p[3] << 8))};
        if (const char* pszError = PacketPrefixError(prefix)) {
            Fail(std::string("bad packet from the server: ") + pszError);
            return;
        }
        if (m_nReceived - nUsed < prefix.wPacketSize) break;
        nUsed += prefix.wPacketSize;
        // Deciphered where it lies; a handler's sends copy what they need.
        WORD wSize = 0;
        try {
            wSize = m_cipher.CrevasseBuffer(p, prefix.wPacketSize);
        } catch (const CKernelError& e) {
            Fail(std::string("packet refused: ") + e.what());
            return;
        }
        const WORD wMain = static_cast<WORD>(p[4] | (p[5] << 8));
        const WORD wSub = static_cast<WORD>(p[6] | (p[7] << 8));
        const std::span<const BYTE> data(p + sizeof(TCP_Head), wSize - sizeof(TCP_Head));
        if (wMain == MDM_KN_COMMAND && wSub == SUB_KN_DETECT_SOCKET) {
            Send(MDM_KN_COMMAND, SUB_KN_DETECT_SOCKET, data);  // the line is alive
            continue;
        }
        if (m_onPacket) m_onPacket(wMain, wSub, data);
    }
    if (m_bClosed) return;
    std::memmove(m_received.data(), m_received.data() + nUsed, m_nReceived - nUsed);
    m_nReceived -= nUsed;
}

void CLoadConnection::Fail(const std::string& strWhy) {
    if (m_bClosed) return;
    m_bClosed = true;
    asio::error_code ignored;
    m_socket.close(ignored);
    // The handlers hold their player, which holds this connection: let go of them once closed.
    CloseHandler onClose = std::move(m_onClose);
    m_onClose = nullptr;
    m_onPacket = nullptr;
    if (onClose) onClose(strWhy);
}

void CLoadConnection::Close() {
    asio::post(m_io, [self = shared_from_this()] {
        if (self->m_bClosed) return;
        self->m_bClosed = true;
        asio::error_code ignored;
        self->m_socket.close(ignored);
        self->m_onClose = nullptr;
        self->m_onPacket = nullptr;
    });
}

}  // namespace load
