#include "engine/ui/Widgets.h"

#include <algorithm>

#include "engine/renderer/Renderer.h"
#include "engine/renderer/Texture.h"
#include "engine/sprite/Sprite.h"
#include "kernel/LvLog.h"

namespace engine::ui {

namespace {

Scale9Sprite* makeImage() {
    Scale9Sprite* s = Scale9Sprite::create();
    s->retain();
    s->setScale9Enabled(false);
    return s;
}

void dropImage(Scale9Sprite*& s) {
    if (s) s->release();
    s = nullptr;
}

// Loads a picture into an image renderer; an empty name clears it. Returns false when missing.
bool loadImage(Scale9Sprite* image, const std::string& file) {
    if (file.empty()) {
        image->setTexture(nullptr, Rect::ZERO);
        return true;
    }
    image->setContentSize(Size::ZERO);  // the new picture brings its own size
    if (image->setTexture(file)) return true;
    image->setTexture(nullptr, Rect::ZERO);
    return false;
}

void fitImage(Scale9Sprite* image, const Size& size, bool flipX, bool flipY) {
    if (!image) return;
    image->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
    image->setPosition({size.width / 2, size.height / 2});
    image->setContentSize(size);
    image->setFlippedX(flipX);
    image->setFlippedY(flipY);
}

void copyImage(Scale9Sprite* to, const Scale9Sprite* from) {
    if (!to || !from) return;
    to->setTexture(from->getTexture(), from->getTextureRect());
    to->setCapInsets(from->getCapInsets());
    to->setScale9Enabled(from->isScale9Enabled());
}

Label* makeLabel() {
    Label* l = Label::createWithSystemFont("", "", 24);
    l->retain();
    return l;
}

}  // namespace

// ---------------------------------------------------------------- ImageView

ImageView::ImageView() = default;
ImageView::~ImageView() {
    dropImage(m_image);
}

bool ImageView::init() {
    if (!m_image) m_image = makeImage();
    return true;
}

ImageView* ImageView::create() {
    return autoreleaseCreated(new ImageView());
}

ImageView* ImageView::create(const std::string& file, TextureResType type) {
    ImageView* v = create();
    v->loadTexture(file, type);
    return v;
}

bool ImageView::loadTexture(const std::string& file, TextureResType) {
    m_file = file;
    bool ok = loadImage(m_image, file);
    refreshAutoSize();
    onSizeChanged();
    return ok;
}

void ImageView::setScale9Enabled(bool on) {
    m_scale9 = on;
    m_image->setScale9Enabled(on);
    if (on) m_ignoreSize = false;
}

void ImageView::setCapInsets(const Rect& insets) {
    m_capInsets = insets;
    m_image->setCapInsets(insets);
}

void ImageView::setTextureRect(const Rect& rect) {
    if (!m_image->getTexture()) return;
    m_image->setTexture(m_image->getTexture(), rect);
    refreshAutoSize();
    onSizeChanged();
}

Size ImageView::getVirtualRendererSize() const {
    return m_image->getOriginalSize();
}
Size ImageView::getAutoRenderSize() const {
    return m_image->getOriginalSize();
}
void ImageView::onSizeChanged() {
    fitImage(m_image, m_contentSize, m_flipX, m_flipY);
}

void ImageView::draw(Renderer& renderer, const AffineTransform& toWorld, const Color4B& displayed) {
    m_image->setFlippedX(m_flipX);
    m_image->setFlippedY(m_flipY);
    visitRenderer(m_image, renderer, toWorld, displayed);
}

void ImageView::copyProperties(const Node& other) {
    Widget::copyProperties(other);
    auto* o = dynamic_cast<const ImageView*>(&other);
    if (!o) return;
    m_file = o->m_file;
    m_scale9 = o->m_scale9;
    m_capInsets = o->m_capInsets;
    copyImage(m_image, o->m_image);
    onSizeChanged();
}

// ---------------------------------------------------------------- Button

Button::Button() = default;

Button::~Button() {
    for (auto*& image : m_images)
        dropImage(image);
    if (m_title) m_title->release();
}

bool Button::init() {
    for (auto*& image : m_images) {
        if (!image) image = makeImage();
    }
    if (!m_title) m_title = makeLabel();
    setTouchEnabled(true);
    return true;
}

Button* Button::create() {
    return autoreleaseCreated(new Button());
}

Button* Button::create(const std::string& normal, const std::string& pressed, const std::string& disabled,
                       TextureResType type) {
    Button* b = create();
    b->loadTextures(normal, pressed, disabled, type);
    return b;
}

void Button::loadState(int state, const std::string& file) {
    m_files[state] = file;
    loadImage(m_images[state], file);
    m_images[state]->setScale9Enabled(m_scale9);
    m_images[state]->setCapInsets(m_capInsets);
    refreshAutoSize();
    onSizeChanged();
}

void Button::loadTextures(const std::string& normal, const std::string& pressed, const std::string& disabled,
                          TextureResType) {
    loadState(0, normal);
    loadState(1, pressed);
    loadState(2, disabled);
}
void Button::loadTextureNormal(const std::string& file, TextureResType) {
    loadState(0, file);
}
void Button::loadTexturePressed(const std::string& file, TextureResType) {
    loadState(1, file);
}
void Button::loadTextureDisabled(const std::string& file, TextureResType) {
    loadState(2, file);
}

void Button::setScale9Enabled(bool on) {
    m_scale9 = on;
    for (auto* image : m_images)
        image->setScale9Enabled(on);
    if (on) m_ignoreSize = false;
}

void Button::setCapInsets(const Rect& insets) {
    m_capInsets = insets;
    for (auto* image : m_images)
        image->setCapInsets(insets);
}

void Button::setTitleText(const std::string& text) {
    m_title->setString(text);
}
std::string Button::getTitleText() const {
    return m_title->getString();
}
void Button::setTitleFontSize(float size) {
    m_title->setSystemFontSize(size);
}
float Button::getTitleFontSize() const {
    return m_title->getSystemFontSize();
}
void Button::setTitleFontName(const std::string& name) {
    m_title->setSystemFontName(name);
}
void Button::setTitleColor(const Color3B& color) {
    m_title->setTextColor(Color4B(color, 255));
}
Color3B Button::getTitleColor() const {
    const Color4B& c = m_title->getTextColor();
    return {c.r, c.g, c.b};
}

Size Button::getAutoRenderSize() const {
    for (auto* image : m_images) {
        if (image->getTexture()) return image->getOriginalSize();
    }
    return m_title->getContentSize();
}

void Button::onSizeChanged() {
    for (auto* image : m_images)
        fitImage(image, m_contentSize, m_flipX, m_flipY);
    m_title->setPosition({m_contentSize.width / 2, m_contentSize.height / 2});
}

int Button::getCurrentState() const {
    if (!m_enabled || !m_bright) return m_images[2]->getTexture() ? 2 : 0;
    if (m_highlighted) return m_images[1]->getTexture() ? 1 : 0;
    return 0;
}

void Button::draw(Renderer& renderer, const AffineTransform& toWorld, const Color4B& displayed) {
    for (auto* image : m_images) {
        image->setFlippedX(m_flipX);
        image->setFlippedY(m_flipY);
    }
    Scale9Sprite* image = m_images[getCurrentState()];
    AffineTransform t = toWorld;
    if (m_pressedAction && m_highlighted && m_enabled) {
        // Zoom about the centre while pressed.
        const float z = 1.0f + m_zoomScale;
        const float cx = m_contentSize.width / 2, cy = m_contentSize.height / 2;
        t = AffineTransform{z, 0, 0, z, cx - z * cx, cy - z * cy}.then(toWorld);
    }
    visitRenderer(image, renderer, t, displayed);
    if (!m_title->getString().empty()) visitRenderer(m_title, renderer, t, displayed);
}

void Button::copyProperties(const Node& other) {
    Widget::copyProperties(other);
    auto* o = dynamic_cast<const Button*>(&other);
    if (!o) return;
    m_scale9 = o->m_scale9;
    m_capInsets = o->m_capInsets;
    m_pressedAction = o->m_pressedAction;
    m_zoomScale = o->m_zoomScale;
    for (int i = 0; i < 3; ++i) {
        m_files[i] = o->m_files[i];
        copyImage(m_images[i], o->m_images[i]);
    }
    m_title->setString(o->m_title->getString());
    m_title->setSystemFontName(o->m_title->getSystemFontName());
    m_title->setSystemFontSize(o->m_title->getSystemFontSize());
    m_title->setTextColor(o->m_title->getTextColor());
    onSizeChanged();
}

// ---------------------------------------------------------------- CheckBox

CheckBox::CheckBox() = default;

CheckBox::~CheckBox() {
    for (auto*& image : m_images)
        dropImage(image);
}

bool CheckBox::init() {
    for (auto*& image : m_images) {
        if (!image) image = makeImage();
    }
    setTouchEnabled(true);
    return true;
}

CheckBox* CheckBox::create() {
    return autoreleaseCreated(new CheckBox());
}

CheckBox* CheckBox::create(const std::string& background, const std::string& cross, TextureResType type) {
    return create(background, "", cross, "", "", type);
}

CheckBox* CheckBox::create(const std::string& background, const std::string& backgroundSelected,
                           const std::string& cross, const std::string& backgroundDisabled,
                           const std::string& crossDisabled, TextureResType type) {
    CheckBox* c = create();
    c->loadTextures(background, backgroundSelected, cross, backgroundDisabled, crossDisabled, type);
    return c;
}

void CheckBox::loadTextures(const std::string& background, const std::string& backgroundSelected,
                            const std::string& cross, const std::string& backgroundDisabled,
                            const std::string& crossDisabled, TextureResType) {
    const std::string* files[5] = {&background, &backgroundSelected, &cross, &backgroundDisabled,
                                   &crossDisabled};
    for (int i = 0; i < 5; ++i) {
        m_files[i] = *files[i];
        loadImage(m_images[i], *files[i]);
    }
    refreshAutoSize();
    onSizeChanged();
}

Size CheckBox::getAutoRenderSize() const {
    return m_images[0]->getOriginalSize();
}

void CheckBox::onSizeChanged() {
    for (auto* image : m_images)
        fitImage(image, m_contentSize, m_flipX, m_flipY);
}

void CheckBox::releaseUpEvent() {
    RefPtr<CheckBox> self(this);
    Widget::releaseUpEvent();
    m_selected = !m_selected;
    if (m_checkCallback) {
        auto cb = m_checkCallback;
        cb(this, m_selected ? EventType::SELECTED : EventType::UNSELECTED);
    }
}

void CheckBox::draw(Renderer& renderer, const AffineTransform& toWorld, const Color4B& displayed) {
    const bool disabled = !m_enabled || !m_bright;
    Scale9Sprite* bg = m_images[0];
    if (disabled && m_images[3]->getTexture()) {
        bg = m_images[3];
    } else if ((m_highlighted || m_selected) && m_images[1]->getTexture() && !disabled) {
        bg = m_images[1];
    }
    visitRenderer(bg, renderer, toWorld, displayed);
    if (m_selected) {
        Scale9Sprite* cross = disabled && m_images[4]->getTexture() ? m_images[4] : m_images[2];
        visitRenderer(cross, renderer, toWorld, displayed);
    }
}

void CheckBox::copyProperties(const Node& other) {
    Widget::copyProperties(other);
    auto* o = dynamic_cast<const CheckBox*>(&other);
    if (!o) return;
    m_selected = o->m_selected;
    m_checkCallback = o->m_checkCallback;
    for (int i = 0; i < 5; ++i) {
        m_files[i] = o->m_files[i];
        copyImage(m_images[i], o->m_images[i]);
    }
    onSizeChanged();
}

// ---------------------------------------------------------------- Text

Text::Text() = default;
Text::~Text() {
    if (m_label) m_label->release();
}

bool Text::init() {
    if (!m_label) m_label = makeLabel();
    return true;
}

Text* Text::create() {
    return autoreleaseCreated(new Text());
}

Text* Text::create(const std::string& text, const std::string& fontName, float fontSize) {
    Text* t = create();
    t->setFontName(fontName);
    t->setFontSize(fontSize);
    t->setString(text);
    return t;
}

void Text::setString(const std::string& text) {
    m_label->setString(text);
}
const std::string& Text::getString() const {
    return m_label->getString();
}
std::size_t Text::getStringLength() const {
    return Label::decodeUtf8(m_label->getString()).size();
}
void Text::setFontSize(float size) {
    m_label->setSystemFontSize(size);
}
float Text::getFontSize() const {
    return m_label->getSystemFontSize();
}
void Text::setFontName(const std::string& name) {
    m_label->setSystemFontName(name);
}
const std::string& Text::getFontName() const {
    return m_label->getSystemFontName();
}
void Text::setTextColor(const Color4B& color) {
    m_label->setTextColor(color);
}
const Color4B& Text::getTextColor() const {
    return m_label->getTextColor();
}

void Text::setTextAreaSize(const Size& size) {
    m_label->setDimensions(size.width, size.height);
    if (size.width > 0 || size.height > 0) {
        Widget::setContentSize(size);
    } else {
        ignoreContentAdaptWithSize(true);
    }
}
Size Text::getTextAreaSize() const {
    return m_label->getDimensions();
}
void Text::setTextHorizontalAlignment(TextHAlignment a) {
    m_label->setHorizontalAlignment(a);
}
void Text::setTextVerticalAlignment(TextVAlignment a) {
    m_label->setVerticalAlignment(a);
}
TextHAlignment Text::getTextHorizontalAlignment() const {
    return m_label->getHorizontalAlignment();
}
TextVAlignment Text::getTextVerticalAlignment() const {
    return m_label->getVerticalAlignment();
}
Size Text::getVirtualRendererSize() const {
    return m_label->getContentSize();
}

void Text::onSizeChanged() {
    if (!m_ignoreSize) m_label->setDimensions(m_contentSize.width, m_contentSize.height);
}

void Text::syncSize() const {
    auto* self = const_cast<Text*>(this);
    if (m_ignoreSize) self->m_contentSize = m_label->getContentSize();
    self->m_label->setPosition({m_contentSize.width / 2, m_contentSize.height / 2});
}

const Size& Text::getContentSize() const {
    syncSize();
    return m_contentSize;
}

void Text::visit(Renderer& renderer, const AffineTransform& parentToWorld, uint8_t parentOpacity,
                 const Color3B& parentColor) {
    syncSize();
    Widget::visit(renderer, parentToWorld, parentOpacity, parentColor);
}

void Text::draw(Renderer& renderer, const AffineTransform& toWorld, const Color4B& displayed) {
    visitRenderer(m_label, renderer, toWorld, displayed);
}

void Text::copyProperties(const Node& other) {
    Widget::copyProperties(other);
    auto* o = dynamic_cast<const Text*>(&other);
    if (!o) return;
    m_label->setSystemFontName(o->m_label->getSystemFontName());
    m_label->setSystemFontSize(o->m_label->getSystemFontSize());
    m_label->setTextColor(o->m_label->getTextColor());
    m_label->setDimensions(o->m_label->getDimensions().width, o->m_label->getDimensions().height);
    m_label->setHorizontalAlignment(o->m_label->getHorizontalAlignment());
    m_label->setVerticalAlignment(o->m_label->getVerticalAlignment());
    m_label->setString(o->m_label->getString());
}

// ---------------------------------------------------------------- TextBMFont

TextBMFont::TextBMFont() = default;
TextBMFont::~TextBMFont() {
    if (m_label) m_label->release();
}

TextBMFont* TextBMFont::create() {
    return autoreleaseCreated(new TextBMFont());
}

TextBMFont* TextBMFont::create(const std::string& text, const std::string& fntFile) {
    TextBMFont* t = create();
    t->setFntFile(fntFile);
    t->setString(text);
    return t;
}

bool TextBMFont::setFntFile(const std::string& fntFile) {
    Label* l = Label::createWithBMFont(fntFile, m_text);
    if (!l) return false;
    l->retain();
    if (m_label) m_label->release();
    m_label = l;
    m_fntFile = fntFile;
    return true;
}

void TextBMFont::setString(const std::string& text) {
    m_text = text;
    if (m_label) m_label->setString(text);
}

void TextBMFont::syncSize() const {
    auto* self = const_cast<TextBMFont*>(this);
    if (m_label && m_ignoreSize) self->m_contentSize = m_label->getContentSize();
    if (m_label) self->m_label->setPosition({m_contentSize.width / 2, m_contentSize.height / 2});
}

const Size& TextBMFont::getContentSize() const {
    syncSize();
    return m_contentSize;
}

void TextBMFont::visit(Renderer& renderer, const AffineTransform& parentToWorld, uint8_t parentOpacity,
                       const Color3B& parentColor) {
    syncSize();
    Widget::visit(renderer, parentToWorld, parentOpacity, parentColor);
}

void TextBMFont::draw(Renderer& renderer, const AffineTransform& toWorld, const Color4B& displayed) {
    visitRenderer(m_label, renderer, toWorld, displayed);
}

void TextBMFont::copyProperties(const Node& other) {
    Widget::copyProperties(other);
    auto* o = dynamic_cast<const TextBMFont*>(&other);
    if (!o) return;
    m_text = o->m_text;
    if (!o->m_fntFile.empty()) setFntFile(o->m_fntFile);
    setString(o->m_text);
}

// ---------------------------------------------------------------- TextAtlas

TextAtlas::TextAtlas() = default;
TextAtlas::~TextAtlas() {
    if (m_label) m_label->release();
}

TextAtlas* TextAtlas::create() {
    return autoreleaseCreated(new TextAtlas());
}

TextAtlas* TextAtlas::create(const std::string& text, const std::string& charMapFile, int itemWidth,
                             int itemHeight, const std::string& startCharMap) {
    TextAtlas* t = create();
    t->setProperty(text, charMapFile, itemWidth, itemHeight, startCharMap);
    return t;
}

bool TextAtlas::setProperty(const std::string& text, const std::string& charMapFile, int itemWidth,
                            int itemHeight, const std::string& startCharMap) {
    m_text = text;
    m_charMapFile = charMapFile;
    m_itemWidth = itemWidth;
    m_itemHeight = itemHeight;
    m_startChar = startCharMap;
    const int first = startCharMap.empty() ? 0 : static_cast<unsigned char>(startCharMap[0]);
    Label* l = Label::createWithCharMap(charMapFile, itemWidth, itemHeight, first);
    if (!l) return false;
    l->retain();
    if (m_label) m_label->release();
    m_label = l;
    m_label->setString(text);
    return true;
}

void TextAtlas::setString(const std::string& text) {
    m_text = text;
    if (m_label) m_label->setString(text);
}

void TextAtlas::syncSize() const {
    auto* self = const_cast<TextAtlas*>(this);
    if (m_label && m_ignoreSize) self->m_contentSize = m_label->getContentSize();
    if (m_label) self->m_label->setPosition({m_contentSize.width / 2, m_contentSize.height / 2});
}

const Size& TextAtlas::getContentSize() const {
    syncSize();
    return m_contentSize;
}

void TextAtlas::visit(Renderer& renderer, const AffineTransform& parentToWorld, uint8_t parentOpacity,
                      const Color3B& parentColor) {
    syncSize();
    Widget::visit(renderer, parentToWorld, parentOpacity, parentColor);
}

void TextAtlas::draw(Renderer& renderer, const AffineTransform& toWorld, const Color4B& displayed) {
    visitRenderer(m_label, renderer, toWorld, displayed);
}

void TextAtlas::copyProperties(const Node& other) {
    Widget::copyProperties(other);
    auto* o = dynamic_cast<const TextAtlas*>(&other);
    if (!o) return;
    if (!o->m_charMapFile.empty()) {
        setProperty(o->m_text, o->m_charMapFile, o->m_itemWidth, o->m_itemHeight, o->m_startChar);
    } else {
        m_text = o->m_text;
    }
}

// ---------------------------------------------------------------- LoadingBar

LoadingBar::LoadingBar() = default;
LoadingBar::~LoadingBar() {
    dropImage(m_image);
}

LoadingBar* LoadingBar::create() {
    LoadingBar* b = autoreleaseCreated(new LoadingBar());
    if (b) b->m_image = makeImage();
    return b;
}

LoadingBar* LoadingBar::create(const std::string& texture, float percentage) {
    LoadingBar* b = create();
    b->loadTexture(texture);
    b->setPercent(percentage);
    return b;
}

bool LoadingBar::loadTexture(const std::string& texture, TextureResType) {
    m_file = texture;
    bool ok = loadImage(m_image, texture);
    refreshAutoSize();
    return ok;
}

void LoadingBar::setPercent(float percent) {
    m_percent = std::clamp(percent, 0.0f, 100.0f);
}

Size LoadingBar::getAutoRenderSize() const {
    return m_image->getOriginalSize();
}

void LoadingBar::draw(Renderer& renderer, const AffineTransform& toWorld, const Color4B& displayed) {
    Texture2D* tex = m_image->getTexture();
    if (!tex || m_percent <= 0) return;
    const float f = m_percent / 100.0f;
    const Rect& r = m_image->getTextureRect();
    const float w = m_contentSize.width * f, h = m_contentSize.height;
    Rect src(r.origin.x, r.origin.y, r.size.width * f, r.size.height);
    float x = 0;
    if (m_direction == Direction::RIGHT) {
        src.origin.x = r.origin.x + r.size.width * (1 - f);
        x = m_contentSize.width - w;
    }
    renderer.drawTexture(tex, src, w, h, AffineTransform::translation(x, 0).then(toWorld), displayed);
}

void LoadingBar::copyProperties(const Node& other) {
    Widget::copyProperties(other);
    auto* o = dynamic_cast<const LoadingBar*>(&other);
    if (!o) return;
    if (!m_image) m_image = makeImage();
    m_file = o->m_file;
    copyImage(m_image, o->m_image);
    m_percent = o->m_percent;
    m_direction = o->m_direction;
}

}  // namespace engine::ui
