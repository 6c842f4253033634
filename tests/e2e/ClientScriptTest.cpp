// The graphical client as a person starts it, headless: `tarnwick --script` walks from the log-on
// screen through the lobby into a PaoHuZi room, and the screenshots it writes on the way are
// real pictures of those screens (present, full size, not one flat colour).
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "tests/e2e/E2eProcess.h"

namespace {

namespace fs = std::filesystem;

// The test's own artefact folder: the client's log and pictures stay there for a person to see.
std::string ArtefactFolder() {
    const auto* pInfo = ::testing::UnitTest::GetInstance()->current_test_info();
    return e2e::FreshArtefactFolder(std::string(pInfo->test_suite_name()) + "." + pInfo->name());
}

int RunClient(const std::vector<std::string>& args, const std::string& strLog) {
    return e2e::RunToEnd(TARNWICK_CLIENT, args, strLog, strLog);
}

// The number of distinct colours on a coarse grid of the picture (a flat or blank frame has one).
int DistinctColours(SDL_Surface* pSurface) {
    SDL_Surface* pRgba = SDL_ConvertSurfaceFormat(pSurface, SDL_PIXELFORMAT_RGBA32, 0);
    if (pRgba == nullptr) return 0;
    std::set<Uint32> colours;
    const auto* pPixels = static_cast<const Uint8*>(pRgba->pixels);
    for (int y = 0; y < pRgba->h; y += 17)
        for (int x = 0; x < pRgba->w; x += 17)
            colours.insert(*reinterpret_cast<const Uint32*>(pPixels + y * pRgba->pitch + x * 4));
    SDL_FreeSurface(pRgba);
    return static_cast<int>(colours.size());
}

TEST(ClientScript, WalksFromLogOnThroughTheLobbyIntoARoom) {
    const std::string strDir = ArtefactFolder();
    ASSERT_FALSE(strDir.empty());
    const std::string strShots = strDir + "shots", strData = strDir + "data", strScript = strDir + "walk.txt";
    {
        std::ofstream script(strScript);
        script << "# log-on, lobby, a PaoHuZi room\n"
                  "wait logon\npress Button_wechat\nwait lobby\n"
                  "create 316 9\nwait table\nsleep 3\nscreenshot paohuzi_table\n"
                  "quit\n";
    }
    const std::string strLog = strDir + "client.log";
    const int nCode = RunClient({"--headless", "--screenshot", strShots, "--data", strData, "--script", strScript,
                                 "--timeout", "60", "--list-widgets"},
                                strLog);
    ASSERT_EQ(nCode, 0) << "see " << strLog;

    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(strShots)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    ASSERT_GE(names.size(), 3u);
    auto has = [&](const std::string& strPart) {
        return std::any_of(names.begin(), names.end(), [&](const std::string& n) { return n.find(strPart) != std::string::npos; });
    };
    EXPECT_TRUE(has("logon"));
    EXPECT_TRUE(has("lobby"));
    EXPECT_TRUE(has("paohuzi_table"));
    // --list-widgets named what each screen lets a script press, the widgets this script pressed among them.
    const std::string strText = e2e::ReadText(strLog);
    EXPECT_NE(strText.find("tarnwick: widgets on logon: "), std::string::npos) << strText;
    const std::size_t nLobby = strText.find("tarnwick: widgets on lobby: ");
    ASSERT_NE(nLobby, std::string::npos) << strText;
    const std::string strLobby = strText.substr(nLobby, strText.find('\n', nLobby) - nLobby);
    EXPECT_NE(strLobby.find(" Button_Game_1"), std::string::npos) << strLobby;
    EXPECT_NE(strLobby.find(" Button_set"), std::string::npos) << strLobby;
    for (std::size_t i = 0; i < names.size(); ++i)  // numbered in order, and sorted by name the same way
        EXPECT_EQ(std::stoul(names[i].substr(0, 4)), i + 1) << names[i];

    ASSERT_EQ(IMG_Init(IMG_INIT_PNG) & IMG_INIT_PNG, IMG_INIT_PNG);
    for (const std::string& name : names) {
        SDL_Surface* pShot = IMG_Load((strShots + "/" + name).c_str());
        ASSERT_NE(pShot, nullptr) << name;
        EXPECT_EQ(pShot->w, 1920) << name;
        EXPECT_EQ(pShot->h, 1080) << name;
        EXPECT_GT(DistinctColours(pShot), 50) << name << " looks blank";
        SDL_FreeSurface(pShot);
    }
    IMG_Quit();
}

TEST(ClientScript, JoinTypesTheNumberOnTheLobbysKeypad) {
    const std::string strDir = ArtefactFolder();
    ASSERT_FALSE(strDir.empty());
    const std::string strShots = strDir + "shots", strScript = strDir + "join.txt";
    {
        std::ofstream script(strScript);
        script << "wait logon\npress Button_wechat\nwait lobby\njoin 123456\nsleep 1\nquit\n";
    }
    const std::string strLog = strDir + "client.log";
    ASSERT_EQ(RunClient({"--headless", "--screenshot", strShots, "--data", strDir + "data", "--script", strScript,
                         "--timeout", "60"},
                        strLog),
              0)
        << "see " << strLog;
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(strShots)) names.insert(entry.path().filename().string());
    // The keypad came up, and the number it was given is no room: the lobby says so.
    EXPECT_TRUE(names.count("0003-lobby-join.png")) << strDir;
    EXPECT_TRUE(names.count("0004-lobby-message.png")) << strDir;
}

TEST(ClientScript, QuitAtLeavesOnceTheScreenIsReachedOrSaysWhyNot) {
    const std::string strDir = ArtefactFolder();
    ASSERT_FALSE(strDir.empty());
    const std::string strData = strDir + "data", strLog = strDir + "client.log";
    EXPECT_EQ(RunClient({"--headless", "--data", strData, "--quit-at", "logon", "--timeout", "30"}, strLog), 0);
    // Nobody presses anything: the lobby is never reached, and the client says so.
    const int nCode = RunClient({"--headless", "--data", strData, "--quit-at", "lobby", "--timeout", "2"}, strLog);
    EXPECT_NE(nCode, 0);
    const std::string strText = e2e::ReadText(strLog);
    EXPECT_NE(strText.find("lobby"), std::string::npos) << strText;
}

}  // namespace
