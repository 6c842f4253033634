// CGameRuleLayer: the game rules panel (see GameRuleLayer.h).
#include "lobby/GameRuleLayer.h"

#include <algorithm>
#include <sstream>

#include "engine/services/FileUtils.h"
#include "engine/ui/Layout.h"
#include "engine/ui/LayoutLoader.h"
#include "engine/ui/Widgets.h"
#include "kernel/LvLog.h"

namespace {

std::string Trim(const std::string& s) {
    const std::size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return {};
    const std::size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

std::string StripEmphasis(std::string s) {
    for (std::size_t at = s.find("**"); at != std::string::npos; at = s.find("**", at)) s.erase(at, 2);
    return s;
}

bool IsSeparatorRow(const std::string& line) {
    return line.find_first_not_of("|-: ") == std::string::npos;
}

std::vector<std::string> Cells(const std::string& line) {
    std::vector<std::string> cells;
    std::string inner = line.substr(1, line.size() >= 2 && line.back() == '|' ? line.size() - 2 : line.size() - 1);
    std::stringstream in(inner);
    std::string cell;
    while (std::getline(in, cell, '|')) cells.push_back(StripEmphasis(Trim(cell)));
    return cells;
}

// How each kind of block looks on the page.
struct BlockStyle {
    float fFontSize;
    engine::Color4B Color;
    float fIndent;
    float fSpaceBefore;
};

BlockStyle StyleOf(tagRuleBlock::Kind eKind) {
    using K = tagRuleBlock::Kind;
    switch (eKind) {
        case K::Title: return {50, engine::Color4B(160, 50, 20, 255), 0, 0};
        case K::Section: return {42, engine::Color4B(170, 70, 20, 255), 0, 34};
        case K::Subsection: return {36, engine::Color4B(130, 66, 28, 255), 0, 22};
        case K::Item: return {32, engine::Color4B(86, 48, 22, 255), 40, 8};
        case K::TableHead: return {30, engine::Color4B(150, 60, 20, 255), 0, 14};
        case K::TableRow: return {30, engine::Color4B(86, 48, 22, 255), 0, 0};
        case K::Paragraph: break;
    }
    return {32, engine::Color4B(86, 48, 22, 255), 0, 14};
}

constexpr float PAGE_MARGIN = 30.0f;
constexpr float CELL_PADDING = 12.0f;

}  // namespace

std::vector<tagRuleBlock> ParseRuleText(const std::string& strText) {
    using K = tagRuleBlock::Kind;
    std::vector<tagRuleBlock> blocks;
    bool bOpenParagraph = false;  // the last block takes further lines
    bool bInTable = false;
    std::stringstream in(strText);
    std::string raw;
    while (std::getline(in, raw)) {
        const std::string line = Trim(raw);
        if (line.empty()) {
            bOpenParagraph = false;
            bInTable = false;
            continue;
        }
        if (line.front() == '|') {
            bOpenParagraph = false;
            if (IsSeparatorRow(line)) continue;
            tagRuleBlock block;
            block.eKind = bInTable ? K::TableRow : K::TableHead;
            block.Cells = Cells(line);
            bInTable = true;
            blocks.push_back(std::move(block));
            continue;
        }
        bInTable = false;
        if (line.front() == '#') {
            const std::size_t nLevel = line.find_first_not_of('#');
            tagRuleBlock block;
            block.eKind = nLevel == 1 ? K::Title : nLevel == 2 ? K::Section : K::Subsection;
            block.strText = StripEmphasis(Trim(line.substr(nLevel == std::string::npos ? line.size() : nLevel)));
            blocks.push_back(std::move(block));
            bOpenParagraph = false;
            continue;
        }
        const bool bBullet = line.size() > 2 && (line[0] == '*' || line[0] == '-') && line[1] == ' ';
        std::size_t nDigits = line.find_first_not_of("0123456789");
        const bool bNumbered = nDigits != std::string::npos && nDigits > 0 && nDigits + 1 < line.size() &&
                               line[nDigits] == '.' && line[nDigits + 1] == ' ';
        if (bBullet || bNumbered) {
            tagRuleBlock block;
            block.eKind = K::Item;
            block.strText = bBullet ? "• " + StripEmphasis(Trim(line.substr(2)))
                                    : line.substr(0, nDigits + 1) + " " + StripEmphasis(Trim(line.substr(nDigits + 2)));
            blocks.push_back(std::move(block));
            bOpenParagraph = true;
            continue;
        }
        if (bOpenParagraph && !blocks.empty()) {
            blocks.back().strText += " " + StripEmphasis(line);
            continue;
        }
        tagRuleBlock block;
        block.eKind = K::Paragraph;
        block.strText = StripEmphasis(line);
        blocks.push_back(std::move(block));
        bOpenParagraph = true;
    }
    return blocks;
}

CGameRuleLayer* CGameRuleLayer::create() { return autoreleaseCreated(new CGameRuleLayer()); }

bool CGameRuleLayer::init() {
    if (!engine::Layer::init()) return false;
    m_pRoot = engine::LayoutLoader::createNode(GAME_RULE_LAYER_FILE);
    if (m_pRoot == nullptr) {
        LvLog("qlog: rules layout missing: %s", GAME_RULE_LAYER_FILE);
        return false;
    }
    addChild(m_pRoot);
    m_pPao = dynamic_cast<engine::ui::ScrollView*>(engine::ui::Helper::seekWidgetByName(m_pRoot, "ScrollView_Pao"));
    m_pPeng = dynamic_cast<engine::ui::ScrollView*>(engine::ui::Helper::seekWidgetByName(m_pRoot, "ScrollView_Peng"));
    if (m_pPao == nullptr || m_pPeng == nullptr) {
        LvLog("qlog: rules layout lacks its pages: %s", GAME_RULE_LAYER_FILE);
        return false;
    }
    for (int nTab : {TAB_PAOHUZI, TAB_PENGHUZI}) {
        if (auto* pTab = engine::ui::Helper::seekWidgetByName(m_pRoot, "Button_" + std::to_string(nTab)))
            pTab->addClickEventListener([this, nTab](engine::Ref*) { selectTab(nTab); });
    }
    if (auto* pClose = engine::ui::Helper::seekWidgetByName(m_pRoot, "Button_ck"))
        pClose->addClickEventListener([this](engine::Ref*) { hideGameRuleLayer(); });
    selectTab(TAB_PAOHUZI);
    setVisible(false);
    return true;
}

void CGameRuleLayer::showGameRuleLayer() {
    if (!isVisible()) {
        FillPage(m_pPao, GAME_RULE_PAOHUZI_FILE);
        FillPage(m_pPeng, GAME_RULE_PENGHUZI_FILE);
    }
    setVisible(true);
}

void CGameRuleLayer::hideGameRuleLayer() {
    setVisible(false);
    m_pPao->removeAllChildren();
    m_pPeng->removeAllChildren();
}

void CGameRuleLayer::selectTab(int nTab) {
    m_nSelected = nTab == TAB_PENGHUZI ? TAB_PENGHUZI : TAB_PAOHUZI;
    const bool bPao = m_nSelected == TAB_PAOHUZI;
    if (auto* p = engine::ui::Helper::seekWidgetByName(m_pRoot, "Button_315")) p->setEnabled(!bPao);
    if (auto* p = engine::ui::Helper::seekWidgetByName(m_pRoot, "Button_324")) p->setEnabled(bPao);
    m_pPao->setVisible(bPao);
    m_pPeng->setVisible(!bPao);
}

bool CGameRuleLayer::FillPage(engine::ui::ScrollView* pPage, const char* pszFile) {
    const std::string strText = engine::FileUtils::getInstance()->getStringFromFile(pszFile);
    if (strText.empty()) {
        LvLog("qlog: rules text missing: %s", pszFile);
        return false;
    }
    const float fWidth = pPage->getContentSize().width - 2 * PAGE_MARGIN;
    // First the nodes with their heights, from the top down; then their places in the container.
    struct Placed {
        engine::Node* pNode;
        float fTop;  // distance of the node's top from the page's top
    };
    std::vector<Placed> placed;
    float fCursor = PAGE_MARGIN;
    auto makeText = [](const std::string& strText, const BlockStyle& style, float fAreaWidth) {
        engine::ui::Text* pText = engine::ui::Text::create(strText, "", style.fFontSize);
        pText->setTextColor(style.Color);
        pText->setTextHorizontalAlignment(engine::TextHAlignment::LEFT);
        // Wrapped at the width, then as tall as the wrapped text.
        pText->setTextAreaSize(engine::Size(fAreaWidth, 0));
        pText->setTextAreaSize(engine::Size(fAreaWidth, pText->getVirtualRendererSize().height));
        pText->setAnchorPoint(engine::Vec2(0.0f, 1.0f));
        return pText;
    };
    int nRow = 0;
    for (const tagRuleBlock& block : ParseRuleText(strText)) {
        const BlockStyle style = StyleOf(block.eKind);
        fCursor += style.fSpaceBefore;
        if (block.eKind == tagRuleBlock::Kind::TableHead || block.eKind == tagRuleBlock::Kind::TableRow) {
            nRow = block.eKind == tagRuleBlock::Kind::TableHead ? 0 : nRow + 1;
            const std::size_t nCells = std::max<std::size_t>(1, block.Cells.size());
            const float fCell = fWidth / static_cast<float>(nCells);
            std::vector<engine::ui::Text*> cells;
            float fRowHeight = 0;
            for (std::size_t i = 0; i < block.Cells.size(); ++i) {
                engine::ui::Text* pCell = makeText(block.Cells[i], style, fCell - 2 * CELL_PADDING);
                pCell->setPositionX(PAGE_MARGIN + fCell * static_cast<float>(i) + CELL_PADDING);
                fRowHeight = std::max(fRowHeight, pCell->getContentSize().height);
                cells.push_back(pCell);
            }
            fRowHeight += 2 * CELL_PADDING;
            // Head and every other row on a plate, so the columns read across.
            if (nRow % 2 == 0) {
                auto* pPlate = engine::ui::ImageView::create(nRow == 0 ? "common/frame/plate_dark.png"
                                                                       : "common/frame/plate_light.png");
                pPlate->setScale9Enabled(true);
                pPlate->setCapInsets(engine::Rect(24, 24, 24, 24));
                pPlate->setContentSize(engine::Size(fWidth, fRowHeight));
                pPlate->setAnchorPoint(engine::Vec2(0.0f, 1.0f));
                pPlate->setPositionX(PAGE_MARGIN);
                placed.push_back({pPlate, fCursor});
            }
            for (engine::ui::Text* pCell : cells) placed.push_back({pCell, fCursor + CELL_PADDING});
            fCursor += fRowHeight;
            continue;
        }
        engine::ui::Text* pText = makeText(block.strText, style, fWidth - style.fIndent);
        pText->setPositionX(PAGE_MARGIN + style.fIndent);
        placed.push_back({pText, fCursor});
        fCursor += pText->getContentSize().height;
    }
    fCursor += PAGE_MARGIN;
    const float fInner = std::max(fCursor, pPage->getContentSize().height);
    pPage->setInnerContainerSize(engine::Size(pPage->getContentSize().width, fInner));
    for (const Placed& p : placed) {
        p.pNode->setPositionY(fInner - p.fTop);
        pPage->addChild(p.pNode);
    }
    pPage->jumpToTop();
    return true;
}
