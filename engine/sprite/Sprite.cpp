#include "engine/sprite/Sprite.h"

#include <algorithm>

#include "engine/renderer/Renderer.h"
#include "engine/renderer/Texture.h"
#include "engine/services/FileUtils.h"
#include "engine/sprite/SpriteFrameCache.h"
#include "kernel/LvLog.h"

namespace engine {

bool resolvePicture(const std::string& name, RefPtr<Texture2D>& texture, Rect& rect) {
    if (name.empty()) return false;
    if (FileUtils::getInstance()->isFileExist(name)) {
        if (Texture2D* t = TextureCache::getInstance()->addImage(name)) {
            texture = RefPtr<Texture2D>(t);
            rect = Rect(0, 0, static_cast<float>(t->getPixelsWide()), static_cast<float>(t->getPixelsHigh()));
            return true;
        }
        return false;
    }
    if (SpriteFrame* f = SpriteFrameCache::getInstance()->getSpriteFrameByName(name)) {
        texture = RefPtr<Texture2D>(f->getTexture());
        rect = f->getRect();
        return true;
    }
    LvLog("engine: picture not found: \"%s\"", name.c_str());
    return false;
}

// ---------------------------------------------------------------- Sprite

Sprite::Sprite() {
    m_anchorPoint = Vec2::ANCHOR_MIDDLE;
}

Sprite* Sprite::create() {
    return autoreleaseCreated(new Sprite());
}

Sprite* Sprite::create(const std::string& filename) {
    RefPtr<Texture2D> texture;
    Rect rect;
    if (!resolvePicture(filename, texture, rect)) return nullptr;
    Sprite* s = create();
    s->m_texture = texture;
    s->m_resourceName = filename;
    s->setTextureRect(rect);
    return s;
}

Sprite* Sprite::createWithSpriteFrameName(const std::string& frameName) {
    SpriteFrame* f = SpriteFrameCache::getInstance()->getSpriteFrameByName(frameName);
    if (!f) {
        LvLog("engine: sprite frame not found: \"%s\"", frameName.c_str());
        return nullptr;
    }
    Sprite* s = createWithSpriteFrame(f);
    if (s) s->m_resourceName = frameName;
    return s;
}

Sprite* Sprite::createWithSpriteFrame(SpriteFrame* frame) {
    if (!frame) return nullptr;
    Sprite* s = create();
    s->setSpriteFrame(frame);
    return s;
}

Sprite* Sprite::createWithTexture(Texture2D* texture) {
    if (!texture) return nullptr;
    Sprite* s = create();
    s->setTexture(texture);
    return s;
}

bool Sprite::setTexture(const std::string& filename) {
    RefPtr<Texture2D> texture;
    Rect rect;
    if (!resolvePicture(filename, texture, rect)) return false;
    m_texture = texture;
    m_resourceName = filename;
    setTextureRect(rect);
    return true;
}

void Sprite::setTexture(Texture2D* texture) {
    m_texture = RefPtr<Texture2D>(texture);
    m_resourceName = texture ? texture->getPath() : std::string();
    setTextureRect(texture ? Rect(0, 0, static_cast<float>(texture->getPixelsWide()),
                                  static_cast<float>(texture->getPixelsHigh()))
                           : Rect::ZERO);
}

void Sprite::setSpriteFrame(SpriteFrame* frame) {
    if (!frame) return;
    m_texture = RefPtr<Texture2D>(frame->getTexture());
    m_resourceName = frame->getName();
    setTextureRect(frame->getRect());
}

bool Sprite::setSpriteFrame(const std::string& frameName) {
    SpriteFrame* f = SpriteFrameCache::getInstance()->getSpriteFrameByName(frameName);
    if (!f) {
        LvLog("engine: sprite frame not found: \"%s\"", frameName.c_str());
        return false;
    }
    setSpriteFrame(f);
    return true;
}

void Sprite::setTextureRect(const Rect& rect) {
    m_rect = rect;
    setContentSize(rect.size);
}

void Sprite::draw(Renderer& renderer, const AffineTransform& toWorld, const Color4B& displayed) {
    if (!m_texture) return;
    renderer.drawTexture(m_texture.get(), m_rect, m_contentSize.width, m_contentSize.height, toWorld,
                         displayed, m_flipX, m_flipY);
}

void Sprite::copyProperties(const Node& other) {
    Node::copyProperties(other);
    if (auto* o = dynamic_cast<const Sprite*>(&other)) {
        m_texture = o->m_texture;
        m_rect = o->m_rect;
        m_resourceName = o->m_resourceName;
        m_flipX = o->m_flipX;
        m_flipY = o->m_flipY;
    }
}

// ---------------------------------------------------------------- Scale9Sprite

Scale9Sprite::Scale9Sprite() {
    m_anchorPoint = Vec2::ANCHOR_MIDDLE;
}

Scale9Sprite* Scale9Sprite::create() {
    return autoreleaseCreated(new Scale9Sprite());
}

Scale9Sprite* Scale9Sprite::create(const std::string& filename, const Rect& capInsets) {
    Scale9Sprite* s = create();
    if (!s || !s->setTexture(filename)) return nullptr;
    s->setCapInsets(capInsets);
    return s;
}

bool Scale9Sprite::setTexture(const std::string& filename) {
    RefPtr<Texture2D> texture;
    Rect rect;
    if (!resolvePicture(filename, texture, rect)) return false;
    setTexture(texture.get(), rect);
    m_resourceName = filename;
    return true;
}

void Scale9Sprite::setTexture(Texture2D* texture, const Rect& rect) {
    // A size already chosen (the preferred size) survives a change of picture.
    const bool keepSize = !(m_contentSize == Size::ZERO);
    m_texture = RefPtr<Texture2D>(texture);
    m_rect = rect;
    m_resourceName = texture ? texture->getPath() : std::string();
    if (!keepSize) setContentSize(rect.size);
}

void Scale9Sprite::draw(Renderer& renderer, const AffineTransform& toWorld, const Color4B& displayed) {
    if (!m_texture) return;
    const float W = m_contentSize.width, H = m_contentSize.height;
    if (W <= 0 || H <= 0) return;
    if (!m_scale9) {
        renderer.drawTexture(m_texture.get(), m_rect, W, H, toWorld, displayed, m_flipX, m_flipY);
        return;
    }
    const float tw = m_rect.size.width, th = m_rect.size.height;
    Rect c = m_capInsets;
    if (c.size.width <= 0 && c.size.height <= 0 && c.origin.x <= 0 && c.origin.y <= 0) {
        c = Rect(tw / 3, th / 3, tw / 3, th / 3);
    }
    // Source columns (left cap, middle, right cap) and rows (top cap, middle, bottom cap).
    float sl = std::clamp(c.origin.x, 0.0f, tw);
    float sm = std::clamp(c.size.width, 0.0f, tw - sl);
    float sr = tw - sl - sm;
    float st = std::clamp(c.origin.y, 0.0f, th);
    float smy = std::clamp(c.size.height, 0.0f, th - st);
    float sb = th - st - smy;
    // Caps keep their size unless the sprite is smaller than both caps together.
    float capScaleX = (sl + sr) > W ? W / (sl + sr) : 1.0f;
    float capScaleY = (st + sb) > H ? H / (st + sb) : 1.0f;
    float dl = sl * capScaleX, dr = sr * capScaleX, dm = std::max(0.0f, W - dl - dr);
    float dt = st * capScaleY, db = sb * capScaleY, dmy = std::max(0.0f, H - dt - db);

    const float srcX[3] = {m_rect.origin.x, m_rect.origin.x + sl, m_rect.origin.x + sl + sm};
    const float srcW[3] = {sl, sm, sr};
    const float srcY[3] = {m_rect.origin.y, m_rect.origin.y + st,
                           m_rect.origin.y + st + smy};  // top to bottom
    const float srcH[3] = {st, smy, sb};
    const float dstX[3] = {0, dl, dl + dm};
    const float dstW[3] = {dl, dm, dr};
    const float dstY[3] = {H - dt, db, 0};  // y-up bottoms of the top, middle and bottom rows
    const float dstH[3] = {dt, dmy, db};
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            if (srcW[col] <= 0 || srcH[row] <= 0 || dstW[col] <= 0 || dstH[row] <= 0) continue;
            float x = m_flipX ? W - dstX[col] - dstW[col] : dstX[col];
            float y = m_flipY ? H - dstY[row] - dstH[row] : dstY[row];
            AffineTransform t = AffineTransform::translation(x, y).then(toWorld);
            renderer.drawTexture(m_texture.get(), Rect(srcX[col], srcY[row], srcW[col], srcH[row]), dstW[col],
                                 dstH[row], t, displayed, m_flipX, m_flipY);
        }
    }
}

void Scale9Sprite::copyProperties(const Node& other) {
    Node::copyProperties(other);
    if (auto* o = dynamic_cast<const Scale9Sprite*>(&other)) {
        m_texture = o->m_texture;
        m_rect = o->m_rect;
        m_capInsets = o->m_capInsets;
        m_resourceName = o->m_resourceName;
        m_scale9 = o->m_scale9;
        m_flipX = o->m_flipX;
        m_flipY = o->m_flipY;
    }
}

}  // namespace engine
