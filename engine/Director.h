// The Director: runs the scenes, owns the scheduler, the action manager and the event dispatcher,
// and turns one frame's dt into updates and a drawing.
//
// mainLoop(dt) is one frame: switch to a pending scene, run the action manager and the scheduler
// with dt, deliver audio finish callbacks (AudioEngine::update), draw and present (unless frames
// are not drawn), drain the autorelease pool. Nothing advances except through dt, so tests step
// frames by hand and the desktop Application hands over the measured frame time.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/Ref.h"
#include "engine/base/Types.h"

namespace engine {

class ActionManager;
class EventDispatcher;
class RenderView;
class Scene;
class Scheduler;

class Director {
public:
    static Director* getInstance();

    // Takes the view over (the Director closes it at end()).
    void setOpenGLView(std::unique_ptr<RenderView> view);
    RenderView* getOpenGLView() const { return m_view.get(); }

    Scheduler* getScheduler() const { return m_scheduler.get(); }
    ActionManager* getActionManager() const { return m_actionManager.get(); }
    EventDispatcher* getEventDispatcher() const { return m_eventDispatcher.get(); }

    // The design size (1920 x 1080 unless the view says otherwise).
    Size getWinSize() const;
    Size getVisibleSize() const;
    Vec2 getVisibleOrigin() const;

    void setAnimationInterval(double seconds);
    double getAnimationInterval() const { return m_animationInterval; }

    // Scenes. runWithScene starts the first one; replaceScene swaps at the next frame (pass a
    // transition scene to animate the change); push/pop keep a stack.
    void runWithScene(Scene* scene);
    void replaceScene(Scene* scene);
    void pushScene(Scene* scene);
    void popScene();
    Scene* getRunningScene() const { return m_runningScene; }
    // The scene that will be shown at the next frame, if a change is pending.
    Scene* getNextScene() const { return m_nextScene; }

    // One frame.
    void mainLoop(float dt);
    // Draws the current state without advancing time.
    void drawScene(bool present = true);
    // Whether mainLoop draws each frame (a loop nobody watches skips it; captureScreen still draws).
    void setDrawsFrames(bool draws) { m_drawsFrames = draws; }
    bool drawsFrames() const { return m_drawsFrames; }

    // The frame loop of the Application runs only while animating (background stops it).
    void startAnimation();
    void stopAnimation();
    bool isAnimating() const { return m_animating; }

    // Pause freezes scheduler and actions (frames still draw).
    void pause();
    void resume();
    bool isPaused() const { return m_paused; }

    // Asks the Application to leave its loop at the end of this frame.
    void end();
    bool isEnding() const { return m_ending; }
    // Releases every scene, callback, action, listener, cached texture and the view.
    void purge();

    unsigned int getTotalFrames() const { return m_totalFrames; }
    double getTotalTime() const { return m_totalTime; }

    void setClearColor(const Color4B& color) { m_clearColor = color; }

    // Draws the current frame and writes it to a PNG file. A relative path goes under the writable
    // directory. Returns the full path written, or "" (logged).
    std::string captureScreen(const std::string& path);

private:
    // Drops the cached pictures nothing uses any more and trims the allocator (after a screen change).
    void purgeUnusedMemory();
    Director();
    void setNextScene();

    std::unique_ptr<RenderView> m_view;
    std::unique_ptr<Scheduler> m_scheduler;
    std::unique_ptr<ActionManager> m_actionManager;
    std::unique_ptr<EventDispatcher> m_eventDispatcher;
    Scene* m_runningScene = nullptr;   // retained
    Scene* m_nextScene = nullptr;      // retained
    std::vector<Scene*> m_sceneStack;  // retained
    bool m_sendCleanupToScene = false;
    double m_animationInterval = 1.0 / 60.0;
    bool m_animating = true;
    bool m_paused = false;
    bool m_ending = false;
    bool m_drawsFrames = true;
    bool m_purgeAfterFrame = false;
    unsigned int m_totalFrames = 0;
    double m_totalTime = 0;
    Color4B m_clearColor{0, 0, 0, 255};
};

}  // namespace engine
