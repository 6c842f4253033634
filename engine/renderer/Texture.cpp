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

namespace {
// True when no pixel of the surface lets anything through: no alpha channel and no colour key,
// or an alpha of 255 everywhere.
bool surfaceIsOpaque(SDL_Surface* surface) {
    if (SDL_HasColorKey(surface)) return false;
    if (!surface->format->Amask && !surface->format->palette) return true;
    SDL_Surface* argb = surface->format->format == SDL_PIXELFORMAT_ARGB8888
                            ? surface
                            : SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ARGB8888, 0);
    if (!argb) return false;
    bool opaque = SDL_LockSurface(argb) == 0;
    if (opaque) {
        for (int y = 0; opaque && y < argb->h; ++y) {
            const auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(argb->pixels) +
                                                              static_cast<std::ptrdiff_t>(y) * argb->pitch);
            for (int x = 0; x < argb->w; ++x) {
                if ((row[x] & 0xFF000000u) != 0xFF000000u) {
                    opaque = false;
                    break;
                }
            }
        }
        SDL_UnlockSurface(argb);
    }
    if (argb != surface) SDL_FreeSurface(argb);
    return opaque;
}
}  // namespace

Texture2D* Texture2D::createWithSurface(SDL_Surface* surface) {
    Renderer* renderer = Renderer::getCurrent();
    if (!surface || !renderer || !renderer->getSDLRenderer()) return nullptr;
    SDL_Texture* tex = SDL_CreateTextureFromSurface(renderer->getSDLRenderer(), surface);
    if (!tex) {
        LvLog("engine: texture upload failed: %s", SDL_GetError());
        return nullptr;
    }
    // Pictures are drawn scaled (a card in the hand at two thirds, a tip growing from five times its
    // size): filtered, not picked pixel by pixel, so that edges stay smooth.
    SDL_SetTextureScaleMode(tex, SDL_ScaleModeLinear);
    Texture2D* t = createWithSDLTexture(tex, surface->w, surface->h);
    if (t) t->m_opaque = surfaceIsOpaque(surface);
    return t;
}

void Texture2D::useBlending(bool blend) {
    if (blend == m_blending || !m_texture) return;
    if (SDL_SetTextureBlendMode(m_texture, blend ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE) == 0)
        m_blending = blend;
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

std::size_t TextureCache::removeUnusedTextures() {
    std::size_t nFreed = 0;
    for (auto it = m_textures.begin(); it != m_textures.end();) {
        Texture2D* texture = it->second;
        if (texture->getReferenceCount() == 1) {
            nFreed += static_cast<std::size_t>(texture->getPixelsWide()) * static_cast<std::size_t>(texture->getPixelsHigh()) * 4;
            texture->release();
            it = m_textures.erase(it);
        } else {
            ++it;
        }
    }
    return nFreed;
}

std::size_t TextureCache::getCachedBytes() const {
    std::size_t nBytes = 0;
    for (const auto& [path, texture] : m_textures)
        nBytes += static_cast<std::size_t>(texture->getPixelsWide()) * static_cast<std::size_t>(texture->getPixelsHigh()) * 4;
    return nBytes;
}

void TextureCache::removeAll() {
    for (auto& [path, texture] : m_textures)
        texture->release();
    m_textures.clear();
}

}  // namespace engine
