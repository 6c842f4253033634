// WaitAction: the modal waiting overlay (a turning spinner on a dark plate, with the text
// "waitActionTip" below it) that blocks the screen while the client waits for log-on or a server
// request. At most one exists; WaitAction::m_waitAction points at it and is cleared when it goes.
// Main thread only.
#pragma once

#include <string>

#include "engine/Scene.h"

class WaitAction : public engine::Layer {
public:
    static WaitAction* m_waitAction;

    static constexpr int kDepth = 100;
    static constexpr float kWidth = 1136.0f;
    static constexpr float kHeight = 640.0f;
    // One full turn of the spinner, in seconds.
    static constexpr float kTurnSeconds = 0.6f;
    static constexpr const char* kTipKey = "waitActionTip";

    // show: adds an overlay to pParent at depth 100 unless one exists; hide: removes the one shown.
    static void ShowWaitAction(engine::Node* pParent, bool bShow);
    static WaitAction* create();

    std::string getDescription() const override { return "WaitAction"; }

protected:
    WaitAction();
    ~WaitAction() override;
    bool init() override;
};
