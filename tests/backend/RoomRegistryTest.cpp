// The room registry without a network: the number pool, room membership, bots as members, online
// reports, finished rooms, and the attempt limiter that guards joins.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include <unistd.h>

#include "backend/logon/AttemptLimiter.h"
#include "backend/logon/RoomRegistry.h"
#include "backend/store/SqliteStore.h"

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
        ASSERT_TRUE(rooms.MarkFinished(room->dwRoomNumber));
        EXPECT_FALSE(rooms.MarkFinished(room->dwRoomNumber));
        finished.push_back(room->dwRoomNumber);
    }
    EXPECT_EQ(rooms.LiveRoomCount(), 0u);
    EXPECT_TRUE(rooms.Find(finished.back())->bFinished);
    const auto oldest = rooms.Find(finished.front());
    EXPECT_TRUE(!oldest || oldest->bFinished) << "forgotten, or reopened by a new room";
}

// The same registry for the rooms of one process and for rooms shared through a store file.
class RoomRegistryModes : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        if (!GetParam()) {
            m_pRooms = std::make_unique<CRoomRegistry>();
            return;
        }
        m_strDir = TempDir();
        m_pRooms = std::make_unique<CRoomRegistry>(OpenStore());
    }
    void TearDown() override {
        m_pRooms.reset();
        if (!m_strDir.empty()) std::filesystem::remove_all(m_strDir);
    }
    std::shared_ptr<backend::IServerStore> OpenStore() const {
        return backend::CSqliteStore::Open(m_strDir + "/" + backend::CSqliteStore::kFileName);
    }
    static std::string TempDir() {
        std::string strTemplate = (std::filesystem::temp_directory_path() / "tarnwick-rooms-XXXXXX").string();
        return ::mkdtemp(strTemplate.data()) != nullptr ? strTemplate : std::string();
    }
    std::string m_strDir;
    std::unique_ptr<CRoomRegistry> m_pRooms;
};

TEST_P(RoomRegistryModes, MembersLeaveBotsJoinAndOnlinePlayersAreTheReportedOnes) {
    CRoomRegistry& rooms = *m_pRooms;
    const auto room = rooms.CreateRoom(1, Rules(), 3, 10001, 1);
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
    ASSERT_TRUE(rooms.MarkFinished(dwRoom));
    EXPECT_FALSE(rooms.LeaveRoom(dwRoom, 10001));
    EXPECT_FALSE(rooms.AddBot(dwRoom, backend::BOT_USER_ID_FIRST + 4));
}

TEST_P(RoomRegistryModes, AnOwnerHoldsOneUnfinishedRoomAndFinishedRoomsFreeTheirMembers) {
    CRoomRegistry& rooms = *m_pRooms;
    const auto first = rooms.CreateRoom(1, Rules(), 3, 10001, 1);
    ASSERT_TRUE(first);
    EXPECT_GE(first->dwRoomNumber, ROOM_NUMBER_MIN);
    EXPECT_LE(first->dwRoomNumber, ROOM_NUMBER_MAX);
    EXPECT_FALSE(rooms.CreateRoom(1, Rules(), 3, 10001, 1)) << "one unfinished room per owner";
    EXPECT_EQ(rooms.JoinRoom(first->dwRoomNumber, 10002), CRoomRegistry::JoinResult::Joined);
    EXPECT_EQ(rooms.JoinRoom(first->dwRoomNumber, 10002), CRoomRegistry::JoinResult::AlreadyMember);
    const auto second = rooms.CreateRoom(2, Rules(), 4, 10003, 2);
    ASSERT_TRUE(second);
    EXPECT_NE(second->dwRoomNumber, first->dwRoomNumber);
    EXPECT_EQ(rooms.JoinRoom(second->dwRoomNumber, 10002), CRoomRegistry::JoinResult::InOtherRoom);
    EXPECT_EQ(rooms.JoinRoom(999999 == second->dwRoomNumber ? 100000 : 999999, 10004),
              CRoomRegistry::JoinResult::NoSuchRoom);
    EXPECT_EQ(rooms.FindRoomOfUser(10002)->dwRoomNumber, first->dwRoomNumber);
    EXPECT_EQ(rooms.LiveRoomCount(), 2u);

    ASSERT_TRUE(rooms.MarkFinished(first->dwRoomNumber));
    EXPECT_EQ(rooms.JoinRoom(first->dwRoomNumber, 10005), CRoomRegistry::JoinResult::Finished);
    EXPECT_FALSE(rooms.FindRoomOfUser(10002));
    EXPECT_TRUE(rooms.CreateRoom(1, Rules(), 3, 10001, 1)) << "free again once the room ended";
    EXPECT_EQ(rooms.LiveRoomCount(), 2u);
}

INSTANTIATE_TEST_SUITE_P(InProcessAndShared, RoomRegistryModes, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Shared" : "InProcess"; });

// Two registries on one store file stand for the log-on server and a game server of another
// process: each sees what the other changed, and rooms opened at once on both get their own numbers.
TEST(SharedRooms, TwoProcessesSeeTheSameRoomsAndDrawDistinctNumbers) {
    std::string strDir = (std::filesystem::temp_directory_path() / "tarnwick-shared-XXXXXX").string();
    ASSERT_NE(::mkdtemp(strDir.data()), nullptr);
    const std::string strFile = strDir + "/" + backend::CSqliteStore::kFileName;
    {
        CRoomRegistry logon(backend::CSqliteStore::Open(strFile));
        CRoomRegistry game(backend::CSqliteStore::Open(strFile));
        const auto room = logon.CreateRoom(1, Rules(), 3, 10001, 1);
        ASSERT_TRUE(room);
        ASSERT_TRUE(game.Find(room->dwRoomNumber));
        EXPECT_EQ(game.Find(room->dwRoomNumber)->dwOwnerID, 10001u);
        EXPECT_EQ(logon.JoinRoom(room->dwRoomNumber, 10002), CRoomRegistry::JoinResult::Joined);
        EXPECT_TRUE(game.AddBot(room->dwRoomNumber, backend::BOT_USER_ID_FIRST));
        EXPECT_EQ(logon.Find(room->dwRoomNumber)->Members.size(), 3u);
        game.ReportOnline(1, 2);
        EXPECT_EQ(logon.CountPlayers(1), 2u);
        ASSERT_TRUE(game.MarkFinished(room->dwRoomNumber));
        EXPECT_TRUE(logon.Find(room->dwRoomNumber)->bFinished);
        EXPECT_FALSE(logon.FindRoomOfUser(10001));

        std::vector<DWORD> numbers[2];
        auto open = [&](CRoomRegistry& rooms, int nSide) {
            for (DWORD i = 0; i < 100; ++i) {
                const auto opened = rooms.CreateRoom(1, Rules(), 3, 20000 + nSide * 1000 + i, 1);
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
    }
    std::filesystem::remove_all(strDir);
}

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
