// The mission manager sharing one real socket among missions, against the backend endpoint.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <utility>

#include "kernel/MissionManager.h"
#include "kernel/TickCount.h"
#include "tests/kernel/TCPSocketTestSupport.h"

namespace {

using namespace sockettest;
using Kind = SocketEvent::Kind;

// Records what the manager tells it, in the socket sink's recorder; its read hook runs inside
// the callback.
class RecordingMission : public CMissionItem {
public:
    bool OnEventMissionLink(INT nErrorCode) override { return m_Sink.OnEventTCPSocketLink(0, nErrorCode); }
    bool OnEventMissionShut(BYTE cbShutReason) override {
        return m_Sink.OnEventTCPSocketShut(0, cbShutReason);
    }
    bool OnEventMissionRead(TCP_Command Command, void* pData, WORD wDataSize) override {
        return m_Sink.OnEventTCPSocketRead(0, Command, pData, wDataSize);
    }

    RecordingSink& Events() { return m_Sink; }

private:
    RecordingSink m_Sink;
};

class MissionManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitHostEnvironment();
        ASSERT_TRUE(server.Started());
        manager =
            static_cast<IMissionManager*>(CreateMissionManager(IID_IMissionManager, VER_IMissionManager));
        ASSERT_NE(manager, nullptr);
        manager->SetCurrentServer("127.0.0.1", server.Port());
        for (RecordingMission* p : {&a, &b})
            ASSERT_TRUE(manager->InsertMissionItem(p));
    }
    void TearDown() override {
        ReleaseManager();
        tickcount::SetScaleForTesting(1);
    }
    void ReleaseManager() {
        if (manager != nullptr) manager->Release();
        manager = nullptr;
    }
    BYTE SocketStatus() {
        auto* pManager = static_cast<CMissionManager*>(manager);
        ITCPSocket* pSocket = pManager->GetTCPSocket();
        return pSocket != nullptr ? pSocket->GetSocketStatus() : SOCKET_STATUS_IDLE;
    }
    // Activates a, waits for the link, and greets the server so it can talk back.
    backend::ConnectionId ConnectWithA() {
        EXPECT_TRUE(manager->AvtiveMissionItem(&a));
        EXPECT_EQ(a.Events().WaitLink(), 0);
        auto id = server.WaitAccept();
        EXPECT_TRUE(id.has_value());
        EXPECT_TRUE(manager->SendData(1, 1));
        EXPECT_EQ(server.WaitCommand(1, 1).size(), 1u);
        return id.value_or(0);
    }

    TestServer server;
    RecordingMission a, b;
    IMissionManager* manager = nullptr;
};

TEST_F(MissionManagerTest, FactoryAndFaces) {
    EXPECT_NE(manager->QueryInterface(IID_ITCPSocketSink, VER_ITCPSocketSink), nullptr);
    EXPECT_NE(manager->QueryInterface(IID_IUnknownEx, VER_IUnknownEx), nullptr);
    EXPECT_EQ(CreateMissionManager(IID_IMissionManager, 0x07010200), nullptr);
    EXPECT_EQ(CreateMissionManager(IID_ITCPSocket, VER_ITCPSocket), nullptr);
}

TEST_F(MissionManagerTest, RegistrationRules) {
    EXPECT_TRUE(manager->InsertMissionItem(&a));  // already there: unchanged
    EXPECT_EQ(a.GetMissionManager(), manager);
    EXPECT_FALSE(a.GetActiveStatus());

    IMissionManager* other =
        static_cast<IMissionManager*>(CreateMissionManager(IID_IMissionManager, VER_IMissionManager));
    ASSERT_NE(other, nullptr);
    EXPECT_FALSE(other->AvtiveMissionItem(&a));
    EXPECT_FALSE(other->ConcludeMissionItem(&a));
    EXPECT_FALSE(other->DeleteMissionItem(&a));
    other->Release();

    EXPECT_TRUE(manager->DeleteMissionItem(&b));
    EXPECT_EQ(b.GetMissionManager(), nullptr);
    EXPECT_FALSE(manager->DeleteMissionItem(&b));
    EXPECT_FALSE(manager->AvtiveMissionItem(&b));

    {
        // A mission that goes away takes itself off the list.
        RecordingMission shortLived;
        manager->InsertMissionItem(&shortLived);
    }
    EXPECT_TRUE(manager->InsertMissionItem(&b));
}

TEST_F(MissionManagerTest, CurrentServerIsKeptWithinItsField) {
    char szAddress[MISSION_ADDRESS_LENGTH + 1];
    WORD wPort = 0;
    manager->GetCurrentServer(szAddress, wPort);
    EXPECT_STREQ(szAddress, "127.0.0.1");
    EXPECT_EQ(wPort, server.Port());

    const std::string longName(60, 'h');
    manager->SetCurrentServer(longName.c_str(), 8200);
    manager->GetCurrentServer(szAddress, wPort);
    EXPECT_EQ(std::string(szAddress), longName.substr(0, MISSION_ADDRESS_LENGTH));
    EXPECT_EQ(wPort, 8200);
}

TEST_F(MissionManagerTest, NoServerMeansNoConnectAndTheItemStaysInactive) {
    manager->SetCurrentServer("", 0);
    EXPECT_FALSE(manager->AvtiveMissionItem(&a));
    EXPECT_FALSE(a.GetActiveStatus());
    EXPECT_FALSE(manager->SendData(1, 1));
    EXPECT_EQ(server.AcceptCount(), 0u);
}

TEST_F(MissionManagerTest, TwoItemsActivatedWhileIdleShareOneConnect) {
    BlackholeListener blackhole;  // holds the connect open so that both items surely wait for it
    ASSERT_TRUE(blackhole.Ready());
    manager->SetCurrentServer("127.0.0.1", blackhole.Port());
    EXPECT_TRUE(manager->AvtiveMissionItem(&a));
    EXPECT_TRUE(manager->AvtiveMissionItem(&b));
    EXPECT_EQ(SocketStatus(), SOCKET_STATUS_WAIT);
    ASSERT_TRUE(manager->ConcludeMissionItem(&a));
    ASSERT_TRUE(manager->ConcludeMissionItem(&b));  // the last one: the attempt is abandoned
    EXPECT_EQ(SocketStatus(), SOCKET_STATUS_IDLE);

    manager->SetCurrentServer("127.0.0.1", server.Port());
    EXPECT_TRUE(manager->AvtiveMissionItem(&a));
    EXPECT_TRUE(manager->AvtiveMissionItem(&b));
    EXPECT_EQ(a.Events().WaitLink(), 0);
    EXPECT_EQ(b.Events().WaitLink(), 0);
    EXPECT_TRUE(server.WaitAccept().has_value());
    EXPECT_EQ(server.AcceptCount(), 1u);
    EXPECT_EQ(a.Events().Count(Kind::Link), 1u);
    EXPECT_EQ(b.Events().Count(Kind::Link), 1u);
}

TEST_F(MissionManagerTest, ActivatingWhileConnectedTellsThatItemAloneAtOnce) {
    ConnectWithA();
    EXPECT_TRUE(manager->AvtiveMissionItem(&b));
    ASSERT_EQ(b.Events().Count(Kind::Link), 1u);  // before AvtiveMissionItem returned
    EXPECT_EQ(b.Events().Of(Kind::Link)[0].nValue, 0);
    EXPECT_EQ(a.Events().Count(Kind::Link), 1u);
}

TEST_F(MissionManagerTest, ConcludingTheLastActiveItemClosesWithoutShutEvent) {
    auto id = ConnectWithA();
    EXPECT_TRUE(manager->AvtiveMissionItem(&b));
    EXPECT_TRUE(manager->ConcludeMissionItem(&a));
    EXPECT_FALSE(manager->ConcludeMissionItem(&a));  // was no longer active
    EXPECT_EQ(SocketStatus(), SOCKET_STATUS_CONNECT);
    EXPECT_TRUE(manager->SendData(1, 2));
    EXPECT_EQ(server.WaitCommand(1, 2).size(), 1u);

    EXPECT_TRUE(manager->ConcludeMissionItem(&b));
    EXPECT_EQ(SocketStatus(), SOCKET_STATUS_IDLE);
    EXPECT_FALSE(manager->SendData(1, 3));
    EXPECT_TRUE(server.WaitClose(id).has_value());
    ReleaseManager();
    EXPECT_EQ(a.Events().Count(Kind::Shut), 0u);
    EXPECT_EQ(b.Events().Count(Kind::Shut), 0u);
}

TEST_F(MissionManagerTest, FailedLinkLeavesEveryWaitingItemInactive) {
    BlackholeListener blackhole;
    ASSERT_TRUE(blackhole.Ready());
    manager->SetCurrentServer("127.0.0.1", blackhole.Port());
    tickcount::SetScaleForTesting(50);
    EXPECT_TRUE(manager->AvtiveMissionItem(&a));
    EXPECT_TRUE(manager->AvtiveMissionItem(&b));
    EXPECT_EQ(a.Events().WaitLink(), CONNECT_ERROR_TIME_OUT);
    EXPECT_EQ(b.Events().WaitLink(), CONNECT_ERROR_TIME_OUT);
    EXPECT_FALSE(a.GetActiveStatus());
    EXPECT_FALSE(b.GetActiveStatus());
    tickcount::SetScaleForTesting(1);

    // A refused port: the error code reaches the item.
    manager->SetCurrentServer("127.0.0.1", RefusedPort());
    EXPECT_TRUE(manager->AvtiveMissionItem(&a));
    ASSERT_TRUE(a.Events().WaitCount(Kind::Link, 2));
    EXPECT_EQ(a.Events().Of(Kind::Link)[1].nValue, ECONNREFUSED);
    EXPECT_FALSE(a.GetActiveStatus());
    EXPECT_EQ(b.Events().Count(Kind::Link), 1u);
}

TEST_F(MissionManagerTest, PacketsReachEveryRegisteredItemActiveOrNot) {
    auto id = ConnectWithA();
    server.Endpoint().Send(id, 5, 6, Bytes("news"));
    ASSERT_TRUE(a.Events().WaitCount(Kind::Read, 1));
    ASSERT_TRUE(b.Events().WaitCount(Kind::Read, 1));
    EXPECT_EQ(b.Events().Of(Kind::Read)[0].data, Bytes("news"));
    EXPECT_FALSE(b.GetActiveStatus());
    EXPECT_EQ(SocketStatus(), SOCKET_STATUS_CONNECT);
}

TEST_F(MissionManagerTest, ShutReachesOnlyActiveItems) {
    auto id = ConnectWithA();
    server.Endpoint().Close(id);
    EXPECT_EQ(a.Events().WaitShut(), SHUT_REASON_REMOTE);
    EXPECT_FALSE(a.GetActiveStatus());
    ReleaseManager();
    EXPECT_EQ(b.Events().Count(Kind::Shut), 0u);
    EXPECT_EQ(a.Events().Count(Kind::Shut), 1u);
}

TEST_F(MissionManagerTest, MissionConcludesFromInsideItsReadCallback) {
    a.Events().onRead = [&](const SocketEvent&) { return manager->ConcludeMissionItem(&a); };
    auto id = ConnectWithA();
    server.Endpoint().SendBatch(id, {{5, 1, {}}, {5, 2, {}}});
    EXPECT_TRUE(server.WaitClose(id).has_value());
    ReleaseManager();
    EXPECT_EQ(a.Events().Count(Kind::Read), 1u);
    EXPECT_EQ(a.Events().Count(Kind::Shut), 0u);
}

TEST_F(MissionManagerTest, DestroyingTheManagerClosesQuietly) {
    auto id = ConnectWithA();
    ReleaseManager();
    EXPECT_TRUE(server.WaitClose(id).has_value());
    EXPECT_EQ(a.Events().Count(Kind::Shut), 0u);
    EXPECT_EQ(a.GetMissionManager(), nullptr);
    EXPECT_FALSE(a.GetActiveStatus());
}

// A mission activated from inside another's link callback (the socket reads "connected" before the
// fan-out reaches it) hears the link once, not from the activation and again from the fan-out.
TEST_F(MissionManagerTest, AMissionActivatedDuringTheLinkFanOutHearsTheLinkOnce) {
    a.Events().onLink = [&](INT nError) {
        if (nError == 0) {
            EXPECT_TRUE(manager->AvtiveMissionItem(&b));
        }
    };
    auto id = ConnectWithA();
    // A packet read after the link: the link fan-out is over once it has arrived.
    server.Endpoint().Send(id, 5, 1);
    ASSERT_TRUE(b.Events().WaitCount(Kind::Read, 1));
    EXPECT_EQ(b.Events().Count(Kind::Link), 1u);
    EXPECT_TRUE(b.GetActiveStatus());
}

// One mission frees another from inside a fan-out; the fan-out goes on without reading the freed one.
TEST_F(MissionManagerTest, AMissionFreedByAnotherDuringAFanOutIsSkipped) {
    for (Kind kind : {Kind::Link, Kind::Shut, Kind::Read}) {
        SCOPED_TRACE(static_cast<int>(kind));
        TestServer peer;
        ASSERT_TRUE(peer.Started());
        auto* pManager =
            static_cast<IMissionManager*>(CreateMissionManager(IID_IMissionManager, VER_IMissionManager));
        ASSERT_NE(pManager, nullptr);
        pManager->SetCurrentServer("127.0.0.1", peer.Port());
        RecordingMission first, witness;
        auto* pVictim = new RecordingMission;
        for (RecordingMission* p : {&first, &witness, pVictim})
            ASSERT_TRUE(pManager->InsertMissionItem(p));
        auto freeVictim = [&] { delete std::exchange(pVictim, nullptr); };
        if (kind == Kind::Link) first.Events().onLink = [&](INT) { freeVictim(); };
        if (kind == Kind::Shut) first.Events().onShut = [&](BYTE) { freeVictim(); };
        if (kind == Kind::Read)
            first.Events().onRead = [&](const SocketEvent&) {
                freeVictim();
                return true;
            };
        for (RecordingMission* p : {&first, &witness, pVictim})
            ASSERT_TRUE(pManager->AvtiveMissionItem(p));
        ASSERT_EQ(witness.Events().WaitLink(), 0);
        if (kind != Kind::Link) {
            auto id = peer.WaitAccept();
            ASSERT_TRUE(id.has_value());
            ASSERT_TRUE(pManager->SendData(1, 1));
            ASSERT_EQ(peer.WaitCommand(1, 1).size(), 1u);
            if (kind == Kind::Read) {
                peer.Endpoint().Send(*id, 5, 1);
                EXPECT_TRUE(witness.Events().WaitCount(Kind::Read, 1));
            } else {
                peer.Endpoint().Close(*id);
                EXPECT_EQ(witness.Events().WaitShut(), SHUT_REASON_REMOTE);
            }
        }
        EXPECT_EQ(pVictim, nullptr);
        pManager->Release();
        delete pVictim;
    }
}

}  // namespace
