// The result panels' shared part: titles, buttons, and the final settlement's rows.
#include "games/table/EndPanels.h"

#include <algorithm>

#include "engine/ui/Widgets.h"
#include "games/table/TableText.h"
#include "games/table/TableWidgets.h"
#include "media/QJGameSDK.h"

namespace NS_ZiPaiTable {

namespace {

constexpr const char* kMarks[] = {"Sprite_victory", "Sprite_fail", "Sprite_pin"};

}  // namespace

void CEndPanels::Bind(engine::Node* pRoot, tagHooks hooks) {
    m_pRoundEnd = engine::ui::Helper::seekWidgetByName(pRoot, "Panel_end");
    m_pFinal = engine::ui::Helper::seekWidgetByName(pRoot, "Panel_DaJu_End");
    OnPressed(Below(m_pRoundEnd, "Button_continue"), std::move(hooks.onContinue));
    OnPressed(Below(m_pFinal, "Button_break"), std::move(hooks.onLeave));
    // The device bridge captures the screen and shares the picture.
    OnPressed(Below(m_pFinal, "Button_share"), [] { CQJGameSDK::wxshareImage(); });
    Show(m_pRoundEnd, false);
    Show(m_pFinal, false);
}

void CEndPanels::HideMarks() {
    for (engine::Node* pPanel :
         {static_cast<engine::Node*>(m_pRoundEnd), static_cast<engine::Node*>(m_pFinal)}) {
        for (const char* pszMark : kMarks)
            Show(Below(pPanel, pszMark), false);
    }
}

void CEndPanels::OpenRoundEnd(bool bWinner, bool bOwnWon, const std::string& strWinner) {
    if (m_pRoundEnd == nullptr) return;
    m_pRoundEnd->setVisible(true);
    for (const char* pszMark : kMarks)
        Show(Below(m_pRoundEnd, pszMark), false);
    Show(Below(m_pRoundEnd, !bWinner ? "Sprite_pin" : (bOwnWon ? "Sprite_victory" : "Sprite_fail")), true);
    // "失败" alone does not say who won.
    engine::Node* pWinner = Below(m_pRoundEnd, "Text_winner");
    if (bWinner) SetText(pWinner, FormatText(TableText("RoundEnd_Winner"), strWinner));
    Show(pWinner, bWinner);
    engine::Node* pDraw = Below(m_pRoundEnd, "Text_draw");
    if (!bWinner) SetText(pDraw, TableText("RoundEnd_Draw"));
    Show(pDraw, !bWinner);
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

void CEndPanels::ShowDissolved(bool bShown) {
    Show(Below(m_pFinal, "Text_dissolved"), bShown);
}

void CEndPanels::FillFinal(const tagTableTotals& totals, WORD wMeChair, BYTE cbRoomOwner,
                           const std::function<int(WORD)>& viewPosOf) {
    if (m_pFinal == nullptr) return;
    const int n = std::min(totals.nChairs, MAX_CHAIRS);
    const std::int32_t lOwn = wMeChair < n ? totals.lTotalScore[wMeChair] : 0;
    for (const char* pszMark : kMarks)
        Show(Below(m_pFinal, pszMark), false);
    Show(Below(m_pFinal, lOwn > 0 ? "Sprite_victory" : (lOwn < 0 ? "Sprite_fail" : "Sprite_pin")), true);
    for (WORD c = 0; c < n; ++c) {
        engine::Node* pSeat = Below(m_pFinal, "Panel_" + std::to_string(viewPosOf(c)));
        if (pSeat == nullptr) continue;
        Show(Below(pSeat, "image_RoomMain"), c == cbRoomOwner);
        Show(Below(pSeat, "image_Dayinjia"), IsHonoured(totals.lTotalScore, n, c));
        Show(Below(pSeat, "iamge_Dianpao"), IsHonoured(totals.nDianPaoCount, n, c));
        if (auto* pBg = dynamic_cast<engine::ui::ImageView*>(Below(pSeat, "end_Userbg")))
            pBg->loadTexture(c == wMeChair ? "315/endImage/end_Userbg_2.png"
                                           : "315/endImage/end_Userbg_1.png");
        SetAtlas(Below(pSeat, "AtlasLabel_hu"), AtlasNumber(totals.nHuCount[c], false));
        SetAtlas(Below(pSeat, "AtlasLabel_zhuang"), AtlasNumber(totals.cbBankerCount[c], false));
        SetAtlas(Below(pSeat, "AtlasLabel_pao"), AtlasNumber(totals.nDianPaoCount[c], false));
        SetAtlas(Below(pSeat, "AtlasLabel_huxi"), AtlasNumber(totals.lTotalScore[c], true));
    }
}

bool CEndPanels::IsHonoured(const std::int32_t values[], int nChairs, int c) {
    if (values[c] <= 0) return false;
    if (std::all_of(values, values + nChairs, [&](std::int32_t v) { return v == values[0]; })) return false;
    return std::none_of(values, values + nChairs, [&](std::int32_t v) { return v > values[c]; });
}

}  // namespace NS_ZiPaiTable
