#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "kernel/LvLog.h"
#include "kernel/TickCount.h"
#include "kernel/Unknown.h"

namespace {

std::vector<std::string> CaptureLog(const std::function<void()>& body) {
    std::vector<std::string> lines;
    auto previous = lvlog::SetLineHook([&](std::string_view line) {
        lines.emplace_back(line);
        return false;
    });
    body();
    lvlog::SetLineHook(previous);
    return lines;
}

TEST(LvLog, FormatsOneLinePerCall) {
    auto lines = CaptureLog([] { LvLog("qlog: %s %d", "bDispatch", 7); });
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "qlog: bDispatch 7");
}

TEST(LvLog, CutsAtTenThousandTwoHundredThirtySixCharacters) {
    std::string longText(20000, 'x');
    auto lines = CaptureLog([&] { LvLog("%s", longText.c_str()); });
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].size(), 10236u);
}

TEST(LvLog, TheLogFileIsItsOwnersAloneAndAppendedTo) {
    char szFolder[] = "/tmp/tarnwick-log-XXXXXX";
    ASSERT_NE(::mkdtemp(szFolder), nullptr);
    const std::string strLog = std::string(szFolder) + "/tarnwick.log";
    // A log an earlier version left readable by everyone.
    std::FILE* pOld = std::fopen(strLog.c_str(), "w");
    ASSERT_NE(pOld, nullptr);
    std::fputs("before\n", pOld);
    std::fclose(pOld);
    ::chmod(strLog.c_str(), 0644);
    auto previous = lvlog::SetLineHook([](std::string_view) { return false; });
    lvlog::SetLogFile(strLog);
    LvLog("qlog: after");
    lvlog::SetLogFile("");
    lvlog::SetLineHook(previous);
    struct stat info {};
    ASSERT_EQ(::stat(strLog.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    std::FILE* pLog = std::fopen(strLog.c_str(), "r");
    ASSERT_NE(pLog, nullptr);
    char szText[64] = {};
    const std::size_t nRead = std::fread(szText, 1, sizeof(szText) - 1, pLog);
    std::fclose(pLog);
    EXPECT_EQ(std::string(szText, nRead), "before\nqlog: after\n");
    std::remove(strLog.c_str());
    ::rmdir(szFolder);
}

TEST(LvLog, JsonLinesEscapeWhatJsonNeedsAndKeepEveryLineParseable) {
    struct tagCase {
        std::string message;
        const char* pszEscaped;
    };
    const tagCase cases[] = {
        {"qlog: room 123456 opened", "qlog: room 123456 opened"},
        {"房间已结束", "房间已结束"},
        {"say \"hi\" \\ there", "say \\\"hi\\\" \\\\ there"},
        {"tab\tand\nfeed\x01", "tab\\u0009and\\u000afeed\\u0001"},
        {"cut \xE6\x88 off", "cut \\ufffd\\ufffd off"},      // a sequence cut short
        {"overlong \xC0\x80", "overlong \\ufffd\\ufffd"},      // no shortest form
        {"surrogate \xED\xA0\x80", "surrogate \\ufffd\\ufffd\\ufffd"},
    };
    for (const tagCase& c : cases)
        EXPECT_EQ(lvlog::JsonLine(c.message, 1'799'112'345'678),
                  std::string("{\"time\":\"2027-01-05T01:25:45.678Z\",\"level\":\"debug\",\"tag\":\"game debug info\","
                              "\"message\":\"") + c.pszEscaped + "\"}")
            << c.message;
}

TEST(InterfaceVersion, CompatibilityRule) {
    const DWORD implemented = 0x07010100;  // 7.1.1.0
    struct Case {
        DWORD requested;
        bool accepted;
    } cases[] = {
        {0x07010000, true}, {0x07010100, true}, {0x07010200, false}, {0x07020100, false}, {0x07010101, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(InterfaceVersionCompare(c.requested, implemented), c.accepted) << std::hex << c.requested;
}

TEST(TickCount, ScaledClockRunsFastAndNeverGoesBack) {
    DWORD before = GetTickCount();
    tickcount::SetScaleForTesting(1000);
    DWORD during = GetTickCount();
    // Spin until the scaled clock has moved by at least a second of kernel time.
    while (GetTickCount() - during < 1000) {
    }
    tickcount::SetScaleForTesting(1);
    DWORD after = GetTickCount();
    EXPECT_GE(static_cast<std::int32_t>(during - before), 0);
    EXPECT_GE(static_cast<std::int32_t>(after - during), 1000);
}

}  // namespace

#include "kernel/Random.h"

namespace {

TEST(CoCreateGuid, TwoInARowDifferAndCarryTheVersionBits) {
    GUID a{}, b{};
    CoCreateGuid(&a);
    CoCreateGuid(&b);
    EXPECT_FALSE(a == b);
    for (const GUID* g : {&a, &b}) {
        const auto* bytes = reinterpret_cast<const BYTE*>(g);
        EXPECT_EQ(bytes[7] >> 4, 4);
        EXPECT_EQ(bytes[8] >> 6, 2);
    }
}

TEST(Lrand48, DrawsThirtyOneBitValues) {
    for (int i = 0; i < 1000; ++i)
        EXPECT_LT(Lrand48(), 1u << 31);
}

}  // namespace
