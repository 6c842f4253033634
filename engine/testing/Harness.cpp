#include "engine/testing/Harness.h"

#include <SDL.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "engine/Application.h"
#include "engine/Director.h"
#include "engine/Node.h"
#include "engine/RenderView.h"
#include "engine/Scene.h"
#include "engine/base/EventDispatcher.h"
#include "engine/ui/EditBox.h"
#include "engine/ui/Widget.h"
#include "kernel/LvLog.h"

namespace engine::testing {

namespace {
Director* dir() {
    return Director::getInstance();
}

void dispatch(EventTouch::EventCode code, const Vec2& p, int id) {
    dir()->getEventDispatcher()->dispatchTouch(code, id, p, dir()->getRunningScene());
}

std::string fmt(float v) {
    char buf[32];
    if (std::fabs(v - std::round(v)) < 0.005f) {
        std::snprintf(buf, sizeof buf, "%d", static_cast<int>(std::lround(v)));
    } else {
        std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(v));
    }
    return buf;
}

void dumpNode(const Node* n, int depth, std::ostringstream& out) {
    out << std::string(static_cast<std::size_t>(depth) * 2, ' ') << n->getDescription();
    if (!n->getName().empty()) out << " \"" << n->getName() << "\"";
    if (n->getTag() != Node::INVALID_TAG) out << " tag=" << n->getTag();
    out << " visible=" << (n->isVisible() ? 1 : 0);
    out << " pos=(" << fmt(n->getPositionX()) << "," << fmt(n->getPositionY()) << ")";
    const Size& s = n->getContentSize();
    out << " size=(" << fmt(s.width) << "x" << fmt(s.height) << ")";
    if (auto* w = dynamic_cast<const ui::Widget*>(n); w && !w->isEnabled()) out << " enabled=0";
    std::string text = n->getDumpText();
    if (!text.empty()) out << " text=\"" << text << "\"";
    out << "\n";
    for (const Node* c : n->getChildren())
        dumpNode(c, depth + 1, out);
}
}  // namespace

bool setUpHeadless(int frameWidth, int frameHeight) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    RenderView::setHeadless(true);
    dir()->purge();
    auto view =
        RenderView::create("Tarnwick", static_cast<float>(frameWidth), static_cast<float>(frameHeight));
    if (!view) return false;
    view->setDesignResolutionSize(1920, 1080, ResolutionPolicy::EXACT_FIT);
    dir()->setOpenGLView(std::move(view));
    dir()->setAnimationInterval(0.025);
    return true;
}

void tearDown() {
    dir()->purge();
}

bool setUpWindow(int frameWidth, int frameHeight) {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    RenderView::setHeadless(false);
    dir()->purge();
    auto view =
        RenderView::create("Tarnwick", static_cast<float>(frameWidth), static_cast<float>(frameHeight));
    if (!view || view->getWindow() == nullptr) return false;
    view->setDesignResolutionSize(1920, 1080, ResolutionPolicy::EXACT_FIT);
    dir()->setOpenGLView(std::move(view));
    dir()->setAnimationInterval(0.025);
    return true;
}

void pumpWindowEvents() {
    SDL_Event event;
    while (SDL_PollEvent(&event))
        dispatchInputEvent(event);
}

Vec2 designToWindow(const Vec2& designPoint) {
    RenderView* view = dir()->getOpenGLView();
    if (view == nullptr || view->getWindow() == nullptr) return designPoint;
    int w = 0, h = 0;
    SDL_GetWindowSize(view->getWindow(), &w, &h);
    return Vec2(designPoint.x * static_cast<float>(w) / 1920.0f, (1080.0f - designPoint.y) * static_cast<float>(h) / 1080.0f);
}

void step(float dt, int frames) {
    for (int i = 0; i < frames; ++i)
        dir()->mainLoop(dt);
}

void stepFor(float seconds, float dt) {
    if (dt <= 0) return;
    double t = 0;
    while (t + 1e-7 < seconds) {
        dir()->mainLoop(dt);
        t += dt;
    }
}

void runScene(Scene* scene) {
    dir()->runWithScene(scene);
    step(0.0f);
}

void touchDown(const Vec2& p, int id) {
    dispatch(EventTouch::EventCode::BEGAN, p, id);
}
void touchMove(const Vec2& p, int id) {
    dispatch(EventTouch::EventCode::MOVED, p, id);
}
void touchUp(const Vec2& p, int id) {
    dispatch(EventTouch::EventCode::ENDED, p, id);
}
void touchCancel(const Vec2& p, int id) {
    dispatch(EventTouch::EventCode::CANCELLED, p, id);
}

void tap(const Vec2& p, int id) {
    touchDown(p, id);
    touchUp(p, id);
}

void drag(const Vec2& from, const Vec2& to, int steps, int id, float dtPerMove) {
    touchDown(from, id);
    steps = std::max(1, steps);
    for (int i = 1; i <= steps; ++i) {
        touchMove(from + (to - from) * (static_cast<float>(i) / steps), id);
        if (dtPerMove > 0) step(dtPerMove);
    }
    touchUp(to, id);
}

void drag(const Node* from, const Vec2& to, int steps, int id, float dtPerMove) {
    if (!from) {
        LvLog("engine: drag from a missing node");
        return;
    }
    drag(centreOf(from), to, steps, id, dtPerMove);
}

Vec2 centreOf(const Node* node) {
    if (!node) return Vec2::ZERO;
    const Size& s = node->getContentSize();
    return node->convertToWorldSpace({s.width / 2, s.height / 2});
}

void press(const Node* node, int id) {
    if (!node) {
        LvLog("engine: press on a missing node");
        return;
    }
    touchDown(centreOf(node), id);
}

void release(const Node* node, int id) {
    if (!node) {
        LvLog("engine: release on a missing node");
        return;
    }
    touchUp(centreOf(node), id);
}

void tap(const Node* node, int id) {
    press(node, id);
    release(node, id);
}

void scrollWheel(const Vec2& point, float notches) {
    dir()->getEventDispatcher()->dispatchMouseScroll(point, notches, dir()->getRunningScene());
}

void sendKey(KeyCode code, bool pressed) {
    dir()->getEventDispatcher()->dispatchKey(code, pressed, dir()->getRunningScene());
}

void sendBackKey() {
    sendKey(KeyCode::KEY_BACK, true);
    sendKey(KeyCode::KEY_BACK, false);
}

void typeText(const std::string& utf8) {
    if (ui::EditBox* box = ui::EditBox::getFocused()) box->insertText(utf8);
}

Node* findByPath(const std::string& path) {
    Scene* s = dir()->getRunningScene();
    return s ? s->getChildByPath(path) : nullptr;
}

Node* findByName(const std::string& name) {
    Scene* s = dir()->getRunningScene();
    return s ? ui::Helper::seekNodeByName(s, name) : nullptr;
}

Node* findByTag(int tag) {
    Scene* s = dir()->getRunningScene();
    return s ? ui::Helper::seekNodeByTag(s, tag) : nullptr;
}

std::string dumpTree(const Node* root) {
    if (!root) root = dir()->getRunningScene();
    if (!root) return {};
    std::ostringstream out;
    dumpNode(root, 0, out);
    return out.str();
}

bool screenshot(const std::string& path) {
    return !dir()->captureScreen(path).empty();
}

Color4B pixelAt(const Vec2& p) {
    RenderView* view = dir()->getOpenGLView();
    if (!view) return {};
    if (dir()->getTotalFrames() == 0) dir()->drawScene(false);
    SDL_Surface* frame = view->readPixels();
    if (!frame) return {};
    const float sx = static_cast<float>(frame->w) / view->getDesignResolutionSize().width;
    const float sy = static_cast<float>(frame->h) / view->getDesignResolutionSize().height;
    int x = std::clamp(static_cast<int>(p.x * sx), 0, frame->w - 1);
    int y =
        std::clamp(static_cast<int>((view->getDesignResolutionSize().height - p.y) * sy), 0, frame->h - 1);
    Uint32 px = static_cast<const Uint32*>(frame->pixels)[y * (frame->pitch / 4) + x];
    Uint8 r, g, b, a;
    SDL_GetRGBA(px, frame->format, &r, &g, &b, &a);
    SDL_FreeSurface(frame);
    return {r, g, b, a};
}

}  // namespace engine::testing
