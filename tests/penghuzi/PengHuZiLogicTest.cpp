#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "zipai/penghuzi/PengHuZiLogic.h"

namespace {

using namespace NS_PengHuZi;
using Table = PengHuZiLogic::CardIndexTable;
using Row = std::array<BYTE, 3>;

// Count table from card bytes; the index is worked out here independently of the code under test.
struct Hand {
    BYTE cbCount[MAX_INDEX] = {};
    Hand(std::initializer_list<BYTE> cards) {
        for (BYTE c : cards)
            ++cbCount[(c >> 4) * 10 + (c & 0x0F) - 1];
    }
    bool operator==(const Hand& o) const { return std::memcmp(cbCount, o.cbCount, MAX_INDEX) == 0; }
};

std::vector<BYTE> AllCards() {
    std::vector<BYTE> v;
    for (BYTE n = 1; n <= 10; ++n)
        v.push_back(n);
    for (BYTE n = 1; n <= 10; ++n)
        v.push_back(static_cast<BYTE>(0x10 | n));
    return v;
}

Row RowOf(const BYTE (&r)[3]) {
    return {r[0], r[1], r[2]};
}

std::string RowText(const Row& r) {
    char buf[32];
    std::snprintf(buf, sizeof(buf), "%02X %02X %02X", r[0], r[1], r[2]);
    return buf;
}

// The chi kind a three-card row has as a shape (mixed kinds by which size appears twice; runs by where
// the card sits), or 0 when the row is no chi at all.
BYTE ShapeKind(const Row& r, BYTE cbCard) {
    auto num = [](BYTE c) { return c & 0x0F; };
    auto big = [](BYTE c) { return (c >> 4) == 1; };
    for (BYTE c : r) {
        if (!PengHuZiLogic::IsValidCard(c)) return 0;
    }
    const bool sameNumber = num(r[0]) == num(r[1]) && num(r[1]) == num(r[2]);
    const int bigs = big(r[0]) + big(r[1]) + big(r[2]);
    if (sameNumber && bigs == 1) return CHI_TWO_SMALL;
    if (sameNumber && bigs == 2) return CHI_TWO_BIG;
    if (bigs != 0 && bigs != 3) return 0;
    if (num(r[0]) == 2 && num(r[1]) == 7 && num(r[2]) == 10) return CHI_2_7_10;
    if (num(r[1]) == num(r[0]) + 1 && num(r[2]) == num(r[1]) + 1) {
        if (cbCard == r[0]) return CHI_LEFT;
        if (cbCard == r[1]) return CHI_CENTER;
        if (cbCard == r[2]) return CHI_RIGHT;
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------------
// Encodings

TEST(PengHuZiEncoding, ValidCardsAreExactlySmallAndBigOneToTen) {
    const std::vector<BYTE> valid = AllCards();
    for (int b = 0; b < 256; ++b) {
        const bool expected = std::find(valid.begin(), valid.end(), b) != valid.end();
        EXPECT_EQ(PengHuZiLogic::IsValidCard(static_cast<BYTE>(b)), expected) << "byte " << b;
    }
    for (BYTE b : {0x00, 0x0B, 0x10, 0x1B, 0x20})
        EXPECT_FALSE(PengHuZiLogic::IsValidCard(b));
    for (BYTE b : {0x01, 0x0A, 0x11, 0x1A})
        EXPECT_TRUE(PengHuZiLogic::IsValidCard(b));
}

TEST(PengHuZiEncoding, IndexAndCardConvertBothWays) {
    EXPECT_EQ(PengHuZiLogic::SwitchToCardIndex(0x11), 10);
    EXPECT_EQ(PengHuZiLogic::SwitchToCardData(19), 0x1A);
    EXPECT_EQ(PengHuZiLogic::SwitchToCardIndex(0x01), 0);
    EXPECT_EQ(PengHuZiLogic::SwitchToCardIndex(0x0A), 9);
    EXPECT_EQ(PengHuZiLogic::SwitchToCardData(9), 0x0A);
    EXPECT_EQ(PengHuZiLogic::SwitchToCardData(10), 0x11);
    for (BYTE i = 0; i < MAX_INDEX; ++i) {
        const BYTE card = PengHuZiLogic::SwitchToCardData(i);
        ASSERT_TRUE(PengHuZiLogic::IsValidCard(card));
        EXPECT_EQ(PengHuZiLogic::SwitchToCardIndex(card), i);
        const BYTE other = PengHuZiLogic::SwitchToCardData(static_cast<BYTE>((i + 10) % 20));
        EXPECT_EQ(other & 0x0F, card & 0x0F);
        EXPECT_NE(other >> 4, card >> 4);
    }
}

TEST(PengHuZiEncoding, RecordsArePacked) {
    EXPECT_EQ(sizeof(tagWeaveItem), 7u);
    EXPECT_EQ(sizeof(tagChiCardInfo), 15u);
    EXPECT_EQ(offsetof(tagWeaveItem, cbCards), 3u);
    EXPECT_EQ(offsetof(tagChiCardInfo, cbRows), 3u);
}

TEST(PengHuZiEncoding, HuKindPictureNames) {
    EXPECT_STREQ(GetHuKindPictureName(0), "EndTip_hu");
    EXPECT_STREQ(GetHuKindPictureName(1), "EndTip_tianHu");
    EXPECT_STREQ(GetHuKindPictureName(6), "EndTip_tiLongLianHu");
    EXPECT_STREQ(GetHuKindPictureName(9), "EndTip_wuFu");
    EXPECT_STREQ(GetHuKindPictureName(12), "EndTip_xiaoQiDui");
    EXPECT_STREQ(GetHuKindPictureName(17), "EndTip_pengSiQinDiHu");
    for (BYTE k = 0; k < 18; ++k)
        EXPECT_NE(GetHuKindPictureName(k), nullptr) << int(k);
    for (int k : {18, 19, 20, 255})
        EXPECT_EQ(GetHuKindPictureName(static_cast<BYTE>(k)), nullptr);
}

TEST(PengHuZiEncoding, HuXiIsNeverCountedOnTheClient) {
    PengHuZiLogic logic;
    for (unsigned v = 0; v <= 0xFFFF; ++v)
        ASSERT_EQ(logic.GetWeaveHuXi(static_cast<WORD>(v)), 0);
}

// ---------------------------------------------------------------------------------------------------
// Deck and shuffle

TEST(PengHuZiDeck, DeckIsFourOfEachInTwoBlocks) {
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(PengHuZiLogic::m_cbCardDataArray[i], i % 10 + 1);
    for (int i = 40; i < 80; ++i)
        EXPECT_EQ(PengHuZiLogic::m_cbCardDataArray[i], 0x10 + i % 10 + 1);
}

TEST(PengHuZiDeck, ShuffleDrawsFromTheFirstNDeckCards) {
    PengHuZiLogic logic;
    for (int n : {0, 1, 14, 15, 79, 80}) {
        std::vector<BYTE> dealt(n + 1, 0xEE);
        logic.RandCardData(dealt.data(), static_cast<BYTE>(n));
        EXPECT_EQ(dealt[n], 0xEE) << "wrote past " << n;
        dealt.pop_back();
        std::vector<BYTE> expected(PengHuZiLogic::m_cbCardDataArray, PengHuZiLogic::m_cbCardDataArray + n);
        std::sort(dealt.begin(), dealt.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(dealt, expected) << "n = " << n;
    }
    // Two full deals in a row are (all but surely) different orders.
    BYTE a[80], b[80];
    logic.RandCardData(a, 80);
    logic.RandCardData(b, 80);
    EXPECT_NE(std::memcmp(a, b, 80), 0);
}

TEST(PengHuZiDeck, ShuffleOfMoreThanTheDeckDealsEightyAndEmptiesTheRest) {
    PengHuZiLogic logic;
    std::vector<BYTE> dealt(255, 0xEE);
    logic.RandCardData(dealt.data(), 255);
    std::vector<BYTE> head(dealt.begin(), dealt.begin() + 80);
    std::sort(head.begin(), head.end());
    std::vector<BYTE> deck(PengHuZiLogic::m_cbCardDataArray, PengHuZiLogic::m_cbCardDataArray + 80);
    std::sort(deck.begin(), deck.end());
    EXPECT_EQ(head, deck);
    for (int i = 80; i < 255; ++i)
        EXPECT_EQ(dealt[i], 0) << i;
}

// ---------------------------------------------------------------------------------------------------
// Removal

TEST(PengHuZiRemove, ListFormIsAllOrNothing) {
    struct Case {
        const char* name;
        std::vector<BYTE> list;
        std::vector<BYTE> remove;
        bool ok;
        std::vector<BYTE> after;  // the whole list afterwards, tail slots included
    };
    const Case cases[] = {
        {"first equal goes, order kept, tail untouched",
         {0x03, 0x05, 0x13, 0x05, 0x1A},
         {0x05},
         true,
         {0x03, 0x13, 0x05, 0x1A, 0x1A}},
        {"two copies", {0x05, 0x01, 0x05, 0x02}, {0x05, 0x05}, true, {0x01, 0x02, 0x05, 0x02}},
        {"one card missing", {0x03, 0x05, 0x13}, {0x05, 0x06}, false, {0x03, 0x05, 0x13}},
        {"one copy too few", {0x05, 0x01, 0x02}, {0x05, 0x05}, false, {0x05, 0x01, 0x02}},
        {"small is not big", {0x05, 0x01}, {0x15}, false, {0x05, 0x01}},
        {"a zero removes nothing", {0x05, 0x00, 0x01}, {0x00}, false, {0x05, 0x00, 0x01}},
        {"more to remove than held", {0x05}, {0x05, 0x05}, false, {0x05}},
        {"nothing to remove", {0x05, 0x01}, {}, true, {0x05, 0x01}},
        {"fifteen cards",
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0x11, 0x12, 0x13, 0x14, 0x15},
         {0x15, 1},
         true,
         {2, 3, 4, 5, 6, 7, 8, 9, 10, 0x11, 0x12, 0x13, 0x14, 0x14, 0x15}},
        {"sixteen cards refused",
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16},
         {1},
         false,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16}},
    };
    PengHuZiLogic logic;
    for (const Case& c : cases) {
        std::vector<BYTE> list = c.list;
        const bool ok = logic.RemoveCard(list.data(), static_cast<BYTE>(list.size()), c.remove.data(),
                                         static_cast<BYTE>(c.remove.size()));
        EXPECT_EQ(ok, c.ok) << c.name;
        EXPECT_EQ(list, c.after) << c.name;
    }
}

TEST(PengHuZiRemove, CountTableFormsAreAllOrNothingAndRefuseInvalidCards) {
    PengHuZiLogic logic;
    Hand hand{0x05, 0x05, 0x15, 0x0A};
    const Hand before = hand;

    EXPECT_TRUE(logic.RemoveCard(hand.cbCount, 0x15));
    EXPECT_EQ(hand, (Hand{0x05, 0x05, 0x0A}));
    EXPECT_FALSE(logic.RemoveCard(hand.cbCount, 0x15));
    for (BYTE bad : {0x00, 0x0B, 0x10, 0x1B, 0x20, 0xFF})
        EXPECT_FALSE(logic.RemoveCard(hand.cbCount, bad));
    EXPECT_EQ(hand, (Hand{0x05, 0x05, 0x0A}));

    hand = before;
    const BYTE ok[] = {0x05, 0x15, 0x05};
    EXPECT_TRUE(logic.RemoveCard(hand.cbCount, ok, 3));
    EXPECT_EQ(hand, (Hand{0x0A}));

    const std::vector<std::vector<BYTE>> refused = {
        {0x05, 0x05, 0x05},  // third copy missing: the first two come back
        {0x0A, 0x15, 0x15},
        {0x05, 0x1B},  // invalid card after a good one
        {0xFF},
    };
    for (const auto& r : refused) {
        hand = before;
        EXPECT_FALSE(logic.RemoveCard(hand.cbCount, r.data(), static_cast<BYTE>(r.size())));
        EXPECT_EQ(hand, before);
    }
}

// ---------------------------------------------------------------------------------------------------
// Count table helpers

TEST(PengHuZiTable, ListsByCountAndTotals) {
    PengHuZiLogic logic;
    Hand hand{0x01, 0x01, 0x01, 0x01, 0x1A, 0x1A, 0x1A, 0x1A, 0x03, 0x03, 0x03, 0x13, 0x13, 0x07};
    BYTE out[MAX_INDEX];
    ASSERT_EQ(logic.GetAcitonTiCard(hand.cbCount, out), 2);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 19);
    ASSERT_EQ(logic.GetActionWeiCard(hand.cbCount, out), 1);
    EXPECT_EQ(out[0], 2);
    ASSERT_EQ(logic.GetAcitonQiDuiCard(hand.cbCount, out), 1);
    EXPECT_EQ(out[0], 12);
    EXPECT_EQ(logic.GetCardCount(hand.cbCount), 14);

    // A table full of garbage fills all 20 slots and never more.
    Table full;
    std::memset(full, 2, sizeof(full));
    EXPECT_EQ(logic.GetAcitonQiDuiCard(full, out), 20);
    EXPECT_EQ(logic.GetCardCount(full), 40);
}

TEST(PengHuZiTable, CardListComesOutSmallBigInterleavedAndStopsAtMax) {
    PengHuZiLogic logic;
    Hand hand{0x1A, 0x02, 0x12, 0x01, 0x11, 0x11, 0x0A};
    BYTE out[16];
    std::memset(out, 0xEE, sizeof(out));
    ASSERT_EQ(logic.SwitchToCardData(hand.cbCount, out, 16), 7);
    const std::vector<BYTE> expected = {0x01, 0x11, 0x11, 0x02, 0x12, 0x0A, 0x1A};
    EXPECT_EQ(std::vector<BYTE>(out, out + 7), expected);
    EXPECT_EQ(out[7], 0xEE);

    std::memset(out, 0xEE, sizeof(out));
    EXPECT_EQ(logic.SwitchToCardData(hand.cbCount, out, 3), 3);
    EXPECT_EQ(std::vector<BYTE>(out, out + 3), (std::vector<BYTE>{0x01, 0x11, 0x11}));
    EXPECT_EQ(out[3], 0xEE);
    EXPECT_EQ(logic.SwitchToCardData(hand.cbCount, out, 7), 7);
    EXPECT_EQ(logic.SwitchToCardData(hand.cbCount, out, 0), 0);
}

TEST(PengHuZiTable, CardListToTableSkipsEmptyAndInvalidBytes) {
    PengHuZiLogic logic;
    const BYTE list[] = {0x05, 0x00, 0x15, 0x05, 0x0B, 0x1B, 0xFF, 0x10, 0x20, 0x1A};
    Table table;
    std::memset(table, 9, sizeof(table));
    EXPECT_EQ(logic.SwitchToCardIndex(list, sizeof(list), table), 4);
    EXPECT_EQ(std::memcmp(table, Hand({0x05, 0x05, 0x15, 0x1A}).cbCount, MAX_INDEX), 0);
}

TEST(PengHuZiTable, TiPaoAndWeiPengCards) {
    PengHuZiLogic logic;
    Hand hand{0x04, 0x04, 0x04, 0x14, 0x14, 0x09};
    EXPECT_TRUE(logic.IsTiPaoCard(hand.cbCount, 0x04));
    EXPECT_FALSE(logic.IsTiPaoCard(hand.cbCount, 0x14));
    EXPECT_TRUE(logic.IsWeiPengCard(hand.cbCount, 0x14));
    EXPECT_FALSE(logic.IsWeiPengCard(hand.cbCount, 0x04));
    EXPECT_FALSE(logic.IsWeiPengCard(hand.cbCount, 0x09));
    Table garbage;
    std::memset(garbage, 3, sizeof(garbage));
    for (BYTE bad : {0x00, 0x0B, 0x1B, 0x20, 0xFF}) {
        EXPECT_FALSE(logic.IsTiPaoCard(garbage, bad));
        EXPECT_FALSE(logic.IsWeiPengCard(garbage, bad));
    }
}

// ---------------------------------------------------------------------------------------------------
// Taking out one chi combination

TEST(PengHuZiChi, TakeOutChiCardTriesMixedThen2710ThenRuns) {
    struct Case {
        const char* name;
        Hand hand;
        BYTE card;
        BYTE kind;
        Row out;
        Hand after;
    };
    const Case cases[] = {
        {"two small 2 with a big 2 comes before 2-7-10 and runs",
         {0x02, 0x02, 0x12, 0x07, 0x0A, 0x01, 0x03},
         0x02,
         CHI_TWO_SMALL,
         {0x02, 0x02, 0x12},
         {0x07, 0x0A, 0x01, 0x03}},
        {"two big 5 with a small 5", {0x15, 0x15, 0x05}, 0x15, CHI_TWO_BIG, {0x15, 0x15, 0x05}, {}},
        {"small 4 with both big 4",
         {0x04, 0x14, 0x14, 0x03, 0x05},
         0x04,
         CHI_TWO_BIG,
         {0x04, 0x14, 0x14},
         {0x03, 0x05}},
        {"big 4 with both small 4", {0x14, 0x04, 0x04}, 0x14, CHI_TWO_SMALL, {0x14, 0x04, 0x04}, {}},
        {"other size held three is never a partner",
         {0x03, 0x03, 0x13, 0x13, 0x13},
         0x03,
         0,
         {},
         {0x03, 0x03, 0x13, 0x13, 0x13}},
        {"2-7-10 of small on the 7",
         {0x07, 0x02, 0x0A, 0x06, 0x08},
         0x07,
         CHI_2_7_10,
         {0x02, 0x07, 0x0A},
         {0x06, 0x08}},
        {"2-7-10 of big on the 10", {0x1A, 0x12, 0x17}, 0x1A, CHI_2_7_10, {0x12, 0x17, 0x1A}, {}},
        {"2-7-10 does not mix sizes", {0x07, 0x12, 0x1A}, 0x07, 0, {}, {0x07, 0x12, 0x1A}},
        {"2-7-10 partner held three",
         {0x07, 0x02, 0x02, 0x02, 0x0A},
         0x07,
         0,
         {},
         {0x07, 0x02, 0x02, 0x02, 0x0A}},
        {"run with the card lowest first",
         {0x01, 0x02, 0x03, 0x04, 0x05},
         0x03,
         CHI_LEFT,
         {0x03, 0x04, 0x05},
         {0x01, 0x02}},
        {"run centre", {0x12, 0x13, 0x14}, 0x13, CHI_CENTER, {0x12, 0x13, 0x14}, {}},
        {"run right", {0x01, 0x02, 0x03}, 0x03, CHI_RIGHT, {0x01, 0x02, 0x03}, {}},
        {"small 10 ends runs", {0x08, 0x09, 0x0A}, 0x0A, CHI_RIGHT, {0x08, 0x09, 0x0A}, {}},
        {"small 10 does not run into big 1", {0x09, 0x0A, 0x11, 0x12}, 0x0A, 0, {}, {0x09, 0x0A, 0x11, 0x12}},
        {"big 1 does not run back into small 10", {0x09, 0x0A, 0x11}, 0x11, 0, {}, {0x09, 0x0A, 0x11}},
        {"big 1 starts a run", {0x11, 0x12, 0x13}, 0x11, CHI_LEFT, {0x11, 0x12, 0x13}, {}},
        {"big 9 and 10 do not wrap to big 1", {0x19, 0x1A, 0x11}, 0x1A, 0, {}, {0x19, 0x1A, 0x11}},
        {"run partner held three",
         {0x03, 0x04, 0x04, 0x04, 0x05},
         0x03,
         0,
         {},
         {0x03, 0x04, 0x04, 0x04, 0x05}},
        {"the card held three makes no run",
         {0x03, 0x03, 0x03, 0x04, 0x05},
         0x03,
         0,
         {},
         {0x03, 0x03, 0x03, 0x04, 0x05}},
        {"the card not in the table", {0x15, 0x15, 0x04, 0x06}, 0x05, 0, {}, {0x15, 0x15, 0x04, 0x06}},
    };
    PengHuZiLogic logic;
    for (const Case& c : cases) {
        Hand hand = c.hand;
        BYTE out[3] = {0xEE, 0xEE, 0xEE};
        EXPECT_EQ(logic.TakeOutChiCard(hand.cbCount, c.card, out), c.kind) << c.name;
        if (c.kind != 0) {
            EXPECT_EQ(RowOf(out), c.out) << c.name;
        } else {
            EXPECT_EQ(RowOf(out), (Row{0xEE, 0xEE, 0xEE})) << c.name;
        }
        EXPECT_TRUE(hand == c.after) << c.name;
    }
}

TEST(PengHuZiChi, IsChiCardNeedsEveryCopyInCombinations) {
    struct Case {
        const char* name;
        Hand hand;
        BYTE card;
        bool chi;
    };
    const Case cases[] = {
        {"empty hand", {}, 0x05, false},
        {"run", {0x03, 0x04}, 0x05, true},
        {"mixed", {0x05, 0x15}, 0x05, true},
        {"both big partners", {0x15, 0x15}, 0x05, true},
        {"second small 5 left over", {0x05, 0x05, 0x15}, 0x05, false},
        {"two copies, two runs", {0x05, 0x06, 0x07, 0x03, 0x04}, 0x05, true},
        {"two copies, one run", {0x05, 0x06, 0x07}, 0x05, false},
        {"no wrap", {0x09, 0x0A}, 0x11, false},
        {"fifth copy cannot exist", {0x05, 0x05, 0x05, 0x05, 0x15, 0x03, 0x04}, 0x05, false},
        {"no card", {0x03, 0x04}, 0x00, false},
        {"invalid byte", {0x03, 0x04}, 0x1B, false},
    };
    PengHuZiLogic logic;
    for (const Case& c : cases) {
        const Hand before = c.hand;
        EXPECT_EQ(logic.IsChiCard(c.hand.cbCount, c.card), c.chi) << c.name;
        EXPECT_TRUE(c.hand == before) << c.name;
    }
}

// ---------------------------------------------------------------------------------------------------
// Chi options with bi rows

struct Option {
    BYTE kind;
    std::vector<Row> rows;
};

std::vector<Option> Options(const Hand& hand, BYTE card) {
    PengHuZiLogic logic;
    tagChiCardInfo info[MAX_CHI_INFO];
    std::memset(info, 0xEE, sizeof(info));
    const BYTE n = logic.GetActionChiCard(hand.cbCount, card, info);
    std::vector<Option> out;
    for (BYTE i = 0; i < n; ++i) {
        EXPECT_EQ(info[i].cbCenter, card);
        Option o{info[i].cbChiKind, {}};
        for (BYTE r = 0; r < info[i].cbRowCount && r < MAX_CHI_ROW; ++r)
            o.rows.push_back(RowOf(info[i].cbRows[r]));
        out.push_back(o);
    }
    const tagChiCardInfo empty{};
    for (BYTE i = n; i < MAX_CHI_INFO; ++i)
        EXPECT_EQ(std::memcmp(&info[i], &empty, sizeof(empty)), 0) << int(i);
    return out;
}

std::string Describe(const std::vector<Option>& options) {
    std::string s;
    for (const Option& o : options) {
        s += "[" + std::to_string(o.kind) + ":";
        for (const Row& r : o.rows)
            s += " (" + RowText(r) + ")";
        s += "] ";
    }
    return s;
}

TEST(PengHuZiChi, OptionsInOrderWithTheirBiRows) {
    struct Case {
        const char* name;
        Hand hand;
        BYTE card;
        std::vector<Option> options;
    };
    const Case cases[] = {
        {"small 5 left over in the hand drops the only mixed option", {0x05, 0x05, 0x15}, 0x05, {}},
        {"three of the card gives nothing even with runs",
         {0x04, 0x04, 0x04, 0x03, 0x05, 0x06, 0x14},
         0x04,
         {}},
        {"run partner held three takes no part", {0x04, 0x04, 0x04, 0x05}, 0x03, {}},
        {"run partner held three, other runs still count",
         {0x04, 0x04, 0x04, 0x05, 0x01, 0x02},
         0x03,
         {{CHI_RIGHT, {{0x01, 0x02, 0x03}}}}},
        {"a single hand copy is used up by a bi row",
         {0x02, 0x12, 0x07, 0x0A, 0x01, 0x03, 0x04},
         0x02,
         {{CHI_TWO_SMALL, {{0x02, 0x02, 0x12}}},
          {CHI_2_7_10, {{0x02, 0x07, 0x0A}, {0x02, 0x03, 0x04}}},
          {CHI_LEFT, {{0x02, 0x03, 0x04}, {0x02, 0x07, 0x0A}}},
          {CHI_CENTER, {{0x01, 0x02, 0x03}, {0x02, 0x07, 0x0A}}}}},
        {"two hand copies need two bi rows",
         {0x05, 0x05, 0x06, 0x06, 0x07, 0x07, 0x03, 0x04},
         0x05,
         {{CHI_LEFT, {{0x05, 0x06, 0x07}, {0x05, 0x06, 0x07}, {0x03, 0x04, 0x05}}},
          {CHI_RIGHT, {{0x03, 0x04, 0x05}, {0x05, 0x06, 0x07}, {0x05, 0x06, 0x07}}}}},
        {"all six options",
         {0x07, 0x17, 0x17, 0x02, 0x0A, 0x05, 0x06, 0x08, 0x09},
         0x07,
         {{CHI_TWO_SMALL, {{0x07, 0x07, 0x17}}},
          {CHI_TWO_BIG, {{0x07, 0x17, 0x17}, {0x02, 0x07, 0x0A}}},
          {CHI_2_7_10, {{0x02, 0x07, 0x0A}, {0x07, 0x17, 0x17}}},
          {CHI_LEFT, {{0x07, 0x08, 0x09}, {0x07, 0x17, 0x17}}},
          {CHI_CENTER, {{0x06, 0x07, 0x08}, {0x07, 0x17, 0x17}}},
          {CHI_RIGHT, {{0x05, 0x06, 0x07}, {0x07, 0x17, 0x17}}}}},
        {"big card: mixed kinds swap",
         {0x1A, 0x0A, 0x0A, 0x12, 0x17},
         0x1A,
         {{CHI_TWO_BIG, {{0x1A, 0x1A, 0x0A}}},
          {CHI_TWO_SMALL, {{0x1A, 0x0A, 0x0A}, {0x12, 0x17, 0x1A}}},
          {CHI_2_7_10, {{0x12, 0x17, 0x1A}, {0x1A, 0x0A, 0x0A}}}}},
        {"no run across sizes", {0x08, 0x09, 0x11, 0x12}, 0x0A, {{CHI_RIGHT, {{0x08, 0x09, 0x0A}}}}},
        {"small 10 does not run into big 1", {0x09, 0x11, 0x12}, 0x0A, {}},
        {"no run across sizes (big 1)", {0x09, 0x0A, 0x12}, 0x11, {}},
    };
    for (const Case& c : cases) {
        const auto got = Options(c.hand, c.card);
        ASSERT_EQ(got.size(), c.options.size()) << c.name << ": " << Describe(got);
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].kind, c.options[i].kind) << c.name << " option " << i;
            EXPECT_EQ(got[i].rows, c.options[i].rows) << c.name << " option " << i << ": " << Describe(got);
        }
    }
}

TEST(PengHuZiChi, InvalidCardsAndGarbageTablesAreRefusedSafely) {
    PengHuZiLogic logic;
    Table garbage;
    for (int i = 0; i < MAX_INDEX; ++i)
        garbage[i] = static_cast<BYTE>(i * 37 + 1);
    for (int b = 0; b < 256; ++b) {
        const BYTE card = static_cast<BYTE>(b);
        if (PengHuZiLogic::IsValidCard(card)) continue;
        Table table;
        std::memcpy(table, garbage, sizeof(table));
        BYTE out[3] = {};
        EXPECT_EQ(logic.TakeOutChiCard(table, card, out), 0);
        EXPECT_EQ(std::memcmp(table, garbage, sizeof(table)), 0);
        EXPECT_FALSE(logic.IsChiCard(table, card));
        tagChiCardInfo info[MAX_CHI_INFO];
        std::memset(info, 0xEE, sizeof(info));
        EXPECT_EQ(logic.GetActionChiCard(table, card, info), 0);
        EXPECT_EQ(info[0].cbChiKind, 0);
    }
    // Out-of-range counts on valid cards: nothing wraps into a false success, nothing reads outside.
    Table huge;
    std::memset(huge, 0xFF, sizeof(huge));
    for (BYTE card : AllCards()) {
        tagChiCardInfo info[MAX_CHI_INFO];
        EXPECT_EQ(logic.GetActionChiCard(huge, card, info), 0);
        EXPECT_FALSE(logic.IsChiCard(huge, card));
    }
}

// Every option on random hands is a real set of chi combinations: row 0 has the kind it names, each row
// holds the card, the rows use exactly the thrown card plus cards from the hand, every copy of the card in
// the hand is used, nothing held three times takes part, and the options come in the fixed order.
TEST(PengHuZiChi, OptionsOnRandomHandsAreSound) {
    PengHuZiLogic logic;
    std::mt19937 rng(20240607);
    BYTE deck[80];
    std::memcpy(deck, PengHuZiLogic::m_cbCardDataArray, sizeof(deck));
    int optionsSeen = 0, biRowsSeen = 0;
    for (int round = 0; round < 20000; ++round) {
        std::shuffle(deck, deck + 80, rng);
        const int size = static_cast<int>(rng() % (MAX_COUNT + 1));
        Table hand;
        logic.SwitchToCardIndex(deck, static_cast<BYTE>(size), hand);
        for (BYTE card : AllCards()) {
            const BYTE idx = PengHuZiLogic::SwitchToCardIndex(card);
            if (hand[idx] >= 4) continue;  // no copy of the card left to be thrown
            tagChiCardInfo info[MAX_CHI_INFO];
            const BYTE n = logic.GetActionChiCard(hand, card, info);
            ASSERT_LE(n, MAX_CHI_INFO);
            if (hand[idx] >= 3) {
                ASSERT_EQ(n, 0);
            }
            int lastRank = -1;
            for (BYTE i = 0; i < n; ++i) {
                const tagChiCardInfo& o = info[i];
                ASSERT_EQ(o.cbCenter, card);
                ASSERT_GE(o.cbRowCount, 1);
                ASSERT_LE(o.cbRowCount, MAX_CHI_ROW);
                ASSERT_EQ(ShapeKind(RowOf(o.cbRows[0]), card), o.cbChiKind) << RowText(RowOf(o.cbRows[0]));
                // Fixed order: mixed with two of the card, mixed with one, 2-7-10, left, centre, right.
                const Row r0 = RowOf(o.cbRows[0]);
                const int copies = static_cast<int>(std::count(r0.begin(), r0.end(), card));
                int rank = 0;
                switch (o.cbChiKind) {
                    case CHI_TWO_SMALL:
                    case CHI_TWO_BIG:
                        rank = copies == 2 ? 0 : 1;
                        break;
                    case CHI_2_7_10:
                        rank = 2;
                        break;
                    case CHI_LEFT:
                        rank = 3;
                        break;
                    case CHI_CENTER:
                        rank = 4;
                        break;
                    default:
                        rank = 5;
                        break;
                }
                ASSERT_GT(rank, lastRank);
                lastRank = rank;

                Table rest;
                std::memcpy(rest, hand, sizeof(rest));
                ++rest[idx];  // the thrown card joins
                for (BYTE r = 0; r < o.cbRowCount; ++r) {
                    const Row row = RowOf(o.cbRows[r]);
                    ASSERT_NE(ShapeKind(row, card), 0) << RowText(row);
                    ASSERT_NE(std::find(row.begin(), row.end(), card), row.end());
                    for (BYTE c : row)
                        ASSERT_NE(hand[PengHuZiLogic::SwitchToCardIndex(c)], 3) << RowText(row);
                    ASSERT_TRUE(logic.RemoveCard(rest, row.data(), 3)) << RowText(row);
                }
                ASSERT_EQ(rest[idx], 0);
                ++optionsSeen;
                biRowsSeen += o.cbRowCount - 1;
            }
        }
    }
    // The random hands reached the interesting paths.
    EXPECT_GT(optionsSeen, 10000);
    EXPECT_GT(biRowsSeen, 1000);
}

// TakeOutChiCard on random hands: the kind matches the row, the row holds the card and is exactly what
// left the table; a refusal leaves the table alone.
TEST(PengHuZiChi, TakeOutOnRandomHandsMovesExactlyTheRow) {
    PengHuZiLogic logic;
    std::mt19937 rng(7);
    BYTE deck[80];
    std::memcpy(deck, PengHuZiLogic::m_cbCardDataArray, sizeof(deck));
    for (int round = 0; round < 20000; ++round) {
        std::shuffle(deck, deck + 80, rng);
        Table hand;
        logic.SwitchToCardIndex(deck, static_cast<BYTE>(1 + rng() % 16), hand);
        for (BYTE card : AllCards()) {
            if (hand[PengHuZiLogic::SwitchToCardIndex(card)] == 0) continue;
            Table table;
            std::memcpy(table, hand, sizeof(table));
            BYTE out[3] = {};
            const BYTE kind = logic.TakeOutChiCard(table, card, out);
            if (kind == 0) {
                ASSERT_EQ(std::memcmp(table, hand, sizeof(table)), 0);
                continue;
            }
            ASSERT_EQ(ShapeKind(RowOf(out), card), kind) << RowText(RowOf(out));
            ASSERT_NE(std::find(out, out + 3, card), out + 3);
            Table back;
            std::memcpy(back, hand, sizeof(back));
            ASSERT_TRUE(logic.RemoveCard(back, out, 3));
            ASSERT_EQ(std::memcmp(back, table, sizeof(back)), 0);
        }
    }
}

}  // namespace
