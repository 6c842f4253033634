// AppDelegate: what the engine calls at launch, on entering the background, on returning to the
// foreground and at exit. Launch sets up the display (landscape, 1920 x 1080 stretched to the
// frame), the notification tick and the 40-frames-a-second loop, the resource search paths, the
// lobby facade, and shows the log-on scene. Exit releases the facade and stores the default
// create-room settings.
#pragma once

#include "engine/Application.h"

// The notification tick and the frame interval: 40 frames a second.
inline constexpr float MAIN_LOOP_INTERVAL = 0.025f;
inline constexpr float DESIGN_WIDTH = 1920.0f;
inline constexpr float DESIGN_HEIGHT = 1080.0f;
// The window of a desktop host: the design size at half scale.
inline constexpr float DESKTOP_FRAME_ZOOM = 0.5f;
inline constexpr const char* WINDOW_TITLE = "Tarnwick";

class AppDelegate : public engine::Application {
public:
    AppDelegate() = default;
    ~AppDelegate() override = default;

    void initGLContextAttrs() override;
    bool applicationDidFinishLaunching() override;
    void applicationDidEnterBackground() override;
    void applicationWillEnterForeground() override;
    void applicationWillTerminate() override;

    // The launch steps, usable without a running Application (tests open the harness's view first):
    // the display, the tick, the search paths, the facade, the log-on scene. False when no view can
    // be had or the facade cannot start its plaza.
    static bool LaunchClient();
    // The exit steps: the facade goes, the create-room defaults are written.
    static void TerminateClient();
};
