#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>

#include "kernel/WideString.h"

namespace {

using Units = std::u16string;

// A destination prefilled with a marker, so untouched units show.
constexpr TCHAR MARK = 0xAAAA;
std::array<TCHAR, 12> Marked() {
    std::array<TCHAR, 12> buffer{};
    buffer.fill(MARK);
    return buffer;
}

TEST(WideString, LengthAndCopy) {
    EXPECT_EQ(lstrlenW(u""), 0);
    EXPECT_EQ(lstrlenW(u"\u4E2D\u6587ab"), 4);
    EXPECT_EQ(lstrlenW(nullptr), 0);

    auto d = Marked();
    EXPECT_EQ(lstrcpyW(d.data(), u"abc"), d.data());
    EXPECT_EQ(Units(d.data(), 5), Units(u"abc\0", 4) + MARK);
}

TEST(WideString, NCopyStopsAtTerminatorAndLeavesLongSourcesUnterminated) {
    struct Case {
        const char16_t* source;
        int n;
        Units expected;  // the first 6 units of the destination afterwards
    };
    const Units m(1, MARK);
    const Case cases[] = {
        // Terminator copied, then one more zero while any of the n remain, nothing further.
        {u"ab", 5, Units(u"ab\0\0", 4) + m + m},
        {u"ab", 4, Units(u"ab\0\0", 4) + m + m},
        {u"ab", 3, Units(u"ab\0", 3) + m + m + m},
        // A source of n or more units leaves the destination unterminated.
        {u"abc", 3, u"abc" + m + m + m},
        {u"abcdef", 2, u"ab" + m + m + m + m},
        {u"abc", 0, m + m + m + m + m + m},
    };
    for (const auto& c : cases) {
        auto d = Marked();
        EXPECT_EQ(lstrncpyW(d.data(), c.source, c.n), d.data());
        EXPECT_EQ(Units(d.data(), 6), c.expected) << "n=" << c.n;
    }
}

TEST(WideString, CatAndNCatAlwaysTerminates) {
    auto d = Marked();
    lstrcpyW(d.data(), u"ab");
    lstrcatW(d.data(), u"cd");
    EXPECT_EQ(Units(d.data()), u"abcd");

    struct Case {
        int n;
        Units expected;
    };
    const Case cases[] = {{0, u"ab"}, {2, u"abxy"}, {3, u"abxyz"}, {9, u"abxyz"}};
    for (const auto& c : cases) {
        auto buffer = Marked();
        lstrcpyW(buffer.data(), u"ab");
        EXPECT_EQ(lstrncatW(buffer.data(), u"xyz", c.n), buffer.data());
        EXPECT_EQ(Units(buffer.data()), c.expected) << "n=" << c.n;  // reads up to the terminator
        EXPECT_EQ(buffer[c.expected.size()], 0) << "n=" << c.n;
    }
}

TEST(WideString, Comparisons) {
    struct Case {
        const char16_t* a;
        const char16_t* b;
        int cmp;
    };
    const Case cmpCases[] = {
        {u"abc", u"abc", 0},  {u"abc", u"abd", -1}, {u"abd", u"abc", 1}, {u"ab", u"abc", -1},
        {u"abc", u"ab", 1},   {u"", u"", 0},        {u"B", u"a", -1},  // no folding
        {u"\uFFFF", u"a", 1},                                          // units compare unsigned
    };
    for (const auto& c : cmpCases)
        EXPECT_EQ(lstrcmpW(c.a, c.b), c.cmp);

    struct NCase {
        const char16_t* a;
        const char16_t* b;
        int n;
        int ncmp;   // lstrncmpW
        int nicmp;  // lstrnicmpW
    };
    const NCase nCases[] = {
        {u"abcX", u"abcY", 3, 0, 0},       {u"abcX", u"abcY", 4, 'X' - 'Y', 'x' - 'y'},
        {u"abc", u"abd", 0, 0, 0},         {u"ab", u"abc", 5, -'c', -'c'},
        {u"ABC", u"abc", 3, 'A' - 'a', 0}, {u"a\uFFFF", u"a\u0001", 2, 0xFFFF - 1, 0xFFFF - 1},
    };
    for (const auto& c : nCases) {
        EXPECT_EQ(lstrncmpW(c.a, c.b, c.n), c.ncmp) << "n=" << c.n;
        EXPECT_EQ(lstrnicmpW(c.a, c.b, c.n), c.nicmp) << "n=" << c.n;
    }

    struct ICase {
        const char16_t* a;
        const char16_t* b;
        int icmp;
    };
    const ICase iCases[] = {
        {u"HeLLo", u"hello", 0},
        {u"ABC", u"abd", 'c' - 'd'},
        {u"[", u"{", '[' - '{'},              // only A-Z fold: '[' (0x5B) is not a letter
        {u"\u00C0", u"\u00E0", 0xC0 - 0xE0},  // nor do letters outside A-Z
        {u"abc", u"ab", 'c'},
    };
    for (const auto& c : iCases)
        EXPECT_EQ(lstricmpW(c.a, c.b), c.icmp);
}

TEST(WideString, Searches) {
    const char16_t* s = u"a/b/c";
    EXPECT_EQ(strchrW(s, u'/'), s + 1);
    EXPECT_EQ(strrchrW(s, u'/'), s + 3);
    EXPECT_EQ(strchrW(s, u'x'), nullptr);
    EXPECT_EQ(strrchrW(s, u'x'), nullptr);
    EXPECT_EQ(strchrW(s, 0), s + 5);

    const char16_t* text = u"abcabcd";
    EXPECT_EQ(strstrW(text, u"abcd"), text + 3);
    EXPECT_EQ(strstrW(text, u"bc"), text + 1);
    EXPECT_EQ(strstrW(text, u""), text);
    EXPECT_EQ(strstrW(text, u"abcde"), nullptr);  // runs off the end of s
    EXPECT_EQ(strstrW(u"", u"a"), nullptr);

    TCHAR mutableText[] = u"key=value";
    TCHAR* eq = strchrW(mutableText, u'=');
    ASSERT_NE(eq, nullptr);
    *eq = 0;
    EXPECT_EQ(Units(mutableText), u"key");
}

// The texts of packed wire records sit at odd offsets; every helper works on them there (and, under
// UBSan, without a misaligned load or store).
TEST(WideString, TextsAtOddOffsetsInPackedRecords) {
#pragma pack(push, 1)
    struct tagOddRecord {
        BYTE cbFlag;
        TCHAR szFirst[8];
        TCHAR szSecond[12];
    };
#pragma pack(pop)
    alignas(4) tagOddRecord record{};
    lstrcpyW(record.szFirst, u"Abc");
    EXPECT_EQ(lstrlenW(record.szFirst), 3);
    lstrncpyW(record.szSecond, record.szFirst, 12);
    lstrcatW(record.szSecond, u"de");
    lstrncatW(record.szSecond, u"fgh", 2);
    EXPECT_EQ(lstrlenW(record.szSecond), 7);
    EXPECT_EQ(lstrcmpW(record.szSecond, u"Abcdefg"), 0);
    EXPECT_LT(lstrncmpW(record.szFirst, record.szSecond, 4), 0);
    EXPECT_EQ(lstricmpW(record.szFirst, u"aBC"), 0);
    EXPECT_EQ(lstrnicmpW(record.szSecond, u"ABCX", 3), 0);
    EXPECT_EQ(strchrW(record.szSecond, u'd'), record.szSecond + 3);
    EXPECT_EQ(strrchrW(record.szSecond, 0), record.szSecond + 7);
    EXPECT_EQ(strstrW(record.szSecond, u"cde"), record.szSecond + 2);
}

}  // namespace
