#include "tools/enginedemo/DemoScene.h"

#include <SDL.h>

#include "engine/Director.h"
#include "engine/Scene.h"
#include "engine/Transition.h"
#include "engine/actions/Action.h"
#include "engine/renderer/Texture.h"
#include "engine/services/FileUtils.h"
#include "engine/sprite/Sprite.h"
#include "engine/sprite/SpriteFrameCache.h"
#include "engine/text/Label.h"
#include "engine/ui/Widgets.h"

using namespace engine;

namespace enginedemo {

namespace {

// A picture of the generated set, or a stand-in drawn here: a rounded-looking block with a frame.
Texture2D* picture(const std::string& name, int w, int h, SDL_Color fill, SDL_Color frame) {
    if (FileUtils::getInstance()->isFileExist(name)) {
        if (Texture2D* t = TextureCache::getInstance()->addImage(name)) return t;
    }
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, frame.r, frame.g, frame.b, frame.a));
    SDL_Rect inner{6, 6, w - 12, h - 12};
    SDL_FillRect(s, &inner, SDL_MapRGBA(s->format, fill.r, fill.g, fill.b, fill.a));
    Texture2D* t = Texture2D::createWithSurface(s);
    SDL_FreeSurface(s);
    if (t) t->autorelease();
    return t;
}

Scale9Sprite* panel(float w, float h) {
    Scale9Sprite* s = Scale9Sprite::create();
    Texture2D* t = picture("common/frame/panel_bg.png", 48, 48, {30, 70, 50, 235}, {230, 190, 90, 255});
    s->setTexture(t,
                  Rect(0, 0, static_cast<float>(t->getPixelsWide()), static_cast<float>(t->getPixelsHigh())));
    // Keep a 16-pixel frame (or a third of a small picture) whatever the size.
    const float cap = std::min(16.0f, t->getPixelsWide() / 3.0f);
    s->setCapInsets(Rect(cap, cap, t->getPixelsWide() - 2 * cap, t->getPixelsHigh() - 2 * cap));
    s->setPreferredSize({w, h});
    return s;
}

}  // namespace

void addResourcePaths(const std::string& resDir) {
    if (!resDir.empty() && FileUtils::getInstance()->isDirectoryExist(resDir)) {
        FileUtils::getInstance()->addSearchPath(resDir);
    }
}

Scene* createTableScene() {
    Scene* scene = Scene::create();
    scene->setName("DemoTable");
    LayerColor* bg = LayerColor::create({18, 92, 60, 255});
    bg->setName("Background");
    scene->addChild(bg, -10);

    Scale9Sprite* frame = panel(1500, 700);
    frame->setName("Panel_table");
    frame->setPosition({960, 560});
    scene->addChild(frame);

    // A hand of cards: the generated hand pictures when they exist.
    for (int i = 0; i < 10; ++i) {
        std::string name = "card/2/" + std::to_string(i + 1) + ".png";
        Texture2D* t = picture(name, 110, 160, {250, 245, 230, 255}, {150, 40, 30, 255});
        Sprite* card = Sprite::createWithTexture(t);
        card->setName("Card_" + std::to_string(i));
        card->setPosition({420.0f + i * 120.0f, 330});
        scene->addChild(card, 1);
    }

    Label* title = Label::createWithSystemFont("跑胡子 · 碰胡子 — 引擎演示", "Arial", 64);
    title->setName("Text_title");
    title->setTextColor({255, 230, 120, 255});
    title->setPosition({960, 980});
    scene->addChild(title, 2);

    Label* room = Label::createWithSystemFont("房间号 123456   第 3/9 局", "Arial", 40);
    room->setName("Text_room");
    room->setPosition({960, 820});
    scene->addChild(room, 2);

    // The throw hint: fade in, swing along a curve, wait, fade out, forever.
    Texture2D* handTex = picture("315/hand.png", 80, 80, {255, 210, 60, 255}, {120, 80, 0, 255});
    Sprite* hand = Sprite::createWithTexture(handTex);
    hand->setName("hand");
    hand->setPosition({1500, 420});
    hand->setOpacity(0);
    hand->runAction(RepeatForever::create(
        Sequence::create(FadeIn::create(0.5f),
                         EaseExponentialInOut::create(
                             BezierTo::create(1.0f, BezierConfig{{1480, 500}, {1490, 560}, {1550, 600}})),
                         DelayTime::create(0.5f), FadeOut::create(0.5f), MoveTo::create(0.0f, {1500, 420}))));
    scene->addChild(hand, 3);

    // A spinning waiting mark.
    Sprite* spinner = Sprite::createWithTexture(
        picture("sagefigure.png", 90, 90, {200, 220, 255, 255}, {40, 60, 120, 255}));
    spinner->setName("spinner");
    spinner->setPosition({300, 820});
    spinner->runAction(RepeatForever::create(RotateBy::create(0.6f, 360)));
    scene->addChild(spinner, 3);

    // The button that flips to the second scene.
    ui::Button* go = ui::Button::create();
    go->setName("Button_start");
    if (FileUtils::getInstance()->isFileExist("confirm_normal.png")) {
        go->loadTextures("confirm_normal.png", "confirm_hover.png");
    } else {
        go->setScale9Enabled(true);
        go->setContentSize({320, 110});
        go->setTitleText("开始");
        go->setTitleFontSize(48);
    }
    go->setPosition({960, 140});
    go->addClickEventListener([](Ref*) {
        Director::getInstance()->replaceScene(TransitionFlipX::create(0.5f, createSecondScene()));
    });
    scene->addChild(go, 4);
    // Without pictures the button draws only its title; give it a plate.
    if (!FileUtils::getInstance()->isFileExist("confirm_normal.png")) {
        Scale9Sprite* plate = panel(320, 110);
        plate->setPosition({960, 140});
        scene->addChild(plate, 3);
    }
    return scene;
}

Scene* createSecondScene() {
    Scene* scene = Scene::create();
    scene->setName("DemoSecond");
    scene->addChild(LayerColor::create({70, 30, 90, 255}), -10);
    Label* l = Label::createWithSystemFont("解散房间成功", "Arial", 72);
    l->setName("Text_done");
    l->setPosition({960, 540});
    scene->addChild(l);
    l->runAction(MoveBy::create(3.0f, {0, 100}));
    return scene;
}

}  // namespace enginedemo
