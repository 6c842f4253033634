// The view: a window with an SDL renderer, or, headless, a software renderer drawing into an
// SDL_Surface in memory. Both draw the same frames, both can be read back and saved as PNG.
//
// Headless is chosen by setHeadless(true) (the "--headless" command-line flag of the programs),
// or automatically when there is no display (no DISPLAY or WAYLAND_DISPLAY, or SDL_VIDEODRIVER set
// to "offscreen" or "dummy"), or when a window cannot be opened. A headless view also points SDL's
// audio at the dummy driver, unless SDL_AUDIODRIVER is already set.
//
// Sizes: the frame size is the window's logical size; the frame zoom scales it on the desktop
// (a 1920 x 1080 frame at zoom 0.5 is a 960 x 540 window). The design resolution is mapped onto the
// window with the exact-fit policy: stretched to fill it, no borders, aspect not kept; the visible
// size is then the whole design size and the visible origin (0, 0).
#pragma once

#include <memory>
#include <string>

#include "engine/base/Types.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Surface;

namespace engine {

class Renderer;

enum class ResolutionPolicy { EXACT_FIT };

// The drawing surface asked for before the window opens (bits per channel, depth and stencil).
// A window drawn through OpenGL gets it; the software renderer of headless runs has no use for it.
struct GLContextAttrs {
    int redBits = 8;
    int greenBits = 8;
    int blueBits = 8;
    int alphaBits = 8;
    int depthBits = 24;
    int stencilBits = 8;
};

class RenderView {
public:
    // Opens the view; nullptr (logged) when not even a headless renderer can be made.
    static std::unique_ptr<RenderView> create(const std::string& title, float frameWidth, float frameHeight,
                                              float frameZoom = 1.0f);

    // Forces headless (true), forces a window (false), or leaves it automatic (never called).
    static void setHeadless(bool headless);
    static bool wantsHeadless();
    // For the views opened from now on (Application::initGLContextAttrs is the place to call it).
    static void setGLContextAttrs(const GLContextAttrs& attrs);
    static GLContextAttrs getGLContextAttrs();

    ~RenderView();
    RenderView(const RenderView&) = delete;
    RenderView& operator=(const RenderView&) = delete;

    bool isHeadless() const { return m_headless; }
    const std::string& getTitle() const { return m_title; }

    Size getFrameSize() const { return m_frameSize; }
    // Changes the frame (and the window, or the headless surface).
    void setFrameSize(float width, float height);
    float getFrameZoomFactor() const { return m_zoom; }
    void setFrameZoomFactor(float zoom);

    void setDesignResolutionSize(float width, float height, ResolutionPolicy policy);
    Size getDesignResolutionSize() const { return m_designSize; }
    Size getVisibleSize() const { return m_designSize; }
    Vec2 getVisibleOrigin() const { return Vec2::ZERO; }
    // Pixels of the output per design unit.
    float getScaleX() const;
    float getScaleY() const;

    // Window pixel (origin top-left) to design point (y up), and back.
    Vec2 convertFrameToDesign(float px, float py) const;
    Vec2 convertDesignToFrame(const Vec2& p) const;

    Renderer* getRenderer() const { return m_renderer.get(); }
    SDL_Window* getWindow() const { return m_window; }
    int getOutputWidth() const;
    int getOutputHeight() const;

    // Follows a window resize (the output keeps the exact-fit mapping).
    void refreshOutputSize();
    void present();
    // The last drawn frame as a new 32-bit surface (caller frees), or nullptr.
    SDL_Surface* readPixels() const;
    // Writes the last drawn frame to a PNG file; false (logged) when it cannot.
    bool savePNG(const std::string& path) const;

private:
    RenderView() = default;
    bool openWindow(int w, int h);
    bool openHeadless(int w, int h);

    std::string m_title;
    bool m_headless = false;
    Size m_frameSize;
    float m_zoom = 1.0f;
    Size m_designSize{1920, 1080};
    SDL_Window* m_window = nullptr;
    SDL_Renderer* m_sdlRenderer = nullptr;
    SDL_Surface* m_surface = nullptr;
    std::unique_ptr<Renderer> m_renderer;
};

}  // namespace engine
