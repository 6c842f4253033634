// The client socket against a real loopback peer (the backend endpoint).
#include <gtest/gtest.h>

#include <cstddef>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <stdexcept>
#include <thread>

#include "kernel/PacketCipher.h"
#include "kernel/TCPSocket.h"
#include "kernel/TickCount.h"
#include "tests/kernel/TCPSocketTestSupport.h"

namespace {

using namespace sockettest;
using Kind = SocketEvent::Kind;

class TCPSocketTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitHostEnvironment();
        ASSERT_TRUE(server.Started());
        ASSERT_NE(socket.Get(), nullptr);
        socket->SetSocketID(7);
        ASSERT_TRUE(socket->SetTCPSocketSink(&sink));
    }
    void TearDown() override {
        socket.Reset();
        tickcount::SetScaleForTesting(1);
    }

    // Connects, waits for the link and the accept, and sends a first packet so that the server
    // learns the key and can talk back.
    backend::ConnectionId ConnectAndGreet() {
        EXPECT_EQ(socket->Connect("127.0.0.1", server.Port()), CONNECT_SUCCESS);
        EXPECT_EQ(sink.WaitLink(), 0);
        auto id = server.WaitAccept();
        EXPECT_TRUE(id.has_value());
        auto hello = Bytes("hello");
        EXPECT_GT(socket->SendData(1, 1, hello.data(), static_cast<WORD>(hello.size())), 0);
        auto greeting = server.WaitCommand(1, 1);
        EXPECT_EQ(greeting.size(), 1u);
        if (!greeting.empty()) {
            EXPECT_EQ(greeting[0].data, hello);
        }
        return id.value_or(0);
    }

    // Waits for the server to see the connection end, then destroys the socket, which waits for its
    // threads: after that no event can still be on its way.
    void FinishSocket(backend::ConnectionId id) {
        EXPECT_TRUE(server.WaitClose(id).has_value());
        socket.Reset();
    }

    RecordingSink sink;
    TestServer server;
    SocketHandle socket;
};

TEST_F(TCPSocketTest, FactoryAnswersOnlyCompatibleVersions) {
    LogCapture log;
    void* pNewer = CreateTCPSocket(IID_ITCPSocket, 0x07010200);
    EXPECT_EQ(pNewer, nullptr);
    EXPECT_TRUE(log.Contains("Query interface failure"));

    void* pOlder = CreateTCPSocket(IID_ITCPSocket, 0x07010000);
    ASSERT_NE(pOlder, nullptr);
    auto* pSocket = static_cast<ITCPSocket*>(pOlder);
    EXPECT_NE(pSocket->QueryInterface(IID_IUnknownEx, VER_IUnknownEx), nullptr);
    EXPECT_EQ(pSocket->QueryInterface(IID_ITCPSocketSink, VER_ITCPSocketSink), nullptr);
    EXPECT_EQ(pSocket->ProxyServerTesting(), 0);
    tagProxyServer proxy{};
    proxy.wProxyPort = 1080;
    EXPECT_TRUE(pSocket->SetProxyServerInfo(1, proxy));
    EXPECT_FALSE(pSocket->SetTCPSocketSink(nullptr));
    pSocket->Release();
}

TEST_F(TCPSocketTest, ConnectRefusesBadArguments) {
    EXPECT_EQ(socket->Connect(nullptr, server.Port()), CONNECT_BAD_ARGUMENT);
    EXPECT_EQ(socket->Connect("1.2.", server.Port()), CONNECT_BAD_ARGUMENT);
    EXPECT_EQ(socket->Connect("127.0.0.1", 0), CONNECT_BAD_ARGUMENT);
    EXPECT_EQ(socket->Connect(0xFFFFFFFFu, server.Port()), CONNECT_BAD_ARGUMENT);
    EXPECT_EQ(socket->Connect(0x0100007Fu, 0), CONNECT_BAD_ARGUMENT);
    EXPECT_EQ(socket->GetSocketStatus(), SOCKET_STATUS_IDLE);
    socket.Reset();
    EXPECT_TRUE(sink.Events().empty());
}

TEST_F(TCPSocketTest, ConnectWhileConnectingOrConnected) {
    BlackholeListener blackhole;
    ASSERT_TRUE(blackhole.Ready());
    ASSERT_EQ(socket->Connect("127.0.0.1", blackhole.Port()), CONNECT_SUCCESS);
    EXPECT_EQ(socket->GetSocketStatus(), SOCKET_STATUS_WAIT);
    EXPECT_EQ(socket->Connect("127.0.0.1", server.Port()), CONNECT_NOT_IDLE);
    // The owner gives up: no link event for that attempt.
    socket->CloseSocket(false);
    EXPECT_EQ(socket->GetSocketStatus(), SOCKET_STATUS_IDLE);

    ConnectAndGreet();
    EXPECT_EQ(socket->GetSocketStatus(), SOCKET_STATUS_CONNECT);
    EXPECT_EQ(socket->Connect("127.0.0.1", server.Port()), CONNECT_DESCRIPTOR_OPEN);
    socket->CloseSocket(false);
    socket.Reset();
    ASSERT_EQ(sink.Count(Kind::Link), 1u);
    EXPECT_EQ(sink.Of(Kind::Link)[0].nValue, 0);
}

// Every way of naming the peer gives exactly one link event with an error when nobody listens.
TEST_F(TCPSocketTest, RefusedPortGivesExactlyOneLinkEvent) {
    const WORD wPort = RefusedPort();
    struct Case {
        const char* pszName;
        std::function<BYTE(ITCPSocket*)> connect;
        bool bRefusedCode;  // the platform's "connection refused"
    };
    const Case cases[] = {
        {"numeric IPv4", [&](ITCPSocket* s) { return s->Connect("127.0.0.1", wPort); }, true},
        {"address as u32", [&](ITCPSocket* s) { return s->Connect(0x0100007Fu, wPort); }, true},
        {"resolved name", [&](ITCPSocket* s) { return s->Connect("localhost", wPort); }, true},
        // The machine may lack IPv6; then creating the socket fails instead, still one error.
        {"numeric IPv6", [&](ITCPSocket* s) { return s->Connect("0:0:0:0:0:0:0:1", wPort); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        RecordingSink caseSink;
        SocketHandle caseSocket;
        ASSERT_TRUE(caseSocket->SetTCPSocketSink(&caseSink));
        ASSERT_EQ(c.connect(caseSocket.Get()), CONNECT_SUCCESS);
        auto code = caseSink.WaitLink();
        ASSERT_TRUE(code.has_value());
        EXPECT_NE(*code, 0);
        if (c.bRefusedCode) {
            EXPECT_EQ(*code, ECONNREFUSED);
        }
        EXPECT_EQ(caseSocket->GetSocketStatus(), SOCKET_STATUS_IDLE);
        caseSocket.Reset();
        EXPECT_EQ(caseSink.Count(Kind::Link), 1u);
        EXPECT_EQ(caseSink.Count(Kind::Shut), 0u);
    }
}

TEST_F(TCPSocketTest, UnansweredConnectFailsWithTimeOutCode) {
    BlackholeListener blackhole;
    ASSERT_TRUE(blackhole.Ready());
    tickcount::SetScaleForTesting(50);  // 22 s of clock in under half a second
    ASSERT_EQ(socket->Connect("127.0.0.1", blackhole.Port()), CONNECT_SUCCESS);
    EXPECT_EQ(sink.WaitLink(), CONNECT_ERROR_TIME_OUT);
    EXPECT_EQ(socket->GetSocketStatus(), SOCKET_STATUS_IDLE);
    socket.Reset();
    EXPECT_EQ(sink.Count(Kind::Link), 1u);
}

TEST_F(TCPSocketTest, ExchangesPacketsOfEverySizeBothWays) {
    auto id = ConnectAndGreet();
    // Odd sizes leave filler bytes in the last cipher word; the key chains must stay in step.
    const std::vector<WORD> sizes = {0, 1, 2, 3, 4, 5, 255, SOCKET_TCP_PACKET, 7};
    auto payload = [](WORD wSize, BYTE cbSeed) {
        std::vector<BYTE> data(wSize);
        for (WORD i = 0; i < wSize; ++i)
            data[i] = static_cast<BYTE>(cbSeed + i * 7);
        return data;
    };
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        auto data = payload(sizes[i], static_cast<BYTE>(i));
        WORD wSent = i % 2 == 0 ? socket->SendData(2, static_cast<WORD>(i), data.data(), sizes[i])
                                : socket->SendDataStream(2, static_cast<WORD>(i), data.data(), sizes[i]);
        EXPECT_EQ(wSent, sizeof(TCP_Head) + sizes[i]);
        server.Endpoint().Send(id, 3, static_cast<WORD>(i), data);
    }
    auto received = server.WaitPackets([](const ServerPacket& p) { return p.wMainCmdID == 2; }, sizes.size());
    ASSERT_TRUE(sink.WaitCount(Kind::Read, sizes.size()));
    ASSERT_EQ(received.size(), sizes.size());
    auto reads = sink.Of(Kind::Read);
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        SCOPED_TRACE(sizes[i]);
        auto data = payload(sizes[i], static_cast<BYTE>(i));
        EXPECT_EQ(received[i].wSubCmdID, i);
        EXPECT_EQ(received[i].data, data);
        EXPECT_EQ(reads[i].wMainCmdID, 3);
        EXPECT_EQ(reads[i].wSubCmdID, i);
        EXPECT_EQ(reads[i].data, data);
    }
    EXPECT_GT(socket->GetLastRecvTick(), 0u);
    EXPECT_GT(socket->GetLastSendTick(), 0u);
}

TEST_F(TCPSocketTest, SendRefusesWhatThePacketCannotHold) {
    EXPECT_EQ(socket->SendData(1, 1), 0);  // not connected
    ASSERT_EQ(socket->Connect("127.0.0.1", server.Port()), CONNECT_SUCCESS);
    ASSERT_EQ(sink.WaitLink(), 0);
    auto id = server.WaitAccept();
    ASSERT_TRUE(id.has_value());

    std::vector<BYTE> big(SOCKET_TCP_PACKET + 1, 0x5A);
    // The first packet also carries the key, so it holds 4 bytes less.
    EXPECT_EQ(socket->SendData(4, 1, big.data(), SOCKET_TCP_FIRST_PACKET + 1), 0);
    EXPECT_EQ(socket->SendData(4, 2, big.data(), SOCKET_TCP_FIRST_PACKET), SOCKET_TCP_BUFFER);
    EXPECT_EQ(socket->SendData(4, 3, big.data(), SOCKET_TCP_PACKET + 1), 0);
    EXPECT_EQ(socket->SendData(4, 4, big.data(), SOCKET_TCP_PACKET), SOCKET_TCP_BUFFER);
    auto received = server.WaitPackets([](const ServerPacket& p) { return p.wMainCmdID == 4; }, 2);
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].wSubCmdID, 2);
    EXPECT_EQ(received[0].data.size(), SOCKET_TCP_FIRST_PACKET);
    EXPECT_EQ(received[1].wSubCmdID, 4);
    EXPECT_EQ(received[1].data.size(), SOCKET_TCP_PACKET);
    EXPECT_EQ(socket->GetSocketStatus(), SOCKET_STATUS_CONNECT);
}

TEST_F(TCPSocketTest, PacketsSharingOneReadAreDeliveredWholeAndInOrder) {
    auto id = ConnectAndGreet();
    std::vector<backend::OutPacket> pair = {{5, 1, Bytes("first")}, {5, 2, Bytes("second packet")}};
    server.Endpoint().SendBatch(id, pair);
    // More than the receive buffer holds at once: whole packets must still come out of every read.
    std::vector<backend::OutPacket> flood;
    for (WORD i = 0; i < 7; ++i)
        flood.push_back({6, i, std::vector<BYTE>(SOCKET_TCP_PACKET, BYTE(i))});
    for (WORD i = 0; i < 300; ++i)
        flood.push_back({7, i, std::vector<BYTE>(61, BYTE(i))});
    server.Endpoint().SendBatch(id, flood);

    ASSERT_TRUE(sink.WaitCount(Kind::Read, 2 + flood.size()));
    auto reads = sink.Of(Kind::Read);
    ASSERT_EQ(reads.size(), 2 + flood.size());
    EXPECT_EQ(reads[0].data, Bytes("first"));
    EXPECT_EQ(reads[1].data, Bytes("second packet"));
    for (std::size_t i = 0; i < flood.size(); ++i) {
        const SocketEvent& read = reads[2 + i];
        ASSERT_EQ(read.wMainCmdID, flood[i].wMainCmdID) << i;
        ASSERT_EQ(read.wSubCmdID, flood[i].wSubCmdID) << i;
        ASSERT_EQ(read.data, flood[i].data) << i;
    }
}

TEST_F(TCPSocketTest, PacketsSplitAcrossReadsAreReassembled) {
    auto id = ConnectAndGreet();
    backend::Misbehaviour split;
    // One 28-byte packet over three reads (3, 6 and 19 bytes), then the next one cut in its head.
    split.splitAt = {3, 9, 30, 33};
    server.Endpoint().SetMisbehaviour(id, split);
    server.Endpoint().Send(id, 8, 1, std::vector<BYTE>(20, 0x11));
    server.Endpoint().Send(id, 8, 2, Bytes("abcde"));
    ASSERT_TRUE(sink.WaitCount(Kind::Read, 2));
    auto reads = sink.Of(Kind::Read);
    ASSERT_EQ(reads.size(), 2u);
    EXPECT_EQ(reads[0].wSubCmdID, 1);
    EXPECT_EQ(reads[0].data, std::vector<BYTE>(20, 0x11));
    EXPECT_EQ(reads[1].wSubCmdID, 2);
    EXPECT_EQ(reads[1].data, Bytes("abcde"));
    EXPECT_EQ(socket->GetSocketStatus(), SOCKET_STATUS_CONNECT);
}

// A broken stream ends the connection with one close event of reason 4, and nothing that follows
// the fault is delivered.
TEST_F(TCPSocketTest, BadInputDropsTheConnectionWithReasonFour) {
    struct Case {
        const char* pszName;
        std::function<void(backend::CServerEndpoint&, backend::ConnectionId)> send;
        const char* pszLog;
    };
    auto forged = [](backend::PacketForgery forgery) {
        return [forgery](backend::CServerEndpoint& server, backend::ConnectionId id) {
            server.SendForged(id, {9, 9, Bytes("bad")}, forgery);
        };
    };
    const Case cases[] = {
        {"data kind 3", forged({.cbDataKind = 3}), "qlog: err  Packet type is error"},
        {"size 16385", forged({.wPacketSize = 16385}), "qlog: err  Packet too big"},
        {"size 7", forged({.wPacketSize = 7}), "qlog: err  Packet too small"},
        {"flipped cipher byte", forged({.flipAt = 4}), "qlog: err  The packet check code error"},
        {"garbage bytes",
         [](backend::CServerEndpoint& server, backend::ConnectionId id) {
             server.SendRaw(id, std::vector<BYTE>(24, 0xEE));
         },
         "qlog: err  Packet type is error"},
        {"sink refusal",
         [](backend::CServerEndpoint& server, backend::ConnectionId id) {
             server.Send(id, 30, 1, Bytes("no"));
         },
         "qlog: err  Network packet processing failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        LogCapture log;
        RecordingSink caseSink;
        caseSink.onRead = [](const SocketEvent& event) { return event.wMainCmdID != 30; };
        SocketHandle caseSocket;
        ASSERT_TRUE(caseSocket->SetTCPSocketSink(&caseSink));
        const std::size_t nAccepted = server.AcceptCount();
        ASSERT_EQ(caseSocket->Connect("127.0.0.1", server.Port()), CONNECT_SUCCESS);
        ASSERT_EQ(caseSink.WaitLink(), 0);
        auto id = server.WaitAccept(nAccepted);
        ASSERT_TRUE(id.has_value());
        caseSocket->SendData(1, 1);
        auto fromThis = [&](const ServerPacket& p) { return p.id == *id && p.wMainCmdID == 1; };
        ASSERT_EQ(server.WaitPackets(fromThis, 1).size(), 1u);

        server.Endpoint().Send(*id, 1, 1, Bytes("before"));
        c.send(server.Endpoint(), *id);
        server.Endpoint().Send(*id, 1, 2, Bytes("after"));

        EXPECT_EQ(caseSink.WaitShut(), SHUT_REASON_EXCEPTION);
        EXPECT_TRUE(server.WaitClose(*id).has_value());
        caseSocket.Reset();
        EXPECT_EQ(caseSink.Count(Kind::Shut), 1u);
        // "before" arrives (and, for the refusal, the refused packet itself); "after" never does.
        auto reads = caseSink.Of(Kind::Read);
        ASSERT_FALSE(reads.empty());
        EXPECT_EQ(reads[0].data, Bytes("before"));
        EXPECT_EQ(reads.size(), std::string_view(c.pszName) == "sink refusal" ? 2u : 1u);
        for (const auto& read : reads)
            EXPECT_NE(read.data, Bytes("after"));
        EXPECT_TRUE(log.Contains(c.pszLog));
    }
}

TEST_F(TCPSocketTest, SinkRefusalIsLoggedWithItsCommand) {
    LogCapture log;
    sink.onRead = [](const SocketEvent&) { return false; };
    auto id = ConnectAndGreet();
    server.Endpoint().Send(id, 30, 5);
    EXPECT_EQ(sink.WaitShut(), SHUT_REASON_EXCEPTION);
    EXPECT_TRUE(log.Contains("qlog: --- packet processing failed:30,5"));
    EXPECT_TRUE(log.Contains("qlog: err  Network packet processing failed"));
}

// A sink that throws ends the reading: the connection must not stay open with nobody reading it.
TEST_F(TCPSocketTest, SinkThatThrowsDropsTheConnectionWithReasonFour) {
    sink.onRead = [](const SocketEvent&) -> bool { throw std::runtime_error("sink broke"); };
    auto id = ConnectAndGreet();
    server.Endpoint().SendBatch(id, {{1, 1, {}}, {1, 2, {}}});
    EXPECT_EQ(sink.WaitShut(), SHUT_REASON_EXCEPTION);
    EXPECT_EQ(socket->GetSocketStatus(), SOCKET_STATUS_IDLE);
    FinishSocket(id);
    EXPECT_EQ(sink.Count(Kind::Shut), 1u);
    EXPECT_EQ(sink.Count(Kind::Read), 0u);  // the throwing call never got to record
}

TEST_F(TCPSocketTest, PeerCloseGivesReasonTwo) {
    LogCapture log;
    auto id = ConnectAndGreet();
    server.Endpoint().Close(id);
    EXPECT_EQ(sink.WaitShut(), SHUT_REASON_REMOTE);
    EXPECT_EQ(socket->GetSocketStatus(), SOCKET_STATUS_IDLE);
    EXPECT_TRUE(log.Contains("qlog: Network connection closed, failed to read data error:0"));
    socket.Reset();
    EXPECT_EQ(sink.Count(Kind::Shut), 1u);
}

TEST_F(TCPSocketTest, OwnerCloseWithoutNotifyGivesNoEvent) {
    auto id = ConnectAndGreet();
    server.Endpoint().Send(id, 1, 3, Bytes("x"));
    ASSERT_TRUE(sink.WaitCount(Kind::Read, 1));
    socket->CloseSocket(false);
    EXPECT_EQ(socket->GetSocketStatus(), SOCKET_STATUS_IDLE);
    EXPECT_EQ(socket->SendData(1, 1), 0);
    FinishSocket(id);
    EXPECT_EQ(sink.Count(Kind::Shut), 0u);
}

TEST_F(TCPSocketTest, CloseWithNotifyReportsOnlyAConnectedSocket) {
    socket->CloseSocket(true);  // never connected
    EXPECT_TRUE(sink.Events().empty());

    ConnectAndGreet();
    socket->CloseSocket(true);
    // Raised on the calling thread, before CloseSocket returns.
    ASSERT_EQ(sink.Count(Kind::Shut), 1u);
    EXPECT_EQ(sink.Of(Kind::Shut)[0].nValue, SHUT_REASON_NORMAL);
    socket->CloseSocket(true);
    socket.Reset();
    EXPECT_EQ(sink.Count(Kind::Shut), 1u);
}

TEST_F(TCPSocketTest, DetectFromTheServerIsEchoed) {
    auto id = ConnectAndGreet();
    server.Endpoint().SendDetect(id, Bytes("are you there"));
    auto echoes = server.WaitCommand(MDM_KN_COMMAND, SUB_KN_DETECT_SOCKET);
    ASSERT_EQ(echoes.size(), 1u);
    EXPECT_EQ(echoes[0].data, Bytes("are you there"));
    server.Endpoint().SendDetect(id);
    EXPECT_EQ(server.WaitCommand(MDM_KN_COMMAND, SUB_KN_DETECT_SOCKET, 2).size(), 2u);
    EXPECT_EQ(sink.Count(Kind::Read), 0u);  // kernel commands stay in the socket
}

TEST_F(TCPSocketTest, ProbeEchoSetsTheSocketDelay) {
    auto id = ConnectAndGreet();
    auto tick = [](DWORD dw) {
        std::vector<BYTE> data(4);
        std::memcpy(data.data(), &dw, 4);
        return data;
    };
    // A probe stamped 5 s before now: the delay is the time of receipt minus the stamp.
    server.Endpoint().SendBatch(
        id, {{MDM_KN_COMMAND, SUB_KN_PROBE_SOCKET, tick(GetTickCount() - 5000)}, {1, 10, {}}});
    ASSERT_TRUE(sink.WaitCount(Kind::Read, 1));
    const LONG lDelay = socket->GetSocketDelay();
    EXPECT_GE(lDelay, 5000);
    EXPECT_LT(lDelay, 5000 + 10000);

    // Stamped after the receipt, or too short to hold a stamp: the delay keeps its value.
    server.Endpoint().SendBatch(id, {{MDM_KN_COMMAND, SUB_KN_PROBE_SOCKET, tick(GetTickCount() + 100000)},
                                     {MDM_KN_COMMAND, SUB_KN_PROBE_SOCKET, {1, 2}},
                                     {1, 11, {}}});
    ASSERT_TRUE(sink.WaitCount(Kind::Read, 2));
    EXPECT_EQ(socket->GetSocketDelay(), lDelay);
}

// The clock runs fast in the next tests; each wait for readable data still takes 1.5 real seconds.
TEST_F(TCPSocketTest, QuietLineIsProbedAndEchoesKeepItOpen) {
    LogCapture log;
    auto id = ConnectAndGreet();
    server.Endpoint().Send(id, 1, 1);
    ASSERT_TRUE(sink.WaitCount(Kind::Read, 1));
    tickcount::SetScaleForTesting(20);
    // Without the echoes resetting the probe count the second probe would end the connection; the
    // third shows the check after the second one has passed.
    auto probes = server.WaitCommand(MDM_KN_COMMAND, SUB_KN_PROBE_SOCKET, 3, 30s);
    ASSERT_GE(probes.size(), 3u);
    EXPECT_EQ(probes[0].data.size(), 4u);
    EXPECT_EQ(socket->GetSocketStatus(), SOCKET_STATUS_CONNECT);
    EXPECT_EQ(sink.Count(Kind::Shut), 0u);
    EXPECT_TRUE(log.Contains("qlog: select socket data  DETECT_CLIENT\n"));
}

TEST_F(TCPSocketTest, SilenceAfterTheFirstPacketTimesOut) {
    LogCapture log;
    auto id = ConnectAndGreet();
    server.Endpoint().Send(id, 1, 1);
    ASSERT_TRUE(sink.WaitCount(Kind::Read, 1));
    backend::Misbehaviour silent;
    silent.bSilent = true;
    server.Endpoint().SetMisbehaviour(id, silent);
    tickcount::SetScaleForTesting(20);
    EXPECT_EQ(sink.WaitShut(30s), SHUT_REASON_TIME_OUT);
    EXPECT_TRUE(log.Contains("qlog: select socket data not recv TIME_OUT\n"));
    EXPECT_GE(server.WaitCommand(MDM_KN_COMMAND, SUB_KN_PROBE_SOCKET, 2).size(), 2u);
}

TEST_F(TCPSocketTest, SilenceBeforeAnyPacketTimesOut) {
    LogCapture log;
    ASSERT_EQ(socket->Connect("127.0.0.1", server.Port()), CONNECT_SUCCESS);
    ASSERT_EQ(sink.WaitLink(), 0);
    tickcount::SetScaleForTesting(20);
    EXPECT_EQ(sink.WaitShut(30s), SHUT_REASON_TIME_OUT);
    EXPECT_TRUE(log.Contains("qlog: select socket data first not recv TIME_OUT\n"));
    EXPECT_EQ(socket->GetSocketStatus(), SOCKET_STATUS_IDLE);
}

TEST_F(TCPSocketTest, DestroyedFromAnotherThreadWhileConnecting) {
    BlackholeListener blackhole;
    ASSERT_TRUE(blackhole.Ready());
    ASSERT_EQ(socket->Connect("127.0.0.1", blackhole.Port()), CONNECT_SUCCESS);
    std::thread([&] { socket.Reset(); }).join();
    EXPECT_TRUE(sink.Events().empty());
}

TEST_F(TCPSocketTest, DestroyedFromAnotherThreadWhilePacketsArrive) {
    auto id = ConnectAndGreet();
    std::vector<backend::OutPacket> flood;
    for (WORD i = 0; i < 2000; ++i)
        flood.push_back({1, i, std::vector<BYTE>(100, BYTE(i))});
    server.Endpoint().SendBatch(id, flood);
    ASSERT_TRUE(sink.WaitCount(Kind::Read, 1));
    std::thread([&] { socket.Reset(); }).join();
    const std::size_t nEvents = sink.Events().size();
    ASSERT_EQ(sink.Count(Kind::Shut), 1u);
    EXPECT_EQ(sink.Of(Kind::Shut)[0].nValue, SHUT_REASON_NORMAL);
    EXPECT_EQ(sink.Events().back().kind, Kind::Shut);
    EXPECT_TRUE(server.WaitClose(id).has_value());
    EXPECT_EQ(sink.Events().size(), nEvents);
}

// A sink call stuck in a write to a peer that stopped reading must not hold up the owner's close:
// the close ends the connection, which ends the write, and no event follows.
TEST_F(TCPSocketTest, CloseEndsASinkCallStuckInAWrite) {
    StalledListener stalled;
    ASSERT_NE(stalled.Port(), 0);
    std::atomic<int> nSent{0};
    sink.onLink = [&](INT nError) {
        if (nError != 0) return;
        // Far more than the socket buffers hold: the write blocks until the connection ends.
        std::vector<BYTE> block(SOCKET_TCP_FIRST_PACKET, 0x33);
        for (int i = 0; i < 2000; ++i) {
            if (socket->SendData(1, 1, block.data(), static_cast<WORD>(block.size())) == 0) break;
            nSent.fetch_add(1);
        }
    };
    ASSERT_EQ(socket->Connect("127.0.0.1", stalled.Port()), CONNECT_SUCCESS);
    auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
    while (nSent.load() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    ASSERT_GT(nSent.load(), 0);

    std::mutex mutex;
    std::condition_variable changed;
    bool bClosed = false;
    std::thread closer([&] {
        socket->CloseSocket(false);
        std::lock_guard<std::mutex> lock(mutex);
        bClosed = true;
        changed.notify_all();
    });
    bool bInTime = false;
    {
        std::unique_lock<std::mutex> lock(mutex);
        bInTime = changed.wait_for(lock, kWaitLimit, [&] { return bClosed; });
    }
    // Rescue a hung close so the suite goes on: the reset ends the stuck write.
    if (!bInTime) stalled.Close();
    closer.join();
    EXPECT_TRUE(bInTime);
    EXPECT_LT(nSent.load(), 2000);
    socket.Reset();
    EXPECT_EQ(sink.Count(Kind::Link), 1u);
    EXPECT_EQ(sink.Count(Kind::Shut), 0u);
}

// A peer that stopped reading must not hold the silence rule hostage. In both cases the line goes
// quiet with a write stuck in the socket: the owner's large packets, or the run thread's own echoes
// of a flood of detects. The connection still ends with reason 3, with exactly one shut event, and
// the sender comes back.
class StuckWriteTest : public TCPSocketTest {
protected:
    // Connects to the peer and greets it so that it learns the key and sends what it was given.
    void ConnectAndGreetPeer(StubbornPeer& peer) {
        ASSERT_NE(peer.Port(), 0);
        ASSERT_EQ(socket->Connect("127.0.0.1", peer.Port()), CONNECT_SUCCESS);
        ASSERT_EQ(sink.WaitLink(), 0);
        auto hello = Bytes("hello");
        ASSERT_GT(socket->SendData(1, 1, hello.data(), static_cast<WORD>(hello.size())), 0);
        ASSERT_TRUE(peer.WaitStopped());
    }
    // Waits for the shut event; a socket that never reports is rescued by resetting the peer, so
    // that the suite goes on (and the test fails).
    std::optional<INT> WaitShutOrRescue(StubbornPeer& peer) {
        auto reason = sink.WaitShut(kWaitLimit);
        if (!reason) peer.Close();
        return reason;
    }
};

TEST_F(StuckWriteTest, OwnerWritesToAPeerThatStoppedReadingEndInATimeOut) {
    StubbornPeer peer({{1, 1, Bytes("the only packet")}});
    ConnectAndGreetPeer(peer);
    ASSERT_TRUE(sink.WaitCount(Kind::Read, 1));
    tickcount::SetScaleForTesting(20);

    std::atomic<bool> bSenderDone{false};
    std::atomic<int> nSent{0};
    std::thread sender([&] {
        std::vector<BYTE> block(SOCKET_TCP_PACKET, 0x5A);
        // Far more than both socket buffers hold: a write blocks long before the end.
        for (int i = 0; i < 4000; ++i) {
            if (socket->SendData(1, 2, block.data(), static_cast<WORD>(block.size())) == 0) break;
            nSent.fetch_add(1);
        }
        bSenderDone.store(true);
    });
    const auto reason = WaitShutOrRescue(peer);
    sender.join();
    EXPECT_EQ(reason, SHUT_REASON_TIME_OUT);
    EXPECT_TRUE(bSenderDone.load());
    EXPECT_LT(nSent.load(), 4000);
    EXPECT_EQ(socket->GetSocketStatus(), SOCKET_STATUS_IDLE);
    EXPECT_EQ(socket->SendData(1, 3), 0);
    socket.Reset();
    EXPECT_EQ(sink.Count(Kind::Shut), 1u);
}

TEST_F(StuckWriteTest, EchoesOfADetectFloodToAPeerThatStoppedReadingEndInATimeOut) {
    std::vector<backend::OutPacket> flood;
    for (int i = 0; i < 400; ++i)
        flood.push_back({MDM_KN_COMMAND, SUB_KN_DETECT_SOCKET, std::vector<BYTE>(8000, BYTE(i))});
    StubbornPeer peer(std::move(flood));
    ConnectAndGreetPeer(peer);
    tickcount::SetScaleForTesting(20);
    const auto reason = WaitShutOrRescue(peer);
    EXPECT_EQ(reason, SHUT_REASON_TIME_OUT);
    // The owner's writes come back at once: the connection is over.
    std::vector<BYTE> block(1000, 1);
    EXPECT_EQ(socket->SendData(1, 2, block.data(), static_cast<WORD>(block.size())), 0);
    peer.Close();
    socket.Reset();
    EXPECT_EQ(sink.Count(Kind::Shut), 1u);
    EXPECT_EQ(sink.Count(Kind::Read), 0u);
}

TEST_F(TCPSocketTest, OwnerClosesFromInsideAReadCallback) {
    sink.onRead = [&](const SocketEvent&) {
        socket->CloseSocket(false);
        return true;
    };
    auto id = ConnectAndGreet();
    server.Endpoint().SendBatch(id, {{1, 1, {}}, {1, 2, {}}, {1, 3, {}}});
    ASSERT_TRUE(sink.WaitCount(Kind::Read, 1));
    FinishSocket(id);
    EXPECT_EQ(sink.Count(Kind::Read), 1u);
    EXPECT_EQ(sink.Count(Kind::Shut), 0u);
}

TEST_F(TCPSocketTest, OwnerDestroysTheSocketFromInsideAReadCallback) {
    sink.onRead = [&](const SocketEvent&) {
        // On the socket's own run thread: must neither deadlock nor touch freed memory.
        if (ITCPSocket* p = socket.Take()) p->Release();
        return true;
    };
    auto id = ConnectAndGreet();
    server.Endpoint().SendBatch(id, {{1, 1, {}}, {1, 2, {}}});
    ASSERT_TRUE(sink.WaitShut().has_value());
    // The read that destroyed the socket is recorded when its callback returns.
    ASSERT_TRUE(sink.WaitCount(Kind::Read, 1));
    EXPECT_TRUE(server.WaitClose(id).has_value());
    EXPECT_EQ(sink.Count(Kind::Read), 1u);
    ASSERT_EQ(sink.Count(Kind::Shut), 1u);
    EXPECT_EQ(sink.Of(Kind::Shut)[0].nValue, SHUT_REASON_NORMAL);
}

TEST_F(TCPSocketTest, SinkReconnectsFromInsideTheShutCallback) {
    sink.onShut = [&](BYTE cbReason) {
        if (cbReason == SHUT_REASON_REMOTE) {
            EXPECT_EQ(socket->Connect("127.0.0.1", server.Port()), CONNECT_SUCCESS);
        }
    };
    auto id = ConnectAndGreet();
    server.Endpoint().Close(id);
    ASSERT_TRUE(sink.WaitCount(Kind::Link, 2));
    EXPECT_EQ(sink.Of(Kind::Link)[1].nValue, 0);
    EXPECT_TRUE(server.WaitAccept(1).has_value());
    EXPECT_EQ(socket->GetSocketStatus(), SOCKET_STATUS_CONNECT);
}

TEST_F(TCPSocketTest, DestructionCannotBeUndoneFromTheShutCallback) {
    std::optional<BYTE> reconnect;
    sink.onShut = [&](BYTE) { reconnect = socket->Connect("127.0.0.1", server.Port()); };
    auto id = ConnectAndGreet();
    socket.Reset();
    EXPECT_EQ(reconnect, CONNECT_NOT_IDLE);
    EXPECT_TRUE(server.WaitClose(id).has_value());
    EXPECT_EQ(server.AcceptCount(), 1u);
}

TEST_F(TCPSocketTest, SinkRetriesFromInsideAFailedLinkCallback) {
    sink.onLink = [&](INT nError) {
        if (nError != 0) {
            EXPECT_EQ(socket->Connect("127.0.0.1", server.Port()), CONNECT_SUCCESS);
        }
    };
    ASSERT_EQ(socket->Connect("127.0.0.1", RefusedPort()), CONNECT_SUCCESS);
    ASSERT_TRUE(sink.WaitCount(Kind::Link, 2));
    auto links = sink.Of(Kind::Link);
    EXPECT_EQ(links[0].nValue, ECONNREFUSED);
    EXPECT_EQ(links[1].nValue, 0);
    EXPECT_EQ(socket->GetSocketStatus(), SOCKET_STATUS_CONNECT);
}

// The receive seam runs the run thread's own path on bytes handed to it: packets cut anywhere are
// reassembled, kernel commands stay inside (a detect is echoed to the descriptor), everything else
// reaches the sink, and a refused packet ends the connection with reason 4. The fuzz target of the
// receive path drives the same seam; its findings become cases here.
class ReceiveSeamTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, nPair), 0);
        socket.SetTCPSocketSink(&sink);
        ASSERT_TRUE(socket.AdoptForTesting(nPair[0]));
        EXPECT_FALSE(socket.AdoptForTesting(nPair[1]));  // already connected
        EXPECT_EQ(socket.GetSocketStatus(), SOCKET_STATUS_CONNECT);
        // The first packet carries the key; the server end learns it.
        auto hello = Bytes("hi");
        ASSERT_GT(socket.SendData(1, 1, hello.data(), static_cast<WORD>(hello.size())), 0);
        ASSERT_EQ(ReadFromSocket().size(), 1u);
    }
    void TearDown() override { ::close(nPair[1]); }

    std::vector<BYTE> Encipher(WORD wMain, WORD wSub, const std::vector<BYTE>& data) {
        std::vector<BYTE> buffer(SOCKET_TCP_BUFFER, 0);
        buffer[4] = static_cast<BYTE>(wMain);
        buffer[6] = static_cast<BYTE>(wSub);
        std::copy(data.begin(), data.end(), buffer.begin() + sizeof(TCP_Head));
        const WORD wSent =
            server.EncryptBuffer(buffer.data(), static_cast<WORD>(sizeof(TCP_Head) + data.size()),
                                 static_cast<WORD>(buffer.size()), DK_NORMAL);
        buffer.resize(wSent);
        return buffer;
    }
    // The packets the socket wrote since the last call, deciphered by the server end.
    std::vector<SocketEvent> ReadFromSocket() {
        std::vector<SocketEvent> packets;
        BYTE cbChunk[SOCKET_TCP_BUFFER];
        for (;;) {
            const ssize_t n = ::recv(nPair[1], cbChunk, sizeof(cbChunk), MSG_DONTWAIT);
            if (n <= 0) break;
            pending.insert(pending.end(), cbChunk, cbChunk + n);
        }
        while (pending.size() >= sizeof(TCP_Head)) {
            const WORD wSize = static_cast<WORD>(pending[2] | pending[3] << 8);
            if (pending.size() < wSize) break;
            std::vector<BYTE> packet(pending.begin(), pending.begin() + wSize);
            const WORD wPlain = server.CrevasseBuffer(packet.data(), wSize);
            packets.push_back(
                {SocketEvent::Read, 0, static_cast<WORD>(packet[4] | packet[5] << 8),
                 static_cast<WORD>(packet[6] | packet[7] << 8),
                 std::vector<BYTE>(packet.begin() + sizeof(TCP_Head), packet.begin() + wPlain)});
            pending.erase(pending.begin(), pending.begin() + wSize);
        }
        return packets;
    }

    int nPair[2] = {-1, -1};
    RecordingSink sink;
    CPacketCipher server{CipherRole::Server};
    std::vector<BYTE> pending;
    CTCPSocket socket;
};

TEST_F(ReceiveSeamTest, PacketsCutAnywhereAreReassembledAndKernelCommandsStayInside) {
    std::vector<BYTE> stream;
    for (auto packet :
         {Encipher(1, 10, Bytes("first")), Encipher(MDM_KN_COMMAND, SUB_KN_DETECT_SOCKET, Bytes("ping")),
          Encipher(2, 20, std::vector<BYTE>(3000, 0x42)), Encipher(3, 30, {})})
        stream.insert(stream.end(), packet.begin(), packet.end());
    // Cut inside a prefix, inside a head and inside the data.
    const std::size_t cuts[] = {0, 2, 11, 20, 1500, stream.size()};
    for (std::size_t i = 0; i + 1 < std::size(cuts); ++i)
        ASSERT_TRUE(socket.ReceiveForTesting(stream.data() + cuts[i], cuts[i + 1] - cuts[i]));
    auto reads = sink.Of(Kind::Read);
    ASSERT_EQ(reads.size(), 3u);
    EXPECT_EQ(reads[0].wMainCmdID, 1);
    EXPECT_EQ(reads[0].data, Bytes("first"));
    EXPECT_EQ(reads[1].data, std::vector<BYTE>(3000, 0x42));
    EXPECT_EQ(reads[2].wSubCmdID, 30);
    EXPECT_TRUE(reads[2].data.empty());
    auto echoes = ReadFromSocket();
    ASSERT_EQ(echoes.size(), 1u);
    EXPECT_EQ(echoes[0].wSubCmdID, SUB_KN_DETECT_SOCKET);
    EXPECT_EQ(echoes[0].data, Bytes("ping"));
    EXPECT_EQ(sink.Count(Kind::Shut), 0u);
}

TEST_F(ReceiveSeamTest, ABrokenPacketEndsTheConnectionWithReasonFour) {
    auto good = Encipher(1, 1, Bytes("ok"));
    auto bad = Encipher(1, 2, Bytes("broken"));
    // The check code itself, so that it never holds. (A flipped cipher byte garbles every later word,
    // and their sum still matches the code one time in 256.)
    bad[offsetof(TCP_Prefix, cbCheckCode)] ^= 0xFF;
    good.insert(good.end(), bad.begin(), bad.end());
    EXPECT_FALSE(socket.ReceiveForTesting(good.data(), good.size()));
    EXPECT_EQ(sink.Count(Kind::Read), 1u);
    EXPECT_EQ(sink.WaitShut(), SHUT_REASON_EXCEPTION);
    EXPECT_EQ(socket.GetSocketStatus(), SOCKET_STATUS_IDLE);
    const BYTE cbMore[8] = {DK_NORMAL, 0, 8, 0};
    EXPECT_FALSE(socket.ReceiveForTesting(cbMore, sizeof(cbMore)));
    EXPECT_EQ(sink.Count(Kind::Shut), 1u);
}

TEST(ConnectErrorText, TextsByCode) {
    struct Case {
        INT nCode;
        const char* pszText;
    };
    const Case cases[] = {
        {0, "The operation of the implementation success"},
        {10049, "The target server address format is incorrect, please try again after checking"},
        {10060,
         "Connection timed out, may be the target server does not exist or the address of the server is not "
         "in the "
         "correct format"},
        {10061, "The target server is busy or not start"},
        {10065,
         "Network connection failed, please check whether it has successfully dial and connect to the "
         "Internet"},
        {111,
         "Connection error number: 111, detailed error information please refer to the help manual "
         "operation"},
    };
    for (const Case& c : cases) {
        char szText[256];
        EXPECT_STREQ(GetConnectError(c.nCode, szText, sizeof(szText)), c.pszText);
        TCHAR szWide[256];
        GetConnectError(c.nCode, szWide, 256);
        std::string narrow;
        for (TCHAR* p = szWide; *p != 0; ++p)
            narrow.push_back(static_cast<char>(*p));
        EXPECT_EQ(narrow, c.pszText);
    }
    char szShort[8];
    EXPECT_STREQ(GetConnectError(10061, szShort, sizeof(szShort)), "The tar");
}

}  // namespace
