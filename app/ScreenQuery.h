// What a player reads off the running screen and where his finger goes: widgets found by name among
// the ones shown, their texts, whether a button is live, and the lobby's join keypad. Read-only
// look-ups of the running scene; the taps themselves go through the engine's input path
// (engine/testing), the same one the desktop's mouse feeds.
#pragma once

#include <string>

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
// The string of a text, number label or text atlas; "" for anything else.
std::string TextOf(const engine::Node* pNode);
// The key of a digit (0-9) on the lobby's join keypad while it is shown, else null.
engine::Node* JoinKeypadKey(int nDigit);

}  // namespace screenquery
