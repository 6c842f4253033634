// The socket's two silence time-outs, each once on the real clock.
#include <gtest/gtest.h>

#include <vector>

#include "kernel/TCPSocket.h"
#include "kernel/TickCount.h"
#include "tests/kernel/TCPSocketTestSupport.h"

namespace {

using namespace sockettest;

class TCPSocketRealTimeTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitHostEnvironment();
        ASSERT_TRUE(server.Started());
        ASSERT_TRUE(socket->SetTCPSocketSink(&sink));
    }

    RecordingSink sink;
    TestServer server;
    SocketHandle socket;
};

TEST_F(TCPSocketRealTimeTest, MutualSilenceBeforeAnyPacketClosesAfter25Seconds) {
    const DWORD dwStart = GetTickCount();
    ASSERT_EQ(socket->Connect("127.0.0.1", server.Port()), CONNECT_SUCCESS);
    ASSERT_EQ(sink.WaitLink(), 0);
    auto id = server.WaitAccept();
    ASSERT_TRUE(id.has_value());
    EXPECT_EQ(sink.WaitShut(60s), SHUT_REASON_TIME_OUT);
    EXPECT_GE(GetTickCount() - dwStart, FIRST_PACKET_TIMEOUT);
    EXPECT_TRUE(server.WaitClose(*id).has_value());
}

TEST_F(TCPSocketRealTimeTest, SilenceAfterTheFirstPacketClosesAfter12SecondsAndTwoProbes) {
    ASSERT_EQ(socket->Connect("127.0.0.1", server.Port()), CONNECT_SUCCESS);
    ASSERT_EQ(sink.WaitLink(), 0);
    auto id = server.WaitAccept();
    ASSERT_TRUE(id.has_value());
    socket->SendData(1, 1);
    ASSERT_EQ(server.WaitCommand(1, 1).size(), 1u);
    server.Endpoint().Send(*id, 1, 1);
    ASSERT_TRUE(sink.WaitCount(SocketEvent::Read, 1));
    const DWORD dwLastRecv = socket->GetLastRecvTick();
    backend::Misbehaviour silent;
    silent.bSilent = true;
    server.Endpoint().SetMisbehaviour(*id, silent);

    EXPECT_EQ(sink.WaitShut(60s), SHUT_REASON_TIME_OUT);
    EXPECT_GE(GetTickCount() - dwLastRecv, SILENCE_TIMEOUT);
    EXPECT_GE(server.WaitCommand(MDM_KN_COMMAND, SUB_KN_PROBE_SOCKET, 2).size(), 2u);
}

// A write the peer takes nothing of: the sender comes back with the connection closed (reason 3),
// by the silence rule or by the write's own stall limit, and neither before 12 seconds of silence.
TEST_F(TCPSocketRealTimeTest, AWriteToAPeerThatStoppedReadingGivesUpAfter12Seconds) {
    StubbornPeer peer({{1, 1, Bytes("the only packet")}});
    ASSERT_NE(peer.Port(), 0);
    ASSERT_EQ(socket->Connect("127.0.0.1", peer.Port()), CONNECT_SUCCESS);
    ASSERT_EQ(sink.WaitLink(), 0);
    auto hello = Bytes("hello");
    ASSERT_GT(socket->SendData(1, 1, hello.data(), static_cast<WORD>(hello.size())), 0);
    ASSERT_TRUE(peer.WaitStopped());
    ASSERT_TRUE(sink.WaitCount(SocketEvent::Read, 1));

    const DWORD dwLastRecv = socket->GetLastRecvTick();

    std::vector<BYTE> block(SOCKET_TCP_PACKET, 0x5A);
    for (int i = 0; i < 4000; ++i) {
        if (socket->SendData(1, 2, block.data(), static_cast<WORD>(block.size())) == 0) break;
    }
    EXPECT_GE(GetTickCount() - dwLastRecv, SILENCE_TIMEOUT);
    EXPECT_EQ(sink.WaitShut(), SHUT_REASON_TIME_OUT);
    socket.Reset();
    EXPECT_EQ(sink.Count(SocketEvent::Shut), 1u);
}

}  // namespace
