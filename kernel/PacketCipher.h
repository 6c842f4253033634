// The packet format shared with every server, and the per-connection cipher that hides
// everything behind a packet's first four bytes.
//
// A packet is an 8-byte head (TCP_Head) and up to 16,376 data bytes. The prefix (data kind,
// check code, packet size) travels in plain; the command and the data travel enciphered. The
// client's first packet on a connection also carries the initial key in plain at offset 8, so it
// is 4 bytes longer than its content and holds at most 16,372 data bytes.
//
// Both ends encipher with the send table S and decipher with its inverse R. The client makes the
// initial key when it enciphers its first packet; the server learns it from that packet and
// enciphers its replies from the same key, carrying no key itself.
#pragma once

#include "kernel/KernelError.h"
#include "kernel/KernelTypes.h"

#pragma pack(push, 1)

// The plain part of the head.
struct TCP_Prefix {
    BYTE cbDataKind;   // DK_NORMAL or DK_STREAM
    BYTE cbCheckCode;  // 0 - (sum of the plaintext bytes from offset 4), mod 256
    WORD wPacketSize;  // whole packet, head included
};

// What every handler switches on.
struct TCP_Command {
    WORD wMainCmdID;
    WORD wSubCmdID;
};

// The whole 8-byte head.
struct TCP_Head {
    TCP_Prefix TCPInfo;
    TCP_Command CommandInfo;
};

#pragma pack(pop)

using TCP_Header = TCP_Head;

static_assert(sizeof(TCP_Prefix) == 4);
static_assert(sizeof(TCP_Command) == 4);
static_assert(sizeof(TCP_Head) == 8);

// Sizes.
inline constexpr WORD SOCKET_TCP_BUFFER = 16384;  // largest packet, head included
inline constexpr WORD SOCKET_TCP_PACKET = SOCKET_TCP_BUFFER - sizeof(TCP_Head);  // 16,376 data bytes at most
inline constexpr WORD SOCKET_TCP_KEY_SIZE = sizeof(DWORD);  // initial key of the first packet
inline constexpr WORD SOCKET_TCP_FIRST_PACKET = SOCKET_TCP_PACKET - SOCKET_TCP_KEY_SIZE;  // 16,372

// Data kinds; a receiver accepts only these two.
inline constexpr BYTE DK_NORMAL = 2;  // SendData
inline constexpr BYTE DK_STREAM = 5;  // SendDataStream

// Kernel commands: main command 0 is answered by the socket itself, never passed to its owner.
inline constexpr WORD MDM_KN_COMMAND = 0;
inline constexpr WORD SUB_KN_DETECT_SOCKET = 1;  // server to client: echoed back at once
inline constexpr WORD SUB_KN_PROBE_SOCKET = 2;   // client to server, u32 tick of sending; echoed back

// Texts raised (as CKernelError) for a packet that must be refused.
inline constexpr const char* PACKET_ERROR_KIND = "Packet type is error";
inline constexpr const char* PACKET_ERROR_TOO_BIG = "Packet too big";
inline constexpr const char* PACKET_ERROR_TOO_SMALL = "Packet too small";
inline constexpr const char* PACKET_ERROR_SIZE = "Packet size is error";
inline constexpr const char* PACKET_ERROR_CHECK = "The packet check code error";

// Prefix check for any receive loop, to run as soon as the first 4 bytes of a packet are there:
// the data kind must be 2 or 5 and the size 8 .. 16,384 (a smaller size means the stream is broken).
// Returns null when the prefix is acceptable, else one of the texts above.
const char* PacketPrefixError(const TCP_Prefix& Prefix);
// The same, raising CKernelError with the text.
void CheckPacketPrefix(const TCP_Prefix& Prefix);

// Which end of the connection a cipher state serves.
enum class CipherRole : BYTE {
    Client,  // makes the initial key and sends it in its first packet
    Server,  // learns the key from the peer's first packet; its own packets carry none
};

// The cipher state of one connection. Not thread-safe: the socket enciphers under its send lock
// and deciphers on its receive thread only (the two directions share no state after the key is set).
class CPacketCipher {
public:
    explicit CPacketCipher(CipherRole Role = CipherRole::Client) : m_Role(Role) {}

    // Back to the state of a fresh connection (keys, steps and counts zero); the role stays.
    void Reset();

    // Fills the prefix and enciphers in place a packet of wDataSize bytes (8-byte head + data;
    // the command is already in the head). Returns the number of bytes to send: wDataSize, or
    // wDataSize + 4 on the client's first packet, which carries the initial key at offset 8.
    //
    // Capacity rule: up to 3 filler bytes are written past the packet (never sent), and the
    // client's first packet grows by 4, so wBufferSize must be at least RequiredCapacity(wDataSize).
    // A 16,384-byte buffer always suffices for a packet the size limits allow.
    //
    // Returns 0 and changes nothing when the request is not a valid packet: size below 8 or above
    // 16,384 (16,380 for the client's first packet), a buffer below the capacity rule, a data kind
    // other than 2 or 5, or a server that has not yet learnt the key from its peer.
    WORD EncryptBuffer(BYTE* pcbDataBuffer, WORD wDataSize, WORD wBufferSize, BYTE cbDataKind);

    // Deciphers in place a received packet of exactly wDataSize bytes (the buffer given; its size
    // field must say the same) and returns its size. On the server the first packet carries the
    // client's key: it is taken out, the data is moved down over it, the size field is corrected and
    // the returned size is 4 less. Never reads or writes outside pcbDataBuffer[0, wDataSize).
    //
    // Raises CKernelError: PacketPrefixError's texts for a bad prefix, PACKET_ERROR_SIZE when the
    // size field disagrees with wDataSize, PACKET_ERROR_CHECK when the check code fails. An accepted
    // packet adds 1 to the receive packet count (callers do not count it again).
    WORD CrevasseBuffer(BYTE* pcbDataBuffer, WORD wDataSize);

    // Smallest buffer EncryptBuffer needs for a packet of wPacketSize bytes in the current state.
    WORD RequiredCapacity(WORD wPacketSize) const;

    // Filler bytes that round (wPacketSize - 4) up to a multiple of 4.
    static constexpr WORD PadSize(WORD wPacketSize) {
        return static_cast<WORD>((4 - ((wPacketSize - 4) % 4)) % 4);
    }

    CipherRole GetRole() const { return m_Role; }
    DWORD GetSendPacketCount() const { return m_dwSendPacketCount; }
    DWORD GetRecvPacketCount() const { return m_dwRecvPacketCount; }
    BYTE GetSendRound() const { return m_cbSendRound; }
    BYTE GetRecvRound() const { return m_cbRecvRound; }
    DWORD GetSendXorKey() const { return m_dwSendXorKey; }
    DWORD GetRecvXorKey() const { return m_dwRecvXorKey; }

private:
    CipherRole m_Role;
    BYTE m_cbSendRound = 0;  // send step
    BYTE m_cbRecvRound = 0;  // receive step
    DWORD m_dwSendXorKey = 0;
    DWORD m_dwRecvXorKey = 0;
    DWORD m_dwSendPacketCount = 0;
    DWORD m_dwRecvPacketCount = 0;
};

// The constants and maps of the cipher, shared by both ends (exposed for tests and the server).
namespace packet_cipher {

extern const BYTE g_cbSendByteMap[256];  // S, a permutation of 0..255
extern const BYTE g_cbRecvByteMap[256];  // R, the inverse of S

extern const DWORD g_dwSeedMultiplier;  // M
extern const DWORD g_dwSeedAddend;      // A
extern const DWORD g_dwKeyMask;         // X

// Upper 16 bits of w * M + A in 32-bit arithmetic.
WORD SeedMap(WORD w);

// Next key from a 32-bit cipher word: (SeedMap(high half) << 16 | SeedMap(low half)) ^ X.
DWORD KeyStep(DWORD dwCipherWord);

}  // namespace packet_cipher
