// Fuzz target: the client socket's receive path, bytes -> prefix check -> reassembly -> decipher ->
// kernel commands -> sink, driven through CTCPSocket's test seam (the run thread's own code, with no
// connect and no thread). The socket adopts one end of a socketpair; this side plays the server on
// the other end: it learns the key from the socket's first packet, enciphers what the input asks
// for, and reads back (and deciphers) every echo the socket writes.
//
// Input: records of [op][length lo][length hi][payload]. The low two bits of op choose what the
// payload becomes on the wire: 0 a packet enciphered whole (main and sub command, then data), 1 the
// payload bytes as they are, 2 an enciphered packet with one byte inverted (the payload's first byte
// picks which), 3 a packet whose size field is rewritten (to the payload's first word). Bit 2 hands
// everything gathered so far to the socket at once; the other bits pick how many pieces it is cut
// into, so packets straddle the calls.
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "fuzz/QuietLog.h"
#include "kernel/KernelError.h"
#include "kernel/PacketCipher.h"
#include "kernel/TCPSocket.h"

namespace {

// Reads every byte of what it is given (so the sanitizers see a read past the packet) and refuses
// a packet when the data's first byte says so.
struct FuzzSink : ITCPSocketSink {
    unsigned nSum = 0;
    int nShut = 0;
    void Release() override {}
    void* QueryInterface(REFGUID Guid, DWORD dwQueryVer) override {
        QUERYINTERFACE(ITCPSocketSink, Guid, dwQueryVer);
        QUERYINTERFACE_IUNKNOWNEX(ITCPSocketSink, Guid, dwQueryVer);
        return nullptr;
    }
    bool OnEventTCPSocketLink(WORD, INT) override { return true; }
    bool OnEventTCPSocketShut(WORD, BYTE) override {
        if (++nShut > 1) __builtin_trap();  // one shut event per connection
        return true;
    }
    bool OnEventTCPSocketRead(WORD, TCP_Command Command, void* pData, WORD wDataSize) override {
        if (Command.wMainCmdID == MDM_KN_COMMAND) __builtin_trap();  // kernel commands stay inside
        if (wDataSize > SOCKET_TCP_PACKET || (wDataSize > 0 && pData == nullptr)) __builtin_trap();
        const BYTE* pcb = static_cast<const BYTE*>(pData);
        for (WORD i = 0; i < wDataSize; ++i)
            nSum += pcb[i];
        return wDataSize == 0 || pcb[0] != 0xEE;
    }
};

// The server's end of the socketpair.
class ServerEnd {
public:
    explicit ServerEnd(int nDescriptor) : m_nDescriptor(nDescriptor) {}

    // Everything the socket wrote so far, each packet deciphered as a server would: a packet the
    // client made that the server cannot read is a finding.
    void Drain() {
        BYTE cbChunk[8192];
        for (;;) {
            const ssize_t n = ::recv(m_nDescriptor, cbChunk, sizeof(cbChunk), MSG_DONTWAIT);
            if (n <= 0) break;
            m_Pending.insert(m_Pending.end(), cbChunk, cbChunk + n);
        }
        std::size_t nOffset = 0;
        while (m_Pending.size() - nOffset >= sizeof(TCP_Prefix)) {
            const WORD wSize = static_cast<WORD>(m_Pending[nOffset + 2] | m_Pending[nOffset + 3] << 8);
            if (wSize < sizeof(TCP_Head) || wSize > SOCKET_TCP_BUFFER) __builtin_trap();
            if (m_Pending.size() - nOffset < wSize) break;
            std::vector<BYTE> packet(m_Pending.begin() + nOffset, m_Pending.begin() + nOffset + wSize);
            try {
                m_Cipher.CrevasseBuffer(packet.data(), wSize);
            } catch (const CKernelError&) {
                __builtin_trap();
            }
            nOffset += wSize;
        }
        m_Pending.erase(m_Pending.begin(), m_Pending.begin() + static_cast<std::ptrdiff_t>(nOffset));
    }
    bool KnowsKey() const { return m_Cipher.GetRecvPacketCount() > 0; }

    // One packet as the server sends it; empty when the request is not a packet.
    std::vector<BYTE> Encipher(WORD wMain, WORD wSub, const BYTE* pcbData, WORD wSize) {
        if (wSize > SOCKET_TCP_PACKET) return {};
        std::vector<BYTE> buffer(SOCKET_TCP_BUFFER, 0);
        buffer[4] = static_cast<BYTE>(wMain);
        buffer[5] = static_cast<BYTE>(wMain >> 8);
        buffer[6] = static_cast<BYTE>(wSub);
        buffer[7] = static_cast<BYTE>(wSub >> 8);
        if (wSize > 0) std::memcpy(buffer.data() + sizeof(TCP_Head), pcbData, wSize);
        const WORD wSent = m_Cipher.EncryptBuffer(buffer.data(), static_cast<WORD>(sizeof(TCP_Head) + wSize),
                                                  static_cast<WORD>(buffer.size()), DK_NORMAL);
        buffer.resize(wSent);
        return buffer;
    }

private:
    int m_nDescriptor;
    CPacketCipher m_Cipher{CipherRole::Server};
    std::vector<BYTE> m_Pending;
};

// Hands the gathered bytes to the socket in nPieces calls; false once the connection is over.
bool Feed(CTCPSocket& socket, std::vector<BYTE>& stream, unsigned nPieces) {
    if (stream.empty()) return true;
    const std::size_t nStep = stream.size() / nPieces + 1;
    bool bOpen = true;
    for (std::size_t nOffset = 0; nOffset < stream.size() && bOpen; nOffset += nStep) {
        const std::size_t n = std::min(nStep, stream.size() - nOffset);
        bOpen = socket.ReceiveForTesting(stream.data() + nOffset, n);
    }
    stream.clear();
    return bOpen;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_support::QuietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const BYTE* data, std::size_t size) {
    int nPair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, nPair) != 0) return 0;
    // Room for every echo an input can cause between two drains.
    int nBuffer = 4 << 20;
    ::setsockopt(nPair[0], SOL_SOCKET, SO_SNDBUF, &nBuffer, sizeof(nBuffer));
    ::setsockopt(nPair[1], SOL_SOCKET, SO_RCVBUF, &nBuffer, sizeof(nBuffer));

    FuzzSink sink;
    ServerEnd server(nPair[1]);
    {
        CTCPSocket socket;
        socket.SetTCPSocketSink(&sink);
        if (!socket.AdoptForTesting(nPair[0])) __builtin_trap();
        // The client's first packet carries the key the server's packets are made with.
        const BYTE cbHello[] = {'h', 'i'};
        if (socket.SendData(1, 1, cbHello, sizeof(cbHello)) == 0) __builtin_trap();
        server.Drain();
        if (!server.KnowsKey()) __builtin_trap();

        std::vector<BYTE> stream;
        bool bOpen = true;
        std::size_t nOffset = 0;
        while (bOpen && size - nOffset >= 3) {
            const BYTE cbOp = data[nOffset];
            std::size_t nLength = static_cast<std::size_t>(data[nOffset + 1] | data[nOffset + 2] << 8);
            nOffset += 3;
            if (nLength > size - nOffset) nLength = size - nOffset;
            const BYTE* pcbPayload = data + nOffset;
            nOffset += nLength;

            if ((cbOp & 3) == 1) {
                stream.insert(stream.end(), pcbPayload, pcbPayload + nLength);
            } else if (nLength >= 4) {
                const WORD wMain = static_cast<WORD>(pcbPayload[0] | pcbPayload[1] << 8);
                const WORD wSub = static_cast<WORD>(pcbPayload[2] | pcbPayload[3] << 8);
                std::vector<BYTE> packet =
                    server.Encipher(wMain, wSub, pcbPayload + 4, static_cast<WORD>(nLength - 4));
                if (!packet.empty() && nLength > 4) {
                    if ((cbOp & 3) == 2) packet[pcbPayload[4] % packet.size()] ^= 0xFF;
                    if ((cbOp & 3) == 3 && nLength >= 6) {
                        packet[2] = pcbPayload[4];
                        packet[3] = pcbPayload[5];
                    }
                }
                stream.insert(stream.end(), packet.begin(), packet.end());
            }
            if ((cbOp & 4) != 0) {
                bOpen = Feed(socket, stream, 1u + (cbOp >> 3));
                server.Drain();
            }
        }
        if (bOpen) Feed(socket, stream, 1);
        server.Drain();
    }
    // The destruction closed the adopted end; the other is ours.
    ::close(nPair[1]);
    if (sink.nShut != 1) __builtin_trap();
    return 0;
}
