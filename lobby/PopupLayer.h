// PopupLayer: a modal dialog built in code (background picture, title, text, buttons). While it is
// shown it swallows every touch that its buttons do not take; pressing any button calls the
// owner's callback with that button and removes the dialog. PopupLayer::popLayer points at the
// dialog that exists (the lobby's back key does nothing while it is set).
//
// CMessageBox: the process-wide maker of the two standard message boxes (one button, or confirm
// and cancel) on top of a screen.
//
// Main thread only.
#pragma once

#include <functional>
#include <string>

#include "engine/Scene.h"
#include "engine/ui/Widget.h"

namespace engine {
class Label;
class Scale9Sprite;
class Sprite;
}  // namespace engine

namespace engine::ui {
class Button;
}

class PopupLayer : public engine::Layer {
public:
    // Called with the pressed button (its tag tells which) and the touch event.
    using ButtonCallback = std::function<void(engine::Node* pButton, engine::ui::Widget::TouchEventType eType)>;

    // The dialog that exists (the newest while several do), or null.
    static PopupLayer* popLayer;

    // Title and text colour.
    static constexpr engine::Color3B kTextColor{250, 250, 250};
    // The text area's height, and how far the title sits below the top edge of the background.
    static constexpr float kContentHeight = 150.0f;
    static constexpr float kTitleBelowTop = 45.0f;

    // A dialog with that background picture (size 0 x 0: the picture gives the dialog's size).
    static PopupLayer* create(const std::string& strBackground);

    void setTitle(const std::string& strTitle, int nFontSize = 20);
    void setContentText(const std::string& strText, int nFontSize = 20, int nPadding = 50, int nPaddingTop = 100);
    void setCallBackFunc(ButtonCallback callback) { m_callback = std::move(callback); }
    // A button with those pictures and the tag, in the holder; the dialog lays the buttons out in a
    // row when it enters the screen, the first one added on the right.
    bool addButton(const std::string& strNormal, const std::string& strPressed, int nTag = 0);
    // On touch end: the callback (if any), then the dialog removes itself.
    void buttonCallBack(engine::Ref* pSender, engine::ui::Widget::TouchEventType eType);

    // Accessors.
    engine::Node* getMenuButton() const { return m_pMenu; }
    void setMenuButton(engine::Node* pMenu);
    engine::Sprite* getSprBackGround() const { return m_pSprBackGround; }
    void setSprBackGround(engine::Sprite* pSprite);
    // A 9-slice background stretched to the dialog's size when that size is not 0 x 0.
    engine::Scale9Sprite* getS9BackGround() const { return m_pS9BackGround; }
    void setS9BackGround(engine::Scale9Sprite* pSprite);
    engine::Label* getLabelTitle() const { return m_pLabelTitle; }
    void setLabelTitle(engine::Label* pLabel);
    engine::Label* getLabelContentText() const { return m_pLabelContent; }
    void setLabelContentText(engine::Label* pLabel);
    int getContentPadding() const { return m_nContentPadding; }
    int getContentPaddingTop() const { return m_nContentPaddingTop; }

    void onEnter() override;
    std::string getDescription() const override { return "PopupLayer"; }

protected:
    PopupLayer();
    ~PopupLayer() override;
    bool init() override;

private:
    // Places the background, buttons, title and text for the screen (run when entering it).
    void layoutForScreen();
    // Swaps a member child: the old one leaves the dialog, the new one joins it.
    template <class T>
    void replaceChild(T*& pMember, T* pNew, int nZOrder);

    engine::Node* m_pMenu = nullptr;
    engine::Sprite* m_pSprBackGround = nullptr;
    engine::Scale9Sprite* m_pS9BackGround = nullptr;
    engine::Label* m_pLabelTitle = nullptr;
    engine::Label* m_pLabelContent = nullptr;
    int m_nContentPadding = 0;
    int m_nContentPaddingTop = 0;
    ButtonCallback m_callback;
};

class CMessageBox {
public:
    static constexpr const char* kBackground = "msgbox_bg.png";
    static constexpr const char* kConfirmNormal = "confirm_normal.png";
    static constexpr const char* kConfirmPressed = "confirm_hover.png";
    static constexpr const char* kCancelNormal = "cancle_normal.png";
    static constexpr const char* kCancelPressed = "cancle_hover.png";
    static constexpr int kTitleSize = 50;
    static constexpr int kTextSize = 50;
    static constexpr int kTextPadding = 50;
    static constexpr int kTextHeight = 150;
    static constexpr int kOneButtonDepth = 98;
    static constexpr int kTwoButtonDepth = 99;

    static CMessageBox* getInstance();

    // A box with one confirm button (tag nTag) on pParent at depth 98; answers the dialog.
    PopupLayer* PopMsg(engine::Node* pParent, const std::string& strTitle, const std::string& strText,
                       PopupLayer::ButtonCallback callback, int nTag);
    // A box with confirm (nConfirmTag) on the right and cancel (nCancelTag), at depth 99.
    PopupLayer* PopMsg(engine::Node* pParent, const std::string& strTitle, const std::string& strText,
                       PopupLayer::ButtonCallback callback, int nConfirmTag, int nCancelTag);

private:
    CMessageBox() = default;
    PopupLayer* Build(const std::string& strTitle, const std::string& strText, PopupLayer::ButtonCallback callback,
                      int nConfirmTag);
    void Show(engine::Node* pParent, PopupLayer* pPopup, int nDepth);
};
