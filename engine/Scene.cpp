#include "engine/Scene.h"

#include "engine/Director.h"
#include "engine/renderer/Renderer.h"

namespace engine {

Scene::Scene() {
    m_ignoreAnchor = true;
    m_anchorPoint = Vec2::ANCHOR_MIDDLE;
}

bool Scene::init() {
    setContentSize(Director::getInstance()->getWinSize());
    return true;
}

Scene* Scene::create() {
    return autoreleaseCreated(new Scene());
}

Layer::Layer() {
    m_ignoreAnchor = true;
    m_anchorPoint = Vec2::ANCHOR_MIDDLE;
}

bool Layer::init() {
    setContentSize(Director::getInstance()->getWinSize());
    return true;
}

Layer* Layer::create() {
    return autoreleaseCreated(new Layer());
}

LayerColor* LayerColor::create(const Color4B& color) {
    Size win = Director::getInstance()->getWinSize();
    return create(color, win.width, win.height);
}

LayerColor* LayerColor::create(const Color4B& color, float width, float height) {
    LayerColor* layer = autoreleaseCreated(new LayerColor());
    if (!layer) return nullptr;
    layer->setContentSize({width, height});
    layer->setColor({color.r, color.g, color.b});
    layer->setOpacity(color.a);
    return layer;
}

void LayerColor::draw(Renderer& renderer, const AffineTransform& toWorld, const Color4B& displayed) {
    renderer.drawSolidRect(m_contentSize.width, m_contentSize.height, toWorld, displayed);
}

}  // namespace engine
