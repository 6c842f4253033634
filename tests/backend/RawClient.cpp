#include "RawClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <stdexcept>

namespace testing_net {

RawClient::RawClient(WORD port, const char* pszSourceAddress) {
    Connect(htonl(INADDR_LOOPBACK), port, pszSourceAddress);
}

RawClient::RawClient(const std::string& strAddress, WORD port) {
    in_addr address{};
    if (::inet_pton(AF_INET, strAddress.c_str(), &address) == 1) Connect(address.s_addr, port, nullptr);
}

void RawClient::Connect(in_addr_t address, WORD port, const char* pszSourceAddress) {
    m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (m_fd < 0) return;
    int one = 1;
    ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    if (pszSourceAddress != nullptr) {
        sockaddr_in source{};
        source.sin_family = AF_INET;
        if (::inet_pton(AF_INET, pszSourceAddress, &source.sin_addr) != 1 ||
            ::bind(m_fd, reinterpret_cast<sockaddr*>(&source), sizeof(source)) != 0) {
            ::close(m_fd);
            m_fd = -1;
            return;
        }
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = address;
    if (::connect(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

RawClient::~RawClient() {
    if (m_fd >= 0) ::close(m_fd);
}

void RawClient::Send(WORD main, WORD sub, const Bytes& data, BYTE kind) {
    std::array<BYTE, SOCKET_TCP_BUFFER> buffer{};
    TCP_Head head{};
    head.CommandInfo = {main, sub};
    std::memcpy(buffer.data(), &head, sizeof(head));
    if (!data.empty()) std::memcpy(buffer.data() + sizeof(head), data.data(), data.size());
    WORD n = m_cipher.EncryptBuffer(buffer.data(), static_cast<WORD>(sizeof(head) + data.size()),
                                    SOCKET_TCP_BUFFER, kind);
    if (n == 0) throw std::runtime_error("packet not enciphered");
    SendBytes(Bytes(buffer.begin(), buffer.begin() + n));
}

void RawClient::SendBytes(const Bytes& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::send(m_fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0) throw std::runtime_error("send failed");
        done += static_cast<std::size_t>(n);
    }
}

Bytes RawClient::ReadChunk(std::chrono::milliseconds timeout) {
    if (m_fd < 0 || m_bPeerClosed) return {};
    pollfd pfd{m_fd, POLLIN, 0};
    if (::poll(&pfd, 1, static_cast<int>(timeout.count())) <= 0) return {};
    std::array<BYTE, 81920> buffer;
    ssize_t n = ::recv(m_fd, buffer.data(), buffer.size(), 0);
    if (n <= 0) {
        m_bPeerClosed = true;
        return {};
    }
    return Bytes(buffer.begin(), buffer.begin() + n);
}

ReadResult RawClient::ReadPacket(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    ReadResult result;
    for (;;) {
        if (m_pending.size() >= sizeof(TCP_Prefix)) {
            TCP_Prefix prefix{m_pending[0], m_pending[1],
                              static_cast<WORD>(m_pending[2] | (m_pending[3] << 8))};
            if (const char* error = PacketPrefixError(prefix)) {
                result.kind = ReadResult::Refused;
                result.error = error;
                return result;
            }
            if (m_pending.size() >= prefix.wPacketSize) {
                Bytes packet(m_pending.begin(), m_pending.begin() + prefix.wPacketSize);
                m_pending.erase(m_pending.begin(), m_pending.begin() + prefix.wPacketSize);
                try {
                    WORD size = m_cipher.CrevasseBuffer(packet.data(), static_cast<WORD>(packet.size()));
                    result.kind = ReadResult::Packet;
                    result.main = static_cast<WORD>(packet[4] | (packet[5] << 8));
                    result.sub = static_cast<WORD>(packet[6] | (packet[7] << 8));
                    result.data.assign(packet.begin() + sizeof(TCP_Head), packet.begin() + size);
                } catch (const CKernelError& e) {
                    result.kind = ReadResult::Refused;
                    result.error = e.what();
                }
                return result;
            }
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        if (left.count() <= 0) return result;
        Bytes chunk = ReadChunk(left);
        if (chunk.empty()) {
            result.kind = m_bPeerClosed ? ReadResult::Closed : ReadResult::TimedOut;
            if (result.kind == ReadResult::TimedOut && std::chrono::steady_clock::now() < deadline) continue;
            return result;
        }
        m_pending.insert(m_pending.end(), chunk.begin(), chunk.end());
    }
}

bool RawClient::WaitClosed(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!m_bPeerClosed) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        ReadChunk(left);
    }
    return true;
}

}  // namespace testing_net
