// Textures: pictures uploaded to the renderer, shared through the texture cache.
#pragma once

#include <map>
#include <string>

#include "engine/Ref.h"
#include "engine/base/Types.h"

struct SDL_Texture;
struct SDL_Surface;
struct SDL_Renderer;

namespace engine {

class Texture2D : public Ref {
public:
    // Takes over the SDL texture. Not autoreleased: the caller owns the one reference.
    static Texture2D* createWithSDLTexture(SDL_Texture* texture, int width, int height);
    // Uploads a copy of the surface to the current renderer; nullptr when there is none.
    static Texture2D* createWithSurface(SDL_Surface* surface);

    SDL_Texture* getSDLTexture() const { return m_texture; }
    // Every pixel fully opaque (known for pictures uploaded from a surface): drawn at full opacity
    // it needs no blending, which the software renderer does far faster.
    bool isOpaque() const { return m_opaque; }
    // Sets the blend mode for the next draw, only when it changes.
    void useBlending(bool blend);
    int getPixelsWide() const { return m_width; }
    int getPixelsHigh() const { return m_height; }
    Size getContentSize() const { return {static_cast<float>(m_width), static_cast<float>(m_height)}; }
    const std::string& getPath() const { return m_path; }

private:
    friend class TextureCache;
    Texture2D() = default;
    ~Texture2D() override;
    SDL_Texture* m_texture = nullptr;
    int m_width = 0;
    int m_height = 0;
    bool m_opaque = false;
    bool m_blending = true;
    std::string m_path;
};

// Pictures by full path, loaded once through FileUtils (search paths apply) with SDL2_image.
class TextureCache {
public:
    static TextureCache* getInstance();

    // The texture of the picture, or nullptr (logged) when the file is missing or not a picture.
    // The cache keeps its own reference; retain the result to keep it past removeAll().
    Texture2D* addImage(const std::string& path);
    Texture2D* getTextureForKey(const std::string& path) const;
    void removeTexture(Texture2D* texture);
    // Drops every cached texture (the view is going away, or tests start afresh).
    void removeAll();
    // Drops the textures nothing but the cache holds (the screen that used them has gone); a later
    // look-up loads the picture again. Answers the bytes of pixels freed.
    std::size_t removeUnusedTextures();
    // The pixels of every cached texture, in bytes (4 a pixel).
    std::size_t getCachedBytes() const;
    std::size_t size() const { return m_textures.size(); }

private:
    TextureCache() = default;
    std::map<std::string, Texture2D*> m_textures;
};

}  // namespace engine
