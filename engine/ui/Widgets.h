// The picture and text widgets: image view, button, check box, text, bitmap-font text, number
// label (text atlas) and loading bar. Their pictures and labels are drawn by the widget itself and
// are not children, so the tree and name look-ups show only what the layout put there.
#pragma once

#include <string>

#include "engine/text/Label.h"
#include "engine/ui/Widget.h"

namespace engine {
class Scale9Sprite;
}

namespace engine::ui {

class ImageView : public Widget {
public:
    static ImageView* create();
    // The widget exists even when the picture does not (logged; it draws nothing).
    static ImageView* create(const std::string& file, TextureResType type = TextureResType::LOCAL);

    bool loadTexture(const std::string& file, TextureResType type = TextureResType::LOCAL);
    const std::string& getRenderFile() const { return m_file; }
    void setScale9Enabled(bool on);
    bool isScale9Enabled() const { return m_scale9; }
    void setCapInsets(const Rect& insets);
    const Rect& getCapInsets() const { return m_capInsets; }
    void setTextureRect(const Rect& rect);
    Size getVirtualRendererSize() const;

    void draw(Renderer& renderer, const AffineTransform& toWorld, const Color4B& displayed) override;
    std::string getDescription() const override { return "ImageView"; }

protected:
    ImageView();
    ~ImageView() override;
    bool init() override;
    Node* createCloneInstance() const override { return new ImageView(); }
    void copyProperties(const Node& other) override;
    Size getAutoRenderSize() const override;
    void onSizeChanged() override;

    Scale9Sprite* m_image = nullptr;
    std::string m_file;
    bool m_scale9 = false;
    Rect m_capInsets;
};

class Button : public Widget {
public:
    static Button* create();
    static Button* create(const std::string& normal, const std::string& pressed = "",
                          const std::string& disabled = "", TextureResType type = TextureResType::LOCAL);

    // Missing pictures are logged and leave that state empty (the normal picture stands in).
    void loadTextures(const std::string& normal, const std::string& pressed, const std::string& disabled = "",
                      TextureResType type = TextureResType::LOCAL);
    void loadTextureNormal(const std::string& file, TextureResType type = TextureResType::LOCAL);
    void loadTexturePressed(const std::string& file, TextureResType type = TextureResType::LOCAL);
    void loadTextureDisabled(const std::string& file, TextureResType type = TextureResType::LOCAL);
    const std::string& getNormalFile() const { return m_files[0]; }
    const std::string& getPressedFile() const { return m_files[1]; }
    const std::string& getDisabledFile() const { return m_files[2]; }

    void setScale9Enabled(bool on);
    bool isScale9Enabled() const { return m_scale9; }
    void setCapInsets(const Rect& insets);
    const Rect& getCapInsets() const { return m_capInsets; }
    // Zoom on press (visual only).
    void setPressedActionEnabled(bool on) { m_pressedAction = on; }
    void setZoomScale(float s) { m_zoomScale = s; }

    void setTitleText(const std::string& text);
    std::string getTitleText() const;
    void setTitleFontSize(float size);
    float getTitleFontSize() const;
    void setTitleFontName(const std::string& name);
    void setTitleColor(const Color3B& color);
    Color3B getTitleColor() const;
    Label* getTitleRenderer() const { return m_title; }

    // Which picture shows now: 0 normal, 1 pressed, 2 disabled.
    int getCurrentState() const;

    void draw(Renderer& renderer, const AffineTransform& toWorld, const Color4B& displayed) override;
    std::string getDescription() const override { return "Button"; }
    std::string getDumpText() const override { return getTitleText(); }

protected:
    Button();
    ~Button() override;
    bool init() override;
    Node* createCloneInstance() const override { return new Button(); }
    void copyProperties(const Node& other) override;
    Size getAutoRenderSize() const override;
    void onSizeChanged() override;
    void loadState(int state, const std::string& file);

    Scale9Sprite* m_images[3] = {nullptr, nullptr, nullptr};
    std::string m_files[3];
    Label* m_title = nullptr;
    bool m_scale9 = false;
    Rect m_capInsets;
    bool m_pressedAction = false;
    float m_zoomScale = 0.1f;
};

class CheckBox : public Widget {
public:
    enum class EventType { SELECTED, UNSELECTED };
    using ccCheckBoxCallback = std::function<void(Ref*, EventType)>;

    static CheckBox* create();
    static CheckBox* create(const std::string& background, const std::string& cross,
                            TextureResType type = TextureResType::LOCAL);
    static CheckBox* create(const std::string& background, const std::string& backgroundSelected,
                            const std::string& cross, const std::string& backgroundDisabled,
                            const std::string& crossDisabled, TextureResType type = TextureResType::LOCAL);

    void loadTextures(const std::string& background, const std::string& backgroundSelected,
                      const std::string& cross, const std::string& backgroundDisabled,
                      const std::string& crossDisabled, TextureResType type = TextureResType::LOCAL);
    void setSelected(bool selected) { m_selected = selected; }
    bool isSelected() const { return m_selected; }
    void addEventListener(const ccCheckBoxCallback& callback) { m_checkCallback = callback; }

    void draw(Renderer& renderer, const AffineTransform& toWorld, const Color4B& displayed) override;
    std::string getDescription() const override { return "CheckBox"; }

protected:
    CheckBox();
    ~CheckBox() override;
    bool init() override;
    Node* createCloneInstance() const override { return new CheckBox(); }
    void copyProperties(const Node& other) override;
    Size getAutoRenderSize() const override;
    void onSizeChanged() override;
    void releaseUpEvent() override;

    // background, background selected, cross, background disabled, cross disabled
    Scale9Sprite* m_images[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};
    std::string m_files[5];
    bool m_selected = false;
    ccCheckBoxCallback m_checkCallback;
};

// A TTF / system-font text.
class Text : public Widget {
public:
    static Text* create();
    static Text* create(const std::string& text, const std::string& fontName, float fontSize);

    void setString(const std::string& text);
    const std::string& getString() const;
    // Number of characters (code points).
    std::size_t getStringLength() const;
    void setFontSize(float size);
    float getFontSize() const;
    void setFontName(const std::string& name);
    const std::string& getFontName() const;
    void setTextColor(const Color4B& color);
    const Color4B& getTextColor() const;
    // A fixed area: the text wraps at its width and aligns inside it.
    void setTextAreaSize(const Size& size);
    Size getTextAreaSize() const;
    void setTextHorizontalAlignment(TextHAlignment a);
    void setTextVerticalAlignment(TextVAlignment a);
    TextHAlignment getTextHorizontalAlignment() const;
    TextVAlignment getTextVerticalAlignment() const;
    Label* getVirtualRenderer() const { return m_label; }
    Size getVirtualRendererSize() const;

    const Size& getContentSize() const override;
    void visit(Renderer& renderer, const AffineTransform& parentToWorld, uint8_t parentOpacity,
               const Color3B& parentColor) override;
    void draw(Renderer& renderer, const AffineTransform& toWorld, const Color4B& displayed) override;
    std::string getDescription() const override { return "Text"; }
    std::string getDumpText() const override { return getString(); }

protected:
    Text();
    ~Text() override;
    bool init() override;
    Node* createCloneInstance() const override { return new Text(); }
    void copyProperties(const Node& other) override;
    void onSizeChanged() override;
    void syncSize() const;

    Label* m_label = nullptr;
};

// A text in a bitmap font (".fnt").
class TextBMFont : public Widget {
public:
    static TextBMFont* create();
    static TextBMFont* create(const std::string& text, const std::string& fntFile);

    bool setFntFile(const std::string& fntFile);
    const std::string& getFntFile() const { return m_fntFile; }
    void setString(const std::string& text);
    const std::string& getString() const { return m_text; }

    const Size& getContentSize() const override;
    void visit(Renderer& renderer, const AffineTransform& parentToWorld, uint8_t parentOpacity,
               const Color3B& parentColor) override;
    void draw(Renderer& renderer, const AffineTransform& toWorld, const Color4B& displayed) override;
    std::string getDescription() const override { return "TextBMFont"; }
    std::string getDumpText() const override { return m_text; }

protected:
    TextBMFont();
    ~TextBMFont() override;
    Node* createCloneInstance() const override { return new TextBMFont(); }
    void copyProperties(const Node& other) override;
    void syncSize() const;

    Label* m_label = nullptr;
    std::string m_fntFile;
    std::string m_text;
};

// A number label drawn from a picture of glyphs (first character and glyph size given).
class TextAtlas : public Widget {
public:
    static TextAtlas* create();
    // startCharMap: its first character is the map's first glyph (".").
    static TextAtlas* create(const std::string& text, const std::string& charMapFile, int itemWidth,
                             int itemHeight, const std::string& startCharMap);

    bool setProperty(const std::string& text, const std::string& charMapFile, int itemWidth, int itemHeight,
                     const std::string& startCharMap);
    void setString(const std::string& text);
    const std::string& getString() const { return m_text; }
    const std::string& getCharMapFile() const { return m_charMapFile; }

    const Size& getContentSize() const override;
    void visit(Renderer& renderer, const AffineTransform& parentToWorld, uint8_t parentOpacity,
               const Color3B& parentColor) override;
    void draw(Renderer& renderer, const AffineTransform& toWorld, const Color4B& displayed) override;
    std::string getDescription() const override { return "TextAtlas"; }
    std::string getDumpText() const override { return m_text; }

protected:
    TextAtlas();
    ~TextAtlas() override;
    Node* createCloneInstance() const override { return new TextAtlas(); }
    void copyProperties(const Node& other) override;
    void syncSize() const;

    Label* m_label = nullptr;
    std::string m_text;
    std::string m_charMapFile;
    int m_itemWidth = 0;
    int m_itemHeight = 0;
    std::string m_startChar;
};

class LoadingBar : public Widget {
public:
    enum class Direction { LEFT, RIGHT };

    static LoadingBar* create();
    static LoadingBar* create(const std::string& texture, float percentage = 0);

    bool loadTexture(const std::string& texture, TextureResType type = TextureResType::LOCAL);
    const std::string& getRenderFile() const { return m_file; }
    // 0..100 (clamped).
    void setPercent(float percent);
    float getPercent() const { return m_percent; }
    // LEFT: fills from the left edge.
    void setDirection(Direction d) { m_direction = d; }
    Direction getDirection() const { return m_direction; }

    void draw(Renderer& renderer, const AffineTransform& toWorld, const Color4B& displayed) override;
    std::string getDescription() const override { return "LoadingBar"; }

protected:
    LoadingBar();
    ~LoadingBar() override;
    Node* createCloneInstance() const override { return new LoadingBar(); }
    void copyProperties(const Node& other) override;
    Size getAutoRenderSize() const override;

    Scale9Sprite* m_image = nullptr;
    std::string m_file;
    float m_percent = 100;
    Direction m_direction = Direction::LEFT;
};

}  // namespace engine::ui
