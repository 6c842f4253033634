// The log-on screen and its panel.
#include "lobby/LogonScene.h"

#include <cstring>

#include "engine/Director.h"
#include "engine/Transition.h"
#include "engine/base/EventDispatcher.h"
#include "engine/ui/Layout.h"
#include "engine/ui/LayoutLoader.h"
#include "engine/ui/Widgets.h"
#include "kernel/DataEncrypt.h"
#include "kernel/LvLog.h"
#include "lobby/GameLobby.h"
#include "lobby/LobbyScene.h"
#include "lobby/LobbyText.h"
#include "lobby/PopupLayer.h"
#include "lobby/SavedAccounts.h"
#include "notify/UINotificationCenter.h"
#include "lobby/WaitAction.h"
#include "media/QJGameSDK.h"
#include "plaza/GlobalUserInfo.h"
#include "plaza/MissionLogon.h"
#include "plaza/PlazaSettings.h"

std::atomic<LogonScene*> LogonScene::m_pLogonScene{nullptr};

namespace {

// The SMS-code answer of exactly this size is a bare failure code.
constexpr DWORD SMS_CODE_FAILURE_SIZE = 4;
constexpr const char* SMS_CODE_FAILURE_TEXT = "em_Lg_SmsCode=Failure";

std::string Language(const char* pszKey) {
    CGameLobby* pLobby = CGameLobby::m_pGameLobby.load();
    return pLobby != nullptr ? pLobby->readLanguageString(pszKey) : std::string();
}

// The text of a notification buffer: its bytes up to the first terminator.
std::string TextOf(const CUINotificationBuffer* pBuffer) {
    if (pBuffer == nullptr || pBuffer->getData() == nullptr) return {};
    const char* pszText = reinterpret_cast<const char*>(pBuffer->getData());
    return std::string(pszText, strnlen(pszText, pBuffer->getSize()));
}

// The first n UTF-8 characters of a text.
std::string FirstChars(const std::string& strText, int nChars) {
    std::size_t i = 0;
    for (int n = 0; i < strText.size() && n < nChars; ++n) {
        ++i;
        while (i < strText.size() && (static_cast<unsigned char>(strText[i]) & 0xC0) == 0x80) ++i;
    }
    return strText.substr(0, i);
}

std::string FieldText(const char* pField, std::size_t nSize) { return std::string(pField, strnlen(pField, nSize)); }

}  // namespace

// ---- LoginLayer ------------------------------------------------------------------------------------

LoginLayer* LoginLayer::create() {
    auto* pLayer = new LoginLayer();
    if (pLayer->init()) {
        pLayer->autorelease();
        return pLayer;
    }
    delete pLayer;
    return nullptr;
}

bool LoginLayer::init() {
    if (!engine::Layer::init()) return false;
    engine::Node* pRoot = engine::LayoutLoader::createNode(LOGIN_LAYER_FILE);
    if (pRoot == nullptr) {
        LvLog("qlog: %s cannot be loaded", LOGIN_LAYER_FILE);
        return false;
    }
    addChild(pRoot);
    engine::Node* pPanel = pRoot->getChildren().empty() ? nullptr : pRoot->getChildren().front();
    if (pPanel == nullptr) return false;

    if (auto* pWechat = dynamic_cast<engine::ui::Widget*>(pPanel->getChildByTag(0))) {
        pWechat->addTouchEventListener([this](engine::Ref* pSender, engine::ui::Widget::TouchEventType eType) {
            OnBtnCallBack(pSender, static_cast<int>(eType));
        });
    }
    if (auto* pGuest = dynamic_cast<engine::ui::Widget*>(pPanel->getChildByName("Button_youke"))) {
        pGuest->setTag(1);
        pGuest->setVisible(false);
    }
    m_pAgreeBox = dynamic_cast<engine::ui::CheckBox*>(pPanel->getChildByTag(2));
    if (m_pAgreeBox != nullptr) m_pAgreeBox->setSelected(true);
    m_pAgreementLink = pPanel->getChildByTag(3);
    if (auto* pLink = dynamic_cast<engine::ui::Widget*>(m_pAgreementLink)) {
        pLink->setTouchEnabled(true);
        pLink->addClickEventListener([this](engine::Ref*) { showAgreement(); });
    }
    m_pAgreementPanel = pPanel->getChildByTag(4);
    if (m_pAgreementPanel != nullptr) {
        m_pAgreementPanel->setVisible(false);
        for (const char* pszCloser : {AGREEMENT_CLOSE_BUTTON, AGREEMENT_MASK})
            if (auto* pCloser = engine::ui::Helper::seekWidgetByName(m_pAgreementPanel, pszCloser))
                pCloser->addClickEventListener([this](engine::Ref*) { hideAgreement(); });
    }

    // Taps outside the agreement close it; the listener swallows nothing.
    auto* pListener = engine::EventListenerTouchOneByOne::create();
    pListener->onTouchBegan = [this](engine::Touch* pTouch, engine::Event*) { return onTouchBegan(pTouch); };
    pListener->onTouchEnded = [this](engine::Touch* pTouch, engine::Event*) { onTouchEnded(pTouch); };
    engine::Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(pListener, this);

    LvLog("login layer init");
    return true;
}

void LoginLayer::showAgreement() {
    if (m_pAgreementPanel == nullptr || m_pAgreementPanel->isVisible()) return;
    m_pAgreementPanel->setVisible(true);
    layoutAgreementText();
}

// The scroll area is as tall as the agreement text, which starts on its first line. Measured when
// the panel opens: the text is laid out by then whatever the display was doing at start.
void LoginLayer::layoutAgreementText() {
    // The text is the scroll view's own child 0, in its inner container (the scroll view itself
    // carries tag 0 too, so a search from it would find itself).
    auto* pScroll = dynamic_cast<engine::ui::ScrollView*>(m_pAgreementPanel->getChildByTag(0));
    auto* pText = pScroll != nullptr ? dynamic_cast<engine::ui::Text*>(pScroll->getInnerContainer()->getChildByTag(0))
                                     : nullptr;
    if (pText == nullptr) return;
    const engine::Size view = pScroll->getContentSize();
    // The layout gives the text its width only; it takes the height its lines need.
    const float fTextHeight = pText->getVirtualRendererSize().height;
    pText->setContentSize(engine::Size(pText->getContentSize().width, fTextHeight));
    const float fHeight = std::max(view.height, fTextHeight + 2 * AGREEMENT_TEXT_MARGIN);
    pScroll->setInnerContainerSize(engine::Size(view.width, fHeight));
    pText->setPosition(engine::Vec2(AGREEMENT_TEXT_MARGIN, fHeight - AGREEMENT_TEXT_MARGIN));
    pScroll->jumpToTop();
}

bool LoginLayer::hideAgreement() {
    if (m_pAgreementPanel == nullptr || !m_pAgreementPanel->isVisible()) return false;
    m_pAgreementPanel->setVisible(false);
    return true;
}

bool LoginLayer::onTouchBegan(engine::Touch* pTouch) {
    m_bTouchBeganInPanel = m_pAgreementPanel != nullptr && m_pAgreementPanel->isVisible() &&
                           m_pAgreementPanel->getWorldBoundingBox().containsPoint(pTouch->getLocation());
    return true;
}

void LoginLayer::onTouchEnded(engine::Touch* pTouch) {
    if (m_pAgreementPanel == nullptr || !m_pAgreementPanel->isVisible() || m_bTouchBeganInPanel) return;
    const engine::Vec2 point = pTouch->getLocation();
    const bool bInPanel = m_pAgreementPanel->getWorldBoundingBox().containsPoint(point);
    const bool bInLink = m_pAgreementLink != nullptr && m_pAgreementLink->getWorldBoundingBox().containsPoint(point);
    if (!bInPanel && !bInLink) m_pAgreementPanel->setVisible(false);
}

void LoginLayer::OnBtnCallBack(engine::Ref* pSender, int nEventType) {
    if (nEventType != static_cast<int>(engine::ui::Widget::TouchEventType::ENDED)) return;
    if (m_pAgreeBox != nullptr && !m_pAgreeBox->isSelected()) {
        LvLog("login agreement is not agree");
        return;
    }
    auto* pButton = dynamic_cast<engine::Node*>(pSender);
    m_nLogonMethod = pButton != nullptr ? pButton->getTag() : LOGON_METHOD_WECHAT;
    LogonScene* pScene = LogonScene::m_pLogonScene.load();
    if (pScene == nullptr) return;
    const bool bConnected = pScene->IsConnect();
    pScene->ShowWaitAction(true);
    if (bConnected) pScene->SendPackt();
}

// ---- LogonScene ------------------------------------------------------------------------------------

engine::Scene* LogonScene::createScene() {
    engine::Scene* pScene = engine::Scene::create();
    LogonScene* pLogon = LogonScene::create();
    if (pScene == nullptr || pLogon == nullptr) return nullptr;
    pScene->addChild(pLogon);
    return pScene;
}

LogonScene* LogonScene::create() {
    auto* pScene = new LogonScene();
    if (pScene->init()) {
        pScene->autorelease();
        return pScene;
    }
    delete pScene;
    return nullptr;
}

LogonScene::LogonScene() {
    m_pLogonScene.store(this);
    CUINotificationCenter* pCenter = CUINotificationCenter::getInstance();
    pCenter->addObserver(this, uinotification_selector(LogonScene::onConnectMessage), UI_NOTI_CONNECT_MSG);
    pCenter->addObserver(this, uinotification_selector(LogonScene::onLogonMessage), UI_NOTI_LOGON_MSG);
}

LogonScene::~LogonScene() {
    CUINotificationCenter::getInstance()->removeAllObservers(this);
    LogonScene* pExpected = this;
    m_pLogonScene.compare_exchange_strong(pExpected, nullptr);
}

bool LogonScene::init() {
    if (!LayerExit::init()) return false;
    m_pLoginLayer = LoginLayer::create();
    if (m_pLoginLayer == nullptr) return false;
    addChild(m_pLoginLayer);
    return true;
}

bool LogonScene::IsConnect() {
    CGameLobby* pLobby = CGameLobby::m_pGameLobby.load();
    if (pLobby == nullptr) return false;
    CGameLogonSink* pSink = pLobby->GetGameLogonSink();
    if (pSink->GetConnectStatus() > LOGON_LINK_CLOSED) return true;
    pSink->ConnectServer();
    return false;
}

// The back key closes the agreement when it is open, and does nothing else on this screen.
void LogonScene::onLayerExit() {
    if (m_pLoginLayer != nullptr) m_pLoginLayer->hideAgreement();
}

void LogonScene::ShowWaitAction(bool bShow) { WaitAction::ShowWaitAction(this, bShow); }

void LogonScene::SendPackt() {
    if (m_pLoginLayer == nullptr || m_pLoginLayer->getLogonMethod() != LOGON_METHOD_WECHAT) return;
    // An account this device logged on with before logs on with the digest the server gave it.
    if (auto saved = CSavedAccounts::LastLogon()) {
        CMissionLogon* pMission = CMissionLogon::m_pMissionLogon;
        const tagPlazaSettings settings = plazasettings::Current();
        const std::u16string strAccount = lobbytext::ToTChars(saved->strAccount);
        const std::u16string strPassword = lobbytext::ToTChars(saved->strPassword);
        const std::u16string strAppID = lobbytext::ToTChars(settings.strApplicationID);
        m_bSavedAccountLogon = true;
        if (pMission != nullptr &&
            pMission->GameLogon(0, strAccount.c_str(), strPassword.c_str(), nullptr, nullptr, strAppID.c_str()))
            return;
        m_bSavedAccountLogon = false;
        LvLog("qlog: saved account %u could not be sent", saved->dwUserID);
    }
    CQJGameSDK::wxLogon();
}

void LogonScene::ShowMessage(const std::string& strTitle, const std::string& strText) {
    CMessageBox::getInstance()->PopMsg(this, strTitle, strText, nullptr, 0);
}

void LogonScene::onConnectMessage(engine::Ref* pObject) {
    auto pBuffer = CUINotificationBuffer::adopt(pObject);
    ShowWaitAction(false);
    if (!pBuffer) return;
    switch (pBuffer->getType()) {
        case CONNECT_MSG_CONNECTED:
            ShowWaitAction(true);
            SendPackt();
            break;
        case CONNECT_MSG_FAILED:
            ShowMessage(Language("message001"), Language("TCPLink"));
            break;
        default:
            break;
    }
}

void LogonScene::onLogonMessage(engine::Ref* pObject) {
    auto pBuffer = CUINotificationBuffer::adopt(pObject);
    if (!pBuffer) return;
    // The WeChat answer continues the attempt: the spinner stays until the server answers.
    if (pBuffer->getType() != LOGON_MSG_WECHAT_AUTHORIZE) ShowWaitAction(false);
    const std::string strText = TextOf(pBuffer.get());
    switch (pBuffer->getType()) {
        case LOGON_MSG_UPDATE_REQUIRED: {
            std::string strAddress;
            if (const tagGlobalUserData* pUser = CGlobalUserInfo::CurrentUserData())
                strAddress = lobbytext::Utf8(pUser->szNoticeText, 100, 400);
            if (strAddress.empty()) strAddress = plazasettings::Current().strDownloadPage;
            CGameLobby* pLobby = CGameLobby::m_pGameLobby.load();
            CQJGameSDK::UpdateApp(strAddress, pLobby != nullptr ? pLobby->getGamePath() : std::string());
            break;
        }
        case LOGON_MSG_SUCCESS:
            m_bSavedAccountLogon = false;
            engine::Director::getInstance()->replaceScene(LobbyScene::createScene());
            break;
        case LOGON_MSG_FAILURE:
            // A saved account the server no longer takes is forgotten: the next press asks WeChat.
            if (m_bSavedAccountLogon) CSavedAccounts::ClearLastLogon();
            m_bSavedAccountLogon = false;
            ShowMessage(Language("message001"), strText);
            break;
        case LOGON_MSG_FORGET_PASSWORD: {
            DWORD dwResult = 0;
            if (pBuffer->getSize() >= sizeof(DWORD)) std::memcpy(&dwResult, pBuffer->getData(), sizeof(DWORD));
            if (dwResult != 1) ShowMessage(Language("message001"), strText);
            break;
        }
        case LOGON_MSG_SMS_CODE:
            if (pBuffer->getSize() == SMS_CODE_FAILURE_SIZE)
                ShowMessage(SMS_CODE_FAILURE_TEXT, SMS_CODE_FAILURE_TEXT);
            else if (pBuffer->getSize() > 0)
                ShowMessage(Language("message001"), strText);
            break;
        case LOGON_MSG_WECHAT_AUTHORIZE:
            OnWechatAnswer(pBuffer->getData(), pBuffer->getSize());
            break;
        default:
            break;
    }
}

void LogonScene::OnWechatAnswer(const unsigned char* pData, unsigned int dwSize) {
    if (pData == nullptr || dwSize > sizeof(tagWechatLogonResult)) {
        ShowWaitAction(false);
        return;
    }
    if (m_pLoginLayer == nullptr || m_pLoginLayer->getLogonMethod() != LOGON_METHOD_WECHAT) {
        ShowWaitAction(false);
        return;
    }
    tagWechatLogonResult result{};
    std::memcpy(&result, pData, dwSize);
    const std::string strNick = FirstChars(FieldText(result.szNickName, sizeof(result.szNickName)), WECHAT_NICKNAME_MAX_CHARS);
    const std::string strUnionID = FieldText(result.szUnionID, sizeof(result.szUnionID));
    const std::string strHead = FieldText(result.szHeadImgUrl, sizeof(result.szHeadImgUrl));

    const tagPlazaSettings settings = plazasettings::Current();
    const std::u16string strNickName = lobbytext::ToTChars(strNick);
    const std::u16string strPassword = lobbytext::ToTChars(settings.strRegisterPassword);
    const std::u16string strAppID = lobbytext::ToTChars(settings.strApplicationID);
    CMissionLogon* pMission = CMissionLogon::m_pMissionLogon;
    if (pMission == nullptr ||
        !pMission->UserRegister(0, nullptr, strNickName.c_str(), strPassword.c_str(), strPassword.c_str(), result.cbSex,
                                0, nullptr, nullptr, nullptr, strAppID.c_str(), nullptr, nullptr, strUnionID.c_str(),
                                strHead.c_str())) {
        // The connection went while WeChat answered: say so rather than wait for ever.
        ShowWaitAction(false);
        ShowMessage(Language("message001"), Language("TCPLink"));
    }
}
