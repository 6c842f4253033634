// The layout loader with a fixture file, bad and hostile files, and list views built from a row.
#include "EngineTestSupport.h"
#include "engine/sprite/Sprite.h"
#include "engine/sprite/SpriteFrameCache.h"
#include "engine/ui/Layout.h"
#include "engine/ui/LayoutLoader.h"
#include "engine/ui/Widgets.h"

using namespace engine;
namespace et = engine::testing;
using enginetest::writePicture;

namespace {

void writeFile(const std::string& name, const std::string& text) {
    std::string path = enginetest::scratchDir() + name;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    FileUtils::getInstance()->writeStringToFile(text, path);
}

// A two-frame atlas: face/face_1.png red, face/face_2.png blue.
void writeFaceAtlas() {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 40, 20, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Rect left{0, 0, 20, 20}, right{20, 0, 20, 20};
    SDL_FillRect(s, &left, SDL_MapRGBA(s->format, 255, 0, 0, 255));
    SDL_FillRect(s, &right, SDL_MapRGBA(s->format, 0, 0, 255, 255));
    std::filesystem::create_directories(enginetest::scratchDir() + "face");
    IMG_SavePNG(s, (enginetest::scratchDir() + "face/face.png").c_str());
    SDL_FreeSurface(s);
    writeFile("face/face.plist",
              "<atlas image=\"face.png\">\n"
              "  <frame name=\"face/face_1.png\" x=\"0\" y=\"0\" w=\"20\" h=\"20\"/>\n"
              "  <frame name=\"face/face_2.png\" x=\"20\" y=\"0\" w=\"20\" h=\"20\"/>\n"
              "  <frame name=\"face/outside.png\" x=\"30\" y=\"0\" w=\"20\" h=\"20\"/>\n"
              "</atlas>\n");
}

class LayoutTest : public enginetest::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        writePicture("bg.png", 16, 16, {20, 90, 40, 255}, 4, {0, 0, 0, 255});
        writePicture("btn_n.png", 200, 80, {200, 0, 0, 255});
        writePicture("btn_p.png", 200, 80, {0, 200, 0, 255});
        writePicture("btn_d.png", 200, 80, {90, 90, 90, 255});
        writePicture("cb_bg.png", 50, 50, {255, 255, 255, 255});
        writePicture("cb_cross.png", 50, 50, {0, 0, 0, 255});
        writePicture("num.png", 22 * 12, 28, {255, 255, 255, 255});
        writeFaceAtlas();
    }
};

TEST_F(LayoutTest, LoadsTheFixtureWithNamesTagsKindsAndValues) {
    enginetest::LogCapture log;
    Node* root = LayoutLoader::createNode("315/Table.csb");
    ASSERT_NE(root, nullptr);
    scene->addChild(root);
    EXPECT_EQ(root->getName(), "PaoHuZ");
    ASSERT_EQ(root->getChildrenCount(), 1u);
    Node* bg = root->getChildren()[0];  // "the layout's first child, an image"
    EXPECT_NE(dynamic_cast<ui::ImageView*>(bg), nullptr);
    EXPECT_EQ(bg->getContentSize(), Size(1920, 1080));
    EXPECT_EQ(dynamic_cast<ui::ImageView*>(bg)->getCapInsets(), Rect(4, 4, 2, 2));

    auto* set = dynamic_cast<ui::Button*>(ui::Helper::seekWidgetByName(root, "Button_set"));
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->getTag(), 3);
    EXPECT_EQ(set->getTitleText(), "设置");
    EXPECT_EQ(set->getContentSize(), Size(200, 80));
    EXPECT_EQ(set->getPosition(), Vec2(100, 1000));

    auto* room = dynamic_cast<ui::Text*>(bg->getChildByName("Text_room_id"));
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(room->getString(), "123456");
    EXPECT_EQ(room->getPositionX(), 960.0f);  // 50% of the parent's width
    EXPECT_EQ(room->getTextColor(), Color4B(255, 255, 0, 255));

    Node* cont = root->getChildByPath("Image_bg/Panel_end/Button_continue");
    ASSERT_NE(cont, nullptr);
    EXPECT_EQ(cont->getTag(), 11);
    EXPECT_FALSE(cont->getParent()->isVisible());
    auto* hu = dynamic_cast<ui::TextAtlas*>(ui::Helper::seekWidgetByName(root, "AtlasLabel_hu"));
    ASSERT_NE(hu, nullptr);
    EXPECT_EQ(hu->getString(), "/12");
    EXPECT_EQ(hu->getContentSize(), Size(66, 28));

    auto* box = dynamic_cast<ui::CheckBox*>(bg->getChildByTag(2));
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isSelected());
    et::tap(box);
    EXPECT_FALSE(box->isSelected());

    auto* list = dynamic_cast<ui::ListView*>(bg->getChildByName("ListView_1"));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->getItems().size(), 1u);
    EXPECT_EQ(list->getItemsMargin(), 10.0f);
    EXPECT_NE(list->getItem(0)->getChildByName("Text_Time"), nullptr);

    auto* face = dynamic_cast<Sprite*>(bg->getChildByName("Sprite_face"));
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->getContentSize(), Size(20, 20));  // the atlas frame's size

    // The unknown kind is logged and kept as a plain node with its children.
    EXPECT_TRUE(log.contains("unknown kind <Frobnicator>"));
    EXPECT_NE(root->getChildByPath("Image_bg/Unknown_kind/Inside_unknown"), nullptr);
    // A bad number is logged and ignored; the rest of the element still applies.
    EXPECT_TRUE(log.contains("bad number x=\"abc\""));
    Node* bad = bg->getChildByTag(7);
    ASSERT_NE(bad, nullptr);
    EXPECT_EQ(bad->getPosition(), Vec2(0, 12));
}

TEST_F(LayoutTest, MissingOrBrokenFilesAndWidgetsGiveNullAndALogLine) {
    enginetest::LogCapture log;
    EXPECT_EQ(LayoutLoader::createNode("Lobby/Nope.csb"), nullptr);
    EXPECT_TRUE(log.contains("layout file not found: \"Lobby/Nope.csb\""));

    writeFile("broken.csb", "<layout><Node name=\"x\"></layout>");
    EXPECT_EQ(LayoutLoader::createNode("broken.csb"), nullptr);
    EXPECT_TRUE(log.contains("\"broken.csb\" is not readable XML"));

    writeFile("wrongroot.csb", "<scene><Node/></scene>");
    EXPECT_EQ(LayoutLoader::createNode("wrongroot.csb"), nullptr);
    EXPECT_TRUE(log.contains("no <layout> root"));

    EXPECT_EQ(LayoutLoader::createNodeFromString(""), nullptr);
    EXPECT_EQ(LayoutLoader::createNodeFromString("<layout/>"), nullptr);

    Node* root = LayoutLoader::createNode("315/Table.csb");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(ui::Helper::seekWidgetByName(root, "Button_chi"), nullptr);
    EXPECT_TRUE(log.contains("no widget named \"Button_chi\""));
    EXPECT_EQ(ui::Helper::seekWidgetByTag(root, 999), nullptr);
    EXPECT_TRUE(log.contains("no widget with tag 999"));

    // A layout naming a picture that is not there still builds; the widget just has no picture.
    Node* n =
        LayoutLoader::createNodeFromString("<layout><ImageView name=\"i\" image=\"ghost.png\"/></layout>");
    ASSERT_NE(n, nullptr);
    EXPECT_TRUE(log.contains("picture not found: \"ghost.png\""));
}

TEST_F(LayoutTest, HostileLayoutsAreCutDownNotFollowed) {
    enginetest::LogCapture log;
    auto nested = [](int levels) {
        std::string deep = "<layout>";
        for (int i = 0; i < levels; ++i)
            deep += "<Node name=\"n" + std::to_string(i) + "\">";
        for (int i = 0; i < levels; ++i)
            deep += "</Node>";
        return deep + "</layout>";
    };
    // Beyond what the XML reader accepts at all: refused as a whole.
    EXPECT_EQ(LayoutLoader::createNodeFromString(nested(150)), nullptr);
    EXPECT_TRUE(log.contains("is not readable XML"));
    // Readable but deeper than a layout may go: cut at the limit.
    Node* root = LayoutLoader::createNodeFromString(nested(90));
    ASSERT_NE(root, nullptr);
    int depth = 0;
    for (Node* n = root; !n->getChildren().empty(); n = n->getChildren()[0])
        ++depth;
    EXPECT_EQ(depth, LayoutLoader::kMaxDepth);
    EXPECT_TRUE(log.contains("nested deeper than 64"));

    Node* odd = LayoutLoader::createNodeFromString(
        "<layout><Text name=\"t\" text=\"ok\xff\xfe\" fontSize=\"1e300\" tag=\"99999999999\""
        " opacity=\"-5\" color=\"1,2\" anchor=\"0.5;0.5\"/></layout>");
    ASSERT_NE(odd, nullptr);
    auto* t = dynamic_cast<ui::Text*>(odd);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->getString(), "ok\xEF\xBF\xBD\xEF\xBF\xBD");  // broken bytes became U+FFFD
    EXPECT_EQ(t->getTag(), Node::INVALID_TAG);
    EXPECT_EQ(t->getOpacity(), 0);
    EXPECT_TRUE(log.contains("bad number fontSize"));
    EXPECT_TRUE(log.contains("bad integer tag"));
    EXPECT_TRUE(log.contains("bad list color"));
    EXPECT_TRUE(log.contains("bad list anchor"));
    scene->addChild(t);
    et::step(0.025f);  // draws without trouble

    // An atlas frame reaching past its picture is dropped; the good ones load.
    EXPECT_TRUE(SpriteFrameCache::getInstance()->addSpriteFramesWithFile("face/face.plist"));
    EXPECT_TRUE(log.contains("frame \"face/outside.png\" skipped"));
    EXPECT_EQ(SpriteFrameCache::getInstance()->getSpriteFrameByName("face/outside.png"), nullptr);
}

TEST_F(LayoutTest, ListRowsFromTheModelInsertAndRemove) {
    Node* root = LayoutLoader::createNode("315/Table.csb");
    ASSERT_NE(root, nullptr);
    scene->addChild(root);
    auto* list = dynamic_cast<ui::ListView*>(ui::Helper::seekWidgetByName(root, "ListView_1"));
    ASSERT_NE(list, nullptr);
    // The history panel's way: the first item becomes the hidden model, then the rows are rebuilt.
    ui::Widget* first = list->getItem(0);
    first->setVisible(false);
    list->setItemModel(first);
    list->removeAllItems();
    EXPECT_TRUE(list->getItems().empty());
    for (int i = 0; i < 3; ++i) {
        list->pushBackDefaultItem();
        ui::Widget* row = list->getItem(static_cast<std::size_t>(i));
        row->setVisible(true);
        auto* time = dynamic_cast<ui::Text*>(row->getChildByName("Text_Time"));
        ASSERT_NE(time, nullptr);
        time->setString("row " + std::to_string(i));
    }
    list->insertDefaultItem(1);
    dynamic_cast<ui::Text*>(list->getItem(1)->getChildByName("Text_Time"))->setString("inserted");
    list->removeItem(0);
    ASSERT_EQ(list->getItems().size(), 3u);
    std::vector<std::string> texts;
    for (ui::Widget* row : list->getItems())
        texts.push_back(dynamic_cast<ui::Text*>(row->getChildByName("Text_Time"))->getString());
    EXPECT_EQ(texts, (std::vector<std::string>{"inserted", "row 1", "row 2"}));
    // Rows stack top-down, 100 high with 10 between, inside a 400-high window.
    EXPECT_EQ(list->getInnerContainerSize(), Size(600, 400));
    EXPECT_EQ(list->getItem(0)->getBoundingBox().getMaxY(), 400.0f);
    EXPECT_EQ(list->getItem(1)->getBoundingBox().getMaxY(), 290.0f);
    EXPECT_EQ(list->getItem(2)->getBoundingBox().getMaxY(), 180.0f);
    EXPECT_EQ(list->getIndex(list->getItem(2)), 2);
    EXPECT_EQ(list->getItem(3), nullptr);
    list->removeItem(17);  // out of range: nothing happens
    EXPECT_EQ(list->getItems().size(), 3u);
}

}  // namespace
