// Line breaks of wrapped labels: Chinese breaks between characters, Latin words stay whole, and
// punctuation never starts or ends a line where a reader would not expect it.
#include <gtest/gtest.h>

#include <string>

#include "engine/text/LineBreak.h"

namespace {

// Every character 10 pixels wide.
int TenPerCharacter(std::string_view run) {
    int n = 0;
    for (unsigned char c : run)
        if ((c & 0xC0) != 0x80) ++n;
    return n * 10;
}

struct tagCase {
    const char* pszName;
    const char* pszText;
    int nWidth;
    const char* pszLines;
};

TEST(LineBreak, BreaksWhereAReaderExpects) {
    const tagCase kCases[] = {
        {"fits", "一局打完", 100, "一局打完"},
        {"no width", "一局打完", 0, "一局打完"},
        {"chinese between characters", "一二三四五六七", 30, "一二三\n四五六\n七"},
        // The space after "18" is not the only place to break: the line fills up.
        {"a space does not cut a chinese line short", "房间打 9 局或 18 局。这里写的", 90, "房间打 9 局或\n18 局。这里写的"},
        {"closing punctuation stays with its line", "一二，三四", 20, "一\n二，\n三四"},
        {"opening punctuation moves to the next line", "一（二）", 30, "一\n（二）"},
        {"latin words stay whole", "ab cd ef", 50, "ab cd\nef"},
        {"a word wider than the line is cut", "abcdefg", 30, "abc\ndef\ng"},
        {"a latin word next to chinese breaks at the script change", "胡息abc", 40, "胡息\nabc"},
        {"given line ends stay", "一二\n三四五", 20, "一二\n三四\n五"},
        {"spaces at a break are dropped", "ab   cd", 30, "ab\ncd"},
    };
    for (const tagCase& c : kCases)
        EXPECT_EQ(engine::BreakLines(c.pszText, c.nWidth, TenPerCharacter), c.pszLines) << c.pszName;
}

TEST(LineBreak, MalformedBytesAreCarriedThroughAndEveryLineMovesOn) {
    const std::string text = "\xE4\xB8" "ab\xFF" "cd";  // a cut-off ideograph and a stray byte
    const std::string broken = engine::BreakLines(text, 10, TenPerCharacter);
    std::string joined;
    for (char c : broken)
        if (c != '\n') joined += c;
    EXPECT_EQ(joined, text);
}

}  // namespace
