#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/CodePageTable.h"
#include "kernel/TextConvert.h"

namespace {

using Units = std::u16string;
using Bytes = std::string;

Bytes B(std::initializer_list<int> bytes) {
    Bytes out;
    for (int b : bytes)
        out.push_back(static_cast<char>(b));
    return out;
}

// Converts into a generous buffer and checks that the return value matches what was written.
Bytes ToCodePage(const Units& text) {
    char buffer[256];
    int n = TChar2Char(text.c_str(), buffer, sizeof(buffer));
    EXPECT_EQ(buffer[n], '\0');
    return Bytes(buffer, static_cast<std::size_t>(n));
}
Units FromCodePage(const Bytes& text) {
    TCHAR buffer[256];
    int n = Char2TChar(text.c_str(), buffer, 256);
    EXPECT_EQ(buffer[n], 0);
    return Units(buffer, static_cast<std::size_t>(n));
}
Bytes ToUtf8(const Units& text) {
    char buffer[256];
    int n = TChar2Utf8(text.c_str(), buffer, sizeof(buffer));
    EXPECT_EQ(buffer[n], '\0');
    return Bytes(buffer, static_cast<std::size_t>(n));
}
Units FromUtf8(const Bytes& text) {
    TCHAR buffer[256];
    int n = Utf8_2TChar(text.c_str(), buffer, 256);
    EXPECT_EQ(buffer[n], 0);
    return Units(buffer, static_cast<std::size_t>(n));
}

// ---------------------------------------------------------------------------------------------------
// Code page

TEST(CodePage, TableIsSortedBothWaysAndCoversTheGb2312Area) {
    auto byCode = codepage::CodeOrder();
    auto byUnit = codepage::UnicodeOrder();
    ASSERT_EQ(byCode.size(), byUnit.size());
    ASSERT_GT(byCode.size(), 7000u);
    for (std::size_t i = 0; i < byCode.size(); ++i) {
        BYTE lead = static_cast<BYTE>(byCode[i].wCode >> 8);
        BYTE trail = static_cast<BYTE>(byCode[i].wCode & 0xFF);
        EXPECT_TRUE(lead >= 0xA1 && lead <= 0xF7 && trail >= 0xA1 && trail <= 0xFE)
            << std::hex << byCode[i].wCode;
        if (i > 0) {
            EXPECT_LT(byCode[i - 1].wCode, byCode[i].wCode);
            EXPECT_LT(byUnit[i - 1].wUnicode, byUnit[i].wUnicode);
        }
    }
}

TEST(CodePage, NamedMappings) {
    EXPECT_EQ(ToCodePage(u"\u20AC"), B({0x3F, 0x3F}));  // no code for the euro sign here
    EXPECT_EQ(ToCodePage(u"\u4E2D"), B({0xD6, 0xD0}));
    EXPECT_EQ(FromCodePage(B({0xB0, 0xA1})), u"\u554A");
    EXPECT_EQ(ToCodePage(u"a\u4E2D\u6587!"), B({'a', 0xD6, 0xD0, 0xCE, 0xC4, '!'}));
    EXPECT_EQ(FromCodePage(B({'x', 0xD6, 0xD0, 0xCE, 0xC4, 'y'})), u"x\u4E2D\u6587y");
    EXPECT_EQ(ToCodePage(u"\u007F\u0080"), B({0x7F, 0x3F, 0x3F}));  // 0x7F is one byte, 0x80 is not
}

TEST(CodePage, EveryPairRoundTrips) {
    for (const auto& pair : codepage::CodeOrder()) {
        const TCHAR unit[2] = {pair.wUnicode, 0};
        char bytes[3] = {};
        ASSERT_EQ(TChar2Char(unit, bytes, 3), 2);
        ASSERT_EQ(static_cast<BYTE>(bytes[0]) << 8 | static_cast<BYTE>(bytes[1]), pair.wCode);
        TCHAR back[2] = {};
        ASSERT_EQ(Char2TChar(bytes, back, 2), 1);
        ASSERT_EQ(back[0], pair.wUnicode) << std::hex << pair.wCode;
    }
}

TEST(CodePage, UnmappedAndBrokenCodesBecomeQuestionMarks) {
    struct Case {
        Bytes input;
        Units expected;
    };
    const Case cases[] = {
        {B({0x81, 0x40}), u"?"},                    // GBK extension, outside the GB2312 area
        {B({0xA1, 0x40, 'z'}), u"?z"},              // trail byte below 0xA1
        {B({0xF8, 0xA1}), u"?"},                    // lead byte past 0xF7
        {B({'a', 0xB0}), u"a?"},                    // text ends after a lead byte
        {B({0x80, 0x80, 0xB0, 0xA1}), u"?\u554A"},  // a pair, counted as one character
    };
    for (const auto& c : cases)
        EXPECT_EQ(FromCodePage(c.input), c.expected);
}

TEST(CodePage, DestinationSizeAndCounting) {
    const Units text = u"ab\u4E2D";  // 4 bytes
    char buffer[8];
    struct Case {
        int size;
        int written;
        bool terminated;
    };
    // A pair whose second byte does not fit is dropped; the terminator only goes where room is left.
    const Case cases[] = {{8, 4, true}, {5, 4, true},  {4, 4, false},
                          {3, 2, true}, {2, 2, false}, {1, 1, false}};
    for (const auto& c : cases) {
        std::fill(std::begin(buffer), std::end(buffer), '#');
        EXPECT_EQ(TChar2Char(text.c_str(), buffer, c.size), c.written) << c.size;
        EXPECT_EQ(buffer[c.written], c.terminated ? '\0' : '#') << c.size;
    }
    EXPECT_EQ(TChar2Char(text.c_str(), nullptr, 0), 4);
    std::fill(std::begin(buffer), std::end(buffer), '#');
    EXPECT_EQ(TChar2Char(text.c_str(), buffer, 0), 4);
    EXPECT_EQ(buffer[0], '#');  // size 0 writes nothing

    TCHAR units[4] = {9, 9, 9, 9};
    const Bytes gbk = B({'a', 0xD6, 0xD0, 'b'});
    EXPECT_EQ(Char2TChar(gbk.c_str(), nullptr, 0), 3);
    EXPECT_EQ(Char2TChar(gbk.c_str(), units, 2), 2);
    EXPECT_EQ(Units(units, 3), Units(u"a\u4E2D") + TCHAR(9));
    // A fixed record array without a terminator is read only up to its length.
    const TCHAR record[3] = {u'x', u'\u4E2D', u'y'};
    EXPECT_EQ(TChar2Char(record, buffer, 8, 2), 3);
    EXPECT_EQ(Bytes(buffer), B({'x', 0xD6, 0xD0}));
}

// ---------------------------------------------------------------------------------------------------
// UTF-8

TEST(Utf8, UnitsAndSequences) {
    struct Case {
        Units units;
        Bytes utf8;
    };
    const Case cases[] = {
        {u"A", "A"},
        {u"\u00E9", B({0xC3, 0xA9})},
        {u"\u07FF", B({0xDF, 0xBF})},
        {u"\u0800", B({0xE0, 0xA0, 0x80})},
        {u"\u4E2D\u6587", B({0xE4, 0xB8, 0xAD, 0xE6, 0x96, 0x87})},
        {u"\uFFFF", B({0xEF, 0xBF, 0xBF})},
        {Units(1, TCHAR(0xD83D)), B({0xED, 0xA0, 0xBD})},  // a lone surrogate unit, its own 3-byte form
        // Four-, five- and six-byte sequences travel as the escape 0x0001 plus packed byte pairs.
        {Units{0x0001, 0xF09F, 0x9880}, B({0xF0, 0x9F, 0x98, 0x80})},
        {Units{u'a', 0x0001, 0xF09F, 0x9880, u'b'}, B({'a', 0xF0, 0x9F, 0x98, 0x80, 'b'})},
        {Units{0x0001, 0xF888, 0x8080, 0x8000}, B({0xF8, 0x88, 0x80, 0x80, 0x80})},
        {Units{0x0001, 0xFC84, 0x8080, 0x8080}, B({0xFC, 0x84, 0x80, 0x80, 0x80, 0x80})},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ToUtf8(c.units), c.utf8);
        EXPECT_EQ(FromUtf8(c.utf8), c.units);
    }
}

TEST(Utf8, EscapeUnitWithoutAWellFormedEscapeIsTheByte01) {
    struct Case {
        Units units;
        Bytes utf8;
    };
    const Case cases[] = {
        {Units{0x0001}, B({0x01})},
        {Units{0x0001, u'a'}, B({0x01, 'a'})},
        {Units{0x0001, 0xF09F}, B({0x01, 0xEF, 0x82, 0x9F})},  // missing its second pair
        {Units{0x0001, 0xF041, 0x9880},
         B({0x01, 0xEF, 0x81, 0x81, 0xE9, 0xA2, 0x80})},  // 0x41 not a continuation
        {Units{0x0001, 0xF888, 0x8080, 0x8041},
         B({0x01, 0xEF, 0xA2, 0x88, 0xE8, 0x82, 0x80, 0xE8, 0x81, 0x81})},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ToUtf8(c.units), c.utf8);
}

TEST(Utf8, MalformedInputStopsAndKeepsWhatCameBefore) {
    struct Case {
        Bytes utf8;
        Units kept;
    };
    const Case cases[] = {
        {B({'o', 'k', 0x80, 'x'}), u"ok"},  // stray continuation byte
        {B({'a', 0xBF}), u"a"},
        {B({'a', 0xFE, 'b'}), u"a"},
        {B({'a', 0xFF}), u"a"},
        {B({'a', 0xC3, 'b'}), u"a"},               // continuation not 0x80-0xBF
        {B({'a', 0xE4, 0xB8}), u"a"},              // truncated by the terminator
        {B({'a', 0xF0, 0x9F, 0x98, 0xC0}), u"a"},  // broken four-byte sequence
        {B({0xE4, 0xB8, 0xAD, 0xE4, 0xB8, 0x41}), u"\u4E2D"},
        // Overlong forms are refused: C0 80 must not become a terminator inside the text.
        {B({'a', 0xC0, 0x80, 'b'}), u"a"},
        {B({'a', 0xC1, 0xBF}), u"a"},              // U+007F in two bytes
        {B({'a', 0xE0, 0x80, 0xAF}), u"a"},        // '/' in three bytes
        {B({'a', 0xE0, 0x9F, 0xBF}), u"a"},        // U+07FF in three bytes
        {B({'a', 0xC2, 0x80, 0xE0, 0xA0, 0x80}), u"a\u0080\u0800"},  // the shortest forms stay
    };
    for (const auto& c : cases)
        EXPECT_EQ(FromUtf8(c.utf8), c.kept);
}

TEST(Utf8, NeverSplitsACharacterAtTheDestinationSize) {
    const Units text = Units(u"a\u4E2D") + Units{0x0001, 0xF09F, 0x9880};  // 1 + 3 + 4 bytes
    struct Case {
        int size;
        int written;
    };
    const Case cases[] = {{9, 8}, {8, 8}, {7, 4}, {4, 4}, {3, 1}, {1, 1}};
    for (const auto& c : cases) {
        char buffer[12];
        std::fill(std::begin(buffer), std::end(buffer), '#');
        EXPECT_EQ(TChar2Utf8(text.c_str(), buffer, c.size), c.written) << c.size;
        EXPECT_EQ(buffer[c.written], c.written < c.size ? '\0' : '#') << c.size;
    }
    EXPECT_EQ(TChar2Utf8(text.c_str(), nullptr, 0), 8);

    // The other way, an escape is 3 units and is never cut either.
    const Bytes utf8 = B({'a', 0xF0, 0x9F, 0x98, 0x80, 'b'});
    const Case back[] = {{6, 5}, {5, 5}, {4, 4}, {3, 1}, {1, 1}};
    for (const auto& c : back) {
        TCHAR buffer[8];
        std::fill(std::begin(buffer), std::end(buffer), TCHAR(0x2323));
        EXPECT_EQ(Utf8_2TChar(utf8.c_str(), buffer, c.size), c.written) << c.size;
        EXPECT_EQ(buffer[c.written], c.written < c.size ? 0 : 0x2323) << c.size;
    }
    EXPECT_EQ(Utf8_2TChar(utf8.c_str(), nullptr, 0), 5);
    EXPECT_EQ(Utf8_2TChar(nullptr, nullptr, 0), 0);
}

TEST(Utf8, RoundTripOfEveryBmpUnit) {
    // Each unit on its own, surrogates included, comes back unchanged (0x0001 is the escape, 0 the end).
    for (unsigned unit = 2; unit <= 0xFFFF; ++unit) {
        const TCHAR text[2] = {static_cast<TCHAR>(unit), 0};
        char utf8[4];
        int n = TChar2Utf8(text, utf8, 4);
        ASSERT_GT(n, 0);
        TCHAR back[2];
        ASSERT_EQ(Utf8_2TChar(utf8, back, 2), 1) << std::hex << unit;
        ASSERT_EQ(back[0], unit);
    }
}

// Wire records are packed: a text array often sits at an odd address (the leave record's nickname at
// offset 1). Both directions read and write it there whole and, under UBSan, cleanly.
TEST(TextConvert, TextArraysAtOddOffsetsInPackedRecords) {
#pragma pack(push, 1)
    struct tagOddRecord {
        BYTE cbFlag;
        TCHAR szText[8];
        char szBytes[16];
    };
#pragma pack(pop)
    static_assert(offsetof(tagOddRecord, szText) == 1);
    alignas(4) tagOddRecord record{};
    const Units text = u"A\u4E2D\u00E9z";
    std::memcpy(record.szText, text.c_str(), (text.size() + 1) * sizeof(TCHAR));

    char utf8[32];
    ASSERT_EQ(TChar2Utf8(record.szText, utf8, sizeof(utf8)), 7);
    EXPECT_EQ(Bytes(utf8), B({'A', 0xE4, 0xB8, 0xAD, 0xC3, 0xA9, 'z'}));
    EXPECT_EQ(TChar2Utf8(record.szText, nullptr, 0, 2), 4);
    char gbk[32];
    ASSERT_EQ(TChar2Char(record.szText, gbk, sizeof(gbk)), 6);

    // Written back into the odd-placed array, terminated inside it.
    tagOddRecord back{};
    ASSERT_EQ(Utf8_2TChar(utf8, back.szText, 8), 4);
    ASSERT_EQ(Char2TChar(gbk, back.szText, 8), 4);
    TCHAR aligned[8];
    std::memcpy(aligned, back.szText, sizeof(aligned));
    EXPECT_EQ(Units(aligned), text);
}

}  // namespace
