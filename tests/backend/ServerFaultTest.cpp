// tarnwick-server processes under faults: roles started at the same moment on a new data folder,
// a kill -9 of the all-in-one server while rooms are being opened, an empty store file, and the
// modes of the files the servers write.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ProcessRoles.h"
#include "ServerProcess.h"

namespace {

using namespace testing_net;
namespace fs = std::filesystem;

// A scratch data folder, removed with the object.
class ScratchFolder {
public:
    ScratchFolder() {
        char szFolder[] = "/tmp/tarnwick-fault-XXXXXX";
        if (::mkdtemp(szFolder) != nullptr) m_path = szFolder;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
    }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

unsigned ModeOf(const fs::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return 0;
    return info.st_mode & 07777;
}

// The port of the log-on server of a process, from its "ready" line; 0 when it never came.
WORD LogonPortOf(ServerProcess& server, std::string* pLines = nullptr) {
    const auto lines = server.LinesThrough("log-on server ready on port ", std::chrono::seconds(20));
    if (!lines) return 0;
    if (pLines != nullptr)
        for (const std::string& line : *lines) *pLines += line + "\n";
    const std::string& last = lines->back();
    return static_cast<WORD>(std::stoi(last.substr(last.find("ready on port ") + 14)));
}

TEST(ServerFaults, RolesStartedTogetherOnANewDataFolderAllComeUp) {
    for (int nRound = 0; nRound < 10; ++nRound) {
        SCOPED_TRACE("round " + std::to_string(nRound));
        ScratchFolder data;
        const std::string strData = data.Path() + "/new";  // not made yet: the first role makes it
        std::vector<std::unique_ptr<ServerProcess>> roles;
        roles.push_back(std::make_unique<ServerProcess>(
            std::vector<std::string>{"--data", strData, "--role", "logon", "--port", "0"}));
        for (const auto& [pszKind, pszID] : {std::pair{"316", "11"}, {"316", "12"}, {"324", "21"}})
            roles.push_back(std::make_unique<ServerProcess>(std::vector<std::string>{
                "--data", strData, "--role", "game", "--kind", pszKind, "--server-id", pszID, "--port",
                std::to_string(FreePort())}));
        for (std::size_t i = 0; i < roles.size(); ++i) {
            const auto line = roles[i]->FirstLineWith({"ready on port ", "cannot be used", "cannot listen on port"}, std::chrono::seconds(20));
            EXPECT_TRUE(line && line->find("ready on port ") != std::string::npos)
                << "role " << i << " did not come up: " << line.value_or("(no line)");
        }
        for (auto& role : roles) EXPECT_EQ(role->Stop(SIGTERM), 0);
    }
}

TEST(ServerFaults, AnEmptyStoreFileIsRefusedAndLeftAsItIs) {
    ScratchFolder data;
    std::ofstream(StorePath(data.Path())).close();
    ServerProcess server({"--data", data.Path(), "--port", "0"});
    const auto line = server.WaitForLine("tarnwick-server: store: ", std::chrono::seconds(20));
    ASSERT_TRUE(line.has_value()) << "the server did not refuse the file";
    EXPECT_NE(line->find(StorePath(data.Path())), std::string::npos) << *line;
    EXPECT_NE(line->find("empty"), std::string::npos) << *line;
    EXPECT_EQ(server.Stop(0), 1);
    EXPECT_EQ(fs::file_size(StorePath(data.Path())), 0u);
}

TEST(ServerFaults, WhatTheServersWriteIsTheOwnersAlone) {
    ScratchFolder scratch;
    // A folder and store an earlier version left readable by everyone are made private too.
    const std::string strOld = scratch.Path() + "/old";
    fs::create_directory(strOld);
    fs::permissions(strOld, fs::perms(0755));
    MakeAccountIn(strOld, u"early");
    fs::permissions(StorePath(strOld), fs::perms(0644));
    const std::string strNew = scratch.Path() + "/new";
    for (const std::string& strData : {strOld, strNew}) {
        SCOPED_TRACE(strData);
        ServerProcess server({"--data", strData, "--port", "0"});
        const WORD wPort = LogonPortOf(server);
        ASSERT_NE(wPort, 0);
        RawClient client(wPort);
        client.Send(backend::MDM_MB_LOGON, backend::SUB_MB_REGISTER_ACCOUNTS, WeChatRegistration("oWx-modes"));
        ASSERT_TRUE(ReadUntil(client, backend::MDM_MB_LOGON, backend::SUB_MB_LOGON_SUCCESS).has_value());

        EXPECT_EQ(ModeOf(strData), 0700u);
        std::size_t nFiles = 0;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(strData)) {
            SCOPED_TRACE(entry.path().string());
            EXPECT_EQ(ModeOf(entry.path()), entry.is_directory() ? 0700u : 0600u);
            nFiles += entry.is_regular_file() ? 1 : 0;
        }
        EXPECT_GE(nFiles, 3u) << "the store and its two companions";
        EXPECT_EQ(server.Stop(SIGTERM), 0);
    }
}

TEST(ServerFaults, AKillDuringRoomOpeningsLeavesEveryCardInARoomOrWithItsOwner) {
    ScratchFolder data;
    constexpr int kPlayers = 10;
    std::vector<ProcessPlayer> players;
    {
        // The store made first, so that the accounts are there before the server starts.
        ServerProcess server({"--data", data.Path(), "--port", "0"});
        ASSERT_NE(LogonPortOf(server), 0);
        for (int i = 0; i < kPlayers; ++i) players.push_back(MakeAccountIn(data.Path(), u"p" + std::u16string(1, u'a' + i)));
        EXPECT_EQ(server.Stop(SIGTERM), 0);
    }
    {
        ServerProcess server({"--data", data.Path(), "--port", "0"});
        const WORD wPort = LogonPortOf(server);
        ASSERT_NE(wPort, 0);
        std::vector<std::unique_ptr<RawClient>> plazas;
        for (const ProcessPlayer& player : players) plazas.push_back(PlazaOf(wPort, player));
        // Every player opens a room at once; the server dies once half of them have their answer.
        std::atomic<int> nOpened{0};
        std::vector<std::thread> openers;
        for (int i = 0; i < kPlayers; ++i)
            openers.emplace_back([&, i] {
                if (OpenRoomAt(*plazas[i], players[i].dwUserID).second != 0) ++nOpened;
            });
        while (nOpened.load() < kPlayers / 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ::kill(server.Pid(), SIGKILL);
        for (std::thread& opener : openers) opener.join();
        EXPECT_GE(nOpened.load(), kPlayers / 2);
    }
    // After a restart no room of the killed run is live, so every card is back with its owner.
    ServerProcess server({"--data", data.Path(), "--port", "0"});
    const WORD wPort = LogonPortOf(server);
    ASSERT_NE(wPort, 0);
    for (const ProcessPlayer& player : players) {
        SCOPED_TRACE(player.dwUserID);
        EXPECT_EQ(CardsIn(data.Path(), player.dwUserID), 10u);
        auto plaza = PlazaOf(wPort, player);
        EXPECT_EQ(MyRoomAt(*plaza, player.dwUserID), 0u) << "a room of the killed run is still live";
    }
    EXPECT_EQ(server.Stop(SIGTERM), 0);
}

}  // namespace
