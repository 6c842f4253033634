// Findings of the fuzz target of the PengHuZi table view (fuzz/FuzzPengHuZiView.cpp), on the
// headless table of the view tests.
//
// A hu-xi record carries any two 32-bit values: the seat's second text shows their difference and a
// change shows its amount as an effect, both taken in 64 bits (they used to overflow an int). The
// end panels write every score and count for the whole range of its field.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "tests/penghuzi/PengHuZiClientSupport.h"

namespace {

using namespace penghztest;

class PengHuZiViewFuzzRegression : public TableTest {};

constexpr INT32 kMax = std::numeric_limits<INT32>::max();
constexpr INT32 kMin = std::numeric_limits<INT32>::min();

TEST_F(PengHuZiViewFuzzRegression, HuXiValuesFarApartShowTheirWholeDifference) {
    struct Case {
        INT32 nHuXi, nSeatHuXi;
        const char* pszDifference;
    };
    // In turn on chair 1 (the seat "Button_herd_3" of chair 0's view): each record changes the
    // shown value, so each one adds an effect.
    const std::vector<Case> cases = {
        {kMax, kMin, "4294967295"},
        {kMin, kMax, "-4294967295"},  // a change of -4294967295 from the one before
        {kMax, 0, "2147483647"},      // and of +4294967295
        {0, kMin, "2147483648"},
    };
    int nEffects = pView->getNumberEffectCount(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszDifference);
        game(USER_HU_XI, Bytes(MakeHuXi({0, c.nHuXi}, {0, c.nSeatHuXi})));
        EXPECT_EQ(pView->getHuXi(1), c.nHuXi);
        EXPECT_EQ(TextOf(findIn("Button_herd_3", "Text_huxi")), std::to_string(c.nSeatHuXi));
        EXPECT_EQ(TextOf(findIn("Button_herd_3", "Text_huxi_c")), std::string(c.pszDifference) + "胡息");
        EXPECT_EQ(pView->getNumberEffectCount(1), ++nEffects);
    }
}

TEST_F(PengHuZiViewFuzzRegression, EndPanelNumbersCoverTheWholeRangeOfTheirFields) {
    deal({0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x11, 0x12, 0x13, 0x14, 0x05});
    CMD_S_GameEnd end{};
    end.wWinUser = 1;
    end.wProvideUser = INVALID_CHAIR;
    const INT32 lScores[GAME_PLAYER] = {kMin, kMax, 0, -1};
    std::memcpy(reinterpret_cast<BYTE*>(&end) + offsetof(CMD_S_GameEnd, lGameScore), lScores,
                sizeof(lScores));
    game(GAME_END, Bytes(end));
    EXPECT_EQ(AtlasText(findIn("Panel_end_0", "AtlasLabel_hu")), "/2147483648");

    CMD_S_TotalScore total{};
    const INT32 nCounts[GAME_PLAYER] = {kMin, 2, 0, 0};
    std::memcpy(reinterpret_cast<BYTE*>(&total) + offsetof(CMD_S_TotalScore, nHuCount), nCounts,
                sizeof(nCounts));
    const INT32 lTotals[GAME_PLAYER] = {kMin, kMax, 0, 0};
    std::memcpy(reinterpret_cast<BYTE*>(&total) + offsetof(CMD_S_TotalScore, lTotalScore), lTotals,
                sizeof(lTotals));
    game(TOTAL_SCORE, Bytes(total));
    EXPECT_EQ(AtlasText(findIn("Panel_0", "AtlasLabel_hu")), "/2147483648");
    EXPECT_EQ(AtlasText(findIn("Panel_0", "AtlasLabel_huxi")), "/2147483648");
}

}  // namespace
