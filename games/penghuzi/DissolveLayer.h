// CDissolveLayer: the PengHuZi table's modal dissolve-vote panel for four chairs. It shows who applied,
// the names and answers of the three other chairs in seat order after the applicant, a countdown of
// the seconds left, and the agree and refuse buttons while the own answer is open. The answers go to
// the server as C_ROOM_DISSOLVE through the sender the table gives it. It shares PaoHuZi's layout
// "315/Dissolve/DissolveLayer.csb": the panel is the root's image child with tag 0; inside it, by tag,
// 1 the countdown holder, 2 and 204 the applicant line, 3..5 the names, 6..8 the answers, 9 agree,
// 10 refuse.
#pragma once

#include <functional>
#include <string>

#include "engine/Scene.h"
#include "games/penghuzi/CMD_PengHuZi.h"

namespace engine::ui {
class Text;
class TextBMFont;
class Widget;
}  // namespace engine::ui

namespace NS_PengHuZi {

class CDissolveLayer : public engine::Layer {
public:
    using SendAction = std::function<void(BYTE cbAction)>;
    using OwnChair = std::function<WORD()>;

    // The panel, hidden; null when its layout cannot be loaded or lacks a tagged widget.
    static CDissolveLayer* create(SendAction sendAction, OwnChair ownChair);

    // Names of the applicant and of the three chairs after it with their answers (an applied state 2
    // among those rows is turned into 3 in cbStates), the buttons for the own answer, and the
    // countdown from nSecondsLeft. No seconds left hides the panel at once.
    void setGameDissolveInfo(const tagRoomLeaveData players[GAME_PLAYER], INT32 nSecondsLeft,
                             BYTE cbStates[GAME_PLAYER]);
    void showGameDissolveLayer();
    // Hides the panel and stops the countdown.
    void hideGameDissolveLayer();
    void setActionButtonState(bool bShow);

    // A seat's nickname as UTF-8, at most 96 bytes.
    static std::string SwitchTCharTochar(const TCHAR* pszText, int nUnits);

    bool isShowing() const { return isVisible(); }
    INT32 getSecondsLeft() const { return m_nSecondsLeft; }
    std::string getCountdownText() const;
    std::string getDescription() const override { return "CDissolveLayer"; }

protected:
    CDissolveLayer(SendAction sendAction, OwnChair ownChair);
    bool init() override;

private:
    void onDissolveTime(float);
    engine::ui::Text* textOf(int nTag) const;

    SendAction m_SendAction;
    OwnChair m_OwnChair;
    engine::Node* m_pPanel = nullptr;
    engine::ui::TextBMFont* m_pCountdown = nullptr;
    engine::ui::Widget* m_pAgree = nullptr;
    engine::ui::Widget* m_pRefuse = nullptr;
    INT32 m_nSecondsLeft = 0;
};

}  // namespace NS_PengHuZi
