// What reaches the screen: screenshots, nine-slice, transitions, text and number labels, atlas
// frames and flips, and the application's background/foreground handling.
#include <array>

#include "EngineTestSupport.h"
#include "engine/Application.h"
#include "engine/RenderView.h"
#include "engine/Transition.h"
#include "engine/services/AudioEngine.h"
#include "engine/sprite/Sprite.h"
#include "engine/sprite/SpriteFrameCache.h"
#include "engine/text/Label.h"
#include "engine/ui/Widgets.h"

using namespace engine;
namespace et = engine::testing;
using enginetest::near;
using enginetest::writePicture;

namespace {

class RenderTest : public enginetest::EngineTest {
protected:
    Scene* colourScene(Color4B c) {
        Scene* s = Scene::create();
        s->addChild(LayerColor::create(c));
        return s;
    }
};

TEST_F(RenderTest, ScreenshotShowsWhatWasDrawn) {
    scene->addChild(LayerColor::create({0, 0, 200, 255}));
    Sprite* red = Sprite::create(writePicture("red.png", 200, 100, {255, 0, 0, 255}));
    ASSERT_NE(red, nullptr);
    red->setPosition({400, 300});
    scene->addChild(red);
    et::step(0.025f);
    const std::string path = enginetest::scratchDir() + "shot.png";
    ASSERT_TRUE(et::screenshot(path));
    SDL_Surface* raw = IMG_Load(path.c_str());
    ASSERT_NE(raw, nullptr);
    SDL_Surface* shot = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(raw);
    EXPECT_EQ(shot->w, 960);
    EXPECT_EQ(shot->h, 540);
    auto at = [&](int x, int y) {  // design point -> frame pixel (half size, y down)
        Uint32 p = static_cast<Uint32*>(shot->pixels)[(540 - y / 2 - 1) * (shot->pitch / 4) + x / 2];
        Uint8 r, g, b;
        SDL_GetRGB(p, shot->format, &r, &g, &b);
        return Color4B(r, g, b, 255);
    };
    EXPECT_TRUE(near(at(400, 300), 255, 0, 0));
    EXPECT_TRUE(near(at(310, 260), 255, 0, 0));  // near the sprite's bottom-left corner, inside
    EXPECT_TRUE(near(at(290, 300), 0, 0, 200));  // just left of it
    EXPECT_TRUE(near(at(400, 360), 0, 0, 200));  // just above it
    SDL_FreeSurface(shot);
    EXPECT_FALSE(et::screenshot("/nonexistent-dir/x.png"));
}

TEST_F(RenderTest, NineSliceKeepsItsCornersWhileStretching) {
    scene->addChild(LayerColor::create({0, 0, 0, 255}));
    // 60 x 60, 20-wide red frame around a white centre; the centre 20 x 20 stretches.
    writePicture("frame.png", 60, 60, {255, 255, 255, 255}, 20, {255, 0, 0, 255});
    Scale9Sprite* s = Scale9Sprite::create("frame.png", Rect(20, 20, 20, 20));
    ASSERT_NE(s, nullptr);
    s->setPreferredSize({600, 300});
    s->setAnchorPoint(Vec2::ANCHOR_BOTTOM_LEFT);
    s->setPosition({100, 100});
    scene->addChild(s);
    et::step(0.025f);
    EXPECT_TRUE(near(et::pixelAt({110, 250}), 255, 0, 0));  // left edge: still 20 wide
    EXPECT_TRUE(near(et::pixelAt({130, 250}), 255, 255, 255));
    EXPECT_TRUE(near(et::pixelAt({690, 250}), 255, 0, 0));  // right edge
    EXPECT_TRUE(near(et::pixelAt({670, 250}), 255, 255, 255));
    EXPECT_TRUE(near(et::pixelAt({400, 390}), 255, 0, 0));  // top edge
    EXPECT_TRUE(near(et::pixelAt({400, 370}), 255, 255, 255));
    // Without nine-slice the frame would scale with the sprite (200 wide on the left).
    s->setScale9Enabled(false);
    et::step(0.025f);
    EXPECT_TRUE(near(et::pixelAt({250, 250}), 255, 0, 0));
}

TEST_F(RenderTest, ShrinkGrowTransitionDrawsBothScenesMidWay) {
    scene->addChild(LayerColor::create({255, 0, 0, 255}));
    Scene* next = colourScene({0, 255, 0, 255});
    bool entered = false;
    auto* watcher = Node::create();
    watcher->scheduleOnce([&](float) { entered = true; }, 0.0f, "entered");
    next->addChild(watcher);
    Director::getInstance()->replaceScene(TransitionShrinkGrow::create(0.5f, next));
    et::step(0.025f);
    et::stepFor(0.225f, 0.025f);  // half-way: 0.25 s of 0.5
    EXPECT_TRUE(entered);         // the new scene already runs
    auto* t = dynamic_cast<TransitionScene*>(Director::getInstance()->getRunningScene());
    ASSERT_NE(t, nullptr);
    EXPECT_NEAR(t->getProgress(), 0.5f, 0.06f);
    // Old scene shrinks towards x = 480, new one grows around x = 1440.
    EXPECT_TRUE(near(et::pixelAt({400, 540}), 255, 0, 0));
    EXPECT_TRUE(near(et::pixelAt({1600, 540}), 0, 255, 0));
    EXPECT_TRUE(near(et::pixelAt({960, 1060}), 0, 0, 0));  // neither covers the top edge
    et::stepFor(0.3f, 0.025f);
    EXPECT_EQ(Director::getInstance()->getRunningScene(), next);
    EXPECT_TRUE(near(et::pixelAt({400, 540}), 0, 255, 0));
    EXPECT_TRUE(near(et::pixelAt({10, 10}), 0, 255, 0));
}

TEST_F(RenderTest, FlipTransitionTurnsTheOldSceneAwayThenTheNewOneIn) {
    scene->addChild(LayerColor::create({255, 0, 0, 255}));
    Scene* next = colourScene({0, 255, 0, 255});
    RefPtr<Scene> old(scene);
    Director::getInstance()->replaceScene(TransitionFlipX::create(0.5f, next));
    et::step(0.0f);
    et::step(0.1f);  // progress 0.2: old scene squeezed to cos(0.2 pi) of its width
    EXPECT_TRUE(near(et::pixelAt({960, 540}), 255, 0, 0));
    EXPECT_TRUE(near(et::pixelAt({60, 540}), 0, 0, 0));
    et::step(0.3f);  // progress 0.8: the new scene, widening
    EXPECT_TRUE(near(et::pixelAt({960, 540}), 0, 255, 0));
    EXPECT_TRUE(near(et::pixelAt({60, 540}), 0, 0, 0));
    et::step(0.1f);
    et::step(0.0f);
    EXPECT_EQ(Director::getInstance()->getRunningScene(), next);
    EXPECT_FALSE(old->isRunning());
    EXPECT_TRUE(near(et::pixelAt({60, 540}), 0, 255, 0));
}

TEST_F(RenderTest, ChineseTextIsDrawnAndCachedUntilItChanges) {
    scene->addChild(LayerColor::create({0, 0, 0, 255}));
    Label* l = Label::createWithSystemFont("房间号 123456", "Arial", 48);
    l->setTextColor({250, 250, 250, 255});
    l->setPosition({960, 540});
    scene->addChild(l);
    et::step(0.025f, 3);
    const Size s = l->getContentSize();
    EXPECT_GT(s.width, 200.0f);
    EXPECT_GT(s.height, 40.0f);
    EXPECT_EQ(l->getRenderCount(), 1u);
    // Some pixels of the label's box are lit, the area beside it is not.
    int lit = 0;
    for (int x = 0; x < static_cast<int>(s.width); x += 4) {
        Color4B c = et::pixelAt({960 - s.width / 2 + x, 540});
        if (c.r > 128) ++lit;
    }
    EXPECT_GT(lit, 5);
    EXPECT_TRUE(near(et::pixelAt({960 - s.width / 2 - 20, 540}), 0, 0, 0));
    l->setString("房间号 123456");  // same text: nothing to redo
    et::step(0.025f);
    EXPECT_EQ(l->getRenderCount(), 1u);
    l->setString("解散");
    et::step(0.025f);
    EXPECT_EQ(l->getRenderCount(), 2u);
    EXPECT_LT(l->getContentSize().width, s.width);
    // Broken UTF-8 draws replacement characters instead of failing.
    l->setString("ab\xc3\x28\xf0\x9f");
    et::step(0.025f);
    EXPECT_GT(l->getContentSize().width, 0.0f);
    EXPECT_EQ(Label::sanitizeUtf8("a\xc3\x28"), "a\xEF\xBF\xBD(");
    EXPECT_EQ(Label::sanitizeUtf8("\xe0\x80\xaf"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // overlong
}

TEST_F(RenderTest, NumberLabelPicksGlyphsFromItsFirstCharacter) {
    scene->addChild(LayerColor::create({0, 0, 0, 255}));
    // 12 glyph cells of 22 x 28, cell i coloured (20 i, 255 - 20 i, 100): "." is cell 0, "/" cell 1.
    SDL_Surface* map = SDL_CreateRGBSurfaceWithFormat(0, 22 * 12, 28, 32, SDL_PIXELFORMAT_ARGB8888);
    for (int i = 0; i < 12; ++i) {
        SDL_Rect cell{22 * i, 0, 22, 28};
        SDL_FillRect(
            map, &cell,
            SDL_MapRGBA(map->format, static_cast<Uint8>(20 * i), static_cast<Uint8>(255 - 20 * i), 100, 255));
    }
    IMG_SavePNG(map, (enginetest::scratchDir() + "digits.png").c_str());
    SDL_FreeSurface(map);
    ui::TextAtlas* n = ui::TextAtlas::create("/12", "digits.png", 22, 28, ".");
    n->setAnchorPoint(Vec2::ANCHOR_BOTTOM_LEFT);
    n->setPosition({100, 100});
    n->setScale(4.0f);  // big enough to sample at half resolution
    scene->addChild(n);
    et::step(0.025f);
    EXPECT_EQ(n->getContentSize(), Size(66, 28));
    auto cellColour = [](int i) { return std::array<int, 3>{20 * i, 255 - 20 * i, 100}; };
    const int cells[3] = {1, 3, 4};  // '/', '1', '2'
    for (int k = 0; k < 3; ++k) {
        auto c = cellColour(cells[k]);
        EXPECT_TRUE(near(et::pixelAt({100 + 4 * (22 * k + 11.0f), 100 + 4 * 14.0f}), c[0], c[1], c[2])) << k;
    }
    n->setString(".7");
    et::step(0.025f);
    auto plus = cellColour(0), seven = cellColour(9);
    EXPECT_TRUE(near(et::pixelAt({100 + 4 * 11.0f, 156}), plus[0], plus[1], plus[2]));
    EXPECT_TRUE(near(et::pixelAt({100 + 4 * 33.0f, 156}), seven[0], seven[1], seven[2]));
    EXPECT_EQ(n->getContentSize(), Size(44, 28));
    EXPECT_EQ(Label::createWithCharMap("digits.png", 0, 28, '.'), nullptr);
}

TEST_F(RenderTest, AtlasFramesAndFlipsDrawTheRightPixels) {
    scene->addChild(LayerColor::create({0, 0, 0, 255}));
    // One frame, red on its left half and blue on its right.
    SDL_Surface* sheet = SDL_CreateRGBSurfaceWithFormat(0, 64, 32, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_FillRect(sheet, nullptr, SDL_MapRGBA(sheet->format, 0, 255, 0, 255));
    SDL_Rect l{32, 0, 16, 32}, r{48, 0, 16, 32};
    SDL_FillRect(sheet, &l, SDL_MapRGBA(sheet->format, 255, 0, 0, 255));
    SDL_FillRect(sheet, &r, SDL_MapRGBA(sheet->format, 0, 0, 255, 255));
    IMG_SavePNG(sheet, (enginetest::scratchDir() + "sheet.png").c_str());
    SDL_FreeSurface(sheet);
    FileUtils::getInstance()->writeStringToFile(
        "<atlas image=\"sheet.png\"><frame name=\"half.png\" x=\"32\" y=\"0\" w=\"32\" h=\"32\"/></atlas>",
        enginetest::scratchDir() + "sheet.plist");
    ASSERT_TRUE(SpriteFrameCache::getInstance()->addSpriteFramesWithFile("sheet.plist"));
    Sprite* a = Sprite::create("half.png");  // no such file: the frame is used
    Sprite* b = Sprite::createWithSpriteFrameName("half.png");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    for (Sprite* s : {a, b}) {
        s->setScale(8.0f);
        scene->addChild(s);
    }
    a->setPosition({500, 500});
    b->setPosition({1300, 500});
    b->setFlippedX(true);
    et::step(0.025f);
    EXPECT_TRUE(near(et::pixelAt({500 - 64, 500}), 255, 0, 0));
    EXPECT_TRUE(near(et::pixelAt({500 + 64, 500}), 0, 0, 255));
    EXPECT_TRUE(near(et::pixelAt({1300 - 64, 500}), 0, 0, 255));
    EXPECT_TRUE(near(et::pixelAt({1300 + 64, 500}), 255, 0, 0));
    // Rotated half a turn it reads the other way round too (drawn as geometry, not a blit).
    a->setRotation(180);
    et::step(0.025f);
    EXPECT_TRUE(near(et::pixelAt({500 - 64, 500}), 0, 0, 255));
    enginetest::LogCapture log;
    EXPECT_EQ(Sprite::create("nowhere.png"), nullptr);
    EXPECT_TRUE(log.contains("picture not found: \"nowhere.png\""));
}

// A WAV of one second of a quiet tone, for the audio half of the background test.
std::string writeTone() {
    const int rate = 8000, samples = rate;
    std::vector<Sint16> pcm(samples);
    for (int i = 0; i < samples; ++i)
        pcm[i] = static_cast<Sint16>((i / 20 % 2) ? 2000 : -2000);
    std::string path = enginetest::scratchDir() + "tone.wav";
    SDL_RWops* f = SDL_RWFromFile(path.c_str(), "wb");
    auto u32 = [&](Uint32 v) { SDL_WriteLE32(f, v); };
    auto u16 = [&](Uint16 v) { SDL_WriteLE16(f, v); };
    SDL_RWwrite(f, "RIFF", 1, 4);
    u32(36 + samples * 2);
    SDL_RWwrite(f, "WAVEfmt ", 1, 8);
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    SDL_RWwrite(f, "data", 1, 4);
    u32(samples * 2);
    SDL_RWwrite(f, pcm.data(), 2, samples);
    SDL_RWclose(f);
    return path;
}

class TestApp : public Application {
public:
    bool applicationDidFinishLaunching() override { return true; }
};

TEST_F(RenderTest, BackgroundStopsTheFrameLoopAndPausesAudio) {
    TestApp app;
    int id = AudioEngine::play2d(writeTone(), true, 0.1f);
    ASSERT_NE(id, AudioEngine::INVALID_AUDIO_ID);  // the dummy driver plays
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_MINIMIZED;
    app.handleEvent(e);
    EXPECT_TRUE(app.isInBackground());
    EXPECT_FALSE(Director::getInstance()->isAnimating());
    EXPECT_EQ(AudioEngine::getState(id), AudioEngine::AudioState::PAUSED);
    e.window.event = SDL_WINDOWEVENT_RESTORED;
    app.handleEvent(e);
    EXPECT_FALSE(app.isInBackground());
    EXPECT_TRUE(Director::getInstance()->isAnimating());
    EXPECT_EQ(AudioEngine::getState(id), AudioEngine::AudioState::PLAYING);
    AudioEngine::end();
    e.type = SDL_QUIT;
    app.handleEvent(e);
    EXPECT_TRUE(Director::getInstance()->isEnding());
}

TEST_F(RenderTest, DesignSizeAndVisibleAreaFollowTheExactFitPolicy) {
    Director* d = Director::getInstance();
    EXPECT_EQ(d->getWinSize(), Size(1920, 1080));
    EXPECT_EQ(d->getVisibleSize(), Size(1920, 1080));
    EXPECT_EQ(d->getVisibleOrigin(), Vec2::ZERO);
    RenderView* v = d->getOpenGLView();
    EXPECT_TRUE(v->isHeadless());
    EXPECT_FLOAT_EQ(v->getScaleX(), 0.5f);
    EXPECT_FLOAT_EQ(v->getScaleY(), 0.5f);
    EXPECT_EQ(d->getAnimationInterval(), 0.025);
    // A view of another shape stretches the design area to fill it.
    ASSERT_TRUE(et::setUpHeadless(800, 800));
    v = d->getOpenGLView();
    EXPECT_TRUE(v->convertFrameToDesign(400, 400).fuzzyEquals(Vec2(960, 540), 1e-3f));
    EXPECT_TRUE(v->convertFrameToDesign(0, 0).fuzzyEquals(Vec2(0, 1080), 1e-3f));
}

}  // namespace
