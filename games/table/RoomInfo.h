// CRoomInfo: what the table shows of the room: the room number ("Text_room_id"), the banker rule's
// name ("Text_game_type"), the hands played of the room's ("Text_ju", "%d/%d"), the invitation
// button ("Button_weixinvite", gone once a hand has been played or every chair is taken), the wall ("Panel_shenyupai" with a
// picture per card left, "Text_shenyupai" the count) and, where the layout has one, the clock
// ("Text_Time", month/day hour:minute, the colon blinking with the seconds). Main thread only.
#pragma once

#include "games/table/TableStyle.h"

namespace engine {
class Node;
}
namespace engine::ui {
class Text;
class Widget;
}  // namespace engine::ui

namespace NS_ZiPaiTable {

struct tagRoomState {
    int nRoomNumber = 0;
    int nRoundCount = 0;   // hands the room was made for
    int nPlayedCount = 0;  // hands dealt so far, the one in play included
    int nRule = 0;
    int lBaseScore = 0;
    BYTE cbRoomOwner = 0xFF;
};

class CRoomInfo {
public:
    explicit CRoomInfo(const tagTableStyle& style) : m_Style(style) {}

    // The clock ticks on pScheduler's scheduler.
    void Bind(engine::Node* pRoot, engine::Node* pScheduler);

    tagRoomState& Room() { return m_Room; }
    const tagRoomState& Room() const { return m_Room; }

    // Room number, rule and hands as the room state says.
    void Show();
    void HideInvite();
    // Whether every chair is taken: then there is nobody to invite.
    void SetSeatsFull(bool bFull);
    engine::ui::Widget* InviteButton() const { return m_pInvite; }

    int WallCount() const { return m_nWall; }
    void SetWall(int nCards) { m_nWall = nCards; }
    void TakeFromWall() {
        if (m_nWall > 0) --m_nWall;
    }
    // The pile and the count as the wall holds.
    void ShowWall();
    // The pile appears for a hand and goes between hands (where the game hides it then).
    void ShowWallPanel(bool bInPlay);

private:
    void UpdateClock();

    const tagTableStyle& m_Style;
    tagRoomState m_Room;
    int m_nWall = 0;
    bool m_bSeatsFull = false;
    engine::ui::Text* m_pRoomId = nullptr;
    engine::ui::Text* m_pGameType = nullptr;
    engine::ui::Text* m_pRounds = nullptr;
    engine::ui::Text* m_pClock = nullptr;
    engine::ui::Text* m_pWallCount = nullptr;
    engine::ui::Text* m_pWallCaption = nullptr;
    engine::Node* m_pWall = nullptr;
    engine::ui::Widget* m_pInvite = nullptr;
};

}  // namespace NS_ZiPaiTable
