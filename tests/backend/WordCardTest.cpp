// The word-card core's pure parts, for both games at once: the chi rows of every kind with the order
// each game lists a mixed row in, the removal of a chosen chi with its bi rows, who pays a won hand,
// and the banker of the next hand for three and for four chairs.
#include <gtest/gtest.h>

#include <string>

#include "backend/game/wordcard/WordCardChi.h"
#include "backend/game/wordcard/WordCardScore.h"
#include "tests/backend/CardText.h"

namespace {

using namespace backend::wordcard;
using namespace card_text;

std::string Row(const BYTE cbRow[3]) {
    return Name(cbRow[0]) + " " + Name(cbRow[1]) + " " + Name(cbRow[2]);
}

TEST(WordCardChi, RowsOfEveryKindInEitherOrder) {
    struct Case {
        const char* card;
        BYTE cbKind;
        const char* smallFirst;  // PaoHuZi
        const char* cardFirst;   // PengHuZi
    };
    const Case cases[] = {
        {"s3", CHI_TWO_SMALL, "s3 s3 b3", "s3 s3 b3"},
        {"b3", CHI_TWO_SMALL, "s3 s3 b3", "b3 s3 s3"},
        {"s3", CHI_TWO_BIG, "s3 b3 b3", "s3 b3 b3"},
        {"b3", CHI_TWO_BIG, "s3 b3 b3", "b3 b3 s3"},
        {"b7", CHI_2_7_10, "b2 b7 b10", "b2 b7 b10"},
        {"s4", CHI_LEFT, "s4 s5 s6", "s4 s5 s6"},
        {"s4", CHI_CENTER, "s3 s4 s5", "s3 s4 s5"},
        {"b4", CHI_RIGHT, "b2 b3 b4", "b2 b3 b4"},
        {"s9", CHI_LEFT, "", ""},  // past 10
        {"s1", CHI_CENTER, "", ""},
        {"s2", CHI_RIGHT, "", ""},
        {"s5", CHI_2_7_10, "", ""},
        {"s5", 0x08, "", ""},  // no chi kind
    };
    for (const Case& c : cases) {
        for (MixedRowOrder order : {MixedRowOrder::SmallFirst, MixedRowOrder::CardFirst}) {
            const std::string expected = order == MixedRowOrder::SmallFirst ? c.smallFirst : c.cardFirst;
            BYTE cbRow[3] = {};
            const bool bMade = ChiRowCards(Card(c.card), c.cbKind, order, cbRow);
            EXPECT_EQ(bMade, !expected.empty()) << c.card << " kind " << int{c.cbKind};
            if (bMade) {
                EXPECT_EQ(Row(cbRow), expected) << c.card << " kind " << int{c.cbKind};
                EXPECT_EQ(ChiKindOfRow(Card(c.card), cbRow), c.cbKind) << "the row names its kind back";
            }
        }
    }
    EXPECT_FALSE(ChiRowCards(0x0B, CHI_LEFT, MixedRowOrder::SmallFirst, nullptr)) << "no card";
}

TEST(WordCardChi, AChosenChiTakesItsRowsOnlyWhenTheyLayEveryCopy) {
    // The hand holds a second small 4 and the rows for it: 4-5-6 on the card, 2-3-4 as its bi row.
    BYTE cbHand[MAX_INDEX];
    Hold(cbHand, "s4 s5 s6 s2 s3 b1");
    tagChiTaken taken;
    EXPECT_FALSE(TakeChosenChi(cbHand, Card("s4"), {{CHI_LEFT, 0, 0}}, MixedRowOrder::SmallFirst, taken))
        << "a copy left without a bi row";
    EXPECT_FALSE(
        TakeChosenChi(cbHand, Card("s4"), {{CHI_LEFT, 0, CHI_RIGHT}}, MixedRowOrder::SmallFirst, taken))
        << "a second bi row without a first";
    ASSERT_TRUE(
        TakeChosenChi(cbHand, Card("s4"), {{CHI_LEFT, CHI_RIGHT, 0}}, MixedRowOrder::SmallFirst, taken));
    EXPECT_EQ(taken.cbRowCount, 2);
    EXPECT_EQ(Row(taken.cbRows[0]) + " | " + Row(taken.cbRows[1]), "s4 s5 s6 | s2 s3 s4");
    BYTE cbLeft[MAX_INDEX];
    Hold(cbLeft, "b1");
    EXPECT_EQ(std::string(cbHand, cbHand + MAX_INDEX), std::string(cbLeft, cbLeft + MAX_INDEX));

    // A kan is never broken up for a chi.
    Hold(cbHand, "s5 s5 s5 s6");
    EXPECT_FALSE(TakeChosenChi(cbHand, Card("s4"), {{CHI_LEFT, 0, 0}}, MixedRowOrder::CardFirst, taken));
}

TEST(WordCardScore, WhoPaysAWonHand) {
    using S3 = std::array<std::int32_t, 3>;
    using S4 = std::array<std::int32_t, 4>;
    EXPECT_EQ(PayShares<3>(1, INVALID_CHAIR, 8), (S3{-8, 16, -8})) << "each other pays";
    EXPECT_EQ(PayShares<3>(1, 2, 8), (S3{0, 16, -16})) << "the thrower pays every share";
    EXPECT_EQ(PayShares<4>(2, INVALID_CHAIR, 10), (S4{-10, -10, 30, -10}));
    EXPECT_EQ(PayShares<4>(2, 0, 10), (S4{-30, 0, 30, 0}));
    EXPECT_EQ(PayShares<4>(INVALID_CHAIR, INVALID_CHAIR, 10), (S4{})) << "a draw";
}

TEST(WordCardScore, TheBankerOfTheNextHand) {
    struct Case {
        WORD wChairs;
        std::int32_t nRule;
        WORD wBanker, wWinner, wNext;
    };
    const Case cases[] = {
        // LianZhuang: the banker stays while he wins, else the next chair banks (a draw included).
        {3, RULE_LIAN_ZHUANG, 0, 0, 0},
        {3, RULE_LIAN_ZHUANG, 0, 2, 1},
        {3, RULE_LIAN_ZHUANG, 2, INVALID_CHAIR, 0},
        {4, RULE_LIAN_ZHUANG, 0, 0, 0},
        {4, RULE_LIAN_ZHUANG, 0, 2, 1},
        {4, RULE_LIAN_ZHUANG, 3, INVALID_CHAIR, 0},
        // ZhongZhuang: the winner banks; a draw leaves the bank.
        {3, 0, 0, 0, 0},
        {3, 0, 0, 2, 2},
        {3, 0, 2, INVALID_CHAIR, 2},
        {4, 0, 0, 2, 2},
        {4, 0, 3, INVALID_CHAIR, 3},
        {4, 0, 1, 1, 1},
    };
    for (const Case& c : cases) {
        const WORD wNext = c.wChairs == 3 ? NextBanker<3>(c.nRule, c.wBanker, c.wWinner)
                                          : NextBanker<4>(c.nRule, c.wBanker, c.wWinner);
        EXPECT_EQ(wNext, c.wNext) << c.wChairs << " chairs, rule " << c.nRule << ", banker " << c.wBanker
                                  << ", winner " << c.wWinner;
    }
}

}  // namespace
