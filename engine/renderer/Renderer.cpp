#include "engine/renderer/Renderer.h"

#include <SDL.h>

#include <cmath>

#include "engine/renderer/Texture.h"

namespace engine {

namespace {
Renderer* g_current = nullptr;
}

Renderer::Renderer(SDL_Renderer* renderer, Size designSize, int outputWidth, int outputHeight)
    : m_renderer(renderer), m_design(designSize) {
    setOutputSize(outputWidth, outputHeight);
}

Renderer* Renderer::getCurrent() {
    return g_current;
}
void Renderer::setCurrent(Renderer* renderer) {
    g_current = renderer;
}

void Renderer::setOutputSize(int w, int h) {
    m_outW = w;
    m_outH = h;
    m_scaleX = m_design.width > 0 ? static_cast<float>(w) / m_design.width : 1.0f;
    m_scaleY = m_design.height > 0 ? static_cast<float>(h) / m_design.height : 1.0f;
}

void Renderer::setDesignSize(Size design) {
    m_design = design;
    setOutputSize(m_outW, m_outH);
}

void Renderer::clear(Color4B color) {
    m_clips.clear();
    SDL_RenderSetClipRect(m_renderer, nullptr);
    SDL_SetRenderDrawColor(m_renderer, color.r, color.g, color.b, color.a);
    SDL_RenderClear(m_renderer);
    m_drawCount = 0;
}

void Renderer::drawTexture(Texture2D* texture, const Rect& src, float w, float h, const AffineTransform& t,
                           Color4B color, bool flipX, bool flipY) {
    if (!texture || !texture->getSDLTexture() || color.a == 0 || w == 0 || h == 0) return;
    SDL_Texture* tex = texture->getSDLTexture();
    ++m_drawCount;
    // An opaque picture at full opacity covers what is below: a copy, not a blend.
    texture->useBlending(!(texture->isOpaque() && color.a == 255));
    if (t.b == 0 && t.c == 0) {
        // Axis-aligned: one rectangle copy, mirrored where the scale is negative.
        float x0 = t.tx * m_scaleX;
        float x1 = (t.a * w + t.tx) * m_scaleX;
        float yTop = (m_design.height - (t.d * h + t.ty)) * m_scaleY;
        float yBottom = (m_design.height - t.ty) * m_scaleY;
        bool fx = flipX, fy = flipY;
        if (x1 < x0) {
            std::swap(x0, x1);
            fx = !fx;
        }
        if (yBottom < yTop) {
            std::swap(yTop, yBottom);
            fy = !fy;
        }
        // A quad squeezed to nothing draws nothing (SDL would take an empty rectangle for "all").
        if (x1 - x0 < 1e-3f || yBottom - yTop < 1e-3f) {
            --m_drawCount;
            return;
        }
        SDL_Rect s{static_cast<int>(std::lround(src.origin.x)), static_cast<int>(std::lround(src.origin.y)),
                   static_cast<int>(std::lround(src.size.width)),
                   static_cast<int>(std::lround(src.size.height))};
        SDL_FRect d{x0, yTop, x1 - x0, yBottom - yTop};
        SDL_SetTextureColorMod(tex, color.r, color.g, color.b);
        SDL_SetTextureAlphaMod(tex, color.a);
        int flip = (fx ? SDL_FLIP_HORIZONTAL : 0) | (fy ? SDL_FLIP_VERTICAL : 0);
        SDL_RenderCopyExF(m_renderer, tex, &s, &d, 0.0, nullptr, static_cast<SDL_RendererFlip>(flip));
        return;
    }
    if (std::fabs(t.a * t.d - t.b * t.c) < 1e-9f) {
        --m_drawCount;
        return;
    }
    float tw = static_cast<float>(texture->getPixelsWide()),
          th = static_cast<float>(texture->getPixelsHigh());
    float u0 = src.origin.x / tw, u1 = (src.origin.x + src.size.width) / tw;
    float v0 = src.origin.y / th, v1 = (src.origin.y + src.size.height) / th;
    if (flipX) std::swap(u0, u1);
    if (flipY) std::swap(v0, v1);
    const Vec2 corners[4] = {{0, h}, {w, h}, {w, 0}, {0, 0}};
    const float us[4] = {u0, u1, u1, u0};
    const float vs[4] = {v0, v0, v1, v1};
    SDL_Vertex v[4];
    for (int i = 0; i < 4; ++i) {
        Vec2 p = designToPixel(t.apply(corners[i]));
        v[i].position = {p.x, p.y};
        v[i].color = {color.r, color.g, color.b, color.a};
        v[i].tex_coord = {us[i], vs[i]};
    }
    SDL_SetTextureColorMod(tex, 255, 255, 255);
    SDL_SetTextureAlphaMod(tex, 255);
    const int indices[6] = {0, 1, 2, 0, 2, 3};
    SDL_RenderGeometry(m_renderer, tex, v, 4, indices, 6);
}

void Renderer::drawSolidRect(float w, float h, const AffineTransform& t, Color4B color) {
    if (color.a == 0 || w == 0 || h == 0 || std::fabs(t.a * t.d - t.b * t.c) < 1e-9f) return;
    ++m_drawCount;
    SDL_SetRenderDrawBlendMode(m_renderer, SDL_BLENDMODE_BLEND);
    if (t.b == 0 && t.c == 0) {
        Rect r = t.applyToRect(Rect(0, 0, w, h));
        Vec2 tl = designToPixel({r.getMinX(), r.getMaxY()});
        Vec2 br = designToPixel({r.getMaxX(), r.getMinY()});
        SDL_FRect d{tl.x, tl.y, br.x - tl.x, br.y - tl.y};
        SDL_SetRenderDrawColor(m_renderer, color.r, color.g, color.b, color.a);
        SDL_RenderFillRectF(m_renderer, &d);
        return;
    }
    const Vec2 corners[4] = {{0, h}, {w, h}, {w, 0}, {0, 0}};
    SDL_Vertex v[4];
    for (int i = 0; i < 4; ++i) {
        Vec2 p = designToPixel(t.apply(corners[i]));
        v[i].position = {p.x, p.y};
        v[i].color = {color.r, color.g, color.b, color.a};
        v[i].tex_coord = {0, 0};
    }
    const int indices[6] = {0, 1, 2, 0, 2, 3};
    SDL_RenderGeometry(m_renderer, nullptr, v, 4, indices, 6);
}

void Renderer::pushClip(const Rect& worldRect) {
    Vec2 tl = designToPixel({worldRect.getMinX(), worldRect.getMaxY()});
    Vec2 br = designToPixel({worldRect.getMaxX(), worldRect.getMinY()});
    Rect px(tl.x, tl.y, br.x - tl.x, br.y - tl.y);
    if (!m_clips.empty()) {
        const Rect& outer = m_clips.back();
        float x0 = std::max(px.getMinX(), outer.getMinX()), y0 = std::max(px.getMinY(), outer.getMinY());
        float x1 = std::min(px.getMaxX(), outer.getMaxX()), y1 = std::min(px.getMaxY(), outer.getMaxY());
        px = Rect(x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0));
    }
    m_clips.push_back(px);
    applyClip();
}

void Renderer::popClip() {
    if (!m_clips.empty()) m_clips.pop_back();
    applyClip();
}

void Renderer::applyClip() {
    if (m_clips.empty()) {
        SDL_RenderSetClipRect(m_renderer, nullptr);
        return;
    }
    const Rect& c = m_clips.back();
    int x0 = static_cast<int>(std::floor(c.getMinX())), y0 = static_cast<int>(std::floor(c.getMinY()));
    int x1 = static_cast<int>(std::ceil(c.getMaxX())), y1 = static_cast<int>(std::ceil(c.getMaxY()));
    SDL_Rect r{x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
    if (r.w == 0 || r.h == 0) {
        // SDL treats an empty clip as "no clip"; a one-pixel clip off the target hides everything.
        r = SDL_Rect{-2, -2, 1, 1};
    }
    SDL_RenderSetClipRect(m_renderer, &r);
}

}  // namespace engine
