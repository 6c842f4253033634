// CReplayTable: one hand's replay (zipai/ReplayFile.h) played in its game's own table view, as the
// chair it is watched from saw it: the view is given that chair's records one action at a time
// through a host of its own (CReplayHost: the chair and players of the replay; what the view would
// send goes nowhere). Over the view: every other chair's hand face up, as the replay's hands say
// after each action, and above it, the table standing a little smaller, the controls (res
// "Replay/ReplayBar.csb"): play and pause, one action back and forward, the speed (x1, x2, x4), the
// hand's number, and the way back. The round end shows at the end as it was.
//
// Stepping back is exact: a fresh view is made and given the records from the deal to the step, its
// animations run to their end at once. Playing waits between actions as long as the hand did
// (bounded, divided by the speed). Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Ref.h"
#include "engine/Scene.h"
#include "games/table/TableHost.h"
#include "zipai/ReplayFile.h"

namespace engine::ui {
class Button;
class Text;
}  // namespace engine::ui

namespace NS_ZiPaiTable {

class CZiPaiTableView;

// The table view of a game kind, made with its host; each game registers its own.
using ReplayViewMaker = std::function<CZiPaiTableView*(ITableHost* pHost)>;
void RegisterReplayView(WORD wKindID, ReplayViewMaker maker);
bool HasReplayView(WORD wKindID);

// What the view asks of its room, answered from the replay.
class CReplayHost final : public ITableHost {
public:
    CReplayHost(const zipai::tagHandReplay& replay, WORD wViewChair, std::function<void()> onClose)
        : m_replay(replay), m_wViewChair(wViewChair), m_onClose(std::move(onClose)) {}
    WORD GetMeChairID() override { return m_wViewChair; }
    DWORD GetMeUserID() override;
    bool GetChairUser(WORD wChairID, DWORD& dwUserID, BYTE& cbGender) override;
    // A replay answers nobody.
    void SendGameData(WORD, const void*, WORD) override {}
    void SendReady() override {}
    void CloseTable() override {
        if (m_onClose) m_onClose();
    }

private:
    const zipai::tagHandReplay& m_replay;
    WORD m_wViewChair;
    std::function<void()> m_onClose;
};

class CReplayTable : public engine::Layer {
public:
    static constexpr const char* BAR_FILE = "Replay/ReplayBar.csb";
    // The wait between two actions while playing at x1, whatever the hand took.
    static constexpr float MIN_WAIT = 0.45f;
    static constexpr float MAX_WAIT = 2.0f;
    // With the controls shown the table stands a little smaller, under them.
    static constexpr float STAGE_SCALE = 0.9f;

    // The replay watched from a chair (its chair for a member, else chair 0); onLeave runs on the
    // next frame after the leave button (or the view) asks to go. Null for a kind without a view.
    static CReplayTable* create(zipai::tagHandReplay replay, WORD wViewChair, std::function<void()> onLeave);

    // The share button's work (a hand of the history asks for its code); without one it is hidden.
    void setShareHandler(std::function<void()> onShare);

    // ---- the controls, as the buttons work them
    void play();
    void pausePlaying();
    bool isPlaying() const { return m_bPlaying; }
    // One action on; without animation the view is at once as it ends (the headless renderer).
    void stepForward(bool bAnimated = true);
    void stepBack();
    // x1, x2, x4 in turn.
    void nextSpeed();
    int speed() const { return m_nSpeed; }
    // The view as it is after the first nStep actions (0: the seats only), built anew.
    void seek(int nStep);

    // ---- what tests and the headless renderer read
    int position() const { return m_nPosition; }
    int stepCount() const { return static_cast<int>(m_steps.size()); }
    CZiPaiTableView* view() const { return m_pView; }
    const zipai::tagHandReplay& replay() const { return m_replay; }
    WORD viewChair() const { return m_wViewChair; }
    // Every chair's hand as the replay says it is now (empty before the deal).
    const std::vector<zipai::tagReplayHand>& handsShown() const;
    engine::Node* handsNode() const { return m_pHands.get(); }
    // The face-up hands and the controls over the view, the table's own buttons (chat, voice,
    // settings) hidden meanwhile; hidden: the view alone, as a player saw it.
    void setOverlayVisible(bool bVisible);
    // Runs every animation of the view to its end at once.
    static void settleAnimations();

    void update(float dt) override;
    std::string getDescription() const override { return "CReplayTable"; }

protected:
    CReplayTable(zipai::tagHandReplay replay, WORD wViewChair, std::function<void()> onLeave);
    ~CReplayTable() override;
    bool init() override;

private:
    // A fresh view with the seats; the old one goes.
    bool makeView();
    // Gives the view the record of the next step; false at the end.
    bool applyNext(bool bAnimated);
    void drawHands();
    void updateBar();
    // The table's own buttons, shown only when the view stands alone.
    void showTableButtons(bool bShown);
    void leaveSoon();
    float waitBefore(int nStep) const;

    zipai::tagHandReplay m_replay;
    WORD m_wViewChair;
    std::function<void()> m_onLeave;
    std::function<void()> m_onShare;
    std::unique_ptr<CReplayHost> m_pHost;
    std::vector<std::size_t> m_steps;  // the records that reach the chair watched, by step
    // The hands of every chair after each step (the last the replay gave by then).
    std::vector<std::vector<zipai::tagReplayHand>> m_handsAt;
    CZiPaiTableView* m_pView = nullptr;
    engine::Node* m_pStage = nullptr;  // the view and the hands over it
    // The other chairs' hands face up, on the view's card panel under its cards (the card on show
    // stays above them); kept here, since a new hand clears the panel.
    engine::RefPtr<engine::Node> m_pHands;
    engine::Node* m_pBar = nullptr;
    engine::ui::Button* m_pPlay = nullptr;
    engine::ui::Button* m_pSpeed = nullptr;
    engine::ui::Button* m_pBack = nullptr;
    engine::ui::Button* m_pNext = nullptr;
    engine::ui::Text* m_pHandText = nullptr;
    engine::ui::Text* m_pStepText = nullptr;
    int m_nPosition = 0;
    bool m_bPlaying = false;
    int m_nSpeed = 1;
    float m_fWaited = 0.0f;
    bool m_bOverlay = true;
    bool m_bLeaving = false;
};

}  // namespace NS_ZiPaiTable
