// LayerExit: the base of the full screens (log-on, lobby, both table views). It turns the device's
// back key (key code 6, released) into onLayerExit and offers onUpdateView as a refresh hook; both
// do nothing here. Screens derive from it and call LayerExit::init() from their own init().
#pragma once

#include "engine/Scene.h"
#include "engine/base/Event.h"

class LayerExit : public engine::Layer {
public:
    // The back key was released on this screen.
    virtual void onLayerExit() {}
    // A refresh of the screen was asked for.
    virtual void onUpdateView() {}
    // The screen starts to leave: from now on it takes no notification, so that one meant for the
    // screen that follows (of the same names) never reaches this one while it is still alive, in a
    // transition or held by its owner.
    void StopObserving();

    std::string getDescription() const override { return "LayerExit"; }

protected:
    LayerExit() = default;
    ~LayerExit() override = default;
    // The layer's own set-up, then a keyboard listener with scene-graph priority on the screen.
    bool init() override;
    Node* createCloneInstance() const override { return new LayerExit(); }

private:
    void onKeyReleased(engine::KeyCode eKeyCode, engine::Event* pEvent);
};
