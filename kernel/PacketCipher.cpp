// The cipher of one connection: substitution with a rolling step, then an XOR stream whose key
// follows the cipher text word by word. Both ends share the maps and constants below.
#include "kernel/PacketCipher.h"

#include <bit>
#include <cstddef>
#include <cstring>

#include "kernel/Random.h"
#include "kernel/TickCount.h"

namespace packet_cipher {

extern const BYTE g_cbSendByteMap[256] = {
    0xE7, 0xDB, 0x8E, 0x91, 0xF1, 0x28, 0xD2, 0xE1, 0xAE, 0x62, 0x4F, 0x82, 0xD0, 0x24, 0x18, 0x36,
    0x83, 0x55, 0xAB, 0xCE, 0xA6, 0x13, 0xD5, 0x21, 0xD7, 0x26, 0x9F, 0x80, 0x35, 0xDC, 0x08, 0xC9,
    0x67, 0x73, 0xC6, 0x1E, 0x07, 0x5E, 0xCB, 0xCC, 0xA7, 0x59, 0x53, 0xF7, 0x1A, 0xF3, 0xFA, 0x47,
    0xA5, 0xEB, 0xC8, 0xBF, 0x4B, 0x5B, 0x57, 0xF4, 0x8F, 0xA9, 0x6C, 0xF9, 0x2C, 0x71, 0xBA, 0x1B,
    0xC7, 0xC0, 0x2B, 0x41, 0xEE, 0x9A, 0x89, 0x29, 0xB7, 0x61, 0x31, 0x0D, 0xF5, 0xA3, 0x44, 0x01,
    0x52, 0x11, 0x30, 0x63, 0x03, 0x20, 0x49, 0xBE, 0x34, 0x86, 0x43, 0xD4, 0xEC, 0x46, 0x58, 0x09,
    0xD3, 0x1C, 0x7C, 0xFC, 0x60, 0xB5, 0x3D, 0x66, 0xB3, 0x2D, 0xE4, 0x7D, 0x0C, 0x7B, 0xAA, 0xC1,
    0x3C, 0xBD, 0x7E, 0x74, 0x93, 0xCF, 0x23, 0xD6, 0xE9, 0x54, 0x4E, 0x3A, 0x3E, 0xF6, 0x94, 0x81,
    0x7A, 0xC5, 0x10, 0x70, 0x56, 0x0F, 0x27, 0xE8, 0x69, 0x14, 0x42, 0x85, 0x48, 0xB8, 0x4A, 0x95,
    0x40, 0x00, 0x0A, 0x97, 0xE0, 0xCA, 0xF0, 0x5A, 0xEF, 0x76, 0x9D, 0x6A, 0xED, 0x2E, 0xAF, 0xEA,
    0x3B, 0x9C, 0x25, 0xC3, 0x39, 0xDE, 0x78, 0xE5, 0xDF, 0xFD, 0xAC, 0x87, 0xA4, 0x99, 0xDD, 0xB9,
    0x12, 0x4D, 0xD1, 0x3F, 0x37, 0x65, 0xE6, 0x02, 0x6F, 0x6B, 0x1F, 0x16, 0x06, 0x1D, 0xE3, 0x79,
    0xDA, 0xBC, 0xB1, 0x92, 0xD9, 0x68, 0x96, 0x19, 0xA1, 0x84, 0x05, 0x0E, 0xCD, 0x88, 0xC2, 0x15,
    0x17, 0x0B, 0xB2, 0xA2, 0x45, 0x5F, 0x38, 0x64, 0x8B, 0x5C, 0xB0, 0x9B, 0x2F, 0x4C, 0x6D, 0xFB,
    0x9E, 0xBB, 0xA8, 0x72, 0x5D, 0x50, 0x7F, 0x6E, 0xB6, 0x75, 0x32, 0x2A, 0xB4, 0xC4, 0xFF, 0x90,
    0x77, 0x8A, 0xAD, 0xFE, 0x22, 0xE2, 0xA0, 0x04, 0xD8, 0x8C, 0xF2, 0x98, 0xF8, 0x8D, 0x51, 0x33,
};

extern const BYTE g_cbRecvByteMap[256] = {
    0x91, 0x4F, 0xB7, 0x54, 0xF7, 0xCA, 0xBC, 0x24, 0x1E, 0x5F, 0x92, 0xD1, 0x6C, 0x4B, 0xCB, 0x85,
    0x82, 0x51, 0xB0, 0x15, 0x89, 0xCF, 0xBB, 0xD0, 0x0E, 0xC7, 0x2C, 0x3F, 0x61, 0xBD, 0x23, 0xBA,
    0x55, 0x17, 0xF4, 0x76, 0x0D, 0xA2, 0x19, 0x86, 0x05, 0x47, 0xEB, 0x42, 0x3C, 0x69, 0x9D, 0xDC,
    0x52, 0x4A, 0xEA, 0xFF, 0x58, 0x1C, 0x0F, 0xB4, 0xD6, 0xA4, 0x7B, 0xA0, 0x70, 0x66, 0x7C, 0xB3,
    0x90, 0x43, 0x8A, 0x5A, 0x4E, 0xD4, 0x5D, 0x2F, 0x8C, 0x56, 0x8E, 0x34, 0xDD, 0xB1, 0x7A, 0x0A,
    0xE5, 0xFE, 0x50, 0x2A, 0x79, 0x11, 0x84, 0x36, 0x5E, 0x29, 0x97, 0x35, 0xD9, 0xE4, 0x25, 0xD5,
    0x64, 0x49, 0x09, 0x53, 0xD7, 0xB5, 0x67, 0x20, 0xC5, 0x88, 0x9B, 0xB9, 0x3A, 0xDE, 0xE7, 0xB8,
    0x83, 0x3D, 0xE3, 0x21, 0x73, 0xE9, 0x99, 0xF0, 0xA6, 0xBF, 0x80, 0x6D, 0x62, 0x6B, 0x72, 0xE6,
    0x1B, 0x7F, 0x0B, 0x10, 0xC9, 0x8B, 0x59, 0xAB, 0xCD, 0x46, 0xF1, 0xD8, 0xF9, 0xFD, 0x02, 0x38,
    0xEF, 0x03, 0xC3, 0x74, 0x7E, 0x8F, 0xC6, 0x93, 0xFB, 0xAD, 0x45, 0xDB, 0xA1, 0x9A, 0xE0, 0x1A,
    0xF6, 0xC8, 0xD3, 0x4D, 0xAC, 0x30, 0x14, 0x28, 0xE2, 0x39, 0x6E, 0x12, 0xAA, 0xF2, 0x08, 0x9E,
    0xDA, 0xC2, 0xD2, 0x68, 0xEC, 0x65, 0xE8, 0x48, 0x8D, 0xAF, 0x3E, 0xE1, 0xC1, 0x71, 0x57, 0x33,
    0x41, 0x6F, 0xCE, 0xA3, 0xED, 0x81, 0x22, 0x40, 0x32, 0x1F, 0x95, 0x26, 0x27, 0xCC, 0x13, 0x75,
    0x0C, 0xB2, 0x06, 0x60, 0x5B, 0x16, 0x77, 0x18, 0xF8, 0xC4, 0xC0, 0x01, 0x1D, 0xAE, 0xA5, 0xA8,
    0x94, 0x07, 0xF5, 0xBE, 0x6A, 0xA7, 0xB6, 0x00, 0x87, 0x78, 0x9F, 0x31, 0x5C, 0x9C, 0x44, 0x98,
    0x96, 0x04, 0xFA, 0x2D, 0x37, 0x4C, 0x7D, 0x2B, 0xFC, 0x3B, 0x2E, 0xDF, 0x63, 0xA9, 0xF3, 0xEE,
};

extern const DWORD g_dwSeedMultiplier = 3198237573u;
extern const DWORD g_dwSeedAddend = 3038538357u;
extern const DWORD g_dwKeyMask = 1429784356u;

WORD SeedMap(WORD w) {
    return static_cast<WORD>((w * g_dwSeedMultiplier + g_dwSeedAddend) >> 16);
}

DWORD KeyStep(DWORD dwCipherWord) {
    // Both halves in one expression: the high half's seed map is the top 16 bits of its product,
    // already in place, and the low half's is shifted down into the bottom 16 bits.
    const DWORD high = (dwCipherWord >> 16) * g_dwSeedMultiplier + g_dwSeedAddend;
    const DWORD low = (dwCipherWord & 0xFFFFu) * g_dwSeedMultiplier + g_dwSeedAddend;
    return ((high & 0xFFFF0000u) | (low >> 16)) ^ g_dwKeyMask;
}

}  // namespace packet_cipher

namespace {

using packet_cipher::g_cbRecvByteMap;
using packet_cipher::g_cbSendByteMap;
using packet_cipher::KeyStep;
using packet_cipher::SeedMap;

DWORD LoadLE32(const BYTE* p) {
    return static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) | (static_cast<DWORD>(p[2]) << 16) |
           (static_cast<DWORD>(p[3]) << 24);
}

void StoreLE32(BYTE* p, DWORD v) {
    p[0] = static_cast<BYTE>(v);
    p[1] = static_cast<BYTE>(v >> 8);
    p[2] = static_cast<BYTE>(v >> 16);
    p[3] = static_cast<BYTE>(v >> 24);
}

void StoreLE16(BYTE* p, WORD v) {
    p[0] = static_cast<BYTE>(v);
    p[1] = static_cast<BYTE>(v >> 8);
}

TCP_Prefix LoadPrefix(const BYTE* p) {
    TCP_Prefix prefix{};
    prefix.cbDataKind = p[0];
    prefix.cbCheckCode = p[1];
    prefix.wPacketSize = static_cast<WORD>(p[2] | (p[3] << 8));
    return prefix;
}

// The key of a new connection: a fresh GUID and two clock readings folded into 16 bits, then
// spread through the seed map.
DWORD MakeInitialKey() {
    GUID guid{};
    CoCreateGuid(&guid);
    DWORD t1 = GetTickCount();
    DWORD t2 = GetTickCount();
    DWORD value = guid.Data1 ^ guid.Data2 ^ guid.Data3 ^ LoadLE32(guid.Data4) ^ (t1 * t2);
    DWORD seed = SeedMap(static_cast<WORD>(value & 0xFFFF));
    return ((static_cast<DWORD>(SeedMap(static_cast<WORD>(seed >> 16))) << 16) | seed) ^
           packet_cipher::g_dwKeyMask;
}

// 16 bytes, or 4 cipher words, at a time. GCC and Clang lower these types to the target's vector
// unit (SSE2 on x86-64, NEON on ARM), or to plain code where there is none. The word lanes take the
// little-endian cipher words as they lie in memory.
typedef BYTE ByteLanes __attribute__((vector_size(16)));
typedef DWORD WordLanes __attribute__((vector_size(16)));
static_assert(std::endian::native == std::endian::little, "word lanes load cipher words as stored");

template <typename Lanes>
Lanes LoadLanes(const BYTE* p) {
    Lanes v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

template <typename Lanes>
void StoreLanes(BYTE* p, const Lanes& v) {
    std::memcpy(p, &v, sizeof(v));
}

// The steps of 16 consecutive bytes, from 0.
constexpr ByteLanes kStepRamp = {0, 3, 6, 9, 12, 15, 18, 21, 24, 27, 30, 33, 36, 39, 42, 45};

// Adds each byte's step to dwCount bytes in place (bAdd), or subtracts it, mod 256: dwRound for
// the first byte and 3 more for each next one. Returns the sum mod 256 of the plaintext bytes:
// the bytes before an addition, after a subtraction.
template <bool bAdd>
BYTE ApplySteps(BYTE* pcb, DWORD dwCount, DWORD dwRound) {
    ByteLanes steps = kStepRamp + static_cast<BYTE>(dwRound);
    ByteLanes sums{};
    BYTE* const pcbEnd = pcb + dwCount;
    for (; pcbEnd - pcb >= static_cast<std::ptrdiff_t>(sizeof(ByteLanes)); pcb += sizeof(ByteLanes)) {
        ByteLanes v = LoadLanes<ByteLanes>(pcb);
        if constexpr (bAdd) {
            sums += v;
            v += steps;
        } else {
            v -= steps;
            sums += v;
        }
        StoreLanes(pcb, v);
        steps += static_cast<BYTE>(3 * sizeof(ByteLanes));
    }
    BYTE cbSum = 0;
    for (std::size_t k = 0; k < sizeof(ByteLanes); ++k)
        cbSum = static_cast<BYTE>(cbSum + sums[k]);
    BYTE cbStep = steps[0];
    for (; pcb != pcbEnd; ++pcb, cbStep = static_cast<BYTE>(cbStep + 3)) {
        if constexpr (bAdd) {
            cbSum = static_cast<BYTE>(cbSum + *pcb);
            *pcb = static_cast<BYTE>(*pcb + cbStep);
        } else {
            *pcb = static_cast<BYTE>(*pcb - cbStep);
            cbSum = static_cast<BYTE>(cbSum + *pcb);
        }
    }
    return cbSum;
}

// Replaces each of dwCount bytes in place by its entry in the map.
void Substitute(BYTE* pcb, DWORD dwCount, const BYTE (&cbMap)[256]) {
    BYTE* const pcbEnd = pcb + dwCount;
    for (; pcbEnd - pcb >= 8; pcb += 8) {
        const BYTE b0 = pcb[0], b1 = pcb[1], b2 = pcb[2], b3 = pcb[3];
        const BYTE b4 = pcb[4], b5 = pcb[5], b6 = pcb[6], b7 = pcb[7];
        pcb[0] = cbMap[b0];
        pcb[1] = cbMap[b1];
        pcb[2] = cbMap[b2];
        pcb[3] = cbMap[b3];
        pcb[4] = cbMap[b4];
        pcb[5] = cbMap[b5];
        pcb[6] = cbMap[b6];
        pcb[7] = cbMap[b7];
    }
    for (; pcb != pcbEnd; ++pcb)
        *pcb = cbMap[*pcb];
}

// KeyStep on four cipher words at once.
WordLanes KeySteps(WordLanes cw) {
    const WordLanes high = (cw >> 16) * packet_cipher::g_dwSeedMultiplier + packet_cipher::g_dwSeedAddend;
    const WordLanes low = (cw & 0xFFFFu) * packet_cipher::g_dwSeedMultiplier + packet_cipher::g_dwSeedAddend;
    return ((high & 0xFFFF0000u) | (low >> 16)) ^ packet_cipher::g_dwKeyMask;
}

}  // namespace

const char* PacketPrefixError(const TCP_Prefix& Prefix) {
    if (Prefix.cbDataKind != DK_NORMAL && Prefix.cbDataKind != DK_STREAM) return PACKET_ERROR_KIND;
    if (Prefix.wPacketSize > SOCKET_TCP_BUFFER) return PACKET_ERROR_TOO_BIG;
    if (Prefix.wPacketSize < sizeof(TCP_Head)) return PACKET_ERROR_TOO_SMALL;
    return nullptr;
}

void CheckPacketPrefix(const TCP_Prefix& Prefix) {
    if (const char* pszError = PacketPrefixError(Prefix)) throw CKernelError(pszError);
}

void CPacketCipher::Reset() {
    m_cbSendRound = 0;
    m_cbRecvRound = 0;
    m_dwSendXorKey = 0;
    m_dwRecvXorKey = 0;
    m_dwSendPacketCount = 0;
    m_dwRecvPacketCount = 0;
}

WORD CPacketCipher::RequiredCapacity(WORD wPacketSize) const {
    bool bCarriesKey = m_Role == CipherRole::Client && m_dwSendPacketCount == 0;
    return static_cast<WORD>(wPacketSize + (bCarriesKey ? SOCKET_TCP_KEY_SIZE : PadSize(wPacketSize)));
}

WORD CPacketCipher::EncryptBuffer(BYTE* pcbDataBuffer, WORD wDataSize, WORD wBufferSize, BYTE cbDataKind) {
    const bool bCarriesKey = m_Role == CipherRole::Client && m_dwSendPacketCount == 0;
    if (pcbDataBuffer == nullptr) return 0;
    if (cbDataKind != DK_NORMAL && cbDataKind != DK_STREAM) return 0;
    if (wDataSize < sizeof(TCP_Head)) return 0;
    if (wDataSize > (bCarriesKey ? SOCKET_TCP_BUFFER - SOCKET_TCP_KEY_SIZE : SOCKET_TCP_BUFFER)) return 0;
    if (wBufferSize < RequiredCapacity(wDataSize)) return 0;
    // Until the client's first packet has arrived the server has no key to encipher with.
    if (m_Role == CipherRole::Server && m_dwRecvPacketCount == 0) return 0;

    // The initial key depends on nothing in the packet, so it is made before the passes below.
    const DWORD dwInitialKey = bCarriesKey ? MakeInitialKey() : 0;
    if (bCarriesKey) {
        m_dwSendXorKey = dwInitialKey;
        m_dwRecvXorKey = dwInitialKey;
    }

    // The step addition (and the plaintext sum for the check code) runs 16 bytes at a time; the
    // bytes become table indices. Then one pass a word at a time looks the word's four bytes up,
    // XORs it with the key and steps the key from the cipher word. The key chain is the critical
    // path; the lookups of the next word run beside it.
    const DWORD dwBytes = static_cast<DWORD>(wDataSize - sizeof(TCP_Prefix));
    BYTE* pcbData = pcbDataBuffer + sizeof(TCP_Prefix);
    const BYTE cbSum = ApplySteps<true>(pcbData, dwBytes, m_cbSendRound);
    m_cbSendRound = static_cast<BYTE>(m_cbSendRound + 3 * dwBytes);

    const DWORD dwWholeWords = dwBytes / 4;
    const DWORD dwTail = dwBytes % 4;  // real bytes of a last word completed by filler
    DWORD dwKey = m_dwSendXorKey;
    BYTE* pcbWord = pcbData;
    for (BYTE* const pcbWholeEnd = pcbData + 4 * dwWholeWords; pcbWord != pcbWholeEnd; pcbWord += 4) {
        const DWORD dwIndex = LoadLE32(pcbWord);
        const DWORD dwCipher = (static_cast<DWORD>(g_cbSendByteMap[dwIndex & 0xFF]) |
                                (static_cast<DWORD>(g_cbSendByteMap[(dwIndex >> 8) & 0xFF]) << 8) |
                                (static_cast<DWORD>(g_cbSendByteMap[(dwIndex >> 16) & 0xFF]) << 16) |
                                (static_cast<DWORD>(g_cbSendByteMap[dwIndex >> 24]) << 24)) ^
                               dwKey;
        StoreLE32(pcbWord, dwCipher);
        dwKey = KeyStep(dwCipher);
    }
    if (dwTail != 0) {
        // The filler bytes are zeros that are XORed but never substituted; the whole word is
        // stored, filler included, in the room the capacity rule leaves after the packet.
        DWORD dwSubstituted = 0;
        for (DWORD b = 0; b < dwTail; ++b)
            dwSubstituted |= static_cast<DWORD>(g_cbSendByteMap[pcbWord[b]]) << (8 * b);
        const DWORD dwCipher = dwSubstituted ^ dwKey;
        StoreLE32(pcbWord, dwCipher);
        dwKey = KeyStep(dwCipher);
    }
    m_dwSendXorKey = dwKey;

    pcbDataBuffer[0] = cbDataKind;
    pcbDataBuffer[1] = static_cast<BYTE>(0 - cbSum);
    StoreLE16(pcbDataBuffer + 2, wDataSize);

    WORD wSendSize = wDataSize;
    if (bCarriesKey) {
        std::memmove(pcbDataBuffer + sizeof(TCP_Head) + SOCKET_TCP_KEY_SIZE, pcbDataBuffer + sizeof(TCP_Head),
                     wDataSize - sizeof(TCP_Head));
        StoreLE32(pcbDataBuffer + sizeof(TCP_Head), dwInitialKey);
        wSendSize = static_cast<WORD>(wDataSize + SOCKET_TCP_KEY_SIZE);
        StoreLE16(pcbDataBuffer + 2, wSendSize);
    }

    ++m_dwSendPacketCount;
    return wSendSize;
}

WORD CPacketCipher::CrevasseBuffer(BYTE* pcbDataBuffer, WORD wDataSize) {
    if (pcbDataBuffer == nullptr || wDataSize < sizeof(TCP_Head)) throw CKernelError(PACKET_ERROR_TOO_SMALL);
    TCP_Prefix prefix = LoadPrefix(pcbDataBuffer);
    CheckPacketPrefix(prefix);
    if (prefix.wPacketSize != wDataSize) throw CKernelError(PACKET_ERROR_SIZE);

    // The receive state changes only for an accepted packet.
    DWORD dwKey = m_dwRecvXorKey;
    WORD wPacketSize = wDataSize;
    const bool bLearnsKey = m_Role == CipherRole::Server && m_dwRecvPacketCount == 0;
    if (bLearnsKey) {
        if (wDataSize < sizeof(TCP_Head) + SOCKET_TCP_KEY_SIZE) throw CKernelError(PACKET_ERROR_TOO_SMALL);
        dwKey = LoadLE32(pcbDataBuffer + sizeof(TCP_Head));
        wPacketSize = static_cast<WORD>(wDataSize - SOCKET_TCP_KEY_SIZE);
        std::memmove(pcbDataBuffer + sizeof(TCP_Head), pcbDataBuffer + sizeof(TCP_Head) + SOCKET_TCP_KEY_SIZE,
                     wPacketSize - sizeof(TCP_Head));
        StoreLE16(pcbDataBuffer + 2, wPacketSize);
    }
    const DWORD dwLearntKey = dwKey;

    // The key of each word is the key step of the cipher word before it, as received, so no word
    // waits for another: the words are deciphered from the last to the first, four at a time, each
    // reading the cipher word below it before that one is overwritten. Then the substitution is
    // undone byte by byte, and the steps are taken off 16 bytes at a time.
    const DWORD dwBytes = static_cast<DWORD>(wPacketSize - sizeof(TCP_Prefix));
    const DWORD dwWholeWords = dwBytes / 4;  // at least 1: the command
    const DWORD dwTail = dwBytes % 4;
    BYTE* pcbData = pcbDataBuffer + sizeof(TCP_Prefix);
    // The key of word i, while word i - 1 still holds cipher text.
    auto keyOf = [&](DWORD i) { return i == 0 ? dwKey : KeyStep(LoadLE32(pcbData + 4 * (i - 1))); };

    DWORD dwNextKey = 0;
    if (dwTail != 0) {
        // The sender's last word included filler bytes that were never sent; as they were zeros
        // XORed with the key, they equal the key's own high bytes, so the word is rebuilt here
        // instead of writing past the packet.
        BYTE* pcbWord = pcbData + 4 * dwWholeWords;
        const DWORD dwWordKey = keyOf(dwWholeWords);
        DWORD dwCipher = dwWordKey & (0xFFFFFFFFu << (8 * dwTail));
        for (DWORD b = 0; b < dwTail; ++b)
            dwCipher |= static_cast<DWORD>(pcbWord[b]) << (8 * b);
        dwNextKey = KeyStep(dwCipher);
        const DWORD dwSubstituted = dwCipher ^ dwWordKey;
        for (DWORD b = 0; b < dwTail; ++b)
            pcbWord[b] = static_cast<BYTE>(dwSubstituted >> (8 * b));
    } else {
        dwNextKey = KeyStep(LoadLE32(pcbData + 4 * (dwWholeWords - 1)));
    }
    DWORD dwWords = dwWholeWords;  // words [0, dwWords) still to do
    for (; dwWords > sizeof(WordLanes) / 4; dwWords -= sizeof(WordLanes) / 4) {
        BYTE* pcbBlock = pcbData + 4 * dwWords - sizeof(WordLanes);
        const WordLanes cipher = LoadLanes<WordLanes>(pcbBlock);
        const WordLanes below = LoadLanes<WordLanes>(pcbBlock - 4);
        StoreLanes(pcbBlock, cipher ^ KeySteps(below));
    }
    for (; dwWords > 0; --dwWords) {
        BYTE* pcbWord = pcbData + 4 * (dwWords - 1);
        StoreLE32(pcbWord, LoadLE32(pcbWord) ^ keyOf(dwWords - 1));
    }
    dwKey = dwNextKey;

    Substitute(pcbData, dwBytes, g_cbRecvByteMap);
    const DWORD dwRound = m_cbRecvRound;
    const BYTE cbSum = static_cast<BYTE>(prefix.cbCheckCode + ApplySteps<false>(pcbData, dwBytes, dwRound));
    // The plaintext sum plus the check code must be 0.
    if (cbSum != 0) throw CKernelError(PACKET_ERROR_CHECK);

    m_dwRecvXorKey = dwKey;
    m_cbRecvRound = static_cast<BYTE>(dwRound + 3 * dwBytes);
    if (bLearnsKey) m_dwSendXorKey = dwLearntKey;
    ++m_dwRecvPacketCount;
    return wPacketSize;
}
