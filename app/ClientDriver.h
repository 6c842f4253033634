// What the command line asks of a running client, checked once a frame: screenshots at every
// screen change and panel opening, leaving once a screen is reached (--quit-at), and the script of
// screen actions (--script). It taps widgets through the engine's input path, like a player.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <string>
#include <vector>

#include "app/ScreenQuery.h"
#include "app/ScreenScript.h"

namespace engine {
class Node;
}

class CClientDriver {
public:
    // Exit codes: 0 reached or done, 3 not reached in time or a script step failed.
    static constexpr int EXIT_NOT_REACHED = 3;

    CClientDriver(std::string strScreenshotDir, std::string strQuitAt, double dTimeoutSeconds,
                  std::vector<tagScriptStep> steps, bool bEndAfterScript, bool bListWidgets = false);

    // Hooks the driver to the frame loop (after the first scene runs).
    void Attach();
    int GetExitCode() const { return m_nExitCode; }
    // The screenshots written so far, in order.
    const std::vector<std::string>& GetScreenshots() const { return m_Screenshots; }

private:
    // One primitive action of a script line.
    struct tagAction {
        enum class Kind { Press, PressTagIn, Select, WaitScreen, Back, Screenshot, Sleep, Quit } kind;
        std::string strName;    // widget, screen or screenshot
        std::string strParent;  // Select: the panel holding the check box
        int nTag = -1;          // PressTagIn: the digit button
        double dSeconds = 0;
        int nLine = 0;
    };

    void OnFrame(float dt);
    void TrackScreen();
    // True when the action is done; false to try again next frame.
    bool RunAction(tagAction& action, float dt);
    void Expand(const tagScriptStep& step);
    void TakeScreenshot(const std::string& strName);
    void Finish(int nExitCode, const std::string& strMessage);

    std::string m_strScreenshotDir;
    std::string m_strQuitAt;
    double m_dTimeoutSeconds;
    bool m_bEndAfterScript;
    std::deque<tagAction> m_Actions;
    std::vector<std::string> m_Screenshots;
    std::chrono::steady_clock::time_point m_Start;
    std::chrono::steady_clock::time_point m_ActionStart;
    screenquery::CScreenWatch m_Screen;
    std::string m_strShotScreen;    // the screen the last automatic screenshot showed
    bool m_bListWidgets;            // --list-widgets: name the pressable widgets of every screen
    std::string m_strListedScreen;  // the screen whose widgets were named last
    double m_dSlept = 0;
    int m_nExitCode = 0;
    bool m_bFinished = false;
    bool m_bActionStarted = false;
};
