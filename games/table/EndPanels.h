// CEndPanels: what both result panels of a table have alike. The round end "Panel_end" and the final
// settlement "Panel_DaJu_End" each carry a title mark ("Sprite_victory", "Sprite_fail",
// "Sprite_pin"); the round end is left with "Button_continue", the final one with "Button_break"
// (back to the lobby, which then forgets the room) and "Button_share" (a screenshot to share). On
// the final panel every seat's row "Panel_<view position>" shows the room owner ("image_RoomMain"),
// the honours ("image_Dayinjia" the biggest winner, "iamge_Dianpao" the most wins fed), its own
// background for the own row ("end_Userbg"), and the counts ("AtlasLabel_hu" wins,
// "AtlasLabel_zhuang" hands as banker, "AtlasLabel_pao" wins fed, "AtlasLabel_huxi" the total, under
// "Text_total_cap").
// What a game shows beyond that it draws itself. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "games/table/TableRecords.h"

namespace engine {
class Node;
}
namespace engine::ui {
class Widget;
}

namespace NS_ZiPaiTable {

// The final settlement's figures by chair.
struct tagTableTotals {
    int nChairs = 0;
    std::int32_t lTotalScore[MAX_CHAIRS] = {};
    std::int32_t nHuCount[MAX_CHAIRS] = {};
    std::int32_t nDianPaoCount[MAX_CHAIRS] = {};
    BYTE cbBankerCount[MAX_CHAIRS] = {};
};

class CEndPanels {
public:
    struct tagHooks {
        std::function<void()> onContinue;
        std::function<void()> onLeave;
    };
    void Bind(engine::Node* pRoot, tagHooks hooks);

    engine::ui::Widget* RoundEnd() const { return m_pRoundEnd; }
    engine::ui::Widget* Final() const { return m_pFinal; }
    void HideMarks();
    // The round end opens with its title (nobody won, the own chair won, or another) and, where the
    // layout has them, the line naming the winner ("Text_winner", strWinner) or the draw
    // ("Text_draw").
    void OpenRoundEnd(bool bWinner, bool bOwnWon, const std::string& strWinner);
    bool IsRoundEndShown() const;
    void HideRoundEnd();
    void ShowFinal(bool bShown);
    // The final panel's line saying the room was dissolved ("Text_dissolved").
    void ShowDissolved(bool bShown);

    // Fills the final panel: the title by the own total, then every chair's row at its view position,
    // its marks following the record's totals (the big winner) and wins fed (the pao king), its total
    // with its sign.
    void FillFinal(const tagTableTotals& totals, WORD wMeChair, BYTE cbRoomOwner,
                   const std::function<int(WORD)>& viewPosOf);

    // The rule of both marks: the largest value, and positive, unless every chair has the same; every
    // chair sharing it has it.
    static bool IsHonoured(const std::int32_t values[], int nChairs, int c);

private:
    engine::ui::Widget* m_pRoundEnd = nullptr;
    engine::ui::Widget* m_pFinal = nullptr;
};

}  // namespace NS_ZiPaiTable
