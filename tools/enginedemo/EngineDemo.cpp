// tarnwick_enginedemo: the engine's demo scene. Windowed when a display exists, headless otherwise
// (or with --headless).
//
//   --frames N          stop after N frames
//   --screenshot PATH   write the last frame to PATH before leaving (exit code 2 when it fails)
//   --press-start       press the start button after the first second (shows the transition)
#include <cstdio>
#include <string>

#include "engine/Application.h"
#include "engine/Director.h"
#include "engine/RenderView.h"
#include "engine/Scene.h"
#include "engine/testing/Harness.h"
#include "engine/ui/Widget.h"
#include "kernel/LvLog.h"
#include "tools/enginedemo/DemoScene.h"

#ifndef TARNWICK_DEMO_RES_DIR
#define TARNWICK_DEMO_RES_DIR ""
#endif

namespace {

class DemoApp : public engine::Application {
public:
    std::string screenshot;
    bool pressStart = false;
    bool captureFailed = false;

    bool applicationDidFinishLaunching() override {
        engine::Director* d = engine::Director::getInstance();
        if (!d->getOpenGLView()) {
            auto view = engine::RenderView::create("Tarnwick", 1920, 1080, 0.5f);
            if (!view) return false;
            d->setOpenGLView(std::move(view));
        }
        d->getOpenGLView()->setDesignResolutionSize(1920, 1080, engine::ResolutionPolicy::EXACT_FIT);
        d->setAnimationInterval(0.025);
        enginedemo::addResourcePaths(TARNWICK_DEMO_RES_DIR);
        engine::Scene* scene = enginedemo::createTableScene();
        if (pressStart) {
            scene->scheduleOnce(
                [](float) {
                    if (engine::Node* b = engine::testing::findByName("Button_start"))
                        engine::testing::tap(b);
                },
                1.0f, "press");
        }
        d->runWithScene(scene);
        LvLog("enginedemo: %s", d->getOpenGLView()->isHeadless() ? "headless" : "windowed");
        return true;
    }

    void applicationWillTerminate() override {
        if (screenshot.empty()) return;
        if (engine::Director::getInstance()->captureScreen(screenshot).empty()) captureFailed = true;
    }
};

}  // namespace

int main(int argc, char** argv) {
    DemoApp app;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--screenshot" && i + 1 < argc) app.screenshot = argv[++i];
        if (a == "--press-start") app.pressStart = true;
    }
    int rc = app.run(argc, argv);
    if (rc == 0 && app.captureFailed) return 2;
    return rc;
}
