// Text on the screen, in three kinds:
//  - TTF / system font: UTF-8 text drawn with SDL2_ttf (line breaks at '\n', and at the width of
//    the label's dimensions when it has any). "System" font names ("Arial", "") use the system font
//    file, a setting whose default is the CJK font of fonts-wqy-microhei; a name that is a font file
//    found through the search paths is used as is. Broken UTF-8 shows U+FFFD, never fails.
//  - bitmap font: an AngelCode BMFont text file (".fnt") with one page picture.
//  - character map (number labels): a picture of equal glyphs, itemWidth x itemHeight each, in
//    character order from startChar, left to right then top to bottom. Characters outside the map
//    keep their place and draw nothing.
// The drawn text (a texture for TTF, glyph quads for the other two) is kept until the text, font,
// size, width or alignment changes.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/Node.h"

namespace engine {

class Texture2D;

enum class TextHAlignment { LEFT, CENTER, RIGHT };
enum class TextVAlignment { TOP, CENTER, BOTTOM };

struct BMFontConfiguration;

class Label : public Node {
public:
    enum class Kind { TTF, BMFONT, CHARMAP };

    static constexpr const char* kDefaultSystemFontPath = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
    static void setSystemFontPath(const std::string& path);
    static const std::string& getSystemFontPath();

    static Label* create();
    static Label* createWithSystemFont(const std::string& text, const std::string& fontName, float fontSize,
                                       const Size& dimensions = Size::ZERO,
                                       TextHAlignment hAlign = TextHAlignment::LEFT,
                                       TextVAlignment vAlign = TextVAlignment::TOP);
    // nullptr (logged) when the font file cannot be opened.
    static Label* createWithTTF(const std::string& text, const std::string& fontFile, float fontSize,
                                const Size& dimensions = Size::ZERO,
                                TextHAlignment hAlign = TextHAlignment::LEFT,
                                TextVAlignment vAlign = TextVAlignment::TOP);
    // nullptr (logged) when the font file or its picture is missing or malformed.
    static Label* createWithBMFont(const std::string& fntFile, const std::string& text,
                                   TextHAlignment hAlign = TextHAlignment::LEFT);
    // nullptr (logged) when the picture is missing or a glyph size is not positive.
    static Label* createWithCharMap(const std::string& charMapFile, int itemWidth, int itemHeight,
                                    int startChar);

    Kind getKind() const { return m_kind; }
    void setString(const std::string& text);
    const std::string& getString() const { return m_text; }

    void setSystemFontName(const std::string& name);
    const std::string& getSystemFontName() const { return m_fontName; }
    void setSystemFontSize(float size);
    float getSystemFontSize() const { return m_fontSize; }
    bool setBMFontFilePath(const std::string& fntFile);
    bool setCharMap(const std::string& charMapFile, int itemWidth, int itemHeight, int startChar);

    // TTF text colour (multiplied with the node colour). Bitmap kinds use the node colour.
    void setTextColor(const Color4B& color) { m_textColor = color; }
    const Color4B& getTextColor() const { return m_textColor; }

    // A box of fixed size (0 height: as tall as the text). Text wraps at its width.
    void setDimensions(float width, float height);
    Size getDimensions() const { return m_dimensions; }
    void setHorizontalAlignment(TextHAlignment a);
    void setVerticalAlignment(TextVAlignment a);
    TextHAlignment getHorizontalAlignment() const { return m_hAlign; }
    TextVAlignment getVerticalAlignment() const { return m_vAlign; }

    // The content size follows the text; this brings it up to date now.
    const Size& getContentSize() const override;
    void updateContent();

    // Where the drawn text lies inside the content box (TTF: the rendered lines, which may be
    // narrower than a fixed box; the other kinds: the whole content). Brings the text up to date.
    Rect getTextBounds() const;

    // Times the text was laid out or rendered (a texture for TTF); stays put while nothing changes.
    unsigned int getRenderCount() const { return m_renderCount; }

    void draw(Renderer& renderer, const AffineTransform& toWorld, const Color4B& displayed) override;
    void visit(Renderer& renderer, const AffineTransform& parentToWorld, uint8_t parentOpacity,
               const Color3B& parentColor) override;
    std::string getDescription() const override { return "Label"; }
    std::string getDumpText() const override { return m_text; }

    // Closes the fonts and forgets parsed bitmap fonts (the renderer is going away).
    static void purgeCache();
    // Replaces broken UTF-8 sequences by U+FFFD.
    static std::string sanitizeUtf8(const std::string& text);
    static std::vector<char32_t> decodeUtf8(const std::string& text);

protected:
    Label();
    ~Label() override;
    Node* createCloneInstance() const override { return new Label(); }
    void copyProperties(const Node& other) override;

private:
    struct Quad {
        Rect src;
        float x, y, w, h;
    };
    void markDirty() { m_dirty = true; }
    void renderTTF();
    void layoutBMFont();
    void layoutCharMap();
    std::string resolveFontPath() const;

    Kind m_kind = Kind::TTF;
    std::string m_text;
    std::string m_fontName;
    float m_fontSize = 24.0f;
    Color4B m_textColor{255, 255, 255, 255};
    Size m_dimensions;
    TextHAlignment m_hAlign = TextHAlignment::LEFT;
    TextVAlignment m_vAlign = TextVAlignment::TOP;

    std::shared_ptr<BMFontConfiguration> m_bmFont;
    std::string m_bmFontFile;
    std::string m_charMapFile;
    int m_itemWidth = 0;
    int m_itemHeight = 0;
    int m_startChar = 0;

    bool m_dirty = true;
    RefPtr<Texture2D> m_texture;  // the bitmap font's or char map's picture, or the TTF rendering
    Rect m_textRect;              // where the TTF texture goes inside the content box
    std::vector<Quad> m_quads;
    unsigned int m_renderCount = 0;
};

}  // namespace engine
