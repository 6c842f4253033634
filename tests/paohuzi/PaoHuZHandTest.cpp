// The own hand's columns: the deal's grouping by number, closing up, and moves between columns.
#include <gtest/gtest.h>

#include <vector>

#include "games/paohuzi/PaoHuZHand.h"

using NS_PaoHuZ::CPaoHuZHand;

namespace {

std::vector<int> ColumnSizes(const CPaoHuZHand& hand) {
    std::vector<int> sizes;
    for (int c = 0; c < hand.GetColumnCount(); ++c) sizes.push_back(static_cast<int>(hand.GetColumn(c).size()));
    return sizes;
}

CPaoHuZHand Dealt(std::vector<BYTE> cards) {
    CPaoHuZHand hand;
    hand.Deal(cards.data(), static_cast<int>(cards.size()));
    return hand;
}

}  // namespace

TEST(PaoHuZHand, DealGroupsEachNumberIntoOneOrTwoColumns) {
    struct Case {
        const char* what;
        std::vector<BYTE> cards;
        std::vector<int> sizes;
    };
    const Case cases[] = {
        {"three small 5s and a big 5", {0x05, 0x15, 0x05, 0x05}, {3, 1}},
        {"two small and two big 7s", {0x17, 0x07, 0x17, 0x07}, {2, 2}},
        {"two small and one big fit one column", {0x03, 0x13, 0x03}, {3}},
        {"four of a kind", {0x0A, 0x0A, 0x0A, 0x0A}, {4}},
        {"numbers in order, invalid bytes skipped", {0x1A, 0x00, 0x01, 0x2B, 0x0B, 0x02}, {1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ColumnSizes(Dealt(c.cards)), c.sizes);
    }
    // Small cards sit below big ones in a shared column.
    const CPaoHuZHand hand = Dealt({0x13, 0x03});
    EXPECT_EQ(hand.GetSlotCard(hand.GetColumn(0)[0]), 0x03);
    EXPECT_EQ(hand.GetSlotCard(hand.GetColumn(0)[1]), 0x13);
}

TEST(PaoHuZHand, RemovingCardsClosesRowsAndColumns) {
    CPaoHuZHand hand = Dealt({0x01, 0x01, 0x04, 0x09});
    ASSERT_EQ(ColumnSizes(hand), (std::vector<int>{2, 1, 1}));
    const int nSlot = hand.RemoveCard(0x04);
    EXPECT_GE(nSlot, 0);
    EXPECT_EQ(hand.GetSlotCard(nSlot), 0);
    EXPECT_EQ(ColumnSizes(hand), (std::vector<int>{2, 1}));
    EXPECT_EQ(hand.RemoveCard(0x04), -1);
    hand.RemoveCard(0x01);
    EXPECT_EQ(ColumnSizes(hand), (std::vector<int>{1, 1}));
    EXPECT_EQ(hand.CountOf(0x01), 1);
    EXPECT_EQ(hand.GetCardCount(), 4);  // slots keep their numbers
}

TEST(PaoHuZHand, MovesRefuseFullAndSameColumnsAndOpenNewOnes) {
    CPaoHuZHand hand = Dealt({0x05, 0x05, 0x05, 0x07, 0x19});
    ASSERT_EQ(ColumnSizes(hand), (std::vector<int>{3, 1, 1}));
    const int nSeven = hand.GetColumn(1)[0];
    EXPECT_FALSE(hand.MoveSlotToColumn(nSeven, 0)) << "a column of three takes no more";
    EXPECT_FALSE(hand.MoveSlotToColumn(nSeven, 1)) << "no move within a column";
    EXPECT_EQ(ColumnSizes(hand), (std::vector<int>{3, 1, 1}));

    EXPECT_TRUE(hand.MoveSlotToColumn(nSeven, 2));
    EXPECT_EQ(ColumnSizes(hand), (std::vector<int>{3, 2})) << "the emptied column closes up";
    int nColumn = 0, nRow = 0;
    ASSERT_TRUE(hand.FindSlot(nSeven, nColumn, nRow));
    EXPECT_EQ(nColumn, 1);
    EXPECT_EQ(nRow, 1) << "the lowest free row";

    EXPECT_TRUE(hand.MoveSlotToColumn(nSeven, -1));
    EXPECT_EQ(ColumnSizes(hand), (std::vector<int>{1, 3, 1}));
    EXPECT_TRUE(hand.MoveSlotToColumn(nSeven, hand.GetColumnCount()));
    EXPECT_EQ(ColumnSizes(hand), (std::vector<int>{3, 1, 1}));
}

TEST(PaoHuZHand, NoNewColumnBeyondTwenty) {
    std::vector<BYTE> cards;
    for (BYTE n = 1; n <= 10; ++n) {
        cards.push_back(n);
        cards.push_back(static_cast<BYTE>(0x10 | n));
    }
    cards.push_back(0x01);
    CPaoHuZHand hand = Dealt(cards);
    ASSERT_EQ(hand.GetColumnCount(), 10);
    // Spread into twenty columns: one card each, plus the spare small 1.
    while (hand.GetColumnCount() < CPaoHuZHand::MAX_COLUMNS) {
        for (int c = 0; c < hand.GetColumnCount(); ++c) {
            if (hand.GetColumn(c).size() > 1) {
                ASSERT_TRUE(hand.MoveSlotToColumn(hand.GetColumn(c).back(), hand.GetColumnCount()));
                break;
            }
        }
    }
    int nSpare = -1;
    for (int c = 0; c < hand.GetColumnCount(); ++c) {
        if (hand.GetColumn(c).size() > 1) nSpare = hand.GetColumn(c).back();
    }
    ASSERT_GE(nSpare, 0);
    EXPECT_FALSE(hand.MoveSlotToColumn(nSpare, hand.GetColumnCount()));
    EXPECT_FALSE(hand.MoveSlotToColumn(nSpare, -1));
}
