// Frame-by-frame animation: a list of pictures shown one after the other, each for the same time.
//
// The pictures are named as anywhere else (a file through the search paths, else a loaded atlas
// frame) and are looked up once, when the animation is made. Animate plays them on a Sprite or an
// ImageView: picture i shows from i * delay until (i + 1) * delay, the last one stays at the end,
// and in a RepeatForever the first comes back right after the last ("324/jinBao0.png" ..
// "324/jinBao3.png", then 0 again).
#pragma once

#include <string>
#include <vector>

#include "engine/Ref.h"
#include "engine/actions/Action.h"

namespace engine {

class SpriteFrame;

class Animation : public Ref {
public:
    // Autoreleased; nullptr (logged) when the list is empty, the delay not positive or a picture
    // exists nowhere.
    static Animation* create(const std::vector<std::string>& pictures, float delayPerFrame);
    // "prefix%dsuffix" style: prefix + first .. prefix + last + suffix ("324/jinBao", 0, 3, ".png").
    static Animation* createWithRange(const std::string& prefix, int first, int last,
                                      const std::string& suffix, float delayPerFrame);
    ~Animation() override;

    std::size_t getFrameCount() const { return m_frames.size(); }
    SpriteFrame* getFrame(std::size_t i) const { return i < m_frames.size() ? m_frames[i] : nullptr; }
    const std::string& getFrameName(std::size_t i) const { return m_names[i]; }
    float getDelayPerUnit() const { return m_delay; }
    float getDuration() const { return m_delay * static_cast<float>(m_frames.size()); }

private:
    Animation() = default;
    std::vector<SpriteFrame*> m_frames;  // retained
    std::vector<std::string> m_names;
    float m_delay = 0;
};

class Animate : public ActionInterval {
public:
    // nullptr when animation is nullptr.
    static Animate* create(Animation* animation);
    ~Animate() override;
    Animate* clone() const override { return create(m_animation); }
    void startWithTarget(Node* target) override;
    void update(float t) override;
    Animation* getAnimation() const { return m_animation; }
    // The picture shown now (-1 before the first update).
    int getCurrentFrameIndex() const { return m_current; }

private:
    void show(std::size_t index);
    Animation* m_animation = nullptr;  // retained
    int m_current = -1;
};

}  // namespace engine
