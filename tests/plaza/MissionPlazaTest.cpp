// The plaza mission and the plaza object over real loopback TCP: the plaza connects through the
// plaza object's mission manager to a scripted log-on server on the backend endpoint.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "PlazaTestSupport.h"
#include "kernel/TCPSocket.h"
#include "plaza/GameListData.h"
#include "plaza/GamePlaza.h"
#include "plaza/GlobalUserInfo.h"
#include "plaza/MissionLogon.h"
#include "plaza/MissionPlaza.h"

using namespace plazatest;

namespace {

class RecordingPlazaSink : public IGamePlazaSink {
public:
    explicit RecordingPlazaSink(SinkRecorder& recorder) : m_recorder(recorder) {}
    void Release() override {}
    void* QueryInterface(REFGUID Guid, DWORD dwQueryVer) override {
        QUERYINTERFACE(IGamePlazaSink, Guid, dwQueryVer);
        QUERYINTERFACE_IUNKNOWNEX(IGamePlazaSink, Guid, dwQueryVer);
        return nullptr;
    }
    void OnEventGamePlazaLink(INT nErrorCode) override { m_recorder.Push({"link", {nErrorCode}}); }
    void OnEventGamePlazaShut(BYTE cbShutReason) override { m_recorder.Push({"shut", {cbShutReason}}); }
    void OnGamePlazaSuccess(INT nResult, const char* pszText) override {
        m_recorder.Push({"success", {nResult}, pszText});
    }
    void OnGamePlazaFailure(LONG lResultCode, const char* pszText) override {
        m_recorder.Push({"failure", {lResultCode}, pszText});
    }
    void OnGamePlazaUpdateLogonServer() override { m_recorder.Push({"server change"}); }
    void OnMessage(const TCHAR* pszTitle, const TCHAR* pszText) override {
        m_recorder.Push({"message", {pszTitle == nullptr ? 0 : 1}, {}, pszText, pszTitle ? pszTitle : u""});
    }
    void OnTimer(DWORD dwTimerID, DWORD dwBindParameter) override {
        m_recorder.Push({"timer", {dwTimerID, dwBindParameter}});
    }
    void OnQueryTaskListFinish(BYTE cbProgress) override { m_recorder.Push({"task finish", {cbProgress}}); }
    void OnServerOnLineFinish() override { m_recorder.Push({"online finish"}); }
    void QueryTotalRecordResult() override { m_recorder.Push({"history end"}); }
    void OnRoomCard(const void* pData, WORD wDataSize) override { Data("room card", pData, wDataSize); }
    void OnSubBuildRoom(const void* pData, WORD wDataSize) override { Data("build", pData, wDataSize); }
    void OnSubJoinRoom(const void* pData, WORD wDataSize) override { Data("join", pData, wDataSize); }
    void OnSubQueryMyRoom(const void* pData, WORD wDataSize) override { Data("my room", pData, wDataSize); }
    void OnExtraOperaFailure(const void* pData, WORD wDataSize) override {
        Data("extra failure", pData, wDataSize);
    }
    void OnBindPhoneResult(const void* pData, WORD wDataSize) override {
        Data("bind phone", pData, wDataSize);
    }
    void OnCreateTableResult(const void* pData, WORD wDataSize) override {
        Data("create table", pData, wDataSize);
    }

private:
    void Data(const char* name, const void* pData, WORD wDataSize) {
        const BYTE* p = static_cast<const BYTE*>(pData);
        m_recorder.Push({name, {wDataSize}, {}, {}, {}, Bytes(p, p + wDataSize)});
    }
    SinkRecorder& m_recorder;
};

// A test stand-in for the game-server connection's timer face.
class RecordingTimerSink : public ITimerEngineSink {
public:
    explicit RecordingTimerSink(SinkRecorder& recorder) : m_recorder(recorder) {}
    void Release() override {}
    void* QueryInterface(REFGUID, DWORD) override { return nullptr; }
    bool OnEventTimer(DWORD dwTimerID, DWORD dwBindParameter) override {
        m_recorder.Push({"game timer", {dwTimerID, dwBindParameter}});
        return true;
    }

private:
    SinkRecorder& m_recorder;
};

class MissionPlazaTest : public ::testing::Test {
protected:
    void SetUp() override {
        static int s_dummyVM;
        initAndroidEnv(&s_dummyVM);
        ASSERT_TRUE(server.Started());
        auto* pInterface = static_cast<IGamePlaza*>(CreateGamePlaza(IID_IGamePlaza, VER_IGamePlaza));
        ASSERT_NE(pInterface, nullptr);
        gamePlaza = static_cast<CGamePlaza*>(pInterface);
        mission = gamePlaza->GetMissionPlaza();
        ASSERT_TRUE(mission->SetGamePlazaSink(&sink));
        tagGlobalUserData& user = User();
        user.dwUserID = 88;
        user.dwReplyNumber13 = 500;
        std::u16string account = u"player88";
        std::memcpy(user.szAccounts, account.c_str(), (account.size() + 1) * 2);
        std::u16string password = u"0123456789ABCDEF0123456789ABCDEF";
        std::memcpy(user.szPassword, password.c_str(), (password.size() + 1) * 2);
    }
    void TearDown() override {
        if (gamePlaza != nullptr) gamePlaza->Release();
    }

    tagGlobalUserData& User() { return *gamePlaza->GetGlobalUserInfo()->GetGlobalUserData(); }
    tagGlobalServerData& Server() { return *gamePlaza->GetGlobalUserInfo()->GetGlobalServerData(); }

    // Connects the plaza mission, checks its log-on request, and returns the connection id; with
    // bLogon the server accepts the log-on and the mission reaches state 2.
    backend::ConnectionId ConnectPlaza(bool bLogon = true) {
        EXPECT_TRUE(mission->Connect("127.0.0.1", server.Port()));
        auto link = recorder.Next("link");
        EXPECT_TRUE(link && link->numbers[0] == 0);
        auto logon = server.NextPacket(100, 4);
        EXPECT_TRUE(logon);
        if (!logon) return 0;
        EXPECT_EQ(logon->data, RecordWriter(134)
                                   .At<DWORD>(0, 88)
                                   .Wide(4, u"player88")
                                   .Narrow(68, "0123456789ABCDEF0123456789ABCDEF")
                                   .bytes());
        if (bLogon) {
            server.Endpoint().Send(logon->id, 100, 102);
            EXPECT_TRUE(recorder.Next("success"));
            EXPECT_EQ(mission->GetState(), PLAZA_STATE_LOGON);
        }
        return logon->id;
    }

    ScriptedServer server;
    SinkRecorder recorder;
    RecordingPlazaSink sink{recorder};
    CGamePlaza* gamePlaza = nullptr;
    CMissionPlaza* mission = nullptr;
};

TEST_F(MissionPlazaTest, LogsOnByUserIDAndStoresTheServer) {
    LogCapture log;
    EXPECT_EQ(mission->GetState(), PLAZA_STATE_IDLE);
    ConnectPlaza();
    EXPECT_STREQ(Server().szServerAddr, "127.0.0.1");
    EXPECT_EQ(Server().wServerPort, server.Port());
    EXPECT_TRUE(log.Has("qlog: plaza logon userid success."));
    EXPECT_FALSE(mission->Connect("", 8200));
}

TEST_F(MissionPlazaTest, RequestsAreRefusedUntilLoggedOnAndThenSentExactly) {
    const BYTE build[18] = {0x3C, 0x01, 88};
    const BYTE join[8] = {88, 0, 0, 0, 0x40, 0x42, 0x0F, 0};
    struct Request {
        const char* name;
        std::function<bool()> send;
        WORD main, sub;
        Bytes data;
    };
    const Request requests[] = {
        {"room cards", [&] { return mission->QueryRoomCard(); }, 105, 101, RecordWriter().Append<DWORD>(88)},
        {"build room", [&] { return mission->SendBuildRoom(build, sizeof(build)); }, 105, 103,
         Bytes(build, build + sizeof(build))},
        {"join room", [&] { return mission->SendJoinRoom(join, sizeof(join)); }, 105, 104,
         Bytes(join, join + sizeof(join))},
        {"my room", [&] { return mission->SendQueryMyRoom(3); }, 105, 105,
         RecordWriter().Append<DWORD>(88).Append<BYTE>(3)},
        {"history", [&] { return mission->OnQueryTotalRecord(1, 20); }, 105, 108,
         RecordWriter().Append<DWORD>(88).Append<LONG>(1).Append<LONG>(20)},
        {"task progress", [&] { return mission->QueryTaskProgress(9); }, 101, 104,
         RecordWriter().Append<DWORD>(88).Append<WORD>(9)},
        {"chart", [&] { return mission->QueryChart(316); }, 2, 2,
         RecordWriter().Append<DWORD>(500).Append<BYTE>(1).Append<WORD>(316)},
        {"online counts", [&] { return mission->QueryServerOnLine(0); }, 2, 3,
         RecordWriter().Append<WORD>(0)},
    };
    for (const Request& r : requests)
        EXPECT_FALSE(r.send()) << r.name << " before connecting";
    EXPECT_FALSE(mission->OnFeedBack(u"hi"));

    auto id = ConnectPlaza(false);
    EXPECT_EQ(mission->GetState(), PLAZA_STATE_LOGGING_ON);
    EXPECT_FALSE(mission->QueryRoomCard());
    server.Endpoint().Send(id, 100, 102);
    ASSERT_TRUE(recorder.Next("success"));

    for (const Request& r : requests) {
        SCOPED_TRACE(r.name);
        ASSERT_TRUE(r.send());
        auto seen = server.NextRequest();
        ASSERT_TRUE(seen);  // the first request seen is this one: nothing went out before
        EXPECT_EQ(seen->main, r.main);
        EXPECT_EQ(seen->sub, r.sub);
        EXPECT_EQ(seen->data, r.data);
    }
    EXPECT_TRUE(mission->OnFeedBack(u"hi"));
}

TEST_F(MissionPlazaTest, RoomRepliesReachTheSinkAndTheStore) {
    auto id = ConnectPlaza();
    GameTaskInfo& store = *mission->GetGameTaskInfo();

    server.Endpoint().Send(id, 105, 101, Bytes{1, 2});  // short: refused, connection kept
    server.Endpoint().Send(id, 105, 101, RecordWriter().Append<DWORD>(88).Append<DWORD>(6).bytes());
    auto cards = recorder.Next("room card");
    ASSERT_TRUE(cards);
    EXPECT_EQ(cards->data, RecordWriter().Append<DWORD>(88).Append<DWORD>(6).bytes());

    const Bytes built = RecordWriter().Append<WORD>(11).Append<DWORD>(123456).bytes();
    server.Endpoint().Send(id, 105, 103, built);
    server.Endpoint().Send(id, 105, 104, built);
    server.Endpoint().Send(id, 105, 105, Bytes{2, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(recorder.Next("build")->data, built);
    EXPECT_EQ(recorder.Next("join")->data, built);
    EXPECT_EQ(recorder.Next("my room")->data.size(), 7u);

    // A failure shorter than its 260-byte record reaches the lobby widened and terminated.
    server.Endpoint().Send(id, 105, 110,
                           RecordWriter().Append<LONG>(-3).AppendBytes(WideBytes(u"no")).bytes());
    auto failure = recorder.Next("extra failure");
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->data.size(), 260u);
    EXPECT_EQ(failure->data, RecordWriter(260).At<LONG>(0, -3).Wide(4, u"no").bytes());

    // History: 1,280 bytes are two records, a size off the record is refused, empty ends the list.
    RecordWriter history(1280);
    history.At<DWORD>(0, 111111).At<DWORD>(640, 222222).Narrow(620, "2024-01-01 10:00");
    server.Endpoint().Send(id, 105, 108, history.bytes());
    server.Endpoint().Send(id, 105, 108, Bytes(641, 0));
    server.Endpoint().Send(id, 105, 108);
    ASSERT_TRUE(recorder.Next("history end"));
    ASSERT_EQ(store.m_RoomTotalRecord.GetCount(), 2);
    EXPECT_EQ(store.GetTotalRecord(1)->dwRoomNumber, 222222u);
    EXPECT_EQ(store.GetTotalRecord(0)->TimeText(), "2024-01-01 10:00");
    EXPECT_EQ(store.GetTotalRecord(2), nullptr);

    // Play counts replace the list; the next history request clears the records.
    server.Endpoint().Send(
        id, 105, 106, RecordWriter(11).At<WORD>(0, 316).At<BYTE>(2, 1).At<LONG>(3, 9).At<LONG>(7, 4).bytes());
    server.Endpoint().Send(id, 101, 102);
    ASSERT_TRUE(recorder.Next("task finish"));
    EXPECT_EQ(store.GetMoneyCount(316, 9, 1), 4);
    // The next answer replaces the history as a whole, on the receive thread; an empty answer empties it.
    ASSERT_TRUE(mission->OnQueryTotalRecord(1, 20));
    EXPECT_EQ(store.m_RoomTotalRecord.GetCount(), 2);  // untouched until the answer comes
    server.Endpoint().Send(id, 105, 108, RecordWriter(640).At<DWORD>(0, 333333).bytes());
    server.Endpoint().Send(id, 105, 108);
    ASSERT_TRUE(recorder.Next("history end"));
    ASSERT_EQ(store.m_RoomTotalRecord.GetCount(), 1);
    EXPECT_EQ(store.GetTotalRecord(0)->dwRoomNumber, 333333u);
    ASSERT_TRUE(mission->OnQueryTotalRecord(1, 20));
    server.Endpoint().Send(id, 105, 108);
    ASSERT_TRUE(recorder.Next("history end"));
    EXPECT_EQ(store.m_RoomTotalRecord.GetCount(), 0);
    EXPECT_EQ(mission->GetState(), PLAZA_STATE_LOGON);  // refused replies never drop the plaza link
}

// The lobby asks for the history (and reads it) on its own thread while the plaza socket's thread is
// still storing an answer: under TSan, nothing of the list may be touched by both unguarded.
TEST_F(MissionPlazaTest, HistoryRequestsAndReadsRaceNoAnswerBeingStored) {
    auto id = ConnectPlaza();
    GameTaskInfo& store = *mission->GetGameTaskInfo();
    RecordWriter history(640 * 5);
    for (DWORD i = 0; i < 5; ++i)
        history.At<DWORD>(640 * i, 100000 + i);
    for (int nAnswer = 0; nAnswer < 30; ++nAnswer) {
        for (int i = 0; i < 2; ++i)
            server.Endpoint().Send(id, 105, 108, history.bytes());
        server.Endpoint().Send(id, 105, 108);
    }
    for (int nAnswer = 0; nAnswer < 30; ++nAnswer) {
        EXPECT_TRUE(mission->OnQueryTotalRecord(1, 20));
        for (const tagRoomTotalRecord& record : store.CopyTotalRecords())
            EXPECT_GE(record.dwRoomNumber, 100000u);
        tagRoomTotalRecord first{};
        if (store.CopyTotalRecord(0, first)) {
            EXPECT_EQ(first.dwRoomNumber, 100000u);
        }
        ASSERT_TRUE(recorder.Next("history end"));
    }
    // Each answer replaced the one before it.
    EXPECT_EQ(store.m_RoomTotalRecord.GetCount(), 10);
}

TEST_F(MissionPlazaTest, SystemMessagesAreFilteredByTarget) {
    auto id = ConnectPlaza();
    auto message = [](DWORD target, WORD flags, std::u16string_view text) {
        return RecordWriter()
            .Append<DWORD>(target)
            .Append<WORD>(flags)
            .Append<WORD>(static_cast<WORD>(text.size()))
            .AppendBytes(WideBytes(text, false))
            .bytes();
    };
    // Sent in order; only the shown ones reach the sink, and the marker shows the order held.
    server.Endpoint().Send(id, 6, 100, message(501, 2, u"to another"));
    server.Endpoint().Send(id, 6, 100, message(0, 1, u"flag not set"));
    Bytes wrongSize = message(0, 2, u"size");
    wrongSize.push_back(0);
    server.Endpoint().Send(id, 6, 100, wrongSize);
    server.Endpoint().Send(id, 6, 100, message(0, 2, u"to everyone"));
    server.Endpoint().Send(id, 6, 100, message(500, 2, u"to me"));
    server.Endpoint().Send(
        id, 7, 100,
        RecordWriter(334).At<WORD>(0, 20).At<DWORD>(6, 0).Wide(14, u"title").Wide(78, u"body").bytes());
    server.Endpoint().Send(id, 7, 100, RecordWriter(334).At<WORD>(0, 21).Wide(78, u"other kind").bytes());
    server.Endpoint().Send(id, 7, 100, RecordWriter(333).At<WORD>(0, 20).Wide(78, u"short").bytes());
    server.Endpoint().Send(id, 6, 100, message(0, 2, u"marker"));

    std::vector<std::u16string> shown;
    for (int i = 0; i < 4; ++i) {
        auto m = recorder.Next("message");
        ASSERT_TRUE(m);
        shown.push_back(m->wide2.empty() ? m->wide : m->wide2 + u"|" + m->wide);
    }
    EXPECT_EQ(shown, (std::vector<std::u16string>{u"to everyone", u"to me", u"title|body", u"marker"}));
}

TEST_F(MissionPlazaTest, NoMessageIsShownWithoutAUserID) {
    User().dwUserID = 0;
    EXPECT_TRUE(mission->Connect("127.0.0.1", server.Port()));
    auto logon = server.NextPacket(100, 4);
    ASSERT_TRUE(logon);
    server.Endpoint().Send(logon->id, 100, 102);
    server.Endpoint().Send(
        logon->id, 6, 100,
        RecordWriter().Append<DWORD>(0).Append<WORD>(2).Append<WORD>(1).Append<WORD>(u'x').bytes());
    server.Endpoint().Send(logon->id, 105, 101, Bytes(8, 0));
    ASSERT_TRUE(recorder.Next("room card"));  // handled after the message
    EXPECT_FALSE(recorder.Heard("message"));
}

TEST_F(MissionPlazaTest, LogonFailureIsLoggedAndReported) {
    LogCapture log;
    auto id = ConnectPlaza(false);
    server.Endpoint().Send(id, 100, 104, Bytes{1, 2, 3});
    ASSERT_TRUE(log.WaitFor("qlog: plaza logon userid failure size err."));
    server.Endpoint().Send(id, 100, 104,
                           RecordWriter().Append<LONG>(7).AppendBytes(WideBytes(u"no user")).bytes());
    auto failure = recorder.Next("failure");
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->numbers[0], 7);
    EXPECT_EQ(failure->text, "no user");
    EXPECT_TRUE(log.Has("qlog: plaza logon userid failure no user"));
    EXPECT_NE(mission->GetState(), PLAZA_STATE_LOGON);
}

TEST_F(MissionPlazaTest, ServerChangeConcludesAndAppliesOnlyAbovePort1024) {
    auto id = ConnectPlaza();
    server.Endpoint().Send(id, 100, 105,
                           RecordWriter(34).Narrow(0, "new.example").At<WORD>(32, 1024).bytes());
    ASSERT_TRUE(recorder.Next("server change"));
    EXPECT_TRUE(server.WaitClosed(id));
    EXPECT_STREQ(Server().szServerAddr, "127.0.0.1");
    EXPECT_EQ(mission->GetState(), PLAZA_STATE_IDLE);
    EXPECT_FALSE(mission->QueryRoomCard());

    id = ConnectPlaza();
    server.Endpoint().Send(id, 100, 105,
                           RecordWriter(34).Narrow(0, "new.example").At<WORD>(32, 1025).bytes());
    ASSERT_TRUE(recorder.Next("server change"));
    EXPECT_STREQ(Server().szServerAddr, "new.example");
    EXPECT_EQ(Server().wServerPort, 1025);
}

TEST_F(MissionPlazaTest, ShutAndLinkErrorsSetTheState) {
    LogCapture log;
    auto id = ConnectPlaza();
    server.Endpoint().Close(id);
    auto shut = recorder.Next("shut");
    ASSERT_TRUE(shut);
    EXPECT_EQ(shut->numbers[0], SHUT_REASON_REMOTE);
    EXPECT_EQ(mission->GetState(), PLAZA_STATE_SHUT);

    WORD wPort;
    {
        ScriptedServer closed;
        wPort = closed.Port();
    }
    ASSERT_TRUE(mission->Connect("127.0.0.1", wPort));
    auto link = recorder.Next("link", 30s);
    ASSERT_TRUE(link);
    EXPECT_NE(link->numbers[0], 0);
    EXPECT_EQ(mission->GetState(), PLAZA_STATE_IDLE);
    EXPECT_TRUE(log.Has(PLAZA_TEXT_CONNECT_FAILED));
}

TEST_F(MissionPlazaTest, OnlineCountsOnThePlazaLinkNeedTheExactSize) {
    GameListData& list = *gamePlaza->GetGameListData();
    RecordWriter servers(171);
    servers.At<WORD>(0, 316).At<WORD>(6, 11).At<DWORD>(10, 3);
    ASSERT_TRUE(mission->OnSocketMainServerList(104, servers.bytes().data(), 171));
    EXPECT_FALSE(mission->OnSocketMainServerList(104, servers.bytes().data(), 170));
    auto id = ConnectPlaza();

    server.Endpoint().Send(
        id, 2, 301, RecordWriter().Append<WORD>(1).Append<WORD>(11).Append<DWORD>(8).Append<BYTE>(0).bytes());
    server.Endpoint().Send(id, 2, 301,
                           RecordWriter().Append<WORD>(1).Append<WORD>(11).Append<DWORD>(5).bytes());
    ASSERT_TRUE(recorder.Next("online finish"));
    EXPECT_FALSE(recorder.Heard("online finish"));  // the refused one made no call
    EXPECT_EQ(list.SearchGameServer(11)->dwOnLineCount, 5u);
    EXPECT_EQ(list.GetServerOnLineTotal(), 5u);

    ASSERT_TRUE(mission->QueryServerOnLine(316));
    auto query = server.NextPacket(2, 3);
    ASSERT_TRUE(query);
    EXPECT_EQ(query->data, RecordWriter().Append<WORD>(1).Append<WORD>(11).bytes());
}

TEST_F(MissionPlazaTest, UnrequestedFeaturesAreStoredOrPassedOn) {
    auto id = ConnectPlaza();
    GameTaskInfo& store = *mission->GetGameTaskInfo();
    server.Endpoint().Send(id, 3, 502, RecordWriter(12).At<WORD>(0, 5).At<WORD>(6, 2).bytes());
    server.Endpoint().Send(
        id, 3, 106,
        RecordWriter(34).At<DWORD>(0, 88).At<LONG>(4, 0).At<WORD>(8, 1).Wide(10, u"13900000000").bytes());
    ASSERT_TRUE(recorder.Next("bind phone"));
    EXPECT_EQ(store.m_PropertyItem.GetCount(), 2);
    EXPECT_EQ(User().wMobileBinding, 1);
    EXPECT_EQ(std::u16string(User().szBoundMobile), u"13900000000");

    server.Endpoint().Send(id, 104, 101, RecordWriter(152).At<DWORD>(0, 7).At<DWORD>(76, 7).bytes());
    server.Endpoint().Send(id, 16, 101, Bytes{9});
    ASSERT_TRUE(recorder.Next("create table"));
    EXPECT_EQ(store.m_FriendInfo.GetCount(), 1);  // the second record of user 7 is dropped
}

TEST_F(MissionPlazaTest, TimersAreRoutedByRange) {
    SinkRecorder gameRecorder;
    RecordingTimerSink gameTimers(gameRecorder);
    CGamePlaza::SetGameServerTimerSink(&gameTimers);
    ASSERT_TRUE(gamePlaza->InitTimer());
    ITimerEngine* pEngine = CGamePlaza::m_pITimerEngine.load();
    ASSERT_EQ(pEngine, gamePlaza->GetTimerEngine());

    EXPECT_FALSE(mission->SetTimer(3000, 30, 1, 0));
    ASSERT_TRUE(mission->SetTimer(2999, 30, 1, 41));
    ASSERT_TRUE(pEngine->SetTimer(3005, 30, 1, 42));
    auto plazaTimer = recorder.Next("timer");
    ASSERT_TRUE(plazaTimer);
    EXPECT_EQ(plazaTimer->numbers, (std::vector<long long>{2999, 41}));
    auto gameTimer = gameRecorder.Next("game timer");
    ASSERT_TRUE(gameTimer);
    EXPECT_EQ(gameTimer->numbers, (std::vector<long long>{5, 42}));
    EXPECT_FALSE(recorder.Heard("timer"));

    // KillAllTimer takes only the plaza's range.
    ASSERT_TRUE(mission->SetTimer(13, 30000, 1, 0));
    ASSERT_TRUE(pEngine->SetTimer(3001, 30000, 1, 0));
    ASSERT_TRUE(mission->KillAllTimer());
    EXPECT_FALSE(pEngine->KillTimer(13));
    EXPECT_TRUE(pEngine->KillTimer(3001));
    // As the session does before its sink goes: a kill of the whole range waits for a report still
    // in progress (3005's may be notifying the recorder yet), and none starts after it.
    EXPECT_TRUE(pEngine->KillTimer(3000, 0xFFFFFFFF));
    CGamePlaza::SetGameServerTimerSink(nullptr);
}

TEST(GamePlazaFactory, RefusesAnUnknownInterfaceAndLogsIt) {
    LogCapture log;
    const IID unknown = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    EXPECT_EQ(CreateGamePlaza(unknown, VER_IGamePlaza), nullptr);
    EXPECT_TRUE(log.Has("query interface failed"));
    EXPECT_EQ(CreateGamePlaza(IID_IGamePlaza, 0x07020100), nullptr);

    auto* pSink = static_cast<ITimerEngineSink*>(CreateGamePlaza(IID_ITimerEngineSink, VER_ITimerEngineSink));
    ASSERT_NE(pSink, nullptr);
    EXPECT_NE(CMissionPlaza::m_pMissionPlaza, nullptr);
    EXPECT_NE(CMissionLogon::m_pMissionLogon, nullptr);
    EXPECT_NE(GameListData::m_pGameListData, nullptr);
    pSink->Release();
    EXPECT_EQ(CMissionPlaza::m_pMissionPlaza, nullptr);
    EXPECT_EQ(CGlobalUserInfo::m_pGlobalUserInfo, nullptr);
}

}  // namespace
