// CDissolveVotePanel: the modal dissolve-vote panel both tables show, drawn from layout
// "315/Dissolve/DissolveLayer.csb". It owns the panel's widgets, the countdown and the agree and
// refuse buttons; the game's layer (CDissolveLayer_phz, CDissolveLayer) decides which chairs are
// listed in which row and whose answer is open, and hands the panel the rows to show. The panel is
// the root's image child with tag 0; inside it, by tag, 1 the countdown holder, 2 and 204 the
// applicant line, 3..5 the names, 6..8 the answers, 9 agree, 10 refuse.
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

// The answers of a vote as both games' records carry them.
namespace dissolvevote {
inline constexpr BYTE VOTE_WAIT = 1;
inline constexpr BYTE VOTE_APPLIED = 2;
inline constexpr BYTE VOTE_AGREED = 3;
inline constexpr BYTE VOTE_REFUSED = 4;
inline constexpr BYTE ACTION_AGREE = 4;
inline constexpr BYTE ACTION_REFUSE = 5;
}  // namespace dissolvevote

class CDissolveVotePanel : public engine::Layer {
public:
    using SendAction = std::function<void(BYTE cbAction)>;

    // One listed chair: its bracketed nickname and its answer (a VOTE_* value).
    struct tagRow {
        std::string strName;
        BYTE cbState = 0;
    };

    // A seat's nickname as UTF-8, at most 96 bytes.
    static std::string SwitchTCharTochar(const TCHAR* pszText, int nUnits);

    void showGameDissolveLayer();
    // Hides the panel and stops the countdown.
    void hideGameDissolveLayer();
    void setActionButtonState(bool bShow);

    bool isShowing() const { return isVisible(); }
    std::int32_t getSecondsLeft() const { return m_nSecondsLeft; }
    std::string getCountdownText() const;

protected:
    // nRows: how many chairs the panel lists (at most 3: the layout has three rows).
    CDissolveVotePanel(SendAction sendAction, int nRows);
    bool init() override;

    // The applicant's line ("" leaves it as it is), the rows, the own buttons, and the countdown
    // from nSecondsLeft; no seconds left hides the panel at once.
    void showVote(const std::string& strApplicant, const std::vector<tagRow>& rows, bool bOwnAnswerOpen,
                  std::int32_t nSecondsLeft);

private:
    void onDissolveTime(float);
    void showCountdown();
    engine::ui::Text* textOf(int nTag) const;

    SendAction m_SendAction;
    int m_nRows;
    engine::Node* m_pPanel = nullptr;
    engine::ui::TextBMFont* m_pCountdown = nullptr;
    engine::ui::Widget* m_pAgree = nullptr;
    engine::ui::Widget* m_pRefuse = nullptr;
    std::int32_t m_nSecondsLeft = 0;
};
