// A small software canvas for the resource generator: antialiased shapes drawn from signed
// distances, UTF-8 text through SDL2_ttf, PNG and JPEG output through SDL2_image.
#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include <functional>
#include <map>
#include <string>

namespace resgen {

struct Color {
    Uint8 r = 0, g = 0, b = 0, a = 255;
};

constexpr Color rgb(Uint8 r, Uint8 g, Uint8 b, Uint8 a = 255) {
    return Color{r, g, b, a};
}
Color mix(Color a, Color b, float t);

// Fonts by pixel size, opened once from one font file.
class Fonts {
public:
    explicit Fonts(std::string path) : m_path(std::move(path)) {}
    ~Fonts();
    TTF_Font* get(int size, bool bold = false);
    bool ok() { return get(24) != nullptr; }

private:
    std::string m_path;
    std::map<std::pair<int, bool>, TTF_Font*> m_fonts;
};

class Canvas {
public:
    Canvas(int w, int h);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    int width() const { return m_w; }
    int height() const { return m_h; }
    SDL_Surface* surface() { return m_surface; }

    Color pixel(int x, int y) const;
    void blend(int x, int y, Color c, float coverage);
    void fill(Color c);

    // Shapes: (x, y) is the top-left corner; coordinates in pixels, origin top-left.
    void fillRoundRect(float x, float y, float w, float h, float r, Color c);
    void fillRoundRectGradient(float x, float y, float w, float h, float r, Color top, Color bottom);
    void strokeRoundRect(float x, float y, float w, float h, float r, float thickness, Color c);
    void fillCircle(float cx, float cy, float r, Color c);
    void strokeCircle(float cx, float cy, float r, float thickness, Color c);
    // An arc of a ring from angle a0 to a1 (radians, 0 = right, clockwise on screen).
    void strokeArc(float cx, float cy, float r, float thickness, float a0, float a1, Color c);
    void fillTriangle(float x0, float y0, float x1, float y1, float x2, float y2, Color c);
    void line(float x0, float y0, float x1, float y1, float thickness, Color c);

    // Text centred on (cx, cy); outline > 0 draws a border of that colour under it first.
    void text(TTF_Font* font, const std::string& utf8, float cx, float cy, Color c, bool upsideDown = false,
              int outline = 0, Color outlineColor = {});
    static int textWidth(TTF_Font* font, const std::string& utf8);

    // Copies another canvas in at (x, y), blending.
    void draw(const Canvas& other, int x, int y);

    bool savePng(const std::string& path) const;
    bool saveJpg(const std::string& path, int quality) const;

private:
    void coverageFill(float x0, float y0, float x1, float y1, const std::function<float(float, float)>& sdf,
                      const std::function<Color(float, float)>& colorAt);

    int m_w, m_h;
    SDL_Surface* m_surface;
};

// Creates every missing folder of the file's path.
bool makeParentDirs(const std::string& filePath);

}  // namespace resgen
