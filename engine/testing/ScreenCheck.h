// The screen checklist of the harness: what code can tell about a screen a player looks at.
//   - no widget outside the screen (the 1920 x 1080 design area);
//   - no two widgets a player reads or presses (buttons, check boxes, texts) overlapping on one
//     layer: a dialog over a DialogMask starts a layer of its own, and whatever lies behind the
//     mask may be overlapped by it;
//   - texts fit their boxes: a text given a box holds all its lines, and a text on a button keeps a
//     margin inside it.
// Only what is shown counts. The contents of scroll and list views (and clipping panels) are
// checked against each other only where they share a parent, since they move.
#pragma once

#include <string>
#include <vector>

namespace engine {
class Node;
}

namespace engine::testing {

// A text on a button keeps at least this far from the button's edges: closer, it reads as touching them.
inline constexpr float kButtonTextMargin = 16.0f;
// Overlaps smaller than this (design units, in both directions) are a matter of anti-aliasing.
inline constexpr float kOverlapTolerance = 2.0f;

struct ScreenProblem {
    std::string what;  // "outside", "overlap", "text"
    std::string detail;
};

// The problems of the running scene (or of the tree under root), in drawing order.
std::vector<ScreenProblem> checkScreen(const Node* root = nullptr);
// The same as one line per problem, "" when there are none (for test messages).
std::string describeProblems(const std::vector<ScreenProblem>& problems);

}  // namespace engine::testing
