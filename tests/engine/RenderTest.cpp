// What reaches the screen: screenshots, nine-slice, transitions, text and number labels, atlas
// frames and flips, and the application's background/foreground handling.
#include <array>
#include <vector>

#include "EngineTestSupport.h"
#include "engine/Application.h"
#include "engine/RenderView.h"
#include "engine/Transition.h"
#include "engine/base/EventDispatcher.h"
#include "engine/base/Scheduler.h"
#include "engine/renderer/Texture.h"
#include "engine/services/AudioEngine.h"
#include "engine/services/FileUtils.h"
#include "engine/sprite/Sprite.h"
#include "engine/sprite/SpriteFrameCache.h"
#include "engine/text/Label.h"
#include "engine/ui/LayoutLoader.h"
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

// The pictures only a screen that went used are freed once it has gone (through a transition as
// well), and the new screen's stay; a picture asked for again loads again.
TEST_F(RenderTest, ThePicturesOfAScreenThatWentAreFreed) {
    TextureCache* pCache = TextureCache::getInstance();
    scene->addChild(Sprite::create(writePicture("old.png", 300, 200, {255, 0, 0, 255})));
    et::step(0.025f);
    ASSERT_NE(pCache->getTextureForKey("old.png"), nullptr);
    for (bool bTransition : {false, true}) {
        SCOPED_TRACE(bTransition);
        Scene* next = Scene::create();
        next->addChild(Sprite::create(writePicture("new.png", 100, 100, {0, 255, 0, 255})));
        const std::size_t nBefore = pCache->getCachedBytes();
        if (bTransition)
            Director::getInstance()->replaceScene(TransitionShrinkGrow::create(0.25f, next));
        else
            Director::getInstance()->replaceScene(next);
        et::step(0.025f);
        if (bTransition) {
            EXPECT_NE(pCache->getTextureForKey("old.png"), nullptr) << "still shown by the transition";
            et::stepFor(0.3f, 0.025f);
        }
        EXPECT_EQ(pCache->getTextureForKey("old.png"), nullptr);
        EXPECT_NE(pCache->getTextureForKey("new.png"), nullptr);
        EXPECT_LT(pCache->getCachedBytes(), nBefore + 100 * 100 * 4);
        // The next round's old screen is this one, with the old picture again.
        Sprite* pAgain = Sprite::create("old.png");
        ASSERT_NE(pAgain, nullptr);
        next->addChild(pAgain);
        for (Node* pChild : std::vector<Node*>(next->getChildren()))
            if (pChild != pAgain) pChild->removeFromParent();
        et::step(0.025f);
    }
}

TEST_F(RenderTest, ATransitionHoldsTouchesWithoutUndoingTheScreensOwnHold) {
    EventDispatcher* touches = Director::getInstance()->getEventDispatcher();
    auto addButton = [](Scene* s, int& clicks) {
        ui::Button* b = ui::Button::create(writePicture("hold.png", 200, 100, {200, 60, 60, 255}));
        b->setPosition({960, 540});
        b->addClickEventListener([&clicks](Ref*) { ++clicks; });
        s->addChild(b);
    };
    int first = 0, second = 0, third = 0;
    Scene* a = colourScene({0, 0, 0, 255});
    addButton(a, first);
    Director::getInstance()->replaceScene(TransitionFlipX::create(0.5f, a));
    et::step(0.025f);
    et::tap(Vec2(960, 540));  // held back while the scenes turn
    EXPECT_EQ(first, 0);
    et::stepFor(0.6f, 0.025f);
    ASSERT_EQ(Director::getInstance()->getRunningScene(), a);
    et::tap(Vec2(960, 540));
    EXPECT_EQ(first, 1);

    // A screen that blocks touches itself (a download in progress) stays blocked through a
    // transition that starts meanwhile.
    touches->setEnabled(false);
    Scene* b = colourScene({0, 0, 0, 255});
    addButton(b, second);
    Director::getInstance()->replaceScene(TransitionShrinkGrow::create(0.5f, b));
    et::stepFor(0.6f, 0.025f);
    ASSERT_EQ(Director::getInstance()->getRunningScene(), b);
    EXPECT_FALSE(touches->isEnabled());
    et::tap(Vec2(960, 540));
    EXPECT_EQ(second, 0);
    touches->setEnabled(true);
    et::tap(Vec2(960, 540));
    EXPECT_EQ(second, 1);

    // And a screen that lifts its hold during a transition is not blocked after it.
    touches->setEnabled(false);
    Scene* c = colourScene({0, 0, 0, 255});
    addButton(c, third);
    Director::getInstance()->replaceScene(TransitionFlipX::create(0.5f, c));
    et::stepFor(0.2f, 0.025f);
    touches->setEnabled(true);
    et::tap(Vec2(960, 540));
    EXPECT_EQ(third, 0);  // the transition still holds it
    et::stepFor(0.4f, 0.025f);
    ASSERT_EQ(Director::getInstance()->getRunningScene(), c);
    et::tap(Vec2(960, 540));
    EXPECT_EQ(third, 1);
}

TEST_F(RenderTest, AReplacementDuringATransitionTakesOverCleanly) {
    Scene* a = colourScene({255, 0, 0, 255});
    Scene* b = colourScene({0, 255, 0, 255});
    RefPtr<Scene> keepA(a), keepB(b);
    int aTicks = 0, bTicks = 0;
    a->schedule([&](float) { ++aTicks; }, 0.0f, "tick");
    b->schedule([&](float) { ++bTicks; }, 0.0f, "tick");
    Director::getInstance()->replaceScene(TransitionFlipX::create(0.5f, a));
    et::stepFor(0.2f, 0.025f);
    ASSERT_TRUE(a->isRunning());
    ASSERT_GT(aTicks, 0);
    // The screen moves on before the flip has finished.
    Director::getInstance()->replaceScene(b);
    et::step(0.025f);
    ASSERT_EQ(Director::getInstance()->getRunningScene(), b);
    EXPECT_TRUE(b->isRunning());
    EXPECT_FALSE(a->isRunning());
    const int aBefore = aTicks, bBefore = bTicks;
    et::stepFor(1.0f, 0.025f);
    EXPECT_EQ(aTicks, aBefore);  // the scene left behind is stopped
    EXPECT_GT(bTicks, bBefore + 30);
    EXPECT_EQ(Director::getInstance()->getRunningScene(), b);
    EXPECT_TRUE(near(et::pixelAt({960, 540}), 0, 255, 0));
    EXPECT_FALSE(Director::getInstance()->getEventDispatcher()->isHeldByTransition());

    // A second transition started during a first one goes on from the scene the first was
    // bringing in.
    Scene* c = colourScene({0, 0, 255, 255});
    Scene* d = colourScene({255, 255, 0, 255});
    RefPtr<Scene> keepC(c), keepD(d);
    Director::getInstance()->replaceScene(TransitionFlipX::create(0.5f, c));
    et::stepFor(0.2f, 0.025f);
    auto* second = TransitionShrinkGrow::create(0.5f, d);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->getOutScene(), c);
    Director::getInstance()->replaceScene(second);
    et::step(0.025f);
    EXPECT_FALSE(b->isRunning());
    EXPECT_TRUE(c->isRunning());  // shrinking away now
    EXPECT_TRUE(d->isRunning());
    et::stepFor(0.6f, 0.025f);
    ASSERT_EQ(Director::getInstance()->getRunningScene(), d);
    EXPECT_FALSE(c->isRunning());
    EXPECT_EQ(c->getScaleX(), 1.0f);  // left as it was before the transitions
    EXPECT_TRUE(near(et::pixelAt({960, 540}), 255, 255, 0));
    EXPECT_FALSE(Director::getInstance()->getEventDispatcher()->isHeldByTransition());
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
    // A character the map lacks ('-' comes before '.') takes no room: "/-12" is the minus and 12.
    n->setString("/-12");
    et::step(0.025f);
    EXPECT_EQ(n->getContentSize(), Size(66, 28));
    for (int k = 0; k < 3; ++k) {
        auto c = cellColour(cells[k]);
        EXPECT_TRUE(near(et::pixelAt({100 + 4 * (22 * k + 11.0f), 100 + 4 * 14.0f}), c[0], c[1], c[2])) << k;
    }
    EXPECT_EQ(Label::createWithCharMap("digits.png", 0, 28, '.'), nullptr);
}

TEST_F(RenderTest, BitmapFontLabelPlacesItsGlyphsByTheFontFile) {
    scene->addChild(LayerColor::create({0, 0, 0, 255}));
    // A page of four 16 x 32 cells: red '1', green '2', blue '中', and a glyph that claims more
    // of the page than there is (dropped, never read past the edge).
    SDL_Surface* page = SDL_CreateRGBSurfaceWithFormat(0, 64, 32, 32, SDL_PIXELFORMAT_ARGB8888);
    const Uint32 cells[4] = {
        SDL_MapRGBA(page->format, 255, 0, 0, 255), SDL_MapRGBA(page->format, 0, 255, 0, 255),
        SDL_MapRGBA(page->format, 0, 0, 255, 255), SDL_MapRGBA(page->format, 255, 255, 0, 255)};
    for (int i = 0; i < 4; ++i) {
        SDL_Rect cell{16 * i, 0, 16, 32};
        SDL_FillRect(page, &cell, cells[i]);
    }
    IMG_SavePNG(page, (enginetest::scratchDir() + "bmpage.png").c_str());
    SDL_FreeSurface(page);
    const std::string fnt =
        "info face=\"Test\" size=32\n"
        "common lineHeight=40 base=32 scaleW=64 scaleH=32 pages=1\n"
        "page id=0 file=\"bmpage.png\"\n"
        "chars count=4\n"
        "char id=49 x=0 y=0 width=16 height=32 xoffset=0 yoffset=4 xadvance=20 page=0\n"
        "char id=50 x=16 y=0 width=16 height=32 xoffset=2 yoffset=4 xadvance=20 page=0\n"
        "char id=20013 x=32 y=0 width=16 height=32 xoffset=0 yoffset=8 xadvance=18 page=0\n"
        "char id=88 x=48 y=0 width=32 height=32 xoffset=0 yoffset=0 xadvance=32 page=0\n"
        "kernings count=1\n"
        "kerning first=49 second=50 amount=-4\n";
    ASSERT_TRUE(FileUtils::getInstance()->writeStringToFile(fnt, enginetest::scratchDir() + "bmtest.fnt"));

    Label* l = Label::createWithBMFont("bmtest.fnt", "12");
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->getKind(), Label::Kind::BMFONT);
    l->setAnchorPoint(Vec2::ANCHOR_BOTTOM_LEFT);
    l->setPosition({100, 100});
    l->setScale(4.0f);
    scene->addChild(l);
    et::step(0.025f);
    // '1' at pen 0; the kerning pulls '2' 4 units left: pen 16, plus its x offset 2.
    EXPECT_EQ(l->getContentSize(), Size(36, 40));
    EXPECT_TRUE(near(et::pixelAt({100 + 4 * 8.0f, 100 + 4 * 20.0f}), 255, 0, 0));
    EXPECT_TRUE(near(et::pixelAt({100 + 4 * 17.0f, 100 + 4 * 20.0f}), 0, 0, 0));  // between the glyphs
    EXPECT_TRUE(near(et::pixelAt({100 + 4 * 19.5f, 100 + 4 * 20.0f}), 0, 255, 0));
    // y offsets count down from the line's top: the glyphs sit 4 units above the bottom.
    EXPECT_TRUE(near(et::pixelAt({100 + 4 * 8.0f, 100 + 4 * 2.0f}), 0, 0, 0));
    EXPECT_TRUE(near(et::pixelAt({100 + 4 * 8.0f, 100 + 4 * 6.0f}), 255, 0, 0));

    const unsigned int renders = l->getRenderCount();
    et::step(0.025f, 3);
    EXPECT_EQ(l->getRenderCount(), renders);  // laid out once until it changes

    // Characters the font lacks, the glyph outside its page and broken UTF-8 draw nothing and take
    // no room; the kerning still sees '1' before '2'.
    l->setString(
        "1X\xff"
        "2");
    EXPECT_EQ(l->getContentSize(), Size(36, 40));
    l->setString("中");
    EXPECT_EQ(l->getContentSize(), Size(18, 40));
    et::step(0.025f);
    EXPECT_TRUE(near(et::pixelAt({100 + 4 * 8.0f, 100 + 4 * 14.0f}), 0, 0, 255));
    // Lines stack by the line height; centred lines share the widest one's middle.
    l->setString("1\n12");
    l->setHorizontalAlignment(TextHAlignment::CENTER);
    EXPECT_EQ(l->getContentSize(), Size(36, 80));
    et::step(0.025f);
    EXPECT_TRUE(near(et::pixelAt({100 + 4 * 16.0f, 100 + 4 * 60.0f}), 255, 0, 0));  // '1' at 8..24
    EXPECT_TRUE(near(et::pixelAt({100 + 4 * 4.0f, 100 + 4 * 60.0f}), 0, 0, 0));

    // The widget kind, as a layout names it (the room-number places of the join dialog).
    Node* root = LayoutLoader::createNodeFromString(
        "<layout><Layout name=\"Panel\" width=\"400\" height=\"200\">"
        "<TextBMFont name=\"Text_digit\" fnt=\"bmtest.fnt\" text=\"21\" x=\"200\" y=\"100\"/>"
        "</Layout></layout>");
    ASSERT_NE(root, nullptr);
    auto* digit = dynamic_cast<ui::TextBMFont*>(root->getChildByName("Text_digit"));
    ASSERT_NE(digit, nullptr);
    EXPECT_EQ(digit->getString(), "21");
    EXPECT_EQ(digit->getContentSize(), Size(40, 40));
    EXPECT_NE(
        et::dumpTree(root).find("TextBMFont \"Text_digit\" visible=1 pos=(200,100) size=(40x40) text=\"21\""),
        std::string::npos);

    enginetest::LogCapture log;
    EXPECT_EQ(Label::createWithBMFont("missing.fnt", "1"), nullptr);
    EXPECT_TRUE(log.contains("bitmap font not found: \"missing.fnt\""));
    ASSERT_TRUE(
        FileUtils::getInstance()->writeStringToFile("common lineHeight=40\npage id=0 file=\"nopage.png\"\n"
                                                    "char id=49 x=0 y=0 width=1 height=1\n",
                                                    enginetest::scratchDir() + "nopage.fnt"));
    EXPECT_EQ(Label::createWithBMFont("nopage.fnt", "1"), nullptr);

    // The generated digit fonts: every glyph one advance wide, ':' included for a countdown.
    FileUtils::getInstance()->addSearchPath(TARNWICK_RES_DIR);
    for (const char* font : {"common/num/digits_white.fnt", "common/num/digits_yellow.fnt"}) {
        Label* digits = Label::createWithBMFont(font, "0:59");
        ASSERT_NE(digits, nullptr) << font;
        EXPECT_EQ(digits->getContentSize(), Size(160, 56)) << font;
    }
}

TEST_F(RenderTest, OpaquePicturesAreCopiedAndStillFadeAndTint) {
    scene->addChild(LayerColor::create({0, 0, 200, 255}));
    Sprite* solid = Sprite::create(writePicture("solid.png", 200, 200, {255, 0, 0, 255}));
    Sprite* glass = Sprite::create(writePicture("glass.png", 200, 200, {255, 0, 0, 128}));
    ASSERT_NE(solid, nullptr);
    ASSERT_NE(glass, nullptr);
    solid->setPosition({400, 400});
    glass->setPosition({1000, 400});
    scene->addChild(solid);
    scene->addChild(glass);
    EXPECT_TRUE(solid->getTexture()->isOpaque());
    EXPECT_FALSE(glass->getTexture()->isOpaque());
    auto blendOf = [](Sprite* s) {
        SDL_BlendMode mode;
        SDL_GetTextureBlendMode(s->getTexture()->getSDLTexture(), &mode);
        return mode;
    };
    et::step(0.025f);
    EXPECT_EQ(blendOf(solid), SDL_BLENDMODE_NONE);
    EXPECT_EQ(blendOf(glass), SDL_BLENDMODE_BLEND);
    EXPECT_TRUE(near(et::pixelAt({400, 400}), 255, 0, 0));
    EXPECT_TRUE(near(et::pixelAt({1000, 400}), 128, 0, 100, 16));  // the blue shows through
    // Faded, the opaque picture blends again; back at full opacity it is a plain copy once more.
    solid->setOpacity(128);
    solid->setColor({255, 255, 255});
    et::step(0.025f);
    EXPECT_EQ(blendOf(solid), SDL_BLENDMODE_BLEND);
    EXPECT_TRUE(near(et::pixelAt({400, 400}), 128, 0, 100, 16));
    solid->setOpacity(255);
    solid->setColor({0, 255, 0});  // a tint still applies without blending
    et::step(0.025f);
    EXPECT_EQ(blendOf(solid), SDL_BLENDMODE_NONE);
    EXPECT_TRUE(near(et::pixelAt({400, 400}), 0, 0, 0));
    solid->setColor({255, 255, 255});
    solid->setRotation(30);  // the turned path copies too
    et::step(0.025f);
    EXPECT_TRUE(near(et::pixelAt({400, 400}), 255, 0, 0));
    EXPECT_TRUE(near(et::pixelAt({400 + 110, 400 + 110}), 0, 0, 200));  // the corner left the rest alone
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

namespace {

// Records the frame times the loop hands out; a red square appears on the third frame, and the
// twelfth looks at the screen before and after a screenshot, then ends the loop.
class StepRecordingApp : public Application {
public:
    bool applicationDidFinishLaunching() override {
        Director::getInstance()->getScheduler()->scheduleUpdate(
            [this](float dt) {
                steps.push_back(dt);
                if (steps.size() == 3) {
                    Sprite* red = Sprite::create(writePicture("fixed-red.png", 200, 200, {255, 0, 0, 255}));
                    red->setPosition({400, 300});
                    Director::getInstance()->getRunningScene()->addChild(red);
                }
                if (steps.size() == 12) {
                    beforeShot = et::pixelAt({400, 300});
                    shot = Director::getInstance()->captureScreen(enginetest::scratchDir() + "fixed.png");
                    afterShot = et::pixelAt({400, 300});
                    Director::getInstance()->end();
                }
            },
            this, 0, false);
        return true;
    }
    std::vector<float> steps;
    Color4B beforeShot, afterShot;
    std::string shot;
};

TEST_F(RenderTest, AFixedStepLoopHandsOutTheIntervalAndDrawsOnlyForAScreenshot) {
    scene->addChild(LayerColor::create({0, 0, 200, 255}));
    et::step(0.025f);  // a drawn frame: all blue
    StepRecordingApp app;
    app.setFixedStep(true);
    char program[] = "engine_core_tests";
    char headless[] = "--headless";
    char* argv[] = {program, headless, nullptr};
    ASSERT_EQ(app.run(2, argv), 0);
    ASSERT_EQ(app.steps.size(), 12u);
    const float interval = static_cast<float>(Director::getInstance()->getAnimationInterval());
    for (float dt : app.steps)
        EXPECT_EQ(dt, interval);
    // Nobody watches the loop: its frames were not drawn, yet the screenshot shows the square.
    EXPECT_TRUE(near(app.beforeShot, 0, 0, 200));
    EXPECT_FALSE(app.shot.empty());
    EXPECT_TRUE(near(app.afterShot, 255, 0, 0));
    EXPECT_TRUE(Director::getInstance()->drawsFrames()) << "the next loop draws again";
}

}  // namespace
