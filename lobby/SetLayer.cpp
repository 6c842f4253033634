// CSetLayer: the settings panel (see SetLayer.h).
#include "lobby/SetLayer.h"

#include "engine/Director.h"
#include "engine/Transition.h"
#include "engine/services/UserDefault.h"
#include "engine/ui/LayoutLoader.h"
#include "engine/ui/Widgets.h"
#include "kernel/LvLog.h"
#include "lobby/LogonScene.h"
#include "lobby/SavedAccounts.h"
#include "media/Sound.h"

namespace {

constexpr float LOGOUT_TRANSITION = 0.5f;

constexpr const char* MUSIC_ON = "Button_sound1";
constexpr const char* MUSIC_OFF = "Button_sound2";
constexpr const char* EFFECT_ON = "Button_effect1";
constexpr const char* EFFECT_OFF = "Button_effect2";
constexpr const char* SPEECH_NATION = "Button_nation1";
constexpr const char* SPEECH_LOCAL = "Button_local1";

}  // namespace

CSetLayer* CSetLayer::create() { return autoreleaseCreated(new CSetLayer()); }

bool CSetLayer::init() {
    if (!engine::Layer::init()) return false;
    m_pRoot = engine::LayoutLoader::createNode(SET_LAYER_FILE);
    if (m_pRoot == nullptr) {
        LvLog("qlog: settings layout missing: %s", SET_LAYER_FILE);
        return false;
    }
    addChild(m_pRoot);
    m_pPanel = m_pRoot->getChildByTag(SET_TAG_PANEL);
    if (m_pPanel == nullptr) {
        LvLog("qlog: settings layout has no panel: %s", SET_LAYER_FILE);
        return false;
    }
    // Whatever lies outside the panel takes the touches meant for the screen beneath it.
    for (engine::Node* pChild : m_pRoot->getChildren())
        if (auto* pMask = dynamic_cast<engine::ui::Widget*>(pChild); pMask != nullptr && pChild != m_pPanel)
            pMask->setTouchEnabled(true);

    for (const char* pszName : {MUSIC_OFF, EFFECT_OFF, SPEECH_LOCAL})
        if (engine::ui::Widget* pButton = Button(pszName)) pButton->setVisible(false);
    if (auto* pClose = dynamic_cast<engine::ui::Widget*>(m_pPanel->getChildByTag(SET_TAG_CLOSE)))
        pClose->addClickEventListener([this](engine::Ref*) { hideSetLayer(); });
    if (auto* pAction = dynamic_cast<engine::ui::Widget*>(m_pPanel->getChildByTag(SET_TAG_ACTION)))
        pAction->addClickEventListener([this](engine::Ref*) { LogOut(); });
    if (engine::ui::Widget* pNation = Button(SPEECH_NATION))
        pNation->addClickEventListener([this](engine::Ref*) { SetLocalSpeech(true); });
    if (engine::ui::Widget* pLocal = Button(SPEECH_LOCAL))
        pLocal->addClickEventListener([this](engine::Ref*) { SetLocalSpeech(false); });
    updateVolume();
    setVisible(false);
    return true;
}

engine::ui::Widget* CSetLayer::Button(const char* pszName) const {
    return m_pPanel != nullptr ? engine::ui::Helper::seekWidgetByName(m_pPanel, pszName) : nullptr;
}

void CSetLayer::ShowPair(const char* pszOn, const char* pszOff, bool bOn) const {
    if (engine::ui::Widget* pOn = Button(pszOn)) pOn->setVisible(bOn);
    if (engine::ui::Widget* pOff = Button(pszOff)) pOff->setVisible(!bOn);
}

void CSetLayer::updateVolume() {
    if (engine::ui::Widget* p = Button(MUSIC_ON)) p->addClickEventListener([this](engine::Ref*) { SetMusic(false); });
    if (engine::ui::Widget* p = Button(MUSIC_OFF)) p->addClickEventListener([this](engine::Ref*) { SetMusic(true); });
    if (engine::ui::Widget* p = Button(EFFECT_ON)) p->addClickEventListener([this](engine::Ref*) { SetEffects(false); });
    if (engine::ui::Widget* p = Button(EFFECT_OFF)) p->addClickEventListener([this](engine::Ref*) { SetEffects(true); });
}

void CSetLayer::showSetLayer() {
    engine::UserDefault* pStore = engine::UserDefault::getInstance();
    ShowPair(MUSIC_ON, MUSIC_OFF, pStore->getIntegerForKey(SET_KEY_MUSIC_VOLUME, 1) != 0);
    ShowPair(EFFECT_ON, EFFECT_OFF, pStore->getIntegerForKey(SET_KEY_EFFECT_VOLUME, 1) != 0);
    ShowPair(SPEECH_LOCAL, SPEECH_NATION, pStore->getBoolForKey(SET_KEY_LANGUAGE, true));
    setVisible(true);
}

void CSetLayer::hideSetLayer() { setVisible(false); }

void CSetLayer::setClickEventListener(const std::function<void()>& callback) {
    auto* pAction = m_pPanel != nullptr ? dynamic_cast<engine::ui::Button*>(m_pPanel->getChildByTag(SET_TAG_ACTION))
                                        : nullptr;
    if (pAction == nullptr) return;
    pAction->loadTextures(SET_APPLY_DISSOLVE_FILE, SET_APPLY_DISSOLVE_FILE);
    pAction->setTitleText("");
    pAction->addClickEventListener([callback](engine::Ref*) {
        if (callback) callback();
    });
}

void CSetLayer::SetMusic(bool bOn) {
    ShowPair(MUSIC_ON, MUSIC_OFF, bOn);
    Sound::getInstance()->setBgMusicVolume(bOn ? 1.0f : 0.0f);
    engine::UserDefault::getInstance()->setIntegerForKey(SET_KEY_MUSIC_VOLUME, bOn ? 1 : 0);
}

void CSetLayer::SetEffects(bool bOn) {
    ShowPair(EFFECT_ON, EFFECT_OFF, bOn);
    Sound::getInstance()->setEffectsVolume(bOn ? 1.0f : 0.0f);
    engine::UserDefault::getInstance()->setIntegerForKey(SET_KEY_EFFECT_VOLUME, bOn ? 1 : 0);
}

void CSetLayer::SetLocalSpeech(bool bLocal) {
    ShowPair(SPEECH_LOCAL, SPEECH_NATION, bLocal);
    engine::UserDefault::getInstance()->setBoolForKey(SET_KEY_LANGUAGE, bLocal);
}

void CSetLayer::LogOut() {
    if (auto* pScreen = dynamic_cast<LayerExit*>(getParent())) pScreen->StopObserving();
    engine::Scene* pLogon = LogonScene::createScene();
    if (pLogon != nullptr)
        engine::Director::getInstance()->replaceScene(engine::TransitionFlipX::create(LOGOUT_TRANSITION, pLogon));
    CSavedAccounts::ClearLastLogon();
    hideSetLayer();
}
