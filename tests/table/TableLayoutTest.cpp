// Nothing on a full table covers anything else that a player reads: the own hand at its tallest and
// widest, every chair's weaves at their most (four cards high), every chair's discards at their
// most, the card on show at each seat in turn, the seats, the room information, the wall, the table
// buttons, the throw hint, the cue of the chair to throw and the operation panel. Cards of one group
// may overlap each other (the hand's rows do); two groups may not. Both tables, from records alone.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/testing/ScreenCheck.h"
#include "games/table/TableBoard.h"
#include "games/table/TableHand.h"
#include "tests/table/TableGames.h"

namespace {

using tabletest::PaoHuZi;
using tabletest::PengHuZi;
using tabletest::Visible;

struct tagPiece {
    std::string strGroup;
    engine::Rect rect;
};

bool Overlap(const engine::Rect& a, const engine::Rect& b) {
    const float t = engine::testing::kOverlapTolerance;
    return a.getMinX() + t < b.getMaxX() && b.getMinX() + t < a.getMaxX() && a.getMinY() + t < b.getMaxY() &&
           b.getMinY() + t < a.getMaxY();
}

std::string RectText(const engine::Rect& r) {
    char sz[96];
    std::snprintf(sz, sizeof(sz), "(%.0f..%.0f, %.0f..%.0f)", r.getMinX(), r.getMaxX(), r.getMinY(),
                  r.getMaxY());
    return sz;
}

template <class Game>
class TableLayout : public tabletest::TablePlay<Game> {
protected:
    engine::Size FrameSize() const override { return engine::Size(1920, 1080); }

    // Every card picture of the table by its group, and the widgets around it.
    std::vector<tagPiece> pieces() const {
        using NS_ZiPaiTable::CTableBoard;
        std::vector<tagPiece> out;
        for (engine::Node* pCard : this->pView->getCardPanel()->getChildren()) {
            if (!pCard->isVisible()) continue;
            const int nTag = pCard->getTag();
            std::string strGroup;
            if (nTag == CTableBoard::TAG_SHOW_CARD)
                strGroup = "card on show";
            else if (nTag >= NS_ZiPaiTable::CTableHand::TAG_BASE)
                strGroup = "own hand";
            else if (nTag >= CTableBoard::TAG_DISCARD_BASE && nTag < CTableBoard::TAG_DISCARD_BASE + 1000)
                strGroup = "discards of position " + std::to_string((nTag - CTableBoard::TAG_DISCARD_BASE) / 100);
            else if (nTag >= CTableBoard::TAG_WEAVE_BASE && nTag < CTableBoard::TAG_DISCARD_BASE)
                strGroup = "weaves of chair " + std::to_string((nTag - CTableBoard::TAG_WEAVE_BASE) / 100);
            else
                continue;
            out.push_back({strGroup, pCard->getWorldBoundingBox()});
        }
        for (int p = 0; p < Game::CHAIRS; ++p) {
            const std::string strSeat = "Button_herd_" + std::to_string(p);
            if (engine::Node* pSeat = this->find(strSeat); Visible(pSeat)) {
                out.push_back({strSeat, pSeat->getWorldBoundingBox()});
                for (engine::Node* pChild : pSeat->getChildren()) {
                    if (pChild->isVisible()) out.push_back({strSeat, pChild->getWorldBoundingBox()});
                }
            }
        }
        for (const char* pszName : {"Button_set", "Button_back", "Button_chat", "Button_record", "Image_info",
                                    "Text_room_id", "Text_ju", "Text_Time", "Text_shenyupai",
                                    "Text_shenyupai_cap", "Sprite_CardAction", "operate_bg", "Sprite_turn_cue"}) {
            engine::Node* pNode = this->find(pszName);
            if (Visible(pNode)) out.push_back({pszName, pNode->getWorldBoundingBox()});
        }
        if (engine::Node* pWall = this->find("Panel_shenyupai"); Visible(pWall)) {
            for (engine::Node* pCard : pWall->getChildren())
                out.push_back({"wall", pCard->getWorldBoundingBox()});
        }
        return out;
    }

    // What lies over what: one line for each two groups that meet (with a place where they do), ""
    // when nothing does.
    std::string overlaps() const {
        const std::vector<tagPiece> all = pieces();
        std::vector<std::string> lines;
        auto note = [&lines](const std::string& strLine, const std::string& strKey) {
            for (const std::string& line : lines) {
                if (line.rfind(strKey, 0) == 0) return;
            }
            lines.push_back(strKey + strLine);
        };
        for (std::size_t i = 0; i < all.size(); ++i) {
            const engine::Rect& r = all[i].rect;
            if (r.getMinX() < -2 || r.getMinY() < -2 || r.getMaxX() > 1922 || r.getMaxY() > 1082)
                note(" " + RectText(r), all[i].strGroup + " leaves the screen");
            for (std::size_t j = i + 1; j < all.size(); ++j) {
                if (all[i].strGroup == all[j].strGroup || !Overlap(r, all[j].rect)) continue;
                // The room information holds its texts.
                if ((all[i].strGroup == "Image_info") != (all[j].strGroup == "Image_info") &&
                    (all[i].strGroup.rfind("Text_", 0) == 0 || all[j].strGroup.rfind("Text_", 0) == 0))
                    continue;
                note(" at " + RectText(r) + " / " + RectText(all[j].rect),
                     all[i].strGroup + " and " + all[j].strGroup);
            }
        }
        std::string strOut;
        for (const std::string& line : lines)
            strOut += line + "\n";
        return strOut;
    }

    // Every other chair at its most: its weaves four cards high, its discards all there.
    void othersAtTheirMost() {
        for (WORD c = 1; c < Game::CHAIRS; ++c) {
            for (int k = 0; k < this->pView->getMaxWeaves(); ++k)
                this->template weave<typename Game::PaoCard>(102, c, static_cast<BYTE>(0x01 + k));
        }
        // Every chair's discards, the own among them (turned up, so that the hand keeps its cards).
        for (int s = 0; s <= NS_ZiPaiTable::CTableBoard::MAX_DISCARD_SLOTS; ++s) {
            for (WORD c = 0; c < Game::CHAIRS; ++c)
                this->turnedUp(c, static_cast<BYTE>(0x11 + (s + c) % 10));
        }
    }

    // The card on show at every seat in turn, with the throw hint and the offer up: nothing covered.
    void expectClearWithShowAtEverySeat(const char* pszState) {
        for (WORD c = 0; c < Game::CHAIRS; ++c) {
            SCOPED_TRACE(std::string(pszState) + ", card on show at chair " + std::to_string(c));
            this->turnedUp(c, 0x1A);
            // The next chair to throw: its cue on the table, or the own throw hint.
            this->grant(static_cast<WORD>((c + 1) % Game::CHAIRS));
            this->offer(0x1A, 0x20);
            engine::testing::step(0.0f);
            const std::string strOverlaps = overlaps();
            EXPECT_TRUE(strOverlaps.empty()) << strOverlaps;
        }
    }
};

using Games = ::testing::Types<PaoHuZi, PengHuZi>;
TYPED_TEST_SUITE(TableLayout, Games);

// The own hand at its tallest and widest beside every other chair at its most.
TYPED_TEST(TableLayout, AFullHandCoversNothingAndIsCoveredByNothing) {
    using Game = TypeParam;
    this->freeTable();
    // Columns three high at the left, pairs of columns across: the hand's widest and tallest.
    const std::vector<BYTE> paohuzi = {0x01, 0x01, 0x11, 0x02, 0x02, 0x12, 0x12, 0x03, 0x03, 0x13, 0x13,
                                       0x04, 0x04, 0x14, 0x14, 0x05, 0x15, 0x0A, 0x0A, 0x1A, 0x1A};
    const std::vector<BYTE> penghuzi = {0x01, 0x01, 0x11, 0x02, 0x02, 0x12, 0x12, 0x03,
                                        0x03, 0x13, 0x13, 0x05, 0x0A, 0x0A, 0x1A};
    this->deal(0, Game::CHAIRS == 3 ? paohuzi : penghuzi);
    this->pView->finishDeal();
    this->othersAtTheirMost();
    this->expectClearWithShowAtEverySeat("full hand");
    engine::testing::screenshot(tabletest::ArtefactDir("table-layout") + Game::NAME + "-full-hand.png");
}

// The own weaves at their most, four cards high, with what is left of the hand.
TYPED_TEST(TableLayout, TheOwnWeavesAtTheirMostCoverNothing) {
    using Game = TypeParam;
    this->freeTable();
    const int nWeaves = this->pView->getMaxWeaves();
    std::vector<BYTE> hand;
    for (int k = 0; k < nWeaves; ++k) {
        hand.push_back(static_cast<BYTE>(0x01 + k));
        hand.push_back(static_cast<BYTE>(0x01 + k));
    }
    while (hand.size() < (Game::CHAIRS == 3 ? 21u : 15u))
        hand.push_back(static_cast<BYTE>(0x11 + hand.size() % 10));
    this->deal(0, hand);
    this->pView->finishDeal();
    for (int k = 0; k < nWeaves; ++k) {
        this->game(104, Game::PengFromTable(0, static_cast<BYTE>(0x01 + k)));
        this->template weave<typename Game::PaoCard>(102, 0, static_cast<BYTE>(0x01 + k));
    }
    this->othersAtTheirMost();
    this->expectClearWithShowAtEverySeat("own weaves");
    engine::testing::screenshot(tabletest::ArtefactDir("table-layout") + Game::NAME + "-own-weaves.png");
}

}  // namespace
