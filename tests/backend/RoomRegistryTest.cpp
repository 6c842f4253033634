// The room registry without a network: the number pool, room membership, bots as members, online
// reports, finished rooms, a room and its card as one fact in the store (with the rooms in this
// process or in the store), and the attempt limiter that guards joins.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <tuple>
#include <cstdlib>
#include <vector>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include <unistd.h>

#include "backend/logon/AccountStore.h"
#include "backend/logon/AttemptLimiter.h"
#include "backend/logon/RoomRegistry.h"
#include "backend/metrics/Metrics.h"
#include "StoreKinds.h"

using backend::CAttemptLimiter;
using backend::CRoomNumberPool;
using backend::CRoomRegistry;
using backend::ROOM_NUMBER_MAX;
using backend::ROOM_NUMBER_MIN;

namespace {

constexpr std::size_t kRange = ROOM_NUMBER_MAX - ROOM_NUMBER_MIN + 1;

backend::tagRoomRules Rules() {
    return {316, 9, 0, 0};
}

// Rooms ended so far the way the operators' metrics name (tarnwick_rooms_ended_total).
std::uint64_t Ended(const char* pszHow) {
    return backend::metrics::Registry().Counter("tarnwick_rooms_ended_total", "", {{"how", pszHow}}).Value();
}

TEST(RoomNumberPool, DrawsEveryNumberOnceInNoGuessableOrder) {
    CRoomNumberPool pool(7);
    std::vector<bool> seen(kRange, false);
    std::vector<DWORD> first;
    for (std::size_t i = 0; i < kRange; ++i) {
        const auto number = pool.Draw();
        ASSERT_TRUE(number);
        ASSERT_GE(*number, ROOM_NUMBER_MIN);
        ASSERT_LE(*number, ROOM_NUMBER_MAX);
        ASSERT_FALSE(seen[*number - ROOM_NUMBER_MIN]) << *number;
        seen[*number - ROOM_NUMBER_MIN] = true;
        if (first.size() < 1000) first.push_back(*number);
    }
    EXPECT_FALSE(pool.Draw()) << "every number is taken";
    // Neighbours in time are not neighbours in number.
    std::size_t nAdjacent = 0;
    for (std::size_t i = 1; i < first.size(); ++i)
        nAdjacent += std::abs(static_cast<long>(first[i]) - static_cast<long>(first[i - 1])) <= 1 ? 1 : 0;
    EXPECT_LT(nAdjacent, 5u);

    // A number given back is the only one to draw.
    pool.Give(first[10]);
    pool.Give(first[10]);  // twice changes nothing
    pool.Give(42);         // outside the range
    EXPECT_EQ(pool.FreeCount(), 1u);
    EXPECT_EQ(pool.Draw(), first[10]);
}

TEST(RoomNumberPool, TakeClaimsOneFreeNumber) {
    CRoomNumberPool pool(1);
    EXPECT_TRUE(pool.Take(123456));
    EXPECT_FALSE(pool.Take(123456));
    EXPECT_FALSE(pool.Take(99999));
    for (std::size_t i = 0; i + 1 < kRange; ++i)
        ASSERT_NE(pool.Draw(), 123456u);
    EXPECT_FALSE(pool.Draw());
    pool.Give(123456);
    EXPECT_EQ(pool.Draw(), 123456u);
}

TEST(RoomRegistry, NumbersOfEndedRoomsGoBackAndOnlyTheNewestFinishedAreKept) {
    CRoomRegistry rooms;
    std::vector<DWORD> finished;
    for (DWORD i = 0; i < backend::ROOM_FINISHED_KEPT + 10; ++i) {
        const auto room = rooms.CreateRoom(1, Rules(), 3, 10001 + i, 1);
        ASSERT_TRUE(room);
        ASSERT_TRUE(rooms.EndRoom(room->dwRoomNumber));
        EXPECT_FALSE(rooms.EndRoom(room->dwRoomNumber));
        finished.push_back(room->dwRoomNumber);
    }
    EXPECT_EQ(rooms.LiveRoomCount(), 0u);
    EXPECT_TRUE(rooms.Find(finished.back())->bFinished);
    const auto oldest = rooms.Find(finished.front());
    EXPECT_TRUE(!oldest || oldest->bFinished) << "forgotten, or reopened by a new room";
}

// The same registry for the rooms of one process (alone, or with their rows in a store) and for
// rooms shared through a store, with the store of each kind.
enum class Mode { InProcess, InProcessWithStore, Shared };
struct tagPlace {
    Mode mode;
    testing_store::StoreKind kind;
};

class RoomRegistryModes : public ::testing::TestWithParam<tagPlace> {
protected:
    void SetUp() override {
        if (GetParam().mode == Mode::InProcess) {
            m_pRooms = std::make_unique<CRoomRegistry>();
            return;
        }
        if (GetParam().kind == testing_store::StoreKind::Postgres) REQUIRE_POSTGRES();
        m_pHome = std::make_unique<testing_store::CStoreHome>(GetParam().kind);
        m_pRooms = std::make_unique<CRoomRegistry>(m_pHome->Open(), GetParam().mode == Mode::Shared
                                                                        ? backend::RoomsLive::InTheStore
                                                                        : backend::RoomsLive::InThisProcess);
    }
    void TearDown() override {
        m_pRooms.reset();
        m_pHome.reset();
    }
    std::unique_ptr<testing_store::CStoreHome> m_pHome;
    std::unique_ptr<CRoomRegistry> m_pRooms;
};

TEST_P(RoomRegistryModes, MembersLeaveBotsJoinAndOnlinePlayersAreTheReportedOnes) {
    CRoomRegistry& rooms = *m_pRooms;
    const auto room = rooms.CreateRoom(1, Rules(), 3, 10001, 0);
    ASSERT_TRUE(room);
    const DWORD dwRoom = room->dwRoomNumber;
    EXPECT_EQ(rooms.JoinRoom(dwRoom, 10002), CRoomRegistry::JoinResult::Joined);
    EXPECT_FALSE(rooms.LeaveRoom(dwRoom, 10001)) << "the owner keeps the room";
    EXPECT_FALSE(rooms.LeaveRoom(dwRoom, 10009)) << "not a member";
    EXPECT_EQ(rooms.CountPlayers(1), 2u);
    EXPECT_TRUE(rooms.LeaveRoom(dwRoom, 10002));
    EXPECT_FALSE(rooms.FindRoomOfUser(10002));

    EXPECT_FALSE(rooms.AddBot(dwRoom, 10003)) << "an account is no bot";
    EXPECT_TRUE(rooms.AddBot(dwRoom, backend::BOT_USER_ID_FIRST + 1));
    EXPECT_TRUE(rooms.AddBot(dwRoom, backend::BOT_USER_ID_FIRST + 2));
    EXPECT_FALSE(rooms.AddBot(dwRoom, backend::BOT_USER_ID_FIRST + 3)) << "full";
    EXPECT_EQ(rooms.JoinRoom(dwRoom, 10004), CRoomRegistry::JoinResult::Full);
    EXPECT_EQ(rooms.Find(dwRoom)->Members.size(), 3u);
    EXPECT_EQ(rooms.CountPlayers(1), 1u) << "bots are no players";
    EXPECT_EQ(rooms.LiveRoomsOf(1).size(), 1u);
    EXPECT_TRUE(rooms.LiveRoomsOf(2).empty());

    rooms.ReportOnline(1, 7);
    EXPECT_EQ(rooms.CountPlayers(1), 7u);
    ASSERT_TRUE(rooms.EndRoom(dwRoom));
    EXPECT_FALSE(rooms.LeaveRoom(dwRoom, 10001));
    EXPECT_FALSE(rooms.AddBot(dwRoom, backend::BOT_USER_ID_FIRST + 4));
}

TEST_P(RoomRegistryModes, AnOwnerHoldsOneUnfinishedRoomAndFinishedRoomsFreeTheirMembers) {
    CRoomRegistry& rooms = *m_pRooms;
    const auto first = rooms.CreateRoom(1, Rules(), 3, 10001, 0);
    ASSERT_TRUE(first);
    EXPECT_GE(first->dwRoomNumber, ROOM_NUMBER_MIN);
    EXPECT_LE(first->dwRoomNumber, ROOM_NUMBER_MAX);
    CRoomRegistry::OpenFailure why = CRoomRegistry::OpenFailure::NoNumber;
    EXPECT_FALSE(rooms.CreateRoom(1, Rules(), 3, 10001, 0, &why)) << "one unfinished room per owner";
    EXPECT_EQ(why, CRoomRegistry::OpenFailure::InOtherRoom);
    EXPECT_EQ(rooms.JoinRoom(first->dwRoomNumber, 10002), CRoomRegistry::JoinResult::Joined);
    EXPECT_EQ(rooms.JoinRoom(first->dwRoomNumber, 10002), CRoomRegistry::JoinResult::AlreadyMember);
    const auto second = rooms.CreateRoom(2, Rules(), 4, 10003, 0);
    ASSERT_TRUE(second);
    EXPECT_NE(second->dwRoomNumber, first->dwRoomNumber);
    EXPECT_EQ(rooms.JoinRoom(second->dwRoomNumber, 10002), CRoomRegistry::JoinResult::InOtherRoom);
    EXPECT_EQ(rooms.JoinRoom(999999 == second->dwRoomNumber ? 100000 : 999999, 10004),
              CRoomRegistry::JoinResult::NoSuchRoom);
    EXPECT_EQ(rooms.FindRoomOfUser(10002)->dwRoomNumber, first->dwRoomNumber);
    EXPECT_EQ(rooms.LiveRoomCount(), 2u);

    ASSERT_TRUE(rooms.EndRoom(first->dwRoomNumber));
    EXPECT_EQ(rooms.JoinRoom(first->dwRoomNumber, 10005), CRoomRegistry::JoinResult::Finished);
    EXPECT_FALSE(rooms.FindRoomOfUser(10002));
    EXPECT_TRUE(rooms.CreateRoom(1, Rules(), 3, 10001, 0)) << "free again once the room ended";
    EXPECT_EQ(rooms.LiveRoomCount(), 2u);
}

INSTANTIATE_TEST_SUITE_P(AllModes, RoomRegistryModes,
                         ::testing::Values(tagPlace{Mode::InProcess, testing_store::StoreKind::Sqlite},
                                           tagPlace{Mode::InProcessWithStore, testing_store::StoreKind::Sqlite},
                                           tagPlace{Mode::Shared, testing_store::StoreKind::Sqlite},
                                           tagPlace{Mode::InProcessWithStore, testing_store::StoreKind::Postgres},
                                           tagPlace{Mode::Shared, testing_store::StoreKind::Postgres}),
                         [](const auto& info) {
                             const std::string kind =
                                 info.param.kind == testing_store::StoreKind::Sqlite ? "SQLite" : "PostgreSQL";
                             return info.param.mode == Mode::InProcess            ? std::string("InProcess")
                                    : info.param.mode == Mode::InProcessWithStore ? "InProcessWith" + kind
                                                                                  : "SharedIn" + kind;
                         });

// With a store, a room and its owner's cards are one fact: the cards go as the room is written,
// come back as it ends unplayed, stay with a result once a hand was played, and a registry that
// went away without ending its rooms (a killed process) leaves rows the next one ends the same way.
class RoomCards : public ::testing::TestWithParam<std::tuple<backend::RoomsLive, testing_store::StoreKind>> {
protected:
    void SetUp() override {
        if (std::get<1>(GetParam()) == testing_store::StoreKind::Postgres) REQUIRE_POSTGRES();
        m_pHome = std::make_unique<testing_store::CStoreHome>(std::get<1>(GetParam()));
        m_pStore = Open();
        backend::CAccountStore accounts(m_pStore, 10);
        for (const char16_t* pszName : {u"owner", u"other"}) {
            backend::tagNewAccount account;
            account.strAccounts = pszName;
            backend::tagAccountInfo created;
            ASSERT_EQ(accounts.Create(account, "0123456789ABCDEF0123456789ABCDEF", &created),
                      backend::CAccountStore::CreateResult::Created);
            m_users.push_back(created.dwUserID);
        }
    }
    void TearDown() override {
        m_pStore.reset();
        m_pHome.reset();
    }
    backend::RoomsLive Live() const { return std::get<0>(GetParam()); }
    std::shared_ptr<backend::IServerStore> Open() const { return m_pHome->Open(); }
    DWORD Cards(DWORD dwUserID) const { return m_pStore->FindAccount(dwUserID)->dwRoomCards; }
    std::size_t Results(DWORD dwUserID) const { return m_pStore->RoomHistoryOfUser(dwUserID, 0, 100).size(); }
    backend::tagRoomProgress Played(DWORD dwHands, LONG lOwnerScore) const {
        backend::tagRoomProgress progress;
        progress.dwPlayedCount = dwHands;
        progress.dwUserID = {m_users[0], m_users[1], 0, 0};
        progress.strNickName = {u"东家", u"客人", u"", u""};
        progress.lScore = {lOwnerScore, -lOwnerScore, 0, 0};
        return progress;
    }

    std::unique_ptr<testing_store::CStoreHome> m_pHome;
    std::shared_ptr<backend::IServerStore> m_pStore;
    std::vector<DWORD> m_users;
};

TEST_P(RoomCards, TheCardsGoWithTheRoomAndComeBackUnlessAHandWasPlayed) {
    const DWORD dwOwner = m_users[0];
    CRoomRegistry rooms(m_pStore, Live());
    CRoomRegistry::OpenFailure why = CRoomRegistry::OpenFailure::NoNumber;
    EXPECT_FALSE(rooms.CreateRoom(1, Rules(), 3, dwOwner, 11, &why)) << "more cards than the owner has";
    EXPECT_EQ(why, CRoomRegistry::OpenFailure::NoCards);
    EXPECT_FALSE(rooms.FindRoomOfUser(dwOwner));
    EXPECT_EQ(Cards(dwOwner), 10u);

    const std::uint64_t qwUnplayed = Ended("unplayed"), qwDissolved = Ended("dissolved"),
                        qwCompleted = Ended("completed");
    // Unplayed: the cards come back with the end.
    auto room = rooms.CreateRoom(1, Rules(), 3, dwOwner, 2);
    ASSERT_TRUE(room);
    EXPECT_EQ(Cards(dwOwner), 8u);
    EXPECT_EQ(rooms.EndRoom(room->dwRoomNumber)->Progress.dwPlayedCount, 0u);
    EXPECT_EQ(Cards(dwOwner), 10u);
    EXPECT_FALSE(rooms.EndRoom(room->dwRoomNumber)) << "ended once";
    EXPECT_EQ(Cards(dwOwner), 10u);

    // Played: the recorded scores are its result, and the cards stay spent.
    room = rooms.CreateRoom(1, Rules(), 3, dwOwner, 2);
    ASSERT_TRUE(room);
    ASSERT_EQ(rooms.JoinRoom(room->dwRoomNumber, m_users[1]), CRoomRegistry::JoinResult::Joined);
    EXPECT_TRUE(rooms.RecordProgress(room->dwRoomNumber, Played(1, 12)));
    EXPECT_EQ(rooms.EndRoom(room->dwRoomNumber)->Progress, Played(1, 12));
    EXPECT_EQ(Cards(dwOwner), 8u);
    const auto history = m_pStore->RoomHistoryOfUser(m_users[1], 0, 10);
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].dwRoomNumber, room->dwRoomNumber);
    EXPECT_EQ(history[0].strNickName[0], u"东家");
    EXPECT_EQ(history[0].lScore[1], -12);
    EXPECT_FALSE(rooms.RecordProgress(room->dwRoomNumber, Played(2, 1))) << "no progress once ended";

    // Every hand of its rules played; each end counted once, by how it ended.
    room = rooms.CreateRoom(1, Rules(), 3, dwOwner, 1);
    ASSERT_TRUE(room);
    const backend::tagRoomProgress all = Played(9, 30);
    EXPECT_TRUE(rooms.EndRoom(room->dwRoomNumber, &all));
    EXPECT_EQ(Ended("unplayed"), qwUnplayed + 1);
    EXPECT_EQ(Ended("dissolved"), qwDissolved + 1);
    EXPECT_EQ(Ended("completed"), qwCompleted + 1);
}

TEST_P(RoomCards, RoomsLeftByARegistryThatWentAwayEndWithTheirCardBackOrTheirResult) {
    const DWORD dwOwner = m_users[0], dwOther = m_users[1];
    DWORD dwUnplayed = 0, dwPlayed = 0;
    {
        CRoomRegistry killed(Open(), Live());
        dwUnplayed = killed.CreateRoom(1, Rules(), 3, dwOwner, 1)->dwRoomNumber;
        dwPlayed = killed.CreateRoom(2, Rules(), 3, dwOther, 2)->dwRoomNumber;
        ASSERT_TRUE(killed.RecordProgress(dwPlayed, Played(3, -7)));
    }
    EXPECT_EQ(Cards(dwOwner), 9u);
    EXPECT_EQ(Cards(dwOther), 8u);

    CRoomRegistry next(m_pStore, Live());
    const std::uint64_t qwGone = Ended("server-gone");
    // Server 1's rooms first: the other stays as it is.
    auto ended = next.EndRoomsLeftInStore([](const backend::tagRoomInfo& room) { return room.wServerID == 1; });
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0].dwRoomNumber, dwUnplayed);
    EXPECT_EQ(Cards(dwOwner), 10u);
    EXPECT_EQ(Cards(dwOther), 8u);
    EXPECT_EQ(Results(dwOther), 0u);
    ended = next.EndRoomsLeftInStore([](const backend::tagRoomInfo&) { return true; });
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0].dwRoomNumber, dwPlayed);
    EXPECT_EQ(Cards(dwOther), 8u);
    EXPECT_EQ(Results(dwOther), 1u);
    EXPECT_EQ(Results(dwOwner), 1u) << "the owner of the unplayed room played in the other";
    EXPECT_TRUE(next.EndRoomsLeftInStore([](const backend::tagRoomInfo&) { return true; }).empty());
    EXPECT_EQ(Ended("server-gone"), qwGone + 2);
    EXPECT_FALSE(next.FindRoomOfUser(dwOther));
    // Their players are free to open rooms again. A room this process plays is not left over; in
    // the store, where the rooms are every process's, the predicate alone says which are.
    EXPECT_TRUE(next.CreateRoom(1, Rules(), 3, dwOther, 1));
    if (Live() == backend::RoomsLive::InThisProcess) {
        EXPECT_TRUE(next.EndRoomsLeftInStore([](const backend::tagRoomInfo&) { return true; }).empty());
    }
}

// The operators' tool ends rooms in the store while the process that plays them runs: a room ends
// once whoever comes second (its card comes back once, or stays spent as the operator says), the
// end is audited in its own transaction, and the process hears of it through TakeNoteOfEnd.
TEST_P(RoomCards, AnOperatorEndsARoomInTheStoreOnceWhileItsProcessPlaysIt) {
    const DWORD dwOwner = m_users[0], dwGuest = m_users[1];
    CRoomRegistry rooms(m_pStore, Live());
    CRoomRegistry tool(Open());  // the tool's: the rooms as the store has them
    std::vector<DWORD> heard;
    const int nListener =
        rooms.ListenForEnds([&](const backend::tagRoomInfo& room) { heard.push_back(room.dwRoomNumber); });
    const auto byAlice = [](std::optional<bool> bCardBack) {
        CRoomRegistry::tagOperatorEnd how;
        how.bCardBack = bCardBack;
        how.audit = [](const backend::tagRoomInfo& room, bool bBack) {
            backend::tagAuditEntry entry;
            entry.strOperator = u"alice";
            entry.strAction = backend::AUDIT_ROOM_END;
            entry.dwRoomNumber = room.dwRoomNumber;
            entry.dwUserID = room.dwOwnerID;
            entry.strDetail = bBack ? u"card back" : u"card kept";
            return entry;
        };
        return how;
    };

    // The members show in the room's row, whichever process keeps the room.
    const auto room = rooms.CreateRoom(1, Rules(), 3, dwOwner, 2);
    ASSERT_TRUE(room);
    ASSERT_EQ(rooms.JoinRoom(room->dwRoomNumber, dwGuest), CRoomRegistry::JoinResult::Joined);
    EXPECT_EQ(m_pStore->FindRoom(room->dwRoomNumber)->Members, (std::vector<DWORD>{dwOwner, dwGuest}));
    EXPECT_EQ(m_pStore->FindRoomOfPlayer(dwGuest)->dwRoomNumber, room->dwRoomNumber);

    // The tool ends it, and the process ends it too before it hears of it: the card comes back once,
    // and the end is counted once, as the operator's.
    const std::uint64_t qwByOperator = Ended("operator"), qwUnplayed = Ended("unplayed");
    ASSERT_TRUE(tool.EndRoomByOperator(room->dwRoomNumber, byAlice(std::nullopt)));
    EXPECT_EQ(Cards(dwOwner), 10u);
    EXPECT_FALSE(rooms.EndRoom(room->dwRoomNumber)) << "the operator ended it first";
    EXPECT_EQ(Ended("operator"), qwByOperator + 1);
    EXPECT_EQ(Ended("unplayed"), qwUnplayed);
    EXPECT_EQ(Cards(dwOwner), 10u) << "the card came back twice";
    EXPECT_FALSE(rooms.FindRoomOfUser(dwGuest));
    EXPECT_FALSE(tool.EndRoomByOperator(room->dwRoomNumber, byAlice(std::nullopt))) << "not live any more";

    // A room that played gets its card back only when the operator says so; it keeps its result.
    const auto played = rooms.CreateRoom(1, Rules(), 3, dwOwner, 2);
    ASSERT_TRUE(played);
    ASSERT_TRUE(rooms.RecordProgress(played->dwRoomNumber, Played(2, 5)));
    ASSERT_TRUE(tool.EndRoomByOperator(played->dwRoomNumber, byAlice(true)));
    EXPECT_EQ(Cards(dwOwner), 10u);
    EXPECT_EQ(Results(dwOwner), 1u);
    // The process hears of it: the room is over there too, and its listeners are told.
    EXPECT_TRUE(heard.empty());
    const auto noted = rooms.TakeNoteOfEnd(played->dwRoomNumber);
    ASSERT_TRUE(noted);
    EXPECT_EQ(noted->dwRoomNumber, played->dwRoomNumber);
    EXPECT_EQ(heard, std::vector<DWORD>{played->dwRoomNumber});
    EXPECT_FALSE(rooms.FindRoomOfUser(dwOwner));
    EXPECT_FALSE(rooms.EndRoom(played->dwRoomNumber));
    EXPECT_EQ(Cards(dwOwner), 10u);
    EXPECT_EQ(Results(dwOwner), 1u);

    // One that did not play keeps the card spent when the operator says so, and leaves no result.
    const auto kept = rooms.CreateRoom(1, Rules(), 3, dwOwner, 1);
    ASSERT_TRUE(kept);
    ASSERT_TRUE(tool.EndRoomByOperator(kept->dwRoomNumber, byAlice(false)));
    EXPECT_EQ(Cards(dwOwner), 9u);
    EXPECT_EQ(Results(dwOwner), 1u);
    rooms.Forget(nListener);
    EXPECT_TRUE(rooms.TakeNoteOfEnd(kept->dwRoomNumber));
    EXPECT_EQ(heard.size(), 1u) << "a listener that was forgotten heard of an end";
    EXPECT_FALSE(rooms.TakeNoteOfEnd(999999)) << "no such room";

    // The audit holds each end, newest first.
    const auto trail = m_pStore->AuditTrail(0, 0, 10);
    ASSERT_EQ(trail.size(), 3u);
    EXPECT_EQ(trail[0].dwRoomNumber, kept->dwRoomNumber);
    EXPECT_EQ(trail[0].strDetail, u"card kept");
    EXPECT_EQ(trail[1].strDetail, u"card back");
    EXPECT_EQ(trail[2].dwRoomNumber, room->dwRoomNumber);
    EXPECT_EQ(trail[2].strOperator, u"alice");
    EXPECT_GT(trail[0].qwAuditID, trail[1].qwAuditID);
    EXPECT_EQ(m_pStore->AuditTrail(0, played->dwRoomNumber, 10).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(BothPlaces, RoomCards, TW_BOTH_PLACES_AND_STORES, testing_store::PlaceAndKindName);

// Two registries on one store stand for the log-on server and a game server of another process:
// each sees what the other changed, rooms opened at once on both get their own numbers, and a
// player who opens a room on both at once gets one room and pays once.
class SharedRooms : public ::testing::TestWithParam<testing_store::StoreKind> {
protected:
    void SetUp() override {
        if (GetParam() == testing_store::StoreKind::Postgres) REQUIRE_POSTGRES();
        m_pHome = std::make_unique<testing_store::CStoreHome>(GetParam());
    }
    std::unique_ptr<testing_store::CStoreHome> m_pHome;
};

TEST_P(SharedRooms, TwoProcessesSeeTheSameRoomsAndDrawDistinctNumbers) {
    CRoomRegistry logon(m_pHome->Open());
    CRoomRegistry game(m_pHome->Open());
    const auto room = logon.CreateRoom(1, Rules(), 3, 10001, 0);
    ASSERT_TRUE(room);
    ASSERT_TRUE(game.Find(room->dwRoomNumber));
    EXPECT_EQ(game.Find(room->dwRoomNumber)->dwOwnerID, 10001u);
    EXPECT_EQ(logon.JoinRoom(room->dwRoomNumber, 10002), CRoomRegistry::JoinResult::Joined);
    EXPECT_TRUE(game.AddBot(room->dwRoomNumber, backend::BOT_USER_ID_FIRST));
    EXPECT_EQ(logon.Find(room->dwRoomNumber)->Members.size(), 3u);
    EXPECT_EQ(game.FindRoomOfUser(10002)->dwRoomNumber, room->dwRoomNumber);
    EXPECT_FALSE(game.FindRoomOfUser(backend::BOT_USER_ID_FIRST)) << "a bot is no player";
    EXPECT_EQ(logon.CountPlayers(1), 2u) << "the players of its rooms while it reported none";
    game.ReportOnline(1, 5);
    EXPECT_EQ(logon.CountPlayers(1), 5u);
    ASSERT_TRUE(game.EndRoom(room->dwRoomNumber));
    EXPECT_TRUE(logon.Find(room->dwRoomNumber)->bFinished);
    EXPECT_FALSE(logon.FindRoomOfUser(10001));
    EXPECT_FALSE(game.EndRoom(room->dwRoomNumber)) << "ended once";

    std::vector<DWORD> numbers[2];
    auto open = [&](CRoomRegistry& rooms, int nSide) {
        for (DWORD i = 0; i < 100; ++i) {
            const auto opened = rooms.CreateRoom(1 + nSide, Rules(), 3, 20000 + nSide * 1000 + i, 0);
            ASSERT_TRUE(opened);
            numbers[nSide].push_back(opened->dwRoomNumber);
        }
    };
    std::thread a([&] { open(logon, 0); });
    std::thread b([&] { open(game, 1); });
    a.join();
    b.join();
    std::vector<DWORD> all = numbers[0];
    all.insert(all.end(), numbers[1].begin(), numbers[1].end());
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end()) << "a number handed out twice";
    EXPECT_EQ(game.LiveRoomCount(), 200u);
    EXPECT_EQ(logon.LiveRoomCounts(), (std::map<WORD, std::size_t>{{1, 100}, {2, 100}}));
    EXPECT_EQ(logon.LiveRoomsOf(2).size(), 100u);
}

TEST_P(SharedRooms, APlayerOpeningRoomsOnTwoProcessesAtOnceGetsOneAndPaysOnce) {
    const auto store = m_pHome->Open();
    backend::CAccountStore accounts(store, 10);
    std::vector<DWORD> players;
    for (int i = 0; i < 8; ++i) {
        backend::tagNewAccount account;
        account.strAccounts = u"racer" + std::u16string(1, static_cast<char16_t>(u'a' + i));
        backend::tagAccountInfo created;
        ASSERT_EQ(accounts.Create(account, "0123456789ABCDEF0123456789ABCDEF", &created),
                  backend::CAccountStore::CreateResult::Created);
        players.push_back(created.dwUserID);
    }
    CRoomRegistry first(m_pHome->Open()), second(m_pHome->Open());
    std::atomic<int> nOpened{0};
    std::atomic<int> nErrors{0};
    auto race = [&](CRoomRegistry& rooms) {
        for (DWORD dwPlayer : players) {
            try {
                if (rooms.CreateRoom(1, Rules(), 3, dwPlayer, 2)) ++nOpened;
            } catch (const backend::CStoreError&) {
                ++nErrors;
            }
        }
    };
    std::thread a([&] { race(first); });
    std::thread b([&] { race(second); });
    a.join();
    b.join();
    EXPECT_EQ(nErrors.load(), 0);
    EXPECT_EQ(nOpened.load(), 8);
    for (DWORD dwPlayer : players) {
        EXPECT_EQ(store->FindAccount(dwPlayer)->dwRoomCards, 8u) << dwPlayer;
        EXPECT_TRUE(first.FindRoomOfUser(dwPlayer));
    }
    EXPECT_EQ(first.LiveRoomCount(), 8u);
}

INSTANTIATE_TEST_SUITE_P(BothKinds, SharedRooms, TW_BOTH_STORES, testing_store::KindName);

TEST(AttemptLimiter, ABurstThenOneAttemptPerRefillPerKey) {
    CAttemptLimiter limiter(3, 1000);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(limiter.TryAttempt(1, 5000));
    EXPECT_FALSE(limiter.TryAttempt(1, 5000));
    EXPECT_TRUE(limiter.TryAttempt(2, 5000)) << "keys are separate";
    EXPECT_FALSE(limiter.TryAttempt(1, 5999));
    EXPECT_TRUE(limiter.TryAttempt(1, 6000));
    EXPECT_FALSE(limiter.TryAttempt(1, 6500));
    // A long pause refills up to the burst, never past it.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(limiter.TryAttempt(1, 60'000));
    EXPECT_FALSE(limiter.TryAttempt(1, 60'000));
    limiter.Forget(1);
    EXPECT_TRUE(limiter.TryAttempt(1, 60'000));
}

}  // namespace
