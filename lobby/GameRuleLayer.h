// CGameRuleLayer: the game rules panel (layout "GameRule/gameRuleLayer.csb"): the rules of the two
// games as scrollable pages, one tab per game. "ScrollView_Pao" and "ScrollView_Peng" are the pages;
// the frame "updikuang" holds the tabs "Button_315" (PaoHuZi) and "Button_324" (PengHuZi) and the
// close button "Button_ck". The chosen tab is in its off (disabled) state, the other one on.
//
// The pages show the rules the reference servers play, as they are written for the servers
// ("GameRule/PaoHuZi.md" and "GameRule/PengHuZi.md" among the resources, copied there at build
// time): headings, paragraphs, lists and tables of that text become the page's lines. Main thread only.
#pragma once

#include <string>
#include <vector>

#include "engine/Scene.h"

namespace engine::ui {
class ScrollView;
}

inline constexpr const char* GAME_RULE_LAYER_FILE = "GameRule/gameRuleLayer.csb";
inline constexpr const char* GAME_RULE_PAOHUZI_FILE = "GameRule/PaoHuZi.md";
inline constexpr const char* GAME_RULE_PENGHUZI_FILE = "GameRule/PengHuZi.md";

// One block of a rules text.
struct tagRuleBlock {
    enum class Kind { Title, Section, Subsection, Paragraph, Item, TableRow, TableHead };
    Kind eKind = Kind::Paragraph;
    std::string strText;                 // without the markup
    std::vector<std::string> Cells;      // table rows
};

// The blocks of a rules text written in the servers' markdown: "#" headings, paragraphs (lines
// joined), "*", "-" and "1." items, "|" tables (the separator row dropped, the first row the head);
// "**" emphasis marks are removed.
std::vector<tagRuleBlock> ParseRuleText(const std::string& strText);

class CGameRuleLayer : public engine::Layer {
public:
    static constexpr int TAB_PAOHUZI = 315;
    static constexpr int TAB_PENGHUZI = 324;

    static CGameRuleLayer* create();

    // The pages are laid out while the panel is open only: their texts are large pictures, which
    // a player who does not read the rules should not carry.
    void showGameRuleLayer();
    void hideGameRuleLayer();
    // Chooses the page of the game: TAB_PAOHUZI or TAB_PENGHUZI.
    void selectTab(int nTab);
    int getSelectedTab() const { return m_nSelected; }

    std::string getDescription() const override { return "CGameRuleLayer"; }

protected:
    CGameRuleLayer() = default;
    bool init() override;

private:
    // Lays the blocks of the rules file out as the page's contents; false when the file is missing.
    bool FillPage(engine::ui::ScrollView* pPage, const char* pszFile);

    engine::Node* m_pRoot = nullptr;
    engine::ui::ScrollView* m_pPao = nullptr;
    engine::ui::ScrollView* m_pPeng = nullptr;
    int m_nSelected = 0;
};
