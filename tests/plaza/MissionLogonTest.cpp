// The log-on mission over real loopback TCP against a scripted log-on server on the backend endpoint.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <string>

#include "PlazaTestSupport.h"
#include "codec/TypedMessages.h"
#include "kernel/TCPSocket.h"
#include "plaza/GameListData.h"
#include "plaza/GlobalUserInfo.h"
#include "plaza/MissionLogon.h"
#include "plaza/MissionPlaza.h"
#include "plaza/PlazaSettings.h"

using namespace plazatest;

namespace {

class RecordingLogonSink : public IGameLogonSink {
public:
    explicit RecordingLogonSink(SinkRecorder& recorder) : m_recorder(recorder) {}
    void Release() override {}
    void* QueryInterface(REFGUID Guid, DWORD dwQueryVer) override {
        QUERYINTERFACE(IGameLogonSink, Guid, dwQueryVer);
        QUERYINTERFACE_IUNKNOWNEX(IGameLogonSink, Guid, dwQueryVer);
        return nullptr;
    }
    void OnEventGameLogonLink(INT nErrorCode) override { m_recorder.Push({"link", {nErrorCode}}); }
    void OnEventGameLogonShut(BYTE cbShutReason) override { m_recorder.Push({"shut", {cbShutReason}}); }
    bool OnEventGameLogonRead(TCP_Command Command, void* pData, WORD wDataSize) override {
        const BYTE* p = static_cast<const BYTE*>(pData);
        m_recorder.Push(
            {"read", {Command.wMainCmdID, Command.wSubCmdID}, {}, {}, {}, Bytes(p, p + wDataSize)});
        return true;
    }
    void OnGameLogonSuccess(INT nResult, const char* pszText) override {
        m_recorder.Push({"success", {nResult}, pszText});
    }
    void OnGameLogonFinish() override { m_recorder.Push({"finish"}); }
    void OnGameLogonFailure(INT nResult, const char* pszText) override {
        m_recorder.Push({"failure", {nResult}, pszText});
    }
    void OnGameLogonValidate(DWORD a, DWORD b, DWORD c) override { m_recorder.Push({"validate", {a, b, c}}); }
    void OnGetSMSCodeResult(INT nResult, const TCHAR* pszText) override {
        m_recorder.Push({"sms", {nResult}, {}, pszText});
    }
    void OnForgetPassword(INT nResult, const TCHAR* pszText) override {
        m_recorder.Push({"forget", {nResult}, {}, pszText});
    }
    void OnUpdateNotify(BYTE b0, BYTE b1, DWORD dw, const char* pszAddress) override {
        m_recorder.Push({"update", {b0, b1, dw}, pszAddress});
    }

private:
    SinkRecorder& m_recorder;
};

// Tells the test when the plaza mission has handled a list the log-on socket brought.
class TaskFinishSink : public IGamePlazaSink {
public:
    explicit TaskFinishSink(SinkRecorder& recorder) : m_recorder(recorder) {}
    void Release() override {}
    void* QueryInterface(REFGUID Guid, DWORD dwQueryVer) override {
        QUERYINTERFACE(IGamePlazaSink, Guid, dwQueryVer);
        return nullptr;
    }
    void OnQueryTaskListFinish(BYTE cbProgress) override { m_recorder.Push({"task finish", {cbProgress}}); }

private:
    SinkRecorder& m_recorder;
};

class MissionLogonTest : public ::testing::Test {
protected:
    void SetUp() override {
        static int s_dummyVM;
        initAndroidEnv(&s_dummyVM);
        ASSERT_TRUE(server.Started());
        mission.SetMissionPlaza(&plaza);
        ASSERT_TRUE(plaza.SetGamePlazaSink(&plazaSink));
        ASSERT_TRUE(mission.SetGameLogonSink(&sink));
    }

    // Connects the mission and returns the server's id for the connection, once the client has
    // sent its detect command (the first thing it does on a link).
    backend::ConnectionId ConnectMission() {
        EXPECT_TRUE(mission.Connect("127.0.0.1", server.Port()));
        auto link = recorder.Next("link");
        EXPECT_TRUE(link && link->numbers[0] == 0);
        auto detect = server.NextPacket(MDM_KN_COMMAND, SUB_KN_DETECT_SOCKET);
        EXPECT_TRUE(detect && detect->data.empty());
        return detect ? detect->id : 0;
    }

    tagGlobalUserData& User() { return *user.GetGlobalUserData(); }
    tagGlobalServerData& Server() { return *user.GetGlobalServerData(); }

    ScriptedServer server;
    CGlobalUserInfo user;
    GameListData list;
    CMissionPlaza plaza;
    SinkRecorder recorder;
    RecordingLogonSink sink{recorder};
    TaskFinishSink plazaSink{recorder};
    CMissionLogon mission;
};

TEST_F(MissionLogonTest, ConnectStoresTheServerAndSendsDetectFirst) {
    ConnectMission();
    EXPECT_STREQ(Server().szServerAddr, "127.0.0.1");
    EXPECT_EQ(Server().wServerPort, server.Port());
    // No address, or one the socket refuses, is not a connection.
    CMissionLogon other;
    EXPECT_FALSE(other.Connect(static_cast<const char*>(nullptr), 8200));
    EXPECT_FALSE(other.Connect("", 8200));
    EXPECT_FALSE(other.Connect("127.0.0.1", 0));
}

TEST_F(MissionLogonTest, ConnectToTheRememberedAddressKeepsIt) {
    // The log-on flow reconnects to the address the record remembers, passing the record's own text.
    std::strcpy(Server().szServerAddr, "127.0.0.1");
    ASSERT_TRUE(mission.Connect(Server().szServerAddr, server.Port()));
    auto link = recorder.Next("link");
    ASSERT_TRUE(link);
    EXPECT_EQ(link->numbers[0], 0);
    EXPECT_STREQ(Server().szServerAddr, "127.0.0.1");
    EXPECT_EQ(Server().wServerPort, server.Port());
}

TEST_F(MissionLogonTest, ConnectByNumberFormatsLowestByteFirst) {
    ASSERT_TRUE(mission.Connect(0x0100007Fu, server.Port()));
    auto link = recorder.Next("link");
    ASSERT_TRUE(link);
    EXPECT_EQ(link->numbers[0], 0);
    EXPECT_STREQ(Server().szServerAddr, "127.0.0.1");
}

TEST_F(MissionLogonTest, ALinkErrorIsLoggedAndReported) {
    LogCapture log;
    // A port nobody listens on: the endpoint's port after it stopped.
    WORD wPort;
    {
        ScriptedServer closed;
        wPort = closed.Port();
    }
    ASSERT_TRUE(mission.Connect("127.0.0.1", wPort));
    auto link = recorder.Next("link", 30s);
    ASSERT_TRUE(link);
    EXPECT_NE(link->numbers[0], 0);
    EXPECT_TRUE(log.Has(LOGON_TEXT_CONNECT_FAILED));
}

TEST_F(MissionLogonTest, GameLogonSendsTheTaggedRequestAndKeepsThePassword) {
    ConnectMission();
    tagPlazaSettings settings;
    settings.strClientGID = "00000000-1111-2222-3333-444444444444";
    plazasettings::Install(settings);
    ASSERT_TRUE(
        mission.GameLogon(0, u"player", u"0123456789ABCDEF0123456789ABCDEF", nullptr, nullptr, u"TWv1.0.0"));
    plazasettings::Install(tagPlazaSettings{});

    auto request = server.NextPacket(100, 2);
    ASSERT_TRUE(request);
    auto message =
        XQJ::CMD_MB_XLogonAccounts<XQJ::xmessage_cptr>::decode(request->data.data(), request->data.size());
    ASSERT_TRUE(message);
    EXPECT_EQ(message->message()->size(), 8u);  // V, dt, modu, A, P, MID, APID, GID
    EXPECT_EQ(message->get_version(), 0x0705070Au);
    EXPECT_EQ(std::u16string(message->get_accounts()), u"player");
    EXPECT_STREQ(message->get_password(), "0123456789ABCDEF0123456789ABCDEF");
    EXPECT_STREQ(message->get_app_id(), "TWv1.0.0");
    EXPECT_STREQ(message->get_client_gid(), "00000000-1111-2222-3333-444444444444");
    EXPECT_EQ(std::u16string(User().szPassword), u"0123456789ABCDEF0123456789ABCDEF");
}

TEST_F(MissionLogonTest, UserRegisterSendsTheTaggedRequestWithTheDeploymentGID) {
    ConnectMission();
    const TCHAR* digest = u"9C10168F6E44661F1996192E6AA9A667";
    ASSERT_TRUE(mission.UserRegister(0, nullptr, u"小明", digest, digest, 1, 0, nullptr, nullptr, nullptr,
                                     u"TWv1.0.0", nullptr, nullptr, "wx-union-1",
                                     "http://127.0.0.1/face.png"));
    auto request = server.NextPacket(100, 3);
    ASSERT_TRUE(request);
    auto message =
        XQJ::CMD_MB_XRegisterAccounts<XQJ::xmessage_cptr>::decode(request->data.data(), request->data.size());
    ASSERT_TRUE(message);
    EXPECT_EQ(std::u16string(message->get_nick_name()), u"小明");
    EXPECT_EQ(std::u16string(message->get_wechat_id()), u"wx-union-1");
    EXPECT_EQ(message->get_gender(), 1);
    EXPECT_FALSE(message->message()->has("FID"));
    EXPECT_STREQ(message->get_client_gid(), "D5B9B24E-2BBF-40A4-ACA0-C9D2D5DA31EE");
    EXPECT_STREQ(message->get_head_image_url(), "http://127.0.0.1/face.png");
    EXPECT_EQ(std::u16string(User().szPassword), digest);
}

TEST_F(MissionLogonTest, AccountRequestsNeedALinkAndMayPassTheKeptDigest) {
    // Nothing can be sent before the link: the caller must not wait for a reply that never comes.
    EXPECT_FALSE(
        mission.GameLogon(0, u"player", u"0123456789ABCDEF0123456789ABCDEF", nullptr, nullptr, u"TWv1.0.0"));
    EXPECT_FALSE(mission.UserRegister(0, nullptr, u"nick", u"0123456789ABCDEF0123456789ABCDEF",
                                      u"0123456789ABCDEF0123456789ABCDEF", 1, 0, nullptr, nullptr, nullptr,
                                      u"TWv1.0.0", nullptr, nullptr, "wx", nullptr));
    // After the link the same calls go out.
    ConnectMission();
    EXPECT_TRUE(
        mission.GameLogon(0, u"player", u"0123456789ABCDEF0123456789ABCDEF", nullptr, nullptr, u"TWv1.0.0"));
    auto request = server.NextPacket(100, 2);
    ASSERT_TRUE(request);

    // Logging on again with the digest the record keeps passes the record's own text.
    EXPECT_TRUE(mission.GameLogon(0, u"player", User().szPassword, nullptr, nullptr, u"TWv1.0.0"));
    request = server.NextPacket(100, 2);
    ASSERT_TRUE(request);
    auto message =
        XQJ::CMD_MB_XLogonAccounts<XQJ::xmessage_cptr>::decode(request->data.data(), request->data.size());
    ASSERT_TRUE(message);
    EXPECT_STREQ(message->get_password(), "0123456789ABCDEF0123456789ABCDEF");
    EXPECT_EQ(std::u16string(User().szPassword), u"0123456789ABCDEF0123456789ABCDEF");
}

TEST_F(MissionLogonTest, SuccessOfExactly159BytesStoresTheFixedPartAndClearsTheBlockFields) {
    // Preset before the socket's threads exist, so they see these values.
    User().dwRoomCard = 5;
    User().dwBlockWord2 = 2;
    User().lUserInsure = 3;
    User().szBlock10Text[0] = u'x';
    User().szBoundMobile[0] = u'1';
    auto id = ConnectMission();

    server.Endpoint().Send(id, 100, 100, SuccessFixedPart(4242, u"acct", u"昵称").bytes());
    auto success = recorder.Next("success");
    ASSERT_TRUE(success);
    EXPECT_EQ(success->numbers[0], 0);
    EXPECT_EQ(success->text, "");

    EXPECT_EQ(User().wReplyWord0, 0x1111);
    EXPECT_EQ(User().wMobileBinding, 1);
    EXPECT_EQ(User().cbGender, 1);
    EXPECT_EQ(User().dwUserID, 4242u);
    EXPECT_EQ(User().dwReplyNumber9, 9009u);
    EXPECT_EQ(User().dwReplyNumber13, 1313u);
    EXPECT_EQ(User().dwReplyNumber17, 1717u);
    EXPECT_EQ(User().lUserScore, -5000000000LL);
    EXPECT_EQ(std::u16string(User().szAccounts), u"acct");
    EXPECT_EQ(std::u16string(User().szNickName), u"昵称");
    EXPECT_EQ(User().wServerID, 77);
    EXPECT_EQ(mission.GetServerWord(), 77);
    EXPECT_EQ(User().dwRoomCard, 0u);
    EXPECT_EQ(User().dwBlockWord2, 0u);
    EXPECT_EQ(User().lUserInsure, 0);
    EXPECT_EQ(User().szBlock10Text[0], 0);
    EXPECT_EQ(User().szBoundMobile[0], 0);
}

TEST_F(MissionLogonTest, SuccessBlocksAreAppliedBySizeRules) {
    auto id = ConnectMission();
    // The record's server is set by the receive thread itself, so every later check reads it in order.
    RecordWriter keep = SuccessFixedPart(1, u"a", u"n");
    keep.Block(12, RecordWriter(34).Narrow(0, "keep.example").At<WORD>(32, 8200));
    server.Endpoint().Send(id, 100, 100, keep.bytes());
    ASSERT_TRUE(recorder.Next("success"));
    ASSERT_STREQ(Server().szServerAddr, "keep.example");

    // One reply per case on the same connection; each case says what the record holds afterwards.
    struct Case {
        const char* name;
        Bytes blocks;
        std::function<void(tagGlobalUserData&, tagGlobalServerData&)> check;
    };
    RecordWriter text100;
    for (int i = 0; i < 100; ++i)
        text100.Append<WORD>(u'a');
    const Case cases[] = {
        {"room cards of 4 bytes", RecordWriter().Block(24, ValueBytes<DWORD>(12)),
         [](auto& u, auto&) { EXPECT_EQ(u.dwRoomCard, 12u); }},
        {"room cards of 2 bytes are skipped", RecordWriter().Block(24, ValueBytes<WORD>(12)),
         [](auto& u, auto&) { EXPECT_EQ(u.dwRoomCard, 0u); }},
        {"redirect with port 1023 is ignored",
         RecordWriter().Block(12, RecordWriter(34).Narrow(0, "other.example").At<WORD>(32, 1023)),
         [](auto&, auto& s) {
             EXPECT_STREQ(s.szServerAddr, "keep.example");
             EXPECT_EQ(s.wServerPort, 8200);
         }},
        {"redirect with an empty host is ignored",
         RecordWriter().Block(12, RecordWriter(34).At<WORD>(32, 9000)),
         [](auto&, auto& s) { EXPECT_STREQ(s.szServerAddr, "keep.example"); }},
        {"redirect with port 1024 applies",
         RecordWriter().Block(12, RecordWriter(34).Narrow(0, "other.example").At<WORD>(32, 1024)),
         [](auto&, auto& s) {
             EXPECT_STREQ(s.szServerAddr, "other.example");
             EXPECT_EQ(s.wServerPort, 1024);
         }},
        {"a block past the end stops reading; the ones before stay",
         RecordWriter().Block(24, ValueBytes<DWORD>(7)).Append<WORD>(40).Append<WORD>(2).Append<DWORD>(1),
         [](auto& u, auto&) {
             EXPECT_EQ(u.dwRoomCard, 7u);
             EXPECT_EQ(u.dwBlockWord2, 0u);
         }},
        {"describe 0 ends the chain", RecordWriter().Block(0, {}).Block(24, ValueBytes<DWORD>(9)),
         [](auto& u, auto&) { EXPECT_EQ(u.dwRoomCard, 0u); }},
        {"scores, words, flags and the address",
         RecordWriter()
             .Block(2, ValueBytes<DWORD>(22))
             .Block(3, ValueBytes<SCORE>(333))
             .Block(4, ValueBytes<SCORE>(-4))
             .Block(5, ValueBytes<DWORD>(55))
             .Block(6, ValueBytes<DWORD>(66))
             .Block(21, ValueBytes<DWORD>(2121))
             .Block(22, {0x5A})
             .Block(23, {0xF3})
             .Block(29, {10, 0, 2, 255})
             .Block(99, {1, 2, 3}),
         [](auto& u, auto& s) {
             EXPECT_EQ(u.dwBlockWord2, 22u);
             EXPECT_EQ(u.lUserInsure, 333);
             EXPECT_EQ(u.lThirdScore, -4);
             EXPECT_EQ(u.dwBlockWord5, 55u);
             EXPECT_EQ(u.dwBlockWord6, 66u);
             EXPECT_EQ(u.dwBlockWord21, 2121u);
             EXPECT_EQ(s.cbRecordFlag, 0x5A);
             EXPECT_EQ(u.wBlockByte23, 0xF3);
             EXPECT_STREQ(s.szAddressText, "10.0.2.255");
         }},
        {"texts: password, face, block 8, block 9, bound mobile",
         RecordWriter()
             .Block(25, WideBytes(u"FEDCBA9876543210FEDCBA9876543210"))
             .Block(28, WideBytes(u"http://127.0.0.1/f.png"))
             .Block(8, RecordWriter().Append<DWORD>(808).AppendBytes(WideBytes(u"eight")))
             .Block(9, RecordWriter().Append<BYTE>(9).AppendBytes(Bytes(16, 0x99)))
             .Block(17, WideBytes(u"138001380009", false)),
         [](auto& u, auto&) {
             EXPECT_EQ(std::u16string(u.szPassword), u"FEDCBA9876543210FEDCBA9876543210");
             EXPECT_EQ(std::u16string(u.szCustomFace), u"http://127.0.0.1/f.png");
             EXPECT_EQ(u.dwBlock8Number, 808u);
             EXPECT_EQ(std::u16string(u.szBlock8Text), u"eight");
             EXPECT_EQ(u.cbBlock9Byte, 9);
             EXPECT_EQ(u.cbBlock9Data[15], 0x99);
             EXPECT_EQ(std::u16string(u.szBoundMobile), u"13800138000");  // 24 bytes, 11 units kept
         }},
        {"a full notice text stays terminated and leaves the next field alone",
         RecordWriter().Block(11, text100.bytes()),
         [](auto& u, auto&) {
             EXPECT_EQ(std::u16string(u.szNoticeText).size(), 99u);
             EXPECT_EQ(u.wMobileBinding, 1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordWriter reply = SuccessFixedPart(1, u"a", u"n");
        reply.AppendBytes(c.blocks);
        server.Endpoint().Send(id, 100, 100, reply.bytes());
        ASSERT_TRUE(recorder.Next("success"));
        c.check(User(), Server());
    }
}

TEST_F(MissionLogonTest, ShortSuccessIsRefusedAndDropsTheConnection) {
    User().dwUserID = 3;
    auto id = ConnectMission();
    server.Endpoint().Send(id, 100, 100, Bytes(158, 1));
    auto shut = recorder.Next("shut");
    ASSERT_TRUE(shut);
    EXPECT_EQ(shut->numbers[0], SHUT_REASON_EXCEPTION);
    EXPECT_FALSE(recorder.Heard("success"));
    EXPECT_EQ(User().dwUserID, 3u);
}

TEST_F(MissionLogonTest, FailureReportsTheReasonOrTheFixedText) {
    struct Case {
        const char* name;
        Bytes reply;
        std::string expected;
    };
    RecordWriter longReply;
    longReply.Append<DWORD>(1).AppendBytes(WideBytes(std::u16string(130, u'x')));  // 266 bytes
    const Case cases[] = {
        {"reason text", RecordWriter().Append<DWORD>(3).AppendBytes(WideBytes(u"密码错误")), "密码错误"},
        {"longer than 260 bytes", longReply.bytes(), LOGON_TEXT_FAILED},
        {"no room for the result", Bytes{1, 2}, LOGON_TEXT_FAILED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto id = ConnectMission();
        server.Endpoint().Send(id, 100, 101, c.reply);
        auto failure = recorder.Next("failure");
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->numbers[0], -1);
        EXPECT_EQ(failure->text, c.expected);
        EXPECT_TRUE(server.WaitClosed(id));
        EXPECT_FALSE(recorder.Heard("shut"));  // closed without a close event
    }
}

TEST_F(MissionLogonTest, ValidationNeedsMoreThan12Bytes) {
    auto id = ConnectMission();
    server.Endpoint().Send(
        id, 100, 103,
        RecordWriter().Append<DWORD>(1).Append<DWORD>(2).Append<DWORD>(3).Append<BYTE>(0).bytes());
    auto validate = recorder.Next("validate");
    ASSERT_TRUE(validate);
    EXPECT_EQ(validate->numbers, (std::vector<long long>{1, 2, 3}));

    server.Endpoint().Send(id, 100, 103, Bytes(12, 0));
    auto failure = recorder.Next("failure");
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->numbers[0], -1);
    EXPECT_EQ(failure->text, LOGON_TEXT_VALIDATE_SIZE);
    EXPECT_TRUE(server.WaitClosed(id));
}

TEST_F(MissionLogonTest, UpdateNoticeLogsClosesAndReportsTheAddress) {
    LogCapture log;
    auto id = ConnectMission();
    RecordWriter notice;
    notice.Append<BYTE>(1).Append<BYTE>(0).Append<DWORD>(0x01020304).Narrow(6, "http://127.0.0.1:8280/d/");
    server.Endpoint().Send(id, 100, 200, notice.bytes());
    auto update = recorder.Next("update");
    ASSERT_TRUE(update);
    EXPECT_EQ(update->numbers, (std::vector<long long>{1, 0, 0x01020304}));
    EXPECT_EQ(update->text, "http://127.0.0.1:8280/d/");
    EXPECT_EQ(std::u16string(User().szNoticeText), u"http://127.0.0.1:8280/d/");
    EXPECT_TRUE(log.Has(LOGON_TEXT_UPDATE_NOTIFY));
    EXPECT_TRUE(log.Has(LOGON_TEXT_UPDATE_NEW_VERSION));
    EXPECT_TRUE(server.WaitClosed(id));
    EXPECT_FALSE(recorder.Heard("shut"));
}

TEST_F(MissionLogonTest, ServerListFillsTheGameListAndFinishes) {
    auto id = ConnectMission();
    RecordWriter kinds;
    kinds.At<WORD>(4, 2).At<WORD>(6, 316).At<DWORD>(10, 0).At<BYTE>(145, 0);
    kinds.At<WORD>(146 + 4, 1).At<WORD>(146 + 6, 324).At<BYTE>(291, 0);
    RecordWriter servers;
    servers.At<WORD>(0, 316).At<WORD>(4, 5).At<WORD>(6, 11).At<WORD>(8, 9001).At<DWORD>(10, 4);
    servers.Narrow(43, "127.0.0.1").At<BYTE>(170, 0);
    servers.At<WORD>(171, 316).At<WORD>(175, 3).At<WORD>(177, 12).At<WORD>(179, 9002).At<DWORD>(181, 6);
    servers.At<BYTE>(341, 0);
    server.Endpoint().SendBatch(id, {{2, 101, kinds.bytes()}, {2, 104, servers.bytes()}, {2, 200, {}}});
    ASSERT_TRUE(recorder.Next("finish"));

    ASSERT_NE(list.EmunGameKindItem(0), nullptr);
    EXPECT_EQ(list.EmunGameKindItem(0)->wKindID, 324);  // sort id 1 before 2
    ASSERT_NE(list.EmunGameServerItem(316, 0), nullptr);
    EXPECT_EQ(list.EmunGameServerItem(316, 0)->wServerID, 12);  // sort id 3 before 5
    EXPECT_EQ(list.EmunGameServerItem(316, 1)->ServerAddr(), "127.0.0.1");
    EXPECT_EQ(list.GetServerOnLineTotal(), 10u);

    // Online counts: an exact size applies; one byte more refuses the packet and drops the link.
    server.Endpoint().Send(id, 2, 300,
                           RecordWriter().Append<WORD>(1).Append<WORD>(316).Append<DWORD>(30).bytes());
    server.Endpoint().Send(
        id, 2, 301,
        RecordWriter().Append<WORD>(1).Append<WORD>(11).Append<DWORD>(40).Append<BYTE>(0).bytes());
    auto shut = recorder.Next("shut");
    ASSERT_TRUE(shut);
    EXPECT_EQ(shut->numbers[0], SHUT_REASON_EXCEPTION);
    EXPECT_EQ(list.SearchGameKind(316)->dwOnLineCount, 30u);
    EXPECT_EQ(list.SearchGameServer(11)->dwOnLineCount, 4u);
    EXPECT_EQ(list.GetAllOnLineCount(), 30u);
}

TEST_F(MissionLogonTest, TaskProgressEndsTheConversation) {
    auto id = ConnectMission();
    RecordWriter progress(208);
    progress.At<WORD>(0, 7).At<WORD>(104, 2);
    server.Endpoint().Send(id, 101, 104, progress.bytes());
    auto finish = recorder.Next("task finish");
    ASSERT_TRUE(finish);
    EXPECT_EQ(finish->numbers[0], 1);
    EXPECT_TRUE(server.WaitClosed(id));
    EXPECT_FALSE(recorder.Heard("shut"));
    ASSERT_EQ(plaza.GetGameTaskInfo()->m_TaskProgress.GetCount(), 2);
    EXPECT_NE(plaza.GetGameTaskInfo()->GetTaskProgress(7), nullptr);
}

// A refused task progress must reach the sink at once (the socket drops the link with reason 4),
// not be swallowed by a quiet close that leaves the flow waiting for its time-out.
TEST_F(MissionLogonTest, ARefusedTaskProgressReachesTheSinkAtOnce) {
    auto id = ConnectMission();
    server.Endpoint().Send(id, 101, 104, Bytes(105, 0));
    auto shut = recorder.Next("shut");
    ASSERT_TRUE(shut);
    EXPECT_EQ(shut->numbers[0], SHUT_REASON_EXCEPTION);
    EXPECT_FALSE(recorder.Heard("task finish"));
}

// The server answers the log-on fifty times while the program reads the record on its own thread:
// every copy it takes holds one whole reply (or the record before the first), never a mix.
TEST_F(MissionLogonTest, RepeatedSuccessRepliesWhileAnotherThreadCopiesTheRecord) {
    auto id = ConnectMission();
    std::vector<backend::OutPacket> replies;
    for (int i = 0; i < 50; ++i) {
        RecordWriter reply = i % 2 == 0 ? SuccessFixedPart(1111, u"alpha", u"甲") : SuccessFixedPart(2222, u"beta", u"乙");
        reply.Block(24, RecordWriter().Append<DWORD>(i % 2 == 0 ? 11 : 22));
        replies.push_back({100, 100, reply.bytes()});
    }
    server.Endpoint().SendBatch(id, std::move(replies));
    int nSuccess = 0;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (nSuccess < 50 && std::chrono::steady_clock::now() < deadline) {
        const tagGlobalUserData copy = user.CopyUserData();
        const std::u16string account = copy.szAccounts;
        if (copy.dwUserID == 1111) {
            EXPECT_EQ(account, u"alpha");
            EXPECT_EQ(copy.dwRoomCard, 11u);
        } else if (copy.dwUserID == 2222) {
            EXPECT_EQ(account, u"beta");
            EXPECT_EQ(copy.dwRoomCard, 22u);
        } else {
            EXPECT_EQ(copy.dwUserID, 0u);
        }
        if (recorder.Next("success", 0ms)) ++nSuccess;
    }
    EXPECT_EQ(nSuccess, 50);
    EXPECT_EQ(user.CopyUserData().dwUserID, 2222u);
}

// The task progress arrives on the log-on socket's thread while the plaza socket's thread (played
// here by the test's own) stores and the lobby reads the same list: under TSan, no unguarded access.
TEST_F(MissionLogonTest, TaskProgressFromBothSocketsAtOnce) {
    auto id = ConnectMission();
    RecordWriter fromLogon(104 * 3);
    fromLogon.At<WORD>(0, 1).At<WORD>(104, 2).At<WORD>(208, 3);
    RecordWriter fromPlaza(104 * 2);
    fromPlaza.At<WORD>(0, 8).At<WORD>(104, 9);
    const Bytes plazaBytes = fromPlaza.bytes();
    server.Endpoint().Send(id, 101, 104, fromLogon.bytes());
    GameTaskInfo& store = *plaza.GetGameTaskInfo();
    for (int i = 0; i < 2000; ++i) {
        ASSERT_TRUE(plaza.OnSocketMainTask(104, plazaBytes.data(), static_cast<WORD>(plazaBytes.size())));
        // Each answer replaces the list as a whole: a reader sees one answer or the other.
        const std::size_t nCount = store.m_TaskProgress.Snapshot().size();
        EXPECT_TRUE(nCount == 2 || nCount == 3) << nCount;
    }
    EXPECT_TRUE(server.WaitClosed(id));
    const std::size_t nCount = store.m_TaskProgress.Snapshot().size();
    EXPECT_TRUE(nCount == 2 || nCount == 3) << nCount;
}

// List records keep arriving while the lobby reads the list on its own thread (TSan: guarded).
TEST_F(MissionLogonTest, GameListReadWhileTheSocketWritesIt) {
    auto id = ConnectMission();
    RecordWriter servers;
    servers.At<WORD>(0, 316).At<WORD>(4, 5).At<WORD>(6, 11).At<WORD>(8, 9001).At<DWORD>(10, 4);
    servers.Narrow(43, "127.0.0.1").At<BYTE>(170, 0);
    server.Endpoint().SendRepeated(id, 2, 104, servers.bytes(), 3000);
    server.Endpoint().Send(id, 2, 200);
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    bool bFinished = false;
    while (!bFinished && std::chrono::steady_clock::now() < deadline) {
        for (const tagGameServer& copy : list.CopyKindServers(316))
            EXPECT_EQ(copy.ServerAddr(), "127.0.0.1");
        tagGameServer copy{};
        if (list.CopyGameServer(11, copy)) {
            EXPECT_EQ(copy.wServerPort, 9001);
        }
        bFinished = recorder.Next("finish", 0ms).has_value();
    }
    EXPECT_TRUE(bFinished);
    EXPECT_EQ(list.GetKindServerCount(316), 1);
}

TEST_F(MissionLogonTest, SmsCodeAndPasswordResetNeedAConnection) {
    EXPECT_FALSE(mission.GetSMSCode(1, u"13800138000", 5));
    EXPECT_FALSE(mission.ResetPassword(u"13800138000", 5, u"123456", u"ABCDEF"));
    auto id = ConnectMission();

    ASSERT_TRUE(mission.GetSMSCode(1, u"13800138000", 5));
    auto sms = server.NextPacket(3, 306);
    ASSERT_TRUE(sms);
    EXPECT_EQ(sms->data, RecordWriter(69).At<BYTE>(0, 1).At<DWORD>(1, 5).Wide(5, u"13800138000").bytes());

    ASSERT_TRUE(mission.ResetPassword(u"13800138000", 5, u"123456", u"ABCDEF"));
    auto reset = server.NextPacket(3, 307);
    ASSERT_TRUE(reset);
    EXPECT_EQ(reset->data, RecordWriter(148)
                               .At<DWORD>(0, 5)
                               .Wide(4, u"13800138000")
                               .Wide(68, u"123456")
                               .Wide(82, u"ABCDEF")
                               .bytes());

    server.Endpoint().Send(id, 3, 305,
                           RecordWriter().Append<DWORD>(0).AppendBytes(WideBytes(u"sent")).bytes());
    auto result = recorder.Next("sms");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->wide, u"sent");

    // Only replies to the password reset reach the sink.
    server.Endpoint().Send(id, 3, 900,
                           RecordWriter(6).At<WORD>(0, 306).AppendBytes(WideBytes(u"other")).bytes());
    server.Endpoint().Send(id, 3, 901,
                           RecordWriter(6).At<WORD>(0, 307).AppendBytes(WideBytes(u"bad code")).bytes());
    auto forget = recorder.Next("forget");
    ASSERT_TRUE(forget);
    EXPECT_EQ(forget->numbers[0], 0);
    EXPECT_EQ(forget->wide, u"bad code");
}

TEST_F(MissionLogonTest, OtherMainCommandsGoToTheSink) {
    auto id = ConnectMission();
    server.Endpoint().Send(id, 200, 7, Bytes{1, 2, 3});
    auto read = recorder.Next("read");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->numbers, (std::vector<long long>{200, 7}));
    EXPECT_EQ(read->data, (Bytes{1, 2, 3}));
}

}  // namespace
