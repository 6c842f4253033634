// The two ends of the cipher against each other, and the byte layout against a plain
// re-statement of the algorithm.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "kernel/PacketCipher.h"

namespace {

using packet_cipher::g_cbRecvByteMap;
using packet_cipher::g_cbSendByteMap;

using Bytes = std::vector<BYTE>;

DWORD Le32(const BYTE* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<DWORD>(p[3]) << 24);
}
WORD Le16(const BYTE* p) {
    return static_cast<WORD>(p[0] | (p[1] << 8));
}

// Head + data in a 16,384-byte buffer, ready for EncryptBuffer.
struct PlainPacket {
    std::array<BYTE, SOCKET_TCP_BUFFER> buffer{};
    WORD size = 0;

    PlainPacket(WORD main, WORD sub, const Bytes& data) {
        TCP_Head head{};
        head.CommandInfo = {main, sub};
        std::memcpy(buffer.data(), &head, sizeof(head));
        if (!data.empty()) std::memcpy(buffer.data() + sizeof(head), data.data(), data.size());
        size = static_cast<WORD>(sizeof(head) + data.size());
    }
};

Bytes RandomBytes(std::mt19937& rng, std::size_t n) {
    Bytes out(n);
    for (auto& b : out)
        b = static_cast<BYTE>(rng());
    return out;
}

// Enciphers on `from` and returns exactly the bytes that would go on the wire.
Bytes Encipher(CPacketCipher& from, WORD main, WORD sub, const Bytes& data, BYTE kind = DK_NORMAL) {
    PlainPacket packet(main, sub, data);
    WORD sent = from.EncryptBuffer(packet.buffer.data(), packet.size, SOCKET_TCP_BUFFER, kind);
    EXPECT_NE(sent, 0);
    return Bytes(packet.buffer.begin(), packet.buffer.begin() + sent);
}

// Deciphers a wire image in a buffer of exactly its size (so ASan sees any stray access).
struct Received {
    WORD main = 0, sub = 0;
    Bytes data;
};
Received Decipher(CPacketCipher& to, Bytes wire) {
    WORD size = to.CrevasseBuffer(wire.data(), static_cast<WORD>(wire.size()));
    Received r;
    r.main = Le16(wire.data() + 4);
    r.sub = Le16(wire.data() + 6);
    r.data.assign(wire.begin() + 8, wire.begin() + size);
    EXPECT_EQ(Le16(wire.data() + 2), size);
    return r;
}

std::string RefusalOf(CPacketCipher& to, Bytes wire) {
    try {
        to.CrevasseBuffer(wire.data(), static_cast<WORD>(wire.size()));
    } catch (const CKernelError& e) {
        return e.what();
    }
    return "accepted";
}

// The algorithm restated plainly: substitution from `step`, check code, XOR stream from `key`
// with zero filler. Returns the N-byte image (no key insertion) and advances step and key.
Bytes ReferenceEncipher(const Bytes& plain, BYTE kind, BYTE& step, DWORD& key) {
    const std::size_t n = plain.size();
    const std::size_t pad = (4 - (n - 4) % 4) % 4;
    Bytes buf(plain);
    buf.resize(n + pad, 0);
    unsigned sum = 0;
    for (std::size_t i = 4; i < n; ++i) {
        sum += plain[i];
        buf[i] = g_cbSendByteMap[(plain[i] + step) & 0xFF];
        step = static_cast<BYTE>(step + 3);
    }
    buf[0] = kind;
    buf[1] = static_cast<BYTE>(0u - sum);
    buf[2] = static_cast<BYTE>(n);
    buf[3] = static_cast<BYTE>(n >> 8);
    for (std::size_t i = 4; i < n + pad; i += 4) {
        DWORD cw = Le32(&buf[i]) ^ key;
        for (int b = 0; b < 4; ++b)
            buf[i + b] = static_cast<BYTE>(cw >> (8 * b));
        std::uint64_t hi = ((std::uint64_t{cw >> 16} * 3198237573ull + 3038538357ull) & 0xFFFFFFFFull) >> 16;
        std::uint64_t lo =
            ((std::uint64_t{cw & 0xFFFF} * 3198237573ull + 3038538357ull) & 0xFFFFFFFFull) >> 16;
        key = static_cast<DWORD>((hi << 16) | lo) ^ 1429784356u;
    }
    buf.resize(n);
    return buf;
}

Bytes PlainImage(WORD main, WORD sub, const Bytes& data) {
    PlainPacket p(main, sub, data);
    return Bytes(p.buffer.begin(), p.buffer.begin() + p.size);
}

// A client and server whose first packet has already passed.
struct Pair {
    CPacketCipher client{CipherRole::Client};
    CPacketCipher server{CipherRole::Server};
    Pair() { Decipher(server, Encipher(client, 1, 1, {})); }
};

}  // namespace

TEST(PacketCipherTest, MapsAreInversePermutations) {
    std::array<bool, 256> seen{};
    for (int i = 0; i < 256; ++i) {
        EXPECT_FALSE(seen[g_cbSendByteMap[i]]) << "S repeats " << int(g_cbSendByteMap[i]);
        seen[g_cbSendByteMap[i]] = true;
        EXPECT_EQ(g_cbRecvByteMap[g_cbSendByteMap[i]], i);
    }
    // Seed map and key step against their definitions (64-bit arithmetic reduced to 32).
    for (DWORD w : {0u, 1u, 0x1234u, 0xFFFFu}) {
        EXPECT_EQ(
            packet_cipher::SeedMap(static_cast<WORD>(w)),
            static_cast<WORD>(((std::uint64_t{w} * 3198237573ull + 3038538357ull) & 0xFFFFFFFFull) >> 16));
    }
    DWORD cw = 0xDEADBEEF;
    EXPECT_EQ(packet_cipher::KeyStep(cw),
              ((DWORD{packet_cipher::SeedMap(0xDEAD)} << 16) | packet_cipher::SeedMap(0xBEEF)) ^ 1429784356u);
}

TEST(PacketCipherTest, FirstPacketCarriesKeyAndMatchesReference) {
    CPacketCipher client;
    const Bytes data = {0x10, 0x20, 0x30, 0x40, 0x55};  // 5 bytes: pad 3 in the last word
    const Bytes wire = Encipher(client, 0x0102, 0x0304, data, DK_STREAM);
    ASSERT_EQ(wire.size(), 8u + 4 + data.size());
    EXPECT_EQ(Le16(&wire[2]), wire.size());
    EXPECT_EQ(wire[0], DK_STREAM);

    // The key sits in plain at offset 8; everything else is the reference image of the content.
    const DWORD key = Le32(&wire[8]);
    EXPECT_EQ(client.GetRecvXorKey(), key);
    BYTE step = 0;
    DWORD refKey = key;
    Bytes expect = ReferenceEncipher(PlainImage(0x0102, 0x0304, data), DK_STREAM, step, refKey);
    expect.insert(expect.begin() + 8, wire.begin() + 8, wire.begin() + 12);
    expect[2] = static_cast<BYTE>(wire.size());
    EXPECT_EQ(wire, expect);
    // The check code covers the command and data only, not the key.
    unsigned sum = 0x01 + 0x02 + 0x03 + 0x04 + 0x10 + 0x20 + 0x30 + 0x40 + 0x55;
    EXPECT_EQ(wire[1], static_cast<BYTE>(0u - sum));
    EXPECT_EQ(client.GetSendXorKey(), refKey);
    EXPECT_EQ(client.GetSendRound(), step);
    EXPECT_EQ(client.GetSendPacketCount(), 1u);

    // The initial key has the shape (SeedMap(0) << 16 | SeedMap(v)) ^ X.
    EXPECT_EQ((key ^ 1429784356u) >> 16, packet_cipher::SeedMap(0));

    // The next packet carries no key and continues step and key.
    const Bytes data2 = {1, 2, 3, 4, 5, 6, 7, 8};
    const Bytes wire2 = Encipher(client, 7, 9, data2);
    EXPECT_EQ(wire2, ReferenceEncipher(PlainImage(7, 9, data2), DK_NORMAL, step, refKey));

    // The server learns the key and reads both.
    CPacketCipher server(CipherRole::Server);
    Received r = Decipher(server, wire);
    EXPECT_EQ(r.main, 0x0102);
    EXPECT_EQ(r.sub, 0x0304);
    EXPECT_EQ(r.data, data);
    EXPECT_EQ(Decipher(server, wire2).data, data2);
    EXPECT_EQ(server.GetSendXorKey(), key);
    EXPECT_EQ(server.GetRecvPacketCount(), 2u);
}

TEST(PacketCipherTest, ServerRepliesFromTheInitialKeyWithoutAKey) {
    Pair pair;
    const DWORD key = pair.client.GetRecvXorKey();
    const Bytes data = {9, 8, 7};
    const Bytes wire = Encipher(pair.server, 3, 4, data);
    ASSERT_EQ(wire.size(), 11u);
    BYTE step = 0;
    DWORD refKey = key;
    EXPECT_EQ(wire, ReferenceEncipher(PlainImage(3, 4, data), DK_NORMAL, step, refKey));
    EXPECT_EQ(Decipher(pair.client, wire).data, data);
}

// Size 8 and 1..3 data bytes: the filler is rebuilt by the receiver from its key, so both key
// chains stay equal for the packet that follows.
TEST(PacketCipherTest, ShortPacketsKeepKeyChainsEqual) {
    for (std::size_t len : {0u, 1u, 2u, 3u, 4u, 5u}) {
        SCOPED_TRACE(len);
        Pair pair;
        Bytes data(len, 0xA5);
        PlainPacket packet(5, 6, data);
        const WORD pad = CPacketCipher::PadSize(packet.size);
        EXPECT_EQ((packet.size - 4 + pad) % 4, 0);
        EXPECT_EQ(pair.client.RequiredCapacity(packet.size), packet.size + pad);
        WORD sent =
            pair.client.EncryptBuffer(packet.buffer.data(), packet.size, packet.size + pad, DK_NORMAL);
        ASSERT_EQ(sent, packet.size);
        Received r = Decipher(pair.server, Bytes(packet.buffer.begin(), packet.buffer.begin() + sent));
        EXPECT_EQ(r.data, data);
        EXPECT_EQ(pair.server.GetRecvXorKey(), pair.client.GetSendXorKey());
        EXPECT_EQ(Decipher(pair.server, Encipher(pair.client, 1, 2, {42})).data, Bytes{42});
    }
}

// Every data length in both directions, interleaved, with steps running on across packets.
TEST(PacketCipherTest, EveryLengthBothWays) {
    std::mt19937 rng(12345);
    const Bytes pool = RandomBytes(rng, 4 * SOCKET_TCP_BUFFER);
    auto slice = [&](std::size_t n) {
        auto from = pool.begin() + rng() % (pool.size() - n);
        return Bytes(from, from + n);
    };
    Pair pair;
    unsigned clientBytes = 4, serverBytes = 0;  // bytes substituted so far (the first packet's command)
    for (unsigned len = 0; len <= SOCKET_TCP_PACKET; ++len) {
        const Bytes up = slice(len);
        const WORD main = static_cast<WORD>(rng()), sub = static_cast<WORD>(rng());
        Received r =
            Decipher(pair.server, Encipher(pair.client, main, sub, up, len % 2 ? DK_STREAM : DK_NORMAL));
        ASSERT_EQ(r.main, main);
        ASSERT_EQ(r.sub, sub);
        ASSERT_EQ(r.data, up) << "client to server, length " << len;

        const Bytes down = slice(SOCKET_TCP_PACKET - len);
        r = Decipher(pair.client, Encipher(pair.server, sub, main, down));
        ASSERT_EQ(r.data, down) << "server to client, length " << down.size();

        clientBytes += 4 + len;
        serverBytes += 4 + static_cast<unsigned>(down.size());
        ASSERT_EQ(pair.client.GetSendRound(), static_cast<BYTE>(3 * clientBytes));
        ASSERT_EQ(pair.server.GetRecvRound(), pair.client.GetSendRound());
        ASSERT_EQ(pair.client.GetRecvRound(), static_cast<BYTE>(3 * serverBytes));
        ASSERT_EQ(pair.server.GetSendXorKey(), pair.client.GetRecvXorKey());
    }
    EXPECT_EQ(pair.client.GetSendPacketCount(), SOCKET_TCP_PACKET + 2u);
    EXPECT_EQ(pair.server.GetRecvPacketCount(), SOCKET_TCP_PACKET + 2u);
    EXPECT_EQ(pair.client.GetRecvPacketCount(), SOCKET_TCP_PACKET + 1u);
}

TEST(PacketCipherTest, LargestPackets) {
    std::mt19937 rng(7);
    CPacketCipher client, server(CipherRole::Server);
    const Bytes first = RandomBytes(rng, SOCKET_TCP_FIRST_PACKET);
    const Bytes wire = Encipher(client, 1, 2, first);
    EXPECT_EQ(wire.size(), SOCKET_TCP_BUFFER);
    EXPECT_EQ(Decipher(server, wire).data, first);
    const Bytes full = RandomBytes(rng, SOCKET_TCP_PACKET);
    EXPECT_EQ(Decipher(server, Encipher(client, 1, 2, full)).data, full);
}

TEST(PacketCipherTest, EncryptRefusesWhatIsNotAPacket) {
    CPacketCipher client;
    PlainPacket packet(1, 2, Bytes(5, 1));  // 13 bytes: pad 3; first packet needs 17
    const auto before = packet.buffer;
    struct Case {
        const char* name;
        WORD size, capacity;
        BYTE kind;
    } cases[] = {
        {"kind 3", packet.size, SOCKET_TCP_BUFFER, 3},
        {"below head", 7, SOCKET_TCP_BUFFER, DK_NORMAL},
        {"first packet without room for the key", packet.size, static_cast<WORD>(packet.size + 3), DK_NORMAL},
        {"first packet over the limit", SOCKET_TCP_BUFFER - 3, SOCKET_TCP_BUFFER, DK_NORMAL},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(client.EncryptBuffer(packet.buffer.data(), c.size, c.capacity, c.kind), 0) << c.name;
    }
    EXPECT_EQ(packet.buffer, before);
    EXPECT_EQ(client.GetSendPacketCount(), 0u);
    EXPECT_EQ(client.RequiredCapacity(packet.size), packet.size + 4);

    // After the first packet only the filler needs room.
    PlainPacket first(1, 1, {});
    ASSERT_EQ(client.EncryptBuffer(first.buffer.data(), first.size, first.size + 4, DK_NORMAL), 12);
    EXPECT_EQ(client.EncryptBuffer(packet.buffer.data(), packet.size, packet.size + 2, DK_NORMAL), 0);
    EXPECT_EQ(client.EncryptBuffer(packet.buffer.data(), SOCKET_TCP_BUFFER + 1, 0xFFFF, DK_NORMAL), 0);
    EXPECT_EQ(client.EncryptBuffer(packet.buffer.data(), packet.size, packet.size + 3, DK_NORMAL),
              packet.size);

    // A server has nothing to encipher with before its peer's first packet.
    CPacketCipher server(CipherRole::Server);
    PlainPacket reply(1, 1, {});
    EXPECT_EQ(server.EncryptBuffer(reply.buffer.data(), reply.size, SOCKET_TCP_BUFFER, DK_NORMAL), 0);
}

TEST(PacketCipherTest, PrefixCheck) {
    struct Case {
        BYTE kind;
        WORD size;
        const char* error;
    } cases[] = {
        {2, 8, nullptr},
        {5, 16384, nullptr},
        {3, 8, "Packet type is error"},
        {0, 100, "Packet type is error"},
        {2, 16385, "Packet too big"},
        {2, 7, "Packet too small"},
        {5, 0, "Packet too small"},
    };
    for (const Case& c : cases) {
        TCP_Prefix prefix{c.kind, 0, c.size};
        const char* error = PacketPrefixError(prefix);
        EXPECT_STREQ(error, c.error) << int(c.kind) << " " << c.size;
        if (c.error) {
            EXPECT_THROW(CheckPacketPrefix(prefix), CKernelError);
        } else {
            EXPECT_NO_THROW(CheckPacketPrefix(prefix));
        }
    }
}

TEST(PacketCipherTest, DecipherRefusals) {
    Pair pair;
    const Bytes good = Encipher(pair.server, 10, 20, {1, 2, 3, 4, 5, 6});
    auto with = [&](auto change) {
        Bytes wire = good;
        change(wire);
        return wire;
    };
    struct Case {
        const char* name;
        Bytes wire;
        const char* error;
    } cases[] = {
        {"kind 3", with([](Bytes& w) { w[0] = 3; }), "Packet type is error"},
        {"size 16385", with([](Bytes& w) { w[2] = 0x01, w[3] = 0x40; }), "Packet too big"},
        {"size field 7", with([](Bytes& w) { w[2] = 7, w[3] = 0; }), "Packet too small"},
        {"size field disagrees with buffer", with([](Bytes& w) { w[2] = 13; }), "Packet size is error"},
        {"truncated below a head", Bytes(good.begin(), good.begin() + 5), "Packet too small"},
        {"flipped last cipher byte", with([](Bytes& w) { w.back() ^= 0xFF; }), "The packet check code error"},
        {"flipped check code", with([](Bytes& w) { w[1] ^= 0x01; }), "The packet check code error"},
    };
    for (const Case& c : cases) {
        CPacketCipher client = pair.client;  // every case against the same state
        EXPECT_EQ(RefusalOf(client, c.wire), c.error) << c.name;
        EXPECT_EQ(client.GetRecvPacketCount(), pair.client.GetRecvPacketCount()) << c.name;
        EXPECT_EQ(client.GetRecvXorKey(), pair.client.GetRecvXorKey()) << c.name;
    }
    EXPECT_EQ(Decipher(pair.client, good).data, (Bytes{1, 2, 3, 4, 5, 6}));

    // A server's first packet must hold at least the head and the key.
    CPacketCipher server(CipherRole::Server);
    Bytes shortFirst = {DK_NORMAL, 0, 10, 0, 1, 2, 3, 4, 5, 6};
    EXPECT_EQ(RefusalOf(server, shortFirst), "Packet too small");
    EXPECT_EQ(RefusalOf(server, {}), "Packet too small");
}

// Garbage of every small size and random content is refused or accepted without stray access.
TEST(PacketCipherTest, GarbageIsHandledWithinBounds) {
    std::mt19937 rng(99);
    for (int round = 0; round < 2000; ++round) {
        Bytes wire = RandomBytes(rng, rng() % 64);
        if (wire.size() >= 4 && round % 2) {  // a plausible prefix, so the cipher body runs
            wire[0] = DK_NORMAL;
            wire[2] = static_cast<BYTE>(wire.size());
            wire[3] = 0;
        }
        CPacketCipher cipher(round % 3 ? CipherRole::Client : CipherRole::Server);
        try {
            cipher.CrevasseBuffer(wire.data(), static_cast<WORD>(wire.size()));
        } catch (const CKernelError&) {
        }
    }
    CPacketCipher cipher;
    EXPECT_THROW(cipher.CrevasseBuffer(nullptr, 8), CKernelError);
}

TEST(PacketCipherTest, ResetStartsAFreshConnection) {
    Pair pair;
    Decipher(pair.client, Encipher(pair.server, 1, 2, {3}));
    pair.client.Reset();
    EXPECT_EQ(pair.client.GetSendPacketCount(), 0u);
    EXPECT_EQ(pair.client.GetRecvPacketCount(), 0u);
    EXPECT_EQ(pair.client.GetSendRound(), 0);
    EXPECT_EQ(pair.client.GetRecvXorKey(), 0u);
    // The next packet is a first packet again, with a new key, and a fresh server reads it.
    const Bytes wire = Encipher(pair.client, 1, 2, {7, 7});
    EXPECT_EQ(wire.size(), 14u);
    CPacketCipher server(CipherRole::Server);
    EXPECT_EQ(Decipher(server, wire).data, (Bytes{7, 7}));
}
