// Scene transitions: the old and the new scene are both alive and drawn while the transition
// runs; the new scene's callbacks and actions already run. Touches are held back until it ends.
// Progress advances with the frame time like everything else. A scene change asked for while a
// transition runs cuts it short: a plain scene replaces both of its scenes at once, another
// transition starts from the scene the first one was bringing in.
#pragma once

#include "engine/Scene.h"

namespace engine {

class TransitionScene : public Scene {
public:
    Scene* getInScene() const { return m_inScene; }
    Scene* getOutScene() const { return m_outScene; }
    float getDuration() const { return m_duration; }
    // 0 at the start, 1 at the end.
    float getProgress() const { return m_progress; }

    // The Director cuts the transition short (another scene replaces it before it ends): what it
    // brought in leaves with it, unless the next transition carries that scene on.
    void abandon(bool inSceneCarriedOn);

    void onEnter() override;
    void onExit() override;
    void cleanup() override;
    void visit(Renderer& renderer, const AffineTransform& parentToWorld, uint8_t parentOpacity,
               const Color3B& parentColor) override;
    std::string getDescription() const override { return "TransitionScene"; }

protected:
    TransitionScene() = default;
    ~TransitionScene() override;
    bool initWithDuration(float duration, Scene* inScene);
    // Places both scenes for progress p.
    virtual void apply(float p) = 0;
    virtual bool isInSceneOnTop() const { return true; }
    void finish();
    static void resetScene(Scene* scene);
    static void centreOn(Scene* scene, const Vec2& anchor);

    Scene* m_inScene = nullptr;
    Scene* m_outScene = nullptr;
    float m_duration = 0;
    double m_elapsed = 0;
    float m_progress = 0;
    bool m_finished = false;
    bool m_abandoned = false;
    bool m_inSceneCarriedOn = false;
};

// A horizontal flip: the old scene turns edge-on, then the new one turns back to face the player.
class TransitionFlipX : public TransitionScene {
public:
    static TransitionFlipX* create(float duration, Scene* scene);

protected:
    void apply(float p) override;
};

// The old scene shrinks away towards the left while the new one grows from the right.
class TransitionShrinkGrow : public TransitionScene {
public:
    static TransitionShrinkGrow* create(float duration, Scene* scene);

protected:
    void apply(float p) override;
    bool isInSceneOnTop() const override { return false; }
};

}  // namespace engine
