// CTableDissolveLayer: the modal dissolve-vote panel of both tables, drawn from layout
// "315/Dissolve/DissolveLayer.csb": the panel is the root's image child with tag 0; inside it, by
// tag, 1 the countdown holder, 2 and 204 the applicant line, 3..5 the names, 6..8 the answers, 9
// agree, 10 refuse. It names the applicant and lists three chairs with their answers: at a table of
// three every chair in chair order, at a larger one the three after the applicant (chair 0 standing
// for the applicant when nobody applied). The agree and refuse buttons show while the own answer is
// open; the answer goes out through the sender the table gives it. A countdown of the seconds left
// hides the panel at 0. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/Scene.h"
#include "kernel/KernelTypes.h"

namespace engine::ui {
class Text;
class TextBMFont;
class Widget;
}  // namespace engine::ui

namespace NS_ZiPaiTable {

class CTableDissolveLayer : public engine::Layer {
public:
    using SendAction = std::function<void(BYTE cbAction)>;
    using OwnChair = std::function<WORD()>;

    static constexpr int LAYOUT_ROWS = 3;

    // The panel of a table of wChairs chairs, hidden; null when its layout cannot be loaded or lacks a
    // tagged widget. pszDescription names it in a dump of the screen.
    static CTableDissolveLayer* create(WORD wChairs, SendAction sendAction, OwnChair ownChair,
                                       const char* pszDescription);

    // The vote as the server reports it: every chair's bracketed nickname, the seconds left and every
    // chair's answer (an applicant's state 2 among the listed rows is turned into 3 in cbStates).
    void setGameDissolveInfo(const std::vector<std::string>& names, std::int32_t nSecondsLeft,
                             BYTE cbStates[]);
    void showGameDissolveLayer();
    // Hides the panel and stops the countdown.
    void hideGameDissolveLayer();
    void setActionButtonState(bool bShow);

    bool isShowing() const { return isVisible(); }
    std::int32_t getSecondsLeft() const { return m_nSecondsLeft; }
    std::string getCountdownText() const;

    std::string getDescription() const override { return m_strDescription; }

protected:
    CTableDissolveLayer(WORD wChairs, SendAction sendAction, OwnChair ownChair, const char* pszDescription);
    bool init() override;

private:
    struct tagRow {
        std::string strName;
        BYTE cbState = 0;
    };
    // The applicant's line ("" leaves it as it is), the rows, the own buttons, and the countdown
    // from nSecondsLeft; no seconds left hides the panel at once.
    void showVote(const std::string& strApplicant, const std::vector<tagRow>& rows, bool bOwnAnswerOpen,
                  std::int32_t nSecondsLeft);
    void onDissolveTime(float);
    void showCountdown();
    engine::ui::Text* textOf(int nTag) const;

    WORD m_wChairs;
    SendAction m_SendAction;
    OwnChair m_OwnChair;
    std::string m_strDescription;
    engine::Node* m_pPanel = nullptr;
    engine::ui::TextBMFont* m_pCountdown = nullptr;
    engine::ui::Widget* m_pAgree = nullptr;
    engine::ui::Widget* m_pRefuse = nullptr;
    std::int32_t m_nSecondsLeft = 0;
};

}  // namespace NS_ZiPaiTable
