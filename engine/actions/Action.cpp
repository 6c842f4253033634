#include "engine/actions/Action.h"

#include <cmath>
#include <numbers>

#include "engine/Node.h"

namespace engine {

namespace {
template <class T>
T* autoreleased(T* p) {
    p->autorelease();
    return p;
}
constexpr double kTimeEpsilon = 1e-7;
}  // namespace

void Action::startWithTarget(Node* target) {
    m_target = target;
    m_originalTarget = target;
}

void Action::stop() {
    m_target = nullptr;
}

void ActionInterval::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    m_elapsed = 0.0;
    m_started = true;
}

void ActionInterval::step(float dt) {
    m_elapsed += dt;
    if (m_duration <= 0) {
        update(1.0f);
        return;
    }
    double t = m_elapsed / m_duration;
    if (m_elapsed + kTimeEpsilon >= m_duration) t = 1.0;
    update(static_cast<float>(std::min(1.0, std::max(0.0, t))));
}

void ActionInstant::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    m_done = false;
}

void ActionInstant::step(float) {
    update(1.0f);
    m_done = true;
}

// ---------------------------------------------------------------- instant

CallFunc* CallFunc::create(std::function<void()> fn) {
    auto* a = new CallFunc();
    a->m_fn = std::move(fn);
    return autoreleased(a);
}
CallFunc* CallFunc::clone() const {
    return create(m_fn);
}
void CallFunc::update(float) {
    if (m_fn) {
        auto fn = m_fn;  // the call may stop this very action
        fn();
    }
}

Show* Show::create() {
    return autoreleased(new Show());
}
void Show::update(float) {
    if (m_target) m_target->setVisible(true);
}
Hide* Hide::create() {
    return autoreleased(new Hide());
}
void Hide::update(float) {
    if (m_target) m_target->setVisible(false);
}
RemoveSelf* RemoveSelf::create() {
    return autoreleased(new RemoveSelf());
}
void RemoveSelf::update(float) {
    if (m_target) m_target->removeFromParent();
}

// ---------------------------------------------------------------- interval

DelayTime* DelayTime::create(float d) {
    auto* a = new DelayTime();
    a->initWithDuration(d);
    return autoreleased(a);
}

FadeTo* FadeTo::create(float d, uint8_t opacity) {
    auto* a = new FadeTo();
    a->initWithDuration(d);
    a->m_to = opacity;
    return autoreleased(a);
}
void FadeTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    m_from = target ? target->getOpacity() : 0;
}
void FadeTo::update(float t) {
    if (!m_target) return;
    float v = m_from + (static_cast<float>(m_to) - m_from) * t;
    m_target->setOpacity(static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 255.0f))));
}
FadeIn* FadeIn::create(float d) {
    auto* a = new FadeIn();
    a->initWithDuration(d);
    a->m_to = 255;
    return autoreleased(a);
}
FadeOut* FadeOut::create(float d) {
    auto* a = new FadeOut();
    a->initWithDuration(d);
    a->m_to = 0;
    return autoreleased(a);
}

ScaleTo* ScaleTo::create(float d, float s) {
    return create(d, s, s);
}
ScaleTo* ScaleTo::create(float d, float sx, float sy) {
    auto* a = new ScaleTo();
    a->initWithDuration(d);
    a->m_endX = sx;
    a->m_endY = sy;
    return autoreleased(a);
}
void ScaleTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    m_startX = target->getScaleX();
    m_startY = target->getScaleY();
}
void ScaleTo::update(float t) {
    if (!m_target) return;
    m_target->setScaleX(m_startX + (m_endX - m_startX) * t);
    m_target->setScaleY(m_startY + (m_endY - m_startY) * t);
}

MoveTo* MoveTo::create(float d, const Vec2& position) {
    auto* a = new MoveTo();
    a->initWithDuration(d);
    a->m_end = position;
    return autoreleased(a);
}
void MoveTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    m_start = target->getPosition();
}
void MoveTo::update(float t) {
    if (m_target) m_target->setPosition(m_start + (m_end - m_start) * t);
}

MoveBy* MoveBy::create(float d, const Vec2& delta) {
    auto* a = new MoveBy();
    a->initWithDuration(d);
    a->m_delta = delta;
    return autoreleased(a);
}
void MoveBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    m_start = target->getPosition();
}
void MoveBy::update(float t) {
    if (m_target) m_target->setPosition(m_start + m_delta * t);
}

BezierTo* BezierTo::create(float d, const BezierConfig& config) {
    auto* a = new BezierTo();
    a->initWithDuration(d);
    a->m_config = config;
    return autoreleased(a);
}
void BezierTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    m_start = target->getPosition();
}
void BezierTo::update(float t) {
    if (!m_target) return;
    float u = 1 - t;
    float w0 = u * u * u, w1 = 3 * t * u * u, w2 = 3 * t * t * u, w3 = t * t * t;
    const BezierConfig& c = m_config;
    m_target->setPosition(
        {w0 * m_start.x + w1 * c.controlPoint_1.x + w2 * c.controlPoint_2.x + w3 * c.endPosition.x,
         w0 * m_start.y + w1 * c.controlPoint_1.y + w2 * c.controlPoint_2.y + w3 * c.endPosition.y});
}

RotateBy* RotateBy::create(float d, float deltaAngle) {
    auto* a = new RotateBy();
    a->initWithDuration(d);
    a->m_delta = deltaAngle;
    return autoreleased(a);
}
void RotateBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    m_start = target->getRotation();
}
void RotateBy::update(float t) {
    if (m_target) m_target->setRotation(m_start + m_delta * t);
}

RotateTo* RotateTo::create(float d, float angle) {
    auto* a = new RotateTo();
    a->initWithDuration(d);
    a->m_end = angle;
    return autoreleased(a);
}
void RotateTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    m_start = target->getRotation();
}
void RotateTo::update(float t) {
    if (m_target) m_target->setRotation(m_start + (m_end - m_start) * t);
}

TintTo* TintTo::create(float d, const Color3B& color) {
    auto* a = new TintTo();
    a->initWithDuration(d);
    a->m_to = color;
    return autoreleased(a);
}
void TintTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    m_from = target->getColor();
}
void TintTo::update(float t) {
    if (!m_target) return;
    auto mixc = [t](uint8_t a, uint8_t b) {
        return static_cast<uint8_t>(std::lround(a + (static_cast<float>(b) - a) * t));
    };
    m_target->setColor({mixc(m_from.r, m_to.r), mixc(m_from.g, m_to.g), mixc(m_from.b, m_to.b)});
}

// ---------------------------------------------------------------- Sequence

Sequence* Sequence::create(const std::vector<FiniteTimeAction*>& actions) {
    auto* s = new Sequence();
    double total = 0;
    for (FiniteTimeAction* a : actions) {
        if (!a) continue;
        a->retain();
        s->m_actions.push_back(a);
        total += a->getDuration();
        s->m_ends.push_back(total);
    }
    s->initWithDuration(static_cast<float>(total));
    return autoreleased(s);
}
Sequence::~Sequence() {
    for (auto* a : m_actions)
        a->release();
}
Sequence* Sequence::clone() const {
    std::vector<FiniteTimeAction*> copies;
    for (auto* a : m_actions)
        copies.push_back(a->clone());
    return create(copies);
}
void Sequence::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    m_current = 0;
    m_currentStarted = false;
}
void Sequence::stop() {
    if (m_current < m_actions.size() && m_currentStarted) m_actions[m_current]->stop();
    ActionInterval::stop();
}
void Sequence::update(float t) {
    Node* target = m_target;
    const double now = static_cast<double>(t) * m_duration;
    while (m_current < m_actions.size()) {
        FiniteTimeAction* part = m_actions[m_current];
        const double end = m_ends[m_current];
        const double begin = end - part->getDuration();
        if (!m_currentStarted) {
            if (now + kTimeEpsilon < begin) return;
            part->startWithTarget(target);
            m_currentStarted = true;
        }
        if (now + kTimeEpsilon >= end || t >= 1.0f) {
            part->update(1.0f);
            part->stop();
            ++m_current;
            m_currentStarted = false;
            if (!m_target) return;  // a part stopped the whole sequence
            continue;
        }
        double d = part->getDuration();
        part->update(static_cast<float>(d > 0 ? (now - begin) / d : 1.0));
        return;
    }
}

// ---------------------------------------------------------------- Spawn

Spawn* Spawn::create(const std::vector<FiniteTimeAction*>& actions) {
    auto* s = new Spawn();
    float longest = 0;
    for (FiniteTimeAction* a : actions) {
        if (!a) continue;
        a->retain();
        s->m_actions.push_back(a);
        longest = std::max(longest, a->getDuration());
    }
    s->m_finished.assign(s->m_actions.size(), false);
    s->initWithDuration(longest);
    return autoreleased(s);
}
Spawn::~Spawn() {
    for (auto* a : m_actions)
        a->release();
}
Spawn* Spawn::clone() const {
    std::vector<FiniteTimeAction*> copies;
    for (auto* a : m_actions)
        copies.push_back(a->clone());
    return create(copies);
}
void Spawn::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    m_finished.assign(m_actions.size(), false);
    for (auto* a : m_actions)
        a->startWithTarget(target);
}
void Spawn::stop() {
    for (std::size_t i = 0; i < m_actions.size(); ++i) {
        if (!m_finished[i]) m_actions[i]->stop();
    }
    ActionInterval::stop();
}
void Spawn::update(float t) {
    const double now = static_cast<double>(t) * m_duration;
    for (std::size_t i = 0; i < m_actions.size(); ++i) {
        if (m_finished[i]) continue;
        double d = m_actions[i]->getDuration();
        double local = d > 0 ? std::min(1.0, now / d) : 1.0;
        if (t >= 1.0f || now + kTimeEpsilon >= d) local = 1.0;
        m_actions[i]->update(static_cast<float>(local));
        if (local >= 1.0) {
            m_finished[i] = true;
            m_actions[i]->stop();
        }
    }
}

// ---------------------------------------------------------------- Repeat

Repeat* Repeat::create(FiniteTimeAction* action, unsigned int times) {
    if (!action) return nullptr;
    auto* r = new Repeat();
    action->retain();
    r->m_inner = action;
    r->m_times = std::max(1u, times);
    r->initWithDuration(action->getDuration() * static_cast<float>(r->m_times));
    return autoreleased(r);
}
Repeat::~Repeat() {
    if (m_inner) m_inner->release();
}
Repeat* Repeat::clone() const {
    return create(m_inner->clone(), m_times);
}
void Repeat::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    m_completed = 0;
    m_inner->startWithTarget(target);
}
void Repeat::stop() {
    if (m_completed < m_times) m_inner->stop();
    ActionInterval::stop();
}
void Repeat::update(float t) {
    Node* target = m_target;
    const double rounds = static_cast<double>(t) * m_times;
    while (m_completed < m_times && (rounds + kTimeEpsilon >= m_completed + 1.0 || t >= 1.0f)) {
        m_inner->update(1.0f);
        m_inner->stop();
        ++m_completed;
        if (!m_target) return;
        if (m_completed < m_times) m_inner->startWithTarget(target);
    }
    if (m_completed < m_times) m_inner->update(static_cast<float>(rounds - m_completed));
}

// ---------------------------------------------------------------- RepeatForever

RepeatForever* RepeatForever::create(ActionInterval* action) {
    if (!action) return nullptr;
    auto* r = new RepeatForever();
    action->retain();
    r->m_inner = action;
    r->initWithDuration(action->getDuration());
    return autoreleased(r);
}
RepeatForever::~RepeatForever() {
    if (m_inner) m_inner->release();
}
RepeatForever* RepeatForever::clone() const {
    return create(m_inner->clone());
}
void RepeatForever::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    m_inner->startWithTarget(target);
}
void RepeatForever::stop() {
    m_inner->stop();
    ActionInterval::stop();
}
void RepeatForever::step(float dt) {
    Node* target = m_target;
    m_inner->step(dt);
    // Carry what ran past the end into the next round, so the loop keeps its pace.
    for (int guard = 0; guard < 1000 && m_target && m_inner->isDone(); ++guard) {
        double over = m_inner->getOvershoot();
        m_inner->stop();
        m_inner->startWithTarget(target);
        if (m_inner->getDuration() <= 0) break;
        // Even with nothing left over the new round is applied now, so its first state (a frame
        // animation's first picture) shows on the frame the old round ended.
        m_inner->step(over > kTimeEpsilon ? static_cast<float>(over) : 0.0f);
    }
}

// ---------------------------------------------------------------- eases

ActionEase::~ActionEase() {
    if (m_inner) m_inner->release();
}
bool ActionEase::initWithAction(ActionInterval* action) {
    if (!action) return false;
    action->retain();
    m_inner = action;
    initWithDuration(action->getDuration());
    return true;
}
void ActionEase::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    m_inner->startWithTarget(target);
}
void ActionEase::stop() {
    m_inner->stop();
    ActionInterval::stop();
}
void ActionEase::update(float t) {
    m_inner->update(ease(t));
}

namespace tween {
constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kBack = 1.70158f;
float exponentialIn(float t) {
    return t <= 0 ? 0 : std::pow(2.0f, 10.0f * (t - 1));
}
float exponentialOut(float t) {
    return t >= 1 ? 1 : 1 - std::pow(2.0f, -10.0f * t);
}
float exponentialInOut(float t) {
    if (t <= 0) return 0;
    if (t >= 1) return 1;
    if (t < 0.5f) return 0.5f * std::pow(2.0f, 10.0f * (2 * t - 1));
    return 0.5f * (2 - std::pow(2.0f, -10.0f * (2 * t - 1)));
}
float backIn(float t) {
    return t * t * ((kBack + 1) * t - kBack);
}
float backOut(float t) {
    t -= 1;
    return t * t * ((kBack + 1) * t + kBack) + 1;
}
float backInOut(float t) {
    const float s = kBack * 1.525f;
    t *= 2;
    if (t < 1) return (t * t * ((s + 1) * t - s)) / 2;
    t -= 2;
    return (t * t * ((s + 1) * t + s)) / 2 + 1;
}
float sineIn(float t) {
    return 1 - std::cos(t * kPi / 2);
}
float sineOut(float t) {
    return std::sin(t * kPi / 2);
}
float sineInOut(float t) {
    return -0.5f * (std::cos(kPi * t) - 1);
}
}  // namespace tween

#define TARNWICK_DEFINE_EASE(Name, fn)           \
    Name* Name::create(ActionInterval* action) { \
        if (!action) return nullptr;             \
        auto* e = new Name();                    \
        e->initWithAction(action);               \
        return autoreleased(e);                  \
    }                                            \
    float Name::ease(float t) const {            \
        return tween::fn(t);                     \
    }

TARNWICK_DEFINE_EASE(EaseExponentialIn, exponentialIn)
TARNWICK_DEFINE_EASE(EaseExponentialOut, exponentialOut)
TARNWICK_DEFINE_EASE(EaseExponentialInOut, exponentialInOut)
TARNWICK_DEFINE_EASE(EaseBackIn, backIn)
TARNWICK_DEFINE_EASE(EaseBackOut, backOut)
TARNWICK_DEFINE_EASE(EaseBackInOut, backInOut)
TARNWICK_DEFINE_EASE(EaseSineIn, sineIn)
TARNWICK_DEFINE_EASE(EaseSineOut, sineOut)
TARNWICK_DEFINE_EASE(EaseSineInOut, sineInOut)
#undef TARNWICK_DEFINE_EASE

}  // namespace engine
