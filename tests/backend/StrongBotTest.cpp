// The bots' levels and the strong bots: what a chair has seen (only what its table view shows), the
// fast split a win needs, the decisions on a snapshot, fairness (the same records with the bytes the
// view hides changed give the same decisions), and short seeded arena runs of both games that show
// the strong bot ahead of the normal ones and tables of strong bots drawing less.
#include <gtest/gtest.h>

#include <random>

#include "backend/game/paohuzi/PaoHuZiStrongBot.h"
#include "backend/game/penghuzi/PengHuZiStrongBot.h"
#include "backend/logon/LogonSettings.h"
#include "fuzz/BotTable.h"
#include "kernel/LvLog.h"
#include "tests/backend/CardText.h"
#include "tools/arena/Arena.h"

namespace {

using namespace backend;
using namespace card_text;
using wordcard::tagSeatView;
using wordcard::MAX_INDEX;

template <class T>
std::vector<BYTE> Bytes(const T& record) {
    const auto span = RecordBytes(record);
    return {span.begin(), span.end()};
}

class QuietLog : public ::testing::Test {
protected:
    void SetUp() override { m_previous = lvlog::SetLineHook([](std::string_view) { return false; }); }
    void TearDown() override { lvlog::SetLineHook(m_previous); }
    lvlog::LineHook m_previous;
};

TEST(BotLevels, NamesAndStrategiesOfEachLevel) {
    for (BotLevel level : {BotLevel::Easy, BotLevel::Normal, BotLevel::Strong})
        EXPECT_EQ(ParseBotLevel(BotLevelName(level)), level);
    EXPECT_FALSE(ParseBotLevel("hard"));
    tagRoomInfo room;
    EXPECT_TRUE(dynamic_cast<paohuzi::CPaoHuZiStrongBot*>(BotStrategyFactoryOfKind(KIND_PAOHUZI, BotLevel::Strong)(room, 0).get()));
    EXPECT_TRUE(dynamic_cast<paohuzi::CPaoHuZiBot*>(BotStrategyFactoryOfKind(KIND_PAOHUZI)(room, 0).get()))
        << "normal stays the kind's own bot";
    EXPECT_TRUE(dynamic_cast<penghuzi::CPengHuZiEasyBot*>(BotStrategyFactoryOfKind(KIND_PENGHUZI, BotLevel::Easy)(room, 0).get()));
}

TEST(WordCardPlanner, BestSplitOfAHand) {
    struct Case {
        const char* hand;
        bool bKanStays;
        int nHuXi;  // -1: no split
    };
    const Case cases[] = {
        {"s1 s2 s3", false, 3},
        {"b2 b7 b10 s4 s5 s6", false, 6},
        {"s5 s5 b5 s7 s7", false, 0},   // a mixed triple and a pair
        {"s5 s5 s5 s6 s7 s8", true, 3},  // the kan stays whole
        {"s5 s5 s5 s6 s7", true, -1},    // it may not lend a card to a run
        {"s5 s5 s5 s6 s7", false, 0},    // where kans break, 5-6-7 and a pair of 5s
        {"s1 s2", false, -1},
    };
    for (const Case& c : cases) {
        BYTE hand[MAX_INDEX];
        Hold(hand, c.hand);
        EXPECT_EQ(wordcard::BestSplitHuXi(hand, c.bKanStays), c.nHuXi) << c.hand;
    }
}

// A PaoHuZi chair 0 that was dealt the cards and has seen nothing else.
tagSeatView Dealt(const std::string& hand) {
    wordcard::CSeatSeen<paohuzi::PaoHuZiGame> seen(0);
    NS_PaoHuZ::CMD_S_GameStart start{};
    start.wBankerUser = 1;
    const std::vector<BYTE> cards = Cards(hand);
    std::copy(cards.begin(), cards.end(), start.cbCardData);
    seen.OnRecord(GF_GAME, wordcard::GAME_START, Bytes(start));
    return seen.View();
}

TEST(SeatSeen, KnowsWhatTheTableShowsAndNothingItHides) {
    wordcard::CSeatSeen<paohuzi::PaoHuZiGame> seen(0);
    NS_PaoHuZ::CMD_S_GameStart start{};
    start.wBankerUser = 1;
    const std::vector<BYTE> cards = Cards("s1 s1 s2 s3 s4 s5 s6 s7 s8 s9 b1 b2 b3 b4 b5 b6 b7 b8 b9 b10");
    std::copy(cards.begin(), cards.end(), start.cbCardData);
    seen.OnRecord(GF_GAME, wordcard::GAME_START, Bytes(start));
    const auto at = [&](const char* card) { return seen.View().cbSeen[zipai::IndexOfCard(Card(card))]; };
    EXPECT_EQ(at("s1"), 2);
    EXPECT_EQ(seen.View().cbLeft, 80 - 61);

    // Chair 1 turns up a card unseen (into its own wei): its byte travels, the chair does not see it.
    seen.OnRecord(GF_GAME, wordcard::SEND_CARD, Bytes(NS_PaoHuZ::CMD_S_SendCard{Card("s10"), 1, 0}));
    seen.OnRecord(GF_GAME, wordcard::USER_WEI_CARD, Bytes(NS_PaoHuZ::CMD_S_UserWeiCard{1, Card("s10")}));
    EXPECT_EQ(at("s10"), 0);
    EXPECT_TRUE(seen.View().Weaves[1][0].bFaceDown);
    // Chair 2 throws a small 1, chair 1 pengs it: the thrown card and the two from the hand are seen.
    seen.OnRecord(GF_GAME, wordcard::OUT_CARD, Bytes(NS_PaoHuZ::CMD_S_OutCard{2, Card("b5")}));
    EXPECT_EQ(at("b5"), 2);
    seen.OnRecord(GF_GAME, wordcard::USER_PENG_CARD, Bytes(NS_PaoHuZ::CMD_S_UserWeiCard{1, Card("b5")}));
    EXPECT_EQ(at("b5"), 4);
    EXPECT_EQ(seen.View().nShownHuXi[1], 3 + 3) << "the seat shows a wei's hu-xi, face down or not";
    // The small 10 turned up by chair 2 grows chair 1's wei into a pao: all four are seen now.
    seen.OnRecord(GF_GAME, wordcard::SEND_CARD, Bytes(NS_PaoHuZ::CMD_S_SendCard{Card("s10"), 2, 1}));
    EXPECT_EQ(at("s10"), 1);
    seen.OnRecord(GF_GAME, wordcard::USER_PAO_CARD, Bytes(NS_PaoHuZ::CMD_S_UserTiCard{1, Card("s10"), 0}));
    EXPECT_EQ(at("s10"), 4);
    EXPECT_EQ(seen.View().cbWeaveCount[1], 2) << "the pao took the wei's place";
    // A card turned up and let go lies with its turner.
    seen.OnRecord(GF_GAME, wordcard::SEND_CARD, Bytes(NS_PaoHuZ::CMD_S_SendCard{Card("b10"), 0, 1}));
    seen.OnRecord(GF_GAME, wordcard::OUT_CARD_NOTIFY, Bytes(NS_PaoHuZ::CMD_S_OutCardNotify{0, 1}));
    EXPECT_EQ(seen.View().cbDiscard[0][zipai::IndexOfCard(Card("b10"))], 1);
}

TEST(StrongBot, ThrowsTheLooseCardAndTakesWhatCompletesItsHand) {
    // Two complete runs, a kan, pairs and one lone big 9: the big 9 goes.
    const tagSeatView v = Dealt("s1 s2 s3 s4 s5 s6 s8 s8 s8 b1 b1 b3 b3 b5 b5 b7 b7 s10 s10 b9");
    EXPECT_EQ(Name(paohuzi::CPaoHuZiStrongBot::ChooseStrongThrow(v)), "b9");
    // A hu is always taken; a peng of a pair that makes a big set is better than passing.
    EXPECT_EQ(paohuzi::CPaoHuZiStrongBot::ChooseStrongOperation(v, Card("b9"), wordcard::ACK_CHIHU).cbOperateCode,
              wordcard::ACK_CHIHU);
    EXPECT_EQ(paohuzi::CPaoHuZiStrongBot::ChooseStrongOperation(v, Card("b7"), wordcard::ACK_PENG).cbOperateCode,
              wordcard::ACK_PENG);
}

TEST(StrongBot, PengHuZiDeclaresWuFuUnlessTheHuOnOfferIsWorthMore) {
    tagSeatView v;
    v.wChairs = 4;
    v.wChair = 0;
    v.nShownHuXi[0] = 8;  // four sets: wu-fu pays 48
    EXPECT_TRUE(penghuzi::CPengHuZiStrongBot::PrefersWuFu(v, -1));
    EXPECT_TRUE(penghuzi::CPengHuZiStrongBot::PrefersWuFu(v, 20));
    v.nShownHuXi[0] = 4;  // wu-fu 24; a 20 hu-xi hu on the own turn-up 80
    v.bShowTurnedUp = true;
    v.wShowUser = 0;
    EXPECT_FALSE(penghuzi::CPengHuZiStrongBot::PrefersWuFu(v, 20));
}

// Every record chair 0 receives in a room of the kind's normal bots.
std::vector<tagBotRecord> RecordsOfChair0(WORD wKindID, unsigned seed) {
    fuzz_support::Table table(wKindID, seed);
    std::vector<tagBotRecord> records;
    table.SetTap([&](WORD wChairID, WORD wMain, WORD wSub, std::span<const BYTE> data) {
        if (wChairID == 0) records.push_back({wMain, wSub, {data.begin(), data.end()}});
    });
    for (WORD c = 0; c < table.Chairs(); ++c)
        table.FromChair(c, GF_FRAME, SUB_GF_GAME_OPTION, std::vector<BYTE>(GAME_OPTION_SIZE, 0));
    for (int step = 0; step < 20000 && !table.IsOver(); ++step) {
        bool bMoved = false;
        for (WORD c = 0; c < table.Chairs(); ++c) bMoved = table.BotMove(c) || bMoved;
        if (!bMoved && !table.Timers().empty()) table.FireTimer(0);
        if (!bMoved && table.Timers().empty()) break;
    }
    return records;
}

// What the strong bot sends when it reads the records.
std::vector<tagBotRecord> Decisions(WORD wKindID, const std::vector<tagBotRecord>& records) {
    tagRoomInfo room;
    auto pBot = BotStrategyFactoryOfKind(wKindID, BotLevel::Strong)(room, 0);
    CBotRecordSeat seat(0);
    for (const tagBotRecord& record : records) pBot->OnTableMessage(record.wMainCmdID, record.wSubCmdID, record.data, seat);
    return seat.Records;
}

TEST_F(QuietLog, StrongBotsDecideAlikeWhateverTheBytesTheViewHides) {
    for (WORD wKindID : {KIND_PAOHUZI, KIND_PENGHUZI}) {
        for (unsigned seed : {3u, 11u}) {
            const std::vector<tagBotRecord> records = RecordsOfChair0(wKindID, seed);
            ASSERT_GT(records.size(), 500u);
            // The card of another chair's unseen turn-up, and the "cards from the hand" byte of a ti or
            // pao (which no client reads), scrambled.
            std::vector<tagBotRecord> scrambled = records;
            std::mt19937 rng(seed);
            int nChanged = 0;
            for (tagBotRecord& record : scrambled) {
                if (record.wMainCmdID != GF_GAME) continue;
                if (record.wSubCmdID == wordcard::SEND_CARD && record.data.size() == 4 && record.data[3] == 0 &&
                    (record.data[1] | record.data[2] << 8) != 0) {
                    record.data[0] = zipai::CardOfIndex(static_cast<BYTE>(rng() % 20));
                    ++nChanged;
                }
                if ((record.wSubCmdID == wordcard::USER_TI_CARD || record.wSubCmdID == wordcard::USER_PAO_CARD) &&
                    record.data.size() >= 4)
                    record.data[3] = static_cast<BYTE>(rng());
            }
            EXPECT_GT(nChanged, 0) << "kind " << wKindID << " seed " << seed;
            const std::vector<tagBotRecord> plain = Decisions(wKindID, records);
            const std::vector<tagBotRecord> hidden = Decisions(wKindID, scrambled);
            ASSERT_EQ(plain.size(), hidden.size()) << "kind " << wKindID << " seed " << seed;
            for (std::size_t i = 0; i < plain.size(); ++i) {
                EXPECT_EQ(plain[i].wSubCmdID, hidden[i].wSubCmdID) << i;
                EXPECT_EQ(plain[i].data, hidden[i].data) << "decision " << i << ", kind " << wKindID;
            }
        }
    }
}

arena::tagArenaReport Arena(WORD wKindID, const char* pszSeats, std::uint64_t qwHands, unsigned nJobs = 1) {
    arena::tagArenaOptions options;
    options.wKindID = wKindID;
    options.qwHands = qwHands;
    options.qwSeed = 7;
    options.nJobs = nJobs;
    std::string seats = pszSeats;
    for (std::size_t at = 0;;) {
        const std::size_t comma = seats.find(',', at);
        options.Seats.push_back(seats.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
        if (comma == std::string::npos) break;
        at = comma + 1;
    }
    return arena::RunArena(options);
}

TEST_F(QuietLog, ArenaRunsAreSeededAndTheSameOnAnyNumberOfThreads) {
    const arena::tagArenaReport one = Arena(KIND_PENGHUZI, "strong,normal,easy,normal", 90);
    const arena::tagArenaReport two = Arena(KIND_PENGHUZI, "strong,normal,easy,normal", 90, 2);
    ASSERT_EQ(one.strError, "");
    EXPECT_EQ(one.qwHands, 90u);
    EXPECT_EQ(one.qwRooms, 10u);
    EXPECT_EQ(one.qwRefused, 0u) << "no strategy sends what the table refuses";
    EXPECT_EQ(one.qwDrawn, two.qwDrawn);
    ASSERT_EQ(one.Strategies.size(), 3u);
    EXPECT_EQ(one.Strategies[1].strName, "normal");
    EXPECT_EQ(one.Strategies[1].nSeats, 2u);
    for (std::size_t k = 0; k < one.Strategies.size(); ++k) {
        EXPECT_EQ(one.Strategies[k].qwWon, two.Strategies[k].qwWon);
        EXPECT_EQ(one.Strategies[k].dMeanScore, two.Strategies[k].dMeanScore);
        EXPECT_EQ(one.Strategies[k].HuKinds, two.Strategies[k].HuKinds);
    }
    // The scores of a hand add up to nothing.
    double dSum = 0;
    for (const auto& f : one.Strategies) dSum += f.dMeanScore * f.nSeats;
    EXPECT_NEAR(dSum, 0.0, 1e-9);
}

TEST_F(QuietLog, AStrongBotWinsMoreThanItsShareAndStrongTablesDrawLess) {
    struct Case {
        WORD wKindID;
        const char* one;
        const char* strong;
        const char* normal;
    };
    for (const Case& c : {Case{KIND_PAOHUZI, "strong,normal,normal", "strong,strong,strong", "normal,normal,normal"},
                          Case{KIND_PENGHUZI, "strong,normal,normal,normal", "strong,strong,strong,strong",
                               "normal,normal,normal,normal"}}) {
        const arena::tagArenaReport report = Arena(c.wKindID, c.one, 360);
        ASSERT_EQ(report.strError, "");
        EXPECT_EQ(report.qwRefused, 0u);
        const arena::tagStrategyFigures& strong = report.Strategies[0];
        const double dShare = static_cast<double>(strong.qwWon) / static_cast<double>(report.qwHands - report.qwDrawn);
        EXPECT_GT(dShare, 1.2 / PlayersOfKind(c.wKindID)) << "kind " << c.wKindID;
        EXPECT_GT(strong.dMeanScore, 0) << "kind " << c.wKindID;
        EXPECT_LT(Arena(c.wKindID, c.strong, 360).qwDrawn, Arena(c.wKindID, c.normal, 360).qwDrawn)
            << "kind " << c.wKindID;
    }
}

}  // namespace
