#include "engine/Director.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <SDL.h>

#include "engine/RenderView.h"
#include "engine/Scene.h"
#include "engine/Transition.h"
#include "engine/actions/ActionManager.h"
#include "engine/base/EventDispatcher.h"
#include "engine/base/Scheduler.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Texture.h"
#include "engine/services/AudioEngine.h"
#include "engine/services/FileUtils.h"
#include "engine/sprite/SpriteFrameCache.h"
#include "engine/text/Label.h"
#include "kernel/LvLog.h"

namespace engine {

Director* Director::getInstance() {
    // Never destroyed: nodes released during process exit still reach their scheduler.
    static Director* director = new Director();
    return director;
}

Director::Director()
    : m_scheduler(std::make_unique<Scheduler>()),
      m_actionManager(std::make_unique<ActionManager>()),
      m_eventDispatcher(std::make_unique<EventDispatcher>()) {
    ActionManager* actions = m_actionManager.get();
    m_scheduler->scheduleUpdate([actions](float dt) { actions->update(dt); }, actions,
                                Scheduler::PRIORITY_SYSTEM, false);
}

void Director::setOpenGLView(std::unique_ptr<RenderView> view) {
    if (m_view && m_view != view) {
        // Textures belong to the old renderer.
        TextureCache::getInstance()->removeAll();
        Label::purgeCache();
    }
    m_view = std::move(view);
}

Size Director::getWinSize() const {
    return m_view ? m_view->getDesignResolutionSize() : Size(1920, 1080);
}
Size Director::getVisibleSize() const {
    return m_view ? m_view->getVisibleSize() : getWinSize();
}
Vec2 Director::getVisibleOrigin() const {
    return m_view ? m_view->getVisibleOrigin() : Vec2::ZERO;
}

void Director::setAnimationInterval(double seconds) {
    if (seconds > 0) m_animationInterval = seconds;
}

void Director::runWithScene(Scene* scene) {
    if (!scene) return;
    if (m_runningScene || m_nextScene) {
        replaceScene(scene);
        return;
    }
    pushScene(scene);
}

void Director::replaceScene(Scene* scene) {
    if (!scene) return;
    if (m_sceneStack.empty()) {
        pushScene(scene);
        return;
    }
    scene->retain();
    Scene* old = m_sceneStack.back();
    m_sceneStack.back() = scene;
    // The scene left behind is cleaned up when the switch happens.
    m_sendCleanupToScene = true;
    if (m_nextScene) m_nextScene->release();
    scene->retain();
    m_nextScene = scene;
    old->release();
}

void Director::pushScene(Scene* scene) {
    if (!scene) return;
    scene->retain();
    m_sceneStack.push_back(scene);
    m_sendCleanupToScene = false;
    if (m_nextScene) m_nextScene->release();
    scene->retain();
    m_nextScene = scene;
}

void Director::popScene() {
    if (m_sceneStack.empty()) return;
    Scene* top = m_sceneStack.back();
    m_sceneStack.pop_back();
    top->release();
    if (m_sceneStack.empty()) {
        end();
        return;
    }
    m_sendCleanupToScene = true;
    if (m_nextScene) m_nextScene->release();
    m_nextScene = m_sceneStack.back();
    m_nextScene->retain();
}

void Director::setNextScene() {
    Scene* next = m_nextScene;
    m_nextScene = nullptr;
    auto* leavingTransition = dynamic_cast<TransitionScene*>(m_runningScene);
    auto* nextTransition = dynamic_cast<TransitionScene*>(next);
    // A transition that ends hands over the scene it brought in, which is already entered.
    const bool nextAlreadyEntered = leavingTransition && next == leavingTransition->getInScene();
    // A next transition takes the old scene over (and, from a transition under way, the scene
    // that one was bringing in); whatever it does not take leaves now.
    const bool nextTakesRunning = nextTransition && nextTransition->getOutScene() == m_runningScene;
    m_eventDispatcher->cancelAllTouches(m_runningScene);
    if (leavingTransition && !nextAlreadyEntered) {
        leavingTransition->abandon(nextTransition &&
                                   nextTransition->getOutScene() == leavingTransition->getInScene());
    }
    if (!nextTakesRunning && m_runningScene) {
        m_runningScene->onExitTransitionDidStart();
        m_runningScene->onExit();
        if (m_sendCleanupToScene || leavingTransition) m_runningScene->cleanup();
    }
    if (m_runningScene) m_runningScene->release();
    // A screen that replaced another for good (not a transition that still shows the old one):
    // what only the old one used is dropped once the frame has let go of it.
    if (m_runningScene != nullptr && !nextTransition) m_purgeAfterFrame = true;
    m_runningScene = next;  // takes over the reference m_nextScene held
    if (!nextAlreadyEntered && m_runningScene) {
        m_runningScene->onEnter();
        m_runningScene->onEnterTransitionDidFinish();
    }
}

void Director::mainLoop(float dt) {
    if (m_ending) return;
    if (dt < 0) dt = 0;
    if (m_nextScene) setNextScene();
    if (!m_paused) {
        m_scheduler->update(dt);
        m_totalTime += dt;
    }
    AudioEngine::update();
    if (m_nextScene) setNextScene();
    if (m_drawsFrames) drawScene(true);
    ++m_totalFrames;
    AutoreleasePool::getInstance()->drain();
    if (m_purgeAfterFrame) purgeUnusedMemory();
}

// The pictures of the screen that went, and the memory the allocator keeps for nobody, go back.
void Director::purgeUnusedMemory() {
    m_purgeAfterFrame = false;
    const std::size_t nFreed = TextureCache::getInstance()->removeUnusedTextures();
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
    LvLog("engine: screen changed, %zu KiB of pictures freed, %zu KiB still cached", nFreed / 1024,
          TextureCache::getInstance()->getCachedBytes() / 1024);
}

void Director::drawScene(bool present) {
    if (!m_view || !m_view->getRenderer()) return;
    m_view->refreshOutputSize();
    Renderer& r = *m_view->getRenderer();
    r.clear(m_clearColor);
    if (m_runningScene) m_runningScene->visit(r, AffineTransform::IDENTITY, 255, Color3B::WHITE);
    if (present) m_view->present();
}

void Director::startAnimation() {
    m_animating = true;
}
void Director::stopAnimation() {
    m_animating = false;
}

void Director::pause() {
    m_paused = true;
}
void Director::resume() {
    m_paused = false;
}

void Director::end() {
    m_ending = true;
}

void Director::purge() {
    if (auto* t = dynamic_cast<TransitionScene*>(m_runningScene)) t->abandon(false);
    if (m_runningScene) {
        m_runningScene->onExitTransitionDidStart();
        m_runningScene->onExit();
        m_runningScene->cleanup();
        m_runningScene->release();
        m_runningScene = nullptr;
    }
    if (m_nextScene) {
        m_nextScene->release();
        m_nextScene = nullptr;
    }
    for (Scene* s : m_sceneStack)
        s->release();
    m_sceneStack.clear();
    AutoreleasePool::getInstance()->drain();
    m_scheduler->unscheduleAll();
    m_actionManager->removeAllActions();
    m_eventDispatcher->removeAllEventListeners();
    m_eventDispatcher->setEnabled(true);
    m_eventDispatcher->setHeldByTransition(false);
    SpriteFrameCache::getInstance()->removeAll();
    Label::purgeCache();
    TextureCache::getInstance()->removeAll();
    AutoreleasePool::getInstance()->drain();
    m_view.reset();
    m_ending = false;
    m_paused = false;
    m_animating = true;
    m_totalFrames = 0;
    m_totalTime = 0;
}

std::string Director::captureScreen(const std::string& path) {
    if (!m_view || path.empty()) {
        LvLog("engine: no view to capture");
        return {};
    }
    std::string full =
        FileUtils::isAbsolutePath(path) ? path : FileUtils::getInstance()->getWritablePath() + path;
    drawScene(false);
    bool ok = m_view->savePNG(full);
    if (!m_view->isHeadless()) m_view->present();
    if (!ok) {
        LvLog("engine: capture to \"%s\" failed", full.c_str());
        return {};
    }
    return full;
}

}  // namespace engine
