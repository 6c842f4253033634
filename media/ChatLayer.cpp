// The quick-chat panel: choosing and sending, and the bubbles of relayed choices.
#include "media/ChatLayer.h"

#include <algorithm>
#include <cstring>

#include "engine/actions/Action.h"
#include "engine/services/UserDefault.h"
#include "engine/sprite/Sprite.h"
#include "engine/text/Label.h"
#include "engine/ui/Layout.h"
#include "engine/ui/LayoutLoader.h"
#include "engine/ui/Widgets.h"
#include "kernel/LvLog.h"
#include "media/Sound.h"

namespace {

using engine::ui::Widget;
using TouchType = Widget::TouchEventType;

// Phrases of two lines; the others have three.
constexpr bool IsTwoLinePhrase(int n) {
    return n == 1 || n == 2 || n == 4 || n == 9;
}

const engine::Size PHRASE_BUBBLE{280.0f, 190.0f};
const engine::Size FACE_BUBBLE{200.0f, 170.0f};
constexpr float CONTENT_Y = 0.63f;  // of the bubble's height, for an unflipped bubble
constexpr float PHRASE_FONT_SIZE = 36.0f;
constexpr float PHRASE_MARGIN = 12.0f;  // between the longest line and the bubble's sides
const engine::Rect BUBBLE_INSETS{100.0f, 60.0f, 1.0f, 1.0f};
constexpr float DESIGN_CENTRE_X = 960.0f;
constexpr float DESIGN_CENTRE_Y = 540.0f;

template <class F>
Widget::ccWidgetTouchCallback OnEnd(F fn) {
    return [fn](engine::Ref*, TouchType type) {
        if (type == TouchType::ENDED) fn();
    };
}

}  // namespace

CChatLayer* CChatLayer::create(IChatTable* pTable) {
    auto* pLayer = new CChatLayer(pTable);
    pLayer->m_wSubCmd = SUB_CHAT;
    return autoreleaseCreated(pLayer);
}

std::string CChatLayer::PhraseText(int nPhrase) const {
    if (nPhrase < 1 || nPhrase > PHRASE_COUNT || m_pTable == nullptr) return {};
    std::string strText;
    const int nLines = IsTwoLinePhrase(nPhrase) ? 2 : 3;
    for (int nLine = 1; nLine <= nLines; ++nLine) {
        if (nLine > 1) strText += "\n";
        strText += m_pTable->GetChatText("Voice" + std::to_string(nPhrase) + "_" + std::to_string(nLine));
    }
    return strText;
}

std::string CChatLayer::PhraseVoice(int nPhrase, BYTE cbGender) {
    return cbGender == 1 ? "Common/Chat/voice/gen/man_chat" + std::to_string(nPhrase) + ".mp3"
                         : "Common/Chat/voice/lady/woman_chat" + std::to_string(nPhrase) + ".mp3";
}

std::string CChatLayer::FacePicture(int nFace) {
    return "Chat/Face/chatface_" + std::to_string(nFace) + ".png";
}

bool CChatLayer::init() {
    if (!Layer::init()) return false;
    engine::Node* pRoot = engine::LayoutLoader::createNode(LAYOUT_FILE);
    if (pRoot == nullptr) return false;
    addChild(pRoot);
    m_pListVoice = engine::ui::Helper::seekWidgetByName(pRoot, "ListViewVoice");
    m_pScrollFace = engine::ui::Helper::seekWidgetByName(pRoot, "ScrollViewFace");
    m_pButtonFace = engine::ui::Helper::seekWidgetByName(pRoot, "ButtonFace");
    m_pButtonVoice = engine::ui::Helper::seekWidgetByName(pRoot, "ButtonVoice");
    Widget* pCover = engine::ui::Helper::seekWidgetByName(pRoot, "Panel_1");
    auto* pList = dynamic_cast<engine::ui::ListView*>(m_pListVoice);
    auto* pScroll = dynamic_cast<engine::ui::ScrollView*>(m_pScrollFace);
    if (pList == nullptr || pScroll == nullptr || m_pButtonFace == nullptr || m_pButtonVoice == nullptr ||
        pCover == nullptr) {
        LvLog("qlog: %s lacks a widget", LAYOUT_FILE);
        return false;
    }
    // Phrase rows: each item's tag is its phrase; the row shows the phrase on one line.
    for (Widget* pItem : pList->getItems()) {
        const int nPhrase = pItem->getTag();
        std::string strLine = PhraseText(nPhrase);
        for (std::size_t n = strLine.find('\n'); n != std::string::npos; n = strLine.find('\n'))
            strLine.erase(n, 1);
        if (auto* pText =
                dynamic_cast<engine::ui::Text*>(engine::ui::Helper::seekNodeByName(pItem, "Text_phrase")))
            pText->setString(strLine);
        pItem->setTouchEnabled(true);
        pItem->addTouchEventListener(OnEnd([this, nPhrase] { sendChoice(CHAT_KIND_PHRASE, nPhrase); }));
    }
    for (int nFace = 1; nFace <= FACE_COUNT; ++nFace) {
        Widget* pFace = engine::ui::Helper::seekWidgetByTag(pScroll, nFace);
        if (pFace == nullptr) continue;
        pFace->setTouchEnabled(true);
        pFace->addTouchEventListener(OnEnd([this, nFace] { sendChoice(CHAT_KIND_FACE, nFace); }));
    }
    m_pButtonFace->addTouchEventListener(OnEnd([this] { showTab(0); }));
    m_pButtonVoice->addTouchEventListener(OnEnd([this] { showTab(1); }));
    pCover->setTouchEnabled(true);
    pCover->addTouchEventListener(OnEnd([this] { setVisible(false); }));
    updateChatLayer();
    setVisible(false);
    return true;
}

void CChatLayer::showTab(int nTab) {
    engine::UserDefault::getInstance()->setIntegerForKey(TAB_KEY, nTab);
    updateChatLayer();
}

void CChatLayer::updateChatLayer() {
    const bool bPhrases = engine::UserDefault::getInstance()->getIntegerForKey(TAB_KEY, 0) == 1;
    m_pListVoice->setVisible(bPhrases);
    m_pScrollFace->setVisible(!bPhrases);
    m_pButtonFace->setEnabled(bPhrases);
    m_pButtonVoice->setEnabled(!bPhrases);
    setVisible(true);
}

void CChatLayer::sendChoice(WORD wKind, int nIndex) {
    tagQuickChat chat{};
    chat.wChairID = m_pTable != nullptr ? m_pTable->GetChatChair() : INVALID_CHAIR;
    chat.wKind = wKind;
    chat.nIndex = nIndex;
    if (m_pTable != nullptr) m_pTable->SendChat(m_wSubCmd, &chat, sizeof(chat));
    setVisible(false);
}

bool CChatLayer::PlayChat(const void* pData, DWORD dwSize, engine::Node* pRoot, const engine::Vec2& seatPos,
                          int nViewPos) {
    if (pData == nullptr || dwSize != sizeof(tagQuickChat) || pRoot == nullptr) return false;
    tagQuickChat chat;
    std::memcpy(&chat, pData, sizeof(chat));

    const std::string strNode = "ChatNode_" + std::to_string(nViewPos);
    engine::Node* pNode = pRoot->getChildByName(strNode);
    if (pNode == nullptr) {
        pNode = engine::Node::create();
        pRoot->addChild(pNode, CHAT_NODE_Z_ORDER, strNode);
    }
    pNode->stopAllActions();
    pNode->removeAllChildren();

    engine::Scale9Sprite* pBubble = engine::Scale9Sprite::create(BUBBLE_PICTURE, BUBBLE_INSETS);
    if (pBubble == nullptr) return true;
    pBubble->setScale9Enabled(true);
    pBubble->setName("Bubble");
    pBubble->setPosition(seatPos);
    pNode->addChild(pBubble);

    // The quadrant of the seat decides the side of the bubble; its tail keeps pointing at the seat.
    const bool bRight = seatPos.x >= DESIGN_CENTRE_X;
    const bool bUpper = seatPos.y >= DESIGN_CENTRE_Y;
    engine::Node* pContent = nullptr;
    engine::Size size = pBubble->getContentSize();
    if (chat.wKind == CHAT_KIND_PHRASE) {
        BYTE cbGender = 0;
        if (m_pTable != nullptr && m_pTable->GetChatterGender(chat.wChairID, cbGender)) {
            if (chat.nIndex >= 1 && chat.nIndex <= PHRASE_COUNT)
                Sound::getInstance()->playEffect(PhraseVoice(chat.nIndex, cbGender));
            size = PHRASE_BUBBLE;
            engine::Label* pLabel =
                engine::Label::createWithSystemFont(PhraseText(chat.nIndex), "", PHRASE_FONT_SIZE,
                                                    engine::Size::ZERO, engine::TextHAlignment::CENTER);
            if (pLabel != nullptr) {
                pLabel->setTextColor(engine::Color4B{0, 0, 0, 255});
                pContent = pLabel;
                // A line wider than the bubble widens it, so that no phrase runs over its edge.
                size.width = std::max(size.width, pLabel->getContentSize().width + 2 * PHRASE_MARGIN);
            }
        }
    } else if (chat.wKind == CHAT_KIND_FACE) {
        size = FACE_BUBBLE;
        pContent = engine::Sprite::create(FacePicture(chat.nIndex));
    }
    pBubble->setContentSize(size);
    pBubble->setFlippedX(bRight);
    pBubble->setFlippedY(bUpper);
    pBubble->setPosition(seatPos.x + (bRight ? -BUBBLE_OFFSET : BUBBLE_OFFSET),
                         seatPos.y + (bUpper ? -BUBBLE_OFFSET : BUBBLE_OFFSET));
    if (pContent != nullptr) {
        // The picture is flipped, not its content: the content moves with the bubble's body.
        pContent->setName("Content");
        pContent->setPosition(size.width * 0.5f, size.height * (bUpper ? 1.0f - CONTENT_Y : CONTENT_Y));
        pBubble->addChild(pContent);
    }
    pNode->runAction(
        engine::Sequence::create(engine::DelayTime::create(BUBBLE_SECONDS),
                                 engine::CallFunc::create([pNode] { pNode->removeAllChildren(); })));
    return true;
}
