// CPengHuZiHand: the deal's columns for every mix of small and big cards of one number, and the moves
// a player may and may not make.
#include <gtest/gtest.h>

#include <vector>

#include "games/penghuzi/PengHuZiHand.h"

namespace {

using NS_PengHuZi::CPengHuZiHand;

// The cards of each column, bottom row first.
std::vector<std::vector<BYTE>> Columns(const CPengHuZiHand& hand) {
    std::vector<std::vector<BYTE>> out;
    for (int c = 0; c < hand.GetColumnCount(); ++c) {
        std::vector<BYTE> column;
        for (int nSlot : hand.GetColumn(c))
            column.push_back(hand.GetSlotCard(nSlot));
        out.push_back(column);
    }
    return out;
}

TEST(PengHuZiHand, DealGroupsEachNumberByItsMix) {
    struct Case {
        const char* name;
        std::vector<BYTE> cards;
        std::vector<std::vector<BYTE>> columns;
    };
    const Case cases[] = {
        {"2+1 one column", {0x13, 0x03, 0x03}, {{0x03, 0x03, 0x13}}},
        {"2+2 two columns", {0x13, 0x03, 0x13, 0x03}, {{0x03, 0x03}, {0x13, 0x13}}},
        {"3+1 small then big", {0x03, 0x13, 0x03, 0x03}, {{0x03, 0x03, 0x03}, {0x13}}},
        {"0+3 bigs alone", {0x15, 0x15, 0x15}, {{0x15, 0x15, 0x15}}},
        {"1+3 apart", {0x15, 0x05, 0x15, 0x15}, {{0x05}, {0x15, 0x15, 0x15}}},
        {"1+1 together", {0x17, 0x07}, {{0x07, 0x17}}},
        {"numbers in order, zeros and bad bytes skipped",
         {0x0A, 0x00, 0x01, 0x1B, 0x12},
         {{0x01}, {0x12}, {0x0A}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CPengHuZiHand hand;
        hand.Deal(c.cards.data(), static_cast<int>(c.cards.size()));
        EXPECT_EQ(Columns(hand), c.columns);
    }
}

TEST(PengHuZiHand, MovesKeepColumnsOfAtMostThreeAndFifteenColumns) {
    CPengHuZiHand hand;
    const BYTE cards[] = {0x03, 0x03, 0x13, 0x05, 0x07};
    hand.Deal(cards, 5);
    ASSERT_EQ(hand.GetColumnCount(), 3);
    const int nFive = hand.GetColumn(1)[0];
    EXPECT_FALSE(hand.MoveSlotToColumn(nFive, 0)) << "the column holds three";
    EXPECT_FALSE(hand.MoveSlotToColumn(nFive, 1)) << "the same column";
    EXPECT_TRUE(hand.MoveSlotToColumn(nFive, 2));
    EXPECT_EQ(Columns(hand), (std::vector<std::vector<BYTE>>{{0x03, 0x03, 0x13}, {0x07, 0x05}}));
    EXPECT_TRUE(hand.MoveSlotToColumn(nFive, -1)) << "a new first column";
    EXPECT_EQ(Columns(hand), (std::vector<std::vector<BYTE>>{{0x05}, {0x03, 0x03, 0x13}, {0x07}}));

    // Fifteen single columns: no sixteenth.
    const BYTE many[] = {0x01, 0x11, 0x02, 0x12, 0x03, 0x13, 0x04, 0x14,
                         0x05, 0x15, 0x06, 0x16, 0x07, 0x17, 0x08};
    hand.Deal(many, 15);
    for (int c = 0; c < hand.GetColumnCount(); ++c) {
        while (hand.GetColumn(c).size() > 1)
            ASSERT_TRUE(hand.MoveSlotToColumn(hand.GetColumn(c).back(), hand.GetColumnCount()));
    }
    ASSERT_EQ(hand.GetColumnCount(), 15);
    EXPECT_FALSE(hand.MoveSlotToColumn(hand.GetColumn(0)[0], 15));
    EXPECT_FALSE(hand.MoveSlotToColumn(hand.GetColumn(3)[0], -1));

    // Removal closes the columns up.
    EXPECT_GE(hand.RemoveCard(0x01), 0);
    EXPECT_EQ(hand.GetColumnCount(), 14);
    EXPECT_EQ(hand.RemoveCard(0x01), -1);
}

}  // namespace
