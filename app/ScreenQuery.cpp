#include "app/ScreenQuery.h"

#include <algorithm>

#include "engine/Director.h"
#include "engine/Scene.h"
#include "engine/Transition.h"
#include "engine/ui/Widget.h"
#include "engine/ui/Widgets.h"
#include "lobby/GameScene.h"
#include "lobby/LobbyScene.h"
#include "lobby/LogonScene.h"
#include "lobby/PopupLayer.h"
#include "lobby/SelectRoomBox.h"
#include "lobby/WaitAction.h"

namespace screenquery {

bool IsShownOnScreen(const engine::Node* pNode) {
    for (const engine::Node* p = pNode; p != nullptr; p = p->getParent())
        if (!p->isVisible()) return false;
    return pNode != nullptr;
}

namespace {

template <class T>
T* FindScreen() {
    engine::Scene* pScene = engine::Director::getInstance()->getRunningScene();
    if (pScene == nullptr) return nullptr;
    for (engine::Node* pChild : pScene->getChildren())
        if (auto* pScreen = dynamic_cast<T*>(pChild)) return pScreen;
    return nullptr;
}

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

namespace {

void CollectPressable(engine::Node* pNode, std::vector<std::string>& names) {
    if (pNode == nullptr || !pNode->isVisible()) return;
    const auto& children = pNode->getChildren();
    for (auto it = children.rbegin(); it != children.rend(); ++it) CollectPressable(*it, names);
    auto* pWidget = dynamic_cast<engine::ui::Widget*>(pNode);
    const bool bPressable = dynamic_cast<engine::ui::Button*>(pNode) != nullptr ||
                            dynamic_cast<engine::ui::CheckBox*>(pNode) != nullptr;
    if (bPressable && pWidget->isEnabled() && pWidget->isTouchEnabled() && !pNode->getName().empty() &&
        std::find(names.begin(), names.end(), pNode->getName()) == names.end())
        names.push_back(pNode->getName());
}

}  // namespace

std::vector<std::string> PressableNames() {
    std::vector<std::string> names;
    CollectPressable(engine::Director::getInstance()->getRunningScene(), names);
    return names;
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

std::string CurrentScreenName() {
    engine::Director* pDirector = engine::Director::getInstance();
    engine::Scene* pScene = pDirector->getRunningScene();
    if (pScene == nullptr || pDirector->getNextScene() != nullptr ||
        dynamic_cast<engine::TransitionScene*>(pScene) != nullptr)
        return {};
    std::string strName;
    std::string strPanel;
    if (auto* pLogon = FindScreen<LogonScene>()) {
        strName = "logon";
        LoginLayer* pLayer = pLogon->getLoginLayer();
        if (pLayer != nullptr && IsShownOnScreen(pLayer->getAgreementPanel())) strPanel = "agreement";
    } else if (auto* pLobby = FindScreen<LobbyScene>()) {
        strName = "lobby";
        strPanel = pLobby->getOpenPanelName();
    } else if (FindScreen<CGameScene>() != nullptr) {
        strName = "table";
    } else {
        return {};
    }
    if (PopupLayer::popLayer != nullptr) strPanel = "message";
    return strPanel.empty() ? strName : strName + "-" + strPanel;
}

bool CScreenWatch::Frame() {
    std::string strScreen = CurrentScreenName();
    if (strScreen != m_strScreen) {
        m_strScreen = std::move(strScreen);
        m_nStableFrames = 0;
        return true;
    }
    ++m_nStableFrames;
    return false;
}

bool CScreenWatch::IsSettled() const {
    return !m_strScreen.empty() && m_nStableFrames >= SETTLED_FRAMES && WaitAction::m_waitAction == nullptr;
}

}  // namespace screenquery
