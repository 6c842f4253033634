// Every program a person runs answers alike: --help prints its usage on standard output and exits 0;
// a bad command line (an unknown option, a value missing or taken by the next option, a number out
// of range, a word it does not know) says why on standard error, then the usage, and exits 2, having
// done nothing else.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/E2eProcess.h"

namespace {

struct tagProgram {
    const char* pszName;
    const char* pszPath;
};

const tagProgram PROGRAMS[] = {
    {"tarnwick", TARNWICK_CLIENT},
    {"tarnwick-load", TARNWICK_LOAD_EXE},
    {"tarnwick-server", TARNWICK_SERVER_EXE},
    {"tarnwick_enginedemo", TARNWICK_ENGINEDEMO_EXE},
    {"tarnwick_codepage_gen", TARNWICK_CODEPAGE_GEN_EXE},
};

using tagRun = e2e::tagRunResult;

tagRun RunProgram(const std::string& strProgram, const std::vector<std::string>& args, const std::string& strDir) {
    return e2e::RunAndRead(strProgram, args, strDir);
}

std::string ArtefactFolder() {
    const auto* pInfo = ::testing::UnitTest::GetInstance()->current_test_info();
    return e2e::FreshArtefactFolder(std::string(pInfo->test_suite_name()) + "." + pInfo->name());
}

}  // namespace

TEST(CommandLine, HelpPrintsTheUsageAndExits0) {
    const std::string strDir = ArtefactFolder();
    ASSERT_FALSE(strDir.empty());
    for (const tagProgram& program : PROGRAMS) {
        const tagRun run = RunProgram(program.pszPath, {"--help"}, strDir);
        EXPECT_EQ(run.nCode, 0) << program.pszName << "\n" << run.strErr;
        EXPECT_EQ(run.strOut.rfind("usage: ", 0), 0u) << program.pszName << ": " << run.strOut;
    }
    // The terminal walk-through has a usage of its own.
    const tagRun run = RunProgram(TARNWICK_CLIENT, {"--walkthrough", "--help"}, strDir);
    EXPECT_EQ(run.nCode, 0) << run.strErr;
    EXPECT_EQ(run.strOut.rfind("usage: ", 0), 0u) << run.strOut;
}

TEST(CommandLine, ABadCommandLineSaysWhyThenTheUsageAndExits2) {
    struct tagCase {
        const char* pszProgram;
        std::vector<std::string> args;
        const char* pszReason;
    };
    const tagCase cases[] = {
        {TARNWICK_CLIENT, {"--no-such-option"}, "unknown option --no-such-option"},
        {TARNWICK_CLIENT, {"--data", "--headless"}, "option --data needs a value"},
        {TARNWICK_CLIENT, {"--quit-at", "somewhere"}, "--quit-at takes logon|lobby|table, not \"somewhere\""},
        {TARNWICK_CLIENT, {"--walkthrough", "--kind", "999"}, "--kind takes 316|324, not \"999\""},
        {TARNWICK_CLIENT, {"--walkthrough", "--nickname"}, "option --nickname needs a value"},
        {TARNWICK_LOAD_EXE, {"--rooms", "--kind", "316"}, "option --rooms needs a value"},
        {TARNWICK_LOAD_EXE, {"--rooms", "99999999"}, "--rooms takes a whole number from 1 to 65535, not \"99999999\""},
        {TARNWICK_LOAD_EXE, {"--hands", "10"}, "--hands takes 9|18, not \"10\""},
        {TARNWICK_LOAD_EXE, {"--bogus"}, "unknown option --bogus"},
        {TARNWICK_SERVER_EXE, {"--bogus"}, "unknown option --bogus"},
        {TARNWICK_SERVER_EXE, {"--data", "--port", "0"}, "option --data needs a value"},
        {TARNWICK_SERVER_EXE, {"--port", "70000"}, "--port takes a whole number from 0 to 65535, not \"70000\""},
        {TARNWICK_SERVER_EXE, {"--role", "referee"}, "--role takes logon|game, not \"referee\""},
        {TARNWICK_SERVER_EXE, {"--limit", "joins=5"}, "--limit takes NAME=N/MS"},
        {TARNWICK_SERVER_EXE, {"--log-format", "xml"}, "--log-format takes text|json, not \"xml\""},
        {TARNWICK_SERVER_EXE, {"--admin-port", "0", "--admin-listen", "somewhere"},
         "--admin-listen takes an IPv4 or IPv6 address, not \"somewhere\""},
        {TARNWICK_SERVER_EXE, {"--admin-listen", "0.0.0.0"}, "--admin-listen needs --admin-port"},
        {TARNWICK_SERVER_EXE, {"--role", "game", "--kind", "316"}, "--role game needs --kind, --server-id and --port"},
        {TARNWICK_SERVER_EXE, {"--settings"}, "option --settings needs a value"},
        {TARNWICK_SERVER_EXE, {"--settings", "/nonexistent/server.conf"}, "cannot read the settings file"},
        {TARNWICK_ENGINEDEMO_EXE, {"--frames", "x"}, "--frames takes a whole number"},
        {TARNWICK_ENGINEDEMO_EXE, {"--screenshot"}, "option --screenshot needs a value"},
        {TARNWICK_CODEPAGE_GEN_EXE, {}, "no output file"},
        {TARNWICK_CODEPAGE_GEN_EXE, {"--bogus"}, "unknown option --bogus"},
    };
    const std::string strDir = ArtefactFolder();
    ASSERT_FALSE(strDir.empty());
    for (const tagCase& c : cases) {
        const tagRun run = RunProgram(c.pszProgram, c.args, strDir);
        const std::string strWhat = std::string(c.pszProgram) + " " + (c.args.empty() ? "" : c.args.front());
        EXPECT_EQ(run.nCode, 2) << strWhat << "\n" << run.strErr;
        // The reason comes first, on its own line, then the usage.
        const std::string strFirst = run.strErr.substr(0, run.strErr.find('\n'));
        EXPECT_NE(strFirst.find(c.pszReason), std::string::npos) << strWhat << ": " << run.strErr;
        EXPECT_NE(run.strErr.find("\nusage: "), std::string::npos) << strWhat << ": " << run.strErr;
        EXPECT_TRUE(run.strOut.empty()) << strWhat << " printed: " << run.strOut;
    }
}
