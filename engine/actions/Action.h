// Timed actions on nodes. An action advances only by the dt the action manager is given, so the
// same sequence of frames always gives the same result.
//
// Interval actions keep the time elapsed since they started; each frame adds dt and applies the
// fraction elapsed / duration (at most 1). An action of duration d started before a frame therefore
// completes in the first frame at which the summed dt reaches d. Sequences, repeats and
// repeat-forever carry time over from one part to the next, so nothing drifts with the frame rate.
//
// Every action is a Ref; the create functions answer autoreleased objects, and runAction retains.
// An action object runs on one node at a time; clone() gives a fresh copy.
#pragma once

#include <functional>
#include <vector>

#include "engine/Ref.h"
#include "engine/base/Types.h"

namespace engine {

class Node;

class Action : public Ref {
public:
    static constexpr int INVALID_TAG = -1;

    virtual Action* clone() const = 0;
    virtual void startWithTarget(Node* target);
    virtual void stop();
    // Advances by dt seconds.
    virtual void step(float dt) = 0;
    // Applies progress t in [0, 1].
    virtual void update(float t) = 0;
    virtual bool isDone() const = 0;

    Node* getTarget() const { return m_target; }
    Node* getOriginalTarget() const { return m_originalTarget; }
    int getTag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

protected:
    Action() = default;
    Node* m_target = nullptr;
    Node* m_originalTarget = nullptr;
    int m_tag = INVALID_TAG;
};

class FiniteTimeAction : public Action {
public:
    float getDuration() const { return m_duration; }
    FiniteTimeAction* clone() const override = 0;

protected:
    float m_duration = 0.0f;
};

class ActionInterval : public FiniteTimeAction {
public:
    void startWithTarget(Node* target) override;
    void step(float dt) override;
    bool isDone() const override { return m_elapsed + 1e-7 >= m_duration; }
    float getElapsed() const { return static_cast<float>(m_elapsed); }
    // Time past the end reached by the last step (for parents that carry it over).
    double getOvershoot() const { return m_elapsed > m_duration ? m_elapsed - m_duration : 0.0; }
    ActionInterval* clone() const override = 0;

protected:
    void initWithDuration(float d) { m_duration = d > 0 ? d : 0.0f; }
    double m_elapsed = 0.0;
    bool m_started = false;
};

class ActionInstant : public FiniteTimeAction {
public:
    void startWithTarget(Node* target) override;
    void step(float dt) override;
    bool isDone() const override { return m_done; }
    ActionInstant* clone() const override = 0;

protected:
    bool m_done = false;
};

// ---------------------------------------------------------------- instant actions

class CallFunc : public ActionInstant {
public:
    static CallFunc* create(std::function<void()> fn);
    CallFunc* clone() const override;
    void update(float t) override;

private:
    std::function<void()> m_fn;
};

class Show : public ActionInstant {
public:
    static Show* create();
    Show* clone() const override { return create(); }
    void update(float t) override;
};

class Hide : public ActionInstant {
public:
    static Hide* create();
    Hide* clone() const override { return create(); }
    void update(float t) override;
};

// Removes the target from its parent (and cleans it up).
class RemoveSelf : public ActionInstant {
public:
    static RemoveSelf* create();
    RemoveSelf* clone() const override { return create(); }
    void update(float t) override;
};

// ---------------------------------------------------------------- interval actions

class DelayTime : public ActionInterval {
public:
    static DelayTime* create(float d);
    DelayTime* clone() const override { return create(m_duration); }
    void update(float) override {}
};

class FadeTo : public ActionInterval {
public:
    static FadeTo* create(float d, uint8_t opacity);
    FadeTo* clone() const override { return create(m_duration, m_to); }
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    uint8_t m_from = 0;
    uint8_t m_to = 0;
};

// To full opacity from wherever the node is.
class FadeIn : public FadeTo {
public:
    static FadeIn* create(float d);
    FadeIn* clone() const override { return create(m_duration); }
};

// To zero opacity from wherever the node is.
class FadeOut : public FadeTo {
public:
    static FadeOut* create(float d);
    FadeOut* clone() const override { return create(m_duration); }
};

class ScaleTo : public ActionInterval {
public:
    static ScaleTo* create(float d, float s);
    static ScaleTo* create(float d, float sx, float sy);
    ScaleTo* clone() const override { return create(m_duration, m_endX, m_endY); }
    void startWithTarget(Node* target) override;
    void update(float t) override;

private:
    float m_startX = 1, m_startY = 1, m_endX = 1, m_endY = 1;
};

class MoveTo : public ActionInterval {
public:
    static MoveTo* create(float d, const Vec2& position);
    MoveTo* clone() const override { return create(m_duration, m_end); }
    void startWithTarget(Node* target) override;
    void update(float t) override;

private:
    Vec2 m_start, m_end;
};

class MoveBy : public ActionInterval {
public:
    static MoveBy* create(float d, const Vec2& delta);
    MoveBy* clone() const override { return create(m_duration, m_delta); }
    void startWithTarget(Node* target) override;
    void update(float t) override;

private:
    Vec2 m_start, m_delta;
};

// A cubic Bezier curve from the node's position through two control points to an end point.
struct BezierConfig {
    Vec2 controlPoint_1;
    Vec2 controlPoint_2;
    Vec2 endPosition;
};

class BezierTo : public ActionInterval {
public:
    static BezierTo* create(float d, const BezierConfig& config);
    BezierTo* clone() const override { return create(m_duration, m_config); }
    void startWithTarget(Node* target) override;
    void update(float t) override;

private:
    BezierConfig m_config;
    Vec2 m_start;
};

// Adds degrees (clockwise) to the node's rotation.
class RotateBy : public ActionInterval {
public:
    static RotateBy* create(float d, float deltaAngle);
    RotateBy* clone() const override { return create(m_duration, m_delta); }
    void startWithTarget(Node* target) override;
    void update(float t) override;

private:
    float m_start = 0, m_delta = 0;
};

class RotateTo : public ActionInterval {
public:
    static RotateTo* create(float d, float angle);
    RotateTo* clone() const override { return create(m_duration, m_end); }
    void startWithTarget(Node* target) override;
    void update(float t) override;

private:
    float m_start = 0, m_end = 0;
};

class TintTo : public ActionInterval {
public:
    static TintTo* create(float d, const Color3B& color);
    TintTo* clone() const override { return create(m_duration, m_to); }
    void startWithTarget(Node* target) override;
    void update(float t) override;

private:
    Color3B m_from, m_to;
};

// ---------------------------------------------------------------- composition

class Sequence : public ActionInterval {
public:
    static Sequence* create(const std::vector<FiniteTimeAction*>& actions);
    template <class... A>
    static Sequence* create(A*... actions) {
        return create(std::vector<FiniteTimeAction*>{actions...});
    }
    ~Sequence() override;
    Sequence* clone() const override;
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;

private:
    std::vector<FiniteTimeAction*> m_actions;
    std::vector<double> m_ends;  // end time of each part
    std::size_t m_current = 0;   // first part not yet finished
    bool m_currentStarted = false;
};

class Spawn : public ActionInterval {
public:
    static Spawn* create(const std::vector<FiniteTimeAction*>& actions);
    template <class... A>
    static Spawn* create(A*... actions) {
        return create(std::vector<FiniteTimeAction*>{actions...});
    }
    ~Spawn() override;
    Spawn* clone() const override;
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;

private:
    std::vector<FiniteTimeAction*> m_actions;
    std::vector<bool> m_finished;
};

class Repeat : public ActionInterval {
public:
    static Repeat* create(FiniteTimeAction* action, unsigned int times);
    ~Repeat() override;
    Repeat* clone() const override;
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;

private:
    FiniteTimeAction* m_inner = nullptr;
    unsigned int m_times = 1;
    unsigned int m_completed = 0;
};

class RepeatForever : public ActionInterval {
public:
    static RepeatForever* create(ActionInterval* action);
    ~RepeatForever() override;
    RepeatForever* clone() const override;
    void startWithTarget(Node* target) override;
    void stop() override;
    void step(float dt) override;
    void update(float) override {}
    bool isDone() const override { return false; }
    ActionInterval* getInnerAction() const { return m_inner; }

private:
    ActionInterval* m_inner = nullptr;
};

// ---------------------------------------------------------------- eases

// Wraps an interval action and bends its time.
class ActionEase : public ActionInterval {
public:
    ~ActionEase() override;
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;
    virtual float ease(float t) const = 0;
    ActionInterval* getInnerAction() const { return m_inner; }

protected:
    bool initWithAction(ActionInterval* action);
    ActionInterval* m_inner = nullptr;
};

#define TARNWICK_DECLARE_EASE(Name)                                       \
    class Name : public ActionEase {                                      \
    public:                                                               \
        static Name* create(ActionInterval* action);                      \
        Name* clone() const override { return create(m_inner->clone()); } \
        float ease(float t) const override;                               \
    };

TARNWICK_DECLARE_EASE(EaseExponentialIn)
TARNWICK_DECLARE_EASE(EaseExponentialOut)
TARNWICK_DECLARE_EASE(EaseExponentialInOut)
TARNWICK_DECLARE_EASE(EaseBackIn)
TARNWICK_DECLARE_EASE(EaseBackOut)
TARNWICK_DECLARE_EASE(EaseBackInOut)
TARNWICK_DECLARE_EASE(EaseSineIn)
TARNWICK_DECLARE_EASE(EaseSineOut)
TARNWICK_DECLARE_EASE(EaseSineInOut)
#undef TARNWICK_DECLARE_EASE

// The easing curves themselves, t in [0, 1].
namespace tween {
float exponentialIn(float t);
float exponentialOut(float t);
float exponentialInOut(float t);
float backIn(float t);
float backOut(float t);
float backInOut(float t);
float sineIn(float t);
float sineOut(float t);
float sineInOut(float t);
}  // namespace tween

}  // namespace engine
