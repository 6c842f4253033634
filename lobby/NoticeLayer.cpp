// CNoticeLayer: the notice panel (see NoticeLayer.h).
#include "lobby/NoticeLayer.h"

#include "engine/ui/LayoutLoader.h"
#include "engine/ui/Widgets.h"
#include "kernel/LvLog.h"

CNoticeLayer* CNoticeLayer::create() { return autoreleaseCreated(new CNoticeLayer()); }

bool CNoticeLayer::init() {
    if (!engine::Layer::init()) return false;
    engine::Node* pRoot = engine::LayoutLoader::createNode(NOTICE_LAYER_FILE);
    if (pRoot == nullptr) {
        LvLog("qlog: notice layout missing: %s", NOTICE_LAYER_FILE);
        return false;
    }
    addChild(pRoot);
    engine::Node* pClose = pRoot->getChildByPath("Panel_2/Image_2/Button_1");
    if (auto* pButton = dynamic_cast<engine::ui::Widget*>(pClose))
        pButton->addClickEventListener([this](engine::Ref*) { hideNoticeLayer(); });
    setVisible(false);
    return true;
}

void CNoticeLayer::hideNoticeLayer() {
    const bool bWasShown = isVisible();
    setVisible(false);
    if (bWasShown && m_OnClosed) m_OnClosed();
}
