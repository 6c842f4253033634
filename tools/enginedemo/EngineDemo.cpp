// tarnwick_enginedemo: the engine's demo scene. Windowed when a display exists, headless otherwise
// (or with --headless); `--help` lists the options. Headless, nobody could close it, so it stops after
// a few seconds unless --frames says otherwise.
#include <cstdio>
#include <string>
#include <vector>

#include "engine/Application.h"
#include "engine/Director.h"
#include "engine/RenderView.h"
#include "engine/Scene.h"
#include "engine/testing/Harness.h"
#include "engine/ui/Widget.h"
#include "kernel/CommandLine.h"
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

// Headless without --frames: three seconds of the scene at 40 frames a second.
constexpr long HEADLESS_DEFAULT_FRAMES = 120;

void PrintUsage(std::FILE* pFile, const char* pszProgram) {
    std::fprintf(pFile,
                 "usage: %s [options]\n"
                 "The engine's demo scene: a table with a start button. Windowed when a display exists,\n"
                 "headless (offscreen) otherwise.\n"
                 "  --headless          render offscreen even with a display\n"
                 "  --windowed          open a window even where it would be headless\n"
                 "  --frames N          stop after N frames (headless default %ld; windowed: until closed)\n"
                 "  --screenshot PATH   write the last frame to PATH as PNG (exit code 1 when it fails)\n"
                 "  --press-start       press the start button after the first second (shows the transition)\n",
                 pszProgram, HEADLESS_DEFAULT_FRAMES);
}

int main(int argc, char** argv) {
    DemoApp app;
    std::vector<std::string> engineArgs = {argv[0]};
    long lFrames = 0;
    bool bHeadless = engine::RenderView::wantsHeadless();
    cmdline::CArgs args(argc, argv);
    while (args.Next()) {
        if (args.IsHelp()) {
            PrintUsage(stdout, argv[0]);
            return 0;
        } else if (args.Is("--screenshot")) {
            if (!args.Value(app.screenshot)) return cmdline::Refuse(argv[0], args.Error(), PrintUsage);
        } else if (args.Is("--press-start")) {
            app.pressStart = true;
        } else if (args.Is("--frames")) {
            if (!args.Number(1, 100000000, lFrames)) return cmdline::Refuse(argv[0], args.Error(), PrintUsage);
        } else if (args.Is("--headless") || args.Is("--windowed")) {
            bHeadless = args.Is("--headless");
            engineArgs.push_back(args.Option());
        } else {
            args.Unknown();
            return cmdline::Refuse(argv[0], args.Error(), PrintUsage);
        }
    }
    if (lFrames == 0 && bHeadless) lFrames = HEADLESS_DEFAULT_FRAMES;
    if (lFrames > 0) engineArgs.insert(engineArgs.end(), {"--frames", std::to_string(lFrames)});
    std::vector<char*> engineArgv;
    for (std::string& arg : engineArgs) engineArgv.push_back(arg.data());
    int rc = app.run(static_cast<int>(engineArgv.size()), engineArgv.data());
    if (rc == 0 && app.captureFailed) return 1;
    return rc;
}
