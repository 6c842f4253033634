#include "engine/sprite/Animation.h"

#include <cmath>

#include "engine/renderer/Texture.h"
#include "engine/sprite/Sprite.h"
#include "engine/sprite/SpriteFrameCache.h"
#include "engine/ui/Widgets.h"
#include "kernel/LvLog.h"

namespace engine {

Animation* Animation::create(const std::vector<std::string>& pictures, float delayPerFrame) {
    if (pictures.empty() || !(delayPerFrame > 0)) {
        LvLog("engine: an animation needs pictures and a positive delay");
        return nullptr;
    }
    auto* a = new Animation();
    a->m_delay = delayPerFrame;
    for (const std::string& name : pictures) {
        RefPtr<Texture2D> texture;
        Rect rect;
        if (!resolvePicture(name, texture, rect)) {
            LvLog("engine: animation picture \"%s\" is missing", name.c_str());
            a->release();
            return nullptr;
        }
        a->m_frames.push_back(SpriteFrame::create(texture.get(), rect, name));
        a->m_names.push_back(name);
    }
    a->autorelease();
    return a;
}

Animation* Animation::createWithRange(const std::string& prefix, int first, int last,
                                      const std::string& suffix, float delayPerFrame) {
    std::vector<std::string> names;
    for (int i = first; i <= last && names.size() < 10000; ++i)
        names.push_back(prefix + std::to_string(i) + suffix);
    return create(names, delayPerFrame);
}

Animation::~Animation() {
    for (SpriteFrame* f : m_frames)
        f->release();
}

Animate* Animate::create(Animation* animation) {
    if (!animation) return nullptr;
    auto* a = new Animate();
    animation->retain();
    a->m_animation = animation;
    a->initWithDuration(animation->getDuration());
    a->autorelease();
    return a;
}

Animate::~Animate() {
    if (m_animation) m_animation->release();
}

void Animate::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    m_current = -1;
}

void Animate::show(std::size_t index) {
    if (static_cast<int>(index) == m_current || !m_target) return;
    m_current = static_cast<int>(index);
    if (auto* sprite = dynamic_cast<Sprite*>(m_target)) {
        // The sprite keeps a size set by hand: only the picture changes.
        const Size size = sprite->getContentSize();
        const bool keepSize = sprite->getTexture() && !(size == sprite->getTextureRect().size);
        sprite->setSpriteFrame(m_animation->getFrame(index));
        if (keepSize) sprite->setContentSize(size);
    } else if (auto* image = dynamic_cast<ui::ImageView*>(m_target)) {
        image->loadTexture(m_animation->getFrameName(index));
    }
}

void Animate::update(float t) {
    const std::size_t n = m_animation->getFrameCount();
    // A hair of slack so that summed frame times of exactly i * delay show picture i.
    auto index = static_cast<std::size_t>(std::floor(static_cast<double>(t) * static_cast<double>(n) + 1e-4));
    show(std::min(index, n - 1));
}

}  // namespace engine
