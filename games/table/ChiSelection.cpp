// The chi selection: the options of each level, the bi levels they open, and the choice that goes out.
#include "games/table/ChiSelection.h"

#include <algorithm>
#include <cstring>

#include "engine/sprite/Sprite.h"
#include "engine/ui/Widgets.h"
#include "games/table/CardPictures.h"
#include "games/table/TableWidgets.h"

namespace NS_ZiPaiTable {

namespace {

using engine::ui::Widget;
using TouchType = Widget::TouchEventType;

}  // namespace

void CChiSelection::Bind(engine::Node* pRoot, engine::Size tableCard, float fMaxScale,
                         FindOptions findOptions, Send send, Blocked blocked) {
    m_sizeCard = tableCard;
    m_fMaxScale = fMaxScale;
    m_FindOptions = std::move(findOptions);
    m_Send = std::move(send);
    m_Blocked = std::move(blocked);
    m_pPanel = engine::ui::Helper::seekWidgetByName(pRoot, "Panel_chi_select");
    const char* const kLevels[CHI_LEVELS] = {"Image_bg", "Image_bg_0", "Image_bg_1"};
    for (int i = 0; i < CHI_LEVELS; ++i) {
        m_pLevel[i] = m_pPanel ? engine::ui::Helper::seekWidgetByName(m_pPanel, kLevels[i]) : nullptr;
        m_pHolder[i] = m_pLevel[i] ? m_pLevel[i]->getChildByName("Panel_card") : nullptr;
    }
    OnPressed(m_pLevel[0] ? engine::ui::Helper::seekWidgetByName(m_pLevel[0], "Button_close") : nullptr,
              [this] { Cancel(); });
    Show(m_pPanel, false);
}

void CChiSelection::Open(const BYTE cbHandIndex[zipai::CARD_INDEX_COUNT], BYTE cbCard) {
    if (m_pPanel == nullptr) return;
    m_cbCard = cbCard;
    std::memset(m_Options, 0, sizeof(m_Options));
    for (int i = 0; i < CHI_LEVELS; ++i) {
        if (m_pHolder[i] != nullptr) m_pHolder[i]->removeAllChildren();
        Show(m_pLevel[i], i == 0);
        m_cbKind[i] = 0;
        m_nOptions[i] = 0;
    }
    for (BYTE i = 0; i < zipai::CARD_INDEX_COUNT; ++i)
        m_cbIndex[0][i] = cbHandIndex[i] <= 4 ? cbHandIndex[i] : 0;
    m_nOptions[0] = m_FindOptions ? m_FindOptions(m_cbIndex[0], cbCard, m_Options[0]) : 0;
    Fill(0);
    m_pPanel->setVisible(true);
}

void CChiSelection::Close() {
    Show(m_pPanel, false);
}

void CChiSelection::Cancel() {
    std::memset(m_Options, 0, sizeof(m_Options));
    std::memset(m_nOptions, 0, sizeof(m_nOptions));
    for (engine::Node* pHolder : m_pHolder) {
        if (pHolder != nullptr) pHolder->removeAllChildren();
    }
    Close();
}

void CChiSelection::Fill(int nLevel) {
    engine::Node* pHolder = m_pHolder[nLevel];
    if (pHolder == nullptr) return;
    pHolder->removeAllChildren();
    const int nOptions = std::clamp(m_nOptions[nLevel], 0, MAX_CHI_OPTIONS);
    const engine::Size holder = pHolder->getContentSize();
    int nShown = 0;
    for (int n = 0; n < nOptions; ++n)
        nShown += m_Options[nLevel][n].cbChiKind != 0 ? 1 : 0;
    int nPlace = 0;
    for (int n = 0; n < nOptions; ++n) {
        const tagChiOption& option = m_Options[nLevel][n];
        if (option.cbChiKind == 0) continue;
        engine::ui::Button* pOption = engine::ui::Button::create("315/card_sel.png");
        const engine::Size size = pOption->getContentSize();
        // As large as the holder allows for this many options, at most the game's size.
        const float fScale =
            std::min(m_fMaxScale, holder.width * 0.9f / (static_cast<float>(nShown) * size.width));
        pOption->setScale(fScale);
        const float fStep = size.width * fScale * 10.0f / 9.0f;
        pOption->setTag(n * 100 + option.cbChiKind);
        pOption->setPosition(holder.width / 2 + (nPlace++ - (nShown - 1) / 2.0f) * fStep, holder.height / 2);
        for (int i = 0; i < 3; ++i) {
            engine::Sprite* pCard = CreateTableCard(option.cbRow[i]);
            if (pCard == nullptr) continue;
            pCard->setPosition(size.width / 2, size.height / 2 + (1 - i) * m_sizeCard.height);
            pOption->addChild(pCard);
        }
        pOption->addTouchEventListener([this, nLevel, n](engine::Ref*, TouchType type) {
            if (type == TouchType::ENDED && !(m_Blocked && m_Blocked())) Choose(nLevel, n);
        });
        pHolder->addChild(pOption);
    }
}

void CChiSelection::Choose(int nLevel, int nOption) {
    if (nLevel < 0 || nLevel >= CHI_LEVELS || nOption >= m_nOptions[nLevel]) return;
    const tagChiOption& option = m_Options[nLevel][nOption];
    m_cbKind[nLevel] = option.cbChiKind;
    // The choice stays bright on its level while the next one is open; the others grey.
    if (m_pHolder[nLevel] != nullptr) {
        for (engine::Node* pOption : m_pHolder[nLevel]->getChildren()) {
            const bool bChosen = pOption->getTag() / 100 == nOption;
            pOption->setColor(bChosen ? engine::Color3B(255, 255, 255) : engine::Color3B(120, 120, 120));
        }
    }
    // A choice made again on an earlier level drops what the later levels showed.
    for (int i = nLevel + 1; i < CHI_LEVELS; ++i) {
        m_cbKind[i] = 0;
        Show(m_pLevel[i], false);
    }
    if (nLevel + 1 < CHI_LEVELS) {
        // The next level's hand is this one without the chosen row. The card on offer counts as one
        // card of the row: copies of it still held beyond what the row took need a bi row of their own.
        const BYTE cbCard = m_cbCard;
        BYTE* pNext = m_cbIndex[nLevel + 1];
        std::memcpy(pNext, m_cbIndex[nLevel], zipai::CARD_INDEX_COUNT);
        int nInRow = 0;
        for (BYTE cbRowCard : option.cbRow) {
            if (!zipai::IsValidCard(cbRowCard)) continue;
            if (cbRowCard == cbCard) ++nInRow;
            BYTE& cbCount = pNext[zipai::IndexOfCard(cbRowCard)];
            if (cbCount > 0) --cbCount;
        }
        const int nHeld = zipai::IsValidCard(cbCard) ? m_cbIndex[nLevel][zipai::IndexOfCard(cbCard)] : 0;
        if (nHeld > nInRow - 1) {
            m_nOptions[nLevel + 1] = m_FindOptions ? m_FindOptions(pNext, cbCard, m_Options[nLevel + 1]) : 0;
            Show(m_pLevel[nLevel + 1], true);
            Fill(nLevel + 1);
            return;
        }
    }
    if (m_Send) m_Send(m_cbKind[0], m_cbKind[1], m_cbKind[2]);
    Close();
}

}  // namespace NS_ZiPaiTable
