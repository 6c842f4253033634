// The game server over real loopback TCP: raw clients made of the client side of the cipher, the
// tagged log-on message and the client's own record parsers and writers, against a game server that
// shares its accounts and rooms with a running log-on server. Rooms are opened and joined through
// the log-on server's plaza requests, as the lobby does.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstring>

#include <memory>
#include <mutex>
#include <optional>

#include <string>
#include <vector>

#include "RawClient.h"
#include "WireBytes.h"
#include "backend/game/GameServer.h"
#include "backend/logon/LogonServer.h"
#include "codec/TypedMessages.h"
#include "server/GameServerRecords.h"

using namespace testing_net;
using backend::CGameServer;
using backend::ITableFrame;
using backend::ITableHandler;
using backend::LogonServer;

namespace {

constexpr WORD kKind = backend::KIND_PAOHUZI;

struct Account {
    DWORD dwUserID = 0;
    std::u16string strAccounts;
    std::u16string strNickName;
    std::u16string strDigest;
};

// What the table handlers of a server were told, for the test thread to wait on.
class HandlerLog {
public:
    void Add(std::string event) {
        std::lock_guard lock(m_mutex);
        m_events.push_back(std::move(event));
        m_cv.notify_all();
    }
    bool WaitFor(const std::string& event, std::chrono::milliseconds timeout = 5s) {
        std::unique_lock lock(m_mutex);
        return m_cv.wait_for(lock, timeout, [&] {
            for (auto it = m_events.begin(); it != m_events.end(); ++it) {
                if (*it == event) {
                    m_events.erase(it);
                    return true;
                }
            }
            return false;
        });
    }
    bool Has(const std::string& event) {
        std::lock_guard lock(m_mutex);
        return std::find(m_events.begin(), m_events.end(), event) != m_events.end();
    }
    std::size_t CountPrefix(const std::string& prefix) {
        std::lock_guard lock(m_mutex);
        return std::count_if(m_events.begin(), m_events.end(),
                             [&](const std::string& e) { return e.rfind(prefix, 0) == 0; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<std::string> m_events;
};

// A handler that records every call and acts on a few game commands: 1 echoes the data to the
// table as game command 101, 2 starts the game, 3 concludes it, 4 finishes the room, 5 writes a
// score of 42 for the sender, 255 is refused.
class RecordingHandler : public ITableHandler {
public:
    explicit RecordingHandler(HandlerLog& log) : m_log(log) {}

    void OnTableCreated(ITableFrame& frame) override {
        m_pFrame = &frame;
        m_log.Add("created " + std::to_string(frame.GetRoomInfo().dwRoomNumber));
    }
    void OnUserSitDown(WORD wChairID) override { m_log.Add("sit " + std::to_string(wChairID)); }
    void OnUserStandUp(WORD wChairID) override { m_log.Add("stand " + std::to_string(wChairID)); }
    void OnUserOffline(WORD wChairID) override {
        const auto user = m_pFrame->GetTableUser(wChairID);
        m_log.Add("offline " + std::to_string(wChairID) + (user && user->bOffline ? " flagged" : ""));
    }
    void OnUserReconnect(WORD wChairID) override { m_log.Add("back " + std::to_string(wChairID)); }
    void OnUserReady(WORD wChairID, std::span<const BYTE>) override {
        m_log.Add("ready " + std::to_string(wChairID));
    }
    void OnGameOption(WORD wChairID, bool) override {
        m_log.Add("option " + std::to_string(wChairID));
        m_pFrame->SendGameStatus(wChairID);
        const BYTE cbScene[] = {0x5A, static_cast<BYTE>(wChairID)};
        m_pFrame->SendGameScene(wChairID, cbScene);
    }
    bool OnFrameMessage(WORD wChairID, WORD wSubCmdID, std::span<const BYTE> data) override {
        m_log.Add("frame " + std::to_string(wChairID) + " " + std::to_string(wSubCmdID) + " " +
                  std::to_string(data.size()));
        return true;
    }
    bool OnGameMessage(WORD wChairID, WORD wSubCmdID, std::span<const BYTE> data) override {
        m_log.Add("game " + std::to_string(wChairID) + " " + std::to_string(wSubCmdID) + " " +
                  std::to_string(data.size()));
        switch (wSubCmdID) {
            case 1:
                m_pFrame->SendTableData(INVALID_CHAIR, 101, data);
                return true;
            case 2:
                return m_pFrame->StartGame();
            case 3:
                return m_pFrame->ConcludeGame();
            case 4:
                m_pFrame->FinishRoom();
                return true;
            case 5:
                return m_pFrame->WriteUserScore(wChairID, 42);
            default:
                return wSubCmdID != 255;
        }
    }

private:
    HandlerLog& m_log;
    ITableFrame* m_pFrame = nullptr;
};

// One game-server connection with the reads a test needs.
class GameClient {
public:
    explicit GameClient(WORD wPort) : m_raw(wPort) {}

    RawClient& Raw() { return m_raw; }

    void Logon(const Account& account, WORD wKindID = kKind) {
        XQJ::tagXLogonMobileArgs args;
        args.wKindID = wKindID;
        args.dwGameVersion = 0x01000001;
        args.wBehaviorFlags = 1;
        args.wPageTableCount = 12;
        args.dwUserID = account.dwUserID;
        args.pszPassword = account.strDigest.c_str();
        args.pszMachineID = u"MACHINE";
        m_raw.Send(GR_LOGON, SUB_GR_LOGON_MOBILE, XQJ::MakeLogonMobile(args).message()->encode());
    }

    // Packets up to and including the first (main, sub); the last one is not it when the wait ends.
    std::vector<ReadResult> ReadThrough(WORD wMain, WORD wSub, std::chrono::milliseconds timeout = 5s) {
        std::vector<ReadResult> packets;
        for (;;) {
            ReadResult packet = m_raw.ReadPacket(timeout);
            const bool bPacket = packet.kind == ReadResult::Packet;
            packets.push_back(std::move(packet));
            if (!bPacket || (packets.back().main == wMain && packets.back().sub == wSub)) return packets;
        }
    }
    // The data of the next (main, sub), skipping others; fails the test when it does not come.
    Bytes Expect(WORD wMain, WORD wSub) {
        auto packets = ReadThrough(wMain, wSub);
        const ReadResult& last = packets.back();
        EXPECT_TRUE(last.kind == ReadResult::Packet && last.main == wMain && last.sub == wSub)
            << "waited for (" << wMain << "," << wSub << "), read kind " << last.kind;
        return last.data;
    }
    // No packet at all before the deadline.
    bool Quiet(std::chrono::milliseconds timeout = 200ms) {
        return m_raw.ReadPacket(timeout).kind == ReadResult::TimedOut;
    }

    // Join by room number, send the rule and the sit-down as the session does; the join result.
    CMD_GR_JoinRoomResult Join(const Account& account, DWORD dwRoomNumber, WORD wServerID) {
        m_raw.Send(GR_USER, SUB_GR_USER_JOIN_ROOM, WriteJoinRoom(account.dwUserID, dwRoomNumber, wServerID));
        const Bytes data = Expect(GR_USER, SUB_GR_JOIN_ROOM_RESULT);
        EXPECT_EQ(data.size(), JOIN_ROOM_RESULT_SIZE);
        const auto result = ParseJoinRoomResult(data.data(), static_cast<WORD>(data.size()));
        if (!result) return {};
        const std::string digits = std::to_string(result->dwRoomNumber);
        const std::u16string password(digits.begin(), digits.end());
        m_raw.Send(GR_USER, SUB_GR_USER_RULE, WriteUserRule(password.c_str()));
        m_raw.Send(GR_USER, SUB_GR_USER_SITDOWN,
                   WriteSitDown(1, result->wTableID, result->wChairID, password.c_str()));
        return *result;
    }

    // The next status record about a user (with that status, when one is given).
    CMD_GR_UserStatus ExpectStatus(DWORD dwUserID, std::optional<BYTE> cbStatus = std::nullopt) {
        for (int i = 0; i < 50; ++i) {
            const Bytes data = Expect(GR_USER, SUB_GR_USER_STATUS);
            const auto status = ParseUserStatus(data.data(), static_cast<WORD>(data.size()));
            if (!status) break;
            if (status->dwUserID == dwUserID && (!cbStatus || status->UserStatus.cbUserStatus == *cbStatus))
                return *status;
        }

        ADD_FAILURE() << "no status of user " << dwUserID;
        return {};
    }

private:
    RawClient m_raw;
};

class GameServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        backend::tagLogonSettings settings;
        settings.wListenPort = 0;
        m_logon = std::make_unique<LogonServer>(settings);
        ASSERT_TRUE(m_logon->Start());
        m_alice = MakeAccount(u"alice", u"爱丽丝", u"0CC175B9C0F1B6A831C399E269772661");
        m_bob = MakeAccount(u"bob", u"鲍勃", u"92EB5FFEE6AE2FEC3AD71C777531578F");
        m_carol = MakeAccount(u"carol", u"卡罗尔", u"4A8A08F09D37B73795649038408B5F33");
        StartGame({});
    }

    // Restarts the game server; with no factory the kind's own (default) handlers are used.
    void StartGame(backend::TableHandlerFactory factory, bool bRecording = true, WORD wTableCount = 8) {
        m_game.reset();
        backend::tagGameServerOptions options;
        options.Server = m_logon->Settings().GameServers.at(0);
        options.Server.wPort = 0;
        options.wTableCount = wTableCount;
        if (bRecording && !factory)
            factory = [this](const backend::tagRoomInfo&) {
                return std::make_unique<RecordingHandler>(m_log);
            };
        options.HandlerFactory = std::move(factory);
        m_game = std::make_unique<CGameServer>(options, m_logon->Accounts(), m_logon->Rooms());
        ASSERT_TRUE(m_game->Start());
    }

    Account MakeAccount(std::u16string accounts, std::u16string nick, std::u16string digest) {
        backend::tagNewAccount wanted;
        wanted.strAccounts = accounts;
        wanted.strNickName = nick;
        wanted.strHeadImageUrl =
            "http://127.0.0.1:8280/face/" + std::string(accounts.begin(), accounts.end());
        backend::tagAccountInfo created;
        const std::string digest8(digest.begin(), digest.end());
        EXPECT_EQ(m_logon->Accounts().Create(wanted, digest8, &created),
                  backend::CAccountStore::CreateResult::Created);
        return {created.dwUserID, accounts, nick, digest};
    }

    // A plaza connection logged on as the account.
    std::unique_ptr<RawClient> Plaza(const Account& account) {
        auto plaza = std::make_unique<RawClient>(m_logon->GetPort());
        Bytes request;
        Put32(request, account.dwUserID);
        for (std::size_t i = 0; i < 32; ++i)
            Put16(request, i < account.strAccounts.size() ? account.strAccounts[i] : 0);
        for (std::size_t i = 0; i < 33; ++i)
            request.push_back(i < account.strDigest.size() ? static_cast<BYTE>(account.strDigest[i]) : 0);
        request.resize(backend::PLAZA_LOGON_REQUEST, 0);
        plaza->Send(backend::MDM_MB_LOGON, backend::SUB_MB_LOGON_USERID, request);
        ReadUntil(*plaza, backend::MDM_MB_LOGON, backend::SUB_MB_PLAZA_SUCCESS);
        return plaza;
    }
    static Bytes ReadUntil(RawClient& client, WORD wMain, WORD wSub) {
        for (;;) {
            ReadResult packet = client.ReadPacket();
            if (packet.kind != ReadResult::Packet) {
                ADD_FAILURE() << "plaza reply (" << wMain << "," << wSub << ") missing";
                return {};
            }
            if (packet.main == wMain && packet.sub == wSub) return packet.data;
        }
    }
    // Opens a room through the plaza, as the create dialog does; its number.
    DWORD OpenRoom(const Account& owner) {
        auto plaza = Plaza(owner);
        Bytes request;
        Put16(request, kKind);
        Put32(request, owner.dwUserID);
        Put32(request, 9);
        Put32(request, 0);
        Put32(request, 0);
        plaza->Send(backend::MDM_MB_ROOM, backend::SUB_MB_BUILD_ROOM, request);
        const Bytes reply = ReadUntil(*plaza, backend::MDM_MB_ROOM, backend::SUB_MB_BUILD_ROOM);
        return reply.size() >= 6 ? LE32(reply, 2) : 0;
    }
    void JoinRoomAtPlaza(const Account& account, DWORD dwRoomNumber) {
        auto plaza = Plaza(account);
        Bytes request;
        Put32(request, account.dwUserID);
        Put32(request, dwRoomNumber);
        plaza->Send(backend::MDM_MB_ROOM, backend::SUB_MB_JOIN_ROOM, request);
        ReadUntil(*plaza, backend::MDM_MB_ROOM, backend::SUB_MB_JOIN_ROOM);
    }

    // A logged-on client: reads through log-on finish.
    std::unique_ptr<GameClient> LoggedOn(const Account& account) {
        auto client = std::make_unique<GameClient>(m_game->GetPort());
        client->Logon(account);
        client->Expect(GR_LOGON, SUB_GR_LOGON_FINISH);
        return client;
    }
    // A client seated in the room: logged on, joined and its own seated status received.
    std::unique_ptr<GameClient> Seated(const Account& account, DWORD dwRoomNumber,
                                       WORD* pwChairID = nullptr) {
        auto client = LoggedOn(account);
        const auto joined = client->Join(account, dwRoomNumber, m_game->GetServerID());
        const auto status = client->ExpectStatus(account.dwUserID);
        EXPECT_EQ(status.UserStatus.cbUserStatus, US_SIT);
        EXPECT_EQ(status.UserStatus.wChairID, joined.wChairID);
        if (pwChairID != nullptr) *pwChairID = joined.wChairID;
        return client;
    }

    HandlerLog m_log;
    std::unique_ptr<LogonServer> m_logon;
    std::unique_ptr<CGameServer> m_game;
    Account m_alice, m_bob, m_carol;
};

std::vector<tagUserInfo> EntersIn(const std::vector<ReadResult>& packets) {
    std::vector<tagUserInfo> users;
    for (const ReadResult& packet : packets) {
        if (packet.main != GR_USER || packet.sub != SUB_GR_USER_ENTER) continue;
        auto enter = ParseUserEnter(packet.data.data(), static_cast<WORD>(packet.data.size()));
        if (enter) users.push_back(enter->UserInfo);
    }
    return users;
}

TEST_F(GameServerTest, LogonOfAFreeUserSendsConfigUsersAndFinishInOrder) {
    GameClient client(m_game->GetPort());
    client.Logon(m_alice);
    const auto packets = client.ReadThrough(GR_LOGON, SUB_GR_LOGON_FINISH);
    ASSERT_EQ(packets.back().sub, SUB_GR_LOGON_FINISH);

    std::vector<std::pair<WORD, WORD>> commands;
    for (const auto& p : packets)
        commands.emplace_back(p.main, p.sub);
    const std::vector<std::pair<WORD, WORD>> expected = {
        {GR_LOGON, SUB_GR_LOGON_SUCCESS},  {GR_CONFIG, SUB_GR_CONFIG_SERVER},
        {GR_CONFIG, SUB_GR_CONFIG_FINISH}, {GR_STATUS, SUB_GR_TABLE_INFO},
        {GR_USER, SUB_GR_USER_ENTER},      {GR_USER, SUB_GR_USER_SCORE},
        {GR_USER, SUB_GR_USER_BASIC},      {GR_LOGON, SUB_GR_LOGON_FINISH}};
    EXPECT_EQ(commands, expected);

    EXPECT_TRUE(ParseLogonSuccess(packets[0].data.data(), static_cast<WORD>(packets[0].data.size())));
    const auto config = ParseConfigServer(packets[1].data.data(), static_cast<WORD>(packets[1].data.size()));
    ASSERT_TRUE(config);
    EXPECT_EQ(config->wTableCount, 8);
    EXPECT_EQ(config->wChairCount, 3);
    EXPECT_EQ(config->dwServerRule & (SR_HIDE_USER_INFO | SR_NO_ROOM_PASSWORD), 0u);
    const auto tables = ParseTableInfo(packets[3].data.data(), static_cast<WORD>(packets[3].data.size()));
    ASSERT_TRUE(tables);
    EXPECT_EQ(tables->size(), 8u);

    const auto users = EntersIn(packets);
    ASSERT_EQ(users.size(), 1u);
    EXPECT_EQ(users[0].dwUserID, m_alice.dwUserID);
    EXPECT_EQ(std::u16string(users[0].szNickName), m_alice.strNickName);
    EXPECT_EQ(std::u16string(users[0].szHeadImgUrl), u"http://127.0.0.1:8280/face/alice");
    EXPECT_EQ(users[0].cbUserStatus, US_FREE);
    EXPECT_EQ(users[0].wTableID, INVALID_TABLE);
    const auto basic = ParseUserBasic(packets[6].data.data(), static_cast<WORD>(packets[6].data.size()));
    ASSERT_TRUE(basic);
    ASSERT_EQ(basic->size(), 1u);
    EXPECT_EQ((*basic)[0].dwUserID, m_alice.dwUserID);
}

TEST_F(GameServerTest, RefusedLogonsGetTheFailureRecordAndAreClosed) {
    struct Case {
        const char* name;
        DWORD dwUserID;
        std::u16string strDigest;
        WORD wKindID;
        LONG lCode;
    };
    const std::vector<Case> cases = {
        {"wrong digest", m_alice.dwUserID, u"FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF", kKind,
         backend::GAME_LOGON_FAILURE_CREDENTIALS},
        {"unknown user", 4242, m_alice.strDigest, kKind, backend::GAME_LOGON_FAILURE_CREDENTIALS},
        {"empty digest", m_alice.dwUserID, u"", kKind, backend::GAME_LOGON_FAILURE_CREDENTIALS},
        {"other kind", m_alice.dwUserID, m_alice.strDigest, backend::KIND_PENGHUZI,
         backend::GAME_LOGON_FAILURE_KIND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameClient client(m_game->GetPort());
        client.Logon({c.dwUserID, u"x", u"x", c.strDigest}, c.wKindID);
        const Bytes data = client.Expect(GR_LOGON, SUB_GR_LOGON_FAILURE);
        EXPECT_LE(data.size(), LOGON_FAILURE_MAX_SIZE);
        const auto failure = ParseLogonFailure(data.data(), static_cast<WORD>(data.size()));
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->lErrorCode, c.lCode);
        EXPECT_FALSE(failure->strDescribe.empty());
        EXPECT_TRUE(client.Raw().WaitClosed());
    }
    // A log-on body that is no tagged message at all.
    GameClient garbage(m_game->GetPort());
    garbage.Raw().Send(GR_LOGON, SUB_GR_LOGON_MOBILE, Bytes{0xFF, 0x00, 0x13});
    const Bytes data = garbage.Expect(GR_LOGON, SUB_GR_LOGON_FAILURE);
    ASSERT_TRUE(ParseLogonFailure(data.data(), static_cast<WORD>(data.size())));
    EXPECT_EQ(ParseLogonFailure(data.data(), static_cast<WORD>(data.size()))->lErrorCode,
              backend::GAME_LOGON_FAILURE_MALFORMED);
    EXPECT_TRUE(garbage.Raw().WaitClosed());
}

TEST_F(GameServerTest, JoinByPlazaRoomNumberSeatsAndBroadcastsToTheTable) {
    const DWORD dwRoom = OpenRoom(m_alice);
    ASSERT_NE(dwRoom, 0u);
    JoinRoomAtPlaza(m_bob, dwRoom);

    // The owner joins: a 48-byte result naming the room, then the seated status.
    auto alice = LoggedOn(m_alice);

    const auto joined = alice->Join(m_alice, dwRoom, m_game->GetServerID());
    EXPECT_EQ(joined.dwRoomNumber, dwRoom);
    EXPECT_EQ(joined.wChairID, 0);
    EXPECT_NE(joined.wTableID, INVALID_TABLE);
    EXPECT_EQ(alice->ExpectStatus(m_alice.dwUserID).UserStatus.cbUserStatus, US_SIT);
    EXPECT_TRUE(m_log.WaitFor("created " + std::to_string(dwRoom)));
    EXPECT_TRUE(m_log.WaitFor("sit 0"));

    // The second member: learns who sits there before its own seat.
    auto bob = LoggedOn(m_bob);
    const auto bobJoined = bob->Join(m_bob, dwRoom, m_game->GetServerID());
    EXPECT_EQ(bobJoined.wTableID, joined.wTableID);
    EXPECT_EQ(bobJoined.wChairID, 1);
    const auto bobPackets = bob->ReadThrough(GR_USER, SUB_GR_USER_STATUS);
    const auto seen = EntersIn(bobPackets);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].dwUserID, m_alice.dwUserID);
    EXPECT_EQ(seen[0].wChairID, 0);
    EXPECT_EQ(seen[0].cbUserStatus, US_SIT);
    const auto bobStatus =
        ParseUserStatus(bobPackets.back().data.data(), static_cast<WORD>(bobPackets.back().data.size()));
    ASSERT_TRUE(bobStatus);
    EXPECT_EQ(bobStatus->dwUserID, m_bob.dwUserID);
    EXPECT_EQ(bobStatus->UserStatus.cbUserStatus, US_SIT);

    // The first member learns the newcomer, its status and a table message.
    const auto alicePackets = alice->ReadThrough(GF_FRAME, SUB_GF_SYSTEM_MESSAGE);
    const auto newcomer = EntersIn(alicePackets);
    ASSERT_EQ(newcomer.size(), 1u);
    EXPECT_EQ(newcomer[0].dwUserID, m_bob.dwUserID);
    EXPECT_EQ(std::u16string(newcomer[0].szNickName), m_bob.strNickName);
    const auto notice = ParseFrameSystemMessage(alicePackets.back().data.data(),
                                                static_cast<WORD>(alicePackets.back().data.size()));
    ASSERT_TRUE(notice);
    EXPECT_TRUE(notice->wType & SMT_TABLE_MESSAGE);
    EXPECT_NE(notice->strString.find(m_bob.strNickName), std::u16string::npos);
    bool bStatusSeen = false;
    for (const auto& p : alicePackets) {
        if (p.sub != SUB_GR_USER_STATUS || p.main != GR_USER) continue;
        auto status = ParseUserStatus(p.data.data(), static_cast<WORD>(p.data.size()));
        bStatusSeen =
            bStatusSeen || (status && status->dwUserID == m_bob.dwUserID && status->UserStatus.wChairID == 1);
    }
    EXPECT_TRUE(bStatusSeen);

    // Whoever is not in the room hears nothing of it but the table lock.
    auto carol = LoggedOn(m_carol);
    EXPECT_TRUE(carol->Quiet());
}

TEST_F(GameServerTest, ReadyStartAndStandUpChangeStatusesAtTheTable) {
    const DWORD dwRoom = OpenRoom(m_alice);
    JoinRoomAtPlaza(m_bob, dwRoom);
    auto alice = Seated(m_alice, dwRoom);
    WORD wBobChair = 0;
    auto bob = Seated(m_bob, dwRoom, &wBobChair);

    alice->Raw().Send(GF_FRAME, SUB_GF_USER_READY);
    EXPECT_EQ(bob->ExpectStatus(m_alice.dwUserID).UserStatus.cbUserStatus, US_READY);
    EXPECT_EQ(alice->ExpectStatus(m_alice.dwUserID).UserStatus.cbUserStatus, US_READY);
    EXPECT_TRUE(m_log.WaitFor("ready 0"));

    // The handler starts the game: everybody plays and the table shows playing.
    alice->Raw().Send(GF_GAME, 2);
    EXPECT_EQ(bob->ExpectStatus(m_alice.dwUserID).UserStatus.cbUserStatus, US_PLAYING);
    EXPECT_EQ(bob->ExpectStatus(m_bob.dwUserID).UserStatus.cbUserStatus, US_PLAYING);
    const Bytes table = bob->Expect(GR_STATUS, SUB_GR_TABLE_STATUS);
    const auto tableStatus = ParseTableStatus(table.data(), static_cast<WORD>(table.size()));
    ASSERT_TRUE(tableStatus);
    EXPECT_NE(tableStatus->TableStatus.cbPlayStatus, 0);
    EXPECT_NE(tableStatus->TableStatus.cbTableLock, 0);

    // A running hand keeps its players (the next word about bob is the end of the hand, not a
    // stand-up); after it ends, standing up frees the chair.
    EXPECT_EQ(alice->ExpectStatus(m_bob.dwUserID).UserStatus.cbUserStatus, US_PLAYING);
    const Bytes standUp = WriteStandUp(tableStatus->wTableID, wBobChair, 1);
    bob->Raw().Send(GR_USER, SUB_GR_USER_STANDUP, standUp);
    bob->Raw().Send(GF_GAME, 3);
    EXPECT_EQ(alice->ExpectStatus(m_bob.dwUserID).UserStatus.cbUserStatus, US_SIT);
    bob->Raw().Send(GR_USER, SUB_GR_USER_STANDUP, standUp);
    const auto left = alice->ExpectStatus(m_bob.dwUserID);
    EXPECT_EQ(left.UserStatus.cbUserStatus, US_FREE);
    EXPECT_EQ(left.UserStatus.wTableID, INVALID_TABLE);
    EXPECT_EQ(bob->ExpectStatus(m_bob.dwUserID, US_FREE).UserStatus.wChairID, INVALID_CHAIR);
    EXPECT_TRUE(m_log.WaitFor("stand " + std::to_string(wBobChair)));
}

TEST_F(GameServerTest, FrameAndGameCommandsReachTheTableHandler) {
    const DWORD dwRoom = OpenRoom(m_alice);
    JoinRoomAtPlaza(m_bob, dwRoom);
    auto alice = Seated(m_alice, dwRoom);
    WORD wBobChair = 0;
    auto bob = Seated(m_bob, dwRoom, &wBobChair);

    // The game option asks for status and scene.
    bob->Raw().Send(GF_FRAME, SUB_GF_GAME_OPTION, Bytes(backend::GAME_OPTION_SIZE, 0));
    const Bytes status = bob->Expect(GF_FRAME, SUB_GF_GAME_STATUS);
    EXPECT_EQ(status, (Bytes{backend::GAME_STATUS_FREE, 0}));
    EXPECT_EQ(bob->Expect(GF_FRAME, SUB_GF_GAME_SCENE), (Bytes{0x5A, static_cast<BYTE>(wBobChair)}));
    EXPECT_TRUE(m_log.WaitFor("option " + std::to_string(wBobChair)));

    // Game commands carry the sender's chair; the handler's reply goes to the whole table.
    const Bytes payload = {1, 2, 3, 4, 5};
    bob->Raw().Send(GF_GAME, 1, payload);
    EXPECT_TRUE(m_log.WaitFor("game " + std::to_string(wBobChair) + " 1 5"));
    EXPECT_EQ(alice->Expect(GF_GAME, 101), payload);
    EXPECT_EQ(bob->Expect(GF_GAME, 101), payload);
    alice->Raw().Send(GF_FRAME, 10, Bytes(7, 0));
    EXPECT_TRUE(m_log.WaitFor("frame 0 10 7"));

    // A refused game command costs nothing; the connection goes on.
    alice->Raw().Send(GF_GAME, 255);
    EXPECT_TRUE(m_log.WaitFor("game 0 255 0"));
    alice->Raw().Send(GF_GAME, 5);
    EXPECT_TRUE(m_log.WaitFor("game 0 5 0"));

    const Bytes score = bob->Expect(GR_USER, SUB_GR_USER_SCORE);
    const auto parsed = ParseUserScore(score.data(), static_cast<WORD>(score.size()));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->dwUserID, m_alice.dwUserID);
    EXPECT_EQ(parsed->lScore, 42);

    // A user at no table reaches no handler (her own user-info answer shows the command was handled).
    auto carol = LoggedOn(m_carol);
    carol->Raw().Send(GF_GAME, 1, payload);
    carol->Raw().Send(GF_FRAME, 10, payload);
    Bytes self;
    Put32(self, m_carol.dwUserID);
    carol->Raw().Send(GR_USER, SUB_GR_USER_INFO_REQUEST, self);
    carol->Expect(GR_USER, SUB_GR_USER_ENTER);
    EXPECT_EQ(m_log.CountPrefix("game "), 0u);
    EXPECT_EQ(m_log.CountPrefix("frame "), 0u);
}

TEST_F(GameServerTest, DefaultHandlerAnswersTheSceneRequestWithAnEmptyScene) {
    StartGame([](const backend::tagRoomInfo&) -> std::unique_ptr<backend::ITableHandler> {
        return std::make_unique<backend::CDefaultTableHandler>();
    });
    const DWORD dwRoom = OpenRoom(m_alice);
    auto alice = Seated(m_alice, dwRoom);
    alice->Raw().Send(GF_FRAME, SUB_GF_GAME_OPTION, Bytes(backend::GAME_OPTION_SIZE, 0));
    EXPECT_EQ(alice->Expect(GF_FRAME, SUB_GF_GAME_STATUS), (Bytes{backend::GAME_STATUS_FREE, 0}));
    EXPECT_TRUE(alice->Expect(GF_FRAME, SUB_GF_GAME_SCENE).empty());
    alice->Raw().Send(GF_GAME, 1, Bytes{9});
    EXPECT_TRUE(alice->Quiet());
}

TEST_F(GameServerTest, ASeatedUserWhoReconnectsIsPutBackAtTheChair) {
    const DWORD dwRoom = OpenRoom(m_alice);
    JoinRoomAtPlaza(m_bob, dwRoom);
    auto alice = Seated(m_alice, dwRoom);
    WORD wBobChair = 0;
    auto bob = Seated(m_bob, dwRoom, &wBobChair);
    alice->Raw().Send(GF_GAME, 2);  // a running game shows the absent player as offline
    alice->ExpectStatus(m_bob.dwUserID, US_PLAYING);

    bob.reset();
    EXPECT_TRUE(m_log.WaitFor("offline " + std::to_string(wBobChair) + " flagged"));
    EXPECT_EQ(alice->ExpectStatus(m_bob.dwUserID).UserStatus.cbUserStatus, backend::US_OFFLINE);

    // Log-on again: the user's own record names the chair, and the table's players come along.
    GameClient back(m_game->GetPort());
    back.Logon(m_bob);
    const auto packets = back.ReadThrough(GR_LOGON, SUB_GR_LOGON_FINISH);
    ASSERT_EQ(packets.back().sub, SUB_GR_LOGON_FINISH);
    const auto users = EntersIn(packets);
    ASSERT_EQ(users.size(), 2u);
    EXPECT_EQ(users[0].dwUserID, m_bob.dwUserID);
    EXPECT_EQ(users[0].wChairID, wBobChair);
    EXPECT_EQ(users[0].cbUserStatus, US_PLAYING);
    EXPECT_EQ(users[1].dwUserID, m_alice.dwUserID);
    EXPECT_TRUE(m_log.WaitFor("back " + std::to_string(wBobChair)));
    EXPECT_EQ(alice->ExpectStatus(m_bob.dwUserID).UserStatus.cbUserStatus, US_PLAYING);

    // No join is needed: game commands work at once.
    back.Raw().Send(GF_GAME, 1, Bytes{7});
    EXPECT_EQ(alice->Expect(GF_GAME, 101), Bytes{7});
}

TEST_F(GameServerTest, ASecondLogonOfTheSameUserClosesTheFirstWithASystemMessage) {
    auto first = LoggedOn(m_alice);
    auto second = LoggedOn(m_alice);
    const Bytes data = first->Expect(GR_SYSTEM, SUB_CM_SYSTEM_MESSAGE);
    const auto message = ParseSystemMessage(data.data(), static_cast<WORD>(data.size()));
    ASSERT_TRUE(message);
    EXPECT_TRUE(message->wType & SMT_CLOSE_ROOM);
    EXPECT_TRUE(first->Raw().WaitClosed());
    // The newer connection is the user's.
    EXPECT_EQ(m_game->SendSystemMessage(m_alice.dwUserID, 0, u"hi"), 1u);
    const Bytes hello = second->Expect(GR_SYSTEM, SUB_CM_SYSTEM_MESSAGE);
    ASSERT_TRUE(ParseSystemMessage(hello.data(), static_cast<WORD>(hello.size())));
    EXPECT_EQ(ParseSystemMessage(hello.data(), static_cast<WORD>(hello.size()))->strString, u"hi");
}

TEST_F(GameServerTest, SystemMessagesGoToOneUserOrToEveryone) {
    auto alice = LoggedOn(m_alice);
    auto bob = LoggedOn(m_bob);
    GameClient stranger(m_game->GetPort());  // connected, not logged on

    EXPECT_EQ(m_game->SendSystemMessage(m_alice.dwUserID, 0x0002, u"维护通知"), 1u);
    const Bytes data = alice->Expect(GR_SYSTEM, SUB_CM_SYSTEM_MESSAGE);
    const auto message = ParseSystemMessage(data.data(), static_cast<WORD>(data.size()));
    ASSERT_TRUE(message);
    EXPECT_EQ(message->wType, 0x0002);
    EXPECT_EQ(message->strString, u"维护通知");
    EXPECT_TRUE(bob->Quiet());

    EXPECT_EQ(m_game->SendSystemMessage(0, 0x0002, u"all"), 2u);
    for (GameClient* pClient : {alice.get(), bob.get()}) {
        const Bytes all = pClient->Expect(GR_SYSTEM, SUB_CM_SYSTEM_MESSAGE);
        const auto parsed = ParseSystemMessage(all.data(), static_cast<WORD>(all.size()));
        ASSERT_TRUE(parsed);
        EXPECT_EQ(parsed->strString, u"all");
    }
    EXPECT_TRUE(stranger.Quiet());
    EXPECT_EQ(m_game->SendSystemMessage(99999, 0x0002, u"nobody"), 0u);
}

TEST_F(GameServerTest, JoinAndSitDownRequestsThatCannotBeServedGetARequestFailure) {
    const DWORD dwRoom = OpenRoom(m_alice);
    const WORD wServer = m_game->GetServerID();
    const std::string digits = std::to_string(dwRoom);
    const std::u16string password(digits.begin(), digits.end());
    struct Case {
        const char* name;
        WORD wSubCmdID;
        Bytes data;
    };
    const std::vector<Case> cases = {
        {"another user's id", SUB_GR_USER_JOIN_ROOM, WriteJoinRoom(m_alice.dwUserID, dwRoom, wServer)},
        {"no such room", SUB_GR_USER_JOIN_ROOM, WriteJoinRoom(m_bob.dwUserID, 123, wServer)},
        {"another server", SUB_GR_USER_JOIN_ROOM, WriteJoinRoom(m_bob.dwUserID, dwRoom, wServer + 1)},
        {"not a member", SUB_GR_USER_JOIN_ROOM, WriteJoinRoom(m_bob.dwUserID, dwRoom, wServer)},
        {"sit without join", SUB_GR_USER_SITDOWN, WriteSitDown(1, 0, 0, password.c_str())},
    };
    auto bob = LoggedOn(m_bob);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bob->Raw().Send(GR_USER, c.wSubCmdID, c.data);
        const Bytes data = bob->Expect(GR_USER, SUB_GR_REQUEST_FAILURE);
        const auto failure = ParseRequestFailure(data.data(), static_cast<WORD>(data.size()));
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->lErrorCode, REQUEST_FAILURE_CLOSE_ROOM);
        EXPECT_FALSE(failure->strDescribe.empty());
    }

    // A member with the wrong password is refused and keeps no chair.
    JoinRoomAtPlaza(m_bob, dwRoom);
    bob->Raw().Send(GR_USER, SUB_GR_USER_JOIN_ROOM, WriteJoinRoom(m_bob.dwUserID, dwRoom, wServer));
    const Bytes result = bob->Expect(GR_USER, SUB_GR_JOIN_ROOM_RESULT);
    const auto joined = ParseJoinRoomResult(result.data(), static_cast<WORD>(result.size()));
    ASSERT_TRUE(joined);
    bob->Raw().Send(GR_USER, SUB_GR_USER_SITDOWN,
                    WriteSitDown(1, joined->wTableID, joined->wChairID, u"000000"));
    const Bytes wrong = bob->Expect(GR_USER, SUB_GR_REQUEST_FAILURE);
    EXPECT_TRUE(ParseRequestFailure(wrong.data(), static_cast<WORD>(wrong.size())));
    EXPECT_FALSE(m_log.Has("sit " + std::to_string(joined->wChairID)));

    // The chair offered to bob stays his while the others join; then his sit-down takes it.
    JoinRoomAtPlaza(m_carol, dwRoom);
    WORD wAliceChair = 0, wCarolChair = 0;
    auto alice = Seated(m_alice, dwRoom, &wAliceChair);
    auto carol = Seated(m_carol, dwRoom, &wCarolChair);
    EXPECT_NE(wAliceChair, joined->wChairID);
    EXPECT_NE(wCarolChair, joined->wChairID);
    bob->Raw().Send(GR_USER, SUB_GR_USER_SITDOWN,
                    WriteSitDown(1, joined->wTableID, joined->wChairID, password.c_str()));
    EXPECT_EQ(bob->ExpectStatus(m_bob.dwUserID).UserStatus.cbUserStatus, US_SIT);
}

TEST_F(GameServerTest, MalformedRequestsCloseTheConnectionAndTheServerGoesOn) {
    struct Case {
        const char* name;
        bool bLogon;
        WORD wMain, wSub;
        Bytes data;
    };
    const std::vector<Case> cases = {
        {"join before log-on", false, GR_USER, SUB_GR_USER_JOIN_ROOM, Bytes(JOIN_ROOM_SIZE, 0)},
        {"frame before log-on", false, GF_FRAME, SUB_GF_GAME_OPTION, Bytes(backend::GAME_OPTION_SIZE, 0)},
        {"join of 9 bytes", true, GR_USER, SUB_GR_USER_JOIN_ROOM, Bytes(JOIN_ROOM_SIZE - 1, 0)},
        {"join of 11 bytes", true, GR_USER, SUB_GR_USER_JOIN_ROOM, Bytes(JOIN_ROOM_SIZE + 1, 0)},
        {"sit-down of 70 bytes", true, GR_USER, SUB_GR_USER_SITDOWN, Bytes(SITDOWN_SIZE - 1, 0)},
        {"stand-up of 4 bytes", true, GR_USER, SUB_GR_USER_STANDUP, Bytes(STANDUP_SIZE - 1, 0)},
        {"user rule of 12 bytes", true, GR_USER, SUB_GR_USER_RULE, Bytes(USER_RULE_SIZE - 1, 0)},
        {"user info of 6 bytes", true, GR_USER, SUB_GR_USER_INFO_REQUEST, Bytes(6, 0)},
        {"user info of 2052 bytes", true, GR_USER, SUB_GR_USER_INFO_REQUEST, Bytes(2052, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto client = c.bLogon ? LoggedOn(m_alice) : std::make_unique<GameClient>(m_game->GetPort());
        client->Raw().Send(c.wMain, c.wSub, c.data);
        EXPECT_TRUE(client->Raw().WaitClosed());
    }
    {
        // Bytes outside the packet format, and a packet whose check code is broken.
        GameClient raw(m_game->GetPort());
        raw.Raw().SendBytes(Bytes{3, 0, 12, 0, 1, 2, 3, 4, 5, 6, 7, 8});
        EXPECT_TRUE(raw.Raw().WaitClosed());
        auto flipped = LoggedOn(m_alice);
        std::array<BYTE, SOCKET_TCP_BUFFER> buffer{};
        TCP_Head head{};
        head.CommandInfo = {GR_USER, SUB_GR_USER_RULE};
        std::memcpy(buffer.data(), &head, sizeof(head));
        const WORD n = flipped->Raw().Cipher().EncryptBuffer(buffer.data(), sizeof(head) + USER_RULE_SIZE,
                                                             SOCKET_TCP_BUFFER, DK_NORMAL);
        Bytes bytes(buffer.begin(), buffer.begin() + n);
        // The check code itself (it travels in plain): breaking a cipher byte instead garbles every
        // later word, since the key follows the cipher text, and such a sum still matches one
        // time in 256.
        bytes[1] ^= 0xFF;
        flipped->Raw().SendBytes(bytes);
        EXPECT_TRUE(flipped->Raw().WaitClosed());
    }
    // A user-info request for strangers answers nothing; for the user itself, its record.
    auto alice = LoggedOn(m_alice);
    Bytes ids;
    Put32(ids, m_bob.dwUserID);
    Put32(ids, m_alice.dwUserID);
    alice->Raw().Send(GR_USER, SUB_GR_USER_INFO_REQUEST, ids);
    const auto enters = EntersIn(alice->ReadThrough(GR_USER, SUB_GR_USER_ENTER));
    ASSERT_EQ(enters.size(), 1u);
    EXPECT_EQ(enters[0].dwUserID, m_alice.dwUserID);
    EXPECT_TRUE(alice->Quiet());
    // Naming oneself 500 times gets one record, not 500.
    Bytes many;
    for (int i = 0; i < 500; ++i) Put32(many, m_alice.dwUserID);
    alice->Raw().Send(GR_USER, SUB_GR_USER_INFO_REQUEST, many);
    ASSERT_EQ(EntersIn(alice->ReadThrough(GR_USER, SUB_GR_USER_ENTER)).size(), 1u);
    EXPECT_TRUE(alice->Quiet());
}

TEST_F(GameServerTest, FinishingTheRoomFreesTheTableAndTheRegistryRoom) {
    const DWORD dwRoom = OpenRoom(m_alice);
    auto alice = Seated(m_alice, dwRoom);
    auto bob = LoggedOn(m_bob);  // at no table

    alice->Raw().Send(GF_GAME, 4);
    const auto status = alice->ExpectStatus(m_alice.dwUserID);
    EXPECT_EQ(status.UserStatus.cbUserStatus, US_FREE);
    // Tables are private: a user at no table hears nothing of another table's status.
    EXPECT_TRUE(bob->Quiet(300ms));
    const auto room = m_logon->Rooms().Find(dwRoom);
    ASSERT_TRUE(room);
    EXPECT_TRUE(room->bFinished);

    // The room cannot be joined again.
    alice->Raw().Send(GR_USER, SUB_GR_USER_JOIN_ROOM,
                      WriteJoinRoom(m_alice.dwUserID, dwRoom, m_game->GetServerID()));
    const Bytes failure = alice->Expect(GR_USER, SUB_GR_REQUEST_FAILURE);
    EXPECT_TRUE(ParseRequestFailure(failure.data(), static_cast<WORD>(failure.size())));
}

TEST_F(GameServerTest, ARoomNobodyUsesGivesUpItsTableWhenAllAreTaken) {
    StartGame({}, true, 1);
    const DWORD dwFirst = OpenRoom(m_alice);
    const DWORD dwSecond = OpenRoom(m_bob);
    const WORD wServer = m_game->GetServerID();
    {
        // Sat down, stood up: the first room holds the table, but nobody is at it or coming.
        auto alice = Seated(m_alice, dwFirst);
        alice->Raw().Send(GR_USER, SUB_GR_USER_STANDUP, WriteStandUp(0, 0, 1));
        alice->ExpectStatus(m_alice.dwUserID, US_FREE);
        EXPECT_TRUE(m_log.WaitFor("created " + std::to_string(dwFirst)));
    }
    auto bob = Seated(m_bob, dwSecond);
    EXPECT_TRUE(m_log.WaitFor("created " + std::to_string(dwSecond)));

    // Now the only table is in use: the first room has to wait.
    auto alice = LoggedOn(m_alice);
    alice->Raw().Send(GR_USER, SUB_GR_USER_JOIN_ROOM, WriteJoinRoom(m_alice.dwUserID, dwFirst, wServer));
    const Bytes data = alice->Expect(GR_USER, SUB_GR_REQUEST_FAILURE);
    const auto failure = ParseRequestFailure(data.data(), static_cast<WORD>(data.size()));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->lErrorCode, REQUEST_FAILURE_CLOSE_ROOM);
}

}  // namespace
