#include "engine/ui/EditBox.h"

#include <SDL.h>

#include "engine/Director.h"
#include "engine/base/EventDispatcher.h"
#include "engine/renderer/Renderer.h"
#include "engine/sprite/Sprite.h"
#include "engine/text/Label.h"

namespace engine::ui {

EditBox* EditBox::s_focused = nullptr;

EditBox::EditBox() = default;

EditBox::~EditBox() {
    if (s_focused == this) s_focused = nullptr;
    if (m_outsideListener) {
        Director::getInstance()->getEventDispatcher()->removeEventListener(m_outsideListener);
        m_outsideListener->release();
    }
    if (m_background) m_background->release();
    if (m_label) m_label->release();
}

bool EditBox::init() {
    if (!m_background) {
        m_background = Scale9Sprite::create();
        m_background->retain();
    }
    if (!m_label) {
        m_label =
            Label::createWithSystemFont("", "", 36, Size::ZERO, TextHAlignment::LEFT, TextVAlignment::CENTER);
        m_label->retain();
        m_label->setAnchorPoint({0.0f, 0.5f});
    }
    setTouchEnabled(true);
    return true;
}

EditBox* EditBox::create(const Size& size, const std::string& background) {
    EditBox* e = autoreleaseCreated(new EditBox());
    if (!e) return nullptr;
    if (!background.empty()) e->m_background->setTexture(background);
    e->setContentSize(size);
    e->refreshLabel();
    return e;
}

void EditBox::onSizeChanged() {
    if (m_background) {
        m_background->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
        m_background->setPosition({m_contentSize.width / 2, m_contentSize.height / 2});
        m_background->setContentSize(m_contentSize);
    }
    if (m_label) {
        // A small margin keeps the text off the frame.
        m_label->setPosition({10.0f, m_contentSize.height / 2});
        m_label->setDimensions(std::max(0.0f, m_contentSize.width - 20.0f), 0);
    }
}

void EditBox::refreshLabel() {
    if (!m_label) return;
    if (m_text.empty()) {
        m_label->setString(m_placeholder);
        m_label->setTextColor(Color4B(m_placeholderColor, 255));
        return;
    }
    std::string shown = m_text;
    if (m_password) shown = std::string(Label::decodeUtf8(m_text).size(), '*');
    m_label->setString(shown);
    m_label->setTextColor(Color4B(m_fontColor, 255));
}

std::string EditBox::filter(const std::string& utf8) const {
    std::string out;
    for (char32_t c : Label::decodeUtf8(utf8)) {
        if (c < 0x20 || c == 0x7F) continue;
        if ((m_mode == InputMode::NUMERIC || m_mode == InputMode::PHONE_NUMBER) && (c < '0' || c > '9'))
            continue;
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

void EditBox::setText(const std::string& text) {
    std::string clean = filter(text);
    if (m_maxLength > 0) {
        auto cps = Label::decodeUtf8(clean);
        if (cps.size() > static_cast<std::size_t>(m_maxLength)) {
            std::string cut;
            std::size_t count = 0;
            for (std::size_t i = 0; i < clean.size() && count < static_cast<std::size_t>(m_maxLength);) {
                std::size_t len = 1;
                while (i + len < clean.size() && (static_cast<unsigned char>(clean[i + len]) & 0xC0) == 0x80)
                    ++len;
                cut.append(clean, i, len);
                i += len;
                ++count;
            }
            clean = cut;
        }
    }
    m_text = clean;
    refreshLabel();
}

void EditBox::setPlaceHolder(const std::string& text) {
    m_placeholder = Label::sanitizeUtf8(text);
    refreshLabel();
}

void EditBox::setFontSize(float size) {
    if (m_label) m_label->setSystemFontSize(size);
}

void EditBox::setFontName(const std::string& name) {
    if (m_label) m_label->setSystemFontName(name);
}

void EditBox::setFontColor(const Color3B& color) {
    m_fontColor = color;
    refreshLabel();
}

void EditBox::setPlaceholderFontColor(const Color3B& color) {
    m_placeholderColor = color;
    refreshLabel();
}

void EditBox::setMaxLength(int length) {
    m_maxLength = std::max(0, length);
    setText(m_text);
}

void EditBox::restartCaret() {
    m_caretOn = true;
    if (!isAttached()) return;
    schedule([this](float) { m_caretOn = !m_caretOn; }, kCaretBlink, "caret");
}

void EditBox::attachWithIME() {
    if (s_focused == this) return;
    if (s_focused) s_focused->detachWithIME();
    s_focused = this;
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_StartTextInput();
    // A touch that begins anywhere outside the box ends the entry; the touch itself goes on to
    // whatever it was meant for.
    if (!m_outsideListener) {
        m_outsideListener = EventListenerTouchOneByOne::create();
        m_outsideListener->retain();
        m_outsideListener->onTouchBegan = [this](Touch* touch, Event*) {
            if (!hitTest(touch->getLocation())) detachWithIME();
            return false;
        };
        Director::getInstance()->getEventDispatcher()->addEventListenerWithFixedPriority(m_outsideListener,
                                                                                         -1000);
    }
    restartCaret();
    if (onEditingDidBegin) onEditingDidBegin(this);
}

void EditBox::detachWithIME() {
    if (s_focused != this) return;
    s_focused = nullptr;
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_StopTextInput();
    unschedule("caret");
    m_caretOn = false;
    if (m_outsideListener) {
        Director::getInstance()->getEventDispatcher()->removeEventListener(m_outsideListener);
        m_outsideListener->release();
        m_outsideListener = nullptr;
    }
    RefPtr<EditBox> self(this);
    if (onEditingDidEnd) onEditingDidEnd(this);
}

void EditBox::insertText(const std::string& utf8) {
    std::string before = m_text;
    setText(m_text + filter(utf8));
    restartCaret();
    if (m_text != before && onTextChanged) onTextChanged(this, m_text);
}

void EditBox::deleteBackward() {
    if (m_text.empty()) return;
    std::size_t i = m_text.size() - 1;
    while (i > 0 && (static_cast<unsigned char>(m_text[i]) & 0xC0) == 0x80)
        --i;
    m_text.erase(i);
    refreshLabel();
    restartCaret();
    if (onTextChanged) onTextChanged(this, m_text);
}

Vec2 EditBox::getCaretPosition() const {
    // Right after the typed text; at the start while only the placeholder shows.
    float x = m_label ? m_label->getPositionX() : 10.0f;
    if (m_label && !m_text.empty()) {
        const Rect text = m_label->getTextBounds();
        x += text.origin.x + text.size.width;
    }
    return {x + 2.0f, m_contentSize.height / 2};
}

void EditBox::releaseUpEvent() {
    RefPtr<EditBox> self(this);
    Widget::releaseUpEvent();
    attachWithIME();
}

void EditBox::onExit() {
    detachWithIME();
    Widget::onExit();
}

void EditBox::draw(Renderer& renderer, const AffineTransform& toWorld, const Color4B& displayed) {
    visitRenderer(m_background, renderer, toWorld, displayed);
    visitRenderer(m_label, renderer, toWorld, displayed);
    if (isCaretVisible()) {
        const Vec2 at = getCaretPosition();
        const float h =
            std::min(m_contentSize.height - 8.0f, (m_label ? m_label->getSystemFontSize() : 36) * 1.2f);
        if (h > 0) {
            const Color4B c{static_cast<uint8_t>(m_fontColor.r * displayed.r / 255),
                            static_cast<uint8_t>(m_fontColor.g * displayed.g / 255),
                            static_cast<uint8_t>(m_fontColor.b * displayed.b / 255), displayed.a};
            renderer.drawSolidRect(4.0f, h,
                                   AffineTransform::translation(at.x - 2.0f, at.y - h / 2).then(toWorld), c);
        }
    }
}

void EditBox::copyProperties(const Node& other) {
    Widget::copyProperties(other);
    auto* o = dynamic_cast<const EditBox*>(&other);
    if (!o) return;
    if (o->m_background->getTexture())
        m_background->setTexture(o->m_background->getTexture(), o->m_background->getTextureRect());
    m_placeholder = o->m_placeholder;
    m_fontColor = o->m_fontColor;
    m_placeholderColor = o->m_placeholderColor;
    m_maxLength = o->m_maxLength;
    m_mode = o->m_mode;
    m_password = o->m_password;
    m_label->setSystemFontSize(o->m_label->getSystemFontSize());
    m_label->setSystemFontName(o->m_label->getSystemFontName());
    m_text = o->m_text;
    onSizeChanged();
    refreshLabel();
}

}  // namespace engine::ui
