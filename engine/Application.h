// The application: starts SDL and the view, calls the delegate at launch, on background and
// foreground and at exit, and runs the frame loop.
//
// run() recognises "--headless" (draw offscreen, audio on the dummy driver), "--windowed" and
// "--frames N" (stop after N frames). The loop measures real time between frames and hands it to
// the Director; it sleeps to keep the animation interval. With a fixed step (a loop nobody
// watches) it hands every frame exactly the animation interval, draws none of them (a screenshot
// draws its own) and rests only a millisecond before the next: animations take game time, not
// wall time. While
// in the background (window minimised, or the platform says so) the loop draws nothing and audio
// is paused.
//
// Desktop input: the left mouse button is touch 0 (touch screens give their fingers), Escape and
// Backspace are the back key (key code 6), unless an edit box has the keyboard focus, in which
// case Backspace deletes, Return ends the entry and Escape leaves the box.
#pragma once

#include <string>
#include <vector>

union SDL_Event;

namespace engine {

class Application {
public:
    Application();
    virtual ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    static Application* getInstance();

    // Before the view is created: the drawing surface the application asks for
    // (RenderView::setGLContextAttrs).
    virtual void initGLContextAttrs() {}
    // Builds the first scene; false ends the program.
    virtual bool applicationDidFinishLaunching() = 0;
    // Default: stop the frame loop and pause all audio.
    virtual void applicationDidEnterBackground();
    // Default: restart the frame loop and resume all audio.
    virtual void applicationWillEnterForeground();
    // Called once after the loop ends, before the engine shuts down.
    virtual void applicationWillTerminate() {}

    int run(int argc, char** argv);
    const std::vector<std::string>& getArguments() const { return m_args; }
    unsigned long getMaxFrames() const { return m_maxFrames; }
    bool isInBackground() const { return m_background; }
    // Frames of exactly the animation interval, not drawn, a millisecond apart (set before run()).
    void setFixedStep(bool fixed) { m_fixedStep = fixed; }
    bool isFixedStep() const { return m_fixedStep; }

    // Handles one SDL event the way the frame loop does (tests feed events through this too).
    void handleEvent(const SDL_Event& event);
    // Background and foreground, from whatever told us.
    void enterBackground();
    void enterForeground();

private:
    std::vector<std::string> m_args;
    unsigned long m_maxFrames = 0;
    bool m_background = false;
    bool m_fixedStep = false;
};

// Translates one SDL input event into touches, keys or text for the running scene; true when it
// was an input event. Works with or without an Application.
bool dispatchInputEvent(const SDL_Event& event);

}  // namespace engine
