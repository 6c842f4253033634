// WaitAction: the waiting overlay (see WaitAction.h).
#include "lobby/WaitAction.h"

#include "engine/Director.h"
#include "engine/actions/Action.h"
#include "engine/base/EventDispatcher.h"
#include "engine/sprite/Sprite.h"
#include "engine/text/Label.h"
#include "lobby/GameLobby.h"

namespace {
constexpr const char* kPlate = "loadingbg.png";
constexpr const char* kSpinner = "sagefigure.png";
constexpr const char* kTipFont = "SimHei";
constexpr float kTipSize = 26.0f;
constexpr float kPlateBelowCentre = 10.0f;
constexpr float kTipBelowCentre = 60.0f;
}  // namespace

WaitAction* WaitAction::m_waitAction = nullptr;

WaitAction::WaitAction() = default;

WaitAction::~WaitAction() {
    if (m_waitAction == this) m_waitAction = nullptr;
}

WaitAction* WaitAction::create() {
    return autoreleaseCreated(new WaitAction());
}

bool WaitAction::init() {
    if (!engine::Layer::init()) return false;
    setContentSize(engine::Size(kWidth, kHeight));
    setAnchorPoint(engine::Vec2::ANCHOR_MIDDLE);

    engine::Director* pDirector = engine::Director::getInstance();
    const engine::Vec2 origin = pDirector->getVisibleOrigin();
    const engine::Size visible = pDirector->getVisibleSize();
    const engine::Vec2 centre(origin.x + visible.width / 2, origin.y + visible.height / 2);

    if (engine::Sprite* pPlate = engine::Sprite::create(kPlate)) {
        pPlate->setPosition(engine::Vec2(centre.x, centre.y - kPlateBelowCentre));
        addChild(pPlate);
    }
    if (engine::Sprite* pSpinner = engine::Sprite::create(kSpinner)) {
        pSpinner->setPosition(centre);
        pSpinner->runAction(engine::RepeatForever::create(engine::RotateBy::create(kTurnSeconds, 360.0f)));
        addChild(pSpinner);
    }
    CGameLobby* pLobby = CGameLobby::m_pGameLobby.load();
    const std::string strTip = pLobby != nullptr ? pLobby->readLanguageString(kTipKey) : std::string();
    engine::Label* pTip = engine::Label::createWithSystemFont(strTip, kTipFont, kTipSize);
    pTip->setTextColor(engine::Color4B(255, 255, 255, 255));
    pTip->setPosition(engine::Vec2(centre.x, centre.y - kTipBelowCentre));
    addChild(pTip);

    // Modal: nothing behind the overlay hears a touch while it is shown.
    auto* pListener = engine::EventListenerTouchOneByOne::create();
    pListener->setSwallowTouches(true);
    pListener->onTouchBegan = [](engine::Touch*, engine::Event*) { return true; };
    pDirector->getEventDispatcher()->addEventListenerWithSceneGraphPriority(pListener, this);
    return true;
}

void WaitAction::ShowWaitAction(engine::Node* pParent, bool bShow) {
    if (bShow) {
        if (m_waitAction != nullptr || pParent == nullptr) return;
        WaitAction* pOverlay = create();
        if (pOverlay == nullptr) return;
        m_waitAction = pOverlay;
        pParent->addChild(pOverlay, kDepth);
        return;
    }
    WaitAction* pOverlay = m_waitAction;
    if (pOverlay == nullptr) return;
    // Cleared now, not only when the overlay is destroyed: something else may still hold it.
    m_waitAction = nullptr;
    pOverlay->removeFromParent();
}
