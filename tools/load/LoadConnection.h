// One client connection of the load harness: a loopback TCP socket on an asio io_context that one
// thread runs, the client side of the kernel's packet cipher, whole packets handed to a handler,
// the kernel's detect echoed as the client socket does. Handlers run on that thread, one at a
// time; Send may be called from anywhere (on that thread it acts at once).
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

    // Connects and reads until closed; the handlers run on the connection's thread.
    void Start(PacketHandler onPacket, CloseHandler onClose);
    // Enciphers and writes one packet (on the connection's thread).
    void Send(WORD wMainCmdID, WORD wSubCmdID, std::span<const BYTE> data = {});
    // Closes without a close handler call.
    void Close();

    // Runs fn on the connection's thread (where the handlers run), soon or after a delay.
    void Post(std::function<void()> fn);
    void PostAfter(std::chrono::milliseconds delay, std::function<void()> fn);

private:
    void Read();
    // Deciphers and hands out the whole packets received.
    void Consume();
    void Write();
    void Fail(const std::string& strWhy);

    asio::io_context& m_io;
    asio::ip::tcp::socket m_socket;
    asio::ip::tcp::endpoint m_endpoint;
    CPacketCipher m_cipher{CipherRole::Client};
    PacketHandler m_onPacket;
    CloseHandler m_onClose;
    std::vector<BYTE> m_received;  // bytes read, a packet not yet whole at the end
    std::size_t m_nReceived = 0;
    std::deque<std::vector<BYTE>> m_output;
    bool m_bWriting = false;
    bool m_bConnected = false;
    bool m_bClosed = false;
};

}  // namespace load
