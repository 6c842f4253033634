// tarnwick-server runs a game server for each kind its game list names, on the ports it names and
// the io threads it is given.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "RawClient.h"
#include "ServerProcess.h"
#include "WireBytes.h"
#include "codec/TypedMessages.h"
#include "server/GameServerRecords.h"

using namespace testing_net;

TEST(GameServerProcess, GameServersListenWhereTheGameListSays) {
    ServerProcess server({"--port", "0"});
    const auto lines = server.LinesThrough("log-on server ready on port ");
    ASSERT_TRUE(lines.has_value());
    std::map<WORD, WORD> portOfKind;
    WORD wLogonPort = 0;
    for (const std::string& line : *lines) {
        unsigned uServer = 0, uKind = 0, uPort = 0;
        const std::size_t game = line.find("game server ");
        if (game != std::string::npos &&
            std::sscanf(line.c_str() + game, "game server %u (kind %u) ready on port %u", &uServer, &uKind,
                        &uPort) == 3)
            portOfKind[static_cast<WORD>(uKind)] = static_cast<WORD>(uPort);
        const std::size_t logon = line.find("log-on server ready on port ");
        if (logon != std::string::npos &&
            std::sscanf(line.c_str() + logon, "log-on server ready on port %u", &uPort) == 1)
            wLogonPort = static_cast<WORD>(uPort);
    }
    ASSERT_EQ(portOfKind.size(), 2u);
    ASSERT_TRUE(portOfKind.contains(316) && portOfKind.contains(324));

    // The game list of a log-on names those ports (server records of 171 bytes, port at 8).
    RawClient logonClient(wLogonPort);
    XQJ::tagXRegisterAccountsArgs args;
    args.pszNickName = u"player";
    args.pszLogonPassword = u"9C10168F6E44661F1996192E6AA9A667";
    args.pszWeChatID = "oWx-game-process";
    args.pszAppID = u"TWv1.0.0";
    logonClient.Send(100, 3, XQJ::MakeRegisterAccounts(args).message()->encode());
    Bytes list;
    for (int i = 0; i < 20 && list.empty(); ++i) {
        ReadResult packet = logonClient.ReadPacket();
        ASSERT_EQ(packet.kind, ReadResult::Packet);
        if (packet.main == 2 && packet.sub == 104) list = packet.data;
    }
    ASSERT_EQ(list.size(), 2u * 171u);
    for (std::size_t at = 0; at < list.size(); at += 171)
        EXPECT_EQ(LE16(list, at + 8), portOfKind[LE16(list, at)]);

    // Each port speaks the game-server log-on of its own kind.
    for (const auto& [wKindID, wPort] : portOfKind) {
        SCOPED_TRACE(wKindID);
        RawClient gameClient(wPort);
        XQJ::tagXLogonMobileArgs logonArgs;
        logonArgs.wKindID = 316;
        logonArgs.dwUserID = 1;
        logonArgs.pszPassword = u"00000000000000000000000000000000";
        gameClient.Send(GR_LOGON, SUB_GR_LOGON_MOBILE, XQJ::MakeLogonMobile(logonArgs).message()->encode());
        const ReadResult reply = gameClient.ReadPacket();
        ASSERT_EQ(reply.kind, ReadResult::Packet);
        EXPECT_EQ(reply.main, GR_LOGON);
        EXPECT_EQ(reply.sub, SUB_GR_LOGON_FAILURE);
        const auto failure = ParseLogonFailure(reply.data.data(), static_cast<WORD>(reply.data.size()));
        ASSERT_TRUE(failure);
        // Kind 324 refuses a log-on for 316 before it looks at the user.
        EXPECT_EQ(failure->lErrorCode, wKindID == 316 ? 2 : 3);
    }
}

// --threads N puts each game server on N io threads.
TEST(GameServerProcess, TheGameServersRunOnTheIoThreadsGiven) {
    ServerProcess server({"--port", "0", "--threads", "3"});
    const auto lines = server.LinesThrough("log-on server ready on port ");
    ASSERT_TRUE(lines.has_value());
    int nGameServers = 0;
    for (const std::string& line : *lines) {
        if (line.find(" listening on port ") == std::string::npos) continue;
        ++nGameServers;
        EXPECT_NE(line.find(", 3 io threads)"), std::string::npos) << line;
    }
    EXPECT_EQ(nGameServers, 2);
}
