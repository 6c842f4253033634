// The path from the lobby to the table and back, against the reference servers: the room buttons
// with and without room cards, the plaza's my-room replies for each operation, a room built through
// the create dialog, the resume check that brings a restarted client back to its room, a session
// left closed after an error, and the cut of recorded voice into records.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "backend/game/GameServerWire.h"
#include "backend/net/ServerEndpoint.h"
#include "engine/testing/Harness.h"
#include "engine/ui/Widgets.h"
#include "lobby/CreateRoomLayer.h"
#include "lobby/GameScene.h"
#include "lobby/LobbyScene.h"
#include "lobby/LogonScene.h"
#include "lobby/PopupLayer.h"
#include "lobby/SavedAccounts.h"
#include "lobby/SelectRoomBox.h"
#include "notify/UINotificationBuffer.h"
#include "notify/UINotificationNames.h"
#include "lobby/WaitAction.h"
#include "plaza/GameListData.h"
#include "plaza/GlobalUserInfo.h"
#include "plaza/MissionPlaza.h"
#include "server/GameServerRecords.h"
#include "tests/lobby/ClientTestSupport.h"
#include "tests/lobby/RoomFlowSupport.h"

namespace {

using namespace roomflowtest;
using lobbytest::CClientFixture;
using lobbytest::IsShownOnScreen;
using lobbytest::PumpUntil;
using lobbytest::RunningScreen;

TEST_F(RoomFlowTest, TheCreateButtonNeedsARoomCard) {
    ReachLobby();
    LobbyScene* pLobby = Lobby();
    ASSERT_NE(pLobby, nullptr);
    PostRoomCards(0);
    EXPECT_EQ(pLobby->getRoomCardCount(), 0u);
    Tap("Button_Game_1");
    EXPECT_EQ(pLobby->getSelectedKind(), KIND_PAOHUZI);
    Tap("Button_create");
    ASSERT_NE(PopupLayer::popLayer, nullptr);
    const std::string strNotEnough = CGameLobby::m_pGameLobby.load()->readLanguageString("CardIsNotEnough");
    ASSERT_FALSE(strNotEnough.empty());
    EXPECT_NE(engine::testing::dumpTree().find(strNotEnough), std::string::npos);
    EXPECT_FALSE(pLobby->getCreateRoomLayer()->isVisible());

    // Close the box; with cards the same button shows the dialog of the chosen game at once.
    const auto buttons = PopupLayer::popLayer->getMenuButton()->getChildren();
    ASSERT_EQ(buttons.size(), 1u);
    engine::testing::tap(buttons[0]);
    ASSERT_TRUE(PumpUntil([] { return PopupLayer::popLayer == nullptr; }, 2.0));
    PostRoomCards(3);
    EXPECT_EQ(pLobby->getRoomCardCount(), 3u);
    Tap("Button_create");
    EXPECT_TRUE(pLobby->getCreateRoomLayer()->isVisible());
    EXPECT_EQ(PopupLayer::popLayer, nullptr);
}

TEST_F(RoomFlowTest, ACountPostedOnAWorkerThreadIsOnScreenInTheNextFrame) {
    ReachLobby();
    ASSERT_EQ(engine::testing::dumpTree().find("4321"), std::string::npos);
    std::thread worker([] {
        std::vector<BYTE> data(8, 0);
        const DWORD dwCards = 4321;
        std::memcpy(&data[4], &dwCards, sizeof(dwCards));
        CUINotificationCenter::getInstance()->postNotification(
            UI_NOTI_SUB_HANDLE_ROOM, CUINotificationBuffer::create(SUB_HANDLE_ROOM_CARD, 0, data.data(), 8));
    });
    worker.join();
    engine::testing::step(lobbytest::kFrame);  // one 25 ms tick
    EXPECT_EQ(Lobby()->getRoomCardCount(), 4321u);
    EXPECT_NE(engine::testing::dumpTree().find("4321"), std::string::npos);
}

TEST_F(RoomFlowTest, MyRoomRepliesOpenTheDialogOfTheirOperationOrEnterTheRoom) {
    ReachLobby();
    LobbyScene* pLobby = Lobby();
    ASSERT_NE(pLobby, nullptr);
    const WORD wServer = FirstServerOf(KIND_PAOHUZI);
    ASSERT_NE(wServer, 0);
    struct Case {
        const char* pszWhat;
        BYTE cbOperation;
        WORD wServerID;
        INT nRoom;
        bool bCreateShown, bBoxShown;
    };
    const Case cases[] = {
        {"create, no room", QUERY_MY_ROOM_CREATE, 0, 0, true, false},
        {"join, no room", QUERY_MY_ROOM_JOIN, 0, 0, false, true},
        {"join, negative room is no room", QUERY_MY_ROOM_JOIN, wServer, -5, false, true},
        {"resume, no room", QUERY_MY_ROOM_RESUME, 0, 0, false, false},
    };
    for (const Case& c : cases) {
        pLobby->getCreateRoomLayer()->hideCreateRoomLayer();
        pLobby->getSelectRoomBox()->hideSelectBox();
        PostRoomReply(SUB_HANDLE_ROOM_QUERY_MINE, MyRoomReply(c.cbOperation, c.wServerID, c.nRoom));
        EXPECT_EQ(pLobby->getCreateRoomLayer()->isVisible(), c.bCreateShown) << c.pszWhat;
        EXPECT_EQ(pLobby->getSelectRoomBox()->isVisible(), c.bBoxShown) << c.pszWhat;
        EXPECT_FALSE(AtTheTable()) << c.pszWhat;
    }
}

TEST_F(RoomFlowTest, ARoomBuiltInTheDialogIsEnteredAndARestartedClientResumesIt) {
    ReachLobby();
    Tap("Button_Game_1");
    Tap("Button_create");
    ASSERT_TRUE(Lobby()->getCreateRoomLayer()->isVisible());
    Tap("ButtonCreateRoom");
    ASSERT_TRUE(PumpUntil(AtTheTable));
    GameRoom* pRoom = GameRoom::m_pGameRoom.load();
    ASSERT_NE(pRoom, nullptr);
    EXPECT_EQ(pRoom->GetKindID(), KIND_PAOHUZI);

    // The client goes away with its seat kept; the next start's room check finds the room again.
    AppDelegate::TerminateClient();
    engine::testing::tearDown();
    ASSERT_TRUE(engine::testing::setUpHeadless(960, 540));
    Launch();
    engine::testing::tap(engine::testing::findByName("Button_wechat"));
    ASSERT_TRUE(PumpUntil([] { return RunningScreen<LobbyScene>() != nullptr || RunningScreen<CGameScene>() != nullptr; }));
    EXPECT_TRUE(PumpUntil(AtTheTable));
}

// The table screen stops observing when it starts to leave: a room opened within its transition back
// to the lobby gets its own screen's notifications (the leaving one, registered first, took them).
TEST_F(RoomFlowTest, ATableScreenLeavingLeavesTheNextRoomsNotificationsToTheNextScreen) {
    ReachLobby();
    Tap("Button_Game_1");
    Tap("Button_create");
    Tap("ButtonCreateRoom");
    ASSERT_TRUE(PumpUntil(AtTheTable));
    engine::RefPtr<CGameScene> pLeaving(RunningScreen<CGameScene>());
    CUINotificationCenter::getInstance()->postNotification(
        UI_NOTI_GAME_SINK_UPDATE, CUINotificationBuffer::create(GAME_SINK_KERNEL_CLOSED, 0));
    // The way back starts, a transition of half a second; what the closing room still posts is
    // delivered, and the next room's screen comes up while the leaving one is still shown.
    engine::testing::step(lobbytest::kFrame, 2);
    ASSERT_EQ(RunningScreen<CGameScene>(), nullptr) << "in the transition";
    engine::RefPtr<CGameScene> pNext(CGameScene::create());
    ASSERT_TRUE(pNext);
    const std::string strText = "下一个房间的消息";
    CUINotificationCenter::getInstance()->postNotification(
        UI_NOTI_GAME_SINK_UPDATE, CUINotificationBuffer::create(GAME_SINK_SHOW_TEXT, 0, strText.c_str(),
                                                                static_cast<DWORD>(strText.size() + 1)));
    engine::testing::step(lobbytest::kFrame);
    EXPECT_NE(engine::testing::dumpTree(pNext.get()).find(strText), std::string::npos);
    EXPECT_EQ(engine::testing::dumpTree(pLeaving.get()).find(strText), std::string::npos);
}

TEST_F(RoomFlowTest, EnteringWhileTheLastSessionIsClosedAfterAnErrorOnlyClosesIt) {
    ReachLobby();
    // A game server that refuses every log-on: the session it leaves behind is closed after an error.
    CScriptedGameServer refusing([](backend::CServerEndpoint& e, backend::ConnectionId id) {
        e.Send(id, GR_LOGON, SUB_GR_LOGON_FAILURE, backend::WriteLogonFailure(7, u"refused"));
    });
    ASSERT_TRUE(refusing.Start());
    tagGameServer server{};
    server.wKindID = KIND_PAOHUZI;
    server.wServerID = 999;
    server.wServerPort = refusing.GetPort();
    std::strcpy(server.szServerAddr, "127.0.0.1");
    GameRoom* pRoom = CGameLobby::m_pGameLobby.load()->CreateRoomData();
    ASSERT_NE(pRoom, nullptr);
    ASSERT_TRUE(pRoom->InitGameRoom(&server, 123456, nullptr));
    ASSERT_TRUE(PumpUntil([&] { return pRoom->GetServiceStatus() == SERVICE_CLOSED; }));

    const WORD wServer = FirstServerOf(KIND_PAOHUZI);
    ASSERT_NE(wServer, 0);
    Lobby()->AutoEnterRoom(wServer, 123456);
    EXPECT_EQ(pRoom->GetServiceStatus(), SERVICE_IDLE);
    engine::testing::step(lobbytest::kFrame, 20);
    EXPECT_EQ(pRoom->GetServiceStatus(), SERVICE_IDLE);  // closed, and nothing started afresh
    EXPECT_FALSE(AtTheTable());
}

TEST_F(GameRoomEventTest, EachFailureOfARoomEntryTakesTheOverlayAwayAndSaysWhy) {
    ReachLobby();
    struct Case {
        const char* pszWhat;
        int nType;
        CScriptedGameServer::OnLogon onLogon;
        std::string strShown;
    };
    const Case cases[] = {
        {"log-on refused", GAME_ROOM_LOGON_FAILURE,
         [](backend::CServerEndpoint& e, backend::ConnectionId id) {
             e.Send(id, GR_LOGON, SUB_GR_LOGON_FAILURE, backend::WriteLogonFailure(7, u"房间服务器维护中"));
         },
         "房间服务器维护中"},
        {"connection shut", GAME_ROOM_SOCKET_SHUT,
         [](backend::CServerEndpoint& e, backend::ConnectionId id) { e.Close(id); }, Text("TCPShut")},
        {"system message", GAME_ROOM_SYSTEM_MESSAGE,
         [](backend::CServerEndpoint& e, backend::ConnectionId id) {
             e.Send(id, GR_SYSTEM, SUB_CM_SYSTEM_MESSAGE,
                    backend::WriteSystemMessage(SMT_CLOSE_ROOM, u"房间已解散"));
         },
         "房间已解散"},
        {"must update", GAME_ROOM_UPDATE_NOTIFY,
         [](backend::CServerEndpoint& e, backend::ConnectionId id) {
             std::vector<BYTE> notice(15, 0);
             notice[1] = 1;
             e.Send(id, GR_LOGON, SUB_GR_UPDATE_NOTIFY, notice);
         },
         Text("UpdateRequired")},
        {"log-on validation", GAME_ROOM_VALIDATE_SMS,
         [](backend::CServerEndpoint& e, backend::ConnectionId id) {
             e.Send(id, GR_LOGON, SUB_GR_LOGON_VALIDATE_SMS);
         },
         Text("LogonValidate")},
        {"room operation failed", GAME_ROOM_ROOM_OPERATE_FAILURE,
         [](backend::CServerEndpoint& e, backend::ConnectionId id) {
             std::vector<BYTE> failure = U16(u"房间已满", ROOM_OPERATE_FAILURE_SIZE);
             failure.insert(failure.begin(), {3, 0, 0, 0});
             failure.resize(ROOM_OPERATE_FAILURE_SIZE);
             e.Send(id, GR_USER, SUB_GR_ROOM_OPERATE_FAILURE, failure);
         },
         "房间已满"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        CScriptedGameServer server(c.onLogon);
        ASSERT_TRUE(server.Start());
        Room()->CloseGameRoom();  // each entry starts afresh
        ASSERT_TRUE(EnterAt(server.GetPort()));
        ASSERT_TRUE(PumpUntil([] { return WaitAction::m_waitAction == nullptr; })) << "type " << c.nType;
        ASSERT_NE(PopupLayer::popLayer, nullptr);
        EXPECT_NE(BoxText().find(c.strShown), std::string::npos) << BoxText();
        EXPECT_FALSE(AtTheTable());
        if (c.nType == GAME_ROOM_LOGON_FAILURE) {
            engine::testing::step(lobbytest::kFrame, 10);  // the box has opened
            ASSERT_TRUE(engine::testing::screenshot(lobbytest::ArtefactPath("logon_refused.png")));
        }
        // The box closes, and the lobby hears its buttons again.
        engine::testing::tap(PopupLayer::popLayer->getMenuButton()->getChildren().at(0));
        ASSERT_TRUE(PumpUntil([] { return PopupLayer::popLayer == nullptr; }, 2.0));
        Tap("Button_Game_2");
        EXPECT_EQ(Lobby()->getSelectedKind(), KIND_PENGHUZI);
        Tap("Button_fh");
    }
}

TEST_F(GameRoomEventTest, AServerThatIsNotThereEndsTheEntry) {
    ReachLobby();
    // Nothing listens: the connection fails.
    WORD wClosedPort = 0;
    {
        CScriptedGameServer gone({});
        ASSERT_TRUE(gone.Start());
        wClosedPort = gone.GetPort();
    }
    ASSERT_TRUE(EnterAt(wClosedPort));
    ASSERT_TRUE(PumpUntil([] { return WaitAction::m_waitAction == nullptr; }));
    EXPECT_NE(BoxText().find(Text("TCPLink")), std::string::npos) << BoxText();
    engine::testing::tap(PopupLayer::popLayer->getMenuButton()->getChildren().at(0));
    ASSERT_TRUE(PumpUntil([] { return PopupLayer::popLayer == nullptr; }, 2.0));
}

// The plaza's results that the lobby handles, through the lobby facade as the plaza mission calls it
// on its own thread, each reaching the screen or the user record in the next frame.
TEST_F(RoomFlowTest, ThePlazasResultsReachTheLobby) {
    ReachLobby();
    CGameLobby* pLobby = CGameLobby::m_pGameLobby.load();
    auto OnPlazaThread = [](const std::function<void()>& fn) { std::thread(fn).join(); };
    const DWORD dwUserID = CGlobalUserInfo::SnapshotUserData().dwUserID;

    // 2: a new log-on password digest, into the record and the saved account.
    const std::u16string strDigest = u"0123456789ABCDEF0123456789ABCDEF";
    OnPlazaThread([&] {
        pLobby->OnModifyLogonPassword(strDigest.c_str(), static_cast<WORD>((strDigest.size() + 1) * 2));
    });
    engine::testing::step(lobbytest::kFrame);
    EXPECT_EQ(std::u16string(CGlobalUserInfo::SnapshotUserData().szPassword), strDigest);
    const auto saved = CSavedAccounts::Find(dwUserID);
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->strPassword, "0123456789ABCDEF0123456789ABCDEF");

    // 14: a broadcast of 400 bytes scrolls in three pieces of at most 160 bytes.
    const std::u16string strNotice(400, u'a');
    OnPlazaThread([&] { pLobby->OnMessage(nullptr, strNotice.c_str()); });
    engine::testing::step(lobbytest::kFrame);
    const auto pieces = Lobby()->getNoticePieces();
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_EQ(pieces[0].size(), 160u);
    EXPECT_EQ(pieces[1].size(), 160u);
    EXPECT_EQ(pieces[2].size(), 80u);

    // 19: the task list is in: the progress of task 709 is asked for, and the server's (empty) list
    // replaces what the store held.
    GameTaskInfo* pTasks = CMissionPlaza::m_pMissionPlaza->GetGameTaskInfo();
    BYTE cbProgress[GameTaskInfo::kTaskProgressInfo] = {0xC5, 0x02};  // task 709
    ASSERT_TRUE(pTasks->m_TaskProgress.Insert(cbProgress, sizeof(cbProgress)));
    ASSERT_FALSE(pTasks->CopyTaskProgress(709).empty());
    OnPlazaThread([&] { pLobby->OnQueryTaskListFinish(0); });
    EXPECT_TRUE(PumpUntil([&] { return pTasks->CopyTaskProgress(709).empty(); }));

    // 22: a new nickname shows.
    {
        auto lock = CGlobalUserInfo::LockCurrent();
        const std::u16string strName = u"新名字";
        std::memcpy(CGlobalUserInfo::CurrentUserData()->szNickName, strName.c_str(),
                    (strName.size() + 1) * 2);
    }
    OnPlazaThread([&] { pLobby->OnModifyNickName(nullptr, 0); });
    engine::testing::step(lobbytest::kFrame);
    EXPECT_NE(engine::testing::dumpTree().find("新名字"), std::string::npos);

    // 25: a task entry's four words go into the slot its first word names; a slot past the last is
    // ignored.
    const WORD wEntry[4] = {3, 70, 80, 90}, wBeyond[4] = {LOBBY_TASK_SLOTS, 1, 2, 3};
    OnPlazaThread([&] {
        pLobby->OnTaskInfoResult(wEntry, sizeof(wEntry));
        pLobby->OnTaskInfoResult(wBeyond, sizeof(wBeyond));
    });
    engine::testing::step(lobbytest::kFrame);
    const tagGlobalUserData user = CGlobalUserInfo::SnapshotUserData();
    EXPECT_EQ(std::vector<WORD>(user.wTaskWords[3], user.wTaskWords[3] + 4),
              (std::vector<WORD>{3, 70, 80, 90}));
}

// A lobby download shows its progress over the lobby, which hears no touch until it ends.
TEST_F(RoomFlowTest, ALobbyDownloadShowsItsProgressAndHoldsTheTouches) {
    ReachLobby();
    auto Progress = [](LONGLONG lPercent) {
        CUINotificationCenter::getInstance()->postNotification(
            UI_NOTI_UPDATE_LOBBY_MISSION, CUINotificationBuffer::create(LOBBY_MISSION_DOWNLOAD, lPercent));
        engine::testing::step(lobbytest::kFrame);
    };
    const engine::Vec2 corner(60, 540);
    engine::testing::step(lobbytest::kFrame);
    const engine::Color4B before = engine::testing::pixelAt(corner);
    Progress(40);
    EXPECT_EQ(Lobby()->getDownloadProgress(), 40);
    engine::testing::step(lobbytest::kFrame);
    const engine::Color4B dimmed = engine::testing::pixelAt(corner);
    EXPECT_LT(dimmed.r + dimmed.g + dimmed.b, before.r + before.g + before.b) << "the lobby is dimmed";
    engine::Node* pFill = engine::testing::findByName("Panel_downloadFill");
    ASSERT_NE(pFill, nullptr);
    EXPECT_FLOAT_EQ(pFill->getContentSize().width, 900.0f * 0.4f);
    EXPECT_NE(engine::testing::dumpTree().find("40%"), std::string::npos);
    ASSERT_TRUE(engine::testing::screenshot(lobbytest::ArtefactPath("download.png")));
    Tap("Button_Game_2");
    EXPECT_EQ(Lobby()->getSelectedKind(), 0) << "the button under the bar hears nothing";
    Progress(100);
    EXPECT_EQ(Lobby()->getDownloadProgress(), -1);
    EXPECT_EQ(engine::testing::findByName("Panel_download"), nullptr);
    Tap("Button_Game_2");
    EXPECT_EQ(Lobby()->getSelectedKind(), KIND_PENGHUZI);
}

TEST_F(RoomFlowTest, TheBackKeyInTheLobbyAsksBeforeLeavingAndDoesNothingWhileABoxIsOpen) {
    ReachLobby();
    engine::testing::sendBackKey();
    engine::testing::step(lobbytest::kFrame);
    PopupLayer* pAsk = PopupLayer::popLayer;
    ASSERT_NE(pAsk, nullptr);
    const std::string strPrompt = CGameLobby::m_pGameLobby.load()->readLanguageString("ExitPrompt");
    EXPECT_NE(engine::testing::dumpTree().find(strPrompt), std::string::npos);
    EXPECT_EQ(pAsk->getMenuButton()->getChildren().size(), 2u);
    engine::testing::sendBackKey();
    engine::testing::step(lobbytest::kFrame);
    EXPECT_EQ(PopupLayer::popLayer, pAsk) << "no second box";
    // Cancel keeps the player in the lobby.
    for (engine::Node* pButton : pAsk->getMenuButton()->getChildren()) {
        if (pButton->getTag() == 1) engine::testing::tap(pButton);  // the cancel button
    }
    ASSERT_TRUE(PumpUntil([] { return PopupLayer::popLayer == nullptr; }, 2.0));
    EXPECT_NE(Lobby(), nullptr);
}

// The scrolling notice is cut into pieces of at most 160 bytes, never inside a character.
TEST(ScrollNotice, ATextIsCutIntoPiecesOfAtMost160BytesOnCharacterBoundaries) {
    EXPECT_EQ(CutScrollNotice(std::string(400, 'a')),
              (std::vector<std::string>{std::string(160, 'a'), std::string(160, 'a'), std::string(80, 'a')}));
    EXPECT_TRUE(CutScrollNotice("").empty());
    // 54 characters of three bytes (162 bytes) after one byte: 53 fit the first piece.
    std::string strMixed = "[";
    for (int i = 0; i < 54; ++i)
        strMixed += "说";
    const auto pieces = CutScrollNotice(strMixed);
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0].size(), 1u + 53 * 3);
    EXPECT_EQ(pieces[1], "说");
    EXPECT_EQ(pieces[0] + pieces[1], strMixed);
}

TEST(VoiceRecords, ARecordingIsCutIntoChunksWithTheirFlags) {
    struct Case {
        LONGLONG lState;
        DWORD dwSize;
        std::vector<std::pair<std::size_t, BYTE>> records;  // record size, chunk flag
        bool bMessageOpen = true;
    };
    const Case cases[] = {
        {2, 2048, {{1049, 1}, {1049, 2}}},
        {0, 1500, {{1049, 0}, {501, 1}}},
        {0, 1024, {{1049, 0}}},
        {1, 3000, {{1049, 1}, {1049, 1}, {977, 1}}},
        {0, 0, {{25, 0}}},
        {2, 0, {{25, 2}}},
        // Deliveries that begin a message without a first one of their own.
        {1, 1500, {{1049, 0}, {501, 1}}, false},
        {2, 600, {{625, 0}, {25, 2}}, false},
        {2, 0, {{25, 0}, {25, 2}}, false},
    };
    for (const Case& c : cases) {
        std::vector<BYTE> voice(c.dwSize);
        for (std::size_t i = 0; i < voice.size(); ++i) voice[i] = static_cast<BYTE>(i * 7);
        const auto records =
            BuildVoiceRecords(c.lState, voice.data(), c.dwSize, 4242, 1700000000123LL, c.bMessageOpen);
        ASSERT_EQ(records.size(), c.records.size()) << c.dwSize << " v=" << c.lState;
        std::size_t nOffset = 0;
        for (std::size_t i = 0; i < records.size(); ++i) {
            const auto& bytes = records[i].bytes;
            ASSERT_EQ(bytes.size(), c.records[i].first);
            EXPECT_EQ(bytes[0], c.records[i].second) << "record " << i << " of " << c.dwSize;
            DWORD dwLength = 0, dwUser = 0;
            std::int64_t llStart = 0;
            std::memcpy(&dwLength, &bytes[9], 4);
            std::memcpy(&dwUser, &bytes[13], 4);
            std::memcpy(&llStart, &bytes[17], 8);
            EXPECT_EQ(dwLength, bytes.size() - 25);
            EXPECT_EQ(dwUser, 4242u);
            EXPECT_EQ(llStart, 1700000000123LL);
            EXPECT_TRUE(std::equal(bytes.begin() + 25, bytes.end(), voice.begin() + nOffset));
            nOffset += dwLength;
        }
        EXPECT_EQ(nOffset, c.dwSize);
    }
}

}  // namespace
