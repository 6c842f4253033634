// tarnwick-server with one role per process, as an operator runs it on several cores: a log-on
// server and two game servers of kind 316 sharing one data folder. A room opened at the log-on
// server is joined on the game server it was given to, in another process; a game server that
// stops is no longer listed, and the one left takes the new rooms.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "RawClient.h"
#include "ServerProcess.h"
#include "WireBytes.h"
#include "backend/logon/AccountStore.h"
#include "backend/logon/WireRecords.h"
#include "backend/store/SqliteStore.h"
#include "codec/TypedMessages.h"
#include "server/GameServerRecords.h"

namespace {

using namespace testing_net;

constexpr WORD kKind = 316;
const std::u16string kDigest = u"0123456789ABCDEF0123456789ABCDEF";

WORD FreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    WORD wPort = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        wPort = ntohs(address.sin_port);
    ::close(fd);
    return wPort;
}

// The packet (main, sub) that comes first, skipping others; none when the stream ends.
std::optional<Bytes> ReadUntil(RawClient& client, WORD wMain, WORD wSub) {
    for (int i = 0; i < 100; ++i) {
        ReadResult packet = client.ReadPacket();
        if (packet.kind != ReadResult::Packet) return std::nullopt;
        if (packet.main == wMain && packet.sub == wSub) return packet.data;
    }
    return std::nullopt;
}

class SplitRoles : public ::testing::Test {
protected:
    void SetUp() override {
        char szFolder[] = "/tmp/tarnwick-split-XXXXXX";
        ASSERT_NE(::mkdtemp(szFolder), nullptr);
        m_strData = szFolder;
        m_pLogon = std::make_unique<ServerProcess>(
            std::vector<std::string>{"--data", m_strData, "--role", "logon", "--port", "0"});
        const auto logon = m_pLogon->WaitForLine("log-on server ready on port ");
        ASSERT_TRUE(logon.has_value());
        m_wLogonPort = static_cast<WORD>(std::stoi(*logon));
        for (WORD wServerID : {11, 12}) {
            const WORD wPort = FreePort();
            auto game = std::make_unique<ServerProcess>(std::vector<std::string>{
                "--data", m_strData, "--role", "game", "--kind", "316", "--server-id", std::to_string(wServerID),
                "--port", std::to_string(wPort)});
            ASSERT_TRUE(game->WaitForLine("ready on port ").has_value()) << "game server " << wServerID;
            m_games[wServerID] = std::move(game);
            m_gamePorts[wServerID] = wPort;
        }
    }
    void TearDown() override {
        m_games.clear();
        m_pLogon.reset();
        std::error_code ignored;
        std::filesystem::remove_all(m_strData, ignored);
    }

    // An account made in the shared store, as the log-on server would make it.
    DWORD MakeAccount(const std::u16string& strName) {
        backend::CAccountStore accounts(backend::CSqliteStore::Open(m_strData + "/" + backend::CSqliteStore::kFileName),
                                        10);
        backend::tagNewAccount wanted;
        wanted.strAccounts = strName;
        wanted.strNickName = strName;
        backend::tagAccountInfo created;
        const std::string digest(kDigest.begin(), kDigest.end());
        EXPECT_EQ(accounts.Create(wanted, digest, &created), backend::CAccountStore::CreateResult::Created);
        return created.dwUserID;
    }

    std::unique_ptr<RawClient> Plaza(DWORD dwUserID, const std::u16string& strName) {
        auto plaza = std::make_unique<RawClient>(m_wLogonPort);
        Bytes request;
        Put32(request, dwUserID);
        for (std::size_t i = 0; i < 32; ++i) Put16(request, i < strName.size() ? strName[i] : 0);
        for (std::size_t i = 0; i < 33; ++i) request.push_back(i < kDigest.size() ? static_cast<BYTE>(kDigest[i]) : 0);
        request.resize(backend::PLAZA_LOGON_REQUEST, 0);
        plaza->Send(backend::MDM_MB_LOGON, backend::SUB_MB_LOGON_USERID, request);
        EXPECT_TRUE(ReadUntil(*plaza, backend::MDM_MB_LOGON, backend::SUB_MB_PLAZA_SUCCESS).has_value());
        return plaza;
    }

    // Opens a room at the log-on server; its game server and number.
    std::pair<WORD, DWORD> OpenRoom(RawClient& plaza, DWORD dwUserID) {
        Bytes request;
        Put16(request, kKind);
        Put32(request, dwUserID);
        Put32(request, 9);
        Put32(request, 0);
        Put32(request, 0);
        plaza.Send(backend::MDM_MB_ROOM, backend::SUB_MB_BUILD_ROOM, request);
        const auto reply = ReadUntil(plaza, backend::MDM_MB_ROOM, backend::SUB_MB_BUILD_ROOM);
        if (!reply || reply->size() < 6) return {0, 0};
        return {LE16(*reply, 0), LE32(*reply, 2)};
    }

    // The game servers a new registration is told about, by server id.
    std::set<WORD> ListedServers() {
        RawClient client(m_wLogonPort);
        XQJ::tagXRegisterAccountsArgs args;
        args.pszNickName = u"lister";
        args.pszLogonPassword = u"9C10168F6E44661F1996192E6AA9A667";
        const std::string wechat = "oWx-split-" + std::to_string(++m_nListings);
        args.pszWeChatID = wechat.c_str();
        args.pszAppID = u"TWv1.0.0";
        client.Send(100, 3, XQJ::MakeRegisterAccounts(args).message()->encode());
        std::set<WORD> servers;
        const auto list = ReadUntil(client, 2, 104);
        if (!list) return servers;
        for (std::size_t at = 0; at + 171 <= list->size(); at += 171) servers.insert(LE16(*list, at + 6));
        return servers;
    }

    std::string m_strData;
    std::unique_ptr<ServerProcess> m_pLogon;
    WORD m_wLogonPort = 0;
    std::map<WORD, std::unique_ptr<ServerProcess>> m_games;
    std::map<WORD, WORD> m_gamePorts;
    int m_nListings = 0;
};

TEST_F(SplitRoles, ARoomOpenedAtTheLogonServerIsJoinedOnItsGameServerAndAStoppedServerIsDelisted) {
    EXPECT_EQ(ListedServers(), (std::set<WORD>{11, 12}));

    const DWORD dwOwner = MakeAccount(u"owner");
    auto plaza = Plaza(dwOwner, u"owner");
    const auto [wServerID, dwRoom] = OpenRoom(*plaza, dwOwner);
    ASSERT_TRUE(wServerID == 11 || wServerID == 12) << wServerID;
    ASSERT_GE(dwRoom, 100000u);

    // The game server of the room, another process, knows the room and seats its owner.
    RawClient game(m_gamePorts.at(wServerID));
    XQJ::tagXLogonMobileArgs logon;
    logon.wKindID = kKind;
    logon.dwGameVersion = 0x07000000;
    logon.wBehaviorFlags = 1;
    logon.wPageTableCount = 12;
    logon.dwUserID = dwOwner;
    logon.pszPassword = kDigest.c_str();
    logon.pszMachineID = u"MACHINE";
    game.Send(GR_LOGON, SUB_GR_LOGON_MOBILE, XQJ::MakeLogonMobile(logon).message()->encode());
    ASSERT_TRUE(ReadUntil(game, GR_LOGON, SUB_GR_LOGON_FINISH).has_value());
    game.Send(GR_USER, SUB_GR_USER_JOIN_ROOM, WriteJoinRoom(dwOwner, dwRoom, wServerID));
    const auto joined = ReadUntil(game, GR_USER, SUB_GR_JOIN_ROOM_RESULT);
    ASSERT_TRUE(joined.has_value());
    const auto result = ParseJoinRoomResult(joined->data(), static_cast<WORD>(joined->size()));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->dwRoomNumber, dwRoom);

    // The next room goes to the server with fewer rooms.
    const DWORD dwGuest = MakeAccount(u"guest");
    auto plazaGuest = Plaza(dwGuest, u"guest");
    const WORD wOther = wServerID == 11 ? 12 : 11;
    EXPECT_EQ(OpenRoom(*plazaGuest, dwGuest).first, wOther);

    // One game server stops: it is no longer listed, and new rooms go to the other.
    ASSERT_EQ(m_games.at(wOther)->Stop(SIGTERM), 0);
    EXPECT_EQ(ListedServers(), (std::set<WORD>{wServerID}));
    const DWORD dwSecond = MakeAccount(u"second");
    auto plaza2 = Plaza(dwSecond, u"second");
    EXPECT_EQ(OpenRoom(*plaza2, dwSecond).first, wServerID);
}

}  // namespace
