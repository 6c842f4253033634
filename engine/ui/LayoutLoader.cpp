#include "engine/ui/LayoutLoader.h"

#include <tinyxml2.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <vector>

#include "engine/Scene.h"
#include "engine/services/FileUtils.h"
#include "engine/sprite/Sprite.h"
#include "engine/sprite/SpriteFrameCache.h"
#include "engine/text/Label.h"
#include "engine/ui/EditBox.h"
#include "engine/ui/Layout.h"
#include "engine/ui/Widgets.h"
#include "kernel/LvLog.h"

namespace engine {

namespace {

using tinyxml2::XMLElement;

class Reader {
public:
    explicit Reader(std::string origin) : m_origin(std::move(origin)) {}

    Node* build(const XMLElement* e, Node* parent, int depth);
    void preloadAtlases(const char* list);

private:
    void warn(const XMLElement* e, const char* what, const char* attr, const char* value) const {
        LvLog("engine: layout \"%s\" line %d <%s>: %s %s=\"%s\"", m_origin.c_str(), e->GetLineNum(),
              e->Name(), what, attr, value ? value : "");
    }
    const char* str(const XMLElement* e, const char* name) const { return e->Attribute(name); }
    bool has(const XMLElement* e, const char* name) const { return e->Attribute(name) != nullptr; }

    // Numbers may be given as a percentage of the parent's size along that axis.
    bool number(const XMLElement* e, const char* name, float& out, float percentBase = 0) const {
        const char* v = e->Attribute(name);
        if (!v) return false;
        char* end = nullptr;
        errno = 0;
        double d = std::strtod(v, &end);
        bool percent = end && *end == '%' && end[1] == '\0';
        if (end == v || errno == ERANGE || !std::isfinite(d) || (*end != '\0' && !percent) ||
            std::fabs(d) > 1e7) {
            warn(e, "bad number", name, v);
            return false;
        }
        out = static_cast<float>(percent ? d * percentBase / 100.0 : d);
        return true;
    }
    bool integer(const XMLElement* e, const char* name, int& out) const {
        const char* v = e->Attribute(name);
        if (!v) return false;
        char* end = nullptr;
        errno = 0;
        long n = std::strtol(v, &end, 10);
        if (end == v || *end != '\0' || errno == ERANGE || n < -2147483647L || n > 2147483647L) {
            warn(e, "bad integer", name, v);
            return false;
        }
        out = static_cast<int>(n);
        return true;
    }
    bool boolean(const XMLElement* e, const char* name, bool& out) const {
        const char* v = e->Attribute(name);
        if (!v) return false;
        if (!std::strcmp(v, "true") || !std::strcmp(v, "1")) {
            out = true;
        } else if (!std::strcmp(v, "false") || !std::strcmp(v, "0")) {
            out = false;
        } else {
            warn(e, "bad flag", name, v);
            return false;
        }
        return true;
    }
    // "a,b" / "a,b,c" / "a,b,c,d" lists of numbers.
    bool list(const XMLElement* e, const char* name, float* out, int count, int minimum = -1) const {
        const char* v = e->Attribute(name);
        if (!v) return false;
        if (minimum < 0) minimum = count;
        int n = 0;
        const char* p = v;
        while (*p && n < count) {
            char* end = nullptr;
            double d = std::strtod(p, &end);
            if (end == p || !std::isfinite(d) || std::fabs(d) > 1e7) break;
            out[n++] = static_cast<float>(d);
            p = end;
            while (*p == ' ')
                ++p;
            if (*p == ',') ++p;
            while (*p == ' ')
                ++p;
        }
        if (n < minimum || *p != '\0') {
            warn(e, "bad list", name, v);
            return false;
        }
        return true;
    }
    bool color(const XMLElement* e, const char* name, Color4B& out) const {
        float c[4] = {255, 255, 255, 255};
        if (!list(e, name, c, 4, 3)) return false;
        for (float& x : c)
            x = std::clamp(x, 0.0f, 255.0f);
        out = Color4B(static_cast<uint8_t>(c[0]), static_cast<uint8_t>(c[1]), static_cast<uint8_t>(c[2]),
                      static_cast<uint8_t>(c[3]));
        return true;
    }
    bool rect(const XMLElement* e, const char* name, Rect& out) const {
        float r[4];
        if (!list(e, name, r, 4)) return false;
        out = Rect(r[0], r[1], r[2], r[3]);
        return true;
    }

    Node* makeNode(const XMLElement* e, const std::string& kind);
    void applyCommon(const XMLElement* e, Node* node, Node* parent);
    void applyKind(const XMLElement* e, Node* node);

    std::string m_origin;
};

std::string canonicalKind(const std::string& k) {
    static const std::map<std::string, std::string> aliases = {
        {"Image", "ImageView"},      {"Panel", "Layout"},
        {"Label", "Text"},           {"BitmapFontLabel", "TextBMFont"},
        {"AtlasLabel", "TextAtlas"}, {"TextField", "EditBox"},
    };
    auto it = aliases.find(k);
    return it == aliases.end() ? k : it->second;
}

void Reader::preloadAtlases(const char* listText) {
    if (!listText) return;
    std::string all(listText);
    std::size_t start = 0;
    while (start <= all.size()) {
        std::size_t sep = all.find(';', start);
        std::string one = all.substr(start, sep == std::string::npos ? std::string::npos : sep - start);
        if (!one.empty()) SpriteFrameCache::getInstance()->addSpriteFramesWithFile(one);
        if (sep == std::string::npos) break;
        start = sep + 1;
    }
}

Node* Reader::makeNode(const XMLElement* e, const std::string& kind) {
    if (kind == "Node") return Node::create();
    if (kind == "Layer") return Layer::create();
    if (kind == "Sprite") return Sprite::create();
    if (kind == "Scale9Sprite") return Scale9Sprite::create();
    if (kind == "ImageView") return ui::ImageView::create();
    if (kind == "Layout") return ui::Layout::create();
    if (kind == "DialogMask") return ui::DialogMask::create();
    if (kind == "Button") return ui::Button::create();
    if (kind == "CheckBox") return ui::CheckBox::create();
    if (kind == "ScrollView") return ui::ScrollView::create();
    if (kind == "ListView") return ui::ListView::create();
    if (kind == "LoadingBar") return ui::LoadingBar::create();
    if (kind == "Text") return ui::Text::create();
    if (kind == "TextBMFont") return ui::TextBMFont::create();
    if (kind == "TextAtlas") return ui::TextAtlas::create();
    if (kind == "EditBox") {
        float w = 300, h = 80;
        number(e, "width", w);
        number(e, "height", h);
        return ui::EditBox::create(Size(w, h), str(e, "background") ? str(e, "background") : "");
    }
    if (kind == "Widget") return ui::Widget::create();
    LvLog("engine: layout \"%s\" line %d: unknown kind <%s>, built as a plain node", m_origin.c_str(),
          e->GetLineNum(), e->Name());
    return Node::create();
}

void Reader::applyCommon(const XMLElement* e, Node* node, Node* parent) {
    const Size base = parent ? parent->getContentSize() : Size(1920, 1080);
    if (const char* name = str(e, "name")) node->setName(name);
    int i = 0;
    if (integer(e, "tag", i)) node->setTag(i);
    float f = 0;
    float pair[2];
    if (list(e, "anchor", pair, 2)) node->setAnchorPoint({pair[0], pair[1]});
    if (number(e, "anchorX", f)) node->setAnchorPoint({f, node->getAnchorPoint().y});
    if (number(e, "anchorY", f)) node->setAnchorPoint({node->getAnchorPoint().x, f});
    Vec2 pos = node->getPosition();
    if (number(e, "x", f, base.width)) pos.x = f;
    if (number(e, "y", f, base.height)) pos.y = f;
    node->setPosition(pos);
    if (number(e, "scale", f)) node->setScale(f);
    if (number(e, "scaleX", f)) node->setScaleX(f);
    if (number(e, "scaleY", f)) node->setScaleY(f);
    if (number(e, "rotation", f)) node->setRotation(f);
    if (integer(e, "opacity", i)) node->setOpacity(static_cast<uint8_t>(std::clamp(i, 0, 255)));
    Color4B c;
    if (color(e, "color", c)) node->setColor({c.r, c.g, c.b});
    bool b = false;
    if (boolean(e, "visible", b)) node->setVisible(b);
    if (boolean(e, "cascadeOpacity", b)) node->setCascadeOpacityEnabled(b);
    if (boolean(e, "cascadeColor", b)) node->setCascadeColorEnabled(b);
    if (integer(e, "zOrder", i)) node->setLocalZOrder(i);

    if (auto* w = dynamic_cast<ui::Widget*>(node)) {
        if (boolean(e, "touchEnabled", b)) w->setTouchEnabled(b);
        if (boolean(e, "enabled", b)) w->setEnabled(b);
        if (boolean(e, "bright", b)) w->setBright(b);
        if (boolean(e, "swallowTouches", b)) w->setSwallowTouches(b);
        if (boolean(e, "flipX", b)) w->setFlippedX(b);
        if (boolean(e, "flipY", b)) w->setFlippedY(b);
    } else if (auto* s = dynamic_cast<Sprite*>(node)) {
        if (boolean(e, "flipX", b)) s->setFlippedX(b);
        if (boolean(e, "flipY", b)) s->setFlippedY(b);
    } else if (auto* s9 = dynamic_cast<Scale9Sprite*>(node)) {
        if (boolean(e, "flipX", b)) s9->setFlippedX(b);
        if (boolean(e, "flipY", b)) s9->setFlippedY(b);
    }
}

TextHAlignment hAlign(const char* v) {
    if (v && !std::strcmp(v, "center")) return TextHAlignment::CENTER;
    if (v && !std::strcmp(v, "right")) return TextHAlignment::RIGHT;
    return TextHAlignment::LEFT;
}

TextVAlignment vAlign(const char* v) {
    if (v && !std::strcmp(v, "center")) return TextVAlignment::CENTER;
    if (v && !std::strcmp(v, "bottom")) return TextVAlignment::BOTTOM;
    return TextVAlignment::TOP;
}

void Reader::applyKind(const XMLElement* e, Node* node) {
    float f = 0;
    int i = 0;
    bool b = false;
    Rect r;
    Color4B c;
    Size size;
    const bool hasW = number(e, "width", size.width);
    const bool hasH = number(e, "height", size.height);
    auto sized = [&](Node* n) {
        if (hasW || hasH) {
            Size s = n->getContentSize();
            n->setContentSize({hasW ? size.width : s.width, hasH ? size.height : s.height});
        }
    };

    if (auto* s = dynamic_cast<Sprite*>(node)) {
        if (const char* img = str(e, "image")) s->setTexture(img);
        sized(s);
    } else if (auto* s9 = dynamic_cast<Scale9Sprite*>(node)) {
        if (const char* img = str(e, "image")) s9->setTexture(img);
        if (rect(e, "capInsets", r)) s9->setCapInsets(r);
        sized(s9);
    } else if (auto* iv = dynamic_cast<ui::ImageView*>(node)) {
        if (const char* img = str(e, "image")) iv->loadTexture(img);
        if (boolean(e, "scale9", b)) iv->setScale9Enabled(b);
        if (rect(e, "capInsets", r)) iv->setCapInsets(r);
        sized(iv);
    } else if (auto* bt = dynamic_cast<ui::Button*>(node)) {
        bt->loadTextures(str(e, "normal") ? str(e, "normal") : "", str(e, "pressed") ? str(e, "pressed") : "",
                         str(e, "disabled") ? str(e, "disabled") : "");
        if (boolean(e, "scale9", b)) bt->setScale9Enabled(b);
        if (rect(e, "capInsets", r)) bt->setCapInsets(r);
        if (const char* t = str(e, "title")) bt->setTitleText(Label::sanitizeUtf8(t));
        if (number(e, "fontSize", f)) bt->setTitleFontSize(f);
        if (const char* fn = str(e, "fontName")) bt->setTitleFontName(fn);
        if (color(e, "titleColor", c)) bt->setTitleColor({c.r, c.g, c.b});
        sized(bt);
    } else if (auto* cb = dynamic_cast<ui::CheckBox*>(node)) {
        auto a = [&](const char* n) { return std::string(str(e, n) ? str(e, n) : ""); };
        cb->loadTextures(a("background"), a("backgroundSelected"), a("cross"), a("backgroundDisabled"),
                         a("crossDisabled"));
        if (boolean(e, "selected", b)) cb->setSelected(b);
        sized(cb);
    } else if (auto* lv = dynamic_cast<ui::ListView*>(node)) {
        sized(lv);
        if (number(e, "itemsMargin", f)) lv->setItemsMargin(f);
        if (const char* g = str(e, "gravity")) {
            static const std::map<std::string, ui::ListView::Gravity> gs = {
                {"left", ui::ListView::Gravity::LEFT},
                {"right", ui::ListView::Gravity::RIGHT},
                {"center", ui::ListView::Gravity::CENTER_HORIZONTAL},
                {"top", ui::ListView::Gravity::TOP},
                {"bottom", ui::ListView::Gravity::BOTTOM},
                {"middle", ui::ListView::Gravity::CENTER_VERTICAL}};
            if (auto it = gs.find(g); it != gs.end()) lv->setGravity(it->second);
        }
    } else if (auto* sv = dynamic_cast<ui::ScrollView*>(node)) {
        sized(sv);
        float iw = sv->getContentSize().width, ih = sv->getContentSize().height;
        // Both attributes are read whichever is given.
        const bool hasWidth = number(e, "innerWidth", iw);
        const bool hasHeight = number(e, "innerHeight", ih);
        if (hasWidth || hasHeight) sv->setInnerContainerSize({iw, ih});
        if (boolean(e, "bounce", b)) sv->setBounceEnabled(b);
    } else if (auto* lb = dynamic_cast<ui::LoadingBar*>(node)) {
        if (const char* img = str(e, "image")) lb->loadTexture(img);
        if (number(e, "percent", f)) lb->setPercent(f);
        if (const char* d = str(e, "direction"))
            lb->setDirection(!std::strcmp(d, "right") ? ui::LoadingBar::Direction::RIGHT
                                                      : ui::LoadingBar::Direction::LEFT);
        sized(lb);
    } else if (auto* tx = dynamic_cast<ui::Text*>(node)) {
        if (const char* fn = str(e, "fontName")) tx->setFontName(fn);
        if (number(e, "fontSize", f)) tx->setFontSize(f);
        if (color(e, "textColor", c)) tx->setTextColor(c);
        tx->setTextHorizontalAlignment(hAlign(str(e, "hAlign")));
        tx->setTextVerticalAlignment(vAlign(str(e, "vAlign")));
        if (hasW || hasH) tx->setTextAreaSize({hasW ? size.width : 0, hasH ? size.height : 0});
        if (const char* t = str(e, "text")) tx->setString(Label::sanitizeUtf8(t));
    } else if (auto* bm = dynamic_cast<ui::TextBMFont*>(node)) {
        if (const char* fnt = str(e, "fnt")) bm->setFntFile(fnt);
        if (const char* t = str(e, "text")) bm->setString(Label::sanitizeUtf8(t));
    } else if (auto* ta = dynamic_cast<ui::TextAtlas*>(node)) {
        int iw = 0, ih = 0;
        integer(e, "itemWidth", iw);
        integer(e, "itemHeight", ih);
        const char* map = str(e, "charMap");
        const char* start = str(e, "startChar");
        const char* t = str(e, "text");
        if (map) {
            ta->setProperty(t ? t : "", map, iw, ih, start ? start : ".");
        } else if (t) {
            ta->setString(t);
        }
    } else if (auto* eb = dynamic_cast<ui::EditBox*>(node)) {
        if (number(e, "fontSize", f)) eb->setFontSize(f);
        if (integer(e, "maxLength", i)) eb->setMaxLength(i);
        if (const char* m = str(e, "inputMode")) {
            eb->setInputMode(!std::strcmp(m, "numeric") ? ui::EditBox::InputMode::NUMERIC
                             : !std::strcmp(m, "phone") ? ui::EditBox::InputMode::PHONE_NUMBER
                                                        : ui::EditBox::InputMode::ANY);
        }
        if (const char* p = str(e, "placeholder")) eb->setPlaceHolder(p);
        if (const char* t = str(e, "text")) eb->setText(t);
    } else if (auto* ly = dynamic_cast<ui::Layout*>(node)) {
        sized(ly);
    } else {
        sized(node);
    }

    // Panel looks, for panels and everything built on them.
    if (auto* ly = dynamic_cast<ui::Layout*>(node)) {
        if (color(e, "bgColor", c)) {
            ly->setBackGroundColorType(ui::Layout::BackGroundColorType::SOLID);
            ly->setBackGroundColor({c.r, c.g, c.b});
            ly->setBackGroundColorOpacity(c.a);
        }
        if (integer(e, "bgOpacity", i))
            ly->setBackGroundColorOpacity(static_cast<uint8_t>(std::clamp(i, 0, 255)));
        if (boolean(e, "scale9", b)) ly->setBackGroundImageScale9Enabled(b);
        if (rect(e, "capInsets", r)) ly->setBackGroundImageCapInsets(r);
        if (const char* img = str(e, "bgImage")) ly->setBackGroundImage(img);
        if (boolean(e, "clipping", b)) ly->setClippingEnabled(b);
        if (auto* sv = dynamic_cast<ui::ScrollView*>(node)) {
            if (const char* d = str(e, "direction")) {
                sv->setDirection(!std::strcmp(d, "horizontal") ? ui::ScrollView::Direction::HORIZONTAL
                                 : !std::strcmp(d, "both")     ? ui::ScrollView::Direction::BOTH
                                 : !std::strcmp(d, "none")     ? ui::ScrollView::Direction::NONE
                                                               : ui::ScrollView::Direction::VERTICAL);
            }
        }
    }
}

Node* Reader::build(const XMLElement* e, Node* parent, int depth) {
    if (depth > LayoutLoader::kMaxDepth) {
        LvLog("engine: layout \"%s\" line %d: nested deeper than %d, dropped", m_origin.c_str(),
              e->GetLineNum(), LayoutLoader::kMaxDepth);
        return nullptr;
    }
    preloadAtlases(e->Attribute("plist"));
    const std::string kind = canonicalKind(e->Name());
    Node* node = makeNode(e, kind);
    if (!node) return nullptr;
    applyKind(e, node);
    applyCommon(e, node, parent);
    auto* list = dynamic_cast<ui::ListView*>(node);
    for (const XMLElement* c = e->FirstChildElement(); c; c = c->NextSiblingElement()) {
        Node* child = build(c, node, depth + 1);
        if (!child) continue;
        auto* item = list ? dynamic_cast<ui::Widget*>(child) : nullptr;
        if (item) {
            list->pushBackCustomItem(item);
        } else {
            node->addChild(child, child->getLocalZOrder());
        }
    }
    return node;
}

}  // namespace

Node* LayoutLoader::createNodeFromString(std::string_view xml, const std::string& origin) {
    tinyxml2::XMLDocument doc;
    if (xml.empty() || doc.Parse(xml.data(), xml.size()) != tinyxml2::XML_SUCCESS) {
        LvLog("engine: layout \"%s\" is not readable XML: %s", origin.c_str(),
              xml.empty() ? "empty" : doc.ErrorStr());
        return nullptr;
    }
    const XMLElement* root = doc.RootElement();
    if (!root || std::strcmp(root->Name(), "layout") != 0) {
        LvLog("engine: layout \"%s\" has no <layout> root", origin.c_str());
        return nullptr;
    }
    Reader reader(origin);
    reader.preloadAtlases(root->Attribute("plist"));
    std::vector<const XMLElement*> tops;
    for (const XMLElement* c = root->FirstChildElement(); c; c = c->NextSiblingElement())
        tops.push_back(c);
    if (tops.empty()) {
        LvLog("engine: layout \"%s\" is empty", origin.c_str());
        return nullptr;
    }
    if (tops.size() == 1) return reader.build(tops[0], nullptr, 0);
    // Several top-level nodes: they share a plain root.
    Node* holder = Node::create();
    holder->setContentSize({1920, 1080});
    for (const XMLElement* c : tops) {
        if (Node* n = reader.build(c, holder, 1)) holder->addChild(n, n->getLocalZOrder());
    }
    return holder;
}

Node* LayoutLoader::createNode(const std::string& path) {
    FileUtils* fu = FileUtils::getInstance();
    std::string full = fu->fullPathForFilename(path);
    if (full.empty()) {
        LvLog("engine: layout file not found: \"%s\"", path.c_str());
        return nullptr;
    }
    std::string text = fu->getStringFromFile(full);
    return createNodeFromString(text, path);
}

}  // namespace engine
