// Several players at one table, each a `tarnwick --autoplay` process of its own, against one
// tarnwick-server without bots: one creates the room, the others join it by the number its table
// shows. Every room is played to its final settlement; the clients agree on the seats and scores,
// and the server's room history holds the same room with the same nicknames and scores.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/E2eProcess.h"

namespace {

using e2e::CProcess;
using e2e::seconds;

// What the servers print (their log tag, then the text) once a server listens.
const std::string SERVER_LINE = "D/game debug info: tarnwick-server: ";
// A whole room's limit for one client (the test waits a little longer for it).
constexpr int ROOM_TIMEOUT_SECONDS = 480;

std::string ClientProgram() { return TARNWICK_CLIENT; }

std::string ArtefactFolder() {
    const auto* pInfo = ::testing::UnitTest::GetInstance()->current_test_info();
    return e2e::FreshArtefactFolder(std::string(pInfo->test_suite_name()) + "." + pInfo->name());
}

using Seats = std::vector<std::pair<std::string, long>>;  // nickname, score; in chair order

// "autoplay: final room NUMBER kind KIND hands N scores NICK=SCORE NICK=SCORE ..."
struct tagFinal {
    unsigned uRoom = 0;
    unsigned uKind = 0;
    unsigned uHands = 0;
    Seats seats;
};

std::optional<tagFinal> ParseFinal(const std::string& strLine) {
    static const std::regex head(R"(^autoplay: final room (\d{6}) kind (\d+) hands (\d+) scores (.*)$)");
    std::smatch m;
    if (!std::regex_match(strLine, m, head)) return std::nullopt;
    tagFinal final;
    final.uRoom = static_cast<unsigned>(std::stoul(m[1]));
    final.uKind = static_cast<unsigned>(std::stoul(m[2]));
    final.uHands = static_cast<unsigned>(std::stoul(m[3]));
    std::istringstream seats(m[4].str());
    static const std::regex seat(R"(^(\S+)=([+-]?\d+)$)");
    for (std::string strSeat; seats >> strSeat;) {
        std::smatch s;
        if (!std::regex_match(strSeat, s, seat)) return std::nullopt;
        final.seats.emplace_back(s[1].str(), std::stol(s[2].str()));
    }
    return final;
}

std::string Describe(const Seats& seats) {
    std::string strText;
    for (const auto& [strNick, lScore] : seats) strText += strNick + "=" + std::to_string(lScore) + " ";
    return strText;
}

// The room's entry in the server's history (tarnwick.db): its hands and its seats in chair order.
// Empty seats (a three-chair room has a fourth record) are left out.
struct tagHistory {
    int nRooms = 0;  // how many history entries carry the number
    unsigned uHands = 0;
    Seats seats;
};

tagHistory ReadHistory(const std::string& strDatabase, unsigned uRoom, unsigned uKind, std::string& strError) {
    tagHistory history;
    sqlite3* pDb = nullptr;
    if (sqlite3_open_v2(strDatabase.c_str(), &pDb, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        strError = std::string("cannot open ") + strDatabase + ": " + sqlite3_errmsg(pDb);
        sqlite3_close(pDb);
        return history;
    }
    sqlite3_busy_timeout(pDb, 5000);
    auto query = [&](const char* pszSql, auto&& onRow) {
        sqlite3_stmt* pStatement = nullptr;
        if (sqlite3_prepare_v2(pDb, pszSql, -1, &pStatement, nullptr) != SQLITE_OK) {
            strError = sqlite3_errmsg(pDb);
            return;
        }
        sqlite3_bind_int64(pStatement, 1, uRoom);
        sqlite3_bind_int64(pStatement, 2, uKind);
        int rc = SQLITE_ROW;
        while ((rc = sqlite3_step(pStatement)) == SQLITE_ROW) onRow(pStatement);
        if (rc != SQLITE_DONE) strError = sqlite3_errmsg(pDb);
        sqlite3_finalize(pStatement);
    };
    query("SELECT game_count FROM room_history WHERE room_number = ?1 AND kind_id = ?2", [&](sqlite3_stmt* p) {
        ++history.nRooms;
        history.uHands = static_cast<unsigned>(sqlite3_column_int64(p, 0));
    });
    query("SELECT s.nickname, s.score, s.user_id FROM room_history_seats s "
          "JOIN room_history h ON h.history_id = s.history_id "
          "WHERE h.room_number = ?1 AND h.kind_id = ?2 ORDER BY s.seat",
          [&](sqlite3_stmt* p) {
              const auto* pszNick = reinterpret_cast<const char*>(sqlite3_column_text(p, 0));
              const std::string strNick = pszNick != nullptr ? pszNick : "";
              if (strNick.empty() && sqlite3_column_int64(p, 2) == 0) return;
              history.seats.emplace_back(strNick, static_cast<long>(sqlite3_column_int64(p, 1)));
          });
    sqlite3_close(pDb);
    return history;
}

// One room of kind uKind with one autoplay client per nickname: the first creates it, the others
// join it by number. Every client plays it to the end; they agree, and so does the server's store.
void PlayOneRoomTogether(unsigned uKind, const std::vector<std::string>& nicknames) {
    const std::string strDir = ArtefactFolder();
    ASSERT_FALSE(strDir.empty());
    std::string strError;

    CProcess server;
    ASSERT_TRUE(server.Start(TARNWICK_SERVER_EXE,
                             {"--port", "0", "--data", strDir + "server", "--bots", "off", "--bot-think", "100"},
                             strDir + "server.log", &strError))
        << strError;
    const auto ready = server.NextLine(SERVER_LINE + "log-on server ready on port ", seconds(30));
    ASSERT_TRUE(ready) << "see " << server.LogFile();
    const std::string strPort = ready->substr(ready->rfind(' ') + 1);
    const std::string strKind = std::to_string(uKind);

    auto clientArgs = [&](const std::string& strNick) {
        return std::vector<std::string>{"--headless", "--autoplay", "--kind", strKind,
                                        "--server", "127.0.0.1:" + strPort,
                                        "--data", strDir + strNick,
                                        "--wechat-nickname", strNick,
                                        "--screenshot", strDir + strNick + "-shots",
                                        "--timeout", std::to_string(ROOM_TIMEOUT_SECONDS)};
    };
    std::vector<std::unique_ptr<CProcess>> clients;
    clients.push_back(std::make_unique<CProcess>());
    {
        std::vector<std::string> args = clientArgs(nicknames[0]);
        args.push_back("--create-only");
        ASSERT_TRUE(clients[0]->Start(ClientProgram(), args, strDir + nicknames[0] + ".log", &strError)) << strError;
    }
    const auto created = clients[0]->NextLine("autoplay: room ", seconds(120));
    ASSERT_TRUE(created) << "see " << clients[0]->LogFile();
    std::smatch m;
    ASSERT_TRUE(std::regex_match(*created, m, std::regex(R"(^autoplay: room (\d{6}) kind (\d+) created$)"))) << *created;
    ASSERT_EQ(m[2].str(), strKind);
    const std::string strRoom = m[1].str();

    for (std::size_t i = 1; i < nicknames.size(); ++i) {
        clients.push_back(std::make_unique<CProcess>());
        std::vector<std::string> args = clientArgs(nicknames[i]);
        args.insert(args.end(), {"--join", strRoom});
        ASSERT_TRUE(clients[i]->Start(ClientProgram(), args, strDir + nicknames[i] + ".log", &strError)) << strError;
    }
    for (std::size_t i = 1; i < clients.size(); ++i)
        ASSERT_TRUE(clients[i]->NextLine("autoplay: room " + strRoom + " kind " + strKind + " joined", seconds(120)))
            << "see " << clients[i]->LogFile();

    // Every client plays the room to its final settlement and ends with 0.
    std::vector<tagFinal> finals;
    for (std::size_t i = 0; i < clients.size(); ++i) {
        const auto code = clients[i]->Wait(seconds(ROOM_TIMEOUT_SECONDS + 60));
        EXPECT_EQ(code, 0) << nicknames[i] << ": see " << clients[i]->LogFile();
        const auto line = clients[i]->FirstLine("autoplay: final room ");
        ASSERT_TRUE(line) << nicknames[i] << " printed no final line; see " << clients[i]->LogFile();
        const auto final = ParseFinal(*line);
        ASSERT_TRUE(final) << *line;
        finals.push_back(*final);
    }
    // One room, the same seats and scores in everybody's eyes.
    const tagFinal& first = finals.front();
    EXPECT_EQ(std::to_string(first.uRoom), strRoom);
    EXPECT_EQ(first.uKind, uKind);
    EXPECT_EQ(first.uHands, 9u);
    ASSERT_EQ(first.seats.size(), nicknames.size()) << Describe(first.seats);
    long lSum = 0;
    for (const auto& [strNick, lScore] : first.seats) {
        EXPECT_NE(std::find(nicknames.begin(), nicknames.end(), strNick), nicknames.end()) << strNick;
        lSum += lScore;
    }
    EXPECT_EQ(lSum, 0) << "the scores of one room add up to nothing: " << Describe(first.seats);
    for (std::size_t i = 1; i < finals.size(); ++i) {
        EXPECT_EQ(finals[i].uRoom, first.uRoom) << nicknames[i];
        EXPECT_EQ(finals[i].seats, first.seats) << nicknames[i] << ": " << Describe(finals[i].seats) << "vs "
                                                << Describe(first.seats);
    }
    // Each hand ended the same way for everyone: as many hand lines, the same winners. (The deal and
    // offer lines are each client's own.)
    const std::string strHand = "autoplay: room " + strRoom + " hand ";
    auto endsOf = [&](const CProcess& client) {
        std::vector<std::string> ends;
        for (const std::string& line : client.Lines())
            if (line.starts_with(strHand) && line.find(" ended: ") != std::string::npos) ends.push_back(line);
        return ends;
    };
    const std::vector<std::string> firstHands = endsOf(*clients[0]);
    EXPECT_EQ(firstHands.size(), 9u);
    for (std::size_t i = 1; i < clients.size(); ++i) {
        const std::vector<std::string> hands = endsOf(*clients[i]);
        EXPECT_EQ(hands, firstHands) << nicknames[i];
    }

    // Each kept its pictures, down to the final settlement's.
    for (const std::string& strNick : nicknames) {
        bool bFinal = false;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(strDir + strNick + "-shots", ec))
            bFinal = bFinal || std::regex_match(entry.path().filename().string(),
                                                std::regex(R"(\d+-)" + strKind + R"(-hand\d+-final\.png)"));
        EXPECT_TRUE(bFinal) << strNick << " has no picture of the final settlement in " << strDir << strNick << "-shots";
    }

    // The server keeps the room in its history, with the same players and scores.
    server.Terminate();
    EXPECT_EQ(server.Wait(seconds(30)), 0) << "see " << server.LogFile();
    const tagHistory history = ReadHistory(strDir + "server/tarnwick.db", first.uRoom, uKind, strError);
    ASSERT_TRUE(strError.empty()) << strError;
    EXPECT_EQ(history.nRooms, 1);
    EXPECT_EQ(history.uHands, 9u);
    EXPECT_EQ(history.seats, first.seats) << "store: " << Describe(history.seats) << "clients: " << Describe(first.seats);
}

TEST(MultiClient, ThreePlayersPlayOnePaoHuZiRoom) {
    PlayOneRoomTogether(316, {"青松", "翠竹", "寒梅"});
}

TEST(MultiClient, FourPlayersPlayOnePengHuZiRoom) {
    PlayOneRoomTogether(324, {"青松", "翠竹", "寒梅", "秋菊"});
}

}  // namespace
