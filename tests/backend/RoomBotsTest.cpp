// Bots for empty chairs, over loopback TCP: they come after the wait, leave members' places alone,
// are users of the room like players, see what a client at their chair sees, and act through the
// table's own calls after the think time.
#include <mutex>
#include <sstream>

#include "RoomFixture.h"
#include "backend/metrics/Metrics.h"

namespace rooms_test {
namespace {

// What the bots of a test were shown, and a strategy that can be told to act.
struct BotLog {
    std::mutex mutex;
    std::vector<std::pair<WORD, WORD>> seen;  // (main, sub) in order
    std::size_t nSeatBytes = 0;
};

class ProbeBot : public backend::CDefaultBotStrategy {
public:
    explicit ProbeBot(BotLog& log) : m_log(log) {}
    void OnTableMessage(WORD wMain, WORD wSub, std::span<const BYTE> data, backend::IBotSeat& seat) override {
        {
            std::lock_guard lock(m_log.mutex);
            m_log.seen.emplace_back(wMain, wSub);
            if (wMain == GF_GAME && wSub == backend::SUB_S_USER_INFO) m_log.nSeatBytes = data.size();
        }
        // At its first scene a bot asks the table for timer 7 (HandTable's game command 6).
        if (wMain == GF_FRAME && wSub == SUB_GF_GAME_SCENE && !m_bAsked) {
            m_bAsked = true;
            const BYTE cbTens = 1;
            seat.SendGameMessage(6, std::span<const BYTE>(&cbTens, 1));
        }
        CDefaultBotStrategy::OnTableMessage(wMain, wSub, data, seat);
    }

private:
    BotLog& m_log;
    bool m_bAsked = false;
};

// The bots' decisions timed so far, of every kind, as a scrape reads them.
double BotDecisionsTimed() {
    std::istringstream lines(backend::metrics::Registry().Exposition());
    double dCount = 0;
    for (std::string line; std::getline(lines, line);)
        if (line.starts_with("tarnwick_bot_decision_milliseconds_count{")) dCount += std::stod(line.substr(line.rfind(' ')));
    return dCount;
}

class RoomBotsTest : public RoomFixture {
protected:
    void StartWithBots(DWORD dwWaitMs, DWORD dwThinkMs = 0) {
        StartGame({.bBots = true, .dwBotWaitMs = dwWaitMs, .dwBotThinkMs = dwThinkMs}, HandTables(),
                  [this](const backend::tagRoomInfo&, WORD) { return std::make_unique<ProbeBot>(m_bots); });
    }
    // The users who enter the client's table, read until the given number have come.
    static std::vector<tagUserInfo> Entering(GameClient& client, std::size_t nCount) {
        std::vector<tagUserInfo> users;
        while (users.size() < nCount) {
            const Bytes data = client.Expect(GR_USER, SUB_GR_USER_ENTER);
            const auto enter = ParseUserEnter(data.data(), static_cast<WORD>(data.size()));
            if (!enter) break;
            users.push_back(enter->UserInfo);
        }
        return users;
    }
    BotLog m_bots;
};

TEST_F(RoomBotsTest, BotsTakeTheEmptyChairsAndPlayThroughTheTable) {
    const double dDecisionsBefore = BotDecisionsTimed();
    StartWithBots(0);
    const DWORD dwRoom = OpenRoom(m_alice);
    auto alice = Seated(m_alice, dwRoom);
    const auto bots = Entering(*alice, 2);
    ASSERT_EQ(bots.size(), 2u);
    for (const tagUserInfo& bot : bots) {
        EXPECT_TRUE(backend::IsBotUserID(bot.dwUserID));
        EXPECT_NE(bot.dwGameID, 0u);
        EXPECT_FALSE(std::u16string(bot.szNickName).empty());
        EXPECT_EQ(bot.lScore, 0);
        EXPECT_NE(bot.wChairID, 0);
    }
    EXPECT_NE(std::u16string(bots[0].szNickName), std::u16string(bots[1].szNickName));
    const auto room = m_logon->Rooms().Find(dwRoom);
    ASSERT_TRUE(room);
    EXPECT_EQ(room->Members.size(), 3u) << "bots are members of the room";
    EXPECT_EQ(m_logon->Rooms().CountPlayers(m_game->GetServerID()), 1u) << "and no online players";

    // Each bot's view came up (game option), got the table's scene and answered ready; its
    // table-timer request went through the handler like a client's game command. Each answer it
    // decided was timed.
    for (const tagUserInfo& bot : bots)
        alice->ExpectStatus(bot.dwUserID, US_READY);
    EXPECT_GE(BotDecisionsTimed() - dDecisionsBefore, 2.0);
    EXPECT_EQ(alice->Expect(GF_GAME, 107), Bytes{7});
    {
        std::lock_guard lock(m_bots.mutex);
        const auto at = [&](WORD wMain, WORD wSub) {
            return std::find(m_bots.seen.begin(), m_bots.seen.end(), std::make_pair(wMain, wSub)) - m_bots.seen.begin();
        };
        EXPECT_LT(at(GF_FRAME, SUB_GF_GAME_STATUS), at(GF_FRAME, SUB_GF_GAME_SCENE));
        EXPECT_LT(at(GF_FRAME, SUB_GF_GAME_SCENE), static_cast<long>(m_bots.seen.size()));
        EXPECT_EQ(m_bots.nSeatBytes, 3 * backend::ROOM_LEAVE_DATA_SIZE);
    }

    // The player's ready completes the table: the hand starts for all three.
    alice->Raw().Send(GF_FRAME, SUB_GF_USER_READY);
    alice->ExpectStatus(m_alice.dwUserID, US_PLAYING);
    alice->SendGameOption();
    const Bytes seats = alice->Expect(GF_GAME, backend::SUB_S_USER_INFO);
    ASSERT_EQ(seats.size(), 3 * backend::ROOM_LEAVE_DATA_SIZE);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(seats[i * backend::ROOM_LEAVE_DATA_SIZE], 1) << "chair " << i;
    EXPECT_EQ(alice->Expect(GF_FRAME, SUB_GF_GAME_STATUS), (Bytes{backend::GAME_STATUS_PLAY, 0}));
}

TEST_F(RoomBotsTest, NoBotComesBeforeTheWaitAndMembersKeepTheirPlaces) {
    StartWithBots(60'000);
    const DWORD dwRoom = OpenRoom(m_alice);
    auto alice = Seated(m_alice, dwRoom);
    EXPECT_TRUE(alice->NoneOf(GR_USER, SUB_GR_USER_ENTER, 300ms));

    StartWithBots(0);
    const DWORD dwSecond = OpenRoom(m_bob);
    ASSERT_EQ(JoinAtPlaza(m_carol, dwSecond), backend::SUB_MB_JOIN_ROOM);  // on the way, not here yet
    auto bob = Seated(m_bob, dwSecond);
    const auto bots = Entering(*bob, 1);
    ASSERT_EQ(bots.size(), 1u);
    EXPECT_TRUE(backend::IsBotUserID(bots[0].dwUserID));
    EXPECT_TRUE(bob->NoneOf(GR_USER, SUB_GR_USER_ENTER, 200ms)) << "carol's place stays hers";
    auto carol = Seated(m_carol, dwSecond);
}

TEST_F(RoomBotsTest, BotsAnswerAfterTheThinkTimeAndLeaveWithTheRoom) {
    StartWithBots(0, 300);
    const DWORD dwRoom = OpenRoom(m_alice);
    auto alice = Seated(m_alice, dwRoom);
    const auto bots = Entering(*alice, 2);
    ASSERT_EQ(bots.size(), 2u);
    // Game option, then ready: two think times (600 ms) after its seat, a bot is ready.
    const auto start = std::chrono::steady_clock::now();
    alice->ExpectStatus(bots[0].dwUserID, US_READY);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);

    alice->Raw().Send(GF_GAME, 4);
    alice->ExpectStatus(m_alice.dwUserID, US_FREE);
    EXPECT_TRUE(RoomFinished(dwRoom));
    EXPECT_EQ(Cards(m_alice), 10u);
}

TEST_F(RoomBotsTest, ARoomLeftToBotsBeforeItsFirstHandEndsAfterTheUnplayedTime) {
    StartGame({.bBots = true, .dwUnplayedRoomMs = 200}, HandTables());
    const DWORD dwRoom = OpenRoom(m_alice);
    auto alice = Seated(m_alice, dwRoom);
    ASSERT_EQ(Entering(*alice, 2).size(), 2u);
    alice.reset();
    EXPECT_TRUE(Eventually([&] { return RoomFinished(dwRoom); }));
    EXPECT_EQ(Cards(m_alice), 10u);
}

}  // namespace
}  // namespace rooms_test
