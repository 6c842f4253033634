// A log-on server and a game server (kind 316 unless a test starts one of kind 324) sharing accounts
// and rooms, with raw clients that speak to them as the lobby and the game-server session do: the
// fixture of the room-life tests and of both games' room tests.
// Rooms are opened and joined through the plaza requests; players log on to the game server, join
// by number and sit down with the client's own record writers, and read with its parsers.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "RawClient.h"
#include "WireBytes.h"
#include "backend/game/GameServer.h"
#include "backend/logon/LogonServer.h"
#include "codec/TypedMessages.h"
#include "server/GameServerRecords.h"

namespace rooms_test {

using namespace testing_net;
using backend::CGameServer;

inline constexpr WORD kKind = backend::KIND_PAOHUZI;

struct Account {
    DWORD dwUserID = 0;
    std::u16string strAccounts;
    std::u16string strNickName;
    std::u16string strDigest;
};

// Waits (polling, with a deadline) for a condition another thread makes true.
inline bool Eventually(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 5s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// One game-server connection with the reads a test needs.
class GameClient {
public:
    explicit GameClient(WORD wPort, WORD wKindID = kKind) : m_raw(wPort), m_wKindID(wKindID) {}
    RawClient& Raw() { return m_raw; }

    void Logon(const Account& account) {
        XQJ::tagXLogonMobileArgs args;
        args.wKindID = m_wKindID;
        args.dwGameVersion = 0x07000000;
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
    Bytes Expect(WORD wMain, WORD wSub, std::chrono::milliseconds timeout = 5s) {
        auto packets = ReadThrough(wMain, wSub, timeout);
        const ReadResult& last = packets.back();
        EXPECT_TRUE(last.kind == ReadResult::Packet && last.main == wMain && last.sub == wSub)
            << "waited for (" << wMain << "," << wSub << "), read kind " << last.kind;
        return last.data;
    }
    bool Quiet(std::chrono::milliseconds timeout = 200ms) {
        return m_raw.ReadPacket(timeout).kind == ReadResult::TimedOut;
    }
    // True when no (main, sub) comes within the time (other packets are read and dropped).
    bool NoneOf(WORD wMain, WORD wSub, std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return true;
            const ReadResult packet = m_raw.ReadPacket(left);
            if (packet.kind != ReadResult::Packet) return true;
            if (packet.main == wMain && packet.sub == wSub) return false;
        }
    }
    // Reads whatever has come until nothing more comes for a while.
    void Drain(std::chrono::milliseconds quiet = 100ms) {
        while (m_raw.ReadPacket(quiet).kind == ReadResult::Packet) {
        }
    }
    void SendJoin(const Account& account, DWORD dwRoomNumber, WORD wServerID) {
        m_raw.Send(GR_USER, SUB_GR_USER_JOIN_ROOM, WriteJoinRoom(account.dwUserID, dwRoomNumber, wServerID));
    }
    // Join by number, then the rule and the sit-down as the session sends them; the join result.
    CMD_GR_JoinRoomResult Join(const Account& account, DWORD dwRoomNumber, WORD wServerID) {
        SendJoin(account, dwRoomNumber, wServerID);
        const Bytes data = Expect(GR_USER, SUB_GR_JOIN_ROOM_RESULT);
        const auto result = ParseJoinRoomResult(data.data(), static_cast<WORD>(data.size()));
        if (!result) return {};
        const std::string digits = std::to_string(result->dwRoomNumber);
        const std::u16string password(digits.begin(), digits.end());
        m_raw.Send(GR_USER, SUB_GR_USER_RULE, WriteUserRule(password.c_str()));
        m_raw.Send(GR_USER, SUB_GR_USER_SITDOWN, WriteSitDown(1, result->wTableID, result->wChairID, password.c_str()));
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
    // The game view is up: the game option, as the client kernel sends it.
    void SendGameOption() { m_raw.Send(GF_FRAME, SUB_GF_GAME_OPTION, Bytes(backend::GAME_OPTION_SIZE, 0)); }

private:
    RawClient m_raw;
    WORD m_wKindID;
};

// Plays hands on command: it starts once every chair of the room is ready, game command 3 ends
// the hand (chair 0 wins 10 from each other chair), 4 ends the room, 6 sets table timer 7 to
// data[0] x 10 ms and 8 kills it; the timer sends game command 107 to the table. The scene is the
// game status and the hands played.
class HandTable : public backend::ITableHandler {
public:
    void OnTableCreated(backend::ITableFrame& frame) override { m_pFrame = &frame; }
    void OnUserSitDown(WORD) override {}
    void OnUserStandUp(WORD) override {}
    void OnUserOffline(WORD) override {}
    void OnUserReconnect(WORD) override {}
    void OnUserReady(WORD, std::span<const BYTE>) override {
        const WORD wChairs = m_pFrame->GetRoomInfo().wMaxPlayers;
        for (WORD i = 0; i < wChairs; ++i) {
            const auto user = m_pFrame->GetTableUser(i);
            if (!user || user->cbUserStatus != US_READY) return;
        }
        m_pFrame->StartGame();
    }
    void OnGameOption(WORD wChairID, bool) override {
        m_pFrame->SendGameStatus(wChairID);
        Bytes scene{m_pFrame->GetGameStatus()};
        Put32(scene, m_pFrame->GetPlayedCount());
        m_pFrame->SendGameScene(wChairID, scene);
    }
    bool OnFrameMessage(WORD, WORD, std::span<const BYTE>) override { return false; }
    bool OnGameMessage(WORD wChairID, WORD wSubCmdID, std::span<const BYTE> data) override {
        switch (wSubCmdID) {
            case 3: {
                if (!m_pFrame->IsGameStarted()) return false;
                for (WORD i = 0; i < m_pFrame->GetChairCount(); ++i) {
                    const auto user = m_pFrame->GetTableUser(i);
                    if (user) m_pFrame->WriteUserScore(i, user->lScore + (i == 0 ? 10 * (m_pFrame->GetSittingCount() - 1) : -10));
                }
                return m_pFrame->ConcludeGame();
            }
            case 4:
                m_pFrame->FinishRoom();
                return true;
            case 6:
                if (data.size() != 1) return false;
                m_pFrame->SetTableTimer(7, data[0] * 10u);
                return true;
            case 8:
                m_pFrame->KillTableTimer(7);
                return true;
            default:
                (void)wChairID;
                return false;
        }
    }
    void OnTableTimer(DWORD dwTimerID) override {
        const BYTE cbID = static_cast<BYTE>(dwTimerID);
        m_pFrame->SendTableData(INVALID_CHAIR, 107, std::span<const BYTE>(&cbID, 1));
    }

private:
    backend::ITableFrame* m_pFrame = nullptr;
};

inline backend::TableHandlerFactory HandTables() {
    return [](const backend::tagRoomInfo&) { return std::make_unique<HandTable>(); };
}

struct RoomTimings {
    bool bBots = false;
    DWORD dwBotWaitMs = 0;
    DWORD dwBotThinkMs = 0;
    DWORD dwIdleRoomMs = 60'000;
    WORD wTableCount = 8;
    DWORD dwUnplayedRoomMs = 60'000;
    // What one player may have relayed to the table.
    backend::tagVoiceLimits Voice;
    DWORD dwChatBurst = 5;
    DWORD dwChatRefillMs = 1000;
    // Join attempts of one source address (every client of a test comes from 127.0.0.1).
    backend::tagRateLimit JoinsPerAddress = backend::tagGameServerOptions{}.JoinsPerAddress;
    // The log-on's digest check; empty: the account store's.
    std::function<bool(DWORD, std::string_view)> CheckDigest;
    // io threads (0: one per core) and connections served at once (0: no bound but descriptors).
    DWORD dwThreads = 0;
    DWORD dwMaxConnections = 0;
};

class RoomFixture : public ::testing::Test {
protected:
    void SetUp() override {
        backend::tagLogonSettings settings;
        settings.wListenPort = 0;
        settings.dwInitialRoomCards = 10;
        AdjustLogon(settings);
        m_logon = std::make_unique<backend::LogonServer>(settings);
        ASSERT_TRUE(m_logon->Start());
        m_alice = MakeAccount(u"alice", u"爱丽丝", u"0CC175B9C0F1B6A831C399E269772661");
        m_bob = MakeAccount(u"bob", u"鲍勃", u"92EB5FFEE6AE2FEC3AD71C777531578F");
        m_carol = MakeAccount(u"carol", u"卡罗尔", u"4A8A08F09D37B73795649038408B5F33");
        m_dave = MakeAccount(u"dave", u"大卫", u"8277E0910D750195B448797616E091AD");
    }
    void TearDown() override {
        m_game.reset();
        m_logon.reset();
    }
    // A fixture's own settings of the log-on server (before it starts).
    virtual void AdjustLogon(backend::tagLogonSettings&) {}

    // A game server of the kind (the first the log-on server lists), with the kind's own handler and
    // bots unless others are given.
    void StartGame(RoomTimings timings, backend::TableHandlerFactory handlers = {},
                   backend::BotStrategyFactory bots = {}, WORD wKindID = kKind) {
        m_game.reset();
        m_wKindID = wKindID;
        backend::tagGameServerOptions options;
        for (const auto& server : m_logon->Settings().GameServers)
            if (server.wKindID == wKindID) {
                options.Server = server;
                break;
            }
        ASSERT_EQ(options.Server.wKindID, wKindID);
        options.Server.wPort = 0;
        options.wTableCount = timings.wTableCount;
        options.HandlerFactory = std::move(handlers);
        options.BotFactory = std::move(bots);
        options.bBots = timings.bBots;
        options.dwBotWaitMs = timings.dwBotWaitMs;
        options.dwBotThinkMs = timings.dwBotThinkMs;
        options.dwIdleRoomMs = timings.dwIdleRoomMs;
        options.dwUnplayedRoomMs = timings.dwUnplayedRoomMs;
        options.Voice = timings.Voice;
        options.dwChatBurst = timings.dwChatBurst;
        options.dwChatRefillMs = timings.dwChatRefillMs;
        options.JoinsPerAddress = timings.JoinsPerAddress;
        options.CheckDigest = std::move(timings.CheckDigest);
        options.dwThreads = timings.dwThreads;
        options.dwMaxConnections = timings.dwMaxConnections;
        m_game = std::make_unique<CGameServer>(options, m_logon->Accounts(), m_logon->Rooms());
        ASSERT_TRUE(m_game->Start());
    }

    Account MakeAccount(std::u16string accounts, std::u16string nick, std::u16string digest) {
        backend::tagNewAccount wanted;
        wanted.strAccounts = accounts;
        wanted.strNickName = nick;
        wanted.strHeadImageUrl = "http://127.0.0.1:8280/face/" + std::string(accounts.begin(), accounts.end());
        backend::tagAccountInfo created;
        const std::string digest8(digest.begin(), digest.end());
        EXPECT_EQ(m_logon->Accounts().Create(wanted, digest8, &created), backend::CAccountStore::CreateResult::Created);
        return {created.dwUserID, accounts, nick, digest};
    }
    DWORD Cards(const Account& account) { return m_logon->Accounts().Find(account.dwUserID)->dwRoomCards; }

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
                ADD_FAILURE() << "reply (" << wMain << "," << wSub << ") missing";
                return {};
            }
            if (packet.main == wMain && packet.sub == wSub) return packet.data;
        }
    }
    // The reply to a plaza room request: the packet of the request's sub, or the failure (105, 110).
    static ReadResult RoomReply(RawClient& plaza, WORD wSub) {
        for (;;) {
            ReadResult packet = plaza.ReadPacket();
            if (packet.kind != ReadResult::Packet) return packet;
            if (packet.main == backend::MDM_MB_ROOM &&
                (packet.sub == wSub || packet.sub == backend::SUB_MB_ROOM_FAILURE))
                return packet;
        }
    }
    static Bytes BuildRoom(WORD wKind, DWORD dwUserID, DWORD dwGames) {
        Bytes request;
        Put16(request, wKind);
        Put32(request, dwUserID);
        Put32(request, dwGames);
        Put32(request, 0);
        Put32(request, 0);
        return request;
    }
    static Bytes Pair32(DWORD a, DWORD b) {
        Bytes request;
        Put32(request, a);
        Put32(request, b);
        return request;
    }
    // Opens a room through the plaza, as the create dialog does; its number.
    DWORD OpenRoom(const Account& owner, DWORD dwGames = 9) {
        auto plaza = Plaza(owner);
        plaza->Send(backend::MDM_MB_ROOM, backend::SUB_MB_BUILD_ROOM, BuildRoom(m_wKindID, owner.dwUserID, dwGames));
        const ReadResult reply = RoomReply(*plaza, backend::SUB_MB_BUILD_ROOM);
        return reply.sub == backend::SUB_MB_BUILD_ROOM && reply.data.size() >= 6 ? LE32(reply.data, 2) : 0;
    }
    // Joins at the plaza; the reply's sub (104 joined, 110 refused).
    WORD JoinAtPlaza(const Account& account, DWORD dwRoomNumber) {
        auto plaza = Plaza(account);
        plaza->Send(backend::MDM_MB_ROOM, backend::SUB_MB_JOIN_ROOM, Pair32(account.dwUserID, dwRoomNumber));
        return RoomReply(*plaza, backend::SUB_MB_JOIN_ROOM).sub;
    }

    std::unique_ptr<GameClient> LoggedOn(const Account& account) {
        auto client = std::make_unique<GameClient>(m_game->GetPort(), m_wKindID);
        client->Logon(account);
        client->Expect(GR_LOGON, SUB_GR_LOGON_FINISH);
        return client;
    }
    // Logged on, joined and seated (its own seated status received); the chair in *pwChairID.
    std::unique_ptr<GameClient> Seated(const Account& account, DWORD dwRoomNumber, WORD* pwChairID = nullptr) {
        auto client = LoggedOn(account);
        const auto joined = client->Join(account, dwRoomNumber, m_game->GetServerID());
        const auto status = client->ExpectStatus(account.dwUserID, US_SIT);
        EXPECT_EQ(status.UserStatus.wChairID, joined.wChairID);
        if (pwChairID != nullptr) *pwChairID = joined.wChairID;
        return client;
    }
    bool RoomFinished(DWORD dwRoomNumber) {
        const auto room = m_logon->Rooms().Find(dwRoomNumber);
        return !room || room->bFinished;
    }

    std::unique_ptr<backend::LogonServer> m_logon;
    std::unique_ptr<CGameServer> m_game;
    WORD m_wKindID = kKind;  // of the game server started
    Account m_alice, m_bob, m_carol, m_dave;
};

}  // namespace rooms_test
