// Describe block chains: writing within capacity, and reading with the exact bounds rule.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "kernel/DataDescribe.h"

namespace {

using Bytes = std::vector<BYTE>;

}  // namespace

TEST(DataDescribeTest, WritesTextAndRawBlocks) {
    std::array<BYTE, 32> buffer;
    buffer.fill(0xEE);
    CSendPacketHelper send(buffer.data(), buffer.size());
    EXPECT_TRUE(send.AddPacket(u"", 1));  // empty text adds nothing
    EXPECT_TRUE(send.AddPacket(static_cast<const TCHAR*>(nullptr), 1));
    EXPECT_EQ(send.GetDataSize(), 0);

    EXPECT_TRUE(send.AddPacket(u"\u4E2Db", 7));
    const Bytes text = {6, 0, 7, 0, 0x2D, 0x4E, 'b', 0, 0, 0};
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 10), text);

    const BYTE raw[] = {1, 2, 3};
    EXPECT_TRUE(send.AddPacket(raw, 3, 0x0102));
    EXPECT_TRUE(send.AddPacket(nullptr, 0, 9));  // a bare head
    EXPECT_EQ(send.GetDataSize(), 10 + 7 + 4);

    // 21 used of 32: a block of 4 + 8 does not fit, one of 4 + 7 does; refusal writes nothing.
    const BYTE eight[8] = {};
    EXPECT_FALSE(send.AddPacket(eight, 8, 5));
    EXPECT_FALSE(send.AddPacket(u"abc", 5));  // 4 + 8
    EXPECT_FALSE(send.AddPacket(nullptr, 3, 5));
    EXPECT_EQ(send.GetDataSize(), 21);
    EXPECT_EQ(buffer[21], 0xEE);
    EXPECT_TRUE(send.AddPacket(eight, 7, 5));
    EXPECT_EQ(send.GetDataSize(), 32);
    EXPECT_FALSE(send.AddPacket(nullptr, 0, 1));

    // Read back the same chain.
    CRecvPacketHelper recv(buffer.data(), send.GetDataSize());
    tagDataDescribe describe{};
    const void* data = recv.GetData(describe);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(describe.wDataDescribe, 7);
    EXPECT_EQ(describe.wDataSize, 6);
    EXPECT_EQ(std::memcmp(data, text.data() + 4, 6), 0);
    data = recv.GetData(describe);
    EXPECT_EQ(describe.wDataDescribe, 0x0102);
    EXPECT_EQ(std::memcmp(data, raw, 3), 0);
    EXPECT_EQ(recv.GetData(describe), nullptr);  // size 0: describe, no data
    EXPECT_EQ(describe.wDataDescribe, 9);
    EXPECT_NE(recv.GetData(describe), nullptr);
    EXPECT_EQ(describe.wDataSize, 7);
    EXPECT_EQ(recv.GetData(describe), nullptr);  // end of chain
    EXPECT_EQ(describe.wDataDescribe, DTP_NULL);
    EXPECT_EQ(recv.GetDataPos(), 32);
}

TEST(DataDescribeTest, ReadBoundsRule) {
    struct Case {
        const char* name;
        Bytes chain;
        WORD describe;  // of the first block read
        WORD size;
    } cases[] = {
        {"exact fit", {2, 0, 3, 0, 'x', 'y'}, 3, 2},
        {"data one byte short", {3, 0, 3, 0, 'x', 'y'}, 0, 0},
        {"head only, size 0", {0, 0, 4, 0}, 4, 0},
        {"truncated head", {2, 0, 3}, 0, 0},
        {"empty chain", {}, 0, 0},
        {"huge size", {0xFF, 0xFF, 1, 0, 1, 2, 3, 4}, 0, 0},
    };
    for (const Case& c : cases) {
        // Each chain sits alone in an allocation of its exact size.
        CRecvPacketHelper recv(c.chain.empty() ? nullptr : c.chain.data(), static_cast<WORD>(c.chain.size()));
        tagDataDescribe describe{0xAAAA, 0xAAAA};
        const void* data = recv.GetData(describe);
        EXPECT_EQ(describe.wDataDescribe, c.describe) << c.name;
        EXPECT_EQ(describe.wDataSize, c.size) << c.name;
        EXPECT_EQ(data != nullptr, c.size > 0) << c.name;
        if (c.describe == 0) {
            EXPECT_EQ(recv.GetDataPos(), 0) << c.name;
        }
    }

    // A good block followed by one that overruns: the first is read, the second is not.
    Bytes chain = {1, 0, 6, 0, 'z', 5, 0, 8, 0, 1, 2};
    CRecvPacketHelper recv(chain.data(), static_cast<WORD>(chain.size()));
    tagDataDescribe describe{};
    ASSERT_NE(recv.GetData(describe), nullptr);
    EXPECT_EQ(describe.wDataDescribe, 6);
    EXPECT_EQ(recv.GetData(describe), nullptr);
    EXPECT_EQ(describe.wDataDescribe, 0);
    EXPECT_EQ(recv.GetDataPos(), 5);
}
