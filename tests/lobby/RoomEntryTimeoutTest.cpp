// The waiting overlay's time-out, in real time: a game server that logs the player on, keeps the
// connection alive and never seats him leaves the room entry waiting; after 30 s on the wall clock
// the lobby gives the entry up (closing its session) and says so.
#include <gtest/gtest.h>

#include <atomic>

#include "kernel/TickCount.h"
#include "plaza/GlobalUserInfo.h"
#include "tests/lobby/RoomFlowSupport.h"

namespace {

using namespace roomflowtest;

TEST_F(GameRoomEventTest, AnEntryThatLeadsNowhereIsGivenUpAfterThirtySeconds) {
    ReachLobby();
    backend::tagUserEnterData me;
    me.dwUserID = CGlobalUserInfo::SnapshotUserData().dwUserID;
    me.dwGameID = me.dwUserID;
    const std::vector<BYTE> enter = backend::WriteUserEnter(me);
    // Logged on, the room's users sent, the log-on finished: the join request then goes unanswered.
    CScriptedGameServer stuck([enter](backend::CServerEndpoint& e, backend::ConnectionId id) {
        e.Send(id, GR_LOGON, SUB_GR_LOGON_SUCCESS, backend::WriteLogonSuccess(3, 0));
        e.Send(id, GR_CONFIG, SUB_GR_CONFIG_SERVER, backend::WriteConfigServer(8, 3, 2, 0));
        e.Send(id, GR_CONFIG, SUB_GR_CONFIG_FINISH);
        e.Send(id, GR_USER, SUB_GR_USER_ENTER, enter);
        e.Send(id, GR_LOGON, SUB_GR_LOGON_FINISH);
    });
    ASSERT_TRUE(stuck.Start());
    const DWORD dwStart = GetTickCount();
    ASSERT_TRUE(EnterAt(stuck.GetPort()));
    ASSERT_TRUE(PumpUntil([] { return WaitAction::m_waitAction == nullptr; }, 45.0));
    EXPECT_GE(GetTickCount() - dwStart, WAIT_OVERLAY_TIMEOUT_MS);
    EXPECT_NE(BoxText().find(Text("TCPLink")), std::string::npos) << BoxText();
    EXPECT_EQ(Room()->GetServiceStatus(), SERVICE_IDLE);
    EXPECT_FALSE(AtTheTable());
}

}  // namespace
