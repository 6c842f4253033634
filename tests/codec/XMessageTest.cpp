#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "codec/XMessage.h"

namespace {

using XQJ::xmessage;
using XQJ::xvalue;
using Bytes = std::vector<BYTE>;

// Decodes from an exactly sized heap copy, so that a read past the end is caught by ASan.
bool Decode(xmessage& m, const Bytes& in) {
    Bytes copy(in);
    return m.decode(copy.empty() ? nullptr : copy.data(), copy.size());
}

Bytes EncodeValue(const xvalue& v) {
    Bytes out(1 + v.getEncodeSize());
    v.encode(out.data());
    return out;
}

// Same name, same keys, and every value with the same byte form (NaN-safe, order-free).
void ExpectSameMessage(const xmessage& a, const xmessage& b) {
    EXPECT_EQ(a.name(), b.name());
    ASSERT_EQ(a.size(), b.size());
    for (const auto& [key, value] : a.entries()) {
        const xvalue* other = b.get(key);
        ASSERT_NE(other, nullptr) << key;
        EXPECT_EQ(EncodeValue(value), EncodeValue(*other)) << key;
    }
}

xmessage EveryType() {
    const BYTE block[] = {0, 1, 2, 0xFF};
    return xmessage("all", {
                               {"i8", xvalue(std::int8_t(-8))},
                               {"u8", xvalue(std::uint8_t(8))},
                               {"i16", xvalue(std::int16_t(-16))},
                               {"u16", xvalue(std::uint16_t(16))},
                               {"i32", xvalue(std::int32_t(-32))},
                               {"u32", xvalue(std::uint32_t(32))},
                               {"i64", xvalue(std::int64_t(-64))},
                               {"u64", xvalue(std::uint64_t(64))},
                               {"f", xvalue(3.25f)},
                               {"d", xvalue(-6.5)},
                               {"s", xvalue("eight")},
                               {"w", xvalue(u"\u4E2D\u6587")},
                               {"b", xvalue(block, sizeof(block))},
                               {"sn", xvalue(static_cast<const char*>(nullptr))},
                               {"wn", xvalue(static_cast<const TCHAR*>(nullptr))},
                               {"e", xvalue()},
                           });
}

TEST(XMessage, EncodesTheGivenExamplesByteForByte) {
    EXPECT_EQ(xmessage().encode(), (Bytes{0x00, 0x00, 0x00}));
    xmessage dt;
    dt.set("dt", xvalue(std::uint8_t(16)));
    EXPECT_EQ(dt.encode(), (Bytes{0x00, 0x01, 0x00, 0x02, 0x64, 0x74, 0x02, 0x10}));
    xmessage named("ab");
    named.set("A", u"A");
    EXPECT_EQ(named.encode(),
              (Bytes{0x02, 'a', 'b', 0x01, 0x00, 0x01, 'A', 0x0C, 0x04, 0x00, 0x41, 0x00, 0x00, 0x00}));
}

TEST(XMessage, EncodedSizeFollowsTheRuleAndNamesAndKeysAreCutTo255) {
    xmessage m = EveryType();
    EXPECT_EQ(m.getEncodeSize(), m.encode().size());

    xmessage longNames(std::string(300, 'n'));
    longNames.set(std::string(400, 'k'), xvalue(std::uint8_t(1)));
    Bytes bytes = longNames.encode();
    ASSERT_EQ(bytes.size(), 255u + 3 + 255 + 2 + 1);
    EXPECT_EQ(bytes[0], 255);
    EXPECT_EQ(bytes[255 + 3], 255);
    xmessage back;
    ASSERT_TRUE(Decode(back, bytes));
    EXPECT_EQ(back.name(), std::string(255, 'n'));
    EXPECT_EQ(back.get_uint8(std::string(255, 'k')), 1);
}

TEST(XMessage, EveryTypeRoundTrips) {
    xmessage m = EveryType();
    xmessage back("stale");
    back.set("old", "entry");
    ASSERT_TRUE(Decode(back, m.encode()));
    ExpectSameMessage(m, back);
    EXPECT_FALSE(back.has("old"));
    for (const auto& [key, value] : m.entries())
        EXPECT_TRUE(*back.get(key) == value) << key;
}

TEST(XMessage, TypedGettersWantTheExactType) {
    xmessage m = EveryType();
    m.set("V", xvalue(std::uint32_t(0x0705070A)));
    EXPECT_EQ(m.get_int32("V", 7), 7);
    EXPECT_EQ(m.get_uint32("V", 7), 0x0705070Au);
    EXPECT_EQ(m.get_uint32("missing", 9), 9u);
    EXPECT_EQ(m.get_int8("i8"), -8);
    EXPECT_EQ(m.get_uint8("i8", 1), 1);
    EXPECT_EQ(m.get_int16("i16"), -16);
    EXPECT_EQ(m.get_uint16("u16"), 16);
    EXPECT_EQ(m.get_int64("i64"), -64);
    EXPECT_EQ(m.get_uint64("u64"), 64u);
    EXPECT_EQ(m.get_uint64("u32", 5), 5u);
    EXPECT_EQ(m.get_float32("f"), 3.25f);
    EXPECT_EQ(m.get_double64("f", 1.0), 1.0);
    EXPECT_EQ(m.get_double64("d"), -6.5);

    EXPECT_STREQ(m.get_charptr("s"), "eight");
    EXPECT_EQ(m.get_charptr("w"), nullptr);
    EXPECT_STREQ(m.get_charptr("sn", "dflt"), "dflt");  // null buffer
    EXPECT_EQ(std::u16string(m.get_wcharptr("w")), u"\u4E2D\u6587");
    EXPECT_EQ(m.get_wcharptr("s"), nullptr);
    EXPECT_EQ(m.get_wcharptr("wn"), nullptr);
    // The byte pointer takes any text or block.
    EXPECT_EQ(m.get_uint8ptr("s")[0], 'e');
    EXPECT_EQ(m.get_uint8ptr("w")[1], 0x4E);
    EXPECT_EQ(m.get_uint8ptr("b")[3], 0xFF);
    EXPECT_EQ(m.get_uint8ptr("u8"), nullptr);

    EXPECT_EQ(m.getDataSize("s"), 6u);
    EXPECT_EQ(m.getDataSize("w"), 6u);
    EXPECT_EQ(m.getDataSize("u64"), 8u);
    EXPECT_EQ(m.getDataSize("sn"), 0u);
    EXPECT_EQ(m.getDataSize("e"), 0u);
    EXPECT_EQ(m.getDataSize("missing"), 0u);
}

TEST(XMessage, SetReplacesAndKeysStayUnique) {
    xmessage m;
    m.set("k", xvalue(std::int32_t(1)));
    m.set("k", "text");
    EXPECT_EQ(m.size(), 1u);
    EXPECT_STREQ(m.get_charptr("k"), "text");
    EXPECT_TRUE(m.erase("k"));
    EXPECT_FALSE(m.erase("k"));
    EXPECT_EQ(m.get("k"), nullptr);
}

TEST(XMessage, DecodeRefusesWhatDoesNotFit) {
    struct Case {
        const char* name;
        Bytes in;
    } cases[] = {
        {"empty", {}},
        {"two bytes", {0x00, 0x00}},
        {"name past the end", {0x05, 'a', 'b', 0x00, 0x00}},
        {"count cut by the name", {0x01, 'a', 0x00}},
        {"count but no entries", {0x00, 0x02, 0x00}},
        {"huge count", {0x00, 0xFF, 0xFF, 0x01, 'k', 0x02, 0x01}},
        {"key past the end", {0x00, 0x01, 0x00, 0x09, 'k'}},
        {"no type code", {0x00, 0x01, 0x00, 0x01, 'k'}},
        {"value cut", {0x00, 0x01, 0x00, 0x01, 'k', 0x06, 0x01, 0x02}},
        {"text length past the end", {0x00, 0x01, 0x00, 0x01, 'k', 0x0B, 0x10, 0x00, 'a'}},
        {"odd 16-bit text", {0x00, 0x01, 0x00, 0x01, 'k', 0x0C, 0x03, 0x00, 'A', 0x00, 0x00}},
    };
    for (const auto& c : cases) {
        xmessage m;
        EXPECT_FALSE(Decode(m, c.in)) << c.name;
    }
    xmessage m;
    EXPECT_FALSE(m.decode(nullptr, 10));
}

TEST(XMessage, EveryTruncationFailsCleanly) {
    Bytes full = EveryType().encode();
    for (std::size_t n = 0; n < full.size(); ++n) {
        xmessage m;
        EXPECT_FALSE(Decode(m, Bytes(full.begin(), full.begin() + n))) << n;
    }
    // Bytes after the last entry are not part of the message.
    Bytes longer = full;
    longer.push_back(0xEE);
    xmessage m;
    EXPECT_TRUE(Decode(m, longer));
}

TEST(XMessage, DecodeRulesForRepeatedKeysUnknownCodesAndTexts) {
    Bytes in = {0x01, 'n', 0x05, 0x00,
                // "k" u8 1, then "k" again as u16 0x0302: the later one wins
                0x01, 'k', 0x02, 0x01, 0x01, 'k', 0x04, 0x02, 0x03,
                // an unknown code 0x20: empty, no value bytes
                0x01, 'u', 0x20,
                // an 8-bit text without terminator and a 16-bit one without its zero unit
                0x01, 's', 0x0B, 0x02, 0x00, 'h', 'i', 0x01, 'w', 0x0C, 0x02, 0x00, 'A', 0x00};
    xmessage m;
    ASSERT_TRUE(Decode(m, in));
    EXPECT_EQ(m.name(), "n");
    EXPECT_EQ(m.size(), 4u);
    EXPECT_EQ(m.get_uint16("k"), 0x0302);
    EXPECT_EQ(m.get_uint8("k", 9), 9);
    ASSERT_NE(m.get("u"), nullptr);
    EXPECT_EQ(m.get("u")->type(), XQJ::xt_empty);
    EXPECT_STREQ(m.get_charptr("s"), "hi");
    EXPECT_EQ(m.getDataSize("s"), 3u);
    EXPECT_EQ(std::u16string(m.get_wcharptr("w")), u"A");
    EXPECT_EQ(m.getDataSize("w"), 4u);
}

TEST(XMessage, FailedDecodeKeepsTheEntriesReadSoFar) {
    Bytes in = {0x00, 0x02, 0x00, 0x01, 'a', 0x02, 0x07, 0x01, 'b', 0x06, 0x01};
    xmessage m;
    EXPECT_FALSE(Decode(m, in));
    EXPECT_EQ(m.get_uint8("a"), 7);
    EXPECT_FALSE(m.has("b"));
}

TEST(XMessage, RandomMutationsNeverCrashAndWhatDecodesReencodes) {
    const Bytes valid = EveryType().encode();
    std::mt19937 random(20240607);
    int decoded = 0;
    for (int round = 0; round < 20000; ++round) {
        Bytes mutated = valid;
        int edits = 1 + static_cast<int>(random() % 4);
        for (int e = 0; e < edits; ++e) {
            switch (random() % 4) {
                case 0:  // flip a byte
                    mutated[random() % mutated.size()] = static_cast<BYTE>(random());
                    break;
                case 1:  // cut the tail
                    mutated.resize(random() % (mutated.size() + 1));
                    break;
                case 2:  // insert a byte
                    mutated.insert(mutated.begin() + static_cast<long>(random() % (mutated.size() + 1)),
                                   static_cast<BYTE>(random()));
                    break;
                default:  // a large length or count somewhere
                    if (mutated.size() >= 2) {
                        std::size_t at = random() % (mutated.size() - 1);
                        mutated[at] = 0xFF;
                        mutated[at + 1] = 0xFF;
                    }
                    break;
            }
            if (mutated.empty()) break;
        }
        xmessage m;
        if (!Decode(m, mutated)) continue;
        ++decoded;
        // Whatever decodes was fixed up into a form that encodes and decodes to the same message.
        xmessage again;
        ASSERT_TRUE(Decode(again, m.encode()));
        ExpectSameMessage(m, again);
    }
    EXPECT_GT(decoded, 0);
}

}  // namespace
