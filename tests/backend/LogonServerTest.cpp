// The log-on server over real loopback TCP, against a raw client made of the client side of the
// cipher and the tagged message codec. Records are checked at their byte offsets, independently of
// the server's own writers.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "RawClient.h"
#include "WireBytes.h"
#include "backend/logon/LogonServer.h"
#include "codec/TypedMessages.h"

using namespace testing_net;
using backend::LogonServer;
using backend::tagLogonSettings;
using backend::tagRoomHistory;

namespace {

constexpr char kRegistrationDigest[] = "9C10168F6E44661F1996192E6AA9A667";
constexpr char16_t kRegistrationDigestW[] = u"9C10168F6E44661F1996192E6AA9A667";
constexpr char16_t kAliceDigest[] = u"0CC175B9C0F1B6A831C399E269772661";
constexpr char kAliceDigest8[] = "0CC175B9C0F1B6A831C399E269772661";

// A TCHAR[units] array at an offset, up to its terminator.
std::u16string Units(const Bytes& b, std::size_t at, std::size_t units) {
    std::u16string text;
    for (std::size_t i = 0; i < units && LE16(b, at + 2 * i) != 0; ++i)
        text.push_back(static_cast<char16_t>(LE16(b, at + 2 * i)));
    return text;
}
std::string Chars(const Bytes& b, std::size_t at, std::size_t bytes) {
    std::string text;
    for (std::size_t i = 0; i < bytes && b.at(at + i) != 0; ++i)
        text.push_back(static_cast<char>(b.at(at + i)));
    return text;
}

void PutUnits(Bytes& b, std::u16string_view text, std::size_t units) {
    for (std::size_t i = 0; i < units; ++i)
        Put16(b, i < text.size() ? text[i] : 0);
}
void PutChars(Bytes& b, std::string_view text, std::size_t bytes) {
    for (std::size_t i = 0; i < bytes; ++i)
        b.push_back(i < text.size() ? static_cast<BYTE>(text[i]) : 0);
}

struct WeChatUser {
    std::u16string nick = u"阿明";
    std::string wechat = "oWx-unionid-0001";
    std::u16string digest = kRegistrationDigestW;
    std::string head;
    BYTE gender = 0;
};

Bytes RegisterWeChat(const WeChatUser& user) {
    XQJ::tagXRegisterAccountsArgs args;
    args.pszNickName = user.nick.c_str();
    args.pszLogonPassword = user.digest.c_str();
    args.pszBankPassword = user.digest.c_str();
    args.cbGender = user.gender;
    args.pszAppID = u"TWv1.0.0";
    args.pszWeChatID = user.wechat.c_str();
    args.pszHeadImageUrl = user.head.empty() ? nullptr : user.head.c_str();
    args.pszClientGID = "D5B9B24E-2BBF-40A4-ACA0-C9D2D5DA31EE";
    return XQJ::MakeRegisterAccounts(args).message()->encode();
}

Bytes RegisterByName(const char16_t* account, const char16_t* nick, const char16_t* digest) {
    XQJ::tagXRegisterAccountsArgs args;
    args.pszAccounts = account;
    args.pszNickName = nick;
    args.pszLogonPassword = digest;
    args.pszBankPassword = digest;
    args.pszAppID = u"TWv1.0.0";
    return XQJ::MakeRegisterAccounts(args).message()->encode();
}

Bytes LogonAccounts(const char16_t* account, const char16_t* digest) {
    XQJ::tagXLogonAccountsArgs args;
    args.pszAccounts = account;
    args.pszPassword = digest;
    args.pszAppID = u"TWv1.0.0";
    args.pszClientGID = "D5B9B24E-2BBF-40A4-ACA0-C9D2D5DA31EE";
    return XQJ::MakeLogonAccounts(args).message()->encode();
}

Bytes PlazaLogon(DWORD userId, std::u16string_view account, std::string_view digest) {
    Bytes b;
    Put32(b, userId);
    PutUnits(b, account, 32);
    PutChars(b, digest, 33);
    PutChars(b, "", 33);
    return b;
}

Bytes BuildRoom(WORD kind, DWORD userId, DWORD games, DWORD rule) {
    Bytes b;
    Put16(b, kind);
    Put32(b, userId);
    Put32(b, games);
    Put32(b, 0);
    Put32(b, rule);
    return b;
}
Bytes Pair32(DWORD a, DWORD c) {
    Bytes b;
    Put32(b, a);
    Put32(b, c);
    return b;
}
Bytes MyRoom(DWORD userId, BYTE operation) {
    Bytes b;
    Put32(b, userId);
    b.push_back(operation);
    return b;
}
Bytes History(DWORD userId, DWORD page, DWORD count) {
    Bytes b = Pair32(userId, page);
    Put32(b, count);
    return b;
}


::testing::AssertionResult IsPacket(const ReadResult& r, WORD main, WORD sub) {
    if (r.kind != ReadResult::Packet)
        return ::testing::AssertionFailure()
               << "no packet (kind " << r.kind << ") waiting for (" << main << "," << sub << ") " << r.error;
    if (r.main != main || r.sub != sub)
        return ::testing::AssertionFailure()
               << "got (" << r.main << "," << r.sub << ") instead of (" << main << "," << sub << ")";
    return ::testing::AssertionSuccess();
}

// The room failure record: code, then TCHAR[128].
void ExpectRoomFailure(const ReadResult& r, LONG code) {
    ASSERT_TRUE(IsPacket(r, 105, 110));
    ASSERT_EQ(r.data.size(), 260u);
    EXPECT_EQ(static_cast<LONG>(LE32(r.data, 0)), code);
    EXPECT_FALSE(Units(r.data, 4, 128).empty());
}

// A user logged on to the plaza on its own connection.
struct PlazaUser {
    DWORD userId = 0;
    std::u16string account;
    std::string digest;  // what the success reply gave
    std::unique_ptr<RawClient> plaza;
};

class LogonServerTest : public ::testing::Test {
protected:
    void SetUp() override { StartServer({}); }

    void StartServer(tagLogonSettings settings) {
        settings.wListenPort = 0;
        server = std::make_unique<LogonServer>(std::move(settings));
        ASSERT_TRUE(server->Start());
    }

    std::unique_ptr<RawClient> Connect() {
        auto client = std::make_unique<RawClient>(server->GetPort());
        EXPECT_TRUE(client->Connected());
        client->Send(0, 1);  // the log-on mission's first packet
        return client;
    }

    // Registers, reads the whole log-on conversation and returns the success record.
    Bytes RegisterAndReadAll(const Bytes& request) {
        auto client = Connect();
        client->Send(100, 3, request);
        ReadResult success = client->ReadPacket();
        EXPECT_TRUE(IsPacket(success, 100, 100));
        for (WORD sub : {101, 104, 300, 301, 200})
            EXPECT_TRUE(IsPacket(client->ReadPacket(), 2, sub));
        EXPECT_TRUE(IsPacket(client->ReadPacket(), 101, 102));
        EXPECT_TRUE(IsPacket(client->ReadPacket(), 101, 104));
        return success.data;
    }

    PlazaUser LogOn(const WeChatUser& who) {
        PlazaUser user;
        Bytes success = RegisterAndReadAll(RegisterWeChat(who));
        if (success.size() < 159) return user;
        user.userId = LE32(success, 5);
        user.account = Units(success, 29, 32);
        user.digest = IssuedDigest(success);
        user.plaza = Connect();
        user.plaza->Send(100, 4, PlazaLogon(user.userId, user.account, user.digest));
        EXPECT_TRUE(IsPacket(user.plaza->ReadPacket(), 100, 102));
        return user;
    }

    // Opens a room and returns its number (reading the room-card update that follows).
    DWORD OpenRoom(PlazaUser& owner, WORD kind, DWORD games = 9) {
        owner.plaza->Send(105, 103, BuildRoom(kind, owner.userId, games, 0));
        ReadResult built = owner.plaza->ReadPacket();
        EXPECT_TRUE(IsPacket(built, 105, 103));
        EXPECT_TRUE(IsPacket(owner.plaza->ReadPacket(), 105, 101));
        return built.data.size() == 6 ? LE32(built.data, 2) : 0;
    }

    std::unique_ptr<LogonServer> server;
};

TEST_F(LogonServerTest, RegistrationAnswersTheSuccessRecordTheListAndTheTasks) {
    WeChatUser who;
    who.gender = 1;
    who.head = "http://127.0.0.1/face/1.png";
    auto client = Connect();
    client->Send(100, 3, RegisterWeChat(who));

    ReadResult success = client->ReadPacket();
    ASSERT_TRUE(IsPacket(success, 100, 100));
    const Bytes& s = success.data;
    ASSERT_GE(s.size(), 159u);
    EXPECT_EQ(s[4], 1);              // gender
    EXPECT_EQ(LE32(s, 5), 10001u);   // first user id
    EXPECT_EQ(LE32(s, 9), 200001u);  // game id
    EXPECT_EQ(LE32(s, 13), 10001u);  // the system messages' target
    for (int i = 21; i < 29; ++i)
        EXPECT_EQ(s[i], 0) << "score byte " << i;
    EXPECT_EQ(Units(s, 29, 32), u"wx200001");
    EXPECT_EQ(Units(s, 93, 32), u"阿明");
    EXPECT_EQ(LE16(s, 157), 0);  // in no game

    // Blocks: room cards (24, 4 bytes), the account's own digest (25) and the custom face address
    // (28), both as 16-bit text.
    Bytes blocks(s.begin() + 159, s.end());
    Bytes expected = {4, 0, 24, 0, 10, 0, 0, 0, 66, 0, 25, 0};
    const std::string digest = IssuedDigest(s);
    ASSERT_EQ(digest.size(), 32u);
    EXPECT_EQ(digest.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    EXPECT_NE(digest, kRegistrationDigest);
    PutUnits(expected, std::u16string(digest.begin(), digest.end()), 33);
    const std::u16string url = u"http://127.0.0.1/face/1.png";
    Put16(expected, static_cast<WORD>((url.size() + 1) * 2));
    Put16(expected, 28);
    PutUnits(expected, url, url.size() + 1);
    EXPECT_EQ(blocks, expected);

    ReadResult kinds = client->ReadPacket();
    ASSERT_TRUE(IsPacket(kinds, 2, 101));
    ASSERT_EQ(kinds.data.size(), 2 * 146u);
    EXPECT_EQ(LE16(kinds.data, 6), 316);
    EXPECT_EQ(LE16(kinds.data, 146 + 6), 324);
    EXPECT_LT(LE16(kinds.data, 4), LE16(kinds.data, 146 + 4));  // sort ids

    ReadResult servers = client->ReadPacket();
    ASSERT_TRUE(IsPacket(servers, 2, 104));
    ASSERT_EQ(servers.data.size(), 2 * 171u);
    const struct { WORD kind, id, port; } wanted[] = {{316, 1, 8316}, {324, 2, 8324}};
    for (int i = 0; i < 2; ++i) {
        const std::size_t at = 171u * i;
        EXPECT_EQ(LE16(servers.data, at + 0), wanted[i].kind);
        EXPECT_EQ(LE16(servers.data, at + 6), wanted[i].id);
        EXPECT_EQ(LE16(servers.data, at + 8), wanted[i].port);
        EXPECT_EQ(Chars(servers.data, at + 43, 64), "127.0.0.1");
        EXPECT_FALSE(Units(servers.data, at + 107, 32).empty());
    }

    for (WORD sub : {300, 301}) {
        ReadResult counts = client->ReadPacket();
        ASSERT_TRUE(IsPacket(counts, 2, sub));
        ASSERT_EQ(counts.data.size(), 2 + 6 * 2u);
        EXPECT_EQ(LE16(counts.data, 0), 2);
        EXPECT_EQ(LE16(counts.data, 2), sub == 300 ? 316 : 1);
        EXPECT_EQ(LE16(counts.data, 8), sub == 300 ? 324 : 2);
    }
    ReadResult finish = client->ReadPacket();
    ASSERT_TRUE(IsPacket(finish, 2, 200));
    EXPECT_TRUE(finish.data.empty());
    EXPECT_TRUE(IsPacket(client->ReadPacket(), 101, 102));
    ReadResult progress = client->ReadPacket();
    ASSERT_TRUE(IsPacket(progress, 101, 104));
    EXPECT_EQ(progress.data.size() % 104, 0u);
}

TEST_F(LogonServerTest, KnownWeChatIdentityLogsTheSameAccountOnAndKeepsItsCards) {
    PlazaUser first = LogOn({});
    first.plaza->Send(105, 103, BuildRoom(316, first.userId, 9, 0));
    ASSERT_TRUE(IsPacket(first.plaza->ReadPacket(), 105, 103));
    ASSERT_TRUE(IsPacket(first.plaza->ReadPacket(), 105, 101));

    WeChatUser again;
    again.nick = u"新名字";
    Bytes success = RegisterAndReadAll(RegisterWeChat(again));
    ASSERT_GE(success.size(), 159u + 8);
    EXPECT_EQ(LE32(success, 5), first.userId);
    EXPECT_EQ(Units(success, 93, 32), u"新名字");
    EXPECT_EQ(LE16(success, 157), 1);       // the room's server: the client resumes there
    EXPECT_EQ(LE32(success, 159 + 4), 9u);  // one card went into the room
    EXPECT_EQ(server->Accounts().Count(), 1u);
}

TEST_F(LogonServerTest, RefusedLogonsAnswerTheFailureRecordAndClose) {
    RegisterAndReadAll(RegisterByName(u"alice", u"Alice", kAliceDigest));
    WeChatUser stranger;
    stranger.wechat = "oWx-unionid-0002";
    stranger.digest = u"00000000000000000000000000000000";
    Bytes truncated = LogonAccounts(u"alice", kAliceDigest);
    truncated.resize(truncated.size() - 3);
    const struct {
        const char* what;
        WORD sub;
        Bytes request;
        DWORD code;
    } cases[] = {
        {"wrong password", 2, LogonAccounts(u"alice", u"FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF"), 1},
        {"unknown account", 2, LogonAccounts(u"bob", kAliceDigest), 1},
        {"empty password", 2, LogonAccounts(u"alice", u""), 1},
        {"new WeChat account without the deployment digest", 3, RegisterWeChat(stranger), 3},
        {"account name taken", 3, RegisterByName(u"alice", u"Other", kAliceDigest), 4},
        {"garbage tagged message", 3, Bytes{0x05, 'x', 'y'}, 2},
        {"truncated tagged message", 2, truncated, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto client = Connect();
        client->Send(100, c.sub, c.request);
        ReadResult r = client->ReadPacket();
        ASSERT_TRUE(IsPacket(r, 100, 101));
        ASSERT_GE(r.data.size(), 6u);
        ASSERT_LE(r.data.size(), 260u);  // the client shows the text only up to 260 bytes
        EXPECT_EQ(LE32(r.data, 0), c.code);
        EXPECT_FALSE(Units(r.data, 4, (r.data.size() - 4) / 2).empty());
        EXPECT_EQ(LE16(r.data, r.data.size() - 2), 0);  // terminated
        EXPECT_TRUE(client->WaitClosed());
    }
    EXPECT_EQ(server->Accounts().Count(), 1u);

    // The right password still works.
    auto client = Connect();
    client->Send(100, 2, LogonAccounts(u"alice", kAliceDigest));
    ReadResult r = client->ReadPacket();
    ASSERT_TRUE(IsPacket(r, 100, 100));
    EXPECT_EQ(Units(r.data, 29, 32), u"alice");
    EXPECT_EQ(Units(r.data, 93, 32), u"Alice");
}

TEST_F(LogonServerTest, PlazaLogonChecksTheUserIdAndDigest) {
    Bytes success = RegisterAndReadAll(RegisterByName(u"alice", u"Alice", kAliceDigest));
    const DWORD userId = LE32(success, 5);
    Bytes shortRequest = PlazaLogon(userId, u"alice", kAliceDigest8);
    shortRequest.pop_back();
    const struct {
        const char* what;
        Bytes request;
        DWORD code;
    } refused[] = {
        {"wrong digest", PlazaLogon(userId, u"alice", "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF"), 1},
        {"unknown user", PlazaLogon(userId + 1, u"alice", kAliceDigest8), 1},
        {"empty digest", PlazaLogon(userId, u"alice", ""), 1},
        {"wrong size", shortRequest, 2},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        auto attempt = Connect();
        attempt->Send(100, 4, c.request);
        ReadResult r = attempt->ReadPacket();
        ASSERT_TRUE(IsPacket(r, 100, 104));
        EXPECT_EQ(LE32(r.data, 0), c.code);
        EXPECT_FALSE(Units(r.data, 4, (r.data.size() - 4) / 2).empty());
        // Nothing is served before the log-on succeeds, and a conversation has one account request.
        attempt->Send(105, 101, Pair32(userId, 0));
        ExpectRoomFailure(attempt->ReadPacket(), 3);
        attempt->Send(100, 4, PlazaLogon(userId, u"alice", kAliceDigest8));
        EXPECT_TRUE(attempt->WaitClosed());
    }

    auto plaza = Connect();
    plaza->Send(100, 4, PlazaLogon(userId, u"alice", kAliceDigest8));
    ReadResult ok = plaza->ReadPacket();
    ASSERT_TRUE(IsPacket(ok, 100, 102));
    Bytes cardQuery;
    Put32(cardQuery, userId);
    plaza->Send(105, 101, cardQuery);
    ReadResult cards = plaza->ReadPacket();
    ASSERT_TRUE(IsPacket(cards, 105, 101));
    ASSERT_EQ(cards.data.size(), 8u);
    EXPECT_EQ(LE32(cards.data, 0), userId);
    EXPECT_EQ(LE32(cards.data, 4), 10u);
}

TEST_F(LogonServerTest, CreateJoinMyRoomAndHistory) {
    PlazaUser owner = LogOn({});
    WeChatUser second;
    second.wechat = "oWx-unionid-0002";
    second.nick = u"阿华";
    PlazaUser guest = LogOn(second);

    owner.plaza->Send(105, 103, BuildRoom(316, owner.userId, 18, 1));
    ReadResult built = owner.plaza->ReadPacket();
    ASSERT_TRUE(IsPacket(built, 105, 103));
    ASSERT_EQ(built.data.size(), 6u);
    EXPECT_EQ(LE16(built.data, 0), 1);  // the PaoHuZi server of the list
    const DWORD room = LE32(built.data, 2);
    EXPECT_GE(room, 100000u);
    EXPECT_LE(room, 999999u);
    ReadResult cards = owner.plaza->ReadPacket();
    ASSERT_TRUE(IsPacket(cards, 105, 101));
    EXPECT_EQ(LE32(cards.data, 4), 8u);  // 18 hands cost two cards

    guest.plaza->Send(105, 104, Pair32(guest.userId, room));
    ReadResult joined = guest.plaza->ReadPacket();
    ASSERT_TRUE(IsPacket(joined, 105, 104));
    EXPECT_EQ(joined.data, built.data);

    guest.plaza->Send(105, 105, MyRoom(guest.userId, 2));
    ReadResult mine = guest.plaza->ReadPacket();
    ASSERT_TRUE(IsPacket(mine, 105, 105));
    ASSERT_EQ(mine.data.size(), 7u);
    EXPECT_EQ(mine.data[0], 2);
    EXPECT_EQ(LE16(mine.data, 1), 1);
    EXPECT_EQ(LE32(mine.data, 3), room);

    const auto info = server->Rooms().Find(room);
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->Rules.wKindID, 316);
    EXPECT_EQ(info->Rules.dwGameCount, 18u);
    EXPECT_EQ(info->Rules.dwRule, 1u);
    EXPECT_EQ(info->dwOwnerID, owner.userId);
    EXPECT_EQ(info->Members, (std::vector<DWORD>{owner.userId, guest.userId}));

    // A game server ends the room with its result.
    backend::tagRoomProgress result;
    result.dwPlayedCount = 18;
    result.dwUserID = {owner.userId, guest.userId, 0, 0};
    result.strNickName = {u"阿明", u"阿华", u"", u""};
    result.lScore = {25, -25, 0, 0};
    ASSERT_TRUE(server->Rooms().EndRoom(room, &result));

    guest.plaza->Send(105, 108, History(guest.userId, 1, 20));
    ReadResult history = guest.plaza->ReadPacket();
    ASSERT_TRUE(IsPacket(history, 105, 108));
    ASSERT_EQ(history.data.size(), 640u);
    const Bytes& h = history.data;
    EXPECT_EQ(LE32(h, 0), room);
    EXPECT_EQ(Units(h, 8, 32), u"阿明");
    EXPECT_EQ(Units(h, 8 + 64, 32), u"阿华");
    EXPECT_EQ(static_cast<LONG>(LE32(h, 584)), 25);
    EXPECT_EQ(static_cast<LONG>(LE32(h, 588)), -25);
    EXPECT_EQ(Chars(h, 620, 20).size(), 19u) << "the local time it ended";
    ReadResult end = guest.plaza->ReadPacket();
    ASSERT_TRUE(IsPacket(end, 105, 108));
    EXPECT_TRUE(end.data.empty());

    // A finished room is nobody's room any more, and cannot be joined.
    guest.plaza->Send(105, 105, MyRoom(guest.userId, 3));
    mine = guest.plaza->ReadPacket();
    ASSERT_TRUE(IsPacket(mine, 105, 105));
    EXPECT_EQ(mine.data, (Bytes{3, 0, 0, 0, 0, 0, 0}));
    guest.plaza->Send(105, 104, Pair32(guest.userId, room));
    ExpectRoomFailure(guest.plaza->ReadPacket(), 8);
}

TEST_F(LogonServerTest, RoomRequestsThatCannotBeServedAnswerTheFailureRecord) {
    PlazaUser a = LogOn({});
    WeChatUser wb, wc, wd;
    wb.wechat = "b";
    wc.wechat = "c";
    wd.wechat = "d";
    PlazaUser b = LogOn(wb), c = LogOn(wc), d = LogOn(wd);

    const DWORD room = OpenRoom(a, 316);
    ASSERT_NE(room, 0u);
    const struct {
        const char* what;
        PlazaUser* who;
        WORD sub;
        Bytes request;
        LONG code;
    } cases[] = {
        {"no such room", &b, 104, Pair32(b.userId, room == 999999 ? 100000 : room + 1), 7},
        {"room number below range", &b, 104, Pair32(b.userId, 99999), 7},
        {"another user's id", &b, 104, Pair32(a.userId, room), 2},
        {"join of the wrong size", &b, 104, Bytes(7, 0), 2},
        {"build of the wrong size", &b, 103, Bytes(17, 0), 2},
        {"unknown game kind", &b, 103, BuildRoom(999, b.userId, 9, 0), 5},
        {"game count neither 9 nor 18", &b, 103, BuildRoom(316, b.userId, 10, 0), 2},
        {"owner opens a second room", &a, 103, BuildRoom(324, a.userId, 9, 0), 6},
        {"my room of the wrong size", &b, 105, Bytes(4, 0), 2},
        {"history of the wrong size", &b, 108, Bytes(13, 0), 2},
        {"room cards for another user", &b, 101, Bytes{1, 0, 0, 0}, 2},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.what);
        t.who->plaza->Send(105, t.sub, t.request);
        ExpectRoomFailure(t.who->plaza->ReadPacket(), t.code);
    }

    // PaoHuZi seats three: the fourth player is refused; a member of one room cannot join another.
    for (PlazaUser* p : {&b, &c}) {
        p->plaza->Send(105, 104, Pair32(p->userId, room));
        ASSERT_TRUE(IsPacket(p->plaza->ReadPacket(), 105, 104));
    }
    d.plaza->Send(105, 104, Pair32(d.userId, room));
    ExpectRoomFailure(d.plaza->ReadPacket(), 9);
    const DWORD other = OpenRoom(d, 324);
    b.plaza->Send(105, 104, Pair32(b.userId, other));
    ExpectRoomFailure(b.plaza->ReadPacket(), 6);
    // Joining one's own room again answers the room once more.
    b.plaza->Send(105, 104, Pair32(b.userId, room));
    ASSERT_TRUE(IsPacket(b.plaza->ReadPacket(), 105, 104));
}

TEST(LogonServerCards, OpeningNeedsEnoughRoomCardsAndTakesNoneWhenRefused) {
    tagLogonSettings settings;
    settings.wListenPort = 0;
    settings.dwInitialRoomCards = 1;
    LogonServer server(settings);
    ASSERT_TRUE(server.Start());
    auto registration = std::make_unique<RawClient>(server.GetPort());
    registration->Send(100, 3, RegisterWeChat({}));
    ReadResult success = registration->ReadPacket();
    ASSERT_TRUE(IsPacket(success, 100, 100));
    const DWORD userId = LE32(success.data, 5);
    EXPECT_EQ(LE32(success.data, 159 + 4), 1u);

    RawClient plaza(server.GetPort());
    plaza.Send(100, 4, PlazaLogon(userId, u"", IssuedDigest(success.data)));
    ASSERT_TRUE(IsPacket(plaza.ReadPacket(), 100, 102));
    plaza.Send(105, 103, BuildRoom(324, userId, 18, 0));  // costs two
    ExpectRoomFailure(plaza.ReadPacket(), 4);
    EXPECT_EQ(server.Accounts().Find(userId)->dwRoomCards, 1u);
    plaza.Send(105, 103, BuildRoom(324, userId, 9, 0));
    ASSERT_TRUE(IsPacket(plaza.ReadPacket(), 105, 103));
    ReadResult cards = plaza.ReadPacket();
    ASSERT_TRUE(IsPacket(cards, 105, 101));
    EXPECT_EQ(LE32(cards.data, 4), 0u);
}

TEST_F(LogonServerTest, HistoryIsSentNewestFirstInPacketsOfWholeRecords) {
    tagLogonSettings settings;
    settings.OpensPerAddress = {};  // thirty rooms from one address
    StartServer(settings);
    PlazaUser user = LogOn({});
    // Thirty finished rooms: more than one packet holds.
    std::vector<DWORD> rooms;
    for (int i = 0; i < 30; ++i) {
        const DWORD room = OpenRoom(user, 324);
        ASSERT_NE(room, 0u);
        backend::tagRoomProgress result;
        result.dwPlayedCount = 1;
        result.dwUserID = {user.userId, 0, 0, 0};
        result.lScore = {i, 0, 0, 0};
        ASSERT_TRUE(server->Rooms().EndRoom(room, &result));
        rooms.push_back(room);
        server->Accounts().AddRoomCards(user.userId, 1);
    }
    user.plaza->Send(105, 108, History(user.userId, 1, 30));
    std::vector<DWORD> listed;
    std::vector<std::size_t> sizes;
    for (;;) {
        ReadResult r = user.plaza->ReadPacket();
        ASSERT_TRUE(IsPacket(r, 105, 108));
        if (r.data.empty()) break;
        sizes.push_back(r.data.size());
        ASSERT_EQ(r.data.size() % 640, 0u);
        for (std::size_t at = 0; at < r.data.size(); at += 640)
            listed.push_back(LE32(r.data, at));
    }
    EXPECT_EQ(sizes, (std::vector<std::size_t>{25 * 640, 5 * 640}));
    EXPECT_EQ(listed, std::vector<DWORD>(rooms.rbegin(), rooms.rend()));

    // The second page of ten.
    user.plaza->Send(105, 108, History(user.userId, 2, 10));
    ReadResult page = user.plaza->ReadPacket();
    ASSERT_TRUE(IsPacket(page, 105, 108));
    ASSERT_EQ(page.data.size(), 10 * 640u);
    EXPECT_EQ(LE32(page.data, 0), rooms[19]);
    ASSERT_TRUE(IsPacket(user.plaza->ReadPacket(), 105, 108));
}

TEST_F(LogonServerTest, SystemMessagesReachTheUserOrEverybody) {
    PlazaUser a = LogOn({});
    WeChatUser wb;
    wb.wechat = "b";
    PlazaUser b = LogOn(wb);

    EXPECT_EQ(server->SendSystemMessage(a.userId, u"维护通知"), 1u);
    ReadResult r = a.plaza->ReadPacket();
    ASSERT_TRUE(IsPacket(r, 6, 100));
    ASSERT_EQ(r.data.size(), 8 + 5 * 2u);
    EXPECT_EQ(LE32(r.data, 0), a.userId);
    EXPECT_NE(LE16(r.data, 4) & 0x0002, 0);
    EXPECT_EQ(LE16(r.data, 6), 5);
    EXPECT_EQ(Units(r.data, 8, 5), u"维护通知");

    EXPECT_EQ(server->SendSystemMessage(0, u"all"), 2u);
    for (PlazaUser* p : {&b, &a}) {
        // b got nothing addressed to a: its first packet is the broadcast.
        ReadResult all = p->plaza->ReadPacket();
        ASSERT_TRUE(IsPacket(all, 6, 100));
        EXPECT_EQ(LE32(all.data, 0), 0u);
        EXPECT_EQ(Units(all.data, 8, 4), u"all");
    }
    EXPECT_EQ(server->SendSystemMessage(99999, u"nobody"), 0u);
}

// With the rooms in the store, a game server is gone when its heartbeat stops moving for the grace,
// timed on the log-on server's own clock: a heartbeat that moves lives on however far its wall
// clock is off, and a server with no entry at all is gone too.
TEST_F(LogonServerTest, TheRoomsOfAServerWhoseHeartbeatStopsMovingEndAfterTheGrace) {
    tagLogonSettings settings;
    settings.bShareRooms = true;
    settings.bListPublishedServers = true;
    settings.dwLapsedServerGraceMs = 300;
    StartServer(settings);
    backend::IServerStore& store = server->Accounts().Store();
    const backend::tagGameServerSetting beating{316, 7, 7, "127.0.0.1", 9999, u"跑胡子", u"跑胡子房间 7"};
    store.PublishGameServer(beating, 1'000'000);  // a wall clock far behind
    PlazaUser owner = LogOn({});
    WeChatUser other;
    other.wechat = "oWx-unionid-0009";
    PlazaUser guest = LogOn(other);
    const auto kept = server->Rooms().CreateRoom(7, {316, 9, 0, 0}, 3, owner.userId, 1);
    const auto orphan = server->Rooms().CreateRoom(8, {316, 9, 0, 0}, 3, guest.userId, 1);
    ASSERT_TRUE(kept && orphan);

    for (std::uint64_t i = 1; i <= 6; ++i) {
        store.PublishGameServer(beating, 1'000'000 + i);
        const auto ended = server->EndRoomsOfLapsedServers();
        EXPECT_TRUE(ended.empty() || (ended.size() == 1 && ended[0].dwRoomNumber == orphan->dwRoomNumber));
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_FALSE(server->Rooms().Find(kept->dwRoomNumber)->bFinished) << "a moving heartbeat is alive";
    EXPECT_TRUE(server->Rooms().Find(orphan->dwRoomNumber)->bFinished) << "no entry at all is gone";

    // The heartbeat stops: the room ends after the grace, its card back, and its owner hears it.
    EXPECT_TRUE(server->EndRoomsOfLapsedServers().empty());
    std::this_thread::sleep_for(400ms);
    const auto ended = server->EndRoomsOfLapsedServers();
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0].dwRoomNumber, kept->dwRoomNumber);
    EXPECT_EQ(server->Accounts().Find(owner.userId)->dwRoomCards, 10u);
    ReadResult notice = owner.plaza->ReadPacket();
    ASSERT_TRUE(IsPacket(notice, 6, 100));
    EXPECT_EQ(Units(notice.data, 8, 64),
              u"房间 " + [&] {
                  const std::string digits = std::to_string(kept->dwRoomNumber);
                  return std::u16string(digits.begin(), digits.end());
              }() + u" 因游戏服务器停止已结束，房卡已退还房主。");
}

// The game servers listed are those whose heartbeat has moved within the age, timed on the log-on
// server's own clock too: a game host whose wall clock is far behind is listed while it beats, one
// whose wall clock is far ahead is not listed once it stops, and one withdrawn is gone at once.
TEST_F(LogonServerTest, AGameServerIsListedWhileItsHeartbeatMovesWhateverItsWallClockSays) {
    tagLogonSettings settings;
    settings.bShareRooms = true;
    settings.bListPublishedServers = true;
    settings.dwServerMaxAgeMs = 300;
    StartServer(settings);
    backend::IServerStore& store = server->Accounts().Store();
    const backend::tagGameServerSetting behind{316, 7, 7, "10.77.0.4", 8316, u"跑胡子", u"跑胡子房间 7"};
    const backend::tagGameServerSetting ahead{316, 8, 8, "10.77.0.5", 8316, u"跑胡子", u"跑胡子房间 8"};
    const auto wall = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count());
    auto listed = [&] {
        std::set<WORD> ids;
        for (const auto& entry : server->GameServers()) ids.insert(entry.wServerID);
        return ids;
    };
    store.PublishGameServer(ahead, wall + 60'000);  // once, a minute ahead
    for (std::uint64_t i = 0; i < 8; ++i) {
        store.PublishGameServer(behind, wall - 60'000 + i * 100);  // beating, a minute behind
        const auto ids = listed();
        EXPECT_TRUE(i == 0 || ids.contains(7)) << "beat " << i;
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_EQ(listed(), (std::set<WORD>{7})) << "the one a minute ahead has not beaten since";
    store.WithdrawGameServer(7);
    EXPECT_EQ(listed(), (std::set<WORD>{}));
}

TEST_F(LogonServerTest, HostileInputIsAnsweredOrDroppedAndTheServerGoesOn) {
    std::mt19937 random(20240501);
    const struct {
        WORD main, sub;
    } commands[] = {{100, 2},   {100, 3},   {100, 4},   {105, 101}, {105, 103},
                    {105, 104}, {105, 105}, {105, 108}, {101, 104}, {7, 7}};
    PlazaUser user = LogOn({});
    for (int round = 0; round < 300; ++round) {
        const auto& command = commands[round % std::size(commands)];
        Bytes junk(random() % 200);
        for (BYTE& b : junk)
            b = static_cast<BYTE>(random());
        // Valid-looking heads for the tagged messages, with random entries behind them.
        if (command.main == 100 && command.sub != 4 && junk.size() >= 3 && round % 2 == 0) {
            junk[0] = 0;
            junk[1] = static_cast<BYTE>(junk.size() % 7);
            junk[2] = 0;
        }
        if (command.main == 105 && junk.size() >= 4) {
            for (int i = 0; i < 4; ++i)
                junk[i] = static_cast<BYTE>(user.userId >> (8 * i));
        }
        // Log-on requests get their own connections: a refused one ends the conversation or the
        // plaza log-on.
        if (command.main == 100) {
            auto client = Connect();
            client->Send(command.main, command.sub, junk);
            ReadResult r = client->ReadPacket();
            EXPECT_TRUE(r.kind == ReadResult::Packet || r.kind == ReadResult::Closed) << "round " << round;
            continue;
        }
        user.plaza->Send(command.main, command.sub, junk);
    }
    // The plaza connection still answers in order after all of it.
    user.plaza->Send(105, 105, MyRoom(user.userId, 3));
    for (;;) {
        ReadResult r = user.plaza->ReadPacket();
        ASSERT_EQ(r.kind, ReadResult::Packet);
        if (r.main == 105 && r.sub == 105 && r.data.size() == 7 && r.data[0] == 3) break;
    }

    // A broken stream is dropped; a fresh client is served.
    RawClient broken(server->GetPort());
    broken.SendBytes({3, 0, 8, 0, 1, 2, 3, 4, 5, 6, 7, 8});
    EXPECT_TRUE(broken.WaitClosed());
    EXPECT_FALSE(RegisterAndReadAll(RegisterWeChat({})).empty());
}

TEST(LogonServerStart, RefusesAHostTheEndpointCannotBind) {
    tagLogonSettings settings;
    settings.wListenPort = 0;
    settings.strListenHost = "192.0.2.1";
    LogonServer server(settings);
    EXPECT_FALSE(server.Start());
}

}  // namespace
