// The plaza side of rooms, over loopback TCP: join attempts rate-limited per connection and per
// account, and the online-count requests (2, 2) and (2, 3) answered with the game servers' real
// counts, each server once.
#include "RoomFixture.h"

namespace rooms_test {
namespace {

class PlazaRoomsTest : public RoomFixture {};

Bytes ServerIDs(std::initializer_list<WORD> ids) {
    Bytes request;
    Put16(request, static_cast<WORD>(ids.size()));
    for (WORD id : ids)
        Put16(request, id);
    return request;
}

// (2, 301): n, then n x (server id, count).
std::vector<std::pair<WORD, DWORD>> ServerCounts(const Bytes& data) {
    std::vector<std::pair<WORD, DWORD>> counts;
    if (data.size() < 2 || data.size() != 2 + 6 * std::size_t{LE16(data, 0)}) return counts;
    for (std::size_t at = 2; at < data.size(); at += 6)
        counts.emplace_back(LE16(data, at), LE32(data, at + 2));
    return counts;
}

TEST_F(PlazaRoomsTest, JoinAttemptsAreLimitedPerConnectionAndPerAccount) {
    auto plaza = Plaza(m_dave);
    for (DWORD i = 0; i < backend::JOIN_ATTEMPT_BURST; ++i) {
        plaza->Send(backend::MDM_MB_ROOM, backend::SUB_MB_JOIN_ROOM, Pair32(m_dave.dwUserID, 100000 + i));
        const ReadResult reply = RoomReply(*plaza, backend::SUB_MB_JOIN_ROOM);
        ASSERT_EQ(reply.sub, backend::SUB_MB_ROOM_FAILURE);
        EXPECT_EQ(static_cast<LONG>(LE32(reply.data, 0)), backend::PLAZA_FAILURE_NO_ROOM);
    }
    const DWORD dwRoom = OpenRoom(m_alice);
    plaza->Send(backend::MDM_MB_ROOM, backend::SUB_MB_JOIN_ROOM, Pair32(m_dave.dwUserID, dwRoom));
    const ReadResult refused = RoomReply(*plaza, backend::SUB_MB_JOIN_ROOM);
    ASSERT_EQ(refused.sub, backend::SUB_MB_ROOM_FAILURE);
    ASSERT_EQ(refused.data.size(), backend::ROOM_FAILURE_RECORD);
    EXPECT_EQ(static_cast<LONG>(LE32(refused.data, 0)), backend::PLAZA_FAILURE_TOO_MANY_JOINS);
    EXPECT_EQ(LE16(refused.data, 4), u'加');  // "加入房间过于频繁，请稍后再试。"
    EXPECT_EQ(m_logon->Rooms().Find(dwRoom)->Members.size(), 1u) << "the refused join changed nothing";

    // Another connection of the same account is refused too; another account is not.
    EXPECT_EQ(JoinAtPlaza(m_dave, dwRoom), backend::SUB_MB_ROOM_FAILURE);
    EXPECT_EQ(JoinAtPlaza(m_bob, dwRoom), backend::SUB_MB_JOIN_ROOM);
}

TEST_F(PlazaRoomsTest, OnlineCountsAreTheGameServersPlayers) {
    StartGame({});
    auto alice = LoggedOn(m_alice);
    auto bob = LoggedOn(m_bob);
    const WORD wServer = m_game->GetServerID();
    auto plaza = Plaza(m_carol);

    // Servers named twice, and unknown ones, are answered once and not at all.
    plaza->Send(backend::MDM_MB_SERVER_LIST, backend::SUB_MB_GET_ONLINE, ServerIDs({wServer, 777, wServer}));
    const auto counts = ServerCounts(ReadUntil(*plaza, backend::MDM_MB_SERVER_LIST, backend::SUB_MB_SERVER_ONLINE));
    ASSERT_EQ(counts.size(), 1u);
    EXPECT_EQ(counts[0], std::make_pair(wServer, DWORD{2}));

    // By kind: the kind's total, then its servers.
    bob.reset();
    ASSERT_TRUE(Eventually([&] { return m_game->GetOnlineCount() == 1; }));
    Bytes byKind;
    Put32(byKind, 0);
    byKind.push_back(1);
    Put16(byKind, kKind);
    plaza->Send(backend::MDM_MB_SERVER_LIST, backend::SUB_MB_GET_KIND_ONLINE, byKind);
    const Bytes kinds = ReadUntil(*plaza, backend::MDM_MB_SERVER_LIST, backend::SUB_MB_KIND_ONLINE);
    ASSERT_EQ(kinds.size(), 8u);
    EXPECT_EQ(LE16(kinds, 0), 1);
    EXPECT_EQ(LE16(kinds, 2), kKind);
    EXPECT_EQ(LE32(kinds, 4), 1u);
    const auto servers = ServerCounts(ReadUntil(*plaza, backend::MDM_MB_SERVER_LIST, backend::SUB_MB_SERVER_ONLINE));
    ASSERT_EQ(servers.size(), 1u);
    EXPECT_EQ(servers[0].second, 1u);

    // Wrong sizes, too many ids, and requests before the plaza log-on get no answer.
    Bytes tooMany;
    Put16(tooMany, 1025);
    tooMany.resize(2 + 2 * 1025, 0);
    plaza->Send(backend::MDM_MB_SERVER_LIST, backend::SUB_MB_GET_ONLINE, tooMany);
    Bytes odd = ServerIDs({wServer});
    odd.push_back(0);
    plaza->Send(backend::MDM_MB_SERVER_LIST, backend::SUB_MB_GET_ONLINE, odd);
    byKind.pop_back();
    plaza->Send(backend::MDM_MB_SERVER_LIST, backend::SUB_MB_GET_KIND_ONLINE, byKind);
    EXPECT_EQ(plaza->ReadPacket(300ms).kind, ReadResult::TimedOut);
    RawClient stranger(m_logon->GetPort());
    stranger.Send(backend::MDM_MB_SERVER_LIST, backend::SUB_MB_GET_ONLINE, ServerIDs({wServer}));
    EXPECT_NE(stranger.ReadPacket(300ms).kind, ReadResult::Packet);
}

}  // namespace
}  // namespace rooms_test
