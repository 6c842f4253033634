// The test harness of the engine: a headless view, frames stepped by hand with a chosen dt, touches
// and keys delivered at nodes or design points, the tree as text, and screenshots.
//
// Nothing here sleeps: time passes only through step().
#pragma once

#include <string>

#include "engine/base/Event.h"
#include "engine/base/Types.h"

namespace engine {
class Node;
class Scene;
}  // namespace engine

namespace engine::testing {

// Points SDL at the offscreen video and dummy audio drivers (unless already chosen), opens a
// headless view of frameWidth x frameHeight pixels with the 1920 x 1080 design resolution
// (exact fit) and resets the Director. Safe to call again (the old view and scenes are dropped).
bool setUpHeadless(int frameWidth = 960, int frameHeight = 540);
// A real window of frameWidth x frameHeight pixels on the display SDL finds (an X server named by
// $DISPLAY, say Xvfb), with the same design resolution; input then comes from the window system,
// through pumpWindowEvents(). False when no window can be opened.
bool setUpWindow(int frameWidth, int frameHeight);
// Feeds the window system's pending events (mouse, keys) to the running scene as the program's
// own loop does. Frames still run only through step().
void pumpWindowEvents();
// Where a design point is in the window, in the window's pixels from its top left corner.
Vec2 designToWindow(const Vec2& designPoint);

// Drops every scene, listener, callback, texture and the view.
void tearDown();

// Runs frames of dt seconds.
void step(float dt, int frames = 1);
// Runs frames of dt until at least `seconds` have passed.
void stepFor(float seconds, float dt);

// Runs the scene and steps one frame (dt 0) so it is on screen and entered.
void runScene(Scene* scene);

// Touches at design coordinates.
void touchDown(const Vec2& point, int id = 0);
void touchMove(const Vec2& point, int id = 0);
void touchUp(const Vec2& point, int id = 0);
void touchCancel(const Vec2& point, int id = 0);
void tap(const Vec2& point, int id = 0);
// From one point to another in `steps` moves, then lifted. With dtPerMove > 0 a frame of that
// length runs after each move (a finger moving at a pace, as scroll views measure it); with 0 the
// whole drag happens within one frame (it places a scroll view's contents without a glide).
void drag(const Vec2& from, const Vec2& to, int steps = 5, int id = 0, float dtPerMove = 0.0f);
// The same from a node's centre.
void drag(const Node* from, const Vec2& to, int steps = 5, int id = 0, float dtPerMove = 0.0f);

// The centre of a node's rectangle in design coordinates.
Vec2 centreOf(const Node* node);
void press(const Node* node, int id = 0);
void release(const Node* node, int id = 0);
void tap(const Node* node, int id = 0);

// The mouse wheel turned by that many notches (positive away from the player) over a design point.
void scrollWheel(const Vec2& point, float notches);

void sendKey(KeyCode code, bool pressed);
// Press and release of the back key (6).
void sendBackKey();
// Text for the edit box that has the focus.
void typeText(const std::string& utf8);

// Look-ups from the running scene.
Node* findByPath(const std::string& path);
Node* findByName(const std::string& name);
Node* findByTag(int tag);

// One line per node, indented two spaces per level:
//   Button "Button_chi" tag=3 visible=1 pos=(960,540) size=(200x80) text="吃"
// Defaults to the running scene.
std::string dumpTree(const Node* root = nullptr);

// Draws the current frame (no time passes) and writes it as PNG; false when it cannot.
bool screenshot(const std::string& path);
// The colour of the last drawn frame at a design point (a frame is drawn first when none is yet).
Color4B pixelAt(const Vec2& designPoint);

}  // namespace engine::testing
