// The result panels' shared part: titles, buttons, and the final settlement's rows.
#include "games/table/EndPanels.h"

#include <algorithm>

#include "engine/ui/Widgets.h"
#include "media/QJGameSDK.h"

namespace NS_ZiPaiTable {

namespace {

using engine::ui::Widget;
using TouchType = Widget::TouchEventType;

void Show(engine::Node* pNode, bool bVisible) {
    if (pNode != nullptr) pNode->setVisible(bVisible);
}

void SetAtlas(engine::Node* pNode, const std::string& strText) {
    if (auto* pAtlas = dynamic_cast<engine::ui::TextAtlas*>(pNode)) pAtlas->setString(strText);
}

void Wire(engine::Node* pNode, std::function<void()> fn) {
    if (auto* pWidget = dynamic_cast<Widget*>(pNode)) {
        pWidget->addTouchEventListener([fn = std::move(fn)](engine::Ref*, TouchType type) {
            if (type == TouchType::ENDED && fn) fn();
        });
    }
}

constexpr const char* kMarks[] = {"Sprite_victory", "Sprite_fail", "Sprite_pin"};

}  // namespace

engine::Node* CEndPanels::Child(engine::Node* pPanel, const std::string& strName) {
    return pPanel != nullptr ? pPanel->findDescendantByName(strName) : nullptr;
}

void CEndPanels::Bind(engine::Node* pRoot, tagHooks hooks) {
    m_pRoundEnd = engine::ui::Helper::seekWidgetByName(pRoot, "Panel_end");
    m_pFinal = engine::ui::Helper::seekWidgetByName(pRoot, "Panel_DaJu_End");
    Wire(Child(m_pRoundEnd, "Button_continue"), std::move(hooks.onContinue));
    Wire(Child(m_pFinal, "Button_break"), std::move(hooks.onLeave));
    // The device bridge captures the screen and shares the picture.
    Wire(Child(m_pFinal, "Button_share"), [] { CQJGameSDK::wxshareImage(); });
    Show(m_pRoundEnd, false);
    Show(m_pFinal, false);
}

void CEndPanels::HideMarks() {
    for (engine::Node* pPanel :
         {static_cast<engine::Node*>(m_pRoundEnd), static_cast<engine::Node*>(m_pFinal)}) {
        for (const char* pszMark : kMarks)
            Show(Child(pPanel, pszMark), false);
    }
}

void CEndPanels::OpenRoundEnd(bool bWinner, bool bOwnWon) {
    if (m_pRoundEnd == nullptr) return;
    m_pRoundEnd->setVisible(true);
    for (const char* pszMark : kMarks)
        Show(Child(m_pRoundEnd, pszMark), false);
    Show(Child(m_pRoundEnd, !bWinner ? "Sprite_pin" : (bOwnWon ? "Sprite_victory" : "Sprite_fail")), true);
}

bool CEndPanels::IsRoundEndShown() const {
    return m_pRoundEnd != nullptr && m_pRoundEnd->isVisible();
}

void CEndPanels::HideRoundEnd() {
    Show(m_pRoundEnd, false);
}

void CEndPanels::ShowFinal(bool bShown) {
    Show(m_pFinal, bShown);
}

void CEndPanels::FillFinal(const tagTableTotals& totals, WORD wMeChair, BYTE cbRoomOwner,
                           const std::function<int(WORD)>& viewPosOf, const Honour& honour,
                           const TotalText& totalText) {
    if (m_pFinal == nullptr) return;
    const int n = std::min(totals.nChairs, MAX_CHAIRS);
    const std::int32_t lOwn = wMeChair < n ? totals.lTotalScore[wMeChair] : 0;
    for (const char* pszMark : kMarks)
        Show(Child(m_pFinal, pszMark), false);
    Show(Child(m_pFinal, lOwn > 0 ? "Sprite_victory" : (lOwn < 0 ? "Sprite_fail" : "Sprite_pin")), true);
    for (WORD c = 0; c < n; ++c) {
        engine::Node* pSeat = Child(m_pFinal, "Panel_" + std::to_string(viewPosOf(c)));
        if (pSeat == nullptr) continue;
        Show(Child(pSeat, "image_RoomMain"), c == cbRoomOwner);
        Show(Child(pSeat, "image_Dayinjia"), honour(totals.lTotalScore, n, c));
        Show(Child(pSeat, "iamge_Dianpao"), honour(totals.nDianPaoCount, n, c));
        if (auto* pBg = dynamic_cast<engine::ui::ImageView*>(Child(pSeat, "end_Userbg")))
            pBg->loadTexture(c == wMeChair ? "315/endImage/end_Userbg_2.png"
                                           : "315/endImage/end_Userbg_1.png");
        SetAtlas(Child(pSeat, "AtlasLabel_hu"), AtlasNumber(totals.nHuCount[c], false));
        SetAtlas(Child(pSeat, "AtlasLabel_zhuang"), AtlasNumber(totals.cbBankerCount[c], false));
        SetAtlas(Child(pSeat, "AtlasLabel_pao"), AtlasNumber(totals.nDianPaoCount[c], false));
        SetAtlas(Child(pSeat, "AtlasLabel_huxi"), totalText(totals.lTotalScore[c]));
    }
}

bool CEndPanels::IsLargestPositive(const std::int32_t values[], int nChairs, int c) {
    if (values[c] <= 0) return false;
    return std::none_of(values, values + nChairs, [&](std::int32_t v) { return v > values[c]; });
}

bool CEndPanels::IsLargestPositiveUnlessAllEqual(const std::int32_t values[], int nChairs, int c) {
    if (std::all_of(values, values + nChairs, [&](std::int32_t v) { return v == values[0]; })) return false;
    return IsLargestPositive(values, nChairs, c);
}

}  // namespace NS_ZiPaiTable
