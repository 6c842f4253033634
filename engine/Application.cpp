#include "engine/Application.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "engine/Director.h"
#include "engine/RenderView.h"
#include "engine/Scene.h"
#include "engine/base/EventDispatcher.h"
#include "engine/services/AudioEngine.h"
#include "engine/ui/EditBox.h"
#include "kernel/LvLog.h"

namespace engine {

namespace {
Application* g_app = nullptr;

KeyCode mapKey(SDL_Keycode k) {
    switch (k) {
        case SDLK_ESCAPE:
        case SDLK_BACKSPACE:
        case SDLK_AC_BACK:
            return KeyCode::KEY_BACK;
        case SDLK_TAB:
            return KeyCode::KEY_TAB;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return KeyCode::KEY_RETURN;
        case SDLK_MENU:
            return KeyCode::KEY_MENU;
        case SDLK_SPACE:
            return KeyCode::KEY_SPACE;
        case SDLK_LEFT:
            return KeyCode::KEY_LEFT_ARROW;
        case SDLK_RIGHT:
            return KeyCode::KEY_RIGHT_ARROW;
        case SDLK_UP:
            return KeyCode::KEY_UP_ARROW;
        case SDLK_DOWN:
            return KeyCode::KEY_DOWN_ARROW;
        case SDLK_DELETE:
            return KeyCode::KEY_DELETE;
        case SDLK_PAUSE:
            return KeyCode::KEY_PAUSE;
        default:
            break;
    }
    if (k >= SDLK_0 && k <= SDLK_9)
        return static_cast<KeyCode>(static_cast<int>(KeyCode::KEY_0) + (k - SDLK_0));
    if (k >= SDLK_a && k <= SDLK_z)
        return static_cast<KeyCode>(static_cast<int>(KeyCode::KEY_A) + (k - SDLK_a));
    if (k >= SDLK_F1 && k <= SDLK_F12)
        return static_cast<KeyCode>(static_cast<int>(KeyCode::KEY_F1) + (k - SDLK_F1));
    return KeyCode::KEY_NONE;
}

void touch(EventTouch::EventCode code, int id, const Vec2& p) {
    Director* d = Director::getInstance();
    d->getEventDispatcher()->dispatchTouch(code, id, p, d->getRunningScene());
}
}  // namespace

bool dispatchInputEvent(const SDL_Event& e) {
    Director* director = Director::getInstance();
    RenderView* view = director->getOpenGLView();
    switch (e.type) {
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT || !view)
                return true;
            touch(e.type == SDL_MOUSEBUTTONDOWN ? EventTouch::EventCode::BEGAN : EventTouch::EventCode::ENDED,
                  0,
                  view->convertFrameToDesign(static_cast<float>(e.button.x), static_cast<float>(e.button.y)));
            return true;
        case SDL_MOUSEMOTION:
            if (e.motion.which == SDL_TOUCH_MOUSEID || !(e.motion.state & SDL_BUTTON_LMASK) || !view)
                return true;
            touch(EventTouch::EventCode::MOVED, 0,
                  view->convertFrameToDesign(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)));
            return true;
        case SDL_FINGERDOWN:
        case SDL_FINGERUP:
        case SDL_FINGERMOTION: {
            Size s = director->getWinSize();
            Vec2 p{e.tfinger.x * s.width, (1.0f - e.tfinger.y) * s.height};
            // Finger ids start at 1 so they never collide with the mouse's touch 0.
            int id = 1 + static_cast<int>(e.tfinger.fingerId & 0x3FFFFFFF);
            touch(e.type == SDL_FINGERDOWN ? EventTouch::EventCode::BEGAN
                  : e.type == SDL_FINGERUP ? EventTouch::EventCode::ENDED
                                           : EventTouch::EventCode::MOVED,
                  id, p);
            return true;
        }
        case SDL_MOUSEWHEEL: {
            if (e.wheel.which == SDL_TOUCH_MOUSEID || !view) return true;
            int x = 0, y = 0;
            SDL_GetMouseState(&x, &y);
            const float fNotches =
                static_cast<float>(e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y);
            director->getEventDispatcher()->dispatchMouseScroll(
                view->convertFrameToDesign(static_cast<float>(x), static_cast<float>(y)), fNotches,
                director->getRunningScene());
            return true;
        }
        case SDL_TEXTINPUT:
            if (ui::EditBox* box = ui::EditBox::getFocused()) box->insertText(e.text.text);
            return true;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            const bool down = e.type == SDL_KEYDOWN;
            if (ui::EditBox* box = ui::EditBox::getFocused()) {
                // The keyboard belongs to the edit box while it has the focus.
                if (down) {
                    SDL_Keycode k = e.key.keysym.sym;
                    if (k == SDLK_BACKSPACE) box->deleteBackward();
                    if (k == SDLK_RETURN || k == SDLK_KP_ENTER) {
                        RefPtr<ui::EditBox> keep(box);
                        if (box->onReturn) box->onReturn(box);
                        box->detachWithIME();
                    }
                    if (k == SDLK_ESCAPE) box->detachWithIME();
                }
                return true;
            }
            if (e.key.repeat) return true;
            KeyCode code = mapKey(e.key.keysym.sym);
            if (code != KeyCode::KEY_NONE)
                director->getEventDispatcher()->dispatchKey(code, down, director->getRunningScene());
            return true;
        }
        default:
            return false;
    }
}

Application::Application() {
    g_app = this;
}

Application::~Application() {
    if (g_app == this) g_app = nullptr;
}

Application* Application::getInstance() {
    return g_app;
}

void Application::applicationDidEnterBackground() {
    Director::getInstance()->stopAnimation();
    AudioEngine::pauseAll();
}

void Application::applicationWillEnterForeground() {
    Director::getInstance()->startAnimation();
    AudioEngine::resumeAll();
}

void Application::enterBackground() {
    if (m_background) return;
    m_background = true;
    Director* d = Director::getInstance();
    d->getEventDispatcher()->cancelAllTouches(d->getRunningScene());
    applicationDidEnterBackground();
}

void Application::enterForeground() {
    if (!m_background) return;
    m_background = false;
    applicationWillEnterForeground();
}

void Application::handleEvent(const SDL_Event& e) {
    Director* d = Director::getInstance();
    switch (e.type) {
        case SDL_QUIT:
        case SDL_APP_TERMINATING:
            d->end();
            return;
        case SDL_APP_WILLENTERBACKGROUND:
            enterBackground();
            return;
        case SDL_APP_DIDENTERFOREGROUND:
            enterForeground();
            return;
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
                case SDL_WINDOWEVENT_MINIMIZED:
                case SDL_WINDOWEVENT_HIDDEN:
                    enterBackground();
                    break;
                case SDL_WINDOWEVENT_RESTORED:
                case SDL_WINDOWEVENT_SHOWN:
                    enterForeground();
                    break;
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    d->getEventDispatcher()->cancelAllTouches(d->getRunningScene());
                    break;
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                    if (d->getOpenGLView()) d->getOpenGLView()->refreshOutputSize();
                    break;
                default:
                    break;
            }
            return;
        default:
            dispatchInputEvent(e);
            return;
    }
}

int Application::run(int argc, char** argv) {
    m_args.assign(argv, argv + argc);
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--headless") RenderView::setHeadless(true);
        if (a == "--windowed") RenderView::setHeadless(false);
        if (a == "--frames" && i + 1 < argc) m_maxFrames = std::strtoul(argv[++i], nullptr, 10);
    }
    initGLContextAttrs();
    Director* director = Director::getInstance();
    if (!applicationDidFinishLaunching()) {
        LvLog("engine: launch failed");
        director->purge();
        return 1;
    }
    // Nobody watches a fixed-step loop: its frames are not drawn (a screenshot draws its own).
    if (m_fixedStep) director->setDrawsFrames(false);
    using Clock = std::chrono::steady_clock;
    auto last = Clock::now();
    unsigned long frames = 0;
    while (!director->isEnding()) {
        SDL_Event e;
        while (SDL_PollEvent(&e))
            handleEvent(e);
        if (director->isEnding()) break;
        if (!director->isAnimating()) {
            // In the background: no frames, just wait for the window to come back.
            SDL_WaitEventTimeout(nullptr, 100);
            last = Clock::now();
            continue;
        }
        auto now = Clock::now();
        double dt = std::chrono::duration<double>(now - last).count();
        last = now;
        // A frame after a long stall counts as one interval, not a jump through every animation.
        if (dt > 0.25 || m_fixedStep) dt = director->getAnimationInterval();
        director->mainLoop(static_cast<float>(dt));
        if (m_maxFrames && ++frames >= m_maxFrames) director->end();
        if (m_fixedStep) {
            // A millisecond's rest a frame: the game still runs some 25 times faster than real
            // time, but a client waiting for its peers does not spin a whole core.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        auto spent = Clock::now() - now;
        auto budget = std::chrono::duration<double>(director->getAnimationInterval());
        if (spent < budget) std::this_thread::sleep_for(budget - spent);
    }
    applicationWillTerminate();
    director->setDrawsFrames(true);
    director->purge();
    AudioEngine::end();
    if (TTF_WasInit()) TTF_Quit();
    IMG_Quit();
    SDL_Quit();
    return 0;
}

}  // namespace engine
