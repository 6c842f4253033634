// `tarnwick --replay` and `--export-replay` as a person runs them, against the embedded servers of a
// data folder that holds a finished room with a recorded hand and the code it was shared by: the code
// gets the replay file byte for byte (the client logs on and asks the plaza as a player does), the
// code and the file render a picture per action (or every Nth, the last always), and a wrong code
// or a damaged file ends the client with code 1 and the reason.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "backend/logon/AccountStore.h"
#include "backend/logon/RoomRegistry.h"
#include "backend/store/OpenStore.h"
#include "fuzz/BotTable.h"
#include "tests/e2e/E2eProcess.h"
#include "zipai/ReplayFile.h"

namespace {

namespace fs = std::filesystem;
constexpr const char* kCode = "HX7K2M9Q";

std::vector<BYTE> ReadBytes(const std::string& strPath) {
    std::ifstream in(strPath, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> Pictures(const std::string& strDir) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(strDir, ec))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class ReplayCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* pInfo = ::testing::UnitTest::GetInstance()->current_test_info();
        m_strDir = e2e::FreshArtefactFolder(std::string("Replay.") + pInfo->name());
        ASSERT_FALSE(m_strDir.empty());
        // One hand the bots play, kept as the servers keep it, in a room of the data folder's store.
        fuzz_support::Table table(backend::KIND_PAOHUZI, 7);
        ASSERT_TRUE(table.PlayHands(1));
        m_replay = table.Replays()[0];
        const auto store = backend::OpenStore("", m_strDir + "data/server/");
        backend::CAccountStore accounts(store, 10);
        backend::tagNewAccount player;
        player.strNickName = u"房主";
        player.strWeChatID = u"oWx-replay-owner";
        backend::tagAccountInfo owner;
        ASSERT_EQ(accounts.Create(player, "0CC175B9C0F1B6A831C399E269772661", &owner),
                  backend::CAccountStore::CreateResult::Created);
        backend::CRoomRegistry rooms(store);
        const auto room = rooms.CreateRoom(1, {backend::KIND_PAOHUZI, 9, 0, 0}, 3, owner.dwUserID, 1);
        ASSERT_TRUE(room);
        const std::string_view bytes(reinterpret_cast<const char*>(m_replay.data()), m_replay.size());
        ASSERT_TRUE(
            store->PutHandReplay(room->dwRoomNumber, room->qwOpenedMs, backend::KIND_PAOHUZI, 1, bytes));
        backend::tagRoomProgress progress;
        progress.dwPlayedCount = 1;
        progress.dwUserID = {owner.dwUserID, 0, 0, 0};
        ASSERT_TRUE(rooms.EndRoom(room->dwRoomNumber, &progress));
        const std::string time = store->RoomHistoryOfUser(owner.dwUserID, 0, 1).at(0).strTime;
        const auto kept = store->ReplayRoomOfUser(owner.dwUserID, room->dwRoomNumber, time);
        ASSERT_TRUE(kept);
        ASSERT_EQ(store->ShareHandReplay(kept->qwHistoryID, 1, owner.dwUserID, kCode, 1), kCode);
        zipai::tagHandReplay read;
        ASSERT_TRUE(zipai::ReadReplay(m_replay, read, nullptr));
        m_nSteps = 0;
        for (const auto& record : read.records)
            m_nSteps += zipai::tagHandReplay::Reaches(record, 0) ? 1 : 0;
    }

    // The client on the data folder, with its servers on a port of their own.
    e2e::tagRunResult Client(std::vector<std::string> args, const std::string& strName) {
        std::vector<std::string> all = {"--data",
                                        m_strDir + "data",
                                        "--headless",
                                        "--timeout",
                                        "90",
                                        "--logon-server-port",
                                        std::to_string(e2e::FreeLoopbackPort())};
        all.insert(all.end(), args.begin(), args.end());
        fs::create_directories(m_strDir + strName);
        return e2e::RunAndRead(TARNWICK_CLIENT, all, m_strDir + strName);
    }

    std::string m_strDir;
    std::vector<BYTE> m_replay;
    int m_nSteps = 0;
};

TEST_F(ReplayCommandTest, ACodeGetsTheReplayFileAndBothRenderAPicturePerAction) {
    const std::string strFile = m_strDir + "kept.replay";
    const auto exported = Client({"--export-replay", "hx7k-2m9q", strFile}, "export");
    ASSERT_EQ(exported.nCode, 0) << exported.strErr;
    EXPECT_NE(exported.strOut.find("written to " + strFile), std::string::npos) << exported.strOut;
    EXPECT_EQ(ReadBytes(strFile), m_replay) << "the file is the replay as the server keeps it";

    const std::string strShots = m_strDir + "by-code-shots/";
    const auto byCode = Client({"--replay", kCode, "--screenshot", strShots, "--every", "10"}, "by-code");
    ASSERT_EQ(byCode.nCode, 0) << byCode.strErr;
    const std::vector<std::string> shots = Pictures(strShots);
    // The room before the deal (its scene is the first action), every tenth action, and the last.
    ASSERT_EQ(shots.size(), 1u + static_cast<std::size_t>(m_nSteps / 10) + (m_nSteps % 10 != 0 ? 1 : 0));
    EXPECT_EQ(shots.front().substr(0, 18), "0001-316-hand1-ste");
    char szLast[16];
    std::snprintf(szLast, sizeof(szLast), "step%03d.png", m_nSteps);
    EXPECT_NE(shots.back().find(szLast), std::string::npos) << shots.back();

    const std::string strFileShots = m_strDir + "by-file-shots/";
    const auto byFile = Client({"--replay", strFile, "--screenshot", strFileShots}, "by-file");
    ASSERT_EQ(byFile.nCode, 0) << byFile.strErr;
    EXPECT_EQ(Pictures(strFileShots).size(), static_cast<std::size_t>(m_nSteps)) << "one per action";
}

TEST_F(ReplayCommandTest, AWrongCodeOrADamagedFileEndsWithTheReason) {
    const auto wrong = Client({"--export-replay", "ZZZZ2345", m_strDir + "none.replay"}, "wrong-code");
    EXPECT_EQ(wrong.nCode, 1);
    EXPECT_NE(wrong.strErr.find("was refused: 回放码不存在"), std::string::npos) << wrong.strErr;
    EXPECT_FALSE(fs::exists(m_strDir + "none.replay"));

    std::vector<BYTE> damaged(m_replay.begin(),
                              m_replay.begin() + static_cast<std::ptrdiff_t>(m_replay.size() / 2));
    const std::string strDamaged = m_strDir + "damaged.replay";
    std::ofstream(strDamaged, std::ios::binary)
        .write(reinterpret_cast<const char*>(damaged.data()), static_cast<std::streamsize>(damaged.size()));
    const auto cut = Client({"--replay", strDamaged, "--screenshot", m_strDir + "damaged/"}, "damaged");
    EXPECT_EQ(cut.nCode, 1);
    EXPECT_NE(cut.strErr.find("damaged or cut short"), std::string::npos) << cut.strErr;

    const auto neither = Client({"--replay", "no-such-file-or-code"}, "neither");
    EXPECT_EQ(neither.nCode, 2);
    EXPECT_NE(neither.strErr.find("neither a replay file nor a share code"), std::string::npos)
        << neither.strErr;
}

}  // namespace
