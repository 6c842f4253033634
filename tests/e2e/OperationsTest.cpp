// What an operator watches, seen from outside a real tarnwick-server: its admin port (--admin-port 0)
// read over HTTP while a room is played against it by tarnwick-load's clients and a refusal is
// provoked on purpose: /metrics parses as the Prometheus text format and its counters moved,
// /healthz is 200 until the data folder is taken away, then 503 naming the store; and with
// --log-format json every line the server writes is one JSON object.
#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/e2e/E2eProcess.h"

namespace {

using e2e::CProcess;
using e2e::milliseconds;
using e2e::seconds;

std::string ArtefactFolder() {
    const auto* pInfo = ::testing::UnitTest::GetInstance()->current_test_info();
    return e2e::FreshArtefactFolder(std::string(pInfo->test_suite_name()) + "." + pInfo->name());
}

// The next line of the server (each a JSON object) that holds the needle.
std::optional<std::string> NextLineHolding(CProcess& process, std::string_view needle, milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        const auto line = process.NextLine("{", left);
        if (!line) return std::nullopt;
        if (line->find(needle) != std::string::npos) return line;
    }
}

// The port at the end of "...:PORT/" or "... port PORT" in a log line.
unsigned PortIn(const std::string& line) {
    static const std::regex port(R"((?::|port )(\d+)/?\"\})");
    std::smatch match;
    return std::regex_search(line, match, port) ? static_cast<unsigned>(std::stoul(match[1])) : 0;
}

// Every sample of a text exposition by series ("name{labels}"), once every line has been checked
// against the format: HELP and TYPE lines, and samples of a family whose TYPE came before them
// (a histogram's as name_bucket with an "le" label, name_sum and name_count), with numbers as the
// format writes them; each histogram's buckets rise and end at its count. strError names the first
// line that does not fit.
struct tagExposition {
    std::map<std::string, double> samples;
    std::string strError;
};

tagExposition ParseExposition(const std::string& text) {
    static const std::regex help(R"(^# HELP ([a-zA-Z_:][a-zA-Z0-9_:]*) .*$)");
    static const std::regex type(R"(^# TYPE ([a-zA-Z_:][a-zA-Z0-9_:]*) (counter|gauge|histogram|summary|untyped)$)");
    static const std::regex sample(
        R"re(^([a-zA-Z_:][a-zA-Z0-9_:]*)(\{[a-zA-Z_][a-zA-Z0-9_]*="(?:[^"\\]|\\.)*"(?:,[a-zA-Z_][a-zA-Z0-9_]*="(?:[^"\\]|\\.)*")*\})? (\S+)$)re");
    static const std::regex le(R"re(,?le="([^"]*)")re");
    tagExposition result;
    std::map<std::string, std::string> types;
    std::map<std::string, std::vector<double>> buckets;  // histogram series without "le" -> counts
    std::size_t nStart = 0;
    for (int nLine = 1; nStart < text.size(); ++nLine) {
        const std::size_t nEnd = text.find('\n', nStart);
        if (nEnd == std::string::npos) {
            result.strError = "the text does not end with a line feed";
            return result;
        }
        const std::string line = text.substr(nStart, nEnd - nStart);
        nStart = nEnd + 1;
        std::smatch match;
        auto fail = [&](const std::string& why) {
            result.strError = "line " + std::to_string(nLine) + " \"" + line + "\": " + why;
            return result;
        };
        if (std::regex_match(line, match, help)) continue;
        if (std::regex_match(line, match, type)) {
            if (!types.emplace(match[1], match[2]).second) return fail("a second TYPE");
            continue;
        }
        if (!std::regex_match(line, match, sample)) return fail("no sample");
        std::string name = match[1];
        const std::string labels = match[2];
        const std::string value = match[3];
        char* pszEnd = nullptr;
        const double dValue = value == "+Inf" ? HUGE_VAL : value == "-Inf" ? -HUGE_VAL : std::strtod(value.c_str(), &pszEnd);
        if (value != "+Inf" && value != "-Inf" && (pszEnd == value.c_str() || *pszEnd != '\0')) return fail("no number");
        std::string family = name;
        for (const char* pszSuffix : {"_bucket", "_sum", "_count"})
            if (name.ends_with(pszSuffix) && types.contains(name.substr(0, name.size() - std::strlen(pszSuffix))) &&
                types.at(name.substr(0, name.size() - std::strlen(pszSuffix))) == "histogram")
                family = name.substr(0, name.size() - std::strlen(pszSuffix));
        if (!types.contains(family)) return fail("no TYPE before it");
        if (types.at(family) == "histogram" && family == name) return fail("a histogram sample with no suffix");
        if (name.ends_with("_bucket") && family != name) {
            if (!std::regex_search(labels, match, le)) return fail("a bucket without le");
            const std::string series = family + std::regex_replace(labels, le, "");
            buckets[series].push_back(dValue);
            if (buckets[series].size() > 1 && dValue < buckets[series][buckets[series].size() - 2])
                return fail("buckets that fall");
        }
        if (!result.samples.emplace(name + labels, dValue).second) return fail("a series given twice");
    }
    for (const auto& [series, counts] : buckets) {
        std::string count = series;
        const std::size_t brace = count.find('{');
        count.insert(brace == std::string::npos ? count.size() : brace, "_count");
        std::string tidy = std::regex_replace(count, std::regex(R"(\{\})"), "");
        if (!result.samples.contains(tidy) || result.samples.at(tidy) != counts.back()) {
            result.strError = series + ": the last bucket is not the count";
            return result;
        }
    }
    return result;
}

// Sends bytes no packet starts with to the port and waits for the server to close the connection.
bool SendGarbage(unsigned uPort) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(uPort));
    bool bClosed = false;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
        const unsigned char garbage[] = {0xFF, 0xFF, 0x00, 0x00};
        if (::send(fd, garbage, sizeof(garbage), MSG_NOSIGNAL) == sizeof(garbage)) {
            pollfd wait{fd, POLLIN, 0};
            char c = 0;
            bClosed = ::poll(&wait, 1, 10000) == 1 && ::recv(fd, &c, 1, 0) <= 0;
        }
    }
    ::close(fd);
    return bClosed;
}

}  // namespace

TEST(AdminPort, CountsARoomPlayedAndARefusalAndTellsWhenTheStoreIsGone) {
    const std::string strDir = ArtefactFolder();
    ASSERT_FALSE(strDir.empty());
    const std::string strData = strDir + "data";
    CProcess server;
    // tarnwick-load's players all come from 127.0.0.1: the limits per address are off, as it sets them.
    ASSERT_TRUE(server.Start(TARNWICK_SERVER_EXE,
                             {"--port", "0", "--data", strData, "--admin-port", "0", "--log-format", "json",
                              "--limit", "registrations=off", "--limit", "registrations-all=off", "--limit",
                              "joins=off", "--limit", "opens=off"},
                             strDir + "server.log"));
    const auto adminLine = NextLineHolding(server, "admin: metrics and health on http://127.0.0.1:", seconds(30));
    ASSERT_TRUE(adminLine) << "see " << server.LogFile();
    const auto readyLine = NextLineHolding(server, "tarnwick-server: log-on server ready on port ", seconds(30));
    ASSERT_TRUE(readyLine) << "see " << server.LogFile();
    const unsigned uAdmin = PortIn(*adminLine), uLogon = PortIn(*readyLine);
    ASSERT_NE(uAdmin, 0u) << *adminLine;
    ASSERT_NE(uLogon, 0u) << *readyLine;

    httplib::Client admin("127.0.0.1", static_cast<int>(uAdmin));
    auto health = admin.Get("/healthz");
    ASSERT_TRUE(health);
    EXPECT_EQ(health->status, 200) << health->body;
    EXPECT_EQ(health->body, "ok\n");

    // A refusal on purpose, then a whole room of PaoHuZi played by three clients of their own.
    ASSERT_TRUE(SendGarbage(uLogon));
    std::filesystem::create_directories(strDir + "load");
    // Scraped all along, as a collector would, while the tables play.
    std::atomic<bool> bPlayed{false};
    std::atomic<int> nScrapes{0};
    std::thread collector([&] {
        httplib::Client scraper("127.0.0.1", static_cast<int>(uAdmin));
        while (!bPlayed) {
            if (const auto scraped = scraper.Get("/metrics"); scraped && scraped->status == 200) ++nScrapes;
            std::this_thread::sleep_for(milliseconds(2));
        }
    });
    const e2e::tagRunResult load = e2e::RunAndRead(
        TARNWICK_LOAD_EXE, {"--server", std::to_string(uLogon), "--kind", "316", "--rooms", "1", "--timeout", "120"},
        strDir + "load");
    bPlayed = true;
    collector.join();
    ASSERT_EQ(load.nCode, 0) << load.strOut << load.strErr;
    EXPECT_GT(nScrapes.load(), 0);

    const auto metrics = admin.Get("/metrics");
    ASSERT_TRUE(metrics);
    ASSERT_EQ(metrics->status, 200);
    EXPECT_EQ(metrics->get_header_value("Content-Type"), "text/plain; version=0.0.4; charset=utf-8");
    const tagExposition exposition = ParseExposition(metrics->body);
    ASSERT_EQ(exposition.strError, "") << metrics->body;
    const auto value = [&](const std::string& series) {
        const auto it = exposition.samples.find(series);
        return it == exposition.samples.end() ? -1.0 : it->second;
    };
    // Three players logged on at the log-on server and at the game server: their connections at both.
    EXPECT_GE(value(R"(tarnwick_connections_accepted_total{role="logon"})"), 4) << metrics->body;
    EXPECT_GE(value(R"(tarnwick_connections_accepted_total{role="game"})"), 3) << metrics->body;
    EXPECT_GE(value(R"(tarnwick_connections{role="logon"})"), 0) << metrics->body;
    EXPECT_EQ(value("tarnwick_registrations_total"), 3) << metrics->body;
    EXPECT_EQ(value("tarnwick_accounts"), 3) << metrics->body;
    EXPECT_EQ(value("tarnwick_rooms_live"), 0) << metrics->body;
    EXPECT_EQ(value(R"(tarnwick_rooms_ended_total{how="completed"})"), 1) << metrics->body;
    EXPECT_EQ(value(R"(tarnwick_hands_total{kind="316"})"), 9) << metrics->body;
    EXPECT_GT(value(R"(tarnwick_action_answer_milliseconds_count{kind="316"})"), 9 * 3) << metrics->body;
    EXPECT_GT(value(R"(tarnwick_action_answer_milliseconds_sum{kind="316"})"), 0) << metrics->body;
    EXPECT_EQ(value(R"(tarnwick_refusals_total{role="logon",reason="bad-packet"})"), 1) << metrics->body;
    EXPECT_EQ(value("tarnwick_store_errors_total"), 0) << metrics->body;

    // The data folder taken away under the running server: its store writes into a file nobody
    // will find again, and the health check says so.
    std::filesystem::remove_all(strData);
    health = admin.Get("/healthz");
    ASSERT_TRUE(health);
    EXPECT_EQ(health->status, 503) << health->body;
    EXPECT_EQ(health->body.rfind("store: ", 0), 0u) << health->body;
    EXPECT_NE(health->body.find(strData), std::string::npos) << health->body;

    server.Terminate();
    EXPECT_EQ(server.Wait(seconds(30)), 0) << "see " << server.LogFile();
    // Every line the server wrote is one JSON object with its message.
    const std::vector<std::string> lines = server.Lines();
    ASSERT_GT(lines.size(), 10u);
    for (const std::string& line : lines) {
        nlohmann::json object;
        ASSERT_NO_THROW(object = nlohmann::json::parse(line)) << line;
        ASSERT_TRUE(object.is_object()) << line;
        EXPECT_TRUE(object["message"].is_string()) << line;
        EXPECT_TRUE(object["time"].is_string()) << line;
    }
}

// The admin port of a server that was not asked for one is not there, and one asked for on an
// address that is not the machine's own says so and stops the server.
TEST(AdminPort, IsServedOnlyWhereAskedFor) {
    const std::string strDir = ArtefactFolder();
    ASSERT_FALSE(strDir.empty());
    CProcess server;
    ASSERT_TRUE(server.Start(TARNWICK_SERVER_EXE,
                             {"--port", "0", "--data", strDir + "data", "--admin-port", "0", "--admin-listen",
                              "192.0.2.1"},
                             strDir + "server.log"));
    EXPECT_EQ(server.Wait(seconds(30)), 1) << "see " << server.LogFile();
    bool bSaid = false;
    for (const std::string& line : server.Lines())
        bSaid = bSaid || line.find("the admin port cannot listen at 192.0.2.1:0") != std::string::npos;
    EXPECT_TRUE(bSaid) << "see " << server.LogFile();

    CProcess quiet;
    ASSERT_TRUE(quiet.Start(TARNWICK_SERVER_EXE, {"--port", "0", "--data", strDir + "data"}, strDir + "quiet.log"));
    ASSERT_TRUE(quiet.NextLine("D/game debug info: tarnwick-server: log-on server ready on port ", seconds(30)))
        << "see " << quiet.LogFile();
    for (const std::string& line : quiet.Lines()) EXPECT_EQ(line.find("admin:"), std::string::npos) << line;
    quiet.Terminate();
    EXPECT_EQ(quiet.Wait(seconds(30)), 0);
}
