// Pictures on the screen: a sprite draws one texture rectangle stretched over its content size;
// a nine-slice sprite keeps its corners and stretches only its edges and centre.
#pragma once

#include <string>

#include "engine/Node.h"

namespace engine {

class SpriteFrame;
class Texture2D;

class Sprite : public Node {
public:
    // An empty sprite (draws nothing until given a picture).
    static Sprite* create();
    // A picture file through the search paths, or else a loaded atlas frame of that name;
    // nullptr (logged) when neither exists.
    static Sprite* create(const std::string& filename);
    static Sprite* createWithSpriteFrameName(const std::string& frameName);
    static Sprite* createWithSpriteFrame(SpriteFrame* frame);
    static Sprite* createWithTexture(Texture2D* texture);

    // Same look-up as create(filename); false (logged) and unchanged when nothing is found.
    bool setTexture(const std::string& filename);
    void setTexture(Texture2D* texture);
    void setSpriteFrame(SpriteFrame* frame);
    bool setSpriteFrame(const std::string& frameName);
    // The part of the texture shown, in its pixels (origin top-left); resets the content size.
    void setTextureRect(const Rect& rect);
    const Rect& getTextureRect() const { return m_rect; }
    Texture2D* getTexture() const { return m_texture.get(); }
    const std::string& getResourceName() const { return m_resourceName; }

    void setFlippedX(bool flip) { m_flipX = flip; }
    void setFlippedY(bool flip) { m_flipY = flip; }
    bool isFlippedX() const { return m_flipX; }
    bool isFlippedY() const { return m_flipY; }

    void draw(Renderer& renderer, const AffineTransform& toWorld, const Color4B& displayed) override;
    std::string getDescription() const override { return "Sprite"; }

protected:
    Sprite();
    Node* createCloneInstance() const override { return new Sprite(); }
    void copyProperties(const Node& other) override;

    RefPtr<Texture2D> m_texture;
    Rect m_rect;
    std::string m_resourceName;
    bool m_flipX = false;
    bool m_flipY = false;
};

// Finds a picture: a file through the search paths first, then a loaded atlas frame. Both outputs
// are empty when neither exists.
bool resolvePicture(const std::string& name, RefPtr<Texture2D>& texture, Rect& rect);

class Scale9Sprite : public Node {
public:
    static Scale9Sprite* create();
    // nullptr (logged) when the picture exists nowhere.
    static Scale9Sprite* create(const std::string& filename, const Rect& capInsets = Rect::ZERO);

    bool setTexture(const std::string& filename);
    void setTexture(Texture2D* texture, const Rect& rect);
    Texture2D* getTexture() const { return m_texture.get(); }
    const std::string& getResourceName() const { return m_resourceName; }
    // The part of the picture that stretches, in its pixels (origin top-left). A zero rectangle
    // means the middle third each way.
    void setCapInsets(const Rect& insets) { m_capInsets = insets; }
    const Rect& getCapInsets() const { return m_capInsets; }
    // Nine-slice on (default) or one stretched quad.
    void setScale9Enabled(bool on) { m_scale9 = on; }
    bool isScale9Enabled() const { return m_scale9; }
    void setPreferredSize(const Size& size) { setContentSize(size); }
    Size getPreferredSize() const { return m_contentSize; }
    Size getOriginalSize() const { return m_rect.size; }
    const Rect& getTextureRect() const { return m_rect; }

    void setFlippedX(bool flip) { m_flipX = flip; }
    void setFlippedY(bool flip) { m_flipY = flip; }
    bool isFlippedX() const { return m_flipX; }
    bool isFlippedY() const { return m_flipY; }

    void draw(Renderer& renderer, const AffineTransform& toWorld, const Color4B& displayed) override;
    std::string getDescription() const override { return "Scale9Sprite"; }

protected:
    Scale9Sprite();
    Node* createCloneInstance() const override { return new Scale9Sprite(); }
    void copyProperties(const Node& other) override;

    RefPtr<Texture2D> m_texture;
    Rect m_rect;
    Rect m_capInsets;
    std::string m_resourceName;
    bool m_scale9 = true;
    bool m_flipX = false;
    bool m_flipY = false;
};

}  // namespace engine
