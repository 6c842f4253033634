// The client kernel on its own: players by chair, look-on users, frame commands both ways, sends
// refused while not running, closing. The session is a recorder; the network road of the kernel
// is covered by the session tests.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "SessionTestSupport.h"
#include "backend/game/GameServerWire.h"
#include "kernel/LvLog.h"
#include "plaza/GlobalUserInfo.h"
#include "server/ClientKernel.h"
#include "server/GameServerRecords.h"

using namespace sessiontest;

namespace {

// A session that records what the kernel asks of it.
class RecordingSession : public IGameServerItem {
public:
    explicit RecordingSession(EventLog& log) : m_log(log) {}
    void Release() override {}
    void* QueryInterface(REFGUID, DWORD) override { return nullptr; }
    bool InitGameRoom(tagGameServer*, ITableFrame*, IGameServerItemSink*, INT, const TCHAR*) override {
        return false;
    }
    bool SendLogonPacket(const TCHAR*) override { return false; }
    void CloseGameRoom() override {}
    IClientUserItem* GetMyselftUserItem() override { return nullptr; }
    IClientUserManager* GetClientUserManager() override { return nullptr; }
    WORD SendData(WORD wMain, WORD wSub) override { return SendData(wMain, wSub, nullptr, 0); }
    WORD SendData(WORD wMain, WORD wSub, const void* pData, WORD wSize) override {
        const BYTE* pcb = static_cast<const BYTE*>(pData);
        m_sent.push_back({wMain, wSub, Bytes(pcb, pcb + wSize)});
        m_log.Add("send " + N(wMain) + " " + N(wSub) + " " + N(wSize));
        return wSize;
    }
    WORD SendDataStream(WORD wMain, WORD wSub, const void*, WORD wSize) override {
        m_log.Add("stream " + N(wMain) + " " + N(wSub) + " " + N(wSize));
        return wSize;
    }
    void SetClientKernelSink(IUnknownEx*) override {}
    bool StartGameClient() override { return false; }
    bool StartClientFinish() override { return false; }
    void CloseGameClient() override {}
    BYTE GetServiceStatus() override { return SERVICE_SERVING; }
    bool OnClientKernelClose() override {
        m_log.Add("session kernel close");
        return true;
    }
    bool SetTimer(DWORD, DWORD, DWORD, DWORD) override { return false; }
    bool KillTimer(DWORD) override { return false; }
    bool KillAllTimer() override { return false; }
    void RunLocked(const std::function<void()>& fn) override {
        ++m_nLocked;
        fn();
    }

    struct Sent {
        WORD wMain, wSub;
        Bytes data;
    };
    std::vector<Sent> m_sent;
    int m_nLocked = 0;  // reads of the kernel's users under the session's lock

private:
    EventLog& m_log;
};

constexpr DWORD kMe = 1001;
constexpr WORD kTable = 4;

class ClientKernelTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_kernel.InitClientKernel(&m_session, &m_engine));
        ASSERT_EQ(m_engine.m_pKernel, &m_kernel);
        tagUserAttribute user{kMe, kTable, 1, 0, 0};
        tagMBServerAttribute server{};
        server.wChairCount = 3;
        server.wKindID = 316;
        m_kernel.OnConfigServerInfo(user, server);
        m_log.Clear();
    }

    ClientUserItem& User(DWORD dwUserID, WORD wChairID, BYTE cbStatus, WORD wTableID = kTable) {
        auto item = std::make_unique<ClientUserItem>();
        tagUserInfo* pInfo = item->GetUserInfo();
        pInfo->dwUserID = dwUserID;
        pInfo->wTableID = wTableID;
        pInfo->wChairID = wChairID;
        pInfo->cbUserStatus = cbStatus;
        m_items.push_back(std::move(item));
        return *m_items.back();
    }
    void Seat(ClientUserItem& item, WORD wTableID, WORD wChairID, BYTE cbStatus) {
        item.GetUserInfo()->wTableID = wTableID;
        item.GetUserInfo()->wChairID = wChairID;
        item.GetUserInfo()->cbUserStatus = cbStatus;
    }
    bool Frame(WORD wSub, const Bytes& data) {
        return m_kernel.OnEventTCPSocketRead(GF_FRAME, wSub, data.data(), static_cast<WORD>(data.size()));
    }
    // A started kernel with the local user on chair 1.
    ClientUserItem& StartWithMe() {
        ClientUserItem& me = User(kMe, 1, US_SIT);
        EXPECT_TRUE(m_kernel.OnGameUserEnter(&me));
        m_kernel.StartFinish();
        return me;
    }

    EventLog m_log;
    RecordingEngine m_engine{m_log};
    RecordingSession m_session{m_log};
    ClientKernel m_kernel;
    std::vector<std::unique_ptr<ClientUserItem>> m_items;
};

TEST_F(ClientKernelTest, UsersOutsideTheTablesChairsAreRefusedWithoutTellingTheEngine) {
    EXPECT_FALSE(m_kernel.OnGameUserEnter(&User(7, 3, US_SIT)));  // chair == chair count
    EXPECT_FALSE(m_kernel.OnGameUserEnter(&User(8, 0, US_SIT, INVALID_TABLE)));
    EXPECT_FALSE(m_kernel.OnGameUserEnter(nullptr));
    EXPECT_EQ(m_log.CountPrefix("k enter"), 0u);

    ClientUserItem& last = User(9, 2, US_READY);
    EXPECT_TRUE(m_kernel.OnGameUserEnter(&last));
    EXPECT_EQ(m_kernel.GetTableUserItem(2), &last);
    EXPECT_EQ(m_log.Count("k enter 9 2 0"), 1u);
    EXPECT_EQ(m_kernel.GetTableUserItem(MAX_CHAIR), nullptr);
    EXPECT_EQ(m_kernel.GetTableUserItem(0xFFFF), nullptr);
}

TEST_F(ClientKernelTest, LocalUserIsFoundByUserIdAndLookOnUsersAreKeptApart) {
    ClientUserItem& me = User(kMe, 1, US_SIT);
    ClientUserItem& watcher = User(50, 0, US_LOOKON);
    EXPECT_TRUE(m_kernel.IsLookonMode());  // nobody known yet
    ASSERT_TRUE(m_kernel.OnGameUserEnter(&me));
    ASSERT_TRUE(m_kernel.OnGameUserEnter(&watcher));
    ASSERT_TRUE(m_kernel.OnGameUserEnter(&watcher));  // a second start lists it once

    EXPECT_EQ(m_kernel.GetMeUserItem(), &me);
    EXPECT_EQ(m_kernel.GetMeChairID(), 1);
    EXPECT_FALSE(m_kernel.IsLookonMode());
    EXPECT_EQ(m_kernel.GetTableUserItem(0), nullptr);  // the watcher takes no chair
    EXPECT_EQ(m_kernel.GetLookonUserCount(), 1);
    EXPECT_EQ(m_log.Count("k enter 50 0 1"), 2u);

    m_kernel.StartFinish();
    Seat(watcher, INVALID_TABLE, INVALID_CHAIR, US_FREE);
    EXPECT_TRUE(m_kernel.OnGameUserStatus(&watcher, {INVALID_TABLE, INVALID_CHAIR, US_FREE}));
    EXPECT_EQ(m_log.Count("k leave 50 65535 1"), 1u);
    EXPECT_EQ(m_kernel.GetLookonUserCount(), 0);
}

TEST_F(ClientKernelTest, SendsAreRefusedUntilStartFinishWhichSendsTheGameOption) {
    const BYTE cbMove[] = {1, 2, 3};
    EXPECT_EQ(m_kernel.SendData(GF_GAME, 1, cbMove, sizeof(cbMove)), KERNEL_SEND_REFUSED);
    EXPECT_EQ(m_kernel.SendDataStream(GF_FRAME, 12, cbMove, sizeof(cbMove)), KERNEL_SEND_REFUSED);
    EXPECT_FALSE(m_kernel.IsServiceStatus());
    EXPECT_TRUE(m_session.m_sent.empty());

    m_engine.m_bAllowLookon = true;
    EXPECT_TRUE(m_kernel.StartFinish());
    EXPECT_TRUE(m_kernel.IsServiceStatus());
    ASSERT_EQ(m_session.m_sent.size(), 1u);
    EXPECT_EQ(m_session.m_sent[0].wMain, GF_FRAME);
    EXPECT_EQ(m_session.m_sent[0].wSub, SUB_GF_GAME_OPTION);
    EXPECT_EQ(m_session.m_sent[0].data, (Bytes{1, 0, 0, 0, 0, 0, 0, 0, 0}));

    EXPECT_EQ(m_kernel.SendData(GF_GAME, 1, cbMove, sizeof(cbMove)), 0);
    EXPECT_EQ(m_kernel.SendDataStream(GF_FRAME, 12, cbMove, sizeof(cbMove)), 0);
    EXPECT_EQ(m_log.Count("send 200 1 3"), 1u);
    EXPECT_EQ(m_log.Count("stream 100 12 3"), 1u);
}

TEST_F(ClientKernelTest, ReadyIsSentOnlyWhileTheLocalUserIsAtMostSeated) {
    EXPECT_FALSE(m_kernel.SendUserReady(nullptr, 0));  // no local user
    ClientUserItem& me = StartWithMe();
    EXPECT_TRUE(m_kernel.SendUserReady(nullptr, 0));
    EXPECT_EQ(m_log.Count("send 100 2 0"), 1u);
    me.GetUserInfo()->cbUserStatus = US_READY;
    EXPECT_FALSE(m_kernel.SendUserReady(nullptr, 0));
    EXPECT_EQ(m_log.Count("send 100 2 0"), 1u);
}

// The own user's status is read under the session's lock (the socket thread rewrites the record),
// and the kernel forgets the item with the table: the user manager gives it to someone else.
TEST_F(ClientKernelTest, TheOwnUserIsReadUnderTheSessionsLockAndForgottenWithTheTable) {
    ClientUserItem& me = StartWithMe();
    int nLocked = m_session.m_nLocked;
    EXPECT_TRUE(m_kernel.SendUserReady(nullptr, 0));
    EXPECT_GT(m_session.m_nLocked, nLocked);
    nLocked = m_session.m_nLocked;
    EXPECT_FALSE(m_kernel.IsLookonMode());
    EXPECT_GT(m_session.m_nLocked, nLocked);

    // The local user leaves the table: the table starts over without anyone on it.
    EXPECT_TRUE(m_kernel.OnGameUserStatus(&me, {INVALID_TABLE, INVALID_CHAIR, US_FREE}));
    EXPECT_EQ(m_kernel.GetMeUserItem(), nullptr);
    EXPECT_TRUE(m_kernel.IsLookonMode());
    EXPECT_FALSE(m_kernel.SendUserReady(nullptr, 0));

    ASSERT_TRUE(m_kernel.OnGameUserEnter(&me));
    EXPECT_EQ(m_kernel.GetMeUserItem(), &me);
    m_kernel.CloseClientKernel(false);
    EXPECT_EQ(m_kernel.GetMeUserItem(), nullptr);
}

TEST_F(ClientKernelTest, FrameSystemMessagesGoToTheTableTheSystemOrBoth) {
    StartWithMe();
    struct Case {
        WORD wType;
        std::size_t nTable, nSystem;
    } cases[] = {{0x0010, 1, 0}, {0x0011, 1, 1}, {0x0001, 0, 1}, {0x0210, 1, 1}};
    for (const Case& c : cases) {
        m_log.Clear();
        EXPECT_TRUE(Frame(SUB_GF_SYSTEM_MESSAGE, backend::WriteSystemMessage(c.wType, u"开局")));
        EXPECT_EQ(m_log.Count("k table message " + N(c.wType) + " 开局"), c.nTable) << c.wType;
        EXPECT_EQ(m_log.Count("k system " + N(c.wType) + " 开局"), c.nSystem) << c.wType;
        if (c.nTable && c.nSystem) {
            EXPECT_EQ(m_log.Events().front().rfind("k table message", 0), 0u);
        }
    }
    EXPECT_FALSE(Frame(SUB_GF_SYSTEM_MESSAGE, Bytes{0x10, 0x00, 0x01}));  // no full head
}

TEST_F(ClientKernelTest, LookOnStatusTellsTheEngineAndARefusalIsShown) {
    EXPECT_TRUE(Frame(SUB_GF_LOOKON_STATUS, Bytes{0, 0}));  // the local user is not known yet
    EXPECT_EQ(m_log.Size(), 0u);

    StartWithMe();
    m_log.Clear();
    EXPECT_TRUE(Frame(SUB_GF_LOOKON_STATUS, Bytes{0, 0}));
    EXPECT_EQ(m_log.Events(),
              (std::vector<std::string>{"k lookon 1 2", std::string("k message 3 ") + LOOKON_REFUSED_TEXT}));
    m_log.Clear();
    EXPECT_TRUE(Frame(SUB_GF_LOOKON_STATUS, Bytes{1, 0}));
    EXPECT_EQ(m_log.Events(), (std::vector<std::string>{"k lookon 1 2"}));
    EXPECT_FALSE(Frame(SUB_GF_LOOKON_STATUS, Bytes{1}));
}

TEST_F(ClientKernelTest, FrameCommandsReachTheirEngineCalls) {
    ClientUserItem& me = StartWithMe();
    EXPECT_TRUE(Frame(SUB_GF_GAME_STATUS, Bytes{100, 1}));
    EXPECT_EQ(m_kernel.GetGameStatus(), 100);
    EXPECT_FALSE(Frame(SUB_GF_GAME_STATUS, Bytes{7}));
    EXPECT_EQ(m_kernel.GetGameStatus(), 100);

    me.GetUserInfo()->cbUserStatus = US_LOOKON;
    EXPECT_TRUE(Frame(SUB_GF_GAME_SCENE, Bytes{1, 2, 3, 4}));
    EXPECT_EQ(m_log.Count("k scene 100 1 4"), 1u);
    me.GetUserInfo()->cbUserStatus = US_SIT;

    const Bytes voice(30, 7);
    for (WORD wSub : {SUB_GF_FRAME_10, SUB_GF_USER_VOICE, SUB_GF_FRAME_14})
        EXPECT_TRUE(Frame(wSub, voice));
    EXPECT_EQ(m_log.Count("k frame 12 30"), 1u);
    EXPECT_EQ(m_log.CountPrefix("k frame "), 3u);
    EXPECT_TRUE(Frame(SUB_GF_WAIT_DISTRIBUTE, {}));
    EXPECT_EQ(m_log.Count("k wait 1"), 1u);
    EXPECT_TRUE(Frame(SUB_GF_ALMS_RESULT, Bytes{5}));
    EXPECT_EQ(m_log.Count("k alms 5"), 1u);
    for (WORD wSub : {SUB_GF_MATCH_210, SUB_GF_MATCH_211, SUB_GF_MATCH_213})
        EXPECT_TRUE(Frame(wSub, Bytes{1}));
    EXPECT_EQ(m_log.CountPrefix("k match 21"), 3u);
    EXPECT_TRUE(Frame(SUB_GF_USER_READY, {}));
    EXPECT_TRUE(Frame(777, Bytes{1}));

    // Action message: at least 9 bytes and the whole text inside.
    Bytes action{3, 0, 2, 0, 9, 0, 0, 0, u'好' & 0xFF, u'好' >> 8, u'的' & 0xFF, u'的' >> 8};
    EXPECT_TRUE(Frame(SUB_GF_ACTION_MESSAGE, action));
    EXPECT_EQ(m_log.Count("k action 3 9 好的 2048"), 1u);
    action.resize(10);
    EXPECT_FALSE(Frame(SUB_GF_ACTION_MESSAGE, action));

    EXPECT_TRUE(m_kernel.OnEventTCPSocketRead(GF_GAME, 4, voice.data(), 30));
    EXPECT_EQ(m_log.Count("k game 4 30 " + N((7 * 30) % 251)), 1u);
    EXPECT_FALSE(m_kernel.OnEventTCPSocketRead(GR_LOGON, 1, nullptr, 0));
}

TEST_F(ClientKernelTest, TrumpetsOutsideTheUsersScopeAreDropped) {
    CGlobalUserInfo global;
    global.GetGlobalUserData()->dwReplyNumber13 = 5;
    StartWithMe();
    auto Trumpet = [](WORD wIndex, DWORD dwScope) {
        Bytes record(TRUMPET_SIZE, 0);
        record[0] = static_cast<BYTE>(wIndex);
        std::memcpy(&record[6], &dwScope, 4);
        record[10] = 9;
        const char16_t nick[] = u"甲", text[] = u"喊";
        std::memcpy(&record[14], nick, 2);
        std::memcpy(&record[78], text, 2);
        return record;
    };
    struct Case {
        WORD wIndex;
        DWORD dwScope;
        const char* pszEvent;  // null: dropped
    } cases[] = {{18, 5, "k trumpet 甲 喊 9"},
                 {19, 0, "k typhon 甲 喊 9"},
                 {20, 5, "k super typhon 甲 喊 9"},
                 {18, 6, nullptr}};
    for (const Case& c : cases) {
        m_log.Clear();
        const Bytes record = Trumpet(c.wIndex, c.dwScope);
        EXPECT_TRUE(
            m_kernel.OnEventTCPSocketRead(GR_USER, SUB_GR_PROPERTY_TRUMPET, record.data(), TRUMPET_SIZE));
        if (c.pszEvent != nullptr)
            EXPECT_EQ(m_log.Events(), std::vector<std::string>{c.pszEvent});
        else
            EXPECT_EQ(m_log.Size(), 0u);
    }
}

TEST_F(ClientKernelTest, TheLocalUserLeavingEmptiesTheTableButKeepsRunning) {
    ClientUserItem& me = StartWithMe();
    ClientUserItem& other = User(2002, 0, US_SIT);
    ClientUserItem& watcher = User(3003, 2, US_LOOKON);
    m_kernel.OnGameUserEnter(&other);
    m_kernel.OnGameUserEnter(&watcher);
    Frame(SUB_GF_GAME_STATUS, Bytes{100, 0});

    // A status change in place reaches the engine; the local user's also hides the wait.
    EXPECT_TRUE(m_kernel.OnGameUserStatus(&me, {kTable, 1, US_READY}));
    EXPECT_EQ(m_log.Count("k wait 0"), 1u);
    EXPECT_TRUE(m_kernel.OnGameUserStatus(&other, {kTable, 0, US_READY}));
    EXPECT_EQ(m_log.Count("k wait 0"), 1u);

    m_log.Clear();
    Seat(me, INVALID_TABLE, INVALID_CHAIR, US_FREE);
    EXPECT_TRUE(m_kernel.OnGameUserStatus(&me, {INVALID_TABLE, INVALID_CHAIR, US_FREE}));
    EXPECT_EQ(m_log.Events(), std::vector<std::string>{"k reset"});
    for (WORD wChair = 0; wChair < MAX_CHAIR; ++wChair)
        EXPECT_EQ(m_kernel.GetTableUserItem(wChair), nullptr);
    EXPECT_EQ(m_kernel.GetLookonUserCount(), 0);
    EXPECT_EQ(m_kernel.GetGameStatus(), 0);
    EXPECT_EQ(m_kernel.GetMeChairID(), 1);  // an invalid chair does not overwrite it
    EXPECT_TRUE(m_kernel.IsServiceStatus());
}

TEST_F(ClientKernelTest, AnotherUserLeavingOrMovingToAnotherTableLeavesThisOne) {
    StartWithMe();
    ClientUserItem& a = User(2002, 0, US_SIT);
    ClientUserItem& b = User(3003, 2, US_SIT);
    m_kernel.OnGameUserEnter(&a);
    m_kernel.OnGameUserEnter(&b);
    m_log.Clear();

    EXPECT_TRUE(m_kernel.OnGameUserStatus(&a, {INVALID_TABLE, INVALID_CHAIR, US_FREE}));
    Seat(b, kTable + 1, 0, US_SIT);
    EXPECT_TRUE(m_kernel.OnGameUserStatus(&b, {kTable + 1, 0, US_SIT}));
    EXPECT_EQ(m_log.Events(), (std::vector<std::string>{"k leave 2002 0 0", "k leave 3003 2 0"}));
    EXPECT_EQ(m_kernel.GetTableUserItem(0), nullptr);
    EXPECT_EQ(m_kernel.GetTableUserItem(2), nullptr);

    // Before the kernel runs, status changes are not taken.
    ClientKernel idle;
    EXPECT_FALSE(idle.OnGameUserStatus(&a, {INVALID_TABLE, INVALID_CHAIR, US_FREE}));
    EXPECT_FALSE(idle.OnGameUserScore(&a, tagMobileUserScore{}));
}

TEST_F(ClientKernelTest, ClosingDropsTheEngineAndAsksTheSessionToStandUpWhenTold) {
    StartWithMe();
    m_kernel.CloseClientKernel(true);
    EXPECT_EQ(m_log.Count("k close"), 1u);
    EXPECT_EQ(m_log.Count("session kernel close"), 1u);
    EXPECT_FALSE(m_kernel.IsServiceStatus());
    EXPECT_EQ(m_kernel.GetGameStatus(), 1);
    EXPECT_EQ(m_kernel.GetTableUserItem(1), nullptr);
    EXPECT_EQ(m_kernel.SendData(GF_GAME, 1), KERNEL_SEND_REFUSED);

    // The engine is gone: nothing reaches it any more.
    const BYTE cbData[] = {1};
    m_kernel.OnEventTCPSocketRead(GF_GAME, 1, cbData, 1);
    EXPECT_EQ(m_log.CountPrefix("k game"), 0u);

    m_kernel.CloseClientKernel(false);
    EXPECT_EQ(m_log.Count("session kernel close"), 1u);
    EXPECT_FALSE(m_kernel.InitClientKernel(nullptr, &m_engine));
}

TEST(ClientKernelFactory, AnswersTheInterfaceOrNothing) {
    IClientKernel* pKernel =
        static_cast<IClientKernel*>(CreateClientKernel(IID_IClientKernel, VER_IClientKernel));
    ASSERT_NE(pKernel, nullptr);
    pKernel->Release();
    std::vector<std::string> lines;
    auto previous = lvlog::SetLineHook([&](std::string_view line) {
        lines.emplace_back(line);
        return false;
    });
    EXPECT_EQ(CreateClientKernel(IID_IClientKernel, 0x07010200), nullptr);
    lvlog::SetLineHook(previous);
    EXPECT_EQ(lines, std::vector<std::string>{"query interface failed"});
}

}  // namespace
