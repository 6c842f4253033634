// The client playing by itself (`tarnwick --autoplay`), headless, against the servers it starts in
// its own process: a whole 9-hand room of each game through the real screens, its account on
// standard output line by line, and the pictures of every deal, offer, round end and final
// settlement; options that do not go together are refused with code 2, and a run that cannot end
// in time leaves with code 3 and says why.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/E2eProcess.h"

namespace {

namespace fs = std::filesystem;

// The test's own artefact folder: the client's output and pictures stay there for a person to see.
std::string ArtefactFolder() {
    const auto* pInfo = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string strName = std::string(pInfo->test_suite_name()) + "." + pInfo->name();
    std::replace(strName.begin(), strName.end(), '/', '.');
    return e2e::FreshArtefactFolder(strName);
}

std::vector<std::string> LinesOf(const std::string& strText) {
    std::vector<std::string> lines;
    std::istringstream in(strText);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

using tagRun = e2e::tagRunResult;

// Runs the client with the arguments, standard output and error kept apart.
tagRun RunClient(const std::vector<std::string>& args, const std::string& strDir) {
    return e2e::RunAndRead(TARNWICK_CLIENT, args, strDir);
}

struct tagGame {
    const char* pszKind;
    int nSeats;
};

void PrintTo(const tagGame& game, std::ostream* pOut) {
    *pOut << "kind " << game.pszKind;
}

class AutoplayRoom : public ::testing::TestWithParam<tagGame> {};

TEST_P(AutoplayRoom, PlaysANineHandRoomToItsFinalSettlementThroughTheScreens) {
    const tagGame game = GetParam();
    const std::string strKind = game.pszKind;
    const std::string strDir = ArtefactFolder();
    ASSERT_FALSE(strDir.empty());
    const std::string strShots = strDir + "shots";
    const tagRun run = RunClient({"--autoplay", "--headless", "--kind", strKind, "--data", strDir + "data",
                                  "--screenshot", strShots, "--timeout", "600"},
                                 strDir);
    ASSERT_EQ(run.nCode, 0) << run.strOut << run.strErr;

    // The account, line by line.
    const std::vector<std::string> lines = LinesOf(run.strOut);
    const std::regex logon(R"(autoplay: logon server 127\.0\.0\.1:\d+)");
    const std::regex created(R"(autoplay: room (\d{6}) kind )" + strKind + " created");
    const std::regex hand(R"(autoplay: room (\d{6}) hand (\d+)/(\d+) ended: (draw|\S+ won))");
    const std::regex dealt(R"(autoplay: room (\d{6}) hand (\d+)/9 dealt)");
    const std::regex offer(R"(autoplay: room (\d{6}) hand ([1-9])/9 offer:(?: (?:hu|peng|chi|pass))+)");
    const std::regex final(R"(autoplay: final room (\d{6}) kind )" + strKind +
                           R"( hands (\d+) scores((?: \S+=(?:[+-][1-9]\d*|0))+))");
    std::smatch match;
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(std::regex_match(lines.front(), logon)) << lines.front();
    std::string strRoom;
    std::vector<int> hands, deals;
    int nOffers = 0;
    std::set<std::string> winners;
    std::string strScores;
    int nFinals = 0;
    for (const std::string& line : lines) {
        if (std::regex_match(line, logon)) continue;
        if (std::regex_match(line, match, created)) {
            EXPECT_TRUE(strRoom.empty()) << "a second room: " << line;
            strRoom = match[1];
        } else if (std::regex_match(line, match, dealt)) {
            EXPECT_EQ(match[1], strRoom) << line;
            deals.push_back(std::stoi(match[2]));
        } else if (std::regex_match(line, match, offer)) {
            EXPECT_EQ(match[1], strRoom) << line;
            ++nOffers;
        } else if (std::regex_match(line, match, hand)) {
            EXPECT_EQ(match[1], strRoom) << line;
            EXPECT_EQ(match[3], "9") << line;
            hands.push_back(std::stoi(match[2]));
            const std::string strResult = match[4];
            if (strResult != "draw") winners.insert(strResult.substr(0, strResult.size() - 4));
        } else if (std::regex_match(line, match, final)) {
            ++nFinals;
            EXPECT_EQ(match[1], strRoom) << line;
            EXPECT_EQ(match[2], "9") << line;
            strScores = match[3];
        } else if (line.rfind("autoplay: ", 0) == 0) {
            ADD_FAILURE() << "a line out of the account: " << line;
        }
    }
    ASSERT_FALSE(strRoom.empty()) << run.strOut;
    EXPECT_EQ(hands, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(deals, hands) << "one line per deal";
    ASSERT_EQ(nFinals, 1) << run.strOut;

    // Every seat of the final settlement, in chair order; the room's scores sum to nothing.
    const std::regex seat(R"( (\S+)=([+-]?\d+))");
    std::set<std::string> seated;
    int nSum = 0, nSeats = 0;
    for (auto it = std::sregex_iterator(strScores.begin(), strScores.end(), seat);
         it != std::sregex_iterator(); ++it) {
        seated.insert((*it)[1]);
        nSum += std::stoi((*it)[2]);
        ++nSeats;
    }
    EXPECT_EQ(nSeats, game.nSeats) << strScores;
    EXPECT_EQ(seated.size(), static_cast<std::size_t>(game.nSeats)) << strScores;
    EXPECT_EQ(nSum, 0) << strScores;
    for (const std::string& strWinner : winners)
        EXPECT_TRUE(seated.count(strWinner)) << strWinner << " won but has no seat";
    EXPECT_NE(run.strOut.find("Tarnwick autoplay\n"), std::string::npos);
    EXPECT_NE(run.strOut.find("room " + strRoom + ": 9 hands played"), std::string::npos) << run.strOut;
    EXPECT_NE(run.strOut.find("screenshots: " + strShots), std::string::npos) << run.strOut;

    // The pictures: every deal and round end, the offers, the final settlement, all full size.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(strShots))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    const auto count = [&](const std::string& strMoment) {
        const std::regex name(R"(\d{4}-)" + strKind + R"(-hand[1-9]-)" + strMoment + R"(\.png)");
        return std::count_if(names.begin(), names.end(),
                             [&](const std::string& n) { return std::regex_match(n, name); });
    };
    EXPECT_EQ(count("deal"), 9);
    EXPECT_EQ(count("round-end"), 9);
    EXPECT_GT(count("offer"), 0);
    EXPECT_EQ(count("offer"), nOffers) << "one line per offer";
    EXPECT_EQ(count("final"), 1);
    EXPECT_EQ(static_cast<std::size_t>(count("deal") + count("round-end") + count("offer") + count("final")),
              names.size());
    ASSERT_FALSE(names.empty());
    // Numbered in the order taken, and sorted by name the same way.
    for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(std::stoul(names[i].substr(0, 4)), i + 1) << names[i];
    EXPECT_EQ(names.back().substr(names.back().size() - 10), "-final.png");
    ASSERT_EQ(IMG_Init(IMG_INIT_PNG) & IMG_INIT_PNG, IMG_INIT_PNG);
    for (const std::string& name : names) {
        SDL_Surface* pShot = IMG_Load((strShots + "/" + name).c_str());
        ASSERT_NE(pShot, nullptr) << name;
        EXPECT_EQ(pShot->w, 1920) << name;
        EXPECT_EQ(pShot->h, 1080) << name;
        SDL_FreeSurface(pShot);
    }
    IMG_Quit();
}

INSTANTIATE_TEST_SUITE_P(BothGames, AutoplayRoom, ::testing::Values(tagGame{"316", 3}, tagGame{"324", 4}),
                         [](const ::testing::TestParamInfo<tagGame>& info) {
                             return std::string(info.param.nSeats == 3 ? "PaoHuZi" : "PengHuZi");
                         });

TEST(Autoplay, RefusesOptionsThatDoNotGoTogetherWithCode2AndAReason) {
    struct tagCase {
        std::vector<std::string> args;
        const char* pszReason;
    };
    const tagCase cases[] = {
        {{"--autoplay", "--join", "123456", "--create-only"}, "exclude each other"},
        {{"--autoplay", "--join", "12"}, "six-digit room number"},
        {{"--autoplay", "--join", "12345a"}, "six-digit room number"},
        {{"--autoplay", "--join"}, "needs a value"},
        {{"--autoplay", "--kind", "315"}, "--kind takes 316|324, not \"315\""},
        {{"--kind", "316"}, "need --autoplay"},
        {{"--create-only"}, "need --autoplay"},
        {{"--autoplay", "--quit-at", "lobby"}, "does not take --script or --quit-at"},
    };
    const std::string strDir = ArtefactFolder();
    ASSERT_FALSE(strDir.empty());
    for (const tagCase& c : cases) {
        std::vector<std::string> args = {"--headless", "--data", strDir + "data"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const tagRun run = RunClient(args, strDir);
        EXPECT_EQ(run.nCode, 2) << c.args.back() << "\n" << run.strErr;
        EXPECT_NE(run.strErr.find(c.pszReason), std::string::npos) << run.strErr;
        EXPECT_EQ(run.strOut.find("autoplay: "), std::string::npos) << "it started: " << run.strOut;
    }
}

TEST(Autoplay, ARunThatCannotEndInTimeLeavesWithCode3AndSaysWhy) {
    const std::string strDir = ArtefactFolder();
    ASSERT_FALSE(strDir.empty());
    const tagRun run = RunClient(
        {"--autoplay", "--headless", "--kind", "316", "--data", strDir + "data", "--timeout", "3"}, strDir);
    EXPECT_EQ(run.nCode, 3) << run.strOut << run.strErr;
    EXPECT_NE(run.strErr.find("not done within 3 s"), std::string::npos) << run.strErr;
    // The summary still tells what was played.
    EXPECT_NE(run.strOut.find("Tarnwick autoplay\n"), std::string::npos) << run.strOut;
}

}  // namespace
