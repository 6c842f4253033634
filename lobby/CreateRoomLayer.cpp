// CCreateRoomLayer: the create-room dialog (see CreateRoomLayer.h).
#include "lobby/CreateRoomLayer.h"

#include "engine/Director.h"
#include "engine/base/EventDispatcher.h"
#include "engine/ui/LayoutLoader.h"
#include "engine/ui/Widgets.h"
#include "kernel/LvLog.h"
#include "lobby/PopupLayer.h"
#include "plaza/GlobalUserInfo.h"
#include "plaza/MissionPlaza.h"

namespace {

// The partner of each check box of a pair.
int PartnerTag(int nTag) {
    if (nTag < CREATE_TAG_PHZ_PICK9 || nTag > CREATE_TAG_PENGHZ_FOU) return engine::Node::INVALID_TAG;
    return (nTag % 2 == 1) ? nTag + 1 : nTag - 1;
}

// Which boxes decide the request of each game: the game count's first box and the rule's.
struct KindBoxes {
    WORD wKindID;
    int nPick9Tag;
    int nDihuTag;
};
constexpr KindBoxes kKindBoxes[] = {
    {KIND_ID_PAOHUZI, CREATE_TAG_PHZ_PICK9, CREATE_TAG_PHZ_DIHU},
    {KIND_ID_PENGHUZI, CREATE_TAG_PENGHZ_PICK9, CREATE_TAG_PENGHZ_DIHU},
};

}  // namespace

CCreateRoomLayer* CCreateRoomLayer::create() {
    return autoreleaseCreated(new CCreateRoomLayer());
}

CCreateRoomLayer::~CCreateRoomLayer() {
    if (m_pTouchListener != nullptr) {
        engine::Director::getInstance()->getEventDispatcher()->removeEventListener(m_pTouchListener);
        m_pTouchListener->release();
    }
}

bool CCreateRoomLayer::init() {
    if (!engine::Layer::init()) return false;
    m_pRoot = engine::LayoutLoader::createNode(CREATE_ROOM_LAYOUT_FILE);
    if (m_pRoot == nullptr) {
        LvLog("qlog: create room layout missing: %s", CREATE_ROOM_LAYOUT_FILE);
        return false;
    }
    addChild(m_pRoot);

    m_pPanelPaohuzi = engine::ui::Helper::seekNodeByName(m_pRoot, "Panel_Paohuzi");
    m_pPanelPenghuzi = engine::ui::Helper::seekNodeByName(m_pRoot, "Panel_Penghuzi");
    for (int nTag = CREATE_TAG_PHZ_PICK9; nTag <= CREATE_TAG_PENGHZ_FOU; ++nTag) {
        if (engine::ui::CheckBox* pBox = getCheckBox(nTag)) {
            pBox->addEventListener([this, pBox](engine::Ref*, engine::ui::CheckBox::EventType) {
                OnCheckBoxToggled(pBox);
            });
        }
    }
    m_pButtonCreate = engine::ui::Helper::seekWidgetByName(m_pRoot, "ButtonCreateRoom");
    if (m_pButtonCreate != nullptr) {
        m_pButtonCreate->addClickEventListener([this](engine::Ref*) { OnCreateRoom(); });
    }
    if (auto* pCancel = engine::ui::Helper::seekWidgetByName(m_pRoot, "ButtonCancelRoom")) {
        pCancel->addClickEventListener([this](engine::Ref*) { hideCreateRoomLayer(); });
    }
    // The dimmed background takes the touches meant for the lobby beneath it.
    if (auto* pMask = engine::ui::Helper::seekWidgetByName(m_pRoot, "PanelMask")) pMask->setTouchEnabled(true);

    engine::EventDispatcher* pDispatcher = engine::Director::getInstance()->getEventDispatcher();
    // Sees every touch first and claims it, without swallowing: nothing else changes.
    m_pTouchListener = engine::EventListenerTouchOneByOne::create();
    m_pTouchListener->retain();
    m_pTouchListener->onTouchBegan = [](engine::Touch*, engine::Event*) { return true; };
    pDispatcher->addEventListenerWithFixedPriority(m_pTouchListener, -1);

    auto* pKeys = engine::EventListenerKeyboard::create();
    pKeys->onKeyReleased = [this](engine::KeyCode eKeyCode, engine::Event* pEvent) { OnKeyReleased(eKeyCode, pEvent); };
    pDispatcher->addEventListenerWithSceneGraphPriority(pKeys, this);
    return true;
}

engine::ui::CheckBox* CCreateRoomLayer::getCheckBox(int nTag) const {
    if (m_pRoot == nullptr) return nullptr;
    return dynamic_cast<engine::ui::CheckBox*>(m_pRoot->findDescendantByTag(nTag));
}

void CCreateRoomLayer::OnCheckBoxToggled(engine::ui::CheckBox* pBox) {
    if (engine::ui::CheckBox* pPartner = getCheckBox(PartnerTag(pBox->getTag())))
        pPartner->setSelected(!pBox->isSelected());
}

void CCreateRoomLayer::SetVisibleGameID(WORD wKindID) {
    if (m_pPanelPaohuzi != nullptr) m_pPanelPaohuzi->setVisible(false);
    if (m_pPanelPenghuzi != nullptr) m_pPanelPenghuzi->setVisible(false);
    if (wKindID == KIND_ID_PAOHUZI || wKindID == KIND_ID_PENGHUZI) {
        engine::Node* pPanel = wKindID == KIND_ID_PAOHUZI ? m_pPanelPaohuzi : m_pPanelPenghuzi;
        if (pPanel != nullptr) pPanel->setVisible(true);
        if (m_pButtonCreate != nullptr) m_pButtonCreate->setTag(wKindID);
    }
    showCreateRoomLayer();
}

bool CCreateRoomLayer::FillBuildRoom(WORD wKindID, CMD_GP_BuildRoom& request) const {
    for (const KindBoxes& kind : kKindBoxes) {
        if (kind.wKindID != wKindID) continue;
        const engine::ui::CheckBox* pPick9 = getCheckBox(kind.nPick9Tag);
        const engine::ui::CheckBox* pDihu = getCheckBox(kind.nDihuTag);
        const tagGlobalUserData* pUser = CGlobalUserInfo::CurrentUserData();
        request = CMD_GP_BuildRoom{};
        request.wKindID = wKindID;
        request.dwUserID = pUser != nullptr ? pUser->dwUserID : 0;
        request.dwGameCount = pPick9 != nullptr && pPick9->isSelected() ? CREATE_ROOM_GAMES_SHORT : CREATE_ROOM_GAMES_LONG;
        request.dwReserved = 0;
        request.dwRule = pDihu != nullptr && pDihu->isSelected() ? 0 : 1;
        return true;
    }
    return false;
}

void CCreateRoomLayer::OnCreateRoom() {
    if (m_pButtonCreate == nullptr) return;
    const int nTag = m_pButtonCreate->getTag();
    if (nTag <= 0 || nTag > 0xFFFF) return;
    CMD_GP_BuildRoom request{};
    if (!FillBuildRoom(static_cast<WORD>(nTag), request)) return;
    CMissionPlaza* pPlaza = CMissionPlaza::m_pMissionPlaza;
    if (pPlaza == nullptr) return;
    pPlaza->SendBuildRoom(&request, sizeof(request));
}

void CCreateRoomLayer::OnKeyReleased(engine::KeyCode eKeyCode, engine::Event* pEvent) {
    if (eKeyCode != engine::KeyCode::KEY_BACK || !isVisibleInTree() || PopupLayer::popLayer != nullptr) return;
    hideCreateRoomLayer();
    pEvent->stopPropagation();  // the lobby beneath does not ask to quit as well
}
