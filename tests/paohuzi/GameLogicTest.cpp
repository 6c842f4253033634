// PaoHuZi card rules: encodings, deck, removal, chi options with bi, hu-xi, red/black and the hu check.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <vector>

#include "zipai/paohuzi/GameLogic.h"

namespace {

using namespace NS_PaoHuZ;

// Count table from card bytes.
struct Hand {
    BYTE t[MAX_INDEX] = {};
    Hand(std::initializer_list<BYTE> cards) {
        for (BYTE c : cards)
            ++t[CGameLogic::SwitchToCardIndex(c)];
    }
    BYTE& operator[](BYTE card) { return t[CGameLogic::SwitchToCardIndex(card)]; }
};

std::vector<BYTE> Row(const BYTE (&row)[3]) {
    return {row[0], row[1], row[2]};
}

TEST(PaoHuZiEncoding, ValidCardsAndIndexes) {
    struct {
        BYTE card;
        bool valid;
    } const cases[] = {{0x00, false}, {0x01, true},  {0x0A, true},  {0x0B, false}, {0x0F, false},
                       {0x10, false}, {0x11, true},  {0x1A, true},  {0x1B, false}, {0x20, false},
                       {0x21, false}, {0x2A, false}, {0x81, false}, {0xFF, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(CGameLogic::IsValidCard(c.card), c.valid) << int(c.card);
        if (!c.valid) {
            EXPECT_EQ(CGameLogic::SwitchToCardIndex(c.card), INVALID_INDEX) << int(c.card);
        }
    }
    for (BYTE i = 0; i < MAX_INDEX; ++i) {
        BYTE card = CGameLogic::SwitchToCardData(i);
        EXPECT_EQ(card, (i < 10 ? 0x01 + i : 0x11 + i - 10));
        EXPECT_EQ(CGameLogic::SwitchToCardIndex(card), i);
    }
    EXPECT_EQ(CGameLogic::SwitchToCardData(BYTE{20}), 0);
    EXPECT_EQ(CGameLogic::SwitchToCardData(BYTE{0xFF}), 0);

    std::vector<BYTE> red;
    for (int c = 0; c < 256; ++c)
        if (CGameLogic::IsValidCard(static_cast<BYTE>(c)) && CGameLogic::IsRedCard(static_cast<BYTE>(c)))
            red.push_back(static_cast<BYTE>(c));
    EXPECT_FALSE(CGameLogic::IsRedCard(0));
    EXPECT_EQ(red, (std::vector<BYTE>{0x02, 0x07, 0x0A, 0x12, 0x17, 0x1A}));
}

TEST(PaoHuZiEncoding, CountTableToListVisitsSmallThenBigOfEachNumber) {
    Hand h{0x11, 0x01, 0x01, 0x1A, 0x02, 0x0A, 0x12};
    BYTE out[MAX_COUNT] = {};
    ASSERT_EQ(CGameLogic::SwitchToCardData(h.t, out, MAX_COUNT), 7);
    EXPECT_EQ(std::vector<BYTE>(out, out + 7), (std::vector<BYTE>{0x01, 0x01, 0x11, 0x02, 0x12, 0x0A, 0x1A}));

    // The limit stops the writing; nothing is written past it.
    BYTE small[4] = {0, 0, 0, 0xEE};
    EXPECT_EQ(CGameLogic::SwitchToCardData(h.t, small, 3), 3);
    EXPECT_EQ(std::vector<BYTE>(small, small + 4), (std::vector<BYTE>{0x01, 0x01, 0x11, 0xEE}));

    // List to table: bytes that are no card are skipped, not counted out of bounds.
    const BYTE list[] = {0x01, 0x00, 0x1A, 0x0B, 0x20, 0xFF, 0x01};
    BYTE table[MAX_INDEX];
    std::memset(table, 9, sizeof(table));
    EXPECT_EQ(CGameLogic::SwitchToCardIndex(list, sizeof(list), table), 3);
    EXPECT_EQ(table[0], 2);
    EXPECT_EQ(table[19], 1);
    EXPECT_EQ(CGameLogic::GetCardCount(table), 3);
}

TEST(PaoHuZiDeck, TableAndDeals) {
    for (int i = 0; i < FULL_COUNT; ++i)
        EXPECT_EQ(CGameLogic::m_cbCardDataArray[i], (i < 40 ? 0x01 : 0x11) + (i % 10)) << i;

    BYTE deal[FULL_COUNT];
    CGameLogic::RandCardData(deal, FULL_COUNT);
    BYTE table[MAX_INDEX];
    EXPECT_EQ(CGameLogic::SwitchToCardIndex(deal, FULL_COUNT, table), FULL_COUNT);
    for (BYTE i = 0; i < MAX_INDEX; ++i)
        EXPECT_EQ(table[i], 4) << int(i);

    // A short deal draws from the whole deck: big cards and every number turn up.
    BYTE seen[MAX_INDEX] = {};
    for (int round = 0; round < 50; ++round) {
        BYTE hand[MAX_COUNT];
        CGameLogic::RandCardData(hand, MAX_COUNT);
        CGameLogic::SwitchToCardIndex(hand, MAX_COUNT, table);
        for (BYTE i = 0; i < MAX_INDEX; ++i) {
            EXPECT_LE(table[i], 4);
            seen[i] |= table[i] != 0;
        }
    }
    for (BYTE i = 0; i < MAX_INDEX; ++i)
        EXPECT_TRUE(seen[i]) << int(i);

    // More than the deck holds is refused.
    BYTE big[FULL_COUNT + 1];
    std::memset(big, 0xEE, sizeof(big));
    CGameLogic::RandCardData(big, FULL_COUNT + 1);
    EXPECT_EQ(big[0], 0xEE);
}

TEST(PaoHuZiRemove, ListIsAllOrNothingAndCompacts) {
    struct Case {
        std::vector<BYTE> list;
        std::vector<BYTE> remove;
        bool ok;
        std::vector<BYTE> after;  // the whole list afterwards
    };
    const Case cases[] = {
        {{0x01, 0x02, 0x01, 0x13}, {0x01}, true, {0x02, 0x01, 0x13, 0x13}},
        {{0x01, 0x02, 0x01, 0x13}, {0x01, 0x01}, true, {0x02, 0x13, 0x01, 0x13}},
        {{0x01, 0x02, 0x01, 0x13}, {0x01, 0x01, 0x01}, false, {0x01, 0x02, 0x01, 0x13}},
        {{0x01, 0x02, 0x01, 0x13}, {0x13, 0x05}, false, {0x01, 0x02, 0x01, 0x13}},
        {{0x01, 0x00, 0x02}, {0x00}, false, {0x01, 0x00, 0x02}},  // an empty slot is no card
        {{0x01, 0x02}, {}, true, {0x01, 0x02}},
    };
    for (const Case& c : cases) {
        std::vector<BYTE> list = c.list;
        EXPECT_EQ(CGameLogic::RemoveCard(list.data(), static_cast<BYTE>(list.size()), c.remove.data(),
                                         static_cast<BYTE>(c.remove.size())),
                  c.ok);
        EXPECT_EQ(list, c.after);
    }

    // 21 cards is the limit of the list form.
    std::vector<BYTE> full(MAX_COUNT, 0x05);
    const BYTE five = 0x05;
    EXPECT_TRUE(CGameLogic::RemoveCard(full.data(), MAX_COUNT, &five, 1));
    std::vector<BYTE> over(MAX_COUNT + 1, 0x05);
    EXPECT_FALSE(CGameLogic::RemoveCard(over.data(), MAX_COUNT + 1, &five, 1));
    EXPECT_EQ(over, std::vector<BYTE>(MAX_COUNT + 1, 0x05));
}

TEST(PaoHuZiRemove, CountTableIsAllOrNothing) {
    Hand h{0x01, 0x01, 0x12};
    EXPECT_TRUE(CGameLogic::RemoveCard(h.t, BYTE{0x01}));
    EXPECT_EQ(h[0x01], 1);
    for (BYTE bad : {BYTE{0x00}, BYTE{0x0B}, BYTE{0x20}, BYTE{0xFF}, BYTE{0x05}})
        EXPECT_FALSE(CGameLogic::RemoveCard(h.t, bad)) << int(bad);

    const BYTE some[] = {0x01, 0x12, 0x01};  // the second small 1 is missing
    Hand before = h;
    EXPECT_FALSE(CGameLogic::RemoveCard(h.t, some, 3));
    EXPECT_EQ(std::memcmp(h.t, before.t, MAX_INDEX), 0);
    const BYTE invalid[] = {0x01, 0x0C};
    EXPECT_FALSE(CGameLogic::RemoveCard(h.t, invalid, 2));
    EXPECT_EQ(std::memcmp(h.t, before.t, MAX_INDEX), 0);
    EXPECT_TRUE(CGameLogic::RemoveCard(h.t, some, 2));
    EXPECT_EQ(CGameLogic::GetCardCount(h.t), 0);
}

TEST(PaoHuZiRemove, TiWeiListsAndPairTests) {
    Hand h{0x03, 0x03, 0x03, 0x03, 0x15, 0x15, 0x15, 0x1A, 0x1A, 0x1A, 0x1A, 0x07, 0x07};
    BYTE list[MAX_INDEX];
    ASSERT_EQ(CGameLogic::GetAcitonTiCard(h.t, list), 2);
    EXPECT_EQ(list[0], 2);
    EXPECT_EQ(list[1], 19);
    ASSERT_EQ(CGameLogic::GetActionWeiCard(h.t, list), 1);
    EXPECT_EQ(list[0], 14);
    EXPECT_TRUE(CGameLogic::IsTiPaoCard(h.t, 0x15));
    EXPECT_FALSE(CGameLogic::IsTiPaoCard(h.t, 0x03));
    EXPECT_TRUE(CGameLogic::IsWeiPengCard(h.t, 0x07));
    EXPECT_FALSE(CGameLogic::IsWeiPengCard(h.t, 0x15));
    for (BYTE bad : {BYTE{0x00}, BYTE{0x0B}, BYTE{0xFF}}) {
        EXPECT_FALSE(CGameLogic::IsTiPaoCard(h.t, bad));
        EXPECT_FALSE(CGameLogic::IsWeiPengCard(h.t, bad));
    }
}

tagWeaveItem Weave(BYTE kind, std::initializer_list<BYTE> cards) {
    tagWeaveItem w{};
    w.cbKind = kind;
    w.cbCount = static_cast<BYTE>(cards.size());
    BYTE i = 0;
    for (BYTE c : cards)
        w.cbCards[i++] = c;
    w.cbCenter = w.cbCards[0];
    return w;
}

TEST(PaoHuZiHuXi, WeaveTable) {
    struct {
        tagWeaveItem weave;
        BYTE huxi;
    } const cases[] = {
        {Weave(WEAVE_TI, {0x13, 0x13, 0x13, 0x13}), 12}, {Weave(WEAVE_TI, {0x03, 0x03, 0x03, 0x03}), 9},
        {Weave(WEAVE_PAO, {0x14, 0x14, 0x14, 0x14}), 9}, {Weave(WEAVE_PAO, {0x04, 0x04, 0x04, 0x04}), 6},
        {Weave(WEAVE_WEI, {0x15, 0x15, 0x15}), 6},       {Weave(WEAVE_WEI, {0x05, 0x05, 0x05}), 3},
        {Weave(WEAVE_PENG, {0x16, 0x16, 0x16}), 3},      {Weave(WEAVE_PENG, {0x06, 0x06, 0x06}), 1},
        {Weave(WEAVE_CHI, {0x11, 0x12, 0x13}), 6},       {Weave(WEAVE_CHI, {0x03, 0x01, 0x02}), 3},
        {Weave(WEAVE_CHI, {0x1A, 0x12, 0x17}), 6},       {Weave(WEAVE_CHI, {0x02, 0x07, 0x0A}), 3},
        {Weave(WEAVE_CHI, {0x02, 0x03, 0x04}), 0},       {Weave(WEAVE_CHI, {0x01, 0x01, 0x11}), 0},
        {Weave(WEAVE_CHI2, {0x11, 0x12, 0x13}), 0},      {Weave(0x40, {0x15, 0x15, 0x15}), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CGameLogic::GetWeaveHuXi(c.weave), c.huxi)
            << int(c.weave.cbKind) << " " << int(c.weave.cbCards[0]);
}

// A hand of 20 card bytes holding `red` red cards (small 2s and 7s), the rest black small 4s.
struct RedArg {
    BYTE cards[MAX_INDEX] = {};
    tagArgForGetHuType arg{cards, 0, nullptr};
    explicit RedArg(int red, int black = 0) {
        for (int i = 0; i < red && i < MAX_INDEX; ++i)
            cards[i] = (i % 2) ? 0x07 : 0x12;
        for (int i = red; i < red + black && i < MAX_INDEX; ++i)
            cards[i] = 0x04;
    }
};

TEST(PaoHuZiHuType, RedCountsOfHandAndWeaves) {
    struct {
        int red;
        BYTE type;
    } const cases[] = {{0, HU_TYPE_BLACK}, {1, HU_TYPE_PLAIN}, {9, HU_TYPE_PLAIN},  {10, HU_TYPE_RED},
                       {11, HU_TYPE_RED},  {12, HU_TYPE_RED},  {13, HU_TYPE_PLAIN}, {20, HU_TYPE_PLAIN}};
    for (const auto& c : cases) {
        RedArg a(c.red, 3);
        EXPECT_EQ(CGameLogic::GetHuType(a.arg), c.type) << c.red;
    }
    // Weaves count their first cbCount cards; a bogus count reads no further than the four slots.
    RedArg a(8);
    tagWeaveItem weaves[2] = {Weave(WEAVE_CHI, {0x02, 0x07, 0x0A}),
                              Weave(WEAVE_TI, {0x1A, 0x1A, 0x1A, 0x1A})};
    weaves[0].cbCount = 2;  // only 2 and 7 count
    a.arg.cbWeaveCount = 1;
    a.arg.pWeaves = weaves;
    EXPECT_EQ(CGameLogic::GetHuType(a.arg), HU_TYPE_RED);  // 8 + 2
    weaves[1].cbCount = 200;
    a.arg.cbWeaveCount = 2;
    EXPECT_EQ(CGameLogic::GetHuType(a.arg), HU_TYPE_PLAIN);  // 8 + 2 + 4
    tagArgForGetHuType none{nullptr, 0, nullptr};
    EXPECT_EQ(CGameLogic::GetHuType(none), HU_TYPE_BLACK);
}

TEST(PaoHuZiChi, TakeOutOrderAndLimits) {
    struct Case {
        const char* what;
        Hand hand;
        BYTE card;
        BYTE kind;
        std::vector<BYTE> out;
    };
    const Case cases[] = {
        {"2-7-10 first", {0x02, 0x03, 0x04, 0x07, 0x0A}, 0x02, CHI_2_7_10, {0x02, 0x07, 0x0A}},
        {"2-7-10 from the 10", {0x12, 0x17, 0x1A}, 0x1A, CHI_2_7_10, {0x12, 0x17, 0x1A}},
        {"a triple blocks 2-7-10",
         {0x02, 0x07, 0x07, 0x07, 0x0A, 0x03, 0x04},
         0x02,
         CHI_LEFT,
         {0x02, 0x03, 0x04}},
        {"left before center", {0x04, 0x05, 0x06, 0x03}, 0x04, CHI_LEFT, {0x04, 0x05, 0x06}},
        {"center before right", {0x03, 0x04, 0x05, 0x02}, 0x04, CHI_CENTER, {0x03, 0x04, 0x05}},
        {"right", {0x02, 0x03, 0x04}, 0x04, CHI_RIGHT, {0x02, 0x03, 0x04}},
        {"small 9 is never lowest", {0x09, 0x0A, 0x08}, 0x09, CHI_CENTER, {0x08, 0x09, 0x0A}},
        {"small 10 only highest", {0x08, 0x09, 0x0A}, 0x0A, CHI_RIGHT, {0x08, 0x09, 0x0A}},
        {"no run across sizes", {0x09, 0x0A, 0x11}, 0x0A, 0, {}},
        {"no wrap past 10", {0x0A, 0x01, 0x02}, 0x0A, 0, {}},
        {"mixed, two small", {0x05, 0x05, 0x15}, 0x05, CHI_TWO_SMALL, {0x05, 0x05, 0x15}},
        {"mixed, two big", {0x15, 0x15, 0x05}, 0x15, CHI_TWO_BIG, {0x15, 0x15, 0x05}},
        {"other size pair", {0x05, 0x15, 0x15}, 0x05, CHI_TWO_BIG, {0x05, 0x15, 0x15}},
        {"other size triple blocks", {0x05, 0x05, 0x15, 0x15, 0x15}, 0x05, 0, {}},
        {"run member held three times", {0x04, 0x05, 0x05, 0x05, 0x06}, 0x04, 0, {}},
        {"card not in hand", {0x15, 0x15}, 0x05, 0, {}},
        {"no card", {0x01, 0x02, 0x03}, 0x00, 0, {}},
        {"not a card", {0x01, 0x02, 0x03}, 0x0B, 0, {}},
    };
    for (const Case& c : cases) {
        Hand h = c.hand;
        BYTE out[3] = {};
        EXPECT_EQ(CGameLogic::TakeOutChiCard(h.t, c.card, out), c.kind) << c.what;
        if (c.kind == 0) {
            EXPECT_EQ(std::memcmp(h.t, c.hand.t, MAX_INDEX), 0) << c.what;
            continue;
        }
        EXPECT_EQ(Row(out), c.out) << c.what;
        Hand expect = c.hand;
        for (BYTE card : c.out)
            --expect[card];
        EXPECT_EQ(std::memcmp(h.t, expect.t, MAX_INDEX), 0) << c.what;
    }
}

struct Option {
    BYTE kind;
    std::vector<std::vector<BYTE>> rows;
};

std::vector<Option> Options(const Hand& h, BYTE card) {
    tagChiCardInfo info[MAX_CHI_INFO];
    std::memset(info, 0xEE, sizeof(info));
    BYTE n = CGameLogic::GetActionChiCard(h.t, card, info);
    std::vector<Option> out;
    for (BYTE i = 0; i < n; ++i) {
        EXPECT_EQ(info[i].cbCenter, card);
        Option o{info[i].cbChiKind, {}};
        for (BYTE r = 0; r < info[i].cbRowCount; ++r)
            o.rows.push_back(Row(info[i].cbRows[r]));
        out.push_back(o);
    }
    return out;
}

void ExpectOptions(const char* what, const std::vector<Option>& got, const std::vector<Option>& want) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].kind, want[i].kind) << what << " option " << i;
        EXPECT_EQ(got[i].rows, want[i].rows) << what << " option " << i;
    }
}

TEST(PaoHuZiChi, OptionsAndBi) {
    struct Case {
        const char* what;
        Hand hand;
        BYTE card;
        std::vector<Option> options;
    };
    const Case cases[] = {
        {"three held: no option", {0x05, 0x05, 0x05, 0x04, 0x06}, 0x05, {}},
        {"no card", {0x01, 0x02, 0x03}, 0x00, {}},
        {"not a card", {0x01, 0x02, 0x03}, 0x1B, {}},
        {"2-7-10 on a 7", {0x02, 0x0A}, 0x07, {{CHI_2_7_10, {{0x02, 0x07, 0x0A}}}}},
        {"2-7-10 blocked by three 2s", {0x02, 0x02, 0x02, 0x0A}, 0x07, {}},
        {"2-7-10 blocked by three 10s", {0x02, 0x0A, 0x0A, 0x0A}, 0x07, {}},
        // Small 1 onto small 1, 2, 3: the run leaves a small 1 that nothing can take: dropped.
        {"small 1, bi impossible", {0x01, 0x02, 0x03}, 0x01, {}},
        // With a pair of big 1 the leftover small 1 goes into a bi row.
        {"small 1, bi rows",
         {0x01, 0x02, 0x03, 0x11, 0x11},
         0x01,
         {{CHI_TWO_SMALL, {{0x01, 0x01, 0x11}}},
          {CHI_TWO_BIG, {{0x01, 0x11, 0x11}, {0x01, 0x02, 0x03}}},
          {CHI_LEFT, {{0x01, 0x02, 0x03}, {0x01, 0x11, 0x11}}}}},
        // Two small 1 held: up to two bi rows, three rows in all.
        {"two held, three rows",
         {0x01, 0x01, 0x02, 0x02, 0x03, 0x03, 0x11, 0x11},
         0x01,
         {{CHI_TWO_SMALL, {{0x01, 0x01, 0x11}, {0x01, 0x02, 0x03}}},
          {CHI_TWO_BIG, {{0x01, 0x11, 0x11}, {0x01, 0x02, 0x03}, {0x01, 0x02, 0x03}}},
          {CHI_LEFT, {{0x01, 0x02, 0x03}, {0x01, 0x02, 0x03}, {0x01, 0x11, 0x11}}}}},
        // With one big 1 the run option's second copy of small 1 finds no third row: dropped.
        {"two held, bi fails",
         {0x01, 0x01, 0x02, 0x02, 0x03, 0x03, 0x11},
         0x01,
         {{CHI_TWO_SMALL, {{0x01, 0x01, 0x11}, {0x01, 0x02, 0x03}}}}},
        {"small 9 runs",
         {0x07, 0x08, 0x0A},
         0x09,
         {{CHI_CENTER, {{0x08, 0x09, 0x0A}}}, {CHI_RIGHT, {{0x07, 0x08, 0x09}}}}},
        {"small 10 runs", {0x08, 0x09, 0x11, 0x12}, 0x0A, {{CHI_RIGHT, {{0x08, 0x09, 0x0A}}}}},
        {"big 1 never after small 10", {0x09, 0x0A, 0x12, 0x13}, 0x11, {{CHI_LEFT, {{0x11, 0x12, 0x13}}}}},
        // The second mixed form leaves the held small 5, which nothing can take.
        {"second mixed dropped by bi", {0x05, 0x15, 0x15}, 0x05, {{CHI_TWO_SMALL, {{0x05, 0x05, 0x15}}}}},
    };
    for (const Case& c : cases)
        ExpectOptions(c.what, Options(c.hand, c.card), c.options);
    // The most a card can have: two mixed, 2-7-10 and three runs (bi rows where a small 7 is left).
    Hand six{0x07, 0x17, 0x17, 0x02, 0x0A, 0x05, 0x06, 0x08, 0x09};
    std::vector<Option> got = Options(six, 0x07);
    ASSERT_EQ(got.size(), 6u);
    EXPECT_EQ(got[0].kind, CHI_TWO_SMALL);
    EXPECT_EQ(got[1].kind, CHI_TWO_BIG);
    EXPECT_EQ(got[2].kind, CHI_2_7_10);
    EXPECT_EQ(got[3].kind, CHI_LEFT);
    EXPECT_EQ(got[4].kind, CHI_CENTER);
    EXPECT_EQ(got[5].kind, CHI_RIGHT);
}

TEST(PaoHuZiChi, IsChiCard) {
    struct Case {
        const char* what;
        Hand hand;
        BYTE card;
        bool chi;
    };
    const Case cases[] = {
        {"run", {0x02, 0x03}, 0x01, true},
        {"nothing fits", {0x05, 0x09}, 0x01, false},
        {"leftover copy", {0x01, 0x02, 0x03}, 0x01, false},
        {"every copy used", {0x01, 0x02, 0x03, 0x11, 0x11}, 0x01, true},
        {"no card", {0x02, 0x03}, 0x00, false},
        {"not a card", {0x02, 0x03}, 0x2A, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CGameLogic::IsChiCard(c.hand.t, c.card), c.chi) << c.what;
    Hand full{};
    full.t[0] = 0xFF;  // no room for one more
    EXPECT_FALSE(CGameLogic::IsChiCard(full.t, 0x01));
}

TEST(PaoHuZiAnalyse, SmallHandsAndSizes) {
    CAnalyseItemArray items;
    EXPECT_TRUE(CGameLogic::AnalyseCard(Hand{}.t, items));
    EXPECT_EQ(items.GetCount(), 0);

    ASSERT_TRUE(CGameLogic::AnalyseCard(Hand{0x17, 0x17}.t, items));
    ASSERT_EQ(items.GetCount(), 1);
    EXPECT_EQ(items[0].cbEye, 0x17);
    EXPECT_EQ(items[0].cbWeaveCount, 0);
    EXPECT_EQ(items[0].cbHuXi, 0);

    // Nothing is cleared: later calls append.
    ASSERT_TRUE(CGameLogic::AnalyseCard(Hand{0x01, 0x02, 0x03}.t, items));
    ASSERT_EQ(items.GetCount(), 2);
    EXPECT_EQ(items[1].cbEye, 0);
    EXPECT_EQ(items[1].cbHuXi, 3);
    ASSERT_EQ(items[1].cbWeaveCount, 1);
    EXPECT_EQ(items[1].weaves[0].cbKind, WEAVE_CHI);
    EXPECT_EQ(items[1].weaves[0].cbCenter, 0x01);

    CAnalyseItemArray none;
    for (const Hand& h : {Hand{0x05}, Hand{0x05, 0x06}, Hand{0x01, 0x02, 0x03, 0x04}, Hand{0x01, 0x02, 0x04}})
        EXPECT_FALSE(CGameLogic::AnalyseCard(h.t, none));
    EXPECT_EQ(none.GetCount(), 0);

    // More cards than seven weaves and a pair, and tables no deck can make, are refused safely.
    Hand many{};
    for (BYTE i = 0; i < 8; ++i)
        many.t[i] = 3;
    EXPECT_FALSE(CGameLogic::AnalyseCard(many.t, none));
    Hand hostile{};
    std::memset(hostile.t, 0xFF, MAX_INDEX);
    EXPECT_FALSE(CGameLogic::AnalyseCard(hostile.t, none));
    Hand heap{};
    heap.t[4] = 21;
    EXPECT_FALSE(CGameLogic::AnalyseCard(heap.t, none));
}

std::vector<std::vector<BYTE>> WeavesOf(const tagAnalyseItem& item) {
    std::vector<std::vector<BYTE>> out;
    for (BYTE i = 0; i < item.cbWeaveCount; ++i)
        out.push_back({item.weaves[i].cbCards[0], item.weaves[i].cbCards[1], item.weaves[i].cbCards[2]});
    return out;
}

TEST(PaoHuZiAnalyse, OrderAndDuplicatesOfTheCombinations) {
    // Candidates: 4-5-6, 5-6-7 twice (two 5s, 6s, 7s), then the mixed weaves of small 7 and of big 7.
    // The combinations {4-5-6, 5-6-7 (first or second copy), 7-b7-b7 or b7-b7-7} come in odometer order,
    // so the copies of 5-6-7 interleave with the two mixed forms.
    const Hand hand{0x04, 0x05, 0x05, 0x06, 0x06, 0x07, 0x07, 0x17, 0x17};
    CAnalyseItemArray items;
    ASSERT_TRUE(CGameLogic::AnalyseCard(hand.t, items));
    using W = std::vector<std::vector<BYTE>>;
    const W a = {{0x04, 0x05, 0x06}, {0x05, 0x06, 0x07}, {0x07, 0x17, 0x17}};
    const W b = {{0x04, 0x05, 0x06}, {0x05, 0x06, 0x07}, {0x17, 0x17, 0x07}};
    ASSERT_EQ(items.GetCount(), 4);
    EXPECT_EQ(WeavesOf(items[0]), a);
    EXPECT_EQ(WeavesOf(items[1]), b);
    EXPECT_EQ(WeavesOf(items[2]), a);
    EXPECT_EQ(WeavesOf(items[3]), b);
    for (INT i = 0; i < 4; ++i) {
        EXPECT_EQ(items[i].cbEye, 0);
        EXPECT_EQ(items[i].weaves[2].cbCenter, items[i].weaves[2].cbCards[0]);
    }

    // A triple may be broken up; two copies of 4-5-6 give the same item twice, each with the pair.
    items.RemoveAll();
    ASSERT_TRUE(CGameLogic::AnalyseCard(Hand{0x03, 0x03, 0x03, 0x04, 0x04, 0x05, 0x05, 0x06}.t, items));
    ASSERT_EQ(items.GetCount(), 2);
    for (INT i = 0; i < 2; ++i) {
        EXPECT_EQ(items[i].cbEye, 0x03);
        EXPECT_EQ(WeavesOf(items[i]), (W{{0x03, 0x04, 0x05}, {0x04, 0x05, 0x06}}));
    }
}

// ---- Hu check ----

tagHuCardInfo Info() {
    tagHuCardInfo info;
    std::memset(&info, 0xEE, sizeof(info));  // garbage the check must clear
    return info;
}

TEST(PaoHuZiHu, ThresholdsByRedCount) {
    // Small 4, 5, 6 is worth nothing; the hu-xi comes from the table.
    const Hand hand{0x04, 0x05};
    struct {
        int red;
        BYTE onTable;
        bool hu;
    } const cases[] = {
        {10, 14, true},  {10, 9, false}, {9, 14, false}, {0, 15, true},  {0, 14, false},
        {13, 14, false}, {13, 15, true}, {12, 10, true}, {11, 10, true},
    };
    CGameLogic logic;
    for (const auto& c : cases) {
        RedArg a(c.red);
        tagHuCardInfo info = Info();
        EXPECT_EQ(logic.GetHuCardInfo(hand.t, 0x06, c.onTable, info, a.arg), c.hu)
            << c.red << " " << int(c.onTable);
        EXPECT_EQ(info.cbHuXi, 0);
        ASSERT_EQ(info.cbWeaveCount, 1);
        EXPECT_EQ(info.weaves[0].cbCenter, 0x04);
    }
}

TEST(PaoHuZiHu, SeatVetoOnlyForPlainHands) {
    const Hand hand{0x04, 0x05};
    CGameLogic logic;
    logic.SetSeat(1);
    logic.SetSeatFlag(1, 1);
    logic.SetSeatFlag(7, 1);  // no such chair: ignored
    tagHuCardInfo info = Info();
    RedArg plain(3), red(10), black(0);
    EXPECT_FALSE(logic.GetHuCardInfo(hand.t, 0x06, 20, info, plain.arg));
    EXPECT_TRUE(logic.GetHuCardInfo(hand.t, 0x06, 20, info, red.arg));
    EXPECT_TRUE(logic.GetHuCardInfo(hand.t, 0x06, 20, info, black.arg));
    logic.SetSeat(0);
    EXPECT_TRUE(logic.GetHuCardInfo(hand.t, 0x06, 20, info, plain.arg));
    logic.SetSeat(9);  // outside the table: no flag
    EXPECT_TRUE(logic.GetHuCardInfo(hand.t, 0x06, 20, info, plain.arg));
}

TEST(PaoHuZiHu, WholeHandFirstThenPengThenWei) {
    CGameLogic logic;
    RedArg black(0);
    tagHuCardInfo info = Info();

    // The card joins two in the hand and the whole hand lays out as chi weaves: 1-2-3, 2-3-4, 2-7-10.
    const Hand chi{0x01, 0x02, 0x02, 0x03, 0x03, 0x04, 0x07, 0x0A};
    ASSERT_TRUE(logic.GetHuCardInfo(chi.t, 0x02, 9, info, black.arg));
    EXPECT_EQ(info.cbHuXi, 6);
    ASSERT_EQ(info.cbWeaveCount, 3);
    for (BYTE i = 0; i < 3; ++i)
        EXPECT_EQ(info.weaves[i].cbKind, WEAVE_CHI);

    // Not enough that way: the card makes a peng with the pair instead, the rest is analysed.
    const Hand peng{0x15, 0x15, 0x01, 0x02, 0x03};
    ASSERT_TRUE(logic.GetHuCardInfo(peng.t, 0x15, 12, info, black.arg));
    EXPECT_EQ(info.cbHuXi, 6);  // big peng 3 + small 1-2-3 3
    ASSERT_EQ(info.cbWeaveCount, 2);
    EXPECT_EQ(info.weaves[0].cbKind, WEAVE_PENG);
    EXPECT_EQ(info.weaves[0].cbCards[2], 0x15);
    EXPECT_EQ(info.weaves[1].cbKind, WEAVE_CHI);
    EXPECT_FALSE(logic.GetHuCardInfo(peng.t, 0x15, 8, info, black.arg));

    // A triple still in the hand counts as wei; the analysis gets the rest.
    const Hand wei{0x19, 0x19, 0x19, 0x02, 0x03, 0x08, 0x08};
    ASSERT_TRUE(logic.GetHuCardInfo(wei.t, 0x01, 6, info, black.arg));
    EXPECT_EQ(info.cbHuXi, 9);
    EXPECT_EQ(info.cbEye, 0x08);
    ASSERT_EQ(info.cbWeaveCount, 2);
    EXPECT_EQ(info.weaves[0].cbKind, WEAVE_WEI);
    EXPECT_EQ(info.weaves[0].cbCenter, 0x19);
    EXPECT_EQ(info.weaves[1].cbCenter, 0x01);

    // Without a current card the hand is checked as it is.
    const Hand done{0x11, 0x12, 0x13, 0x16, 0x16};
    ASSERT_TRUE(logic.GetHuCardInfo(done.t, 0, 9, info, black.arg));
    EXPECT_EQ(info.cbHuXi, 6);
    EXPECT_EQ(info.cbEye, 0x16);
}

TEST(PaoHuZiHu, HandOfTriplesIsComplete) {
    // Six triples and a pair; the third card of the pair makes the peng and nothing is left over.
    Hand hand{0x11, 0x11, 0x11, 0x13, 0x13, 0x13, 0x15, 0x15, 0x15, 0x17,
              0x17, 0x17, 0x19, 0x19, 0x19, 0x04, 0x04, 0x04, 0x06, 0x06};
    CGameLogic logic;
    RedArg plain(6);
    tagHuCardInfo info = Info();
    ASSERT_TRUE(logic.GetHuCardInfo(hand.t, 0x06, 0, info, plain.arg));
    EXPECT_EQ(info.cbHuXi, 1 + 5 * 6 + 3);
    EXPECT_EQ(info.cbEye, 0);
    ASSERT_EQ(info.cbWeaveCount, 7);
    EXPECT_EQ(info.weaves[0].cbKind, WEAVE_PENG);
    for (BYTE i = 1; i < 7; ++i)
        EXPECT_EQ(info.weaves[i].cbKind, WEAVE_WEI);
}

TEST(PaoHuZiHu, BadInputIsRefused) {
    CGameLogic logic;
    RedArg black(0);
    tagHuCardInfo info = Info();
    const Hand hand{0x04, 0x05};
    for (BYTE bad : {BYTE{0x0B}, BYTE{0x10}, BYTE{0x20}, BYTE{0xFF}})
        EXPECT_FALSE(logic.GetHuCardInfo(hand.t, bad, 30, info, black.arg)) << int(bad);
    Hand hostile{};
    std::memset(hostile.t, 0xFF, MAX_INDEX);
    EXPECT_FALSE(logic.GetHuCardInfo(hostile.t, 0x01, 30, info, black.arg));
    Hand triples{};
    for (BYTE i = 0; i < 8; ++i)
        triples.t[i] = 3;  // 24 cards: more than a hand can lay out
    EXPECT_FALSE(logic.GetHuCardInfo(triples.t, 0, 30, info, black.arg));
    EXPECT_LE(info.cbWeaveCount, MAX_WEAVE);
}

}  // namespace
