// Start-up and shut-down of the client.
#include "lobby/AppDelegate.h"

#include <utility>

#include "engine/Director.h"
#include "engine/RenderView.h"
#include "engine/base/Scheduler.h"
#include "engine/services/AudioEngine.h"
#include "engine/services/FileUtils.h"
#include "engine/services/UserDefault.h"
#include "kernel/LvLog.h"
#include "lobby/GameLobby.h"
#include "lobby/LogonScene.h"
#include "notify/UINotificationCenter.h"

namespace {

constexpr const char* NOTIFICATION_TICK_KEY = "UINotificationCenter::scheduleSelector";
constexpr const char* SEARCH_PATHS[] = {"res", "Common", "Game", "Lobby"};

}  // namespace

void AppDelegate::initGLContextAttrs() {
    engine::GLContextAttrs attrs;
    attrs.redBits = 8;
    attrs.greenBits = 8;
    attrs.blueBits = 8;
    attrs.alphaBits = 8;
    attrs.depthBits = 24;
    attrs.stencilBits = 8;
    engine::RenderView::setGLContextAttrs(attrs);
}

bool AppDelegate::applicationDidFinishLaunching() { return LaunchClient(); }

void AppDelegate::applicationDidEnterBackground() {
    engine::Director::getInstance()->stopAnimation();
    engine::AudioEngine::pauseAll();
}

void AppDelegate::applicationWillEnterForeground() {
    engine::Director::getInstance()->startAnimation();
    engine::AudioEngine::resumeAll();
}

void AppDelegate::applicationWillTerminate() { TerminateClient(); }

bool AppDelegate::LaunchClient() {
    engine::Director* pDirector = engine::Director::getInstance();
    if (pDirector->getOpenGLView() == nullptr) {
        // A window on a desktop is half the design size; an offscreen frame keeps every pixel.
        const float fZoom = engine::RenderView::wantsHeadless() ? 1.0f : DESKTOP_FRAME_ZOOM;
        auto view = engine::RenderView::create(WINDOW_TITLE, DESIGN_WIDTH, DESIGN_HEIGHT, fZoom);
        if (!view) return false;
        pDirector->setOpenGLView(std::move(view));
    }
    engine::RenderView* pView = pDirector->getOpenGLView();
    // Landscape only: a frame held upright is turned.
    const engine::Size frame = pView->getFrameSize();
    if (frame.height > frame.width) pView->setFrameSize(frame.height, frame.width);
    pView->setDesignResolutionSize(DESIGN_WIDTH, DESIGN_HEIGHT, engine::ResolutionPolicy::EXACT_FIT);

    CUINotificationCenter* pCenter = CUINotificationCenter::getInstance();
    pDirector->getScheduler()->schedule([pCenter](float dt) { pCenter->scheduleSelector(dt); }, pCenter,
                                        MAIN_LOOP_INTERVAL, false, NOTIFICATION_TICK_KEY);
    pDirector->setAnimationInterval(MAIN_LOOP_INTERVAL);

    engine::FileUtils* pFiles = engine::FileUtils::getInstance();
    for (const char* pszPath : SEARCH_PATHS) pFiles->addSearchPath(pszPath);

    if (CGameLobby::m_pGameLobby.load() == nullptr) new CGameLobby();
    if (CGameLobby::m_pGameLobby.load()->GetGamePlaza() == nullptr) {
        LvLog("qlog: the lobby cannot start without its plaza");
        return false;
    }
    engine::Scene* pScene = LogonScene::createScene();
    if (pScene == nullptr) return false;
    if (pDirector->getRunningScene() == nullptr)
        pDirector->runWithScene(pScene);
    else
        pDirector->replaceScene(pScene);
    return true;
}

void AppDelegate::TerminateClient() {
    if (CGameLobby* pLobby = CGameLobby::m_pGameLobby.load()) pLobby->Release();
    engine::UserDefault* pStore = engine::UserDefault::getInstance();
    pStore->setIntegerForKey("CreateRoom_GroundCount", 8);
    pStore->setIntegerForKey("CreateRoom_WinType", 2);
    pStore->setIntegerForKey("CreateRoom_ExtraCondition", 0);
    pStore->setIntegerForKey("CreateRoom_nMaCount", 0);
}
