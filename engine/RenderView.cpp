#include "engine/RenderView.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "engine/renderer/Renderer.h"
#include "kernel/LvLog.h"

namespace engine {

namespace {
std::optional<bool> g_forceHeadless;
GLContextAttrs g_glAttrs;

bool envIs(const char* name, const char* value) {
    const char* v = std::getenv(name);
    return v && std::strcmp(v, value) == 0;
}

bool ensureBaseSDL() {
    if (SDL_WasInit(SDL_INIT_EVENTS | SDL_INIT_TIMER) != (SDL_INIT_EVENTS | SDL_INIT_TIMER)) {
        if (SDL_InitSubSystem(SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0) {
            LvLog("engine: SDL start failed: %s", SDL_GetError());
            return false;
        }
    }
    static bool imageReady = false;
    if (!imageReady) {
        IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG);
        imageReady = true;
    }
    return true;
}
}  // namespace

void RenderView::setHeadless(bool headless) {
    g_forceHeadless = headless;
}

void RenderView::setGLContextAttrs(const GLContextAttrs& attrs) {
    g_glAttrs = attrs;
}

GLContextAttrs RenderView::getGLContextAttrs() {
    return g_glAttrs;
}

bool RenderView::wantsHeadless() {
    if (g_forceHeadless) return *g_forceHeadless;
    if (envIs("SDL_VIDEODRIVER", "offscreen") || envIs("SDL_VIDEODRIVER", "dummy")) return true;
    const char* x = std::getenv("DISPLAY");
    const char* wl = std::getenv("WAYLAND_DISPLAY");
    return !(x && *x) && !(wl && *wl);
}

std::unique_ptr<RenderView> RenderView::create(const std::string& title, float frameWidth, float frameHeight,
                                               float frameZoom) {
    std::unique_ptr<RenderView> view(new RenderView());
    view->m_title = title;
    view->m_frameSize = {frameWidth, frameHeight};
    view->m_zoom = frameZoom > 0 ? frameZoom : 1.0f;
    view->m_designSize = {frameWidth, frameHeight};
    const int w = std::max(1, static_cast<int>(std::lround(frameWidth * view->m_zoom)));
    const int h = std::max(1, static_cast<int>(std::lround(frameHeight * view->m_zoom)));

    bool headless = wantsHeadless();
    if (headless) {
        // Nothing may try a real display or a sound card in a headless run.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
    }
    if (!ensureBaseSDL()) return nullptr;
    if (!headless && !view->openWindow(w, h)) {
        LvLog("engine: no window (%s); drawing headless", SDL_GetError());
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        headless = true;
    }
    if (headless && !view->openHeadless(w, h)) {
        LvLog("engine: no headless renderer: %s", SDL_GetError());
        return nullptr;
    }
    view->m_headless = headless;
    view->m_renderer = std::make_unique<Renderer>(view->m_sdlRenderer, view->m_designSize,
                                                  view->getOutputWidth(), view->getOutputHeight());
    Renderer::setCurrent(view->m_renderer.get());
    return view;
}

bool RenderView::openWindow(int w, int h) {
    if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    // Used when the renderer draws through OpenGL; other backends ignore them.
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, g_glAttrs.redBits);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, g_glAttrs.greenBits);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, g_glAttrs.blueBits);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, g_glAttrs.alphaBits);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, g_glAttrs.depthBits);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, g_glAttrs.stencilBits);
    m_window = SDL_CreateWindow(m_title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                                SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE);
    if (!m_window) return false;
    m_sdlRenderer = SDL_CreateRenderer(m_window, -1, SDL_RENDERER_ACCELERATED);
    if (!m_sdlRenderer) m_sdlRenderer = SDL_CreateRenderer(m_window, -1, SDL_RENDERER_SOFTWARE);
    if (!m_sdlRenderer) {
        SDL_DestroyWindow(m_window);
        m_window = nullptr;
        return false;
    }
    return true;
}

bool RenderView::openHeadless(int w, int h) {
    m_surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!m_surface) return false;
    m_sdlRenderer = SDL_CreateSoftwareRenderer(m_surface);
    if (!m_sdlRenderer) {
        SDL_FreeSurface(m_surface);
        m_surface = nullptr;
        return false;
    }
    return true;
}

RenderView::~RenderView() {
    if (Renderer::getCurrent() == m_renderer.get()) Renderer::setCurrent(nullptr);
    m_renderer.reset();
    if (m_sdlRenderer) SDL_DestroyRenderer(m_sdlRenderer);
    if (m_surface) SDL_FreeSurface(m_surface);
    if (m_window) SDL_DestroyWindow(m_window);
}

void RenderView::setFrameSize(float width, float height) {
    m_frameSize = {width, height};
    if (m_window) {
        SDL_SetWindowSize(m_window, std::max(1, static_cast<int>(std::lround(width * m_zoom))),
                          std::max(1, static_cast<int>(std::lround(height * m_zoom))));
        refreshOutputSize();
    }
    // A headless surface keeps its pixels: the exact-fit mapping makes any frame draw the same.
}

void RenderView::setFrameZoomFactor(float zoom) {
    if (zoom <= 0) return;
    m_zoom = zoom;
    setFrameSize(m_frameSize.width, m_frameSize.height);
}

void RenderView::setDesignResolutionSize(float width, float height, ResolutionPolicy) {
    if (width <= 0 || height <= 0) return;
    m_designSize = {width, height};
    if (m_renderer) m_renderer->setDesignSize(m_designSize);
}

int RenderView::getOutputWidth() const {
    if (m_surface) return m_surface->w;
    int w = 0, h = 0;
    if (m_sdlRenderer) SDL_GetRendererOutputSize(m_sdlRenderer, &w, &h);
    return w;
}

int RenderView::getOutputHeight() const {
    if (m_surface) return m_surface->h;
    int w = 0, h = 0;
    if (m_sdlRenderer) SDL_GetRendererOutputSize(m_sdlRenderer, &w, &h);
    return h;
}

float RenderView::getScaleX() const {
    return static_cast<float>(getOutputWidth()) / m_designSize.width;
}
float RenderView::getScaleY() const {
    return static_cast<float>(getOutputHeight()) / m_designSize.height;
}

void RenderView::refreshOutputSize() {
    if (m_renderer) m_renderer->setOutputSize(getOutputWidth(), getOutputHeight());
}

Vec2 RenderView::convertFrameToDesign(float px, float py) const {
    // Mouse coordinates are in window points; the renderer may have more pixels (high DPI).
    float winW = static_cast<float>(getOutputWidth()), winH = static_cast<float>(getOutputHeight());
    if (m_window) {
        int ww = 0, wh = 0;
        SDL_GetWindowSize(m_window, &ww, &wh);
        winW = static_cast<float>(ww);
        winH = static_cast<float>(wh);
    }
    if (winW <= 0 || winH <= 0) return Vec2::ZERO;
    return {px * m_designSize.width / winW, m_designSize.height - py * m_designSize.height / winH};
}

Vec2 RenderView::convertDesignToFrame(const Vec2& p) const {
    float winW = static_cast<float>(getOutputWidth()), winH = static_cast<float>(getOutputHeight());
    if (m_window) {
        int ww = 0, wh = 0;
        SDL_GetWindowSize(m_window, &ww, &wh);
        winW = static_cast<float>(ww);
        winH = static_cast<float>(wh);
    }
    return {p.x * winW / m_designSize.width, (m_designSize.height - p.y) * winH / m_designSize.height};
}

void RenderView::present() {
    if (m_sdlRenderer) SDL_RenderPresent(m_sdlRenderer);
}

SDL_Surface* RenderView::readPixels() const {
    if (!m_sdlRenderer) return nullptr;
    const int w = getOutputWidth(), h = getOutputHeight();
    SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!out) return nullptr;
    if (SDL_RenderReadPixels(m_sdlRenderer, nullptr, SDL_PIXELFORMAT_ARGB8888, out->pixels, out->pitch) !=
        0) {
        LvLog("engine: reading the frame failed: %s", SDL_GetError());
        SDL_FreeSurface(out);
        return nullptr;
    }
    return out;
}

bool RenderView::savePNG(const std::string& path) const {
    SDL_Surface* frame = readPixels();
    if (!frame) return false;
    int rc = IMG_SavePNG(frame, path.c_str());
    SDL_FreeSurface(frame);
    if (rc != 0) {
        LvLog("engine: writing \"%s\" failed: %s", path.c_str(), IMG_GetError());
        return false;
    }
    return true;
}

}  // namespace engine
