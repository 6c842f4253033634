// PopupLayer and CMessageBox: the modal dialog built in code and the standard message boxes (see
// PopupLayer.h).
#include "lobby/PopupLayer.h"

#include <cmath>
#include <vector>

#include "engine/Director.h"
#include "engine/base/EventDispatcher.h"
#include "engine/sprite/Sprite.h"
#include "engine/text/Label.h"
#include "engine/ui/Layout.h"
#include "engine/ui/Widgets.h"

namespace {
constexpr const char* kFontName = "Arial";
// Drawing order inside the dialog: background, texts, then the buttons on top.
constexpr int kMaskZ = -1;
constexpr int kBackgroundZ = 0;
constexpr int kLabelZ = 1;
constexpr int kMenuZ = 2;
}  // namespace

PopupLayer* PopupLayer::popLayer = nullptr;

namespace {
// Every dialog alive, oldest first: when the newest goes, popLayer falls back to the one beneath
// it rather than to none while that one is still on the screen.
std::vector<PopupLayer*>& LivePopups() {
    static std::vector<PopupLayer*> live;
    return live;
}
}  // namespace

PopupLayer::PopupLayer() {
    LivePopups().push_back(this);
    popLayer = this;
}

PopupLayer::~PopupLayer() {
    std::erase(LivePopups(), this);
    popLayer = LivePopups().empty() ? nullptr : LivePopups().back();
}

PopupLayer* PopupLayer::create(const std::string& strBackground) {
    PopupLayer* pLayer = autoreleaseCreated(new PopupLayer());
    if (pLayer != nullptr) pLayer->setSprBackGround(engine::Sprite::create(strBackground));
    return pLayer;
}

bool PopupLayer::init() {
    if (!engine::Layer::init()) return false;
    setContentSize(engine::Size::ZERO);
    // What lies behind the dialog is dimmed, as behind every dialog.
    addChild(engine::ui::DialogMask::create(), kMaskZ);

    engine::Node* pMenu = engine::Node::create();
    pMenu->setPosition(engine::Vec2::ZERO);
    setMenuButton(pMenu);

    // Modal: every touch that reaches the dialog (its buttons come first) stops here.
    auto* pListener = engine::EventListenerTouchOneByOne::create();
    pListener->setSwallowTouches(true);
    pListener->onTouchBegan = [](engine::Touch*, engine::Event*) { return true; };
    engine::Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(pListener, this);
    return true;
}

template <class T>
void PopupLayer::replaceChild(T*& pMember, T* pNew, int nZOrder) {
    if (pMember == pNew) return;
    if (pMember != nullptr) removeChild(pMember);
    pMember = pNew;
    if (pMember != nullptr) addChild(pMember, nZOrder);
}

void PopupLayer::setMenuButton(engine::Node* pMenu) {
    replaceChild(m_pMenu, pMenu, kMenuZ);
}

void PopupLayer::setSprBackGround(engine::Sprite* pSprite) {
    replaceChild(m_pSprBackGround, pSprite, kBackgroundZ);
}

void PopupLayer::setS9BackGround(engine::Scale9Sprite* pSprite) {
    replaceChild(m_pS9BackGround, pSprite, kBackgroundZ);
}

void PopupLayer::setLabelTitle(engine::Label* pLabel) {
    replaceChild(m_pLabelTitle, pLabel, kLabelZ);
}

void PopupLayer::setLabelContentText(engine::Label* pLabel) {
    replaceChild(m_pLabelContent, pLabel, kLabelZ);
}

void PopupLayer::setTitle(const std::string& strTitle, int nFontSize) {
    engine::Label* pLabel = engine::Label::createWithSystemFont(strTitle, kFontName, static_cast<float>(nFontSize));
    pLabel->setTextColor(engine::Color4B(kTextColor, 255));
    setLabelTitle(pLabel);
}

void PopupLayer::setContentText(const std::string& strText, int nFontSize, int nPadding, int nPaddingTop) {
    engine::Label* pLabel = engine::Label::createWithSystemFont(strText, kFontName, static_cast<float>(nFontSize));
    pLabel->setTextColor(engine::Color4B(kTextColor, 255));
    setLabelContentText(pLabel);
    m_nContentPadding = nPadding;
    m_nContentPaddingTop = nPaddingTop;
}

bool PopupLayer::addButton(const std::string& strNormal, const std::string& strPressed, int nTag) {
    const engine::Size winSize = engine::Director::getInstance()->getWinSize();
    engine::ui::Button* pButton = engine::ui::Button::create(strNormal, strPressed);
    if (pButton == nullptr) return false;
    pButton->setTag(nTag);
    pButton->setTouchEnabled(true);
    pButton->setPosition(engine::Vec2(winSize.width / 2, winSize.height / 2));
    pButton->addTouchEventListener(
        [this](engine::Ref* pSender, engine::ui::Widget::TouchEventType eType) { buttonCallBack(pSender, eType); });
    m_pMenu->addChild(pButton);
    return true;
}

void PopupLayer::buttonCallBack(engine::Ref* pSender, engine::ui::Widget::TouchEventType eType) {
    if (eType != engine::ui::Widget::TouchEventType::ENDED) return;
    engine::RefPtr<PopupLayer> self(this);  // the callback may drop the last other reference
    if (m_callback) {
        ButtonCallback callback = m_callback;
        callback(dynamic_cast<engine::Node*>(pSender), eType);
    }
    removeFromParent();
}

void PopupLayer::onEnter() {
    engine::Layer::onEnter();
    layoutForScreen();
}

void PopupLayer::layoutForScreen() {
    const engine::Size winSize = engine::Director::getInstance()->getWinSize();
    const engine::Vec2 centre(winSize.width / 2, winSize.height / 2);

    // The dialog's size: the background picture's while the dialog has none of its own, else the
    // dialog's, with the 9-slice background stretched to it.
    engine::Size dialogSize = getContentSize();
    if (dialogSize.width == 0 && dialogSize.height == 0) {
        if (m_pSprBackGround != nullptr) dialogSize = m_pSprBackGround->getContentSize();
        if (m_pSprBackGround != nullptr) m_pSprBackGround->setPosition(centre);
    } else {
        if (m_pS9BackGround != nullptr) {
            m_pS9BackGround->setPreferredSize(dialogSize);
            m_pS9BackGround->setPosition(centre);
        }
        if (m_pSprBackGround != nullptr) m_pSprBackGround->setPosition(centre);
    }

    // Buttons in a row, in the order added from right to left.
    const auto& buttons = m_pMenu->getChildren();
    const float fCount = static_cast<float>(buttons.size());
    const float fButtonY = std::trunc(winSize.height / 2 - dialogSize.height / 3 + 20);
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        const float fWidth = buttons[i]->getContentSize().width;
        const float fX = winSize.width / 2 + fCount * fWidth / 2 - fWidth * (static_cast<float>(i) + 0.5f);
        buttons[i]->setPosition(engine::Vec2(fX, fButtonY));
    }

    if (m_pLabelTitle != nullptr) {
        m_pLabelTitle->setPosition(engine::Vec2(centre.x, centre.y + dialogSize.height / 2 - kTitleBelowTop));
    }
    if (m_pLabelContent != nullptr) {
        m_pLabelContent->setDimensions(dialogSize.width - 2.0f * static_cast<float>(m_nContentPadding), kContentHeight);
        m_pLabelContent->setHorizontalAlignment(engine::TextHAlignment::CENTER);
        m_pLabelContent->setVerticalAlignment(engine::TextVAlignment::CENTER);
        m_pLabelContent->setPosition(centre);
    }
    setPosition(engine::Vec2::ZERO);
}

// ---------------------------------------------------------------- CMessageBox

CMessageBox* CMessageBox::getInstance() {
    static CMessageBox instance;
    return &instance;
}

PopupLayer* CMessageBox::Build(const std::string& strTitle, const std::string& strText,
                               PopupLayer::ButtonCallback callback, int nConfirmTag) {
    PopupLayer* pPopup = PopupLayer::create(kBackground);
    if (pPopup == nullptr) return nullptr;
    pPopup->setTitle(strTitle, kTitleSize);
    pPopup->setContentText(strText, kTextSize, kTextPadding, kTextHeight);
    pPopup->setCallBackFunc(std::move(callback));
    pPopup->addButton(kConfirmNormal, kConfirmPressed, nConfirmTag);
    return pPopup;
}

void CMessageBox::Show(engine::Node* pParent, PopupLayer* pPopup, int nDepth) {
    const engine::Vec2 origin = engine::Director::getInstance()->getVisibleOrigin();
    const engine::Size visible = engine::Director::getInstance()->getVisibleSize();
    pPopup->setPosition(engine::Vec2(origin.x, origin.y + visible.height));
    if (pParent != nullptr) pParent->addChild(pPopup, nDepth);
}

PopupLayer* CMessageBox::PopMsg(engine::Node* pParent, const std::string& strTitle, const std::string& strText,
                                PopupLayer::ButtonCallback callback, int nTag) {
    PopupLayer* pPopup = Build(strTitle, strText, std::move(callback), nTag);
    if (pPopup != nullptr) Show(pParent, pPopup, kOneButtonDepth);
    return pPopup;
}

PopupLayer* CMessageBox::PopMsg(engine::Node* pParent, const std::string& strTitle, const std::string& strText,
                                PopupLayer::ButtonCallback callback, int nConfirmTag, int nCancelTag) {
    PopupLayer* pPopup = Build(strTitle, strText, std::move(callback), nConfirmTag);
    if (pPopup == nullptr) return nullptr;
    pPopup->addButton(kCancelNormal, kCancelPressed, nCancelTag);
    Show(pParent, pPopup, kTwoButtonDepth);
    return pPopup;
}
