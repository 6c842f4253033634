#include "engine/services/Dictionary.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/services/FileUtils.h"

using engine::Dictionary;

namespace {

TEST(Dictionary, ReadsKeysAndUtf8TextsAsWritten) {
    const char* xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<strings>
  <!-- a comment -->
  <string key="TCPLink">网络连接失败</string>
  <string key="amp">a &amp; b &lt;c&gt; &quot;d&quot;</string>
  <string key="spaces">  two  spaces  </string>
  <string key="lines">一行\n二行\\n</string>
  <string key="cdata"><![CDATA[<raw>]]> tail</string>
  <string key="empty"/>
  <meta key="ignored">x</meta>
</strings>)";
    Dictionary::Map map;
    std::string error = "unset";
    ASSERT_TRUE(Dictionary::parse(xml, map, &error));
    EXPECT_EQ(error, "");
    EXPECT_EQ(map.size(), 6u);
    EXPECT_EQ(map["TCPLink"], "网络连接失败");
    EXPECT_EQ(map["amp"], "a & b <c> \"d\"");
    EXPECT_EQ(map["spaces"], "  two  spaces  ");
    EXPECT_EQ(map["lines"], "一行\n二行\\n");
    EXPECT_EQ(map["cdata"], "<raw> tail");
    EXPECT_EQ(map.count("empty"), 1u);
    EXPECT_EQ(map["empty"], "");
    EXPECT_EQ(map.count("ignored"), 0u);
}

TEST(Dictionary, UnusableDocumentsGiveAnErrorAndNoEntries) {
    struct Case {
        const char* name;
        std::string text;
    };
    const Case cases[] = {
        {"empty", ""},
        {"not xml", "hello world"},
        {"truncated", "<strings><string key=\"a\">x</string><string key=\"b\">"},
        {"wrong root", "<resources><string key=\"a\">x</string></resources>"},
        {"binary", std::string("\0\xff\xfe<", 4)},
        {"unclosed attribute", "<strings><string key=\"a>x</string></strings>"},
    };
    for (const Case& c : cases) {
        Dictionary::Map map{{"stale", "x"}};
        std::string error;
        EXPECT_FALSE(Dictionary::parse(c.text, map, &error)) << c.name;
        EXPECT_TRUE(map.empty()) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
    }
}

TEST(Dictionary, BadEntriesAreSkippedAndTheRestKept) {
    std::string xml =
        "<strings>"
        "<string>no key</string>"
        "<string key=\"\">empty key</string>"
        "<string key=\"bad\">\xC0\xAF</string>"  // overlong '/'
        "<string key=\"\xED\xA0\x80\">surrogate key</string>"
        "<string key=\"nested\">a<b>c</b></string>"
        "<string key=\"dup\">first</string>"
        "<string key=\"dup\">second</string>"
        "<string key=\"ok\">fine</string>"
        "</strings>";
    Dictionary::Map map;
    ASSERT_TRUE(Dictionary::parse(xml, map));
    EXPECT_EQ(map, (Dictionary::Map{{"dup", "first"}, {"ok", "fine"}}));
}

TEST(Dictionary, Utf8Validation) {
    struct Case {
        std::string text;
        bool valid;
    };
    const Case cases[] = {
        {"", true},
        {"plain", true},
        {"\xE4\xB8\x80", true},           // 一
        {"\xF0\x9F\x98\x80", true},       // U+1F600
        {"\xF4\x8F\xBF\xBF", true},       // U+10FFFF
        {"\xE4\xB8", false},              // cut short
        {"\x80", false},                  // stray continuation
        {"\xC1\xBF", false},              // overlong
        {"\xE0\x80\xAF", false},          // overlong
        {"\xED\xA0\x80", false},          // surrogate
        {"\xF4\x90\x80\x80", false},      // above U+10FFFF
        {"\xF8\x88\x80\x80\x80", false},  // five-byte form
        {"ok\xE4\xB8\x80\xE4", false},    // truncated at the end
    };
    for (const Case& c : cases)
        EXPECT_EQ(Dictionary::isValidUtf8(c.text), c.valid) << c.text;
}

TEST(Dictionary, LoadsThroughTheSearchPathsAndTheLanguageTableHasTheKeysTheScreensUse) {
    engine::FileUtils* files = engine::FileUtils::getInstance();
    auto saved = files->getSearchPaths();
    files->setSearchPaths({TARNWICK_RES_DIR});

    Dictionary table;
    std::string error;
    ASSERT_TRUE(table.load("string.xml", &error)) << error;
    for (const char* key :
         {"message001", "TCPLink", "TCPShut", "LogonValidate", "Male", "Female", "CardIsNotEnough",
          "ExitPrompt", "waitActionTip", "DissolveWord", "DissolveStatu_Wait", "DissolveStatu_Agree",
          "DissolveStatu_Refuse", "ShareText_PHZ", "ShareText_PengHZ", "PaoHuZ_LianZhuang",
          "PaoHuZ_ZhongZhuang", "PengHuZ_Hu"}) {
        EXPECT_FALSE(table.get(key).empty()) << key;
    }
    // Quick-chat phrases: two lines for 1, 2, 4 and 9, three for the others.
    for (int n = 1; n <= 12; ++n) {
        int lines = (n == 1 || n == 2 || n == 4 || n == 9) ? 2 : 3;
        for (int line = 1; line <= 3; ++line) {
            std::string key = "Voice" + std::to_string(n) + "_" + std::to_string(line);
            EXPECT_EQ(table.contains(key), line <= lines) << key;
        }
    }
    EXPECT_EQ(table.get("NoSuchKey"), "");
    EXPECT_EQ(files->getValueMapFromFile("string.xml").size(), table.size());

    Dictionary missing;
    EXPECT_FALSE(missing.load("no-such-table.xml", &error));
    EXPECT_EQ(missing.size(), 0u);
    EXPECT_EQ(missing.get("TCPLink"), "");
    EXPECT_TRUE(files->getValueMapFromFile("no-such-table.xml").empty());
    files->setSearchPaths(saved);
}

TEST(Dictionary, AMalformedFileLeavesTheTableEmpty) {
    namespace fs = std::filesystem;
    std::string path = (fs::temp_directory_path() / "tarnwick-dict-broken.xml").string();
    std::ofstream(path) << "<strings><string key=\"a\">x</string>";  // never closed
    Dictionary table;
    std::string error;
    EXPECT_FALSE(table.load(path, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(table.size(), 0u);
    fs::remove(path);
}

}  // namespace
