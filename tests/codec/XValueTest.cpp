#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "codec/XValue.h"

namespace {

using XQJ::xvalue;
using Bytes = std::vector<BYTE>;

Bytes Encode(const xvalue& v) {
    Bytes out(1 + v.getEncodeSize());
    BYTE* end = v.encode(out.data());
    EXPECT_EQ(end, out.data() + out.size());
    return out;
}

// Decodes from an exactly sized copy so that any read past the end is caught by ASan.
const BYTE* Decode(xvalue& v, const Bytes& in, Bytes& storage) {
    storage = in;
    return v.decode(storage.data(), storage.data() + storage.size());
}

struct EncodingCase {
    const char* name;
    xvalue value;
    Bytes bytes;
    std::size_t dataSize;
};

std::vector<EncodingCase> EncodingCases() {
    const BYTE block[] = {1, 2, 3};
    return {
        {"empty", xvalue(), {0x00}, 0},
        {"int8", xvalue(std::int8_t(-1)), {0x01, 0xFF}, 1},
        {"uint8", xvalue(std::uint8_t(16)), {0x02, 0x10}, 1},
        {"int16", xvalue(std::int16_t(-2)), {0x03, 0xFE, 0xFF}, 2},
        {"uint16", xvalue(std::uint16_t(0x1234)), {0x04, 0x34, 0x12}, 2},
        {"int32", xvalue(std::int32_t(-2)), {0x05, 0xFE, 0xFF, 0xFF, 0xFF}, 4},
        {"uint32", xvalue(std::uint32_t(0x0705070A)), {0x06, 0x0A, 0x07, 0x05, 0x07}, 4},
        {"int64", xvalue(std::int64_t(-3)), {0x07, 0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 8},
        {"uint64",
         xvalue(std::uint64_t(0x0102030405060708ull)),
         {0x08, 0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01},
         8},
        {"float32", xvalue(1.0f), {0x09, 0x00, 0x00, 0x80, 0x3F}, 4},
        {"double64", xvalue(-2.5), {0x0A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0xC0}, 8},
        {"text8", xvalue("ab"), {0x0B, 0x03, 0x00, 'a', 'b', 0x00}, 3},
        {"text8 empty", xvalue(""), {0x0B, 0x01, 0x00, 0x00}, 1},
        {"text8 null", xvalue(static_cast<const char*>(nullptr)), {0x0B, 0x00, 0x00}, 0},
        {"text16", xvalue(u"A"), {0x0C, 0x04, 0x00, 0x41, 0x00, 0x00, 0x00}, 4},
        {"text16 wide", xvalue(u"\u4E2D"), {0x0C, 0x04, 0x00, 0x2D, 0x4E, 0x00, 0x00}, 4},
        {"text16 null", xvalue(static_cast<const TCHAR*>(nullptr)), {0x0C, 0x00, 0x00}, 0},
        {"block", xvalue(block, 3), {0x0D, 0x03, 0x00, 1, 2, 3}, 3},
        {"block null", xvalue(nullptr, 5), {0x0D, 0x00, 0x00}, 0},
    };
}

TEST(XValue, EncodesEveryTypeByteForByteAndDecodesBack) {
    for (const auto& c : EncodingCases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Encode(c.value), c.bytes);
        EXPECT_EQ(c.value.getEncodeSize(), c.bytes.size() - 1);
        EXPECT_EQ(c.value.getDataSize(), c.dataSize);

        xvalue back(std::int32_t(99));
        Bytes storage;
        const BYTE* end = Decode(back, c.bytes, storage);
        ASSERT_EQ(end, storage.data() + storage.size());
        EXPECT_TRUE(back == c.value);
        EXPECT_EQ(back.type(), c.value.type());
        EXPECT_EQ(back.isNull(), c.value.isNull());
    }
}

TEST(XValue, ExtremeNumbersRoundTrip) {
    std::vector<xvalue> values = {
        xvalue(std::numeric_limits<std::int8_t>::min()),  xvalue(std::numeric_limits<std::uint8_t>::max()),
        xvalue(std::numeric_limits<std::int16_t>::min()), xvalue(std::numeric_limits<std::uint16_t>::max()),
        xvalue(std::numeric_limits<std::int32_t>::min()), xvalue(std::numeric_limits<std::uint32_t>::max()),
        xvalue(std::numeric_limits<std::int64_t>::min()), xvalue(std::numeric_limits<std::uint64_t>::max()),
        xvalue(std::numeric_limits<float>::lowest()),     xvalue(std::numeric_limits<double>::denorm_min()),
        xvalue(-std::numeric_limits<double>::infinity()),
    };
    for (const auto& v : values) {
        xvalue back;
        Bytes storage;
        ASSERT_NE(Decode(back, Encode(v), storage), nullptr);
        EXPECT_TRUE(back == v) << int(v.type());
    }
    // A NaN keeps its bit pattern on the wire, though it never compares equal.
    xvalue nan(std::numeric_limits<double>::quiet_NaN());
    xvalue back;
    Bytes storage;
    ASSERT_NE(Decode(back, Encode(nan), storage), nullptr);
    EXPECT_TRUE(std::isnan(back.getNumber<double>(0)));
    EXPECT_EQ(Encode(back), Encode(nan));
}

TEST(XValue, EqualityNeedsTheExactType) {
    xvalue s32(std::int32_t(5));
    EXPECT_TRUE(s32 == std::int32_t(5));
    EXPECT_FALSE(s32 == std::uint32_t(5));
    EXPECT_FALSE(s32 == std::int64_t(5));
    EXPECT_FALSE(s32 == std::int32_t(6));
    EXPECT_FALSE(s32 == xvalue(std::uint32_t(5)));
    EXPECT_TRUE(xvalue(std::uint8_t(16)) == std::uint8_t(16));
    EXPECT_FALSE(xvalue(std::uint8_t(16)) == std::int8_t(16));
    EXPECT_TRUE(xvalue(0.5f) == 0.5f);
    EXPECT_FALSE(xvalue(0.5f) == 0.5);

    EXPECT_TRUE(xvalue("abc") == "abc");
    EXPECT_FALSE(xvalue("abc") == "ab");
    EXPECT_FALSE(xvalue("abc") == u"abc");
    EXPECT_TRUE(xvalue(u"abc") == u"abc");
    EXPECT_FALSE(xvalue(u"abc") == u"abd");
    EXPECT_TRUE(xvalue(static_cast<const char*>(nullptr)) == static_cast<const char*>(nullptr));
    EXPECT_FALSE(xvalue(static_cast<const char*>(nullptr)) == "");

    // Texts and blocks: same length and bytes; two null buffers are equal; a text never equals a block.
    const BYTE ab[] = {'a', 'b', 0};
    EXPECT_TRUE(xvalue("ab") == xvalue("ab"));
    EXPECT_FALSE(xvalue("ab") == xvalue(ab, 3));
    EXPECT_TRUE(xvalue(ab, 3) == xvalue(ab, 3));
    EXPECT_FALSE(xvalue(ab, 3) == xvalue(ab, 2));
    EXPECT_TRUE(xvalue(nullptr, 0) == xvalue(nullptr, 0));
    EXPECT_TRUE(xvalue(static_cast<const TCHAR*>(nullptr)) == xvalue(static_cast<const TCHAR*>(nullptr)));
    EXPECT_TRUE(xvalue() == xvalue());
    EXPECT_FALSE(xvalue() == xvalue(std::int8_t(0)));
}

TEST(XValue, CopiesOwnTheirBuffer) {
    xvalue original("text");
    xvalue copy(original);
    EXPECT_TRUE(copy == original);
    EXPECT_NE(copy.data(), original.data());
    xvalue assigned;
    assigned = original;
    original = xvalue(std::int8_t(1));  // the copies keep their own bytes
    EXPECT_TRUE(copy == "text");
    EXPECT_TRUE(assigned == "text");
    xvalue moved(std::move(copy));
    EXPECT_TRUE(moved == "text");
}

TEST(XValue, OverlongTextsAndBlocksAreCutToTheLengthField) {
    std::string longText(70000, 'x');
    xvalue text8(longText.c_str());
    EXPECT_EQ(text8.getDataSize(), 0xFFFFu);
    EXPECT_EQ(text8.data()[0xFFFE], 0);
    std::u16string longWide(40000, u'y');
    xvalue text16(longWide.c_str());
    EXPECT_EQ(text16.getDataSize(), 0xFFFEu);
    std::vector<BYTE> longBlock(70000, 7);
    EXPECT_EQ(xvalue(longBlock.data(), longBlock.size()).getDataSize(), 0xFFFFu);
}

TEST(XValue, DecodeFixesUpTexts) {
    struct Case {
        const char* name;
        Bytes in;
        Bytes stored;  // data after the fix-up
    } cases[] = {
        {"8-bit without terminator", {0x0B, 0x02, 0x00, 'h', 'i'}, {'h', 'i', 0}},
        {"8-bit terminated", {0x0B, 0x03, 0x00, 'h', 'i', 0}, {'h', 'i', 0}},
        {"8-bit inner zero", {0x0B, 0x02, 0x00, 0, 'i'}, {0, 'i', 0}},
        {"16-bit without terminator", {0x0C, 0x02, 0x00, 'A', 0}, {'A', 0, 0, 0}},
        {"16-bit terminated", {0x0C, 0x04, 0x00, 'A', 0, 0, 0}, {'A', 0, 0, 0}},
        {"16-bit unit with zero low byte", {0x0C, 0x02, 0x00, 0x00, 0x4E}, {0x00, 0x4E, 0, 0}},
        {"block as is", {0x0D, 0x02, 0x00, 5, 6}, {5, 6}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        xvalue v;
        Bytes storage;
        const BYTE* end = Decode(v, c.in, storage);
        ASSERT_EQ(end, storage.data() + storage.size());
        ASSERT_EQ(v.getDataSize(), c.stored.size());
        EXPECT_EQ(Bytes(v.data(), v.data() + v.getDataSize()), c.stored);
    }
}

TEST(XValue, DecodeRefusesMalformedValues) {
    struct Case {
        const char* name;
        Bytes in;
    } cases[] = {
        {"nothing", {}},
        {"int8 cut", {0x01}},
        {"uint16 cut", {0x04, 0x01}},
        {"uint32 cut", {0x06, 1, 2, 3}},
        {"double cut", {0x0A, 1, 2, 3, 4, 5, 6, 7}},
        {"length cut", {0x0B, 0x01}},
        {"length past the end", {0x0B, 0x05, 0x00, 'a', 'b'}},
        {"huge length", {0x0D, 0xFF, 0xFF, 1, 2, 3}},
        {"16-bit odd length", {0x0C, 0x03, 0x00, 'A', 0, 0}},
        {"16-bit length one", {0x0C, 0x01, 0x00, 'A'}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        xvalue v(std::int32_t(1));
        Bytes storage;
        EXPECT_EQ(Decode(v, c.in, storage), nullptr);
        EXPECT_EQ(v.type(), XQJ::xt_empty);
    }
    // A text whose terminator would not fit behind the u16 length is refused, not cut silently.
    Bytes full(3 + 0xFFFF, 'z');
    full[0] = 0x0B;
    full[1] = 0xFF;
    full[2] = 0xFF;
    xvalue v;
    Bytes storage;
    EXPECT_EQ(Decode(v, full, storage), nullptr);
    full.back() = 0;
    EXPECT_NE(Decode(v, full, storage), nullptr);
    EXPECT_EQ(v.getDataSize(), 0xFFFFu);
}

TEST(XValue, ZeroLengthsAndUnknownCodes) {
    // A length of 0 is how a null value travels; each reads back as a null value of its type.
    for (BYTE type : {BYTE(0x0B), BYTE(0x0C), BYTE(0x0D)}) {
        xvalue v;
        Bytes storage;
        ASSERT_NE(Decode(v, {type, 0x00, 0x00}, storage), nullptr) << int(type);
        EXPECT_EQ(v.type(), type);
        EXPECT_TRUE(v.isNull());
        EXPECT_EQ(v.getDataSize(), 0u);
    }
    // Codes outside 1..13 read as empty and take no value bytes.
    for (BYTE type : {BYTE(0), BYTE(14), BYTE(0x80), BYTE(0xFF)}) {
        xvalue v(std::int8_t(3));
        Bytes storage;
        const BYTE* end = Decode(v, {type, 0xAA, 0xBB}, storage);
        EXPECT_EQ(end, storage.data() + 1) << int(type);
        EXPECT_EQ(v.type(), XQJ::xt_empty);
    }
}

}  // namespace
