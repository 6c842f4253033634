// The option reader every program shares, and the settings files a program reads into options.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kernel/CommandLine.h"

namespace {

TEST(CommandLine, ValuesAreCheckedAndAMissingOneIsNotTakenFromTheNextOption) {
    struct tagCase {
        std::vector<std::string> args;
        const char* pszError;  // "" for a good command line
    };
    const tagCase cases[] = {
        {{"--port", "8200"}, ""},
        {{"--port", "0"}, ""},
        {{"--port"}, "option --port needs a value"},
        {{"--port", "--data", "x"}, "option --port needs a value"},
        {{"--port", ""}, "option --port needs a value"},
        {{"--port", "65536"}, "--port takes a whole number from 0 to 65535, not \"65536\""},
        {{"--port", "12x"}, "--port takes a whole number from 0 to 65535, not \"12x\""},
        {{"--port", "99999999999999999999"}, "--port takes a whole number from 0 to 65535"},
        {{"--kind", "316"}, ""},
        {{"--kind", "315"}, "--kind takes 316|324, not \"315\""},
        {{"--bogus"}, "unknown option --bogus"},
    };
    for (const tagCase& c : cases) {
        cmdline::CArgs args(c.args);
        bool bOk = true;
        while (bOk && args.Next()) {
            long lValue = 0;
            std::string strValue;
            if (args.Is("--port")) bOk = args.Number(0, 65535, lValue);
            else if (args.Is("--kind")) bOk = args.Choice({"316", "324"}, strValue);
            else bOk = args.Unknown();
        }
        EXPECT_EQ(bOk, std::string(c.pszError).empty()) << c.args.front();
        if (!bOk) {
            EXPECT_EQ(args.Error().rfind(c.pszError, 0), 0u) << args.Error();
        }
    }
}

class SettingsFile : public ::testing::Test {
protected:
    void TearDown() override { std::filesystem::remove(m_strPath); }
    std::string Write(const std::string& strText) {
        std::ofstream(m_strPath) << strText;
        return m_strPath;
    }
    std::string m_strPath = (std::filesystem::temp_directory_path() /
                             ("tarnwick-settings-" + std::to_string(::getpid()) + ".conf"))
                                .string();
};

TEST_F(SettingsFile, LinesBecomeOptionsInOrderAndCommentsAndBlanksAreSkipped) {
    std::vector<std::string> args;
    std::string strError;
    ASSERT_TRUE(cmdline::ReadSettingsFile(Write("# the servers\n\n  port = 8200  \nbots=off\r\n"
                                                "limit = joins=20/2000 # the sweep\nverbose\n"),
                                          args, strError))
        << strError;
    EXPECT_EQ(args, (std::vector<std::string>{"--port", "8200", "--bots", "off", "--limit", "joins=20/2000",
                                              "--verbose"}));
}

TEST_F(SettingsFile, ALineThatIsNoOptionOrAFileThatIsNotThereIsRefusedWithWhereAndWhy) {
    std::vector<std::string> args;
    std::string strError;
    EXPECT_FALSE(cmdline::ReadSettingsFile(Write("port = 1\n--data = x\n"), args, strError));
    EXPECT_EQ(strError, m_strPath + " line 2: \"--data = x\" is no \"name = value\"");
    EXPECT_FALSE(cmdline::ReadSettingsFile(Write("two words = x\n"), args, strError));
    EXPECT_NE(strError.find(" line 1: "), std::string::npos) << strError;
    EXPECT_FALSE(cmdline::ReadSettingsFile(m_strPath + ".missing", args, strError));
    EXPECT_EQ(strError, "cannot read the settings file " + m_strPath + ".missing");
}

}  // namespace
