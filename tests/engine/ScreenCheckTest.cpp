// The harness's screen checklist on small screens built for each fault it must find (a widget off
// the screen, two texts on each other, a text too big for its box or its button) and for what it
// must let pass (a dialog over its DialogMask, things inside a scroll view); and the DialogMask
// itself: it covers the screen, dims it and takes the touches meant for what lies behind.
#include "EngineTestSupport.h"
#include "engine/testing/ScreenCheck.h"
#include "engine/ui/Layout.h"
#include "engine/ui/LayoutLoader.h"
#include "engine/ui/Widgets.h"

using namespace engine;
namespace et = engine::testing;
using enginetest::writePicture;

namespace {

class ScreenCheckTest : public enginetest::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        writePicture("btn.png", 200, 80, {200, 60, 20, 255});
    }
    // A layout file's tree under the scene.
    Node* Screen(const std::string& strBody) {
        const std::string strPath = enginetest::scratchDir() + "check.csb";
        FileUtils::getInstance()->writeStringToFile(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><layout><Layer name=\"Screen\">" + strBody + "</Layer></layout>", strPath);
        Node* pRoot = LayoutLoader::createNode("check.csb");
        EXPECT_NE(pRoot, nullptr);
        if (pRoot != nullptr) scene->addChild(pRoot);
        et::step(0.0f);
        return pRoot;
    }
    static std::vector<std::string> Kinds() {
        std::vector<std::string> kinds;
        for (const et::ScreenProblem& p : et::checkScreen()) kinds.push_back(p.what);
        return kinds;
    }
};

TEST_F(ScreenCheckTest, FindsWhatAPlayerWouldSeeWrong) {
    struct Case {
        const char* pszWhat;
        const char* pszBody;
        std::vector<std::string> problems;
    };
    const Case cases[] = {
        {"a clean screen", R"(<Button name="A" normal="btn.png" title="好" fontSize="30" x="300" y="300"/>
                              <Text name="T" text="说明" fontSize="30" x="300" y="500"/>)", {}},
        {"a button off the right edge", R"(<Button name="A" normal="btn.png" x="1880" y="300"/>)", {"outside"}},
        {"a text below the bottom", R"(<Text name="T" text="底下" fontSize="30" x="300" y="5"/>)", {"outside"}},
        {"digits and their unit on each other",
         R"(<Text name="N" text="300" fontSize="60" x="300" y="300"/><Text name="U" text="秒" fontSize="30" x="330" y="300"/>)",
         {"overlap"}},
        {"a text in a box too small for it",
         R"(<Text name="T" text="一段很长很长很长很长的说明文字" fontSize="30" width="200" height="40" x="300" y="300"/>)",
         {"text"}},
        {"a text in a box of no height", R"(<Text name="T" text="协议" fontSize="30" width="400" x="300" y="300"/>)", {"text"}},
        {"a button's text against its edge",
         R"(<Button name="A" normal="btn.png" x="300" y="300"><Text name="T" text="第一行" fontSize="30" x="100" y="78"/></Button>)",
         {"text"}},
        {"a title wider than its button", R"(<Button name="A" normal="btn.png" title="很长很长的按钮文字" fontSize="40" x="300" y="300"/>)",
         {"text"}},
        {"a dialog over its mask may cover the screen beneath",
         R"(<Button name="A" normal="btn.png" x="300" y="300"/>
            <Layer name="Dialog"><DialogMask/><Button name="B" normal="btn.png" x="300" y="300"/></Layer>)",
         {}},
        {"without the mask it may not",
         R"(<Button name="A" normal="btn.png" x="300" y="300"/>
            <Layer name="Dialog"><Button name="B" normal="btn.png" x="300" y="300"/></Layer>)",
         {"overlap"}},
        {"a hidden dialog counts for nothing",
         R"(<Button name="A" normal="btn.png" title="好" fontSize="30" x="300" y="300" visible="false"/>
            <Button name="B" normal="btn.png" x="300" y="300"/>)",
         {}},
        {"rows of a scroll view lie beyond it, and are clipped",
         R"(<ScrollView name="S" x="100" y="100" width="400" height="200" innerHeight="2000" direction="vertical" anchor="0,0">
              <Button name="R1" normal="btn.png" x="200" y="1950"/><Button name="R2" normal="btn.png" x="200" y="100"/>
            </ScrollView>)",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        Node* pRoot = Screen(c.pszBody);
        ASSERT_NE(pRoot, nullptr);
        EXPECT_EQ(Kinds(), c.problems) << et::describeProblems(et::checkScreen());
        pRoot->removeFromParent();
    }
}

TEST_F(ScreenCheckTest, ADialogMaskCoversTheScreenDimsItAndTakesItsTouches) {
    int nPressed = 0;
    auto* pBehind = ui::Button::create("btn.png");
    pBehind->setPosition(Vec2(960, 540));
    pBehind->addClickEventListener([&](Ref*) { ++nPressed; });
    scene->addChild(pBehind);
    et::step(0.0f);
    const Color4B before = et::pixelAt(Vec2(960, 540));
    et::tap(Vec2(960, 540));
    EXPECT_EQ(nPressed, 1);

    auto* pMask = ui::DialogMask::create();
    scene->addChild(pMask, 10);
    EXPECT_EQ(pMask->getName(), ui::DialogMask::kDefaultName);
    EXPECT_EQ(pMask->getWorldBoundingBox(), Rect(0, 0, 1920, 1080));
    et::step(0.0f);
    const Color4B after = et::pixelAt(Vec2(960, 540));
    EXPECT_LT(after.r, before.r / 2) << "dimmed";
    EXPECT_GT(after.r, 0) << "but still there";
    et::tap(Vec2(960, 540));
    EXPECT_EQ(nPressed, 1) << "the button behind the mask is not pressed";
}

}  // namespace
