// What one source address may do at the log-on server, over real loopback TCP: new accounts (per
// address and overall), tries of room numbers and room openings, each refused with its failure
// record once the address has spent its burst, while another address (127.0.0.2) still has its own;
// each refusal is counted under the limit's name for the operators' metrics.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ProcessRoles.h"
#include "backend/logon/LogonServer.h"
#include "backend/metrics/Metrics.h"

namespace {

using namespace testing_net;
using backend::tagRateLimit;

constexpr tagRateLimit kOff{};
constexpr DWORD kHour = 3'600'000;

// The log-on server's refusals of that reason so far (tarnwick_refusals_total).
std::uint64_t Refusals(const char* pszReason) {
    return backend::metrics::Registry()
        .Counter("tarnwick_refusals_total", "", {{"role", "logon"}, {"reason", pszReason}})
        .Value();
}

class SourceLimits : public ::testing::Test {
protected:
    // Every limit off but those given.
    void Start(tagRateLimit registrations, tagRateLimit everybody, tagRateLimit joins, tagRateLimit opens) {
        backend::tagLogonSettings settings;
        settings.wListenPort = 0;
        settings.RegistrationsPerAddress = registrations;
        settings.RegistrationsOverall = everybody;
        settings.JoinsPerAddress = joins;
        settings.OpensPerAddress = opens;
        m_server = std::make_unique<backend::LogonServer>(settings);
        ASSERT_TRUE(m_server->Start());
    }

    // A WeChat registration from the address: the success reply's player, or the failure record.
    struct Registered {
        std::optional<ProcessPlayer> player;
        Bytes failure;
    };
    Registered Register(const std::string& strWeChatID, const char* pszFrom = nullptr) {
        RawClient client(m_server->GetPort(), pszFrom);
        EXPECT_TRUE(client.Connected());
        client.Send(backend::MDM_MB_LOGON, backend::SUB_MB_REGISTER_ACCOUNTS, WeChatRegistration(strWeChatID));
        const ReadResult reply = ReadAnswering(client, std::chrono::seconds(5));
        Registered registered;
        if (reply.kind == ReadResult::Packet && reply.sub == backend::SUB_MB_LOGON_FAILURE) registered.failure = reply.data;
        if (reply.kind != ReadResult::Packet || reply.sub != backend::SUB_MB_LOGON_SUCCESS) return registered;
        ProcessPlayer player;
        player.dwUserID = LE32(reply.data, 5);
        for (std::size_t at = 29; LE16(reply.data, at) != 0; at += 2) player.strName.push_back(LE16(reply.data, at));
        const std::string digest = IssuedDigest(reply.data);
        player.strDigest.assign(digest.begin(), digest.end());
        registered.player = player;
        return registered;
    }
    ProcessPlayer Player(const std::string& strWeChatID) {
        const Registered registered = Register(strWeChatID);
        EXPECT_TRUE(registered.player.has_value());
        return registered.player.value_or(ProcessPlayer{});
    }

    std::unique_ptr<backend::LogonServer> m_server;
};

TEST_F(SourceLimits, NewAccountsAreLimitedPerAddressAndOverallWithAClearFailure) {
    Start({3, kHour}, kOff, kOff, kOff);
    const std::uint64_t qwRefused = Refusals("registrations"), qwRefusedAll = Refusals("registrations-all");
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(Register("oWx-a" + std::to_string(i)).player) << i;
    const Registered refused = Register("oWx-a3");
    ASSERT_FALSE(refused.player);
    ASSERT_GE(refused.failure.size(), 4u);
    EXPECT_EQ(LE32(refused.failure, 0), backend::LOGON_FAILURE_TOO_MANY);
    EXPECT_EQ(FailureText(refused.failure), u"注册过于频繁，请稍后再试。");
    EXPECT_EQ(Refusals("registrations"), qwRefused + 1);
    // A known identity logging on makes no account: it is not counted.
    EXPECT_TRUE(Register("oWx-a1").player);
    // Another address has a burst of its own.
    EXPECT_TRUE(Register("oWx-b0", "127.0.0.2").player);

    // Everybody together: a fourth address gets nothing once all have spent the overall burst.
    Start(kOff, {2, kHour}, kOff, kOff);
    EXPECT_TRUE(Register("oWx-c0", "127.0.0.3").player);
    EXPECT_TRUE(Register("oWx-c1", "127.0.0.4").player);
    EXPECT_EQ(LE32(Register("oWx-c2", "127.0.0.5").failure, 0), backend::LOGON_FAILURE_TOO_MANY);
    EXPECT_EQ(Refusals("registrations-all"), qwRefusedAll + 1);
    EXPECT_EQ(Refusals("registrations"), qwRefused + 1);
}

TEST_F(SourceLimits, RoomNumbersTriedAndRoomsOpenedAreCountedPerAddressAcrossAccounts) {
    Start(kOff, kOff, {4, kHour}, {2, kHour});
    const std::uint64_t qwJoins = Refusals("joins"), qwOpens = Refusals("opens");
    // Fresh accounts on fresh connections share their address's tries.
    for (int i = 0; i < 4; ++i) {
        const ProcessPlayer sweeper = Player("oWx-sweep" + std::to_string(i));
        auto plaza = PlazaOf(m_server->GetPort(), sweeper);
        const ReadResult tried = JoinAt(*plaza, sweeper.dwUserID, 100000 + i);
        ASSERT_EQ(tried.sub, backend::SUB_MB_ROOM_FAILURE);
        EXPECT_EQ(LE32(tried.data, 0), backend::PLAZA_FAILURE_NO_ROOM) << i;
    }
    const ProcessPlayer fifth = Player("oWx-sweep4");
    auto fifthPlaza = PlazaOf(m_server->GetPort(), fifth);
    const ReadResult refused = JoinAt(*fifthPlaza, fifth.dwUserID, 100004);
    ASSERT_EQ(refused.sub, backend::SUB_MB_ROOM_FAILURE);
    EXPECT_EQ(LE32(refused.data, 0), backend::PLAZA_FAILURE_TOO_MANY_JOINS);
    EXPECT_EQ(FailureText(refused.data), u"加入房间过于频繁，请稍后再试。");
    EXPECT_EQ(Refusals("joins"), qwJoins + 1);

    // Two rooms open from the address; the third owner is refused and keeps the cards.
    for (int i = 0; i < 2; ++i) {
        const ProcessPlayer owner = Player("oWx-owner" + std::to_string(i));
        auto plaza = PlazaOf(m_server->GetPort(), owner);
        EXPECT_NE(OpenRoomAt(*plaza, owner.dwUserID).second, 0u) << i;
    }
    const ProcessPlayer third = Player("oWx-owner2");
    auto plaza = PlazaOf(m_server->GetPort(), third);
    plaza->Send(backend::MDM_MB_ROOM, backend::SUB_MB_BUILD_ROOM, BuildRoomRequest(third.dwUserID));
    const ReadResult notOpened = RoomReplyOf(*plaza, backend::SUB_MB_BUILD_ROOM);
    ASSERT_EQ(notOpened.sub, backend::SUB_MB_ROOM_FAILURE);
    EXPECT_EQ(LE32(notOpened.data, 0), backend::PLAZA_FAILURE_TOO_MANY_OPENS);
    EXPECT_EQ(Refusals("opens"), qwOpens + 1);
    EXPECT_EQ(m_server->Accounts().Find(third.dwUserID)->dwRoomCards, 10u);
    EXPECT_EQ(MyRoomAt(*plaza, third.dwUserID), 0u);
}

}  // namespace
