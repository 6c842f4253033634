// The pruned decomposition search and the hu check against the literal odometer enumeration: the same
// items in the same order, duplicates included, and the same hu results, on random and worst-case hands.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/paohuzi/PaoHuZiOracle.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define PAOHUZI_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define PAOHUZI_SANITIZED 1
#endif

namespace {

using namespace paohuzi_oracle;

// The plain build checks the full counts; sanitizer builds a quarter. TARNWICK_PAOHUZI_ORACLE_SCALE
// multiplies them for a longer soak.
double Scale() {
    double scale = 1.0;
#ifdef PAOHUZI_SANITIZED
    scale = 0.25;
#endif
    if (const char* env = std::getenv("TARNWICK_PAOHUZI_ORACLE_SCALE")) scale = std::atof(env);
    return scale;
}

int Scaled(int count) {
    int n = static_cast<int>(count * Scale());
    return n < 1 ? 1 : n;
}

std::string Describe(const BYTE t[MAX_INDEX]) {
    std::string s = "{";
    for (int i = 0; i < MAX_INDEX; ++i)
        s += std::to_string(t[i]) + (i + 1 < MAX_INDEX ? "," : "}");
    return s;
}

void MakeHand(Rng& rng, int n, int kind, BYTE t[MAX_INDEX]) {
    switch (kind % 3) {
        case 0:
            DealHand(rng, n, t);
            break;
        case 1:
            DenseHand(rng, n, t);
            break;
        default:
            if (n % 3 == 1) {
                DenseHand(rng, n, t);
            } else {
                BuiltHand(rng, n / 3, n % 3 == 2, t);
            }
            break;
    }
}

// Both analyses of one table, appended after `before` items already in the arrays.
::testing::AssertionResult SameAnalysis(const BYTE t[MAX_INDEX], int before = 0) {
    CAnalyseItemArray fast, slow;
    for (int i = 0; i < before; ++i) {
        tagAnalyseItem sentinel{};
        sentinel.cbEye = static_cast<BYTE>(0x11 + i);
        sentinel.cbHuXi = 77;
        fast.Add(sentinel);
        slow.Add(sentinel);
    }
    const bool bFast = CGameLogic::AnalyseCard(t, fast);
    const bool bSlow = LiteralAnalyseCard(t, slow);
    if (bFast != bSlow)
        return ::testing::AssertionFailure()
               << Describe(t) << ": result " << bFast << " vs literal " << bSlow;
    if (fast.GetCount() != slow.GetCount())
        return ::testing::AssertionFailure()
               << Describe(t) << ": " << fast.GetCount() << " items vs literal " << slow.GetCount();
    for (INT i = 0; i < fast.GetCount(); ++i) {
        if (std::memcmp(&fast[i], &slow[i], sizeof(tagAnalyseItem)) != 0)
            return ::testing::AssertionFailure() << Describe(t) << ": item " << i << " differs";
    }
    return ::testing::AssertionSuccess();
}

TEST(PaoHuZiOracle, AnalyseMatchesLiteralOnRandomHandsOfEverySize) {
    // Small hands are cheap for the literal enumeration, large ones cost up to milliseconds each.
    const struct {
        int size;
        int count;
    } plan[] = {{2, 8000},  {3, 8000},   {5, 10000},  {6, 10000}, {8, 12000},
                {9, 12000}, {11, 12000}, {12, 12000}, {14, 8000}, {15, 8000},
                {17, 5000}, {18, 5000},  {20, 3000},  {21, 3000}, {23, 600}};
    Rng rng(20240611);
    long checked = 0, withItems = 0;
    for (const auto& p : plan) {
        const int count = Scaled(p.count);
        for (int k = 0; k < count; ++k) {
            BYTE t[MAX_INDEX];
            MakeHand(rng, p.size, k, t);
            ASSERT_TRUE(SameAnalysis(t, k % 17 == 0 ? 2 : 0)) << "size " << p.size;
            CAnalyseItemArray items;
            withItems += CGameLogic::AnalyseCard(t, items) && items.GetCount() > 0;
            ++checked;
        }
    }
    std::printf("checked %ld hands, %ld with decompositions\n", checked, withItems);
    if (Scale() >= 1.0) {
        EXPECT_GE(checked, 100000);
    }
    EXPECT_GT(withItems, checked / 10);  // the generators must not only make hopeless hands
}

TEST(PaoHuZiOracle, AnalyseRefusesOtherSizesLikeLiteral) {
    Rng rng(7);
    for (int n : {1, 4, 7, 10, 13, 16, 19, 22, 24, 25, 26, 30}) {
        for (int k = 0; k < Scaled(200); ++k) {
            BYTE t[MAX_INDEX];
            DealHand(rng, n, t);
            ASSERT_TRUE(SameAnalysis(t)) << "size " << n;
            CAnalyseItemArray items;
            EXPECT_FALSE(CGameLogic::AnalyseCard(t, items));
            EXPECT_EQ(items.GetCount(), 0);
        }
    }
}

TEST(PaoHuZiOracle, AnalyseMatchesLiteralOnWorstHands) {
    for (const WorstHand& h : WorstHands()) {
#ifdef PAOHUZI_SANITIZED
        if (h.bLong) continue;
#endif
        EXPECT_TRUE(SameAnalysis(h.cbTable)) << h.pszName;
    }
}

// Random arguments of the hu type: a hand of 20 bytes with a chosen number of red cards.
struct HuArg {
    BYTE cards[MAX_INDEX] = {};
    tagArgForGetHuType arg{cards, 0, nullptr};
    explicit HuArg(Rng& rng) {
        const int red = Uniform(rng, 0, 14);
        for (int i = 0; i < MAX_INDEX; ++i) {
            if (i < red)
                cards[i] = Uniform(rng, 0, 1) ? 0x07 : 0x1A;
            else
                cards[i] = static_cast<BYTE>(Uniform(rng, 0, 3) ? 0x03 + Uniform(rng, 0, 2) : 0);
        }
    }
};

::testing::AssertionResult SameHu(const CGameLogic& logic, BYTE seatFlag, const BYTE t[MAX_INDEX], BYTE card,
                                  BYTE onTable, const tagArgForGetHuType& arg) {
    tagHuCardInfo fast, slow;
    std::memset(&fast, 0xEE, sizeof(fast));
    const bool bFast = logic.GetHuCardInfo(t, card, onTable, fast, arg);
    const bool bSlow = LiteralGetHuCardInfo(t, card, onTable, seatFlag, slow, arg);
    if (bFast != bSlow || std::memcmp(&fast, &slow, sizeof(fast)) != 0)
        return ::testing::AssertionFailure() << Describe(t) << " card " << int(card) << " table hu-xi "
                                             << int(onTable) << ": " << bFast << " vs literal " << bSlow;
    return ::testing::AssertionSuccess();
}

TEST(PaoHuZiOracle, HuCheckMatchesLiteral) {
    // Hand plus current card; 21 is a full hand, the smaller sizes follow ti and pao weaves.
    const struct {
        int total;
        int count;
    } plan[] = {{21, 3000}, {20, 1500}, {18, 3000}, {17, 3000}, {15, 3000}, {14, 3000},
                {12, 3000}, {11, 3000}, {9, 2000},  {8, 2000},  {6, 1000},  {3, 500}};
    Rng rng(99);
    CGameLogic logic;
    long hus = 0, checked = 0;
    for (const auto& p : plan) {
        for (int k = 0; k < Scaled(p.count); ++k) {
            BYTE t[MAX_INDEX];
            MakeHand(rng, p.total, k, t);
            BYTE card = 0;
            if (Uniform(rng, 0, 4) != 0) {  // take one card out again as the current card
                int i;
                do {
                    i = Uniform(rng, 0, 19);
                } while (t[i] == 0);
                --t[i];
                card = CardOf(i);
            }
            const BYTE seatFlag = Uniform(rng, 0, 3) == 0;
            logic.SetSeat(1);
            logic.SetSeatFlag(1, seatFlag);
            HuArg arg(rng);
            const BYTE onTable = static_cast<BYTE>(Uniform(rng, 0, 20));
            ASSERT_TRUE(SameHu(logic, seatFlag, t, card, onTable, arg.arg));
            tagHuCardInfo info;
            hus += logic.GetHuCardInfo(t, card, onTable, info, arg.arg);
            ++checked;
        }
    }
    std::printf("checked %ld hu checks, %ld hu\n", checked, hus);
    EXPECT_GT(hus, checked / 20);
}

TEST(PaoHuZiOracle, HuCheckMatchesLiteralOnWorstHands) {
    CGameLogic logic;
    Rng rng(3);
    for (const WorstHand& h : WorstHands()) {
#ifdef PAOHUZI_SANITIZED
        if (h.bLong) continue;
#endif
        int total = 0;
        for (BYTE c : h.cbTable)
            total += c;
        if (total > 21) continue;
        // Every card of the hand in turn as the current card, and the hand as it is (a few of them on
        // the hands that take the literal enumeration long).
        int tried = 0;
        for (int i = -1; i < MAX_INDEX && (!h.bLong || tried < 3); ++i) {
            BYTE t[MAX_INDEX];
            std::memcpy(t, h.cbTable, MAX_INDEX);
            BYTE card = 0;
            if (i >= 0) {
                if (t[i] == 0) continue;
                --t[i];
                card = CardOf(i);
            }
            HuArg arg(rng);
            EXPECT_TRUE(SameHu(logic, 0, t, card, 9, arg.arg)) << h.pszName;
            ++tried;
        }
    }
}

}  // namespace
