// The game-server session over real loopback TCP: against the reference game server of backend/game
// (log-on, join by room number, the seat, the second player, re-entry) and against a scripted
// server on the backend endpoint for everything a test must choose byte by byte (user lists,
// broken records, message types, packet sizes, reconnection).
#include <gtest/gtest.h>

#include <future>

#include <atomic>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "../backend/RawClient.h"
#include "SessionTestSupport.h"
#include "backend/game/GameServer.h"
#include "backend/game/GameServerWire.h"
#include "backend/logon/AccountStore.h"
#include "backend/logon/RoomRegistry.h"
#include "codec/TypedMessages.h"
#include "kernel/LvLog.h"
#include "kernel/TCPSocket.h"
#include "tableframe/TableFrame.h"
#include "notify/UINotificationCenter.h"
#include "plaza/GameListData.h"
#include "plaza/GamePlaza.h"
#include "plaza/GlobalUserInfo.h"
#include "plaza/ParameterGlobal.h"
#include "server/GameServerItem.h"

using namespace sessiontest;

namespace {

constexpr WORD kKind = 316;
constexpr WORD kServerID = 7;
constexpr DWORD kMe = 5001;
const char16_t kDigest[] = u"0CC175B9C0F1B6A831C399E269772661";

Bytes Resized(Bytes data, std::size_t nSize) {
    data.resize(nSize, 0);
    return data;
}

backend::tagUserEnterData EnterData(DWORD dwUserID, std::u16string nick, WORD wTable = INVALID_TABLE,
                                    WORD wChair = INVALID_CHAIR, BYTE cbStatus = US_FREE, SCORE lScore = 0) {
    backend::tagUserEnterData user;
    user.dwUserID = dwUserID;
    user.dwGameID = dwUserID + 100000;
    user.strNickName = std::move(nick);
    user.wTableID = wTable;
    user.wChairID = wChair;
    user.cbUserStatus = cbStatus;
    user.lScore = lScore;
    user.cbGender = 1;
    return user;
}

// Everything a session needs around it: the plaza (timer engine, user record, game list), the
// server parameters, a table frame, the owner and the engine.
class SessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        static int nDummyVM = 0;
        initAndroidEnv(&nDummyVM);
        m_pPlaza = static_cast<IGamePlaza*>(CreateGamePlaza(IID_IGamePlaza, VER_IGamePlaza));
        ASSERT_NE(m_pPlaza, nullptr);
        ASSERT_TRUE(m_pPlaza->InitTimer());
        ASSERT_NE(CGlobalUserInfo::m_pGlobalUserInfo, nullptr);
        tagGlobalUserData* pUser = CGlobalUserInfo::m_pGlobalUserInfo->GetGlobalUserData();
        pUser->dwUserID = kMe;
        std::memcpy(pUser->szPassword, kDigest, sizeof(kDigest));
        if (CParameterGlobal::m_pParameterGlobal == nullptr)
            m_pParameter = std::make_unique<CParameterGlobal>();

        m_pSession = static_cast<IGameServerItem*>(CreateGameRoom(IID_IGameServerItem, VER_IGameServerItem));
        ASSERT_NE(m_pSession, nullptr);
        m_pItem = GameServerItem::m_pGameRoom.load();
        ASSERT_NE(m_pItem, nullptr);
        m_pSession->SetClientKernelSink(&m_engine);
    }
    void TearDown() override {
        if (m_pSession != nullptr) m_pSession->Release();
        if (m_pPlaza != nullptr) m_pPlaza->Release();
        CUINotificationCenter::getInstance()->tick(0);  // drops what the table frame posted
    }

    void UseServer(WORD wPort) {
        std::memset(&m_server, 0, sizeof(m_server));
        m_server.wKindID = kKind;
        m_server.wServerID = kServerID;
        m_server.wServerPort = wPort;
        std::strcpy(m_server.szServerAddr, "127.0.0.1");
        const char16_t name[] = u"跑胡子房间";
        std::memcpy(m_server.cbServerName, name, sizeof(name));
        GameListData::m_pGameListData->InsertGameServer(m_server);
    }
    bool Open(DWORD dwRoomNumber = 0, const TCHAR* pszRoomPassword = nullptr) {
        return m_pSession->InitGameRoom(&m_server, &m_tableFrame, &m_sink, static_cast<INT>(dwRoomNumber),
                                        pszRoomPassword);
    }
    // Calls the session's socket face directly, as the socket's worker would.
    bool Read(WORD wMain, WORD wSub, Bytes data) {
        return static_cast<ITCPSocketSink*>(m_pItem)->OnEventTCPSocketRead(
            0, TCP_Command{wMain, wSub}, data.empty() ? nullptr : data.data(),
            static_cast<WORD>(data.size()));
    }
    bool WaitStatus(BYTE cbStatus, std::chrono::milliseconds timeout = 5s) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (m_pSession->GetServiceStatus() != cbStatus) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            // The status moves with events the log records; wait on the log rather than spin.
            m_log.WaitFor("never", 1, 10ms);
        }
        return true;
    }
    // Runs checks with the session's lock held: its users and its kernel change on the socket's thread.
    void Locked(const std::function<void()>& fn) { m_pItem->RunLocked(fn); }
    IClientUserItem* User(DWORD dwUserID) {
        return m_pSession->GetClientUserManager()->SearchUserByUserID(dwUserID);
    }

    EventLog m_log;
    RecordingRoomSink m_sink{m_log};
    RecordingEngine m_engine{m_log};
    CTableFrame m_tableFrame;
    IGamePlaza* m_pPlaza = nullptr;
    std::unique_ptr<CParameterGlobal> m_pParameter;
    IGameServerItem* m_pSession = nullptr;
    GameServerItem* m_pItem = nullptr;
    tagGameServer m_server{};
};

// ---- against the reference game server ------------------------------------------------------------

class SessionWithGameServer : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        backend::tagNewAccount alice{u"alice", u"爱丽丝", u"", "", 1, 0};
        backend::tagAccountInfo created;
        ASSERT_EQ(m_accounts.Create(alice, "0CC175B9C0F1B6A831C399E269772661", &created),
                  backend::CAccountStore::CreateResult::Created);
        ASSERT_EQ(created.dwUserID, kMe);
        backend::tagNewAccount bob{u"bob", u"鲍勃", u"", "", 1, 0};
        ASSERT_EQ(m_accounts.Create(bob, "92EB5FFEE6AE2FEC3AD71C777531578F", &m_bob),
                  backend::CAccountStore::CreateResult::Created);
    }
    void StartServer(DWORD dwServerRule = 0) {
        backend::tagGameServerOptions options;
        options.Server = {kKind, kServerID, 1, "127.0.0.1", 0, u"跑胡子", u"跑胡子房间"};
        options.wTableCount = 4;
        options.dwServerRule = dwServerRule;
        m_pGame = std::make_unique<backend::CGameServer>(options, m_accounts, m_rooms);
        ASSERT_TRUE(m_pGame->Start());
        UseServer(m_pGame->GetPort());
    }
    DWORD OpenRoomWithBob() {
        backend::tagRoomRules rules{kKind, 9, 0, 0};
        auto room = m_rooms.CreateRoom(kServerID, rules, 3, kMe, 1);
        EXPECT_TRUE(room.has_value());
        if (!room) return 0;
        EXPECT_EQ(m_rooms.JoinRoom(room->dwRoomNumber, m_bob.dwUserID),
                  backend::CRoomRegistry::JoinResult::Joined);
        return room->dwRoomNumber;
    }
    // Bob at the table through a raw client, as the session would do it.
    std::unique_ptr<testing_net::RawClient> SeatBob(DWORD dwRoomNumber) {
        auto bob = std::make_unique<testing_net::RawClient>(m_pGame->GetPort());
        XQJ::tagXLogonMobileArgs args;
        args.wKindID = kKind;
        args.dwUserID = m_bob.dwUserID;
        args.pszPassword = u"92EB5FFEE6AE2FEC3AD71C777531578F";
        args.pszMachineID = u"M";
        bob->Send(GR_LOGON, SUB_GR_LOGON_MOBILE, XQJ::MakeLogonMobile(args).message()->encode());
        bob->Send(GR_USER, SUB_GR_USER_JOIN_ROOM, WriteJoinRoom(m_bob.dwUserID, dwRoomNumber, kServerID));
        for (;;) {
            auto packet = bob->ReadPacket();
            if (packet.kind != testing_net::ReadResult::Packet) {
                ADD_FAILURE() << "no join result for bob";
                return bob;
            }
            if (packet.main != GR_USER || packet.sub != SUB_GR_JOIN_ROOM_RESULT) continue;
            auto result = ParseJoinRoomResult(packet.data.data(), static_cast<WORD>(packet.data.size()));
            const std::string digits = std::to_string(dwRoomNumber);
            const std::u16string password(digits.begin(), digits.end());
            bob->Send(GR_USER, SUB_GR_USER_RULE, WriteUserRule(password.c_str()));
            bob->Send(GR_USER, SUB_GR_USER_SITDOWN,
                      WriteSitDown(1, result->wTableID, result->wChairID, password.c_str()));
            return bob;
        }
    }

    backend::CAccountStore m_accounts{kMe, 200000, 10};
    backend::CRoomRegistry m_rooms;
    backend::tagAccountInfo m_bob;
    std::unique_ptr<backend::CGameServer> m_pGame;
};

TEST_F(SessionWithGameServer, JoinsTheRoomSitsDownAndStartsTheGameClient) {
    StartServer();
    const DWORD dwRoom = OpenRoomWithBob();
    EXPECT_FALSE(m_pSession->InitGameRoom(&m_server, &m_tableFrame, nullptr, 0, nullptr));  // no owner
    ASSERT_TRUE(Open(dwRoom));
    EXPECT_FALSE(Open(dwRoom));  // not idle any more

    // The seat is taken through the join result, the user rule and the sit-down.
    ASSERT_TRUE(m_log.WaitFor("k init"));
    EXPECT_EQ(m_pSession->GetServiceStatus(), SERVICE_SERVING);
    EXPECT_EQ(m_pItem->GetRoomJoinFlag(), 1);
    IClientUserItem* pMe = m_pSession->GetMyselftUserItem();
    ASSERT_NE(pMe, nullptr);
    WORD wMyTable = INVALID_TABLE, wMyChair = INVALID_CHAIR;
    Locked([&] {
        EXPECT_EQ(pMe->GetUserID(), kMe);
        EXPECT_EQ(Utf8(pMe->GetNickName()), "爱丽丝");
        wMyTable = pMe->GetTableID();
        wMyChair = pMe->GetChairID();
        EXPECT_EQ(CParameterGlobal::m_pParameterGlobal->GetParameterServer()->m_cbTakePassword, 1);
        EXPECT_EQ(Utf8(CParameterGlobal::m_pParameterGlobal->GetParameterServer()->m_szPassword),
                  std::to_string(dwRoom));
    });
    ASSERT_NE(wMyTable, INVALID_TABLE);
    EXPECT_EQ(m_tableFrame.GetClientUserItem(wMyTable, wMyChair), pMe);

    const auto events = m_log.Events();
    auto At = [&](const std::string& event) {
        return std::find(events.begin(), events.end(), event) - events.begin();
    };
    EXPECT_LT(At("link 0"), At("logon success 0 登录成功"));
    EXPECT_LT(At("logon success 0 登录成功"), At("config finish"));
    EXPECT_LT(At("config finish"), At("active " + N(kMe)));
    EXPECT_LT(At("active " + N(kMe)), At("start client"));
    EXPECT_EQ(m_log.CountPrefix("logon finish"), 0u);  // not seated at log-on finish

    // The game view is ready: the kernel gets the room and the table, then the server the option.
    EXPECT_TRUE(m_pSession->StartClientFinish());
    EXPECT_TRUE(m_log.WaitFor("k enter " + N(kMe) + " " + N(wMyChair) + " 0"));
    ASSERT_TRUE(m_log.WaitPrefix("k scene ").has_value());
    IClientKernel* pKernel = m_pItem->GetClientKernel();
    EXPECT_TRUE(pKernel->IsServiceStatus());
    Locked([&] { EXPECT_EQ(pKernel->GetMeUserItem(), pMe); });
    EXPECT_FALSE(m_pSession->StartClientFinish());  // once

    // Bob sits down at the same table: the kernel hears of him.
    auto bob = SeatBob(dwRoom);
    auto enter = m_log.WaitPrefix("k enter " + N(m_bob.dwUserID));
    ASSERT_TRUE(enter.has_value());
    WORD wBobChair = INVALID_CHAIR;
    Locked([&] {
        IClientUserItem* pBob = User(m_bob.dwUserID);
        ASSERT_NE(pBob, nullptr);
        EXPECT_EQ(pBob->GetTableID(), wMyTable);
        wBobChair = pBob->GetChairID();
        EXPECT_EQ(pKernel->GetTableUserItem(wBobChair), pBob);
        EXPECT_EQ(m_tableFrame.GetClientUserItem(wMyTable, wBobChair), pBob);
    });

    // Bob gets ready: a status change in place at my table goes to the kernel, not the owner.
    bob->Send(GF_FRAME, SUB_GF_USER_READY);
    EXPECT_TRUE(m_log.WaitFor("k status " + N(m_bob.dwUserID) + " " + N(wBobChair) + " 0 3"));
    EXPECT_EQ(m_log.CountPrefix("status " + N(m_bob.dwUserID)), 0u);

    m_pSession->CloseGameRoom();
    EXPECT_EQ(m_pSession->GetServiceStatus(), SERVICE_IDLE);
    EXPECT_EQ(m_pSession->GetMyselftUserItem(), nullptr);
    EXPECT_EQ(m_pSession->GetClientUserManager()->GetActiveUserCount(), 0u);
    EXPECT_EQ(m_log.Count("k close"), 1u);
}

TEST_F(SessionWithGameServer, ASeatedUserIsPutBackAtTheTableAtLogOnFinish) {
    StartServer();
    const DWORD dwRoom = OpenRoomWithBob();
    ASSERT_TRUE(Open(dwRoom));
    ASSERT_TRUE(m_log.WaitFor("k init"));
    WORD wChair = INVALID_CHAIR;
    Locked([&] { wChair = m_pSession->GetMyselftUserItem()->GetChairID(); });
    m_pSession->CloseGameRoom();

    // Log on again without a room number: the server still has the chair.
    m_log.Clear();
    ASSERT_TRUE(Open(0));
    ASSERT_TRUE(m_log.WaitFor("k init"));
    const auto events = m_log.Events();
    const auto finish = std::find(events.begin(), events.end(), "logon finish 316 登录完成");
    ASSERT_NE(finish, events.end());
    EXPECT_NE(std::find(finish, events.end(), "start client"), events.end());
    EXPECT_EQ(m_pItem->GetRoomJoinFlag(), 0);
    Locked([&] { EXPECT_EQ(m_pSession->GetMyselftUserItem()->GetChairID(), wChair); });
    EXPECT_TRUE(m_pSession->StartClientFinish());
    EXPECT_TRUE(m_log.WaitPrefix("k scene ").has_value());
}

TEST_F(SessionWithGameServer, HiddenUserDetailsShowStrangersAsAnonymousPlayers) {
    StartServer(SR_HIDE_USER_INFO);
    const DWORD dwRoom = OpenRoomWithBob();
    ASSERT_TRUE(Open(dwRoom));
    ASSERT_TRUE(m_log.WaitFor("k init"));
    auto bob = SeatBob(dwRoom);
    ASSERT_TRUE(m_log.WaitFor("active " + N(m_bob.dwUserID)));
    Locked([&] {
        IClientUserItem* pBob = User(m_bob.dwUserID);
        ASSERT_NE(pBob, nullptr);
        EXPECT_EQ(Utf8(pBob->GetNickName()), "游戏玩家");
        EXPECT_EQ(pBob->GetGameID(), 0u);
        EXPECT_EQ(Utf8(m_pSession->GetMyselftUserItem()->GetNickName()), "爱丽丝");
    });
}

// ---- against the scripted server --------------------------------------------------------------

class SessionWithScript : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        ASSERT_TRUE(m_script.Start());
        UseServer(m_script.GetPort());
        // Answers the log-on as a game server does; what the room holds is the test's choice.
        m_script.OnPacket([this](backend::ConnectionId id, const ScriptedServer::Packet& packet) {
            if (packet.wMain != GR_LOGON || packet.wSub != SUB_GR_LOGON_MOBILE) return;
            std::lock_guard lock(m_roomMutex);
            auto& endpoint = m_script.Endpoint();
            endpoint.Send(id, GR_LOGON, SUB_GR_LOGON_SUCCESS, backend::WriteLogonSuccess(3, 0));
            endpoint.Send(id, GR_CONFIG, SUB_GR_CONFIG_SERVER,
                          backend::WriteConfigServer(8, 3, 2, m_dwServerRule));
            endpoint.Send(id, GR_CONFIG, SUB_GR_CONFIG_FINISH);
            for (const auto& user : m_roomUsers)
                endpoint.Send(id, GR_USER, SUB_GR_USER_ENTER, backend::WriteUserEnter(user));
            endpoint.Send(id, GR_LOGON, SUB_GR_LOGON_FINISH);
        });
    }
    // What the scripted server's room holds (read on its io thread).
    void SetRule(DWORD dwServerRule) {
        std::lock_guard lock(m_roomMutex);
        m_dwServerRule = dwServerRule;
    }
    void SetUsers(std::vector<backend::tagUserEnterData> users) {
        std::lock_guard lock(m_roomMutex);
        m_roomUsers = std::move(users);
    }
    // Logs on and waits until the session serves; with bSeated the local user sits at table 0,
    // chair 0, and the kernel runs.
    // Others in the room are those given.
    void LogOn(bool bSeated, DWORD dwRoomNumber = 0, std::vector<backend::tagUserEnterData> others = {}) {
        others.insert(others.begin(), bSeated ? EnterData(kMe, u"我", 0, 0, US_SIT) : EnterData(kMe, u"我"));
        SetUsers(std::move(others));
        ASSERT_TRUE(Open(dwRoomNumber));
        ASSERT_TRUE(WaitStatus(SERVICE_SERVING));
        if (!bSeated) return;
        ASSERT_TRUE(m_log.WaitFor("k init"));
        ASSERT_TRUE(m_pSession->StartClientFinish());
        ASSERT_TRUE(m_script.Take(GF_FRAME, SUB_GF_GAME_OPTION).has_value());
        m_log.Clear();
    }

    ScriptedServer m_script;
    std::mutex m_roomMutex;
    DWORD m_dwServerRule = 0;
    std::vector<backend::tagUserEnterData> m_roomUsers;
};

TEST_F(SessionWithScript, TheLogOnMessageCarriesTheUserAndOnlyTheKeysThatApply) {
    m_sink.m_wBehaviorFlags = 0;
    ASSERT_TRUE(Open(0, u"x"));  // a one-character room password is not sent
    auto logon = m_script.Take(GR_LOGON, SUB_GR_LOGON_MOBILE);
    ASSERT_TRUE(logon.has_value());
    auto message =
        XQJ::CMD_GR_XLogonMobile<XQJ::xmessage_cptr>::decode(logon->data.data(), logon->data.size());
    ASSERT_TRUE(message.has_value());
    EXPECT_EQ(message->get_kind_id(), kKind);
    EXPECT_EQ(message->get_game_version(), 0x07000001u);
    EXPECT_EQ(message->get_device_type(), 16);
    EXPECT_EQ(message->get_user_id(), kMe);
    EXPECT_STREQ(message->get_password(), "0CC175B9C0F1B6A831C399E269772661");
    EXPECT_FALSE(message->message()->has("bf"));
    EXPECT_FALSE(message->message()->has("rp"));
    EXPECT_FALSE(message->message()->has("ss"));
    EXPECT_FALSE(message->message()->has("mb"));
    ASSERT_TRUE(WaitStatus(SERVICE_SERVING));
    m_pSession->CloseGameRoom();

    m_sink.m_wBehaviorFlags = 3;
    ASSERT_TRUE(Open(0, u"4321"));
    logon = m_script.Take(GR_LOGON, SUB_GR_LOGON_MOBILE);
    ASSERT_TRUE(logon.has_value());
    message = XQJ::CMD_GR_XLogonMobile<XQJ::xmessage_cptr>::decode(logon->data.data(), logon->data.size());
    ASSERT_TRUE(message.has_value());
    EXPECT_EQ(message->get_behavior_flags(), 3);
    EXPECT_STREQ(message->get_room_password(), "4321");
}

TEST_F(SessionWithScript, AJoinResultOfExactly48BytesLeadsToTheRuleAndTheSitDown) {
    struct Case {
        std::size_t nSize;
        bool bAccepted;
    } cases[] = {{47, false}, {48, true}, {49, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nSize);
        m_log.Clear();
        LogOn(false, 123456);
        ASSERT_TRUE(m_script.Take(GR_USER, SUB_GR_USER_JOIN_ROOM).has_value());
        Bytes result = backend::WriteJoinRoomResult(123456, kKind, 9, 0, 1, 2, 1);
        m_script.Send(GR_USER, SUB_GR_JOIN_ROOM_RESULT, Resized(result, c.nSize));
        if (!c.bAccepted) {
            EXPECT_TRUE(m_log.WaitFor("shut 4"));
            EXPECT_FALSE(m_script.Take(GR_USER, SUB_GR_USER_SITDOWN, 100ms).has_value());
            EXPECT_TRUE(WaitStatus(SERVICE_IDLE));
            m_pSession->CloseGameRoom();
            continue;
        }
        auto rule = m_script.Take(GR_USER, SUB_GR_USER_RULE);
        auto sit = m_script.Take(GR_USER, SUB_GR_USER_SITDOWN);
        ASSERT_TRUE(rule && sit);
        auto parsedRule = backend::ParseUserRule(rule->data);
        ASSERT_TRUE(parsedRule.has_value());
        EXPECT_EQ(rule->data.size(), USER_RULE_WITH_PASSWORD_SIZE);
        EXPECT_EQ(parsedRule->strPassword, std::u16string(u"123456"));
        auto parsedSit = backend::ParseSitDown(sit->data);
        ASSERT_TRUE(parsedSit.has_value());
        EXPECT_EQ(parsedSit->cbRoomJoin, 1);
        EXPECT_EQ(parsedSit->wTableID, 2);
        EXPECT_EQ(parsedSit->wChairID, 1);
        EXPECT_EQ(parsedSit->strPassword, u"123456");
        m_pSession->CloseGameRoom();
    }
}

TEST_F(SessionWithScript, TheRoomPasswordStaysOutOfTheUserRuleWhenTheServerSaysSo) {
    SetRule(SR_NO_ROOM_PASSWORD);
    LogOn(false, 654321);
    ASSERT_TRUE(m_script.Take(GR_USER, SUB_GR_USER_JOIN_ROOM).has_value());
    m_script.Send(GR_USER, SUB_GR_JOIN_ROOM_RESULT,
                  backend::WriteJoinRoomResult(654321, kKind, 9, 0, 1, 0, 0));
    auto rule = m_script.Take(GR_USER, SUB_GR_USER_RULE);
    ASSERT_TRUE(rule.has_value());
    EXPECT_EQ(rule->data.size(), USER_RULE_SIZE);
    EXPECT_EQ(rule->data, Bytes(USER_RULE_SIZE, 0));
}

TEST_F(SessionWithScript, UnknownUsersOfAUserListAreAskedForInRequestsOf512) {
    LogOn(false);
    std::vector<std::string> lines;
    std::mutex linesMutex;
    auto previous = lvlog::SetLineHook([&](std::string_view line) {
        std::lock_guard lock(linesMutex);
        lines.emplace_back(line);
        return true;
    });
    std::vector<tagUserBasic> users;
    users.push_back({kMe, INVALID_TABLE, INVALID_CHAIR, US_FREE, 77});  // known: updated in place
    users.push_back({0, 1, 1, US_SIT, 0});                              // id 0: skipped
    for (DWORD i = 0; i < 513; ++i)
        users.push_back({10000 + i, 1, static_cast<WORD>(i % 3), US_SIT, 5});
    m_script.Send(GR_USER, SUB_GR_USER_BASIC, backend::WriteUserBasic(users));

    auto first = m_script.Take(GR_USER, SUB_GR_USER_INFO_REQUEST);
    auto second = m_script.Take(GR_USER, SUB_GR_USER_INFO_REQUEST);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->data.size(), 2048u);
    EXPECT_EQ(second->data.size(), 4u);
    auto ids = backend::ParseUserInfoRequest(first->data);
    ASSERT_TRUE(ids.has_value());
    EXPECT_EQ(ids->front(), 10000u);
    EXPECT_EQ(ids->back(), 10511u);
    EXPECT_EQ(backend::ParseUserInfoRequest(second->data)->front(), 10512u);
    lvlog::SetLineHook(previous);
    {
        std::lock_guard lock(linesMutex);
        EXPECT_NE(std::find(lines.begin(), lines.end(), "qlog: ---- user count 515"), lines.end());
    }
    // Sizes that are not a non-zero multiple of 17 change nothing and are accepted.
    EXPECT_TRUE(Read(GR_USER, SUB_GR_USER_BASIC, {}));
    EXPECT_TRUE(Read(GR_USER, SUB_GR_USER_BASIC, Bytes(18, 1)));
    Locked([&] {
        EXPECT_EQ(m_pSession->GetClientUserManager()->GetActiveUserCount(), 514u);
        EXPECT_EQ(User(kMe)->GetUserScore(), 77);
        EXPECT_EQ(GameListData::m_pGameListData->SearchGameServer(kServerID)->dwOnLineCount, 514u);
    });
}

TEST_F(SessionWithScript, StrangersAreAnonymousAndTheirScoresIgnoredWhenDetailsAreHidden) {
    SetRule(SR_HIDE_USER_INFO);
    LogOn(false, 0, {EnterData(6001, u"陌生人", 1, 0, US_SIT, 900)});
    IClientUserItem* pStranger = nullptr;
    Locked([&] {
        pStranger = User(6001);
        ASSERT_NE(pStranger, nullptr);
        EXPECT_EQ(Utf8(pStranger->GetNickName()), "游戏玩家");
        EXPECT_EQ(pStranger->GetUserScore(), 0);
        EXPECT_EQ(pStranger->GetChairID(), 0);
        EXPECT_EQ(pStranger->GetGender(), 1);
        EXPECT_EQ(Utf8(User(kMe)->GetNickName()), "我");
    });
    ASSERT_NE(pStranger, nullptr);

    m_script.Send(GR_USER, SUB_GR_USER_SCORE, backend::WriteUserScore(6001, 1, 500));
    m_script.Send(GR_USER, SUB_GR_USER_SCORE, backend::WriteUserScore(kMe, 1, 321));
    ASSERT_TRUE(m_log.WaitFor("score " + N(kMe) + " 321"));
    EXPECT_EQ(m_log.CountPrefix("score 6001"), 0u);
    Locked([&] { EXPECT_EQ(pStranger->GetUserScore(), 0); });
}

TEST_F(SessionWithScript, WithoutHiddenDetailsEveryUserEntersInFull) {
    LogOn(false, 0, {EnterData(6001, u"陌生人", 1, 0, US_SIT, 900)});
    IClientUserItem* pUser = nullptr;
    Locked([&] {
        pUser = User(6001);
        ASSERT_NE(pUser, nullptr);
        EXPECT_EQ(Utf8(pUser->GetNickName()), "陌生人");
        EXPECT_EQ(pUser->GetUserScore(), 900);
        EXPECT_EQ(pUser->GetGameID(), 106001u);
    });
    EXPECT_EQ(m_log.Count("face 6001"), 1u);  // only strangers' faces are refreshed
    EXPECT_EQ(m_log.Count("face " + N(kMe)), 0u);
    EXPECT_EQ(m_tableFrame.GetClientUserItem(1, 0), pUser);
    m_script.Send(GR_USER, SUB_GR_USER_SCORE, backend::WriteUserScore(6001, 1, 500));
    EXPECT_TRUE(m_log.WaitFor("score 6001 500"));
}

TEST_F(SessionWithScript, SystemMessagesCloseTheGameOrTheWholeRoomByType) {
    struct Case {
        WORD wType;
        bool bCloseSocket;
    } cases[] = {{0x0200, false}, {0x0100, true}, {0x0400, true}, {0x0001, false}};
    int nCloses = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wType);
        m_log.Clear();
        LogOn(true);
        m_script.Send(GR_SYSTEM, SUB_CM_SYSTEM_MESSAGE, backend::WriteSystemMessage(c.wType, u"房间已解散"));
        ASSERT_TRUE(m_log.WaitFor("system " + N(c.wType) + " 房间已解散"));
        const bool bGameClosed = (c.wType & 0x0700) != 0;
        EXPECT_EQ(m_log.Count("k close"), bGameClosed ? 1u : 0u);
        EXPECT_EQ(m_pItem->GetClientKernel()->IsServiceStatus(), !bGameClosed);
        if (c.bCloseSocket) {
            EXPECT_TRUE(m_script.WaitClosed(nCloses + 1));
            EXPECT_EQ(m_pSession->GetServiceStatus(), SERVICE_CLOSED);
            EXPECT_FALSE(Open(0));  // only CloseGameRoom leads back
        } else {
            EXPECT_EQ(m_pSession->GetServiceStatus(), SERVICE_SERVING);
        }
        m_pSession->CloseGameRoom();
        ASSERT_TRUE(m_script.WaitClosed(++nCloses));
    }
}

TEST_F(SessionWithScript, ActionMessagesFollowTheSameRulesAndHandOnAReadableBlock) {
    LogOn(true);
    Bytes action{0x00, 0x02, 2, 0, 42, 0, 0, 0};
    for (char16_t c : std::u16string(u"再见")) {
        action.push_back(static_cast<BYTE>(c));
        action.push_back(static_cast<BYTE>(c >> 8));
    }
    m_script.Send(GR_SYSTEM, SUB_CM_ACTION_MESSAGE, action);
    EXPECT_TRUE(m_log.WaitFor("action 512 42 再见 2048"));
    EXPECT_EQ(m_log.Count("k close"), 1u);
    EXPECT_EQ(m_pSession->GetServiceStatus(), SERVICE_SERVING);
}

TEST_F(SessionWithScript, GameFramePacketsUpTo16376BytesReachTheEngine) {
    LogOn(true);
    Bytes big(GAME_FRAME_MAX_SIZE, 3);
    m_script.Send(GF_GAME, 9, big);
    EXPECT_TRUE(m_log.WaitFor("k game 9 16376 " + N((3 * 16376) % 251)));
    m_script.Send(GF_FRAME, SUB_GF_USER_VOICE, Bytes(1049, 1));
    EXPECT_TRUE(m_log.WaitFor("k frame 12 1049"));
    // One byte more cannot even travel in a packet; the session refuses it all the same.
    EXPECT_FALSE(Read(GF_GAME, 9, Bytes(GAME_FRAME_MAX_SIZE + 1, 3)));
    EXPECT_EQ(m_log.CountPrefix("k game 9 16377"), 0u);

    // While the game client is not running they are accepted and dropped.
    m_pSession->CloseGameClient();
    EXPECT_TRUE(Read(GF_GAME, 9, Bytes(10, 3)));
    EXPECT_EQ(m_log.CountPrefix("k game 9 10"), 0u);
}

TEST_F(SessionWithScript, StatusChangesAreRoutedByTable) {
    LogOn(true, 0, {EnterData(6001, u"同桌", 0, 1, US_SIT), EnterData(7001, u"邻桌", 5, 0, US_SIT)});
    IClientKernel* pKernel = m_pItem->GetClientKernel();
    Locked([&] {
        IClientUserItem* pMate = User(6001);
        ASSERT_TRUE(pMate && User(7001));
        EXPECT_EQ(pKernel->GetTableUserItem(1), pMate);
    });

    auto Status = [&](DWORD dwUserID, WORD wTable, WORD wChair, BYTE cbStatus) {
        m_script.Send(GR_USER, SUB_GR_USER_STATUS,
                      backend::WriteUserStatus(dwUserID, wTable, wChair, cbStatus));
    };
    // In place at another table: the owner hears of it, the kernel does not.
    Status(7001, 5, 0, US_READY);
    EXPECT_TRUE(m_log.WaitFor("status 7001 from 5,0,2 to 5,0,3"));
    // In place at my table: the kernel, not the owner.
    Status(6001, 0, 1, US_READY);
    EXPECT_TRUE(m_log.WaitFor("k status 6001 1 0 3"));
    // Standing up at another table: cleared from the frame, nobody told.
    Status(7001, INVALID_TABLE, INVALID_CHAIR, US_FREE);
    // A newcomer at my table: face update and the kernel.
    m_script.Send(GR_USER, SUB_GR_USER_ENTER, backend::WriteUserEnter(EnterData(8001, u"新人")));
    ASSERT_TRUE(m_log.WaitFor("active 8001"));
    Status(8001, 0, 2, US_SIT);
    EXPECT_TRUE(m_log.WaitFor("k enter 8001 2 0"));
    // My table mate leaves the table, then the room.
    Status(6001, INVALID_TABLE, INVALID_CHAIR, US_FREE);
    EXPECT_TRUE(m_log.WaitFor("k leave 6001 1 0"));
    Status(8001, 0, 0, 0);
    EXPECT_TRUE(m_log.WaitFor("delete 8001"));
    EXPECT_TRUE(m_log.WaitFor("k leave 8001 2 0"));

    const auto events = m_log.Events();
    EXPECT_EQ(std::count(events.begin(), events.end(), "status 7001 from 5,0,3 to 65535,65535,1"), 0);
    EXPECT_EQ(m_log.CountPrefix("k status 7001"), 0u);
    EXPECT_EQ(m_log.CountPrefix("status 6001"), 0u);
    EXPECT_EQ(m_tableFrame.GetClientUserItem(5, 0), nullptr);
    EXPECT_EQ(m_tableFrame.GetClientUserItem(0, 1), nullptr);
    Locked([&] { EXPECT_EQ(pKernel->GetTableUserItem(1), nullptr); });
    EXPECT_EQ(std::count(events.begin(), events.end(), "face 8001"), 2);  // on entering, and on sitting down

    // I stand up: the kernel starts the table over.
    Status(kMe, INVALID_TABLE, INVALID_CHAIR, US_FREE);
    EXPECT_TRUE(m_log.WaitFor("k reset"));
    Locked([&] { EXPECT_EQ(pKernel->GetGameStatus(), 0); });
}

// "Myself" is the item of the local user's id, never merely the first one activated while unset.
TEST_F(SessionWithScript, AfterMyItemIsDeletedAStrangerNeverBecomesMyself) {
    // The owner hears of the delete with myself already forgotten (it used to be cleared after the
    // owner's call, and a thread woken by that call could still find the old item).
    std::atomic<bool> bMyselfAtDelete{true};
    m_sink.onDelete = [&](IClientUserItem* pItem) {
        if (pItem->GetUserID() == kMe) bMyselfAtDelete = m_pSession->GetMyselftUserItem() != nullptr;
    };
    LogOn(false);
    m_script.Send(GR_USER, SUB_GR_USER_STATUS, backend::WriteUserStatus(kMe, INVALID_TABLE, INVALID_CHAIR, 0));
    ASSERT_TRUE(m_log.WaitFor("delete " + N(kMe)));
    EXPECT_FALSE(bMyselfAtDelete.load());
    EXPECT_EQ(m_pSession->GetMyselftUserItem(), nullptr);

    m_script.Send(GR_USER, SUB_GR_USER_ENTER, backend::WriteUserEnter(EnterData(8001, u"路人")));
    m_script.Send(GR_USER, SUB_GR_USER_STATUS, backend::WriteUserStatus(8001, 0, 1, US_SIT));
    m_script.Send(GR_USER, SUB_GR_USER_ENTER, backend::WriteUserEnter(EnterData(kMe, u"我")));
    ASSERT_TRUE(m_log.WaitFor("active " + N(kMe), 2));  // the first came with the log-on
    EXPECT_EQ(m_log.Count("start client"), 0u);
    IClientUserItem* pMe = m_pSession->GetMyselftUserItem();
    ASSERT_NE(pMe, nullptr);
    EXPECT_EQ(pMe->GetUserID(), kMe);
}

// The table asks for the own status on the main thread while the socket thread rewrites the own
// record: the kernel reads it under the session's lock (the thread sanitizer saw the two meet).
TEST_F(SessionWithScript, TheKernelReadsTheOwnRecordUnderTheLockWhileTheSocketThreadRewritesIt) {
    LogOn(true);
    IClientKernel* pKernel = m_pItem->GetClientKernel();
    constexpr int kChanges = 40;
    for (int i = 0; i < kChanges; ++i) {
        m_script.Send(GR_USER, SUB_GR_USER_STATUS,
                      backend::WriteUserStatus(kMe, 0, 0, i % 2 == 0 ? US_READY : US_SIT));
        pKernel->SendUserReady(nullptr, 0);
        pKernel->IsLookonMode();
    }
    EXPECT_TRUE(m_log.WaitFor("k status " + N(kMe) + " 0 0 " + N(US_SIT), kChanges / 2));
    WORD wStatus = 0;
    Locked([&] {
        wStatus = pKernel->GetMeUserItem() != nullptr ? pKernel->GetMeUserItem()->GetUserStatus() : 0;
    });
    EXPECT_EQ(wStatus, US_SIT);
}

TEST_F(SessionWithScript, AReconnectionKeepsTheItemsTheServerSendsAgain) {
    LogOn(true, 0, {EnterData(6001, u"同桌", 0, 1, US_SIT), EnterData(7001, u"走了", 5, 0, US_SIT)});
    IClientUserItem* pMe = m_pSession->GetMyselftUserItem();
    IClientUserItem* pMate = nullptr;
    Locked([&] { pMate = User(6001); });
    ASSERT_TRUE(pMe && pMate);

    std::vector<std::string> lines;
    std::mutex linesMutex;
    auto previous = lvlog::SetLineHook([&](std::string_view line) {
        std::lock_guard lock(linesMutex);
        lines.emplace_back(line);
        return true;
    });
    m_script.Close();
    ASSERT_TRUE(m_log.WaitFor("shut 2"));
    lvlog::SetLineHook(previous);
    EXPECT_EQ(m_log.Count("k close"), 1u);
    EXPECT_TRUE(WaitStatus(SERVICE_IDLE));
    {
        std::lock_guard lock(linesMutex);
        EXPECT_NE(std::find(lines.begin(), lines.end(), "qlog: ----- serveritem socket shut 2"), lines.end());
    }

    // The server sends me and my table mate again; the user who went away is not sent.
    SetUsers({EnterData(kMe, u"我", 0, 0, US_SIT), EnterData(6001, u"同桌", 0, 1, US_SIT)});
    m_log.Clear();
    ASSERT_TRUE(Open(0));
    ASSERT_TRUE(m_log.WaitFor("k init"));
    EXPECT_EQ(m_pSession->GetMyselftUserItem(), pMe);
    Locked([&] {
        EXPECT_EQ(User(6001), pMate);
        EXPECT_TRUE(pMate->IsValidity());
        EXPECT_EQ(User(7001), nullptr);
    });
    EXPECT_EQ(m_log.Count("delete 7001"), 1u);
    EXPECT_EQ(m_log.CountPrefix("active "), 0u);  // nobody new
    EXPECT_EQ(m_log.Count("logon finish 316 登录完成"), 1u);
}

TEST_F(SessionWithScript, LogOnFailureClosesAndReportsTheServersText) {
    m_script.OnPacket([this](backend::ConnectionId id, const ScriptedServer::Packet& packet) {
        if (packet.wMain == GR_LOGON)
            m_script.Endpoint().Send(id, GR_LOGON, SUB_GR_LOGON_FAILURE,
                                     backend::WriteLogonFailure(0x10003, u"密码错误"));
    });
    ASSERT_TRUE(Open(0));
    ASSERT_TRUE(m_log.WaitFor("logon failure 3 密码错误"));
    EXPECT_TRUE(m_script.WaitClosed(1));
    EXPECT_EQ(m_pSession->GetServiceStatus(), SERVICE_CLOSED);
    EXPECT_EQ(m_log.CountPrefix("shut"), 0u);
    m_pSession->CloseGameRoom();
    EXPECT_EQ(m_pSession->GetServiceStatus(), SERVICE_IDLE);
}

TEST_F(SessionWithScript, ARequestFailureWithCode4ClosesTheRoom) {
    LogOn(true);
    m_script.Send(GR_USER, SUB_GR_REQUEST_FAILURE, backend::WriteRequestFailure(1, u"稍后再试"));
    ASSERT_TRUE(m_log.WaitFor("system 2 稍后再试"));
    EXPECT_EQ(m_pSession->GetServiceStatus(), SERVICE_SERVING);
    m_script.Send(GR_USER, SUB_GR_REQUEST_FAILURE, backend::WriteRequestFailure(4, u"房间不存在"));
    ASSERT_TRUE(m_log.WaitFor("system 2 房间不存在"));
    EXPECT_TRUE(m_script.WaitClosed(1));
    EXPECT_TRUE(WaitStatus(SERVICE_IDLE));
    EXPECT_EQ(m_pSession->GetMyselftUserItem(), nullptr);
    EXPECT_EQ(m_log.Count("k close"), 1u);
}

TEST_F(SessionWithScript, ClosingTheGameViewStandsUpWhileServing) {
    LogOn(true);
    Locked([&] { m_engine.m_pKernel->CloseClientKernel(true); });
    auto standUp = m_script.Take(GR_USER, SUB_GR_USER_STANDUP);
    ASSERT_TRUE(standUp.has_value());
    auto parsed = backend::ParseStandUp(standUp->data);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->wTableID, 0);
    EXPECT_EQ(parsed->wChairID, 0);
    EXPECT_EQ(parsed->cbForceLeave, 1);
}

TEST_F(SessionWithScript, TimersOfTheSessionAndTheKernelComeBackToTheirOwners) {
    LogOn(true);
    EXPECT_TRUE(m_pSession->SetTimer(5, 30, 1, 7));
    EXPECT_TRUE(m_engine.m_pKernel->SetTimer(2, 30, 1, 9));
    EXPECT_FALSE(m_pSession->SetTimer(GAME_SERVER_TIMER_COUNT, 30, 1, 1));
    EXPECT_TRUE(m_log.WaitFor("timer 5 7"));
    EXPECT_TRUE(m_log.WaitFor("k timer 2 9"));

    EXPECT_TRUE(m_pSession->SetTimer(6, 30, TIMES_INFINITY, 1));
    EXPECT_TRUE(m_log.WaitFor("timer 6 1", 2));
    EXPECT_TRUE(m_pSession->KillAllTimer());
    const std::size_t nFired = m_log.Count("timer 6 1");
    EXPECT_FALSE(m_log.WaitFor("timer 6 1", nFired + 1, 150ms));
}

// The owner closes the room from a timer: the timer thread holds the session's lock, so the socket
// is closed once that lock is let go, while the socket's worker may be waiting for it.
TEST_F(SessionWithScript, ClosingTheRoomFromATimerDoesNotWaitForTheSocketUnderTheLock) {
    LogOn(true);
    m_sink.m_onTimer = [this](DWORD) { m_pSession->CloseGameRoom(); };
    EXPECT_TRUE(m_pSession->SetTimer(1, 30, 1, 0));
    // Keep the socket's worker busy meanwhile.
    for (int i = 0; i < 20; ++i)
        m_script.Send(GF_GAME, 1, Bytes(200, 1));
    EXPECT_TRUE(m_script.WaitClosed(1));
    EXPECT_TRUE(WaitStatus(SERVICE_IDLE));
    EXPECT_EQ(m_log.Count("k close"), 1u);
    EXPECT_EQ(m_pSession->GetMyselftUserItem(), nullptr);
}

// The room is opened and closed again while the lock is held off the socket's thread, with the
// connection's link event waiting for that lock: the socket's close is deferred until the lock goes,
// and the link event that gets the lock first must not log the closed room on. The room stays idle
// and opens again.
TEST_F(SessionWithScript, AClosedRoomIsNotLoggedOnByALinkEventQueuedBehindTheClose) {
    SetUsers({EnterData(kMe, u"我")});
    bool bAwaited = false;
    Locked([&] {
        ASSERT_TRUE(Open());
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (!(bAwaited = m_pItem->IsLockAwaited()) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        m_pSession->CloseGameRoom();
        EXPECT_EQ(m_pSession->GetServiceStatus(), SERVICE_IDLE);
    });
    ASSERT_TRUE(bAwaited);
    ASSERT_TRUE(m_script.WaitClosed(1));
    EXPECT_EQ(m_pSession->GetServiceStatus(), SERVICE_IDLE);
    EXPECT_EQ(m_log.Count("link 0"), 0u);
    // Opened again, it logs on as usual.
    ASSERT_TRUE(Open());
    EXPECT_TRUE(WaitStatus(SERVICE_SERVING));
}

// Releasing the session while one of its timers (or its kernel's) is being reported: the release
// waits for the report, which stays inside until the release's kill has cancelled it, so nothing of
// the session is freed under the timer thread's feet (ASan).
TEST_F(SessionWithScript, ReleasingTheSessionWaitsForTimerReportsInProgress) {
    for (const bool bKernelTimer : {false, true}) {
        SCOPED_TRACE(bKernelTimer ? "kernel timer" : "session timer");
        if (m_pSession == nullptr) {
            m_pSession = static_cast<IGameServerItem*>(CreateGameRoom(IID_IGameServerItem, VER_IGameServerItem));
            ASSERT_NE(m_pSession, nullptr);
            m_pItem = GameServerItem::m_pGameRoom.load();
            m_pSession->SetClientKernelSink(&m_engine);
            ASSERT_TRUE(m_script.WaitClosed(1));  // the first session's connection
        }
        LogOn(true);
        std::atomic<bool> bInReport{false};
        std::promise<void> entered;
        std::atomic<bool> bEntered{false};
        auto hook = [&](DWORD) {
            if (bEntered.exchange(true)) return;
            bInReport = true;
            entered.set_value();
            ITimerEngine* pEngine = CGamePlaza::m_pITimerEngine.load();
            const auto deadline = std::chrono::steady_clock::now() + 5s;
            while (!pEngine->IsReportCancelled() && std::chrono::steady_clock::now() < deadline)
                std::this_thread::yield();
            bInReport = false;
        };
        if (bKernelTimer) {
            m_engine.m_onTimer = hook;
            ASSERT_TRUE(m_engine.m_pKernel->SetTimer(2, 30, 1, 0));
        } else {
            m_sink.m_onTimer = hook;
            ASSERT_TRUE(m_pSession->SetTimer(5, 30, 1, 0));
        }
        ASSERT_EQ(entered.get_future().wait_for(5s), std::future_status::ready);
        std::exchange(m_pSession, nullptr)->Release();
        m_pItem = nullptr;
        EXPECT_FALSE(bInReport.load());
        m_engine.m_onTimer = nullptr;
        m_sink.m_onTimer = nullptr;
    }
}

TEST_F(SessionWithScript, TableStatusesReachTheTableFrame) {
    SetRule(SR_HIDE_USER_INFO);
    LogOn(true);
    m_script.Send(GR_STATUS, SUB_GR_TABLE_INFO, backend::WriteTableInfo({{0, 0}, {1, 1}, {0, 1}}));
    m_script.Send(GR_STATUS, SUB_GR_TABLE_STATUS, backend::WriteTableStatus(0, false, true));
    m_script.Send(GR_SYSTEM, SUB_CM_SYSTEM_MESSAGE, backend::WriteSystemMessage(1, u"完"));
    ASSERT_TRUE(m_log.WaitFor("system 1 完"));
    EXPECT_TRUE(m_tableFrame.GetPlayFlag(0));
    EXPECT_TRUE(m_tableFrame.GetLockerFlag(1));
    EXPECT_TRUE(m_tableFrame.GetPlayFlag(1));
    EXPECT_FALSE(m_tableFrame.GetLockerFlag(2));
    EXPECT_TRUE(m_tableFrame.GetPlayFlag(2));
}

TEST_F(SessionWithScript, BankRepliesUpdateTheUserRecord) {
    LogOn(false);
    tagGlobalUserData* pUser = CGlobalUserInfo::m_pGlobalUserInfo->GetGlobalUserData();
    Bytes info(41, 0);
    const SCORE lScore = 10, lInsure = 20, lThird = 30;
    std::memcpy(&info[9], &lScore, 8);
    std::memcpy(&info[17], &lInsure, 8);
    std::memcpy(&info[25], &lThird, 8);
    EXPECT_TRUE(Read(GR_INSURE, SUB_GR_USER_INSURE_INFO, info));
    EXPECT_EQ(pUser->lUserScore, 10);
    EXPECT_EQ(pUser->lUserInsure, 20);
    EXPECT_EQ(pUser->lThirdScore, 30);
    EXPECT_EQ(m_log.Count("insure info 20"), 1u);
    EXPECT_FALSE(Read(GR_INSURE, SUB_GR_USER_INSURE_INFO, Bytes(40, 0)));

    Bytes exchange(24, 0);
    exchange[0] = 1;  // a failure changes nothing
    std::memcpy(&exchange[8], &lThird, 8);
    EXPECT_TRUE(Read(GR_INSURE, SUB_GR_USER_INSURE_EXCHANGE, exchange));
    EXPECT_EQ(pUser->lUserInsure, 20);
    exchange[0] = 0;
    EXPECT_TRUE(Read(GR_INSURE, SUB_GR_USER_INSURE_EXCHANGE, exchange));
    EXPECT_EQ(pUser->lUserInsure, 30);
    EXPECT_EQ(m_log.Count("exchange 0"), 1u);
}

// A text read to the end of its record may be far longer than a name; the test's own UTF-8 helper
// once read past its buffer on this record.
TEST_F(SessionWithScript, ALongNicknameInATransferRecordReachesTheOwnerWhole) {
    LogOn(false);
    const std::u16string nickname(3000, u'\u9F99');
    Bytes record(5 + (nickname.size() + 1) * sizeof(TCHAR), 0);
    const DWORD dwTarget = 4321;
    std::memcpy(&record[1], &dwTarget, sizeof(dwTarget));
    std::memcpy(&record[5], nickname.data(), nickname.size() * sizeof(TCHAR));
    EXPECT_TRUE(Read(GR_INSURE, SUB_GR_USER_TRANSFER_USER_INFO, record));
    std::string expected;
    for (std::size_t i = 0; i < nickname.size(); ++i)
        expected += "\xE9\xBE\x99";
    EXPECT_EQ(m_log.Count("transfer 4321 " + expected), 1u);
}

// Records of a wrong size are refused (the socket then drops the connection), never read past.
TEST_F(SessionWithScript, MalformedRecordsAreRefused) {
    LogOn(false);
    struct Case {
        WORD wMain, wSub;
        std::size_t nSize;
    } cases[] = {
        {GR_LOGON, SUB_GR_LOGON_SUCCESS, 7},
        {GR_CONFIG, SUB_GR_CONFIG_SERVER, 9},
        {GR_CONFIG, SUB_GR_CONFIG_PROPERTY, 36},
        {GR_CONFIG, SUB_GR_CONFIG_USER_RIGHT, 3},
        {GR_USER, SUB_GR_USER_ENTER, 51},
        {GR_USER, SUB_GR_USER_SCORE, 15},
        {GR_USER, SUB_GR_USER_STATUS, 8},
        {GR_USER, SUB_GR_REQUEST_FAILURE, 4},
        {GR_USER, SUB_GR_ROOM_OPERATE_FAILURE, 259},
        {GR_USER, SUB_GR_USER_INVITE, 7},
        {GR_USER, SUB_GR_PROPERTY_SUCCESS, 12},
        {GR_USER, SUB_GR_PROPERTY_TRUMPET, 333},
        {GR_STATUS, SUB_GR_TABLE_INFO, 5},
        {GR_STATUS, SUB_GR_TABLE_STATUS, 3},
        {GR_SYSTEM, SUB_CM_SYSTEM_MESSAGE, 4},
        {GR_SYSTEM, SUB_CM_ACTION_MESSAGE, 8},
        {GR_INSURE, SUB_GR_USER_INSURE_FAILURE, 4},
        {GR_INSURE, SUB_GR_USER_TRANSFER_USER_INFO, 68},
        {GR_ORDER_LIST, SUB_GR_ORDER_LIST, 1},
    };
    for (const Case& c : cases) {
        // 0xFF everywhere: any length field read from it points far past the end.
        EXPECT_FALSE(Read(c.wMain, c.wSub, Bytes(c.nSize, 0xFF)))
            << c.wMain << "," << c.wSub << " " << c.nSize;
    }
    // A system message whose length does not match its size, both ways.
    EXPECT_FALSE(Read(GR_SYSTEM, SUB_CM_SYSTEM_MESSAGE, Bytes{1, 0, 3, 0, 'a', 0, 'b', 0}));
    EXPECT_FALSE(Read(GR_SYSTEM, SUB_CM_SYSTEM_MESSAGE, Bytes{1, 0, 1, 0, 'a', 0, 'b', 0}));
    // Unknown subs and mains: accepted; unknown mains go to the owner.
    EXPECT_TRUE(Read(GR_USER, 999, Bytes(3, 1)));
    EXPECT_TRUE(Read(GR_MANAGER, 1, Bytes(3, 1)));
    EXPECT_TRUE(Read(4242, 7, Bytes(3, 1)));
    EXPECT_EQ(m_log.Count("read 4242 7 3"), 1u);
    Locked([&] { EXPECT_EQ(m_pSession->GetClientUserManager()->GetActiveUserCount(), 1u); });

    // Over the wire a refused record drops the connection with reason 4.
    m_script.Send(GR_USER, SUB_GR_USER_ENTER, Bytes(51, 0xFF));
    EXPECT_TRUE(m_log.WaitFor("shut 4"));
    EXPECT_TRUE(WaitStatus(SERVICE_IDLE));
}

TEST_F(SessionWithScript, RoomCommandsReachTheOwnerTheTableFrameAndTheKernel) {
    LogOn(true, 0, {EnterData(6001, u"同桌", 0, 1, US_SIT)});
    const Bytes invite{0, 0, 0x71, 0x17, 0, 0};  // table 0, user 6001
    EXPECT_TRUE(Read(GR_USER, SUB_GR_USER_INVITE, invite));
    EXPECT_EQ(m_log.Count("invite 6001 0"), 1u);
    EXPECT_TRUE(Read(GR_STATUS, SUB_GR_TABLE_STATUS, backend::WriteTableStatus(0, false, true)));
    EXPECT_TRUE(Read(GR_USER, SUB_GR_USER_INVITE, invite));  // the table plays: ignored
    EXPECT_EQ(m_log.Count("invite 6001 0"), 1u);

    auto PropertyFailure = [](BYTE cbCode) {
        Bytes record{0, 0, cbCode, 0, 0, 0};
        for (char16_t c : std::u16string(u"不够")) {
            record.push_back(static_cast<BYTE>(c));
            record.push_back(static_cast<BYTE>(c >> 8));
        }
        return record;
    };
    EXPECT_TRUE(Read(GR_USER, SUB_GR_PROPERTY_FAILURE, PropertyFailure(1)));
    EXPECT_TRUE(Read(GR_USER, SUB_GR_PROPERTY_FAILURE, PropertyFailure(5)));
    EXPECT_EQ(m_log.Count("system 34 不够"), 1u);
    EXPECT_EQ(m_log.Count("system 2 不够"), 1u);
    EXPECT_TRUE(Read(GR_USER, SUB_GR_PROPERTY_SUCCESS, Bytes(13, 0)));

    EXPECT_TRUE(Read(GR_USER, SUB_GR_USER_CHAT, Bytes(6, 1)));
    EXPECT_EQ(m_log.Count("read 3 201 6"), 1u);

    Bytes trumpet(TRUMPET_SIZE, 0);
    trumpet[0] = PROPERTY_ID_TRUMPET;
    trumpet[10] = 4;
    trumpet[14] = 'A';
    trumpet[78] = 'h';
    trumpet[80] = 'i';
    EXPECT_TRUE(Read(GR_USER, SUB_GR_PROPERTY_TRUMPET, trumpet));
    EXPECT_EQ(m_log.Count("trumpet A hi 4"), 1u);
    EXPECT_EQ(m_log.Count("k trumpet A hi 4"), 1u);

    EXPECT_TRUE(Read(GR_CONFIG, SUB_GR_CONFIG_USER_RIGHT, Bytes{9, 0, 0, 0}));
    EXPECT_EQ(m_log.Count("user right 9"), 1u);
    EXPECT_EQ(m_pItem->GetUserRight(), 9u);

    EXPECT_TRUE(Read(GR_USER, SUB_GR_USER_WAIT_DISTRIBUTE, {}));
    EXPECT_EQ(m_log.Count("k wait 1"), 1u);
    EXPECT_EQ(m_log.CountPrefix("k frame"), 0u);  // never taken for voice data
    EXPECT_TRUE(m_tableFrame.GetAllTableStatus());

    EXPECT_TRUE(Read(GR_LOGON, SUB_GR_LOGON_VALIDATE_SMS, {}));
    EXPECT_EQ(m_log.Count("sms"), 1u);
}

TEST_F(SessionWithScript, AnUpdateNoticeClosesTheConnection) {
    LogOn(false);
    Bytes notice(15, 0);
    notice[1] = 1;
    m_script.Send(GR_LOGON, SUB_GR_UPDATE_NOTIFY, notice);
    EXPECT_TRUE(m_log.WaitFor("update 0 1 0"));
    EXPECT_TRUE(m_script.WaitClosed(1));
    EXPECT_EQ(m_log.CountPrefix("shut"), 0u);
}

TEST_F(SessionWithScript, MatchAndOrderListAndRoomFailures) {
    LogOn(true);
    m_script.Send(GR_MATCH, SUB_GR_MATCH_ECHO, Bytes{9, 8, 7});
    auto echo = m_script.Take(GR_MATCH, SUB_GR_MATCH_ECHO);
    ASSERT_TRUE(echo.has_value());
    EXPECT_EQ(echo->data, (Bytes{9, 8, 7}));
    m_script.Send(GR_MATCH, SUB_GR_MATCH_401, Bytes{1, 2});
    EXPECT_TRUE(m_log.WaitFor("k match 407 2"));

    Bytes order{0, 2};
    order.resize(2 + 2 * ORDER_LIST_ENTRY_SIZE, 1);
    m_script.Send(GR_ORDER_LIST, SUB_GR_ORDER_LIST, order);
    EXPECT_TRUE(m_log.WaitFor("ranking finish"));
    EXPECT_EQ(m_log.Count("ranking 0") + m_log.Count("ranking 1"), 2u);

    Bytes failure(ROOM_OPERATE_FAILURE_SIZE, 0);
    failure[0] = 12;
    failure[4] = 'n';
    failure[6] = 'o';
    m_script.Send(GR_USER, SUB_GR_ROOM_OPERATE_FAILURE, failure);
    EXPECT_TRUE(m_log.WaitFor("room failure 12 no"));
}

}  // namespace
