// Frame time of a full 1920 x 1080 table-sized scene on the software renderer, headless: 300
// sprites, 50 labels, 20 running actions; and, as the anchor, a bare SDL loop drawing the same
// textures at the same places in the same process. The figure that matters is the ratio.
//
// The "Table" pair adds what every table screen has below all that: an opaque 1920 x 1080
// background picture. The bare loop draws it the way a plain SDL program does (the blend mode
// SDL_CreateTextureFromSurface gives a picture with an alpha channel); the engine is free to
// notice that the picture has no transparent pixel.
#include <SDL.h>
#include <SDL_ttf.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "engine/Director.h"
#include "engine/RenderView.h"
#include "engine/Scene.h"
#include "engine/actions/Action.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Texture.h"
#include "engine/sprite/Sprite.h"
#include "engine/testing/Harness.h"
#include "engine/text/Label.h"

using namespace engine;

namespace {

constexpr int kSprites = 300;
constexpr int kLabels = 50;
constexpr int kMoving = 20;
constexpr float kDt = 0.025f;

struct Placement {
    float x, y;
    int texture;
};

std::vector<RefPtr<Texture2D>> g_textures;
RefPtr<Texture2D> g_background;
std::vector<Placement> g_sprites;

void ensureView() {
    static bool ready = false;
    if (ready) return;
    engine::testing::setUpHeadless(1920, 1080);
    for (int i = 0; i < 10; ++i) {
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 96, 128, 32, SDL_PIXELFORMAT_ARGB8888);
        SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, 120, 30, 20, 255));
        SDL_Rect inner{4, 4, 88, 120};
        SDL_FillRect(s, &inner, SDL_MapRGBA(s->format, static_cast<Uint8>(200 + i * 5), 240, 220, 230));
        Texture2D* t = Texture2D::createWithSurface(s);
        SDL_FreeSurface(s);
        g_textures.emplace_back(t);
        t->release();
    }
    for (int i = 0; i < kSprites; ++i) {
        g_sprites.push_back({60.0f + (i % 20) * 92.0f, 80.0f + (i / 20) * 64.0f, i % 10});
    }
    // A table cloth: an opaque gradient, stored with an alpha channel as the PNGs are.
    SDL_Surface* cloth = SDL_CreateRGBSurfaceWithFormat(0, 1920, 1080, 32, SDL_PIXELFORMAT_ARGB8888);
    for (int y = 0; y < 1080; ++y) {
        SDL_Rect row{0, y, 1920, 1};
        SDL_FillRect(cloth, &row, SDL_MapRGBA(cloth->format, 20, static_cast<Uint8>(70 + y / 20), 50, 255));
    }
    g_background = RefPtr<Texture2D>(Texture2D::createWithSurface(cloth));
    g_background->release();
    SDL_FreeSurface(cloth);
    ready = true;
}

// What a plain SDL program gets for pictures with an alpha channel.
void plainBlending() {
    for (auto& t : g_textures)
        SDL_SetTextureBlendMode(t->getSDLTexture(), SDL_BLENDMODE_BLEND);
    SDL_SetTextureBlendMode(g_background->getSDLTexture(), SDL_BLENDMODE_BLEND);
}

// Moving sprites slide 40 units right and back over two seconds.
float slide(int frame, int i) {
    float t = std::fmod(frame * kDt + i * 0.05f, 2.0f);
    return t < 1.0f ? 40.0f * t : 40.0f * (2.0f - t);
}

std::string labelText(int i) {
    return "玩家 " + std::to_string(1000 + i) + " 胡息 " + std::to_string(i % 30);
}

void engineFrame(benchmark::State& state, bool table) {
    ensureView();
    Director* d = Director::getInstance();
    Scene* scene = Scene::create();
    if (table) {
        Sprite* cloth = Sprite::createWithTexture(g_background.get());
        cloth->setAnchorPoint(Vec2::ANCHOR_BOTTOM_LEFT);
        scene->addChild(cloth, -1);
    }
    for (int i = 0; i < kSprites; ++i) {
        Sprite* s = Sprite::createWithTexture(g_textures[g_sprites[i].texture].get());
        s->setAnchorPoint(Vec2::ANCHOR_BOTTOM_LEFT);
        s->setPosition({g_sprites[i].x, g_sprites[i].y});
        scene->addChild(s);
        if (i < kMoving) {
            s->runAction(RepeatForever::create(
                Sequence::create(MoveBy::create(1.0f, {40, 0}), MoveBy::create(1.0f, {-40, 0}))));
        }
    }
    for (int i = 0; i < kLabels; ++i) {
        Label* l = Label::createWithSystemFont(labelText(i), "Arial", 28);
        l->setAnchorPoint(Vec2::ANCHOR_BOTTOM_LEFT);
        l->setPosition({40.0f + (i % 5) * 380.0f, 40.0f + (i / 5) * 100.0f});
        scene->addChild(l, 1);
    }
    d->replaceScene(scene);
    d->mainLoop(0);
    for (auto _ : state)
        d->mainLoop(kDt);
    state.counters["draws"] = d->getOpenGLView()->getRenderer()->getDrawCount();
}

void BM_EngineFrame(benchmark::State& state) {
    engineFrame(state, false);
}
void BM_EngineTableFrame(benchmark::State& state) {
    engineFrame(state, true);
}

void bareFrame(benchmark::State& state, bool table) {
    ensureView();
    plainBlending();
    Director* d = Director::getInstance();
    RenderView* view = d->getOpenGLView();
    SDL_Renderer* r = view->getRenderer()->getSDLRenderer();
    const SDL_FRect full{0, 0, 1920 * view->getScaleX(), 1080 * view->getScaleY()};
    // The same label pictures, rendered once, as an engine label would keep them.
    if (!TTF_WasInit()) TTF_Init();
    TTF_Font* font = TTF_OpenFont(Label::getSystemFontPath().c_str(), 28);
    std::vector<SDL_Texture*> labels;
    std::vector<SDL_FRect> labelRects;
    for (int i = 0; i < kLabels; ++i) {
        SDL_Surface* s = TTF_RenderUTF8_Blended(font, labelText(i).c_str(), SDL_Color{255, 255, 255, 255});
        labels.push_back(SDL_CreateTextureFromSurface(r, s));
        float x = 40.0f + (i % 5) * 380.0f, y = 40.0f + (i / 5) * 100.0f;
        labelRects.push_back({x * view->getScaleX(), (1080 - y - s->h) * view->getScaleY(),
                              s->w * view->getScaleX(), s->h * view->getScaleY()});
        SDL_FreeSurface(s);
    }
    TTF_CloseFont(font);
    int frame = 0;
    for (auto _ : state) {
        ++frame;
        SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
        SDL_RenderClear(r);
        if (table) SDL_RenderCopyF(r, g_background->getSDLTexture(), nullptr, &full);
        for (int i = 0; i < kSprites; ++i) {
            const Placement& p = g_sprites[i];
            float x = p.x + (i < kMoving ? slide(frame, 0) : 0.0f);
            SDL_FRect dst{x * view->getScaleX(), (1080 - p.y - 128) * view->getScaleY(),
                          96 * view->getScaleX(), 128 * view->getScaleY()};
            SDL_RenderCopyF(r, g_textures[p.texture]->getSDLTexture(), nullptr, &dst);
        }
        for (int i = 0; i < kLabels; ++i)
            SDL_RenderCopyF(r, labels[i], nullptr, &labelRects[i]);
        SDL_RenderPresent(r);
    }
    for (SDL_Texture* t : labels)
        SDL_DestroyTexture(t);
}

void BM_BareSdlFrame(benchmark::State& state) {
    bareFrame(state, false);
}
void BM_BareSdlTableFrame(benchmark::State& state) {
    bareFrame(state, true);
}

BENCHMARK(BM_BareSdlFrame)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_EngineFrame)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_BareSdlTableFrame)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_EngineTableFrame)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// Keeps the medians so the ratio can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.aggregate_name == "median") {
                medians[run.run_name.function_name] = run.GetAdjustedRealTime();
                cpuMedians[run.run_name.function_name] = run.GetAdjustedCPUTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> medians;
    // The same in CPU time: steadier than wall time on a machine that is busy with other work.
    std::map<std::string, double> cpuMedians;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (auto [engineName, bareName] : {std::pair{"BM_EngineFrame", "BM_BareSdlFrame"},
                                        std::pair{"BM_EngineTableFrame", "BM_BareSdlTableFrame"}}) {
        auto bare = reporter.medians.find(bareName);
        auto eng = reporter.medians.find(engineName);
        if (bare != reporter.medians.end() && eng != reporter.medians.end() && bare->second > 0) {
            const double engCpu = reporter.cpuMedians[engineName], bareCpu = reporter.cpuMedians[bareName];
            std::printf(
                "%s median %.3f ms, %s %.3f ms, ratio %.3f (CPU %.3f / %.3f ms, ratio %.3f) "
                "(goal: < 10 ms, <= 1.5)\n",
                engineName, eng->second, bareName, bare->second, eng->second / bare->second, engCpu, bareCpu,
                bareCpu > 0 ? engCpu / bareCpu : 0.0);
        }
    }
    g_textures.clear();
    g_background.reset();
    engine::testing::tearDown();
    benchmark::Shutdown();
    return 0;
}
