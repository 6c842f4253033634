// The life of a room on the game server, over loopback TCP: cards given back for a room that ends
// before its first hand, the history after one that played, a member leaving before play, the
// scene of the moment on return, seat records, table timers, rooms nobody is connected to, and
// messages that the room refuses without the others seeing anything of them.
#include <algorithm>

#include "RoomFixture.h"

namespace rooms_test {
namespace {

class RoomLifeTest : public RoomFixture {
protected:
    void SetUp() override {
        RoomFixture::SetUp();
        StartGame({}, HandTables());
    }
    // Everybody ready: the hand starts (seen by the first client as its own playing status).
    static void PlayOneHand(const std::vector<GameClient*>& clients, const Account& first) {
        for (GameClient* pClient : clients)
            pClient->Raw().Send(GF_FRAME, SUB_GF_USER_READY);
        clients.front()->ExpectStatus(first.dwUserID, US_PLAYING);
        clients.front()->Raw().Send(GF_GAME, 3);
        clients.front()->ExpectStatus(first.dwUserID, US_SIT);
    }
};

TEST_F(RoomLifeTest, ARoomEndedBeforeItsFirstHandGivesTheCardBack) {
    const DWORD dwRoom = OpenRoom(m_alice, 18);
    ASSERT_NE(dwRoom, 0u);
    EXPECT_EQ(Cards(m_alice), 8u);  // 18 hands cost two
    auto alice = Seated(m_alice, dwRoom);
    alice->Raw().Send(GF_GAME, 4);
    alice->ExpectStatus(m_alice.dwUserID, US_FREE);
    EXPECT_TRUE(RoomFinished(dwRoom));
    EXPECT_EQ(Cards(m_alice), 10u);

    // Ending it again (the user is at no table now) gives nothing more.
    alice->Raw().Send(GF_GAME, 4);
    alice->Raw().Send(GR_USER, SUB_GR_USER_INFO_REQUEST, Bytes{1, 0, 0, 0});  // a round trip
    alice->Raw().Send(GF_GAME, 4);
    EXPECT_EQ(Cards(m_alice), 10u);
}

TEST_F(RoomLifeTest, AServerThatGoesAwayEndsItsRoomsWithCardsBackOrResultsKept) {
    // Alice's room played a hand, Dave's has a table but no hand, Erin's was never visited.
    const Account erin = MakeAccount(u"erin", u"小燕", m_alice.strDigest);
    const DWORD dwPlayed = OpenRoom(m_alice);
    ASSERT_EQ(JoinAtPlaza(m_bob, dwPlayed), backend::SUB_MB_JOIN_ROOM);
    ASSERT_EQ(JoinAtPlaza(m_carol, dwPlayed), backend::SUB_MB_JOIN_ROOM);
    const DWORD dwSeated = OpenRoom(m_dave);
    const DWORD dwUnvisited = OpenRoom(erin);
    ASSERT_TRUE(dwPlayed != 0 && dwSeated != 0 && dwUnvisited != 0);
    auto alice = Seated(m_alice, dwPlayed);
    auto bob = Seated(m_bob, dwPlayed);
    auto carol = Seated(m_carol, dwPlayed);
    auto dave = Seated(m_dave, dwSeated);
    PlayOneHand({alice.get(), bob.get(), carol.get()}, m_alice);
    EXPECT_EQ(Cards(m_dave), 9u);
    EXPECT_EQ(Cards(erin), 9u);

    m_game.reset();
    for (DWORD dwRoom : {dwPlayed, dwSeated, dwUnvisited}) EXPECT_TRUE(RoomFinished(dwRoom)) << dwRoom;
    EXPECT_EQ(Cards(m_alice), 9u) << "a room that played keeps its cost";
    EXPECT_EQ(Cards(m_dave), 10u);
    EXPECT_EQ(Cards(erin), 10u);
    const auto history = m_logon->Accounts().RoomHistoryOfUser(m_alice.dwUserID, 0, 10);
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].dwRoomNumber, dwPlayed);
    EXPECT_TRUE(m_logon->Accounts().RoomHistoryOfUser(m_dave.dwUserID, 0, 10).empty());
}

TEST_F(RoomLifeTest, ARoomThatPlayedKeepsItsCostAndLeavesItsResultNewestFirst) {
    const DWORD dwRoom = OpenRoom(m_alice);
    ASSERT_EQ(JoinAtPlaza(m_bob, dwRoom), backend::SUB_MB_JOIN_ROOM);
    ASSERT_EQ(JoinAtPlaza(m_carol, dwRoom), backend::SUB_MB_JOIN_ROOM);
    auto alice = Seated(m_alice, dwRoom);
    auto bob = Seated(m_bob, dwRoom);
    auto carol = Seated(m_carol, dwRoom);
    PlayOneHand({alice.get(), bob.get(), carol.get()}, m_alice);
    PlayOneHand({alice.get(), bob.get(), carol.get()}, m_alice);
    alice->Raw().Send(GF_GAME, 4);
    alice->ExpectStatus(m_alice.dwUserID, US_FREE);
    EXPECT_TRUE(RoomFinished(dwRoom));
    EXPECT_EQ(Cards(m_alice), 9u);

    // A second room of the same owner, ended before play, adds no record.
    const DWORD dwSecond = OpenRoom(m_alice);
    auto again = Seated(m_alice, dwSecond);
    again->Raw().Send(GF_GAME, 4);
    again->ExpectStatus(m_alice.dwUserID, US_FREE);

    auto plaza = Plaza(m_alice);
    Bytes query;
    Put32(query, m_alice.dwUserID);
    Put32(query, 1);
    Put32(query, 20);
    plaza->Send(backend::MDM_MB_ROOM, backend::SUB_MB_TOTAL_RECORD, query);
    const Bytes record = ReadUntil(*plaza, backend::MDM_MB_ROOM, backend::SUB_MB_TOTAL_RECORD);
    ASSERT_EQ(record.size(), backend::ROOM_TOTAL_RECORD);
    EXPECT_EQ(LE32(record, 0), dwRoom);
    auto name = [&](std::size_t at) {
        std::u16string text;
        for (std::size_t i = at; LE16(record, i) != 0; i += 2)
            text.push_back(static_cast<char16_t>(LE16(record, i)));
        return text;
    };
    EXPECT_EQ(name(8), m_alice.strNickName);
    EXPECT_EQ(name(8 + 64), m_bob.strNickName);
    EXPECT_EQ(name(8 + 128), m_carol.strNickName);
    EXPECT_EQ(name(8 + 192), u"");
    EXPECT_EQ(static_cast<LONG>(LE32(record, 584)), 40);
    EXPECT_EQ(static_cast<LONG>(LE32(record, 588)), -20);
    EXPECT_EQ(static_cast<LONG>(LE32(record, 592)), -20);
    const std::string time(record.begin() + 620, record.begin() + 639);
    EXPECT_EQ(time.size(), 19u);
    EXPECT_EQ(time[4], '-');
    EXPECT_EQ(time[13], ':');
    EXPECT_TRUE(ReadUntil(*plaza, backend::MDM_MB_ROOM, backend::SUB_MB_TOTAL_RECORD).empty());
}

TEST_F(RoomLifeTest, AMemberWhoLeavesBeforeTheFirstHandFreesThePlace) {
    const DWORD dwRoom = OpenRoom(m_alice);
    ASSERT_EQ(JoinAtPlaza(m_bob, dwRoom), backend::SUB_MB_JOIN_ROOM);
    ASSERT_EQ(JoinAtPlaza(m_carol, dwRoom), backend::SUB_MB_JOIN_ROOM);
    EXPECT_EQ(JoinAtPlaza(m_dave, dwRoom), backend::SUB_MB_ROOM_FAILURE) << "three chairs, three members";

    auto alice = Seated(m_alice, dwRoom);
    WORD wBobChair = 0;
    auto bob = Seated(m_bob, dwRoom, &wBobChair);
    const auto table = m_logon->Rooms().Find(dwRoom);
    ASSERT_TRUE(table);
    bob->Raw().Send(GR_USER, SUB_GR_USER_STANDUP, WriteStandUp(0, wBobChair, 1));
    alice->ExpectStatus(m_bob.dwUserID, US_FREE);
    EXPECT_TRUE(Eventually([&] { return !m_logon->Rooms().FindRoomOfUser(m_bob.dwUserID); }));

    // The place is dave's now, and the chair too.
    EXPECT_EQ(JoinAtPlaza(m_dave, dwRoom), backend::SUB_MB_JOIN_ROOM);
    WORD wDaveChair = INVALID_CHAIR;
    auto dave = Seated(m_dave, dwRoom, &wDaveChair);
    EXPECT_EQ(wDaveChair, wBobChair);

    // The owner who stands up keeps the room.
    alice->Raw().Send(GR_USER, SUB_GR_USER_STANDUP, WriteStandUp(0, 0, 1));
    alice->ExpectStatus(m_alice.dwUserID, US_FREE);
    EXPECT_EQ(m_logon->Rooms().FindRoomOfUser(m_alice.dwUserID)->dwRoomNumber, dwRoom);
}

TEST_F(RoomLifeTest, AfterTheFirstHandAStoodUpMemberFindsTheSameChairAndScore) {
    const DWORD dwRoom = OpenRoom(m_alice);
    ASSERT_EQ(JoinAtPlaza(m_bob, dwRoom), backend::SUB_MB_JOIN_ROOM);
    ASSERT_EQ(JoinAtPlaza(m_carol, dwRoom), backend::SUB_MB_JOIN_ROOM);
    auto alice = Seated(m_alice, dwRoom);
    WORD wBobChair = 0, wCarolChair = 0;
    auto bob = Seated(m_bob, dwRoom, &wBobChair);
    auto carol = Seated(m_carol, dwRoom, &wCarolChair);
    PlayOneHand({alice.get(), bob.get(), carol.get()}, m_alice);

    bob->Raw().Send(GR_USER, SUB_GR_USER_STANDUP, WriteStandUp(0, wBobChair, 1));
    alice->ExpectStatus(m_bob.dwUserID, US_FREE);
    bob.reset();
    EXPECT_EQ(JoinAtPlaza(m_dave, dwRoom), backend::SUB_MB_ROOM_FAILURE) << "bob is still a member";
    auto back = LoggedOn(m_bob);
    const auto joined = back->Join(m_bob, dwRoom, m_game->GetServerID());
    EXPECT_EQ(joined.wChairID, wBobChair);
    // The table learns bob again, with the score of the room.
    const Bytes enter = alice->Expect(GR_USER, SUB_GR_USER_ENTER);
    const auto user = ParseUserEnter(enter.data(), static_cast<WORD>(enter.size()));
    ASSERT_TRUE(user);
    EXPECT_EQ(user->UserInfo.dwUserID, m_bob.dwUserID);
    EXPECT_EQ(user->UserInfo.wChairID, wBobChair);
    EXPECT_EQ(user->UserInfo.lScore, -10);
}

TEST_F(RoomLifeTest, AReturningPlayerGetsTheSceneOfTheMomentAfterTheSeatRecords) {
    const DWORD dwRoom = OpenRoom(m_alice);
    ASSERT_EQ(JoinAtPlaza(m_bob, dwRoom), backend::SUB_MB_JOIN_ROOM);
    ASSERT_EQ(JoinAtPlaza(m_carol, dwRoom), backend::SUB_MB_JOIN_ROOM);
    auto alice = Seated(m_alice, dwRoom);
    WORD wBobChair = 0;
    auto bob = Seated(m_bob, dwRoom, &wBobChair);
    auto carol = Seated(m_carol, dwRoom);

    // At sit-down the view asks: free table, nothing played.
    bob->SendGameOption();
    const Bytes seats = bob->Expect(GF_GAME, backend::SUB_S_USER_INFO);
    ASSERT_EQ(seats.size(), 3 * backend::ROOM_LEAVE_DATA_SIZE);
    EXPECT_EQ(bob->Expect(GF_FRAME, SUB_GF_GAME_STATUS), (Bytes{backend::GAME_STATUS_FREE, 0}));
    EXPECT_EQ(bob->Expect(GF_FRAME, SUB_GF_GAME_SCENE), (Bytes{backend::GAME_STATUS_FREE, 0, 0, 0, 0}));

    // The record of every chair: occupied, nickname, face address, user and game id, address.
    for (WORD wChair = 0; wChair < 3; ++wChair) {
        const std::size_t at = wChair * backend::ROOM_LEAVE_DATA_SIZE;
        EXPECT_EQ(seats[at], 1);
        const DWORD dwUserID = LE32(seats, at + 579);
        const Account* pAccount = nullptr;
        for (const Account* pOne : {&m_alice, &m_bob, &m_carol})
            if (pOne->dwUserID == dwUserID) pAccount = pOne;
        ASSERT_NE(pAccount, nullptr) << "chair " << wChair;
        EXPECT_EQ(LE16(seats, at + 1), pAccount->strNickName[0]);
        EXPECT_EQ(LE16(seats, at + 65), u'h');  // "http://..."
        EXPECT_EQ(LE32(seats, at + 583), m_logon->Accounts().Find(dwUserID)->dwGameID);
        EXPECT_EQ(LE32(seats, at + 587), 0x0100007Fu);
    }

    // A hand runs; bob drops and comes back: seated, playing, and the scene says so.
    PlayOneHand({alice.get(), bob.get(), carol.get()}, m_alice);
    for (GameClient* pClient : {alice.get(), bob.get(), carol.get()})
        pClient->Raw().Send(GF_FRAME, SUB_GF_USER_READY);
    alice->ExpectStatus(m_alice.dwUserID, US_PLAYING);
    bob.reset();
    alice->ExpectStatus(m_bob.dwUserID, backend::US_OFFLINE);

    auto back = std::make_unique<GameClient>(m_game->GetPort());
    back->Logon(m_bob);
    back->Expect(GR_LOGON, SUB_GR_LOGON_FINISH);
    alice->ExpectStatus(m_bob.dwUserID, US_PLAYING);
    back->SendGameOption();
    EXPECT_EQ(back->Expect(GF_GAME, backend::SUB_S_USER_INFO).size(), 3 * backend::ROOM_LEAVE_DATA_SIZE);
    EXPECT_EQ(back->Expect(GF_FRAME, SUB_GF_GAME_STATUS), (Bytes{backend::GAME_STATUS_PLAY, 0}));
    EXPECT_EQ(back->Expect(GF_FRAME, SUB_GF_GAME_SCENE), (Bytes{backend::GAME_STATUS_PLAY, 1, 0, 0, 0}));
}

TEST_F(RoomLifeTest, TableTimersFireOnceCanBeKilledAndDieWithTheRoom) {
    const DWORD dwRoom = OpenRoom(m_alice);
    auto alice = Seated(m_alice, dwRoom);
    alice->Raw().Send(GF_GAME, 6, Bytes{2});
    EXPECT_EQ(alice->Expect(GF_GAME, 107), Bytes{7});
    EXPECT_TRUE(alice->NoneOf(GF_GAME, 107, 100ms)) << "one-shot";

    alice->Raw().Send(GF_GAME, 6, Bytes{20});
    alice->Raw().Send(GF_GAME, 8);
    EXPECT_TRUE(alice->NoneOf(GF_GAME, 107, 400ms));

    // Set again restarts; a finished room takes its timers along.
    alice->Raw().Send(GF_GAME, 6, Bytes{20});
    alice->Raw().Send(GF_GAME, 6, Bytes{1});
    EXPECT_EQ(alice->Expect(GF_GAME, 107), Bytes{7});
    EXPECT_TRUE(alice->NoneOf(GF_GAME, 107, 300ms)) << "restarted, not doubled";
    alice->Raw().Send(GF_GAME, 6, Bytes{5});
    alice->Raw().Send(GF_GAME, 4);
    alice->ExpectStatus(m_alice.dwUserID, US_FREE);
    EXPECT_TRUE(alice->NoneOf(GF_GAME, 107, 200ms));
}

TEST_F(RoomLifeTest, SystemMessagesReachOneRoomAndTheActionFormParses) {
    const DWORD dwRoom = OpenRoom(m_alice);
    const DWORD dwOther = OpenRoom(m_bob);
    auto alice = Seated(m_alice, dwRoom);
    auto bob = Seated(m_bob, dwOther);
    auto carol = LoggedOn(m_carol);

    EXPECT_EQ(m_game->SendRoomSystemMessage(dwRoom, 0x0002, u"本房间即将关闭"), 1u);
    const Bytes data = alice->Expect(GR_SYSTEM, SUB_CM_SYSTEM_MESSAGE);
    const auto message = ParseSystemMessage(data.data(), static_cast<WORD>(data.size()));
    ASSERT_TRUE(message);
    EXPECT_EQ(message->strString, u"本房间即将关闭");
    EXPECT_TRUE(bob->Quiet());
    EXPECT_TRUE(carol->Quiet());
    EXPECT_EQ(m_game->SendRoomSystemMessage(123456, 0x0002, u"x"), 0u);

    EXPECT_EQ(m_game->SendActionMessage(m_carol.dwUserID, 0x0002, u"维护"), 1u);
    const Bytes action = carol->Expect(GR_SYSTEM, SUB_CM_ACTION_MESSAGE);
    const auto parsed = ParseActionMessage(action.data(), static_cast<WORD>(action.size()));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->strString, u"维护");
    EXPECT_EQ(m_game->SendActionMessage(0, 0x0002, u"全体"), 3u);
}

// ---- rooms nobody is connected to ---------------------------------------------------------------

TEST_F(RoomLifeTest, ARoomWhoseOwnerSatDownAndLeftEndsAndFreesItsTable) {
    StartGame({.wTableCount = 2, .dwUnplayedRoomMs = 150}, HandTables());
    std::vector<DWORD> rooms;
    for (const Account* pOwner : {&m_alice, &m_bob}) {
        const DWORD dwRoom = OpenRoom(*pOwner);
        auto owner = Seated(*pOwner, dwRoom);
        rooms.push_back(dwRoom);
    }  // each one gone at once
    for (DWORD dwRoom : rooms)
        EXPECT_TRUE(Eventually([&] { return RoomFinished(dwRoom); })) << dwRoom;
    EXPECT_EQ(Cards(m_alice), 10u);
    EXPECT_EQ(Cards(m_bob), 10u);
    EXPECT_EQ(m_logon->Rooms().LiveRoomCount(), 0u);

    // Both tables are free again.
    const DWORD dwNext = OpenRoom(m_carol);
    auto carol = Seated(m_carol, dwNext);
    const DWORD dwLast = OpenRoom(m_dave);
    auto dave = Seated(m_dave, dwLast);
}

TEST_F(RoomLifeTest, AnOfflinePlayerKeepsTheRoomAliveOnlyUntilTheIdleTime) {
    StartGame({.dwUnplayedRoomMs = 300}, HandTables());
    const DWORD dwRoom = OpenRoom(m_alice);
    ASSERT_EQ(JoinAtPlaza(m_bob, dwRoom), backend::SUB_MB_JOIN_ROOM);
    auto alice = Seated(m_alice, dwRoom);
    auto bob = Seated(m_bob, dwRoom);
    alice.reset();
    // Bob is still there: the room stays past the idle time.
    std::this_thread::sleep_for(450ms);
    EXPECT_FALSE(RoomFinished(dwRoom));
    // Alice comes back, bob goes: still somebody connected.
    auto back = LoggedOn(m_alice);
    bob.reset();
    std::this_thread::sleep_for(450ms);
    EXPECT_FALSE(RoomFinished(dwRoom));
    back.reset();
    EXPECT_TRUE(Eventually([&] { return RoomFinished(dwRoom); }));
    EXPECT_EQ(Cards(m_alice), 10u);
}

TEST_F(RoomLifeTest, ARoomOpenedButNeverVisitedEndsWithItsCardBack) {
    StartGame({.dwUnplayedRoomMs = 100}, HandTables());
    const DWORD dwRoom = OpenRoom(m_alice);
    EXPECT_EQ(Cards(m_alice), 9u);
    EXPECT_TRUE(Eventually([&] { return RoomFinished(dwRoom); }));
    EXPECT_EQ(Cards(m_alice), 10u);
    EXPECT_FALSE(m_logon->Rooms().FindRoomOfUser(m_alice.dwUserID));
}

// ---- hostile messages ------------------------------------------------------------------------------

TEST_F(RoomLifeTest, RequestsTheRoomCannotServeAreRefusedAndTheOthersSeeNothing) {
    const DWORD dwRoom = OpenRoom(m_alice);
    ASSERT_EQ(JoinAtPlaza(m_bob, dwRoom), backend::SUB_MB_JOIN_ROOM);
    ASSERT_EQ(JoinAtPlaza(m_carol, dwRoom), backend::SUB_MB_JOIN_ROOM);
    WORD wAliceChair = 0;
    auto alice = Seated(m_alice, dwRoom, &wAliceChair);
    auto bob = Seated(m_bob, dwRoom);
    alice->Drain();
    const WORD wServer = m_game->GetServerID();
    auto failure = [](GameClient& client) {
        const Bytes data = client.Expect(GR_USER, SUB_GR_REQUEST_FAILURE);
        return ParseRequestFailure(data.data(), static_cast<WORD>(data.size())).has_value();
    };

    // A room that does not exist, one that is full, one the user is no member of.
    auto dave = LoggedOn(m_dave);
    dave->SendJoin(m_dave, 999999 == dwRoom ? 999998 : 999999, wServer);
    EXPECT_TRUE(failure(*dave));
    dave->SendJoin(m_dave, dwRoom, wServer);
    EXPECT_TRUE(failure(*dave));
    // A sit-down on a taken chair without a join, and one on the owner's chair after a join.
    const std::string digits = std::to_string(dwRoom);
    const std::u16string password(digits.begin(), digits.end());
    dave->Raw().Send(GR_USER, SUB_GR_USER_SITDOWN, WriteSitDown(1, 0, wAliceChair, password.c_str()));
    EXPECT_TRUE(failure(*dave));
    auto carol = LoggedOn(m_carol);
    carol->SendJoin(m_carol, dwRoom, wServer);
    const Bytes joined = carol->Expect(GR_USER, SUB_GR_JOIN_ROOM_RESULT);
    const auto result = ParseJoinRoomResult(joined.data(), static_cast<WORD>(joined.size()));
    ASSERT_TRUE(result);
    carol->Raw().Send(GR_USER, SUB_GR_USER_SITDOWN,
                      WriteSitDown(1, result->wTableID, wAliceChair, password.c_str()));
    EXPECT_TRUE(failure(*carol));
    // Table commands of a user at no table.
    dave->Raw().Send(GF_GAME, 4);
    dave->Raw().Send(GF_FRAME, SUB_GF_USER_READY);
    EXPECT_TRUE(dave->Quiet());
    EXPECT_FALSE(RoomFinished(dwRoom));
    // A game option of the wrong size closes the sender only.
    bob->Raw().Send(GF_FRAME, SUB_GF_GAME_OPTION, Bytes(3, 0));
    EXPECT_TRUE(bob->Raw().WaitClosed());
    EXPECT_TRUE(alice->Quiet()) << "nothing of it reaches the table";
    // The room goes on: carol takes the chair she was offered.
    carol->Raw().Send(GR_USER, SUB_GR_USER_SITDOWN,
                      WriteSitDown(1, result->wTableID, result->wChairID, password.c_str()));
    EXPECT_EQ(carol->ExpectStatus(m_carol.dwUserID, US_SIT).UserStatus.wChairID, result->wChairID);
}

TEST_F(RoomLifeTest, JoinAttemptsAreRateLimitedPerConnectionWithAClearRefusal) {
    auto dave = LoggedOn(m_dave);
    const WORD wServer = m_game->GetServerID();
    for (DWORD i = 0; i < 10; ++i) {
        dave->SendJoin(m_dave, 100000 + i, wServer);
        const Bytes data = dave->Expect(GR_USER, SUB_GR_REQUEST_FAILURE);
        const auto failure = ParseRequestFailure(data.data(), static_cast<WORD>(data.size()));
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->strDescribe, u"房间不存在。");
    }
    dave->SendJoin(m_dave, 100010, wServer);
    const Bytes data = dave->Expect(GR_USER, SUB_GR_REQUEST_FAILURE);
    const auto failure = ParseRequestFailure(data.data(), static_cast<WORD>(data.size()));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->strDescribe, u"加入房间过于频繁，请稍后再试。");
}

}  // namespace
}  // namespace rooms_test
