// What a player reads off the running screen and where his finger goes: widgets found by name among
// the ones shown, their texts, whether a button is live, and the lobby's join keypad. Read-only
// look-ups of the running scene; the taps themselves go through the engine's input path
// (engine/testing), the same one the desktop's mouse feeds.
#pragma once

#include <string>
#include <vector>

namespace engine {
class Node;
}

namespace screenquery {

// The node and every parent visible (and the node exists).
bool IsShownOnScreen(const engine::Node* pNode);
// The first node named strName under pRoot (itself shown) that is shown, the topmost first; null
// for a null root.
engine::Node* FindShown(const std::string& strName, engine::Node* pRoot);
// The same in the running scene.
engine::Node* FindOnScreen(const std::string& strName);
// A shown widget under pRoot that takes touches now.
bool Enabled(const std::string& strName, engine::Node* pRoot);
// The names a script can press on the running screen: every shown button and check box that takes
// touches now, topmost first, each name once.
std::vector<std::string> PressableNames();
// The string of a text, number label or text atlas; "" for anything else.
std::string TextOf(const engine::Node* pNode);
// The key of a digit (0-9) on the lobby's join keypad while it is shown, else null.
engine::Node* JoinKeypadKey(int nDigit);

// The screen shown now: "logon", "lobby", "table", with the open panel or message box after a dash
// ("lobby-create", "logon-message"); "" while a transition runs.
std::string CurrentScreenName();

// The screen of the running frame and how long it has stayed: the script driver and the
// autoplayer act only on a screen that has come to rest.
class CScreenWatch {
public:
    static constexpr int SETTLED_FRAMES = 8;

    // Reads this frame's screen; true when it differs from the last frame's.
    bool Frame();
    const std::string& Screen() const { return m_strScreen; }
    int StableFrames() const { return m_nStableFrames; }
    // A screen (not a transition) unchanged for SETTLED_FRAMES frames, with no waiting overlay.
    bool IsSettled() const;

private:
    std::string m_strScreen;
    int m_nStableFrames = 0;
};

}  // namespace screenquery
