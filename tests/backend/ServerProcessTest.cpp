// tarnwick-server as a process: it reports its port, serves a registration, logs the connection and
// the request, and stops cleanly on SIGTERM or SIGINT.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "RawClient.h"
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

}  // namespace

TEST(ServerProcess, ServesUntilAStopSignal) {
    for (int nSignal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(nSignal == SIGTERM ? "SIGTERM" : "SIGINT");
        ServerProcess server({"--host", "127.0.0.1", "--port", "0"});
        ASSERT_TRUE(server.Running());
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
          std::vector<std::string>{"--host", "203.0.113.9", "--port", "0"}}) {
        SCOPED_TRACE(args[0] + " " + (args.size() > 1 ? args[1] : ""));
        ServerProcess server(args);
        ASSERT_TRUE(server.Running());
        EXPECT_EQ(server.Stop(0), args[0] == "--host" ? 1 : 2);
    }
}
