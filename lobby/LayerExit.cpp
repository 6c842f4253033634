// LayerExit: the back key of the full screens (see LayerExit.h).
#include "lobby/LayerExit.h"

#include "engine/Director.h"
#include "engine/base/EventDispatcher.h"
#include "notify/UINotificationCenter.h"

void LayerExit::StopObserving() {
    CUINotificationCenter::getInstance()->removeAllObservers(this);
}

bool LayerExit::init() {
    if (!engine::Layer::init()) return false;
    auto* pListener = engine::EventListenerKeyboard::create();
    pListener->onKeyReleased = [this](engine::KeyCode eKeyCode, engine::Event* pEvent) {
        onKeyReleased(eKeyCode, pEvent);
    };
    engine::Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(pListener, this);
    return true;
}

void LayerExit::onKeyReleased(engine::KeyCode eKeyCode, engine::Event*) {
    if (eKeyCode == engine::KeyCode::KEY_BACK) onLayerExit();
}
