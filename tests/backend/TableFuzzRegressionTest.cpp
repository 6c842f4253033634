// Findings of the fuzz target of the table handlers (fuzz/FuzzTableMessages.cpp), replayed on its
// table: the kind's handler, every chair beside the kind's bot.
//
// Whole rooms of kind 316, played by the bots to the final totals: each hand's end folds the round
// scores into the totals record, which is packed, and the best round score used to be compared
// through references to its fields (misaligned: undefined behaviour the sanitizer builds stop at).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <cstring>
#include <vector>

#include "fuzz/BotTable.h"
#include "zipai/paohuzi/CMD_PaoHuZ.h"

namespace {

using fuzz_support::PlayTableInput;

// Kind 316 with the deal of the seed; every chair's game option, then the bots play the room.
std::vector<BYTE> WholeRoom(BYTE cbSeed) {
    std::vector<BYTE> input{0, cbSeed, 0, 0, 0};
    for (BYTE chair = 0; chair < 3; ++chair) {
        const BYTE option[] = {1, chair, SUB_GF_GAME_OPTION, backend::GAME_OPTION_SIZE, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        input.insert(input.end(), std::begin(option), std::end(option));
    }
    for (int i = 0; i < 40; ++i) {
        const BYTE play[] = {3, 0xFF, 4, 0};  // bots move, then a timer that may be waiting fires
        input.insert(input.end(), std::begin(play), std::end(play));
    }
    return input;
}

TEST(TableFuzzRegression, BestRoundScoresOfWholeRoomsAddUp) {
    for (BYTE cbSeed : {1, 2, 3, 4, 5, 6}) {
        SCOPED_TRACE(testing::Message() << "seed " << int{cbSeed});
        const std::vector<BYTE> input = WholeRoom(cbSeed);
        const auto pTable = PlayTableInput(input.data(), input.size());
        ASSERT_NE(pTable, nullptr);
        ASSERT_TRUE(pTable->IsOver()) << "the bots did not finish the room";

        std::array<std::int32_t, NS_PaoHuZ::GAME_PLAYER> best{}, total{};
        int nHands = 0;
        std::optional<NS_PaoHuZ::CMD_S_TotalScore> totals;
        for (const auto& record : pTable->Log()) {
            if (record.wMainCmdID != GF_GAME) continue;
            if (record.wSubCmdID == NS_PaoHuZ::GAME_END) {
                ASSERT_EQ(record.data.size(), sizeof(NS_PaoHuZ::CMD_S_GameEnd));
                NS_PaoHuZ::CMD_S_GameEnd end;
                std::memcpy(&end, record.data.data(), sizeof(end));
                for (std::size_t c = 0; c < best.size(); ++c) {
                    const std::int32_t lScore = end.lGameScore[c];
                    best[c] = std::max(best[c], lScore);
                    total[c] += lScore;
                }
                ++nHands;
            } else if (record.wSubCmdID == NS_PaoHuZ::TOTAL_SCORE) {
                ASSERT_EQ(record.data.size(), sizeof(NS_PaoHuZ::CMD_S_TotalScore));
                totals.emplace();
                std::memcpy(&*totals, record.data.data(), sizeof(*totals));
            }
        }
        EXPECT_EQ(nHands, 9);
        ASSERT_TRUE(totals.has_value());
        for (std::size_t c = 0; c < best.size(); ++c) {
            EXPECT_EQ(std::int32_t{totals->lBestScore[c]}, best[c]) << "chair " << c;
            EXPECT_EQ(std::int32_t{totals->lTotalScore[c]}, total[c]) << "chair " << c;
        }
    }
}

}  // namespace
