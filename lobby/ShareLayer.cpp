// CShareLayer: the share panel (see ShareLayer.h).
#include "lobby/ShareLayer.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "engine/Director.h"
#include "engine/base/EventDispatcher.h"
#include "engine/services/FileUtils.h"
#include "engine/ui/LayoutLoader.h"
#include "engine/ui/Widgets.h"
#include "kernel/LvLog.h"
#include "lobby/GameLobby.h"
#include "media/QJGameSDK.h"

CShareLayer* CShareLayer::create() { return autoreleaseCreated(new CShareLayer()); }

CShareLayer::~CShareLayer() {
    if (m_pOutside != nullptr) {
        engine::Director::getInstance()->getEventDispatcher()->removeEventListener(m_pOutside);
        m_pOutside->release();
    }
}

bool CShareLayer::init() {
    if (!engine::Layer::init()) return false;
    engine::Node* pRoot = engine::LayoutLoader::createNode(SHARE_LAYER_FILE);
    if (pRoot == nullptr) {
        LvLog("qlog: share layout missing: %s", SHARE_LAYER_FILE);
        return false;
    }
    addChild(pRoot);
    m_pPanel = pRoot->getChildByTag(TAG_PANEL);
    if (m_pPanel == nullptr) {
        LvLog("qlog: share layout has no panel: %s", SHARE_LAYER_FILE);
        return false;
    }
    for (auto [nTag, nTarget] : {std::pair{TAG_TARGET_0, 0}, std::pair{TAG_TARGET_1, 1}}) {
        if (auto* pButton = dynamic_cast<engine::ui::Widget*>(m_pPanel->getChildByTag(nTag)))
            pButton->addClickEventListener([this, nTarget = nTarget](engine::Ref*) { onShareGame(nTarget); });
    }
    if (createWritablePath(SHARE_PICTURE_FOLDER)) copyFileToWritablePath(SHARE_PICTURE_FILE);
    setVisible(false);
    return true;
}

void CShareLayer::showShareLayer() {
    setVisible(true);
    if (m_pOutside != nullptr) return;
    m_pOutside = engine::EventListenerTouchOneByOne::create();
    m_pOutside->retain();
    m_pOutside->onTouchBegan = [this](engine::Touch* pTouch, engine::Event*) {
        if (m_pPanel == nullptr || m_pPanel->getParent() == nullptr) return false;
        const engine::Vec2 at = m_pPanel->getParent()->convertToNodeSpace(pTouch->getLocation());
        if (!m_pPanel->getBoundingBox().containsPoint(at)) hideShareLayer();
        return false;
    };
    engine::Director::getInstance()->getEventDispatcher()->addEventListenerWithFixedPriority(m_pOutside, TOUCH_PRIORITY);
}

void CShareLayer::hideShareLayer() {
    setVisible(false);
    if (m_pOutside == nullptr) return;
    // Removed from inside its own touch handler too: the dispatcher keeps it alive until it returns.
    engine::Director::getInstance()->getEventDispatcher()->removeEventListener(m_pOutside);
    m_pOutside->autorelease();
    m_pOutside = nullptr;
}

void CShareLayer::onShareGame(int nTarget) {
    CGameLobby* pLobby = CGameLobby::m_pGameLobby.load();
    const std::string strText = pLobby != nullptr ? pLobby->readLanguageString(SHARE_TEXT_KEY) : std::string();
    CQJGameSDK::wxshare(nTarget == 0 ? 0 : 1, strText);
}

bool CShareLayer::createWritablePath(const std::string& strFolder) {
    const std::string strPath = engine::FileUtils::getInstance()->getWritablePath() + strFolder;
    if (::mkdir(strPath.c_str(), 0700) == 0 || errno == EEXIST) return true;
    LvLog("qlog: cannot create %s", strPath.c_str());
    return false;
}

bool CShareLayer::copyFileToWritablePath(const std::string& strName) {
    engine::FileUtils* pFiles = engine::FileUtils::getInstance();
    const std::string strSource = pFiles->fullPathForFilename(strName);
    const std::vector<unsigned char> data = strSource.empty() ? std::vector<unsigned char>() : pFiles->getDataFromFile(strSource);
    const std::string strTarget = pFiles->getWritablePath() + strName;
    std::FILE* pFile = data.empty() ? nullptr : engine::FileUtils::openPrivateFile(strTarget, "w+");
    bool bCopied = pFile != nullptr && std::fwrite(data.data(), 1, data.size(), pFile) == data.size();
    if (pFile != nullptr) bCopied = std::fclose(pFile) == 0 && bCopied;
    if (!bCopied) {
        LvLog("copy file %s to writable path failed.", strName.c_str());
        if (pFile != nullptr) std::remove(strTarget.c_str());
        return false;
    }
    return true;
}
