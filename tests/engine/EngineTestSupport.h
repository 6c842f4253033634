// Shared set-up of the engine tests: a headless view, a scratch folder for pictures drawn by the
// tests, and the fixture folder on the search paths.
#pragma once

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/Director.h"
#include "engine/Scene.h"
#include "engine/services/FileUtils.h"
#include "engine/testing/Harness.h"
#include "kernel/LvLog.h"
#include "tests/ScratchFolders.h"

namespace enginetest {

inline std::string scratchDir() {
    static std::string dir = [] {
        auto p =
            std::filesystem::temp_directory_path() / ("tarnwick-engine-test-" + std::to_string(getpid()));
        std::filesystem::create_directories(p);
        testscratch::RemoveAtExit(p);
        return p.string() + "/";
    }();
    return dir;
}

// A w x h PNG filled with one colour; with a border of another colour when borderWidth > 0.
inline std::string writePicture(const std::string& name, int w, int h, SDL_Color fill, int borderWidth = 0,
                                SDL_Color border = {0, 0, 0, 255}) {
    std::string path = scratchDir() + name;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, border.r, border.g, border.b, border.a));
    SDL_Rect inner{borderWidth, borderWidth, w - 2 * borderWidth, h - 2 * borderWidth};
    SDL_FillRect(s, &inner, SDL_MapRGBA(s->format, fill.r, fill.g, fill.b, fill.a));
    IMG_SavePNG(s, path.c_str());
    SDL_FreeSurface(s);
    return name;
}

// Captures log lines for the duration of a test.
class LogCapture {
public:
    LogCapture() {
        m_old = lvlog::SetLineHook([this](std::string_view line) {
            m_lines.emplace_back(line);
            return false;
        });
    }
    ~LogCapture() { lvlog::SetLineHook(m_old); }
    bool contains(const std::string& text) const {
        for (const auto& l : m_lines) {
            if (l.find(text) != std::string::npos) return true;
        }
        return false;
    }
    const std::vector<std::string>& lines() const { return m_lines; }

private:
    lvlog::LineHook m_old;
    std::vector<std::string> m_lines;
};

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(engine::testing::setUpHeadless(960, 540));
        engine::FileUtils::getInstance()->setSearchPaths({scratchDir(), TARNWICK_ENGINE_FIXTURES});
        scene = engine::Scene::create();
        engine::testing::runScene(scene);
    }
    void TearDown() override { engine::testing::tearDown(); }

    engine::Scene* scene = nullptr;
};

inline bool near(const engine::Color4B& c, int r, int g, int b, int tolerance = 12) {
    return std::abs(c.r - r) <= tolerance && std::abs(c.g - g) <= tolerance && std::abs(c.b - b) <= tolerance;
}

}  // namespace enginetest
