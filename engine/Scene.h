// Scenes (the root of what the Director draws) and layers (full-screen containers).
#pragma once

#include "engine/Node.h"

namespace engine {

class Scene : public Node {
public:
    // A scene the size of the design area.
    static Scene* create();
    std::string getDescription() const override { return "Scene"; }

protected:
    Scene();
    bool init() override;
    Node* createCloneInstance() const override { return new Scene(); }
};

// A full-screen node; touches and keys are added by whoever builds the screen.
class Layer : public Node {
public:
    static Layer* create();
    std::string getDescription() const override { return "Layer"; }

protected:
    Layer();
    bool init() override;
    Node* createCloneInstance() const override { return new Layer(); }
};

// A layer filled with one colour.
class LayerColor : public Layer {
public:
    static LayerColor* create(const Color4B& color);
    static LayerColor* create(const Color4B& color, float width, float height);
    void draw(Renderer& renderer, const AffineTransform& toWorld, const Color4B& displayed) override;
    std::string getDescription() const override { return "LayerColor"; }

protected:
    LayerColor() = default;
    Node* createCloneInstance() const override { return new LayerColor(); }
};

}  // namespace engine
