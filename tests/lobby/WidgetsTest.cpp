// The shared screen pieces: display-width text helpers, the back key of the screen base, the popup
// dialog and the standard message boxes, and the waiting overlay, through the engine's harness.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "WidgetTestSupport.h"
#include "engine/sprite/Sprite.h"
#include "engine/text/Label.h"
#include "engine/ui/Layout.h"
#include "engine/ui/Widgets.h"
#include "lobby/LayerExit.h"
#include "lobby/PopupLayer.h"
#include "lobby/StringControl.h"
#include "lobby/WaitAction.h"

namespace et = engine::testing;
using TouchType = engine::ui::Widget::TouchEventType;

namespace {

// ---------------------------------------------------------------- CStringControl

std::string Switch(const std::u16string& text, bool bShorten) {
    char out[CStringControl::SWITCH_BUFFER_SIZE];
    std::memset(out, 'x', sizeof(out));
    EXPECT_EQ(CStringControl::SwitchTCharTochar(text.c_str(), out, bShorten), 1);
    return std::string(out, strnlen(out, sizeof(out)));
}

TEST(StringControlTest, ShortensNamesWiderThanTwelveColumns) {
    struct Case {
        std::u16string text;
        bool bShorten;
        std::string expected;
    };
    const Case cases[] = {
        {u"张三李四王五", true, "张三李四王五"},             // 12 columns: whole
        {u"张三李四王五赵", true, "张三李四王...", },         // 14: five characters and "..."
        {u"abcdefghijkl", true, "abcdefghijkl"},             // 12 letters: whole
        {u"abcdefghijklm", true, "abcdefghij..."},           // 13: ten letters and "..."
        {u"abcdefghijklm", false, "abcdefghijklm"},          // not shortened
        {u"ab张三李四王五", true, "ab张三李四..."},          // 14: the fifth character passes 10
        {u"abcdefghi张三", true, "abcdefghi..."},            // 13: the character at 9 passes 10
        {u"", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Switch(c.text, false));
        EXPECT_EQ(Switch(c.text, c.bShorten), c.expected);
    }
}

TEST(StringControlTest, ALongTextFillsTheBufferWithoutSplittingACharacter) {
    std::u16string text(60, u'中');  // 180 bytes of UTF-8
    std::string whole = Switch(text, false);
    EXPECT_EQ(whole.size(), 93u);  // 31 characters: the 32nd would take the terminator's byte
    EXPECT_EQ(Switch(text, true), "中中中中中...");
    char out[CStringControl::SWITCH_BUFFER_SIZE];
    EXPECT_EQ(CStringControl::SwitchTCharTochar(nullptr, out, true), 1);
    EXPECT_STREQ(out, "");
}

TEST(StringControlTest, SubTextKeepsAWideCharacterOnlyWhenBothColumnsFit) {
    struct Case {
        const char* text;
        int nColumns;
        std::string copied;
    };
    const Case cases[] = {
        {"ab中文", 3, "ab"},      // 中 at the edge takes two columns: it does not fit in one
        {"ab中文", 4, "ab中"},
        {"ab中文", 6, "ab中文"},
        {"ab中文", 60, "ab中文"},
        {"abc", 0, ""},
        {"é", 1, ""},            // a two-byte character is two columns wide as well
        {"\xE4\xB8", 2, "\xE4\xB8"},  // cut short by the terminator: never read past it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + std::to_string(c.nColumns));
        char out[32];
        int nLength = sizeof(out);
        const char* pNext = CStringControl::getSubCharByCount(c.text, out, nLength, c.nColumns);
        EXPECT_EQ(std::string(out), c.copied);
        EXPECT_EQ(nLength, static_cast<int>(c.copied.size()));
        EXPECT_EQ(pNext, c.text + c.copied.size());
    }
}

TEST(StringControlTest, SubTextIntoATooSmallBufferCopiesNothingAndTellsTheSize) {
    char out[8] = "keep";
    int nLength = 4;  // "ab中" needs five bytes and its terminator
    EXPECT_EQ(CStringControl::getSubCharByCount("ab中文", out, nLength, 4), nullptr);
    EXPECT_EQ(nLength, 6);
    EXPECT_STREQ(out, "keep");
    nLength = 6;
    EXPECT_NE(CStringControl::getSubCharByCount("ab中文", out, nLength, 4), nullptr);
    EXPECT_STREQ(out, "ab中");

    nLength = sizeof(out);
    EXPECT_EQ(CStringControl::getSubCharByCount(nullptr, out, nLength, 4), nullptr);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(nLength, 0);
}

TEST(StringControlTest, LeadByteTable) {
    const std::pair<int, int> ranges[] = {{0x00, 1}, {0x7F, 1}, {0x80, 1}, {0xBF, 1}, {0xC0, 2}, {0xDF, 2},
                                          {0xE0, 3}, {0xEF, 3}, {0xF0, 4}, {0xF7, 4}, {0xF8, 5}, {0xFB, 5},
                                          {0xFC, 6}, {0xFD, 6}, {0xFE, 1}, {0xFF, 1}};
    for (auto [lead, length] : ranges)
        EXPECT_EQ(CStringControl::kUtf8LeadLength[static_cast<std::size_t>(lead)], length) << lead;
    EXPECT_EQ(CStringControl::DisplayWidth("a中\xFE"), 4);
}

// ---------------------------------------------------------------- LayerExit

class CountingScreen : public LayerExit {
public:
    static CountingScreen* create() { return autoreleaseCreated(new CountingScreen()); }
    void onLayerExit() override { ++nExits; }
    int nExits = 0;
};

class ScreenBaseTest : public widgettest::ScreenTest {};

TEST_F(ScreenBaseTest, TheBackKeyReleaseCallsOnLayerExitAndOtherKeysDoNothing) {
    CountingScreen* pScreen = CountingScreen::create();
    scene->addChild(pScreen);
    et::sendKey(engine::KeyCode::KEY_BACK, true);
    EXPECT_EQ(pScreen->nExits, 0);  // on release, not on press
    et::sendKey(engine::KeyCode::KEY_BACK, false);
    EXPECT_EQ(pScreen->nExits, 1);
    for (auto code : {engine::KeyCode::KEY_BACKSPACE, engine::KeyCode::KEY_RETURN, engine::KeyCode::KEY_MENU,
                      engine::KeyCode::KEY_A}) {
        et::sendKey(code, true);
        et::sendKey(code, false);
    }
    EXPECT_EQ(pScreen->nExits, 1);
    et::sendBackKey();
    EXPECT_EQ(pScreen->nExits, 2);
    pScreen->onUpdateView();  // the base refresh hook is harmless
    EXPECT_EQ(pScreen->getChildrenCount(), 0u);
}

TEST_F(ScreenBaseTest, AScreenOutsideTheRunningSceneHearsNoBackKey) {
    engine::RefPtr<CountingScreen> pScreen(CountingScreen::create());
    et::sendBackKey();
    EXPECT_EQ(pScreen->nExits, 0);
}

// ---------------------------------------------------------------- PopupLayer and CMessageBox

class PopupTest : public widgettest::ScreenTest {
protected:
    void TearDown() override {
        widgettest::ScreenTest::TearDown();
        EXPECT_EQ(PopupLayer::popLayer, nullptr);  // every dialog went with the scene
    }
    std::vector<engine::Node*> Buttons(PopupLayer* pPopup) { return pPopup->getMenuButton()->getChildren(); }
    std::vector<int> pressedTags;
};

TEST_F(PopupTest, TwoButtonBoxLaysOutConfirmRightOfCancel) {
    PopupLayer* pPopup = CMessageBox::getInstance()->PopMsg(
        scene, "提示", "确定要退出游戏吗？",
        [this](engine::Node* pButton, TouchType) { pressedTags.push_back(pButton->getTag()); }, 2, 1);
    ASSERT_NE(pPopup, nullptr);
    et::step(0.025f);
    EXPECT_EQ(PopupLayer::popLayer, pPopup);
    EXPECT_EQ(pPopup->getParent(), scene);
    EXPECT_EQ(pPopup->getLocalZOrder(), CMessageBox::kTwoButtonDepth);
    EXPECT_EQ(pPopup->getPosition(), engine::Vec2::ZERO);

    // The background (900 x 560) is centred; the two 260-wide buttons sit side by side a third of
    // its height below the centre, plus 20, the first one added (confirm) on the right.
    ASSERT_NE(pPopup->getSprBackGround(), nullptr);
    const engine::Size bg = pPopup->getSprBackGround()->getContentSize();
    EXPECT_EQ(pPopup->getSprBackGround()->getPosition(), engine::Vec2(960, 540));
    auto buttons = Buttons(pPopup);
    ASSERT_EQ(buttons.size(), 2u);
    const float b = buttons[0]->getContentSize().width;
    const float y = std::trunc(540 - bg.height / 3 + 20);
    EXPECT_EQ(buttons[0]->getTag(), 2);
    EXPECT_EQ(buttons[0]->getPosition(), engine::Vec2(960 + b - b / 2, y));
    EXPECT_EQ(buttons[1]->getTag(), 1);
    EXPECT_EQ(buttons[1]->getPosition(), engine::Vec2(960 + b - 1.5f * b, y));
    EXPECT_GT(buttons[0]->getPositionX(), buttons[1]->getPositionX());
    EXPECT_LT(buttons[1]->getWorldBoundingBox().getMaxX(), buttons[0]->getWorldBoundingBox().getMinX() + 1);

    engine::Label* pTitle = pPopup->getLabelTitle();
    ASSERT_NE(pTitle, nullptr);
    EXPECT_EQ(pTitle->getString(), "提示");
    EXPECT_EQ(pTitle->getSystemFontSize(), CMessageBox::kTitleSize);
    EXPECT_EQ(pTitle->getPosition(), engine::Vec2(960, 540 + bg.height / 2 - 45));
    EXPECT_EQ(pTitle->getTextColor(), engine::Color4B(250, 250, 250, 255));
    engine::Label* pText = pPopup->getLabelContentText();
    ASSERT_NE(pText, nullptr);
    EXPECT_EQ(pText->getDimensions(), engine::Size(bg.width - 100, 150));
    EXPECT_EQ(pText->getPosition(), engine::Vec2(960, 540));
    EXPECT_EQ(pText->getHorizontalAlignment(), engine::TextHAlignment::CENTER);
    EXPECT_FALSE(widgettest::ScreenTest::Shot("popup_two_buttons").empty());

    et::tap(buttons[0]);
    EXPECT_EQ(pressedTags, std::vector<int>{2});
    et::step(0.025f);
    EXPECT_EQ(PopupLayer::popLayer, nullptr);
    EXPECT_EQ(scene->getChildrenCount(), 0u);
}

// A message box dims the screen around it and lets nothing behind it show through itself: over a
// white screen and over a black one its own picture looks the same, and what is beside it is darker
// than it was but still there.
TEST_F(PopupTest, AMessageBoxDimsTheScreenAroundItAndHidesWhatIsBehindIt) {
    auto* pBehind = engine::ui::Layout::create();
    pBehind->setContentSize(engine::Size(1920, 1080));
    pBehind->setBackGroundColorType(engine::ui::Layout::BackGroundColorType::SOLID);
    scene->addChild(pBehind);
    CMessageBox::getInstance()->PopMsg(scene, "提示", "", nullptr, 1);
    et::step(0.025f);
    const engine::Vec2 inBox(960 - 300, 540 + 60);  // on the box's own picture, away from its words
    const engine::Vec2 beside(100, 100);
    std::vector<engine::Color4B> box, around;
    for (const engine::Color3B& colour : {engine::Color3B(255, 255, 255), engine::Color3B(0, 0, 0)}) {
        pBehind->setBackGroundColor(colour);
        et::step(0.0f);
        box.push_back(et::pixelAt(inBox));
        around.push_back(et::pixelAt(beside));
    }
    EXPECT_LE(std::abs(box[0].r - box[1].r) + std::abs(box[0].g - box[1].g) + std::abs(box[0].b - box[1].b), 3)
        << "nothing behind shows through";
    EXPECT_LT(around[0].r, 140) << "dimmed";
    EXPECT_GT(around[0].r, 40) << "still there";
    EXPECT_LT(around[1].r, 5);
}

TEST_F(PopupTest, OneButtonBoxAtDepth98CallsBackWithItsTag) {
    PopupLayer* pPopup = CMessageBox::getInstance()->PopMsg(
        scene, "提示", "房卡不足，无法创建房间",
        [this](engine::Node* pButton, TouchType) { pressedTags.push_back(pButton->getTag()); }, 7);
    et::step(0.025f);
    EXPECT_EQ(pPopup->getLocalZOrder(), CMessageBox::kOneButtonDepth);
    auto buttons = Buttons(pPopup);
    ASSERT_EQ(buttons.size(), 1u);
    EXPECT_EQ(buttons[0]->getPositionX(), 960);
    EXPECT_EQ(static_cast<engine::ui::Button*>(buttons[0])->getNormalFile(), CMessageBox::kConfirmNormal);
    EXPECT_FALSE(widgettest::ScreenTest::Shot("popup_one_button").empty());
    et::tap(buttons[0]);
    EXPECT_EQ(pressedTags, std::vector<int>{7});
    EXPECT_EQ(PopupLayer::popLayer, nullptr);
}

TEST_F(PopupTest, SwallowsEveryTouchUntilAButtonCloses) {
    int nBehind = 0;
    engine::ui::Button* pBehind = engine::ui::Button::create("common/button/btn_blue_normal.png");
    pBehind->setTouchEnabled(true);
    pBehind->setPosition(engine::Vec2(300, 200));  // outside the dialog's background, too
    pBehind->addClickEventListener([&](engine::Ref*) { ++nBehind; });
    scene->addChild(pBehind);
    engine::ui::Button* pUnder = engine::ui::Button::create("common/button/btn_blue_normal.png");
    pUnder->setTouchEnabled(true);
    pUnder->setPosition(engine::Vec2(960, 540));  // right under the dialog's text
    pUnder->addClickEventListener([&](engine::Ref*) { ++nBehind; });
    scene->addChild(pUnder);

    PopupLayer* pPopup = CMessageBox::getInstance()->PopMsg(scene, "提示", "text", {}, 1);
    et::step(0.025f);
    et::tap(pBehind);
    et::tap(pUnder);
    et::tap(engine::Vec2(5, 5));
    EXPECT_EQ(nBehind, 0);
    EXPECT_EQ(PopupLayer::popLayer, pPopup);

    // No callback: the button only removes the dialog; then the screen answers again.
    et::tap(Buttons(pPopup)[0]);
    EXPECT_EQ(PopupLayer::popLayer, nullptr);
    et::tap(pBehind);
    et::tap(pUnder);
    EXPECT_EQ(nBehind, 2);
}

TEST_F(PopupTest, ASecondDialogKeepsTheFirstMarkedWhenItCloses) {
    PopupLayer* pFirst = CMessageBox::getInstance()->PopMsg(scene, "一", "first", {}, 1);
    PopupLayer* pSecond = CMessageBox::getInstance()->PopMsg(scene, "二", "second", {}, 1, 2);
    et::step(0.025f);
    EXPECT_EQ(PopupLayer::popLayer, pSecond);
    et::tap(Buttons(pSecond)[1]);  // the second is on top (depth 99) and takes the tap
    EXPECT_EQ(PopupLayer::popLayer, pFirst);
    et::tap(Buttons(pFirst)[0]);
    EXPECT_EQ(PopupLayer::popLayer, nullptr);
}

TEST_F(PopupTest, ADialogWithItsOwnSizeStretchesTheNineSliceBackground) {
    PopupLayer* pPopup = PopupLayer::create("msgbox_bg.png");
    pPopup->setS9BackGround(engine::Scale9Sprite::create("common/frame/dialog_bg.png", engine::Rect(60, 60, 40, 40)));
    pPopup->setContentSize(engine::Size(1200, 600));
    pPopup->setContentText("长一些的对话框", 40, 80, 120);
    pPopup->addButton("confirm_normal.png", "confirm_hover.png", 5);
    scene->addChild(pPopup);
    et::step(0.025f);
    EXPECT_EQ(pPopup->getS9BackGround()->getPreferredSize(), engine::Size(1200, 600));
    EXPECT_EQ(pPopup->getS9BackGround()->getPosition(), engine::Vec2(960, 540));
    EXPECT_EQ(pPopup->getLabelContentText()->getDimensions(), engine::Size(1040, 150));
    EXPECT_EQ(pPopup->getContentPaddingTop(), 120);
    EXPECT_EQ(Buttons(pPopup)[0]->getPositionY(), std::trunc(540 - 600 / 3.0f + 20));
}

// ---------------------------------------------------------------- WaitAction

class WaitActionTest : public widgettest::ScreenTest {
protected:
    void TearDown() override {
        widgettest::ScreenTest::TearDown();
        EXPECT_EQ(WaitAction::m_waitAction, nullptr);
    }
    std::size_t Overlays() {
        std::size_t n = 0;
        for (engine::Node* pChild : scene->getChildren())
            n += dynamic_cast<WaitAction*>(pChild) != nullptr ? 1 : 0;
        return n;
    }
};

TEST_F(WaitActionTest, ShowingTwiceAddsOneOverlayAndHidingRemovesIt) {
    WaitAction::ShowWaitAction(scene, false);  // none shown: nothing happens
    EXPECT_EQ(scene->getChildrenCount(), 0u);

    WaitAction::ShowWaitAction(scene, true);
    WaitAction::ShowWaitAction(scene, true);
    et::step(0.025f);
    EXPECT_EQ(Overlays(), 1u);
    WaitAction* pOverlay = WaitAction::m_waitAction;
    ASSERT_NE(pOverlay, nullptr);
    EXPECT_EQ(pOverlay->getLocalZOrder(), WaitAction::kDepth);
    EXPECT_EQ(pOverlay->getContentSize(), engine::Size(1136, 640));
    EXPECT_EQ(pOverlay->getAnchorPoint(), engine::Vec2::ANCHOR_MIDDLE);

    WaitAction::ShowWaitAction(scene, false);
    EXPECT_EQ(WaitAction::m_waitAction, nullptr);
    et::step(0.025f);
    EXPECT_EQ(Overlays(), 0u);
    WaitAction::ShowWaitAction(scene, false);

    WaitAction::ShowWaitAction(scene, true);  // a later wait shows a fresh overlay
    et::step(0.025f);
    EXPECT_EQ(Overlays(), 1u);
}

TEST_F(WaitActionTest, TheSpinnerTurnsOncePerSixTenthsAndTouchesAreSwallowed) {
    int nTaps = 0;
    engine::ui::Button* pButton = engine::ui::Button::create("common/button/btn_green_normal.png");
    pButton->setTouchEnabled(true);
    pButton->setPosition(engine::Vec2(200, 900));
    pButton->addClickEventListener([&](engine::Ref*) { ++nTaps; });
    scene->addChild(pButton);

    WaitAction::ShowWaitAction(scene, true);
    et::step(0.0f);
    engine::Node* pSpinner = nullptr;
    engine::Node* pPlate = nullptr;
    for (engine::Node* pChild : WaitAction::m_waitAction->getChildren()) {
        auto* pSprite = dynamic_cast<engine::Sprite*>(pChild);
        if (pSprite == nullptr) continue;
        (pSprite->getNumberOfRunningActions() > 0 ? pSpinner : pPlate) = pChild;
    }
    ASSERT_NE(pSpinner, nullptr);
    ASSERT_NE(pPlate, nullptr);
    EXPECT_EQ(pSpinner->getPosition(), engine::Vec2(960, 540));
    EXPECT_EQ(pPlate->getPosition(), engine::Vec2(960, 530));
    et::stepFor(0.3f, 0.025f);
    EXPECT_NEAR(std::fmod(pSpinner->getRotation(), 360.0f), 180.0f, 1.0f);
    et::stepFor(0.6f, 0.025f);
    EXPECT_NEAR(std::fmod(pSpinner->getRotation(), 360.0f), 180.0f, 1.0f);  // still turning
    EXPECT_FALSE(widgettest::ScreenTest::Shot("wait_action").empty());

    et::tap(pButton);
    EXPECT_EQ(nTaps, 0);
    WaitAction::ShowWaitAction(scene, false);
    et::tap(pButton);
    EXPECT_EQ(nTaps, 1);
}

TEST_F(WaitActionTest, AnOverlayThatLeavesWithItsScreenIsForgotten) {
    engine::Node* pScreen = engine::Node::create();
    scene->addChild(pScreen);
    WaitAction::ShowWaitAction(pScreen, true);
    et::step(0.025f);
    ASSERT_NE(WaitAction::m_waitAction, nullptr);
    scene->removeChild(pScreen);
    et::step(0.025f);
    EXPECT_EQ(WaitAction::m_waitAction, nullptr);
    WaitAction::ShowWaitAction(scene, true);
    EXPECT_NE(WaitAction::m_waitAction, nullptr);
}

}  // namespace
