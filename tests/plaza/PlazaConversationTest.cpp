// The whole client conversation against the reference log-on server of backend/logon: register,
// success, game list, task list and the log-on socket closed after it, then the plaza log-on by
// user id and the room requests, which go out only once the plaza is logged on.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "PlazaTestSupport.h"
#include "backend/logon/LogonServer.h"
#include "kernel/TCPSocket.h"
#include "plaza/GameListData.h"
#include "plaza/GamePlaza.h"
#include "plaza/GlobalUserInfo.h"
#include "plaza/MissionLogon.h"
#include "plaza/MissionPlaza.h"
#include "plaza/PlazaSettings.h"
#include "plaza/PlazaWire.h"

using namespace plazatest;

namespace {

class ConversationSink : public IGameLogonSink, public IGamePlazaSink {
public:
    explicit ConversationSink(SinkRecorder& recorder) : m_recorder(recorder) {}
    void Release() override {}
    void* QueryInterface(REFGUID Guid, DWORD dwQueryVer) override {
        QUERYINTERFACE(IGameLogonSink, Guid, dwQueryVer);
        QUERYINTERFACE(IGamePlazaSink, Guid, dwQueryVer);
        QUERYINTERFACE_IUNKNOWNEX(IGameLogonSink, Guid, dwQueryVer);
        return nullptr;
    }
    // Log-on side.
    void OnEventGameLogonLink(INT nErrorCode) override { m_recorder.Push({"logon link", {nErrorCode}}); }
    void OnEventGameLogonShut(BYTE cbShutReason) override { m_recorder.Push({"logon shut", {cbShutReason}}); }
    bool OnEventGameLogonRead(TCP_Command, void*, WORD) override { return true; }
    void OnGameLogonSuccess(INT, const char*) override { m_recorder.Push({"logon success"}); }
    void OnGameLogonFinish() override { m_recorder.Push({"logon finish"}); }
    void OnGameLogonFailure(INT, const char* pszText) override {
        m_recorder.Push({"logon failure", {}, pszText});
    }
    void OnGameLogonValidate(DWORD, DWORD, DWORD) override {}
    void OnGetSMSCodeResult(INT, const TCHAR*) override {}
    void OnForgetPassword(INT, const TCHAR*) override {}
    void OnUpdateNotify(BYTE, BYTE, DWORD, const char*) override {}
    // Plaza side.
    void OnEventGamePlazaLink(INT nErrorCode) override { m_recorder.Push({"plaza link", {nErrorCode}}); }
    void OnGamePlazaSuccess(INT, const char*) override { m_recorder.Push({"plaza success"}); }
    void OnGamePlazaFailure(LONG, const char* pszText) override {
        m_recorder.Push({"plaza failure", {}, pszText});
    }
    void OnQueryTaskListFinish(BYTE cbProgress) override { m_recorder.Push({"task finish", {cbProgress}}); }
    void OnRoomCard(const void* pData, WORD wDataSize) override { Data("room card", pData, wDataSize); }
    void OnSubBuildRoom(const void* pData, WORD wDataSize) override { Data("build", pData, wDataSize); }
    void OnSubQueryMyRoom(const void* pData, WORD wDataSize) override { Data("my room", pData, wDataSize); }
    void OnExtraOperaFailure(const void* pData, WORD wDataSize) override {
        Data("room failure", pData, wDataSize);
    }
    void QueryTotalRecordResult() override { m_recorder.Push({"history end"}); }

private:
    void Data(const char* name, const void* pData, WORD wDataSize) {
        const BYTE* p = static_cast<const BYTE*>(pData);
        m_recorder.Push({name, {wDataSize}, {}, {}, {}, Bytes(p, p + wDataSize)});
    }
    SinkRecorder& m_recorder;
};

// The socket closes itself on its own thread; wait for it with a deadline.
bool WaitSocketIdle(ITCPSocket* pSocket) {
    auto deadline = std::chrono::steady_clock::now() + 5s;
    while (pSocket->GetSocketStatus() != SOCKET_STATUS_IDLE) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

TEST(PlazaConversation, RegisterListPlazaLogonAndRooms) {
    static int s_dummyVM;
    initAndroidEnv(&s_dummyVM);
    backend::tagLogonSettings serverSettings;
    serverSettings.wListenPort = 0;
    backend::LogonServer logonServer(serverSettings);
    ASSERT_TRUE(logonServer.Start());

    auto* pPlaza =
        static_cast<CGamePlaza*>(static_cast<IGamePlaza*>(CreateGamePlaza(IID_IGamePlaza, VER_IGamePlaza)));
    ASSERT_NE(pPlaza, nullptr);
    SinkRecorder recorder;
    ConversationSink sink(recorder);
    CMissionLogon& logon = *pPlaza->GetMissionLogon();
    CMissionPlaza& plaza = *pPlaza->GetMissionPlaza();
    ASSERT_TRUE(logon.SetGameLogonSink(static_cast<IGameLogonSink*>(&sink)));
    ASSERT_TRUE(plaza.SetGamePlazaSink(static_cast<IGamePlazaSink*>(&sink)));
    tagGlobalUserData& user = *pPlaza->GetGlobalUserInfo()->GetGlobalUserData();
    tagGlobalServerData& serverData = *pPlaza->GetGlobalUserInfo()->GetGlobalServerData();

    // Register through WeChat with the deployment's digest.
    const tagPlazaSettings settings;
    std::u16string digest(settings.strRegisterPassword.begin(), settings.strRegisterPassword.end());
    std::u16string appID(settings.strApplicationID.begin(), settings.strApplicationID.end());
    ASSERT_TRUE(logon.Connect("127.0.0.1", logonServer.GetPort()));
    auto link = recorder.Next("logon link");
    ASSERT_TRUE(link);
    ASSERT_EQ(link->numbers[0], 0);
    ASSERT_TRUE(logon.UserRegister(0, nullptr, u"阿明", digest.c_str(), digest.c_str(), 1, 0, nullptr,
                                   nullptr, nullptr, appID.c_str(), nullptr, nullptr, "wx-conversation-1",
                                   "http://127.0.0.1/head.png"));
    ASSERT_TRUE(recorder.Next("logon success"))
        << (recorder.Heard("logon failure") ? "refused" : "no answer");
    ASSERT_TRUE(recorder.Next("logon finish"));
    // The task list ends with (101, 102), then the progress (101, 104) ends the conversation.
    auto tasks = recorder.Next("task finish");
    ASSERT_TRUE(tasks);
    EXPECT_EQ(tasks->numbers[0], 0);
    auto progress = recorder.Next("task finish");
    ASSERT_TRUE(progress);
    EXPECT_EQ(progress->numbers[0], 1);
    EXPECT_TRUE(WaitSocketIdle(logon.GetTCPSocket()));
    EXPECT_FALSE(recorder.Heard("logon shut"));

    EXPECT_NE(user.dwUserID, 0u);
    EXPECT_EQ(std::u16string(user.szNickName), u"阿明");
    EXPECT_EQ(user.dwRoomCard, serverSettings.dwInitialRoomCards);
    GameListData& list = *pPlaza->GetGameListData();
    ASSERT_EQ(list.GetKindServerCount(316), 1);
    ASSERT_EQ(list.GetKindServerCount(324), 1);
    EXPECT_EQ(list.EmunGameServerItem(316, 0)->wServerPort, 8316);
    EXPECT_EQ(list.EmunGameKindItem(0)->wKindID, 316);

    // The plaza reconnects by user id to the server kept in the record; nothing goes out before.
    EXPECT_FALSE(plaza.QueryRoomCard());
    ASSERT_TRUE(plaza.Connect(serverData.szServerAddr, serverData.wServerPort));
    ASSERT_TRUE(recorder.Next("plaza link"));
    ASSERT_TRUE(recorder.Next("plaza success"))
        << (recorder.Heard("plaza failure") ? "refused" : "no answer");
    EXPECT_EQ(plaza.GetState(), PLAZA_STATE_LOGON);

    ASSERT_TRUE(plaza.QueryRoomCard());
    auto cards = recorder.Next("room card");
    ASSERT_TRUE(cards);
    EXPECT_EQ(plazawire::Read<DWORD>(cards->data.data(), 4), serverSettings.dwInitialRoomCards);

    // Open a PaoHuZi room of 9 hands, then find it again as the player's room.
    BYTE build[18] = {};
    plazawire::Write<WORD>(build, 0, 316);
    plazawire::Write<DWORD>(build, 2, user.dwUserID);
    plazawire::Write<DWORD>(build, 6, 9);
    ASSERT_TRUE(plaza.SendBuildRoom(build, sizeof(build)));
    auto built = recorder.Next("build");
    ASSERT_TRUE(built) << (recorder.Heard("room failure") ? "refused" : "no answer");
    ASSERT_GE(built->data.size(), 6u);
    const WORD wServerID = plazawire::Read<WORD>(built->data.data(), 0);
    const DWORD dwRoom = plazawire::Read<DWORD>(built->data.data(), 2);
    EXPECT_EQ(wServerID, list.EmunGameServerItem(316, 0)->wServerID);
    EXPECT_GE(dwRoom, 100000u);
    EXPECT_LE(dwRoom, 999999u);
    auto left = recorder.Next("room card");
    ASSERT_TRUE(left);
    EXPECT_EQ(plazawire::Read<DWORD>(left->data.data(), 4), serverSettings.dwInitialRoomCards - 1);

    ASSERT_TRUE(plaza.SendQueryMyRoom(3));
    auto mine = recorder.Next("my room");
    ASSERT_TRUE(mine);
    ASSERT_GE(mine->data.size(), 7u);
    EXPECT_EQ(mine->data[0], 3);
    EXPECT_EQ(plazawire::Read<WORD>(mine->data.data(), 1), wServerID);
    EXPECT_EQ(plazawire::Read<DWORD>(mine->data.data(), 3), dwRoom);

    ASSERT_TRUE(plaza.OnQueryTotalRecord(1, 20));
    ASSERT_TRUE(recorder.Next("history end"));

    pPlaza->Release();
    logonServer.Stop();
}

}  // namespace
