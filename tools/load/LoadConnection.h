// One client connection of the load harness: a loopback TCP socket on a shared asio io_context,
// the client side of the kernel's packet cipher, whole packets handed to a handler, the kernel's
// detect echoed as the client socket does. Handlers run on the connection's strand, one at a time;
// Send may be called from anywhere.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

// After a standard header: asio picks its allocator from the standard library's macros, and every
// file must pick the same one.
#include <asio.hpp>

#include "kernel/PacketCipher.h"

namespace load {

class CLoadConnection : public std::enable_shared_from_this<CLoadConnection> {
public:
    using PacketHandler = std::function<void(WORD wMainCmdID, WORD wSubCmdID, std::span<const BYTE> data)>;
    using CloseHandler = std::function<void(const std::string& strWhy)>;

    // To a server at the address (numeric IPv4; empty or not one: 127.0.0.1) and port.
    CLoadConnection(asio::io_context& io, WORD wPort, const std::string& strAddress = {});

    // Connects and reads until closed; the handlers run on the strand.
    void Start(PacketHandler onPacket, CloseHandler onClose);
    // Enciphers and writes one packet (queued on the strand).
    void Send(WORD wMainCmdID, WORD wSubCmdID, std::span<const BYTE> data = {});
    // Closes without a close handler call.
    void Close();

    // Runs fn on the strand (where the handlers run), at once or after a delay.
    void Post(std::function<void()> fn);
    void PostAfter(std::chrono::milliseconds delay, std::function<void()> fn);

private:
    void Read();
    void Consume();
    void Write();
    void Fail(const std::string& strWhy);

    asio::strand<asio::io_context::executor_type> m_strand;
    asio::ip::tcp::socket m_socket;
    asio::ip::tcp::endpoint m_endpoint;
    CPacketCipher m_cipher{CipherRole::Client};
    PacketHandler m_onPacket;
    CloseHandler m_onClose;
    std::vector<BYTE> m_received;
    std::array<BYTE, 16384> m_readBuffer{};
    std::deque<std::vector<BYTE>> m_output;
    bool m_bWriting = false;
    bool m_bConnected = false;
    bool m_bClosed = false;
};

}  // namespace load
