// The demo scene, stepped by hand: its screenshot shows the table, and its button flips to the
// second scene.
#include "EngineTestSupport.h"
#include "engine/Transition.h"
#include "tools/enginedemo/DemoScene.h"

using namespace engine;
namespace et = engine::testing;
using enginetest::near;

namespace {

class DemoTest : public enginetest::EngineTest {};

Color4B pixelOf(SDL_Surface* shot, const Vec2& design) {
    int x = static_cast<int>(design.x * shot->w / 1920),
        y = static_cast<int>((1080 - design.y) * shot->h / 1080);
    Uint32 p = static_cast<Uint32*>(shot->pixels)[y * (shot->pitch / 4) + x];
    Uint8 r, g, b;
    SDL_GetRGB(p, shot->format, &r, &g, &b);
    return {r, g, b, 255};
}

TEST_F(DemoTest, ScreenshotShowsTheTableAndTheButtonFlipsToTheNextScene) {
    Director::getInstance()->replaceScene(enginedemo::createTableScene());
    et::step(0.025f, 40);
    ASSERT_EQ(Director::getInstance()->getRunningScene()->getName(), "DemoTable");
    const std::string path = enginetest::scratchDir() + "demo.png";
    ASSERT_TRUE(et::screenshot(path));
    SDL_Surface* raw = IMG_Load(path.c_str());
    ASSERT_NE(raw, nullptr);
    SDL_Surface* shot = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(raw);
    EXPECT_TRUE(near(pixelOf(shot, {20, 20}), 18, 92, 60));  // the table cloth
    // The nine-slice frame's gold edge, well away from its corners, is as thin as the cap.
    Node* frame = et::findByName("Panel_table");
    ASSERT_NE(frame, nullptr);
    Rect box = frame->getWorldBoundingBox();
    EXPECT_FALSE(near(pixelOf(shot, {box.getMinX() + 4, box.getMidY()}), 30, 70, 50, 20));
    EXPECT_TRUE(near(pixelOf(shot, {box.getMinX() + 60, box.getMidY()}), 30, 70, 50, 30));
    // The title is drawn: some of its pixels are bright yellow, on the table's green.
    Node* title = et::findByName("Text_title");
    ASSERT_NE(title, nullptr);
    Rect t = title->getWorldBoundingBox();
    int bright = 0;
    for (float x = t.getMinX(); x < t.getMaxX(); x += 3) {
        for (float y = t.getMinY(); y < t.getMaxY(); y += 3) {
            Color4B c = pixelOf(shot, {x, y});
            if (c.r > 200 && c.g > 180) ++bright;
        }
    }
    EXPECT_GT(bright, 50);
    SDL_FreeSurface(shot);

    Node* start = et::findByName("Button_start");
    ASSERT_NE(start, nullptr);
    et::tap(start);
    et::step(0.025f);
    EXPECT_NE(dynamic_cast<TransitionScene*>(Director::getInstance()->getRunningScene()), nullptr);
    et::stepFor(0.55f, 0.025f);
    EXPECT_EQ(Director::getInstance()->getRunningScene()->getName(), "DemoSecond");
    EXPECT_TRUE(near(et::pixelAt({20, 20}), 70, 30, 90));
    EXPECT_NE(et::dumpTree().find("Label \"Text_done\""), std::string::npos);
}

}  // namespace
