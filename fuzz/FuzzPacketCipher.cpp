// Fuzz target: the receive half of the packet cipher, for both ends of a connection.
//
// The first input byte picks the receiving role; the rest is a byte stream cut into packets the way
// a receive loop cuts it (prefix check, size field, whole packet). Every packet that deciphers must
// stay inside its buffer; and whatever a client enciphers, a server deciphers back unchanged.
#include <cstring>
#include <vector>

#include "kernel/KernelError.h"
#include "kernel/PacketCipher.h"
#include "fuzz/QuietLog.h"

namespace {

void ReceiveStream(CipherRole role, const BYTE* data, std::size_t size) {
    CPacketCipher cipher(role);
    std::size_t offset = 0;
    while (size - offset >= sizeof(TCP_Prefix)) {
        TCP_Prefix prefix;
        std::memcpy(&prefix, data + offset, sizeof(prefix));
        if (PacketPrefixError(prefix) != nullptr) return;  // a receive loop drops the connection here
        if (prefix.wPacketSize > size - offset) return;    // waits for more bytes that never come
        // An exact-size copy, so that the sanitizer sees any byte read or written past the packet.
        std::vector<BYTE> packet(data + offset, data + offset + prefix.wPacketSize);
        try {
            cipher.CrevasseBuffer(packet.data(), static_cast<WORD>(packet.size()));
        } catch (const CKernelError&) {
            return;
        }
        offset += prefix.wPacketSize;
    }
}

// Client enciphers (command + data from the input), server deciphers: the round trip is exact.
void RoundTrip(const BYTE* data, std::size_t size) {
    CPacketCipher client(CipherRole::Client), server(CipherRole::Server);
    std::size_t offset = 0;
    for (int packetIndex = 0; packetIndex < 4 && size - offset >= 6; ++packetIndex) {
        WORD wLength = static_cast<WORD>(data[offset] | data[offset + 1] << 8);
        offset += 2;
        const WORD wLimit = packetIndex == 0 ? SOCKET_TCP_FIRST_PACKET : SOCKET_TCP_PACKET;
        wLength = static_cast<WORD>(wLength % (wLimit + 1));
        if (wLength > size - offset - 4) wLength = static_cast<WORD>(size - offset - 4);
        std::vector<BYTE> buffer(SOCKET_TCP_BUFFER + 8);
        TCP_Head head{};
        std::memcpy(&head.CommandInfo, data + offset, sizeof(TCP_Command));
        offset += sizeof(TCP_Command);
        std::memcpy(buffer.data(), &head, sizeof(head));
        std::memcpy(buffer.data() + sizeof(head), data + offset, wLength);
        const WORD wPacketSize = static_cast<WORD>(sizeof(head) + wLength);
        const WORD wSent = client.EncryptBuffer(buffer.data(), wPacketSize, static_cast<WORD>(buffer.size()), DK_NORMAL);
        if (wSent == 0) __builtin_trap();  // a valid request must be enciphered
        std::vector<BYTE> wire(buffer.begin(), buffer.begin() + wSent);
        const WORD wGot = server.CrevasseBuffer(wire.data(), wSent);
        if (wGot != wPacketSize) __builtin_trap();
        if (std::memcmp(wire.data() + 4, &head.CommandInfo, sizeof(TCP_Command)) != 0) __builtin_trap();
        if (std::memcmp(wire.data() + sizeof(head), data + offset, wLength) != 0) __builtin_trap();
        offset += wLength;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_support::QuietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const BYTE* data, std::size_t size) {
    if (size < 1) return 0;
    switch (data[0] % 3) {
        case 0: ReceiveStream(CipherRole::Client, data + 1, size - 1); break;
        case 1: ReceiveStream(CipherRole::Server, data + 1, size - 1); break;
        default: RoundTrip(data + 1, size - 1); break;
    }
    return 0;
}
