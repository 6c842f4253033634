#include "engine/Transition.h"

#include <cmath>
#include <numbers>

#include "engine/Director.h"
#include "engine/base/EventDispatcher.h"
#include "kernel/LvLog.h"

namespace engine {

TransitionScene::~TransitionScene() {
    if (m_inScene) m_inScene->release();
    if (m_outScene) m_outScene->release();
}

bool TransitionScene::initWithDuration(float duration, Scene* inScene) {
    if (!inScene) {
        LvLog("engine: a transition needs a scene to go to");
        return false;
    }
    if (!Scene::init()) return false;
    m_duration = duration > 0 ? duration : 0;
    m_inScene = inScene;
    m_inScene->retain();
    m_outScene = Director::getInstance()->getRunningScene();
    // From a transition still under way, start where it was going.
    if (auto* running = dynamic_cast<TransitionScene*>(m_outScene)) m_outScene = running->m_inScene;
    if (!m_outScene) {
        m_outScene = Scene::create();
        if (!m_outScene) return false;
    }
    m_outScene->retain();
    if (m_outScene == m_inScene) {
        LvLog("engine: a transition to the scene already shown");
        return false;
    }
    return true;
}

void TransitionScene::centreOn(Scene* scene, const Vec2& anchor) {
    Size s = scene->getContentSize();
    scene->setIgnoreAnchorPointForPosition(false);
    scene->setAnchorPoint(anchor);
    scene->setPosition({s.width * anchor.x, s.height * anchor.y});
}

void TransitionScene::resetScene(Scene* scene) {
    scene->setIgnoreAnchorPointForPosition(true);
    scene->setPosition(Vec2::ZERO);
    scene->setScale(1.0f);
    scene->setRotation(0);
    scene->setVisible(true);
}

void TransitionScene::abandon(bool inSceneCarriedOn) {
    m_abandoned = true;
    m_inSceneCarriedOn = inSceneCarriedOn;
}

void TransitionScene::onEnter() {
    Scene::onEnter();
    Director::getInstance()->getEventDispatcher()->setHeldByTransition(true);
    resetScene(m_outScene);  // it may come straight from another transition
    m_outScene->onExitTransitionDidStart();
    m_inScene->onEnter();
    m_elapsed = 0;
    m_progress = 0;
    apply(0);
    schedule(
        [this](float dt) {
            if (m_finished) return;
            m_elapsed += dt;
            m_progress = m_duration > 0 ? static_cast<float>(std::min(1.0, m_elapsed / m_duration)) : 1.0f;
            if (m_elapsed + 1e-7 >= m_duration) m_progress = 1.0f;
            apply(m_progress);
            if (m_progress >= 1.0f) finish();
        },
        0.0f, "transition");
}

void TransitionScene::finish() {
    m_finished = true;
    unschedule("transition");
    resetScene(m_inScene);
    resetScene(m_outScene);
    m_outScene->setVisible(false);
    Director::getInstance()->replaceScene(m_inScene);
}

void TransitionScene::onExit() {
    Scene::onExit();
    unschedule("transition");
    Director::getInstance()->getEventDispatcher()->setHeldByTransition(false);
    m_outScene->onExit();
    m_outScene->cleanup();
    resetScene(m_outScene);
    if (!m_abandoned) {
        m_inScene->onEnterTransitionDidFinish();
    } else if (!m_inSceneCarriedOn) {
        m_inScene->onExitTransitionDidStart();
        m_inScene->onExit();
        m_inScene->cleanup();
        resetScene(m_inScene);
    }
}

void TransitionScene::cleanup() {
    Scene::cleanup();
}

void TransitionScene::visit(Renderer& renderer, const AffineTransform& parentToWorld, uint8_t parentOpacity,
                            const Color3B& parentColor) {
    Scene::visit(renderer, parentToWorld, parentOpacity, parentColor);
    Scene* first = isInSceneOnTop() ? m_outScene : m_inScene;
    Scene* second = isInSceneOnTop() ? m_inScene : m_outScene;
    first->visit(renderer, parentToWorld, parentOpacity, parentColor);
    second->visit(renderer, parentToWorld, parentOpacity, parentColor);
}

TransitionFlipX* TransitionFlipX::create(float duration, Scene* scene) {
    auto* t = new TransitionFlipX();
    if (!t->initWithDuration(duration, scene)) {
        t->release();
        return nullptr;
    }
    t->autorelease();
    return t;
}

void TransitionFlipX::apply(float p) {
    centreOn(m_outScene, Vec2::ANCHOR_MIDDLE);
    centreOn(m_inScene, Vec2::ANCHOR_MIDDLE);
    const float c = std::cos(p * std::numbers::pi_v<float>);
    if (p < 0.5f) {
        m_outScene->setVisible(true);
        m_outScene->setScaleX(c);
        m_inScene->setVisible(true);
        m_inScene->setScaleX(0.0f);
    } else {
        m_outScene->setVisible(true);
        m_outScene->setScaleX(0.0f);
        m_inScene->setVisible(true);
        m_inScene->setScaleX(-c);
    }
}

TransitionShrinkGrow* TransitionShrinkGrow::create(float duration, Scene* scene) {
    auto* t = new TransitionShrinkGrow();
    if (!t->initWithDuration(duration, scene)) {
        t->release();
        return nullptr;
    }
    t->autorelease();
    return t;
}

void TransitionShrinkGrow::apply(float p) {
    centreOn(m_outScene, Vec2(0.25f, 0.5f));
    centreOn(m_inScene, Vec2(0.75f, 0.5f));
    m_outScene->setScale(1.0f - p);
    m_inScene->setScale(p);
}

}  // namespace engine
