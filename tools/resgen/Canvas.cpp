#include "tools/resgen/Canvas.h"

#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace resgen {

namespace {

float clamp01(float v) {
    return std::clamp(v, 0.0f, 1.0f);
}

float sdRoundRect(float px, float py, float x, float y, float w, float h, float r) {
    float cx = x + w / 2, cy = y + h / 2;
    float qx = std::fabs(px - cx) - (w / 2 - r);
    float qy = std::fabs(py - cy) - (h / 2 - r);
    float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
    return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0f) - r;
}

float sdSegment(float px, float py, float ax, float ay, float bx, float by) {
    float pax = px - ax, pay = py - ay, bax = bx - ax, bay = by - ay;
    float len2 = bax * bax + bay * bay;
    float t = len2 > 0 ? std::clamp((pax * bax + pay * bay) / len2, 0.0f, 1.0f) : 0.0f;
    float dx = pax - bax * t, dy = pay - bay * t;
    return std::sqrt(dx * dx + dy * dy);
}

}  // namespace

Color mix(Color a, Color b, float t) {
    t = clamp01(t);
    auto m = [t](Uint8 u, Uint8 v) { return static_cast<Uint8>(std::lround(u + (v - u) * t)); };
    return Color{m(a.r, b.r), m(a.g, b.g), m(a.b, b.b), m(a.a, b.a)};
}

Fonts::~Fonts() {
    for (auto& [key, font] : m_fonts) {
        if (font) TTF_CloseFont(font);
    }
}

TTF_Font* Fonts::get(int size, bool bold) {
    auto key = std::make_pair(size, bold);
    auto it = m_fonts.find(key);
    if (it != m_fonts.end()) return it->second;
    TTF_Font* font = TTF_OpenFontIndex(m_path.c_str(), size, 0);
    if (font) {
        TTF_SetFontHinting(font, TTF_HINTING_NORMAL);
        if (bold) TTF_SetFontStyle(font, TTF_STYLE_BOLD);
    }
    m_fonts[key] = font;
    return font;
}

Canvas::Canvas(int w, int h)
    : m_w(w), m_h(h), m_surface(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888)) {
    if (m_surface) SDL_FillRect(m_surface, nullptr, 0);
}

Canvas::~Canvas() {
    if (m_surface) SDL_FreeSurface(m_surface);
}

Color Canvas::pixel(int x, int y) const {
    if (!m_surface || x < 0 || y < 0 || x >= m_w || y >= m_h) return {};
    const auto* row = static_cast<const Uint8*>(m_surface->pixels) + y * m_surface->pitch;
    Uint32 v = reinterpret_cast<const Uint32*>(row)[x];
    return Color{static_cast<Uint8>(v >> 16), static_cast<Uint8>(v >> 8), static_cast<Uint8>(v),
                 static_cast<Uint8>(v >> 24)};
}

void Canvas::blend(int x, int y, Color c, float coverage) {
    if (!m_surface || x < 0 || y < 0 || x >= m_w || y >= m_h) return;
    float sa = (c.a / 255.0f) * clamp01(coverage);
    if (sa <= 0.0f) return;
    auto* row = static_cast<Uint8*>(m_surface->pixels) + y * m_surface->pitch;
    Uint32& v = reinterpret_cast<Uint32*>(row)[x];
    float da = ((v >> 24) & 0xFF) / 255.0f;
    float oa = sa + da * (1 - sa);
    auto channel = [&](Uint8 s, int shift) {
        float d = ((v >> shift) & 0xFF) / 255.0f;
        float o = oa > 0 ? (s / 255.0f * sa + d * da * (1 - sa)) / oa : 0.0f;
        return static_cast<Uint32>(std::lround(clamp01(o) * 255.0f));
    };
    Uint32 r = channel(c.r, 16), g = channel(c.g, 8), b = channel(c.b, 0);
    Uint32 a = static_cast<Uint32>(std::lround(clamp01(oa) * 255.0f));
    v = (a << 24) | (r << 16) | (g << 8) | b;
}

void Canvas::fill(Color c) {
    if (!m_surface) return;
    SDL_FillRect(m_surface, nullptr, SDL_MapRGBA(m_surface->format, c.r, c.g, c.b, c.a));
}

void Canvas::coverageFill(float x0, float y0, float x1, float y1,
                          const std::function<float(float, float)>& sdf,
                          const std::function<Color(float, float)>& colorAt) {
    int ix0 = std::max(0, static_cast<int>(std::floor(x0)) - 1);
    int iy0 = std::max(0, static_cast<int>(std::floor(y0)) - 1);
    int ix1 = std::min(m_w, static_cast<int>(std::ceil(x1)) + 1);
    int iy1 = std::min(m_h, static_cast<int>(std::ceil(y1)) + 1);
    for (int y = iy0; y < iy1; ++y) {
        for (int x = ix0; x < ix1; ++x) {
            float px = x + 0.5f, py = y + 0.5f;
            float coverage = clamp01(0.5f - sdf(px, py));
            if (coverage > 0) blend(x, y, colorAt(px, py), coverage);
        }
    }
}

void Canvas::fillRoundRect(float x, float y, float w, float h, float r, Color c) {
    coverageFill(
        x, y, x + w, y + h, [=](float px, float py) { return sdRoundRect(px, py, x, y, w, h, r); },
        [=](float, float) { return c; });
}

void Canvas::fillRoundRectGradient(float x, float y, float w, float h, float r, Color top, Color bottom) {
    coverageFill(
        x, y, x + w, y + h, [=](float px, float py) { return sdRoundRect(px, py, x, y, w, h, r); },
        [=](float, float py) { return mix(top, bottom, (py - y) / std::max(1.0f, h)); });
}

void Canvas::strokeRoundRect(float x, float y, float w, float h, float r, float t, Color c) {
    coverageFill(
        x, y, x + w, y + h,
        [=](float px, float py) {
            float d = sdRoundRect(px, py, x, y, w, h, r);
            return std::max(d, -d - t);
        },
        [=](float, float) { return c; });
}

void Canvas::fillCircle(float cx, float cy, float r, Color c) {
    coverageFill(
        cx - r, cy - r, cx + r, cy + r, [=](float px, float py) { return std::hypot(px - cx, py - cy) - r; },
        [=](float, float) { return c; });
}

void Canvas::strokeCircle(float cx, float cy, float r, float t, Color c) {
    coverageFill(
        cx - r - t, cy - r - t, cx + r + t, cy + r + t,
        [=](float px, float py) { return std::fabs(std::hypot(px - cx, py - cy) - r) - t / 2; },
        [=](float, float) { return c; });
}

void Canvas::strokeArc(float cx, float cy, float r, float t, float a0, float a1, Color c) {
    const float twoPi = 6.28318530718f;
    coverageFill(
        cx - r - t, cy - r - t, cx + r + t, cy + r + t,
        [=](float px, float py) {
            float a = std::atan2(py - cy, px - cx);
            while (a < a0)
                a += twoPi;
            while (a > a0 + twoPi)
                a -= twoPi;
            if (a <= a1) return std::fabs(std::hypot(px - cx, py - cy) - r) - t / 2;
            // Round caps at both ends.
            float e0 = std::hypot(px - (cx + r * std::cos(a0)), py - (cy + r * std::sin(a0)));
            float e1 = std::hypot(px - (cx + r * std::cos(a1)), py - (cy + r * std::sin(a1)));
            return std::min(e0, e1) - t / 2;
        },
        [=](float, float) { return c; });
}

void Canvas::fillTriangle(float x0, float y0, float x1, float y1, float x2, float y2, Color c) {
    auto edge = [](float px, float py, float ax, float ay, float bx, float by) {
        float ex = bx - ax, ey = by - ay;
        float len = std::hypot(ex, ey);
        return len > 0 ? ((px - ax) * ey - (py - ay) * ex) / len : 0.0f;
    };
    float orient = (x1 - x0) * (y2 - y0) - (y1 - y0) * (x2 - x0);
    float s = orient > 0 ? 1.0f : -1.0f;
    coverageFill(
        std::min({x0, x1, x2}), std::min({y0, y1, y2}), std::max({x0, x1, x2}), std::max({y0, y1, y2}),
        [=](float px, float py) {
            return std::max({s * edge(px, py, x0, y0, x1, y1), s * edge(px, py, x1, y1, x2, y2),
                             s * edge(px, py, x2, y2, x0, y0)});
        },
        [=](float, float) { return c; });
}

void Canvas::line(float x0, float y0, float x1, float y1, float t, Color c) {
    coverageFill(
        std::min(x0, x1) - t, std::min(y0, y1) - t, std::max(x0, x1) + t, std::max(y0, y1) + t,
        [=](float px, float py) { return sdSegment(px, py, x0, y0, x1, y1) - t / 2; },
        [=](float, float) { return c; });
}

int Canvas::textWidth(TTF_Font* font, const std::string& utf8) {
    int w = 0, h = 0;
    if (!font || TTF_SizeUTF8(font, utf8.c_str(), &w, &h) != 0) return 0;
    return w;
}

void Canvas::text(TTF_Font* font, const std::string& utf8, float cx, float cy, Color c, bool upsideDown,
                  int outline, Color outlineColor) {
    if (!font || utf8.empty()) return;
    auto stamp = [&](Color color, int outlinePx) {
        TTF_SetFontOutline(font, outlinePx);
        SDL_Surface* glyphs = TTF_RenderUTF8_Blended(font, utf8.c_str(), SDL_Color{255, 255, 255, 255});
        TTF_SetFontOutline(font, 0);
        if (!glyphs) return;
        SDL_Surface* argb = SDL_ConvertSurfaceFormat(glyphs, SDL_PIXELFORMAT_ARGB8888, 0);
        SDL_FreeSurface(glyphs);
        if (!argb) return;
        int ox = static_cast<int>(std::lround(cx - argb->w / 2.0f));
        int oy = static_cast<int>(std::lround(cy - argb->h / 2.0f));
        for (int y = 0; y < argb->h; ++y) {
            const auto* row =
                reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(argb->pixels) + y * argb->pitch);
            for (int x = 0; x < argb->w; ++x) {
                float a = ((row[x] >> 24) & 0xFF) / 255.0f;
                if (a <= 0) continue;
                int dx = upsideDown ? argb->w - 1 - x : x;
                int dy = upsideDown ? argb->h - 1 - y : y;
                blend(ox + dx, oy + dy, color, a);
            }
        }
        SDL_FreeSurface(argb);
    };
    if (outline > 0) stamp(outlineColor, outline);
    // The outlined rendering is wider by the outline on each side; the plain one is centred the same.
    stamp(c, 0);
}

void Canvas::draw(const Canvas& other, int x, int y) {
    for (int sy = 0; sy < other.m_h; ++sy) {
        for (int sx = 0; sx < other.m_w; ++sx) {
            Color c = other.pixel(sx, sy);
            if (c.a == 0) continue;
            Color opaque = c;
            opaque.a = 255;
            blend(x + sx, y + sy, opaque, c.a / 255.0f);
        }
    }
}

bool makeParentDirs(const std::string& filePath) {
    std::error_code ec;
    std::filesystem::path parent = std::filesystem::path(filePath).parent_path();
    if (parent.empty()) return true;
    std::filesystem::create_directories(parent, ec);
    return std::filesystem::is_directory(parent, ec);
}

bool Canvas::savePng(const std::string& path) const {
    if (!m_surface || !makeParentDirs(path)) return false;
    return IMG_SavePNG(m_surface, path.c_str()) == 0;
}

bool Canvas::saveJpg(const std::string& path, int quality) const {
    if (!m_surface || !makeParentDirs(path)) return false;
    return IMG_SaveJPG(m_surface, path.c_str(), quality) == 0;
}

}  // namespace resgen
