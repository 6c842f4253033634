// The client and the servers as a person installs them: `cmake --install` into a prefix, the
// installed client run from another folder plays a room headless with its resources found beside it
// and its data in the user's data folder; the installed server starts from its settings file; the
// Debian packages carry what they should and depend on what they need; in CI, as root, they install.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tests/e2e/E2eProcess.h"

namespace {

namespace fs = std::filesystem;

std::string ArtefactFolder() {
    const auto* pInfo = ::testing::UnitTest::GetInstance()->current_test_info();
    return e2e::FreshArtefactFolder(std::string(pInfo->test_suite_name()) + "." + pInfo->name());
}

using tagRun = e2e::tagRunResult;

tagRun RunIn(const std::string& strProgram, const std::vector<std::string>& args, const std::string& strDir) {
    return e2e::RunAndRead(strProgram, args, strDir);
}

// The files of a package, one path a line as dpkg-deb lists them ("./usr/bin/tarnwick").
std::string Contents(const std::string& strDeb, const std::string& strDir) {
    return RunIn("/usr/bin/dpkg-deb", {"--contents", strDeb}, strDir).strOut;
}

}  // namespace

TEST(Install, TheInstalledClientPlaysFromAnotherFolderAndTheServerStartsFromItsSettings) {
    const std::string strDir = ArtefactFolder();
    ASSERT_FALSE(strDir.empty());
    const std::string strPrefix = strDir + "prefix";
    const tagRun install = RunIn(TARNWICK_CMAKE, {"--install", TARNWICK_BUILD_DIR, "--prefix", strPrefix}, strDir);
    ASSERT_EQ(install.nCode, 0) << install.strOut << install.strErr;
    for (const char* pszFile :
         {"bin/tarnwick", "bin/tarnwick-server", "bin/tarnwick-load", "share/tarnwick/res/string.xml",
          "share/applications/tarnwick.desktop", "share/icons/hicolor/48x48/apps/tarnwick.png",
          "share/icons/hicolor/256x256/apps/tarnwick.png", "share/doc/tarnwick-server/README.md",
          "lib/systemd/system/tarnwick-server.service", "etc/tarnwick/server.conf"})
        EXPECT_TRUE(fs::exists(strPrefix + "/" + pszFile)) << pszFile;
    const std::string strUnit = e2e::ReadText(strPrefix + "/lib/systemd/system/tarnwick-server.service");
    EXPECT_NE(strUnit.find("ExecStart=" + strPrefix + "/bin/tarnwick-server --settings " + strPrefix +
                           "/etc/tarnwick/server.conf"),
              std::string::npos)
        << strUnit;

    // From a folder of its own, with a home of its own: resources beside the program, data in the
    // user's data folder.
    const std::string strHome = strDir + "home", strElsewhere = strDir + "elsewhere";
    fs::create_directories(strHome);
    fs::create_directories(strElsewhere);
    ASSERT_EQ(::chdir(strElsewhere.c_str()), 0);
    ::setenv("HOME", strHome.c_str(), 1);
    ::unsetenv("XDG_DATA_HOME");
    const tagRun play = RunIn(strPrefix + "/bin/tarnwick", {"--autoplay", "--headless", "--kind", "316", "--timeout", "600"},
                            strDir);
    EXPECT_EQ(play.nCode, 0) << play.strOut << play.strErr;
    EXPECT_NE(play.strOut.find("autoplay: final room "), std::string::npos) << play.strOut;
    const std::string strData = strHome + "/.local/share/tarnwick/";
    const std::string strLog = e2e::ReadText(strData + "tarnwick.log");
    EXPECT_NE(strLog.find("tarnwick: resources in " + strPrefix + "/share/tarnwick/res"), std::string::npos)
        << strLog.substr(0, 2000);
    EXPECT_TRUE(fs::exists(strData + "UserDefault.xml"));
    EXPECT_TRUE(fs::is_empty(strElsewhere)) << "the client wrote into the folder it was started from";

    // The installed servers start from the installed settings and stop on SIGTERM.
    e2e::CProcess server;
    std::string strError;
    ASSERT_TRUE(server.Start(strPrefix + "/bin/tarnwick-server",
                             {"--settings", strPrefix + "/etc/tarnwick/server.conf", "--port", "0", "--data",
                              strDir + "server-data"},
                             strDir + "server.log", &strError))
        << strError;
    EXPECT_TRUE(server.NextLine("D/game debug info: tarnwick-server: log-on server ready on port", std::chrono::seconds(30)).has_value())
        << e2e::ReadText(strDir + "server.log");
    server.Terminate();
    EXPECT_EQ(server.Wait(std::chrono::seconds(30)), 0);
}

TEST(Install, TheDebianPackagesCarryTheirFilesAndDependencies) {
    const std::string strDir = ArtefactFolder();
    ASSERT_FALSE(strDir.empty());
    const std::string strOut = strDir + "packages";
    const tagRun pack = RunIn(TARNWICK_CPACK, {"-G", "DEB", "--config", std::string(TARNWICK_BUILD_DIR) + "/CPackConfig.cmake",
                                             "-B", strOut},
                            strDir);
    ASSERT_EQ(pack.nCode, 0) << pack.strOut << pack.strErr;
    const std::string strClient = strOut + "/tarnwick_1.0.0_amd64.deb", strServer = strOut + "/tarnwick-server_1.0.0_amd64.deb";
    ASSERT_TRUE(fs::exists(strClient)) << pack.strOut;
    ASSERT_TRUE(fs::exists(strServer)) << pack.strOut;

    const std::string strClientFiles = Contents(strClient, strDir);
    for (const char* pszFile : {"./usr/bin/tarnwick", "./usr/share/tarnwick/res/string.xml",
                                "./usr/share/applications/tarnwick.desktop", "./usr/share/icons/hicolor/64x64/apps/tarnwick.png"})
        EXPECT_NE(strClientFiles.find(pszFile), std::string::npos) << pszFile;
    EXPECT_EQ(strClientFiles.find("tarnwick-server"), std::string::npos) << "the servers have a package of their own";
    const std::string strServerFiles = Contents(strServer, strDir);
    for (const char* pszFile : {"./usr/bin/tarnwick-server", "./usr/bin/tarnwick-load",
                                "./usr/lib/systemd/system/tarnwick-server.service", "./etc/tarnwick/server.conf",
                                "./usr/share/doc/tarnwick-server/README.md"})
        EXPECT_NE(strServerFiles.find(pszFile), std::string::npos) << pszFile;
    EXPECT_EQ(strServerFiles.find("./usr/bin/tarnwick\n"), std::string::npos);

    const std::string strClientDepends = RunIn("/usr/bin/dpkg-deb", {"--field", strClient, "Depends"}, strDir).strOut;
    for (const char* pszPackage : {"fonts-wqy-microhei", "libsdl2-2.0-0", "libsdl2-mixer-2.0-0", "libsdl2-ttf-2.0-0",
                                   "libmp3lame0", "libspeexdsp1", "libtinyxml2", "libsqlite3-0"})
        EXPECT_NE(strClientDepends.find(pszPackage), std::string::npos) << pszPackage << " in " << strClientDepends;
    const std::string strServerDepends = RunIn("/usr/bin/dpkg-deb", {"--field", strServer, "Depends"}, strDir).strOut;
    for (const char* pszPackage : {"libsqlite3-0", "libssl3"})
        EXPECT_NE(strServerDepends.find(pszPackage), std::string::npos) << pszPackage << " in " << strServerDepends;
    EXPECT_EQ(strServerDepends.find("libsdl2-mixer"), std::string::npos) << strServerDepends;
    // The operator's settings survive an upgrade.
    ASSERT_EQ(RunIn("/usr/bin/dpkg-deb", {"--control", strServer, strDir + "control"}, strDir).nCode, 0);
    EXPECT_EQ(e2e::ReadText(strDir + "control/conffiles"), "/etc/tarnwick/server.conf\n");

    // On CI's machine, where the tests run as root, the packages install and their programs run.
    const char* pszCI = std::getenv("CI");
    if (::geteuid() != 0 || pszCI == nullptr || std::string(pszCI) != "true") GTEST_SKIP() << "installs only in CI as root";
    const tagRun apt = RunIn("/usr/bin/apt-get", {"install", "-y", "-qq", "--no-install-recommends", strClient, strServer}, strDir);
    ASSERT_EQ(apt.nCode, 0) << apt.strOut << apt.strErr;
    EXPECT_EQ(RunIn("/usr/bin/tarnwick", {"--help"}, strDir).nCode, 0);
    EXPECT_EQ(RunIn("/usr/bin/tarnwick-server", {"--help"}, strDir).nCode, 0);
    EXPECT_EQ(RunIn("/usr/bin/apt-get", {"purge", "-y", "-qq", "tarnwick", "tarnwick-server"}, strDir).nCode, 0);
}
