#include "engine/renderer/Texture.h"

#include <SDL.h>
#include <SDL_image.h>

#include "engine/renderer/Renderer.h"
#include "engine/services/FileUtils.h"
#include "kernel/LvLog.h"

namespace engine {

Texture2D::~Texture2D() {
    if (m_texture) SDL_DestroyTexture(m_texture);
}

Texture2D* Texture2D::createWithSDLTexture(SDL_Texture* texture, int width, int height) {
    if (!texture) return nullptr;
    auto* t = new Texture2D();
    t->m_texture = texture;
    t->m_width = width;
    t->m_height = height;
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    return t;
}

Texture2D* Texture2D::createWithSurface(SDL_Surface* surface) {
    Renderer* renderer = Renderer::getCurrent();
    if (!surface || !renderer || !renderer->getSDLRenderer()) return nullptr;
    SDL_Texture* tex = SDL_CreateTextureFromSurface(renderer->getSDLRenderer(), surface);
    if (!tex) {
        LvLog("engine: texture upload failed: %s", SDL_GetError());
        return nullptr;
    }
    return createWithSDLTexture(tex, surface->w, surface->h);
}

TextureCache* TextureCache::getInstance() {
    static TextureCache cache;
    return &cache;
}

Texture2D* TextureCache::addImage(const std::string& path) {
    if (path.empty()) return nullptr;
    std::string full = FileUtils::getInstance()->fullPathForFilename(path);
    if (full.empty()) {
        LvLog("engine: picture not found: \"%s\"", path.c_str());
        return nullptr;
    }
    if (auto it = m_textures.find(full); it != m_textures.end()) return it->second;
    if (!Renderer::getCurrent()) {
        LvLog("engine: no renderer to load \"%s\" into", path.c_str());
        return nullptr;
    }
    std::vector<unsigned char> data = FileUtils::getInstance()->getDataFromFile(full);
    SDL_Surface* surface = nullptr;
    if (!data.empty()) {
        SDL_RWops* rw = SDL_RWFromConstMem(data.data(), static_cast<int>(data.size()));
        surface = rw ? IMG_Load_RW(rw, 1) : nullptr;
    }
    if (!surface) {
        LvLog("engine: picture \"%s\" cannot be read: %s", path.c_str(), IMG_GetError());
        return nullptr;
    }
    Texture2D* texture = Texture2D::createWithSurface(surface);
    SDL_FreeSurface(surface);
    if (!texture) return nullptr;
    texture->m_path = full;
    m_textures[full] = texture;
    return texture;
}

Texture2D* TextureCache::getTextureForKey(const std::string& path) const {
    std::string full = FileUtils::getInstance()->fullPathForFilename(path);
    auto it = m_textures.find(full.empty() ? path : full);
    return it == m_textures.end() ? nullptr : it->second;
}

void TextureCache::removeTexture(Texture2D* texture) {
    for (auto it = m_textures.begin(); it != m_textures.end(); ++it) {
        if (it->second == texture) {
            it->second->release();
            m_textures.erase(it);
            return;
        }
    }
}

void TextureCache::removeAll() {
    for (auto& [path, texture] : m_textures)
        texture->release();
    m_textures.clear();
}

}  // namespace engine
