// The endpoint's repeated send over real loopback TCP: every copy arrives whole and in order,
// enciphered in turn, and whatever is sent or asked for afterwards keeps its place behind them.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>

#include "RawClient.h"
#include "backend/net/ServerEndpoint.h"

using namespace testing_net;
using backend::ConnectionId;
using backend::CServerEndpoint;
using backend::Misbehaviour;

namespace {

// An endpoint whose test waits for the next accepted connection and for its first packet.
class RepeatTest : public ::testing::Test {
protected:
    void SetUp() override {
        CServerEndpoint::Handlers handlers;
        handlers.onAccept = [this](ConnectionId id) {
            std::lock_guard lock(m_mutex);
            m_accepted = id;
            m_cv.notify_all();
        };
        handlers.onPacket = [this](ConnectionId, WORD, WORD, std::span<const BYTE>) {
            std::lock_guard lock(m_mutex);
            ++m_packets;
            m_cv.notify_all();
        };
        endpoint = std::make_unique<CServerEndpoint>(handlers);
        ASSERT_TRUE(endpoint->Start(0));
    }
    void TearDown() override { endpoint->Stop(); }

    // A connected client and its id at the endpoint.
    std::pair<std::unique_ptr<RawClient>, ConnectionId> Connect() {
        auto client = std::make_unique<RawClient>(endpoint->GetPort());
        EXPECT_TRUE(client->Connected());
        std::unique_lock lock(m_mutex);
        EXPECT_TRUE(m_cv.wait_for(lock, 5s, [&] { return m_accepted.has_value(); }));
        const ConnectionId id = m_accepted.value_or(0);
        m_accepted.reset();
        return {std::move(client), id};
    }

    // Sends the client's first packet and waits until the endpoint has read it (and the key).
    void Key(RawClient& client) {
        std::unique_lock lock(m_mutex);
        const std::size_t before = m_packets;
        lock.unlock();
        client.Send(9, 9, {0x42});
        lock.lock();
        EXPECT_TRUE(m_cv.wait_for(lock, 5s, [&] { return m_packets > before; }));
    }

    std::pair<std::unique_ptr<RawClient>, ConnectionId> ConnectKeyed() {
        auto connected = Connect();
        Key(*connected.first);
        return connected;
    }

    std::unique_ptr<CServerEndpoint> endpoint;

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::optional<ConnectionId> m_accepted;
    std::size_t m_packets = 0;
};

Bytes Pattern(std::size_t n, BYTE seed) {
    Bytes data(n);
    for (std::size_t i = 0; i < n; ++i)
        data[i] = static_cast<BYTE>(seed + i * 7);
    return data;
}

// Reads nCount packets and checks each; stops at the first one that is wrong.
void ExpectCopies(RawClient& client, std::size_t nCount, WORD main, WORD sub, const Bytes& data) {
    for (std::size_t i = 0; i < nCount; ++i) {
        ReadResult r = client.ReadPacket();
        ASSERT_EQ(r.kind, ReadResult::Packet) << "copy " << i << ": " << r.error;
        ASSERT_EQ(r.main, main) << "copy " << i;
        ASSERT_EQ(r.sub, sub) << "copy " << i;
        ASSERT_EQ(r.data, data) << "copy " << i;
    }
}

}  // namespace

// Far more bytes than one write and than the endpoint enciphers ahead, sizes whose last cipher
// word has filler (so the key chain must stay equal across copies), a second run of copies queued
// while the first still waits to be enciphered, and a packet sent behind both while copies wait.
TEST_F(RepeatTest, CopiesArriveInOrderAndLaterPacketsFollowThem) {
    for (std::size_t n :
         {std::size_t{0}, std::size_t{1}, std::size_t{4093}, std::size_t{SOCKET_TCP_PACKET}}) {
        SCOPED_TRACE("data bytes " + std::to_string(n));
        auto [client, id] = ConnectKeyed();
        const Bytes data = Pattern(n, static_cast<BYTE>(n));
        const std::size_t nCount = n >= 4093 ? 120 : 3000;
        endpoint->SendRepeated(id, 2, 3, data, nCount);
        endpoint->SendRepeated(id, 6, 7, Bytes{9}, 50, DK_STREAM);
        // Halfway, while the endpoint enciphers ahead with both runs waiting.
        ExpectCopies(*client, nCount / 2, 2, 3, data);
        endpoint->Send(id, 4, 5, Bytes{1, 2, 3});
        ExpectCopies(*client, nCount - nCount / 2, 2, 3, data);
        ExpectCopies(*client, 50, 6, 7, {9});
        ExpectCopies(*client, 1, 4, 5, {1, 2, 3});
        EXPECT_TRUE(client->ReadChunk(50ms).empty());
    }
}

// A close asked for after the copies waits until the last of them is written.
TEST_F(RepeatTest, CloseWaitsForEveryCopy) {
    auto [client, id] = ConnectKeyed();
    const Bytes data = Pattern(1000, 1);
    endpoint->SendRepeated(id, 2, 3, data, 700);
    endpoint->Close(id);
    ExpectCopies(*client, 700, 2, 3, data);
    EXPECT_TRUE(client->WaitClosed());
}

// What cannot be sent is dropped whole, and the stream stays in step for what follows.
TEST_F(RepeatTest, RefusedRequestsSendNothing) {
    auto [client, id] = ConnectKeyed();
    endpoint->SendRepeated(id, 2, 3, Bytes(SOCKET_TCP_PACKET + 1), 5);  // too big
    endpoint->SendRepeated(id, 2, 3, Bytes{1}, 0);                      // no copies
    endpoint->SendRepeated(id, 2, 3, Bytes{1}, 5, 3);                   // no such data kind
    endpoint->Send(id, 4, 5, Bytes{7});
    ExpectCopies(*client, 1, 4, 5, {7});

    Misbehaviour silent;
    silent.bSilent = true;
    endpoint->SetMisbehaviour(id, silent);
    endpoint->SendRepeated(id, 2, 3, Bytes{1}, 5);
    endpoint->SetMisbehaviour(id, {});
    endpoint->Send(id, 4, 6, Bytes{8});
    ExpectCopies(*client, 1, 4, 6, {8});
    EXPECT_TRUE(client->ReadChunk(50ms).empty());

    // Before the client's first packet there is no key to encipher with.
    auto [unkeyed, id2] = Connect();
    endpoint->SendRepeated(id2, 2, 3, Bytes{1}, 5);
    Key(*unkeyed);
    endpoint->Send(id2, 4, 7, Bytes{9});
    ExpectCopies(*unkeyed, 1, 4, 7, {9});
    EXPECT_TRUE(unkeyed->ReadChunk(50ms).empty());
}
