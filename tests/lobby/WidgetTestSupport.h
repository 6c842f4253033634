// Shared set-up of the lobby's screen tests: a headless view at the frame size a desktop window
// has, the generated resources on the search path, a running scene, and a scratch folder for the
// screenshots the tests write.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "engine/Director.h"
#include "engine/Scene.h"
#include "engine/services/FileUtils.h"
#include "engine/testing/Harness.h"
#include "tests/ScratchFolders.h"

namespace widgettest {

inline std::string scratchDir() {
    static const std::string dir = [] {
        auto p = std::filesystem::temp_directory_path() / ("tarnwick-lobby-widgets-" + std::to_string(getpid()));
        std::filesystem::create_directories(p);
        testscratch::RemoveAtExit(p);
        return p.string() + "/";
    }();
    return dir;
}

class ScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(engine::testing::setUpHeadless(960, 540));
        engine::FileUtils::getInstance()->setSearchPaths({TARNWICK_RES_DIR});
        scene = engine::Scene::create();
        engine::testing::runScene(scene);
    }
    void TearDown() override { engine::testing::tearDown(); }

    // Writes the current frame into the scratch folder and answers its path ("" on failure).
    static std::string Shot(const std::string& name) {
        std::string path = scratchDir() + name + ".png";
        return engine::testing::screenshot(path) ? path : std::string();
    }

    engine::Scene* scene = nullptr;
};

}  // namespace widgettest
