// A one-line text entry (the room number box). Tapping it takes the keyboard focus: on the
// desktop, typed text arrives as SDL text input, Backspace deletes the last character, Return
// ends the entry, and so does a touch anywhere outside the box. Only one edit box has the focus
// at a time. While it has the focus a caret blinks after the text (0.5 s on, 0.5 s off, shown
// again at once after every change), in the text colour.
//
// Input modes filter what is typed: NUMERIC keeps digits only, ANY keeps every character except
// control characters. The maximum length counts characters, not bytes. Text that is not valid
// UTF-8 is repaired (U+FFFD) before it is stored.
#pragma once

#include <functional>
#include <string>

#include "engine/ui/Widget.h"

namespace engine {
class Label;
class Scale9Sprite;
}  // namespace engine

namespace engine::ui {

class EditBox : public Widget {
public:
    enum class InputMode { ANY, NUMERIC, PHONE_NUMBER, SINGLE_LINE };
    enum class InputFlag { INITIAL_CAPS_ALL_CHARACTERS, PASSWORD, SENSITIVE };

    static EditBox* create(const Size& size, const std::string& background = "");

    void setText(const std::string& text);
    const std::string& getText() const { return m_text; }
    void setPlaceHolder(const std::string& text);
    const std::string& getPlaceHolder() const { return m_placeholder; }
    void setFontSize(float size);
    void setFontName(const std::string& name);
    void setFontColor(const Color3B& color);
    void setPlaceholderFontColor(const Color3B& color);
    // 0 = no limit.
    void setMaxLength(int length);
    int getMaxLength() const { return m_maxLength; }
    void setInputMode(InputMode mode) { m_mode = mode; }
    InputMode getInputMode() const { return m_mode; }
    void setInputFlag(InputFlag flag) { m_password = flag == InputFlag::PASSWORD; }

    // Focus.
    void attachWithIME();
    void detachWithIME();
    bool isAttached() const { return s_focused == this; }
    static EditBox* getFocused() { return s_focused; }
    // The caret is drawn now (focused, in the "on" half of its blink).
    bool isCaretVisible() const { return isAttached() && m_caretOn; }
    // Where the caret stands, in the box's own space (its centre line).
    Vec2 getCaretPosition() const;
    static constexpr float kCaretBlink = 0.5f;

    // Typing, as the desktop's text input or a test delivers it.
    void insertText(const std::string& utf8);
    void deleteBackward();

    std::function<void(EditBox*)> onEditingDidBegin;
    std::function<void(EditBox*, const std::string&)> onTextChanged;
    std::function<void(EditBox*)> onEditingDidEnd;
    std::function<void(EditBox*)> onReturn;

    void onExit() override;
    void draw(Renderer& renderer, const AffineTransform& toWorld, const Color4B& displayed) override;
    std::string getDescription() const override { return "EditBox"; }
    std::string getDumpText() const override { return m_text; }

protected:
    EditBox();
    ~EditBox() override;
    bool init() override;
    Node* createCloneInstance() const override { return new EditBox(); }
    void copyProperties(const Node& other) override;
    void onSizeChanged() override;
    void releaseUpEvent() override;
    void refreshLabel();
    void restartCaret();
    std::string filter(const std::string& utf8) const;

    static EditBox* s_focused;
    Scale9Sprite* m_background = nullptr;
    Label* m_label = nullptr;
    std::string m_text;
    std::string m_placeholder;
    Color3B m_fontColor{255, 255, 255};
    Color3B m_placeholderColor{160, 160, 160};
    int m_maxLength = 0;
    InputMode m_mode = InputMode::ANY;
    bool m_password = false;
    bool m_caretOn = false;
    EventListenerTouchOneByOne* m_outsideListener = nullptr;  // retained while focused
};

}  // namespace engine::ui
