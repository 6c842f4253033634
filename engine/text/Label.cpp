#include "engine/text/Label.h"
#include "engine/text/LineBreak.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <cmath>
#include <cstring>
#include <sstream>

#include <strings.h>

#include "engine/renderer/Renderer.h"
#include "engine/renderer/Texture.h"
#include "engine/services/FileUtils.h"
#include "kernel/LvLog.h"

namespace engine {

struct BMFontConfiguration {
    struct Glyph {
        int x = 0, y = 0, w = 0, h = 0, xoffset = 0, yoffset = 0, xadvance = 0;
    };
    std::map<char32_t, Glyph> glyphs;
    std::map<std::pair<char32_t, char32_t>, int> kerning;
    int lineHeight = 0;
    RefPtr<Texture2D> texture;
};

namespace {

std::string g_systemFontPath = Label::kDefaultSystemFontPath;

struct FontCache {
    std::map<std::pair<std::string, int>, TTF_Font*> fonts;
    std::map<std::string, std::shared_ptr<BMFontConfiguration>> bmFonts;
    ~FontCache() { clear(); }
    void clear() {
        for (auto& [key, font] : fonts) {
            if (font && TTF_WasInit()) TTF_CloseFont(font);
        }
        fonts.clear();
        bmFonts.clear();
    }
};

FontCache& fontCache() {
    static FontCache cache;
    return cache;
}

TTF_Font* openFont(const std::string& path, int size) {
    if (!TTF_WasInit() && TTF_Init() != 0) {
        LvLog("engine: font library start failed: %s", TTF_GetError());
        return nullptr;
    }
    auto key = std::make_pair(path, size);
    auto& fonts = fontCache().fonts;
    if (auto it = fonts.find(key); it != fonts.end()) return it->second;
    TTF_Font* font = TTF_OpenFont(path.c_str(), size);
    if (!font) LvLog("engine: font \"%s\" cannot be opened: %s", path.c_str(), TTF_GetError());
    fonts[key] = font;  // a failure is remembered too, so a bad path is not retried every frame
    return font;
}

bool looksLikeFontFile(const std::string& name) {
    auto ends = [&](const char* ext) {
        std::size_t n = std::strlen(ext);
        return name.size() >= n && strcasecmp(name.c_str() + name.size() - n, ext) == 0;
    };
    return ends(".ttf") || ends(".ttc") || ends(".otf");
}

std::shared_ptr<BMFontConfiguration> loadBMFont(const std::string& fntFile) {
    FileUtils* fu = FileUtils::getInstance();
    std::string full = fu->fullPathForFilename(fntFile);
    if (full.empty()) {
        LvLog("engine: bitmap font not found: \"%s\"", fntFile.c_str());
        return nullptr;
    }
    auto& cache = fontCache().bmFonts;
    if (auto it = cache.find(full); it != cache.end()) return it->second;

    auto config = std::make_shared<BMFontConfiguration>();
    std::istringstream in(fu->getStringFromFile(full));
    std::string line, page;
    // "key=value" pairs; values may be quoted.
    auto field = [](const std::string& l, const std::string& key) -> std::string {
        std::size_t pos = 0;
        while ((pos = l.find(key + "=", pos)) != std::string::npos) {
            if (pos == 0 || l[pos - 1] == ' ' || l[pos - 1] == '\t') break;
            pos += key.size();
        }
        if (pos == std::string::npos) return {};
        pos += key.size() + 1;
        if (pos < l.size() && l[pos] == '"') {
            std::size_t end = l.find('"', pos + 1);
            return l.substr(pos + 1, end == std::string::npos ? std::string::npos : end - pos - 1);
        }
        std::size_t end = l.find_first_of(" \t\r", pos);
        return l.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    };
    auto num = [&](const std::string& l, const char* key) {
        std::string v = field(l, key);
        char* end = nullptr;
        long n = std::strtol(v.c_str(), &end, 10);
        return (v.empty() || n < -100000 || n > 100000) ? 0 : static_cast<int>(n);
    };
    while (std::getline(in, line)) {
        if (line.rfind("common ", 0) == 0) {
            config->lineHeight = num(line, "lineHeight");
        } else if (line.rfind("page ", 0) == 0 && page.empty()) {
            page = field(line, "file");
        } else if (line.rfind("char ", 0) == 0) {
            BMFontConfiguration::Glyph g{num(line, "x"),       num(line, "y"),       num(line, "width"),
                                         num(line, "height"),  num(line, "xoffset"), num(line, "yoffset"),
                                         num(line, "xadvance")};
            long id = std::strtol(field(line, "id").c_str(), nullptr, 10);
            if (id >= 0 && id <= 0x10FFFF) config->glyphs[static_cast<char32_t>(id)] = g;
        } else if (line.rfind("kerning ", 0) == 0) {
            long a = std::strtol(field(line, "first").c_str(), nullptr, 10);
            long b = std::strtol(field(line, "second").c_str(), nullptr, 10);
            config->kerning[{static_cast<char32_t>(a), static_cast<char32_t>(b)}] = num(line, "amount");
        }
    }
    if (page.empty() || config->glyphs.empty()) {
        LvLog("engine: bitmap font \"%s\" has no page or no characters", fntFile.c_str());
        return nullptr;
    }
    std::string folder = full.substr(0, full.find_last_of('/') + 1);
    Texture2D* tex =
        TextureCache::getInstance()->addImage(FileUtils::isAbsolutePath(page) ? page : folder + page);
    if (!tex) return nullptr;
    config->texture = RefPtr<Texture2D>(tex);
    // Glyphs reaching outside the picture are dropped rather than read past its edge.
    for (auto it = config->glyphs.begin(); it != config->glyphs.end();) {
        const auto& g = it->second;
        bool inside = g.x >= 0 && g.y >= 0 && g.w >= 0 && g.h >= 0 && g.x + g.w <= tex->getPixelsWide() &&
                      g.y + g.h <= tex->getPixelsHigh();
        it = inside ? std::next(it) : config->glyphs.erase(it);
    }
    if (config->lineHeight <= 0) config->lineHeight = 1;
    cache[full] = config;
    return config;
}

}  // namespace

void Label::setSystemFontPath(const std::string& path) {
    g_systemFontPath = path.empty() ? std::string(kDefaultSystemFontPath) : path;
}
const std::string& Label::getSystemFontPath() {
    return g_systemFontPath;
}

void Label::purgeCache() {
    fontCache().clear();
}

std::vector<char32_t> Label::decodeUtf8(const std::string& s) {
    std::vector<char32_t> out;
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t n = s.size();
    std::size_t i = 0;
    while (i < n) {
        unsigned char c = p[i];
        int len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
        bool ok = len > 0 && i + len <= n;
        for (int k = 1; ok && k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) ok = false;
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        if (ok) {
            // Overlong forms, surrogates and values past U+10FFFF are broken text too.
            static const char32_t minimum[5] = {0, 0, 0x80, 0x800, 0x10000};
            if (cp < minimum[len] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) ok = false;
        }
        if (!ok) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        out.push_back(cp);
        i += static_cast<std::size_t>(len);
    }
    return out;
}

std::string Label::sanitizeUtf8(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char32_t cp : decodeUtf8(text)) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

Label::Label() {
    m_anchorPoint = Vec2::ANCHOR_MIDDLE;
}
Label::~Label() = default;

Label* Label::create() {
    return autoreleaseCreated(new Label());
}

Label* Label::createWithSystemFont(const std::string& text, const std::string& fontName, float fontSize,
                                   const Size& dimensions, TextHAlignment hAlign, TextVAlignment vAlign) {
    Label* l = create();
    l->m_kind = Kind::TTF;
    l->m_fontName = fontName;
    l->m_fontSize = fontSize > 0 ? fontSize : 24.0f;
    l->m_dimensions = dimensions;
    l->m_hAlign = hAlign;
    l->m_vAlign = vAlign;
    l->setString(text);
    return l;
}

Label* Label::createWithTTF(const std::string& text, const std::string& fontFile, float fontSize,
                            const Size& dimensions, TextHAlignment hAlign, TextVAlignment vAlign) {
    std::string full = FileUtils::getInstance()->fullPathForFilename(fontFile);
    if (full.empty() || !openFont(full, std::max(1, static_cast<int>(std::lround(fontSize))))) {
        LvLog("engine: TTF font not usable: \"%s\"", fontFile.c_str());
        return nullptr;
    }
    return createWithSystemFont(text, full, fontSize, dimensions, hAlign, vAlign);
}

Label* Label::createWithBMFont(const std::string& fntFile, const std::string& text, TextHAlignment hAlign) {
    Label* l = create();
    if (!l->setBMFontFilePath(fntFile)) return nullptr;
    l->m_hAlign = hAlign;
    l->setString(text);
    return l;
}

Label* Label::createWithCharMap(const std::string& charMapFile, int itemWidth, int itemHeight,
                                int startChar) {
    Label* l = create();
    if (!l->setCharMap(charMapFile, itemWidth, itemHeight, startChar)) return nullptr;
    return l;
}

void Label::setString(const std::string& text) {
    if (text == m_text) return;
    m_text = text;
    markDirty();
}

void Label::setSystemFontName(const std::string& name) {
    if (name == m_fontName) return;
    m_fontName = name;
    markDirty();
}

void Label::setSystemFontSize(float size) {
    if (size <= 0 || size == m_fontSize) return;
    m_fontSize = size;
    markDirty();
}

bool Label::setBMFontFilePath(const std::string& fntFile) {
    auto config = loadBMFont(fntFile);
    if (!config) return false;
    m_kind = Kind::BMFONT;
    m_bmFont = config;
    m_bmFontFile = fntFile;
    m_texture = config->texture;
    markDirty();
    return true;
}

bool Label::setCharMap(const std::string& charMapFile, int itemWidth, int itemHeight, int startChar) {
    if (itemWidth <= 0 || itemHeight <= 0) {
        LvLog("engine: number label \"%s\" needs a positive glyph size", charMapFile.c_str());
        return false;
    }
    Texture2D* tex = TextureCache::getInstance()->addImage(charMapFile);
    if (!tex) return false;
    m_kind = Kind::CHARMAP;
    m_texture = RefPtr<Texture2D>(tex);
    m_charMapFile = charMapFile;
    m_itemWidth = itemWidth;
    m_itemHeight = itemHeight;
    m_startChar = startChar;
    markDirty();
    return true;
}

void Label::setDimensions(float width, float height) {
    Size d{std::max(0.0f, width), std::max(0.0f, height)};
    if (d == m_dimensions) return;
    m_dimensions = d;
    markDirty();
}

void Label::setHorizontalAlignment(TextHAlignment a) {
    if (a == m_hAlign) return;
    m_hAlign = a;
    markDirty();
}

void Label::setVerticalAlignment(TextVAlignment a) {
    if (a == m_vAlign) return;
    m_vAlign = a;
    markDirty();
}

const Size& Label::getContentSize() const {
    const_cast<Label*>(this)->updateContent();
    return m_contentSize;
}

Rect Label::getTextBounds() const {
    const_cast<Label*>(this)->updateContent();
    if (m_kind == Kind::TTF) return m_textRect;
    return Rect(Vec2::ZERO, m_contentSize);
}

void Label::updateContent() {
    if (!m_dirty) return;
    m_dirty = false;
    ++m_renderCount;
    switch (m_kind) {
        case Kind::TTF:
            renderTTF();
            break;
        case Kind::BMFONT:
            layoutBMFont();
            break;
        case Kind::CHARMAP:
            layoutCharMap();
            break;
    }
}

std::string Label::resolveFontPath() const {
    if (!m_fontName.empty() && looksLikeFontFile(m_fontName)) {
        std::string full = FileUtils::getInstance()->fullPathForFilename(m_fontName);
        if (!full.empty()) return full;
    }
    return g_systemFontPath;
}

void Label::renderTTF() {
    m_texture.reset();
    m_textRect = Rect::ZERO;
    Size box = m_dimensions;
    if (m_text.empty()) {
        m_contentSize = box;
        return;
    }
    TTF_Font* font = openFont(resolveFontPath(), std::max(1, static_cast<int>(std::lround(m_fontSize))));
    if (!font) {
        m_contentSize = box;
        return;
    }
    TTF_SetFontWrappedAlign(font, m_hAlign == TextHAlignment::CENTER  ? TTF_WRAPPED_ALIGN_CENTER
                                  : m_hAlign == TextHAlignment::RIGHT ? TTF_WRAPPED_ALIGN_RIGHT
                                                                      : TTF_WRAPPED_ALIGN_LEFT);
    const Uint32 wrap = box.width > 0 ? static_cast<Uint32>(box.width) : 0;
    const std::string text = BreakLines(sanitizeUtf8(m_text), static_cast<int>(wrap), [font](std::string_view run) {
        int w = 0;
        return TTF_SizeUTF8(font, std::string(run).c_str(), &w, nullptr) == 0 ? w : 0;
    });
    SDL_Surface* surface =
        // The lines are broken already: SDL_ttf only follows the '\n' (its own measure of a full line
        // can differ by a pixel, and it would break that line again at its last space).
        TTF_RenderUTF8_Blended_Wrapped(font, text.c_str(), SDL_Color{255, 255, 255, 255}, 0);
    if (!surface) {
        LvLog("engine: text cannot be drawn: %s", TTF_GetError());
        m_contentSize = box;
        return;
    }
    const float sw = static_cast<float>(surface->w), sh = static_cast<float>(surface->h);
    if (Texture2D* tex = Texture2D::createWithSurface(surface)) {
        m_texture = RefPtr<Texture2D>(tex);
        tex->release();  // the RefPtr holds the one reference now
    }
    SDL_FreeSurface(surface);
    Size content{box.width > 0 ? box.width : sw, box.height > 0 ? box.height : sh};
    float x = 0, y = content.height - sh;  // top
    if (m_hAlign == TextHAlignment::CENTER) x = (content.width - sw) / 2;
    if (m_hAlign == TextHAlignment::RIGHT) x = content.width - sw;
    if (m_vAlign == TextVAlignment::CENTER) y = (content.height - sh) / 2;
    if (m_vAlign == TextVAlignment::BOTTOM) y = 0;
    m_textRect = Rect(x, y, sw, sh);
    m_contentSize = content;
}

void Label::layoutBMFont() {
    m_quads.clear();
    if (!m_bmFont) {
        m_contentSize = Size::ZERO;
        return;
    }
    const BMFontConfiguration& f = *m_bmFont;
    std::vector<std::vector<Quad>> lines(1);
    std::vector<float> widths(1, 0.0f);
    float pen = 0;
    char32_t prev = 0;
    for (char32_t cp : decodeUtf8(m_text)) {
        if (cp == '\n') {
            widths.back() = pen;
            lines.emplace_back();
            widths.push_back(0);
            pen = 0;
            prev = 0;
            continue;
        }
        auto it = f.glyphs.find(cp);
        if (it == f.glyphs.end()) continue;
        if (auto k = f.kerning.find({prev, cp}); k != f.kerning.end()) pen += static_cast<float>(k->second);
        const auto& g = it->second;
        // y measured downwards from the line's top in the font; flipped to y-up below.
        lines.back().push_back(Quad{Rect(g.x, g.y, g.w, g.h), pen + g.xoffset, static_cast<float>(g.yoffset),
                                    static_cast<float>(g.w), static_cast<float>(g.h)});
        pen += static_cast<float>(g.xadvance);
        prev = cp;
    }
    widths.back() = pen;
    float width = 0;
    for (float w : widths)
        width = std::max(width, w);
    const float lh = static_cast<float>(f.lineHeight);
    const float height = lh * static_cast<float>(lines.size());
    for (std::size_t li = 0; li < lines.size(); ++li) {
        float shift = m_hAlign == TextHAlignment::CENTER  ? (width - widths[li]) / 2
                      : m_hAlign == TextHAlignment::RIGHT ? width - widths[li]
                                                          : 0;
        float top = height - lh * static_cast<float>(li);
        for (Quad q : lines[li]) {
            q.x += shift;
            q.y = top - q.y - q.h;
            m_quads.push_back(q);
        }
    }
    m_contentSize = {width, height};
}

void Label::layoutCharMap() {
    m_quads.clear();
    if (!m_texture) {
        m_contentSize = Size::ZERO;
        return;
    }
    const int cols = m_texture->getPixelsWide() / m_itemWidth;
    const int rows = m_texture->getPixelsHigh() / m_itemHeight;
    float x = 0;
    for (unsigned char c : m_text) {
        int index = static_cast<int>(c) - m_startChar;
        // A character the map has no picture for takes no room either: "/-12" on a map whose "/" is
        // the minus sign reads as a minus and 12, not as a minus, a gap and 12.
        if (cols <= 0 || index < 0 || index >= cols * rows) continue;
        Rect src(static_cast<float>((index % cols) * m_itemWidth), static_cast<float>((index / cols) * m_itemHeight),
                 static_cast<float>(m_itemWidth), static_cast<float>(m_itemHeight));
        m_quads.push_back(Quad{src, x, 0, static_cast<float>(m_itemWidth), static_cast<float>(m_itemHeight)});
        x += static_cast<float>(m_itemWidth);
    }
    m_contentSize = {x, static_cast<float>(m_text.empty() ? 0 : m_itemHeight)};
}

void Label::visit(Renderer& renderer, const AffineTransform& parentToWorld, uint8_t parentOpacity,
                  const Color3B& parentColor) {
    updateContent();
    Node::visit(renderer, parentToWorld, parentOpacity, parentColor);
}

void Label::draw(Renderer& renderer, const AffineTransform& toWorld, const Color4B& displayed) {
    updateContent();
    if (!m_texture) return;
    if (m_kind == Kind::TTF) {
        Color4B c{static_cast<uint8_t>(displayed.r * m_textColor.r / 255),
                  static_cast<uint8_t>(displayed.g * m_textColor.g / 255),
                  static_cast<uint8_t>(displayed.b * m_textColor.b / 255),
                  static_cast<uint8_t>(displayed.a * m_textColor.a / 255)};
        AffineTransform t =
            AffineTransform::translation(m_textRect.origin.x, m_textRect.origin.y).then(toWorld);
        renderer.drawTexture(m_texture.get(),
                             Rect(0, 0, static_cast<float>(m_texture->getPixelsWide()),
                                  static_cast<float>(m_texture->getPixelsHigh())),
                             m_textRect.size.width, m_textRect.size.height, t, c);
        return;
    }
    for (const Quad& q : m_quads) {
        AffineTransform t = AffineTransform::translation(q.x, q.y).then(toWorld);
        renderer.drawTexture(m_texture.get(), q.src, q.w, q.h, t, displayed);
    }
}

void Label::copyProperties(const Node& other) {
    Node::copyProperties(other);
    if (auto* o = dynamic_cast<const Label*>(&other)) {
        m_kind = o->m_kind;
        m_text = o->m_text;
        m_fontName = o->m_fontName;
        m_fontSize = o->m_fontSize;
        m_textColor = o->m_textColor;
        m_dimensions = o->m_dimensions;
        m_hAlign = o->m_hAlign;
        m_vAlign = o->m_vAlign;
        m_bmFont = o->m_bmFont;
        m_bmFontFile = o->m_bmFontFile;
        m_charMapFile = o->m_charMapFile;
        m_itemWidth = o->m_itemWidth;
        m_itemHeight = o->m_itemHeight;
        m_startChar = o->m_startChar;
        if (m_kind != Kind::TTF) m_texture = o->m_texture;
        m_dirty = true;
    }
}

}  // namespace engine
