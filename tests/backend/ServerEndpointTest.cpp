// The server endpoint over real loopback TCP, against a raw client that uses the client side of
// the cipher.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <set>
#include <thread>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "RawClient.h"
#include "backend/net/ServerEndpoint.h"

using namespace testing_net;
using backend::CloseCause;
using backend::ConnectionId;
using backend::CServerEndpoint;
using backend::Misbehaviour;
using backend::OutPacket;
using backend::PacketForgery;

namespace {

struct Event {
    enum Kind { Accept, Packet, Close } kind;
    ConnectionId id = 0;
    WORD main = 0, sub = 0;
    Bytes data;
    CloseCause cause = CloseCause::Local;
    std::string text;
};

// Records what the endpoint reports (on its io thread) and lets the test thread wait for it.
// `onPacket` runs on the io thread too, so a test can reply from inside the handler.
class Recorder {
public:
    std::function<void(CServerEndpoint&, ConnectionId, WORD, WORD, const Bytes&)> onPacket;

    CServerEndpoint::Handlers Handlers(CServerEndpoint*& endpoint) {
        CServerEndpoint::Handlers h;
        h.onAccept = [this](ConnectionId id) { Push({Event::Accept, id}); };
        h.onPacket = [this, &endpoint](ConnectionId id, WORD main, WORD sub, std::span<const BYTE> data) {
            Bytes bytes(data.begin(), data.end());
            if (onPacket) onPacket(*endpoint, id, main, sub, bytes);
            Push({Event::Packet, id, main, sub, bytes});
        };
        h.onClose = [this](ConnectionId id, CloseCause cause, const std::string& text) {
            Event e{Event::Close, id};
            e.cause = cause;
            e.text = text;
            Push(e);
        };
        return h;
    }

    // Waits for the next event of this kind (and connection, when given), consuming earlier ones of it.
    std::optional<Event> Next(Event::Kind kind, ConnectionId id = 0, std::chrono::milliseconds timeout = 5s) {
        std::unique_lock lock(m_mutex);
        std::optional<Event> found;
        m_cv.wait_for(lock, timeout, [&] {
            for (auto it = m_events.begin(); it != m_events.end(); ++it) {
                if (it->kind == kind && (id == 0 || it->id == id)) {
                    found = *it;
                    m_events.erase(it);
                    return true;
                }
            }
            return false;
        });
        return found;
    }

    std::size_t Count(Event::Kind kind) {
        std::lock_guard lock(m_mutex);
        return std::count_if(m_events.begin(), m_events.end(),
                             [&](const Event& e) { return e.kind == kind; });
    }

private:
    void Push(Event e) {
        {
            std::lock_guard lock(m_mutex);
            m_events.push_back(std::move(e));
        }
        m_cv.notify_all();
    }
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<Event> m_events;
};

class EndpointTest : public ::testing::Test {
protected:
    void SetUp() override {
        endpoint = std::make_unique<CServerEndpoint>(recorder.Handlers(self));
        self = endpoint.get();
        ASSERT_TRUE(endpoint->Start(0));
        ASSERT_NE(endpoint->GetPort(), 0);
    }
    void TearDown() override { endpoint->Stop(); }

    // A connected client and the endpoint's id for it.
    std::pair<std::unique_ptr<RawClient>, ConnectionId> Connect() {
        auto client = std::make_unique<RawClient>(endpoint->GetPort());
        EXPECT_TRUE(client->Connected());
        auto accepted = recorder.Next(Event::Accept);
        EXPECT_TRUE(accepted.has_value());
        return {std::move(client), accepted ? accepted->id : 0};
    }

    // Connects and sends the first packet, so the endpoint knows the key.
    std::pair<std::unique_ptr<RawClient>, ConnectionId> ConnectKeyed() {
        auto [client, id] = Connect();
        client->Send(9, 9, {0x42});
        auto packet = recorder.Next(Event::Packet, id);
        EXPECT_TRUE(packet && packet->main == 9 && packet->data == Bytes{0x42});
        return {std::move(client), id};
    }

    Recorder recorder;
    CServerEndpoint* self = nullptr;
    std::unique_ptr<CServerEndpoint> endpoint;
};

void ExpectPacket(RawClient& client, WORD main, WORD sub, const Bytes& data) {
    ReadResult r = client.ReadPacket();
    ASSERT_EQ(r.kind, ReadResult::Packet) << r.error;
    EXPECT_EQ(r.main, main);
    EXPECT_EQ(r.sub, sub);
    EXPECT_EQ(r.data, data);
}

}  // namespace

TEST_F(EndpointTest, LearnsTheKeyAndRepliesOnTheConnection) {
    // Each packet is answered with its data reversed, from inside the handler.
    recorder.onPacket = [](CServerEndpoint& ep, ConnectionId id, WORD main, WORD sub, const Bytes& data) {
        ep.Send(id, main, static_cast<WORD>(sub + 1), Bytes(data.rbegin(), data.rend()));
    };
    auto [client, id] = Connect();
    endpoint->Send(id, 1, 1, Bytes{1, 2, 3});  // no key yet: dropped, and the stream stays in step

    Bytes big(SOCKET_TCP_FIRST_PACKET);
    std::iota(big.begin(), big.end(), 0);
    client->Send(100, 1, big, DK_STREAM);  // the largest first packet
    auto first = recorder.Next(Event::Packet, id);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->main, 100);
    EXPECT_EQ(first->data, big);
    ExpectPacket(*client, 100, 2, Bytes(big.rbegin(), big.rend()));

    for (std::size_t len : {0u, 1u, 2u, 3u, 5u, 16376u}) {
        Bytes data(len);
        std::iota(data.begin(), data.end(), static_cast<BYTE>(len));
        client->Send(200, 10, data);
        ExpectPacket(*client, 200, 11, Bytes(data.rbegin(), data.rend()));
    }
    EXPECT_EQ(client->Cipher().GetRecvPacketCount(), 7u);
}

TEST_F(EndpointTest, EchoesProbesAndSendsDetect) {
    auto [client, id] = ConnectKeyed();
    const Bytes tick = {0x78, 0x56, 0x34, 0x12};
    client->Send(MDM_KN_COMMAND, SUB_KN_PROBE_SOCKET, tick);
    ExpectPacket(*client, MDM_KN_COMMAND, SUB_KN_PROBE_SOCKET, tick);
    auto seen = recorder.Next(Event::Packet, id);
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->sub, SUB_KN_PROBE_SOCKET);

    endpoint->SendDetect(id, Bytes{7, 7});
    ExpectPacket(*client, MDM_KN_COMMAND, SUB_KN_DETECT_SOCKET, {7, 7});
    client->Send(MDM_KN_COMMAND, SUB_KN_DETECT_SOCKET, {7, 7});  // what a client does with it
    auto echoed = recorder.Next(Event::Packet, id);
    ASSERT_TRUE(echoed);
    EXPECT_EQ(echoed->sub, SUB_KN_DETECT_SOCKET);
    EXPECT_EQ(echoed->data, (Bytes{7, 7}));
}

TEST_F(EndpointTest, ManyConnectionsEachWithItsOwnCipher) {
    // A packet on any connection is relayed to every connection.
    std::vector<ConnectionId> ids;
    std::mutex idsMutex;
    recorder.onPacket = [&](CServerEndpoint& ep, ConnectionId from, WORD, WORD sub, const Bytes& data) {
        if (sub != 5) return;
        std::lock_guard lock(idsMutex);
        for (ConnectionId to : ids)
            ep.Send(to, 50, static_cast<WORD>(from), data);
    };
    std::vector<std::unique_ptr<RawClient>> clients;
    for (int i = 0; i < 4; ++i) {
        auto [client, id] = ConnectKeyed();
        clients.push_back(std::move(client));
        std::lock_guard lock(idsMutex);
        ids.push_back(id);
    }
    clients[2]->Send(1, 5, {'h', 'i'});
    for (auto& c : clients)
        ExpectPacket(*c, 50, static_cast<WORD>(ids[2]), {'h', 'i'});

    endpoint->Close(ids[1]);
    EXPECT_TRUE(clients[1]->WaitClosed());
    auto closed = recorder.Next(Event::Close, ids[1]);
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->cause, CloseCause::Local);
    {
        std::lock_guard lock(idsMutex);
        ids.erase(ids.begin() + 1);
    }
    clients.erase(clients.begin() + 1);
    clients[0]->Send(1, 5, {'x'});
    for (auto& c : clients)
        ExpectPacket(*c, 50, static_cast<WORD>(ids[0]), {'x'});

    clients.back().reset();  // the peer goes away
    auto gone = recorder.Next(Event::Close, ids.back());
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->cause, CloseCause::PeerClosed);
}

TEST_F(EndpointTest, SilentConnectionWritesNothing) {
    Misbehaviour silent;
    silent.bSilent = true;
    endpoint->SetDefaultMisbehaviour(silent);
    auto [client, id] = ConnectKeyed();
    client->Send(MDM_KN_COMMAND, SUB_KN_PROBE_SOCKET, {1, 0, 0, 0});
    ASSERT_TRUE(recorder.Next(Event::Packet, id));
    endpoint->Send(id, 1, 1, Bytes{1});
    endpoint->SendRaw(id, {0xFF, 0xFF});
    endpoint->SendDetect(id);
    // Speaking again: the first bytes the client sees are the packet sent after this point.
    endpoint->SetMisbehaviour(id, {});
    endpoint->Send(id, 3, 4, Bytes{5});
    ExpectPacket(*client, 3, 4, {5});
    EXPECT_TRUE(client->ReadChunk(50ms).empty());
}

TEST_F(EndpointTest, RawGarbageArrivesAsIs) {
    auto [client, id] = Connect();  // needs no key
    const Bytes garbage = {0xDE, 0xAD, 0xBE, 0xEF, 0x00, 0x01};
    endpoint->SendRaw(id, garbage);
    Bytes got;
    while (got.size() < garbage.size()) {
        Bytes chunk = client->ReadChunk();
        ASSERT_FALSE(chunk.empty());
        got.insert(got.end(), chunk.begin(), chunk.end());
    }
    EXPECT_EQ(got, garbage);
}

TEST_F(EndpointTest, ForgedPacketsAreRefusedByTheClient) {
    struct Case {
        const char* name;
        PacketForgery forgery;
        const char* error;
    } cases[] = {
        {"data kind 3", {.cbDataKind = 3}, "Packet type is error"},
        {"size 16385", {.wPacketSize = 16385}, "Packet too big"},
        {"size 4", {.wPacketSize = 4}, "Packet too small"},
        {"flipped last cipher byte", {.flipAt = 8 + 4}, "The packet check code error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto [client, id] = ConnectKeyed();
        endpoint->Send(id, 1, 1, Bytes{1});  // a good packet first: the forgery comes mid-stream
        endpoint->SendForged(id, {.wMainCmdID = 2, .wSubCmdID = 3, .data = {1, 2, 3, 4, 5}}, c.forgery);
        ExpectPacket(*client, 1, 1, {1});
        ReadResult r = client->ReadPacket();
        EXPECT_EQ(r.kind, ReadResult::Refused);
        EXPECT_EQ(r.error, c.error);
    }
    // Unforged, the same request is read normally.
    auto [client, id] = ConnectKeyed();
    endpoint->SendForged(id, {.wMainCmdID = 2, .wSubCmdID = 3, .data = {1, 2, 3, 4, 5}}, {});
    ExpectPacket(*client, 2, 3, {1, 2, 3, 4, 5});
}

TEST_F(EndpointTest, SplitsTheStreamAtChosenPositions) {
    auto [client, id] = ConnectKeyed();
    Misbehaviour split;
    split.splitAt = {3, 10, 22};  // 20-byte packets: cuts inside the first, and inside the second
    split.splitGap = 60ms;
    endpoint->SetMisbehaviour(id, split);
    const Bytes data(12, 0x11);
    endpoint->SendBatch(id, {{.wMainCmdID = 1, .wSubCmdID = 1, .data = data},
                             {.wMainCmdID = 1, .wSubCmdID = 2, .data = data}});
    std::vector<std::size_t> reads;
    Bytes all;
    while (all.size() < 40) {
        Bytes chunk = client->ReadChunk();
        ASSERT_FALSE(chunk.empty());
        reads.push_back(chunk.size());
        all.insert(all.end(), chunk.begin(), chunk.end());
    }
    EXPECT_EQ(reads, (std::vector<std::size_t>{3, 7, 12, 18}));
    // Reassembled, both packets decipher in order.
    CPacketCipher& cipher = client->Cipher();
    Bytes first(all.begin(), all.begin() + 20), second(all.begin() + 20, all.end());
    EXPECT_EQ(cipher.CrevasseBuffer(first.data(), 20), 20);
    EXPECT_EQ(cipher.CrevasseBuffer(second.data(), 20), 20);
    EXPECT_EQ(second[6], 2);
}

TEST_F(EndpointTest, CoalescesABatchIntoOneWrite) {
    auto [client, id] = ConnectKeyed();
    endpoint->SendBatch(id, {{.wMainCmdID = 1, .wSubCmdID = 1, .data = {1}},
                             {.wMainCmdID = 1, .wSubCmdID = 2},
                             {.wMainCmdID = 1, .wSubCmdID = 3, .data = {3, 3, 3}}});
    Bytes chunk = client->ReadChunk();
    EXPECT_EQ(chunk.size(), 9u + 8u + 11u);  // one write arrives as one read on loopback
    const Bytes& rest = chunk;
    CPacketCipher& cipher = client->Cipher();
    std::size_t pos = 0;
    for (WORD sub = 1; sub <= 3; ++sub) {
        ASSERT_LT(pos + 4, rest.size());
        WORD size = static_cast<WORD>(rest[pos + 2] | (rest[pos + 3] << 8));
        Bytes packet(rest.begin() + pos, rest.begin() + pos + size);
        cipher.CrevasseBuffer(packet.data(), size);
        EXPECT_EQ(packet[6], sub);
        pos += size;
    }
}

TEST_F(EndpointTest, ClosesAfterNPacketsReceived) {
    Misbehaviour m;
    m.dwCloseAfterRecv = 2;
    endpoint->SetDefaultMisbehaviour(m);
    recorder.onPacket = [](CServerEndpoint& ep, ConnectionId id, WORD, WORD sub, const Bytes&) {
        ep.Send(id, 1, sub);  // the reply to the last packet still goes out before the close
    };
    auto [client, id] = Connect();
    client->Send(1, 1);
    client->Send(1, 2);
    client->Send(1, 3);
    ExpectPacket(*client, 1, 1, {});
    ExpectPacket(*client, 1, 2, {});
    EXPECT_EQ(client->ReadPacket().kind, ReadResult::Closed);
    auto closed = recorder.Next(Event::Close, id);
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->cause, CloseCause::Local);
    EXPECT_EQ(recorder.Count(Event::Packet), 2u);
}

TEST_F(EndpointTest, RefusesBrokenClientStreams) {
    auto flippedFirst = [] {
        CPacketCipher cipher;
        std::array<BYTE, SOCKET_TCP_BUFFER> buffer{};
        buffer[4] = 1;
        buffer[8] = 0xAB;
        WORD n = cipher.EncryptBuffer(buffer.data(), 9, SOCKET_TCP_BUFFER, DK_NORMAL);
        Bytes wire(buffer.begin(), buffer.begin() + n);
        wire.back() ^= 0xFF;  // the only data byte, in the last cipher word
        return wire;
    };
    struct Case {
        const char* name;
        Bytes wire;
        const char* error;
    } cases[] = {
        {"data kind 3", {3, 0, 12, 0, 1, 2, 3, 4, 5, 6, 7, 8}, "Packet type is error"},
        {"size 16385", {2, 0, 0x01, 0x40}, "Packet too big"},
        {"size below a head", {2, 0, 7, 0, 1, 2, 3}, "Packet too small"},
        {"first packet without its key", {2, 0, 8, 0, 1, 2, 3, 4}, "Packet too small"},
        {"flipped cipher byte", flippedFirst(), "The packet check code error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto [client, id] = Connect();
        client->SendBytes(c.wire);
        auto closed = recorder.Next(Event::Close, id);
        ASSERT_TRUE(closed);
        EXPECT_EQ(closed->cause, CloseCause::Refused);
        EXPECT_EQ(closed->text, c.error);
        EXPECT_TRUE(client->WaitClosed());
    }
    EXPECT_EQ(recorder.Count(Event::Packet), 0u);

    // A packet split over many writes is still read whole.
    auto [client, id] = Connect();
    CPacketCipher cipher;
    std::array<BYTE, SOCKET_TCP_BUFFER> buffer{};
    buffer[4] = 77;
    WORD n = cipher.EncryptBuffer(buffer.data(), 8 + 100, SOCKET_TCP_BUFFER, DK_NORMAL);
    for (WORD i = 0; i < n; ++i)
        client->SendBytes({buffer[i]});
    auto packet = recorder.Next(Event::Packet, id);
    ASSERT_TRUE(packet);
    EXPECT_EQ(packet->main, 77);
    EXPECT_EQ(packet->data, Bytes(100, 0));
}

// On several io threads: the connections are spread over them, each stays on one and its handlers
// never overlap, and every client reads in order what its own handler answered and what another
// thread sent it meanwhile, each stream deciphering whole.
TEST(EndpointThreadsTest, ConnectionsSpreadOverTheThreadsEachKeepingItsOrderAndItsCipher) {
    constexpr int kClients = 12, kPackets = 150;
    std::mutex mutex;
    std::map<ConnectionId, std::thread::id> threadOf;
    std::map<ConnectionId, int> inHandler;
    std::vector<ConnectionId> accepted;
    std::condition_variable cv;
    std::atomic<int> nOverlaps{0}, nMoves{0};
    CServerEndpoint* pEndpoint = nullptr;
    CServerEndpoint::Handlers h;
    h.onAccept = [&](ConnectionId id) {
        std::lock_guard lock(mutex);
        accepted.push_back(id);
        cv.notify_all();
    };
    h.onPacket = [&](ConnectionId id, WORD main, WORD sub, std::span<const BYTE> data) {
        {
            std::lock_guard lock(mutex);
            if (inHandler[id]++ != 0) ++nOverlaps;
            auto [it, bNew] = threadOf.try_emplace(id, std::this_thread::get_id());
            if (!bNew && it->second != std::this_thread::get_id()) ++nMoves;
        }
        if (main == 9) pEndpoint->Send(id, 9, sub, data);  // the answer, from inside the handler
        std::lock_guard lock(mutex);
        --inHandler[id];
        cv.notify_all();
    };
    CServerEndpoint endpoint(h);
    pEndpoint = &endpoint;
    endpoint.SetThreads(4);
    ASSERT_TRUE(endpoint.Start(0));
    EXPECT_EQ(endpoint.GetThreadCount(), 4u);

    std::vector<std::unique_ptr<RawClient>> clients;
    for (int i = 0; i < kClients; ++i) {
        clients.push_back(std::make_unique<RawClient>(endpoint.GetPort()));
        ASSERT_TRUE(clients.back()->Connected());
        clients.back()->Send(1, 0);  // the key
    }
    // Every connection has had its first packet (its key) handled.
    std::vector<ConnectionId> ids;
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(cv.wait_for(lock, 5s, [&] { return accepted.size() == kClients && threadOf.size() == kClients; }));
        ids = accepted;
    }

    // Another thread streams to every connection while the clients send theirs.
    std::thread broadcaster([&] {
        for (int k = 0; k < kPackets; ++k) {
            const Bytes data{static_cast<BYTE>(k)};
            for (ConnectionId id : ids) endpoint.Send(id, 8, static_cast<WORD>(k), data);
        }
    });
    std::vector<std::thread> readers;
    std::vector<std::string> problems(kClients);
    for (int i = 0; i < kClients; ++i) {
        readers.emplace_back([&, i] {
            RawClient& client = *clients[i];
            for (int k = 0; k < kPackets; ++k) client.Send(9, static_cast<WORD>(k), Bytes(1 + k % 40, static_cast<BYTE>(i)));
            int nNextEcho = 0, nNextBroadcast = 0;
            while (nNextEcho < kPackets || nNextBroadcast < kPackets) {
                ReadResult r = client.ReadPacket();
                if (r.kind != ReadResult::Packet) {
                    problems[i] = "read " + std::to_string(r.kind) + " " + r.error;
                    return;
                }
                int& nNext = r.main == 9 ? nNextEcho : nNextBroadcast;
                if (r.sub != nNext) {
                    problems[i] = "main " + std::to_string(r.main) + ": sub " + std::to_string(r.sub) +
                                  " where " + std::to_string(nNext) + " was due";
                    return;
                }
                ++nNext;
            }
        });
    }
    broadcaster.join();
    for (auto& reader : readers) reader.join();
    for (int i = 0; i < kClients; ++i) EXPECT_EQ(problems[i], "") << "client " << i;
    EXPECT_EQ(nOverlaps.load(), 0);
    EXPECT_EQ(nMoves.load(), 0);
    std::set<std::thread::id> threads;
    {
        std::lock_guard lock(mutex);
        for (const auto& [id, thread] : threadOf) threads.insert(thread);
    }
    EXPECT_EQ(threads.size(), 4u) << "the connections are spread over every io thread";
    endpoint.Stop();
}

TEST(EndpointLifecycleTest, StartStopAndPorts) {
    std::vector<CloseCause> causes;
    std::mutex mutex;
    std::condition_variable cv;
    bool bReceived = false;
    CServerEndpoint::Handlers h;
    h.onPacket = [&](ConnectionId, WORD, WORD, std::span<const BYTE>) {
        std::lock_guard lock(mutex);
        bReceived = true;
        cv.notify_all();
    };
    h.onClose = [&](ConnectionId, CloseCause cause, const std::string&) {
        std::lock_guard lock(mutex);
        causes.push_back(cause);
    };
    CServerEndpoint endpoint(h);
    endpoint.Stop();  // before Start: nothing to do
    ASSERT_TRUE(endpoint.Start(0));
    EXPECT_FALSE(endpoint.Start(0));  // already running

    CServerEndpoint other({});
    EXPECT_FALSE(other.Start(endpoint.GetPort()));  // the port is taken

    RawClient client(endpoint.GetPort());
    ASSERT_TRUE(client.Connected());
    client.Send(1, 1);
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(cv.wait_for(lock, 5s, [&] { return bReceived; }));
    }
    endpoint.Stop();
    EXPECT_TRUE(client.WaitClosed());
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(causes, std::vector<CloseCause>{CloseCause::Stopped});
    }
    // It can listen again after a stop.
    ASSERT_TRUE(endpoint.Start(0));
    RawClient again(endpoint.GetPort());
    EXPECT_TRUE(again.Connected());
}
