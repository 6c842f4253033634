// The engine demo's two scenes, shared by the demo program and its test.
#pragma once

#include <string>

namespace engine {
class Scene;
}

namespace enginedemo {

// Pictures come from the generated resources when they are on the search paths; otherwise the
// demo draws its own. Both scenes are autoreleased.
engine::Scene* createTableScene();
engine::Scene* createSecondScene();

// Where the demo looks for the generated resources (the build's res/ folder).
void addResourcePaths(const std::string& resDir);

}  // namespace enginedemo
