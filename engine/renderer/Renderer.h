// Draws textured and solid quads given in design coordinates onto the SDL renderer of the view.
//
// The view maps the design area onto its frame with the exact-fit policy: x scales by
// frameWidth / designWidth and y by frameHeight / designHeight (aspect not kept, no borders),
// and design y grows upwards while SDL's grows downwards. Quads whose transform has no rotation
// or skew go through SDL_RenderCopyExF (the fast path of every SDL backend); others through
// SDL_RenderGeometry.
#pragma once

#include <vector>

#include "engine/base/Types.h"

struct SDL_Renderer;

namespace engine {

class Texture2D;

class Renderer {
public:
    Renderer(SDL_Renderer* renderer, Size designSize, int outputWidth, int outputHeight);

    // The renderer of the live view (nullptr before the view exists).
    static Renderer* getCurrent();
    static void setCurrent(Renderer* renderer);

    SDL_Renderer* getSDLRenderer() const { return m_renderer; }
    Size getDesignSize() const { return m_design; }
    int getOutputWidth() const { return m_outW; }
    int getOutputHeight() const { return m_outH; }
    void setOutputSize(int w, int h);
    void setDesignSize(Size design);

    void clear(Color4B color);

    // src: the part of the texture in its pixels, origin top-left. (0,0)-(w,h) of the node's space is
    // covered; the top of the picture goes to y = h.
    void drawTexture(Texture2D* texture, const Rect& src, float w, float h, const AffineTransform& toWorld,
                     Color4B color, bool flipX = false, bool flipY = false);
    void drawSolidRect(float w, float h, const AffineTransform& toWorld, Color4B color);

    // Clipping to a rectangle of the design area (intersected with the clip already in force).
    void pushClip(const Rect& worldRect);
    void popClip();

    Vec2 designToPixel(const Vec2& p) const { return {p.x * m_scaleX, (m_design.height - p.y) * m_scaleY}; }

    // Quads submitted since the last clear.
    int getDrawCount() const { return m_drawCount; }

private:
    void applyClip();

    SDL_Renderer* m_renderer = nullptr;
    Size m_design;
    int m_outW = 0;
    int m_outH = 0;
    float m_scaleX = 1.0f;
    float m_scaleY = 1.0f;
    int m_drawCount = 0;
    std::vector<Rect> m_clips;  // in pixels
};

}  // namespace engine
