// tarnwick-server as a process: it reports its port, serves a registration, logs the connection and
// the request, and stops cleanly on SIGTERM or SIGINT.
#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <string>
#include <vector>

#include <filesystem>

#include "ProcessRoles.h"
#include "ServerProcess.h"
#include "codec/TypedMessages.h"

using namespace testing_net;

namespace {

Bytes Registration() {
    XQJ::tagXRegisterAccountsArgs args;
    args.pszNickName = u"player";
    args.pszLogonPassword = u"9C10168F6E44661F1996192E6AA9A667";
    args.pszWeChatID = "oWx-process";
    args.pszAppID = u"TWv1.0.0";
    return XQJ::MakeRegisterAccounts(args).message()->encode();
}

// A WeChat registration (or log-on, for a known identity) with the digest given.
Bytes WeChatLogon(const char* pszWeChatID, const std::u16string& digest) {
    XQJ::tagXRegisterAccountsArgs args;
    args.pszNickName = u"回来的人";
    args.pszLogonPassword = digest.c_str();
    args.pszWeChatID = pszWeChatID;
    args.pszAppID = u"TWv1.0.0";
    return XQJ::MakeRegisterAccounts(args).message()->encode();
}

struct Logged {
    DWORD dwUserID = 0;
    std::u16string strAccount;
    std::string strDigest;
};

// The success record: user id at 5, account at 29, the account's own digest in block 25.
Logged LogOn(WORD wPort, const char* pszWeChatID, const std::u16string& digest) {
    RawClient client(wPort);
    client.Send(100, 3, WeChatLogon(pszWeChatID, digest));
    const ReadResult success = client.ReadPacket();
    Logged logged;
    if (success.kind != ReadResult::Packet || success.main != 100 || success.sub != 100) return logged;
    const Bytes& b = success.data;
    logged.dwUserID = LE32(b, 5);
    for (std::size_t i = 0; i < 32 && LE16(b, 29 + 2 * i) != 0; ++i) logged.strAccount.push_back(LE16(b, 29 + 2 * i));
    logged.strDigest = IssuedDigest(b);
    return logged;
}

std::unique_ptr<RawClient> Plaza(WORD wPort, const Logged& user) {
    return PlazaOf(wPort, {user.dwUserID, user.strAccount, std::u16string(user.strDigest.begin(), user.strDigest.end())});
}

// The room cards the plaza answers (105, 101): the count at offset 4.
DWORD Cards(RawClient& plaza, DWORD dwUserID) {
    Bytes request;
    Put32(request, dwUserID);
    plaza.Send(105, 101, request);
    for (;;) {
        const ReadResult r = plaza.ReadPacket();
        if (r.kind != ReadResult::Packet) return 0xFFFFFFFF;
        if (r.main == 105 && r.sub == 101 && r.data.size() >= 8) return LE32(r.data, 4);
    }
}

}  // namespace

TEST(ServerProcess, AccountsAndCardsOutliveARestartAndARoomLeftOpenGivesItsCardsBack) {
    char szFolder[] = "/tmp/tarnwick-restart-XXXXXX";
    ASSERT_NE(mkdtemp(szFolder), nullptr);
    const std::string strData = szFolder;
    const std::u16string kPublic = u"9C10168F6E44661F1996192E6AA9A667";
    Logged first;
    {
        ServerProcess server({"--data", strData, "--port", "0"});
        const auto port = server.WaitForLine("log-on server ready on port ");
        ASSERT_TRUE(port.has_value());
        const WORD wPort = static_cast<WORD>(std::stoi(*port));
        first = LogOn(wPort, "oWx-restart", kPublic);
        ASSERT_NE(first.dwUserID, 0u);
        ASSERT_EQ(first.strDigest.size(), 32u);
        auto plaza = Plaza(wPort, first);
        EXPECT_EQ(Cards(*plaza, first.dwUserID), 10u);
        // A room of 18 hands costs two cards; nobody ever sits down in it.
        plaza->Send(105, 103, BuildRoomRequest(first.dwUserID, 316, 18));
        EXPECT_EQ(Cards(*plaza, first.dwUserID), 8u);
        EXPECT_EQ(server.Stop(SIGTERM), 0);
    }
    ServerProcess server({"--data", strData, "--port", "0"});
    const auto port = server.WaitForLine("log-on server ready on port ");
    ASSERT_TRUE(port.has_value());
    const WORD wPort = static_cast<WORD>(std::stoi(*port));
    // The same account, with its own digest, and its cards back from the room the stop ended.
    const Logged again = LogOn(wPort, "oWx-restart", std::u16string(first.strDigest.begin(), first.strDigest.end()));
    EXPECT_EQ(again.dwUserID, first.dwUserID);
    EXPECT_EQ(again.strDigest, first.strDigest);
    auto plaza = Plaza(wPort, again);
    EXPECT_EQ(Cards(*plaza, again.dwUserID), 10u);
    server.Stop(SIGTERM);
    std::error_code ignored;
    std::filesystem::remove_all(strData, ignored);
}

TEST(ServerProcess, ServesUntilAStopSignal) {
    for (int nSignal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(nSignal == SIGTERM ? "SIGTERM" : "SIGINT");
        ServerProcess server({"--host", "127.0.0.1", "--port", "0"});
        ASSERT_TRUE(server.Running());
        // Free ports for every server: the face pictures too, never the fixed face port.
        auto face = server.WaitForLine(" on http://127.0.0.1:");
        ASSERT_TRUE(face.has_value());
        EXPECT_NE(std::stoi(*face), 8280);
        auto port = server.WaitForLine("log-on server ready on port ");
        ASSERT_TRUE(port.has_value());

        RawClient client(static_cast<WORD>(std::stoi(*port)));
        ASSERT_TRUE(client.Connected());
        client.Send(100, 3, Registration());
        ReadResult success = client.ReadPacket();
        ASSERT_EQ(success.kind, ReadResult::Packet);
        EXPECT_EQ(success.main, 100);
        EXPECT_EQ(success.sub, 100);
        EXPECT_TRUE(server.WaitForLine(" accepted"));
        EXPECT_TRUE(server.WaitForLine(" request (100,3)"));

        EXPECT_EQ(server.Stop(nSignal), 0);
        EXPECT_TRUE(client.WaitClosed());
    }
}

TEST(ServerProcess, RefusesBadArguments) {
    for (std::vector<std::string> args :
         {std::vector<std::string>{"--port", "70000"}, std::vector<std::string>{"--port"},
          std::vector<std::string>{"--bogus"},
          std::vector<std::string>{"--limit", "joins=5"}, std::vector<std::string>{"--limit", "joins=0/10"},
          std::vector<std::string>{"--limit", "sweeps=1/1"},
          std::vector<std::string>{"--role", "game", "--kind", "316", "--server-id", "3", "--port", "0", "--limit",
                                   "opens=off"},
          std::vector<std::string>{"--host", "203.0.113.9", "--port", "0"}}) {
        SCOPED_TRACE(args[0] + " " + (args.size() > 1 ? args[1] : ""));
        ServerProcess server(args);
        ASSERT_TRUE(server.Running());
        EXPECT_EQ(server.Stop(0), args[0] == "--host" ? 1 : 2);
    }
}

// A store's URL that is no URL, or names a database that is not there: refused, and the password
// in it is not shown.
TEST(ServerProcess, RefusesAStoreWithoutShowingItsPassword) {
    const struct {
        const char* url;
        const char* line;
        int nExit;
    } cases[] = {
        {"postgresl://tarnwick:hush-hush@db/tarnwick", "--store takes postgresql://", 2},
        {"postgresql://tarnwick:hush-hush@/tarnwick?host=/nonexistent-folder", "cannot be used: ", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        ServerProcess server({"--store", c.url, "--port", "0"});
        const auto line = server.WaitForLine(c.line);
        ASSERT_TRUE(line.has_value());
        EXPECT_EQ(line->find("hush-hush"), std::string::npos) << *line;
        EXPECT_EQ(server.Stop(0), c.nExit);
    }
}
