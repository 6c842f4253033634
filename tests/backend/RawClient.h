// A minimal blocking client for endpoint tests: a real loopback socket and the client side of
// CPacketCipher, with every read bounded by a deadline.
#pragma once

#include <netinet/in.h>

#include <chrono>
#include <string>
#include <vector>

#include "kernel/PacketCipher.h"

namespace testing_net {

using Bytes = std::vector<BYTE>;
using namespace std::chrono_literals;

struct ReadResult {
    enum Kind { Packet, Refused, Closed, TimedOut } kind = TimedOut;
    WORD main = 0, sub = 0;
    Bytes data;
    std::string error;  // for Refused
};

class RawClient {
public:
    // Connects to 127.0.0.1; from another loopback address (127.0.0.2, say) when one is given, as a
    // client of another machine would.
    explicit RawClient(WORD port, const char* pszSourceAddress = nullptr);
    // Connects to another numeric IPv4 address (127.0.0.3, a test host's 10.77.0.3).
    RawClient(const std::string& strAddress, WORD port);
    ~RawClient();
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool Connected() const { return m_fd >= 0; }

    // Enciphers (the first packet carries the key) and writes the whole packet.
    void Send(WORD main, WORD sub, const Bytes& data = {}, BYTE kind = DK_NORMAL);
    void SendBytes(const Bytes& bytes);

    // Bytes from one read: empty when the peer closed or nothing came before the deadline.
    Bytes ReadChunk(std::chrono::milliseconds timeout = 5s);
    // The next whole packet, deciphered, as the client socket's receive loop would treat it.
    ReadResult ReadPacket(std::chrono::milliseconds timeout = 5s);
    // True when the peer closes before the deadline (whatever it sends first is discarded).
    bool WaitClosed(std::chrono::milliseconds timeout = 5s);

    CPacketCipher& Cipher() { return m_cipher; }

private:
    void Connect(in_addr_t address, WORD port, const char* pszSourceAddress);

    int m_fd = -1;
    bool m_bPeerClosed = false;
    CPacketCipher m_cipher{CipherRole::Client};
    Bytes m_pending;  // received bytes not yet taken as a packet
};

}  // namespace testing_net
