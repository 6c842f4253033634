#include "app/ScreenQuery.h"

#include "engine/Director.h"
#include "engine/Scene.h"
#include "engine/ui/Widget.h"
#include "engine/ui/Widgets.h"
#include "lobby/LobbyScene.h"
#include "lobby/SelectRoomBox.h"

namespace screenquery {

bool IsShownOnScreen(const engine::Node* pNode) {
    for (const engine::Node* p = pNode; p != nullptr; p = p->getParent())
        if (!p->isVisible()) return false;
    return pNode != nullptr;
}

namespace {

engine::Node* FindShownUnder(engine::Node* pRoot, const std::string& strName) {
    if (pRoot == nullptr || !pRoot->isVisible()) return nullptr;
    if (pRoot->getName() == strName) return pRoot;
    // Later children are drawn on top: look at them first, as a finger would meet them.
    const auto& children = pRoot->getChildren();
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        if (engine::Node* pFound = FindShownUnder(*it, strName)) return pFound;
    return nullptr;
}

}  // namespace

engine::Node* FindShown(const std::string& strName, engine::Node* pRoot) {
    if (!IsShownOnScreen(pRoot)) return nullptr;
    return FindShownUnder(pRoot, strName);
}

engine::Node* FindOnScreen(const std::string& strName) {
    return FindShown(strName, engine::Director::getInstance()->getRunningScene());
}

bool Enabled(const std::string& strName, engine::Node* pRoot) {
    auto* pWidget = dynamic_cast<engine::ui::Widget*>(FindShown(strName, pRoot));
    return pWidget != nullptr && pWidget->isEnabled();
}

std::string TextOf(const engine::Node* pNode) {
    if (auto* pText = dynamic_cast<const engine::ui::Text*>(pNode)) return pText->getString();
    if (auto* pAtlas = dynamic_cast<const engine::ui::TextAtlas*>(pNode)) return pAtlas->getString();
    if (auto* pFont = dynamic_cast<const engine::ui::TextBMFont*>(pNode)) return pFont->getString();
    return {};
}

engine::Node* JoinKeypadKey(int nDigit) {
    LobbyScene* pLobby = LobbyScene::m_pLobbyScene.load();
    SelectRoomBox* pBox = pLobby != nullptr ? pLobby->getSelectRoomBox() : nullptr;
    if (pBox == nullptr || !pBox->isVisible() || pBox->getChildren().empty()) return nullptr;
    // The keypad sits in the layout's second child, its keys tagged by their digit.
    engine::Node* pLayout = pBox->getChildren().front();
    if (pLayout->getChildren().size() < 2) return nullptr;
    engine::Node* pKey = pLayout->getChildren()[1]->getChildByTag(nDigit);
    return IsShownOnScreen(pKey) ? pKey : nullptr;
}

}  // namespace screenquery
