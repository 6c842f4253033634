// The log-on screen: LogonScene (the screen, one at a time, m_pLogonScene) with its log-on panel
// LoginLayer ("Lobby/Login/LoginLayer.csb"). The panel takes the WeChat button and the user
// agreement; the scene connects to the log-on server, asks the device bridge for WeChat
// authorisation, sends the register-or-log-on request and reacts to the log-on sink's
// notifications ("connectmsg", "logonmsg") until the lobby replaces it.
//
// A device that logged on before logs on again with the saved account and the password digest the
// server gave it, with no new WeChat authorisation.
#pragma once

#include <atomic>
#include <string>

#include "engine/Scene.h"
#include "engine/base/Event.h"
#include "lobby/LayerExit.h"

namespace engine::ui {
class CheckBox;
class ImageView;
class Widget;
}  // namespace engine::ui

inline constexpr const char* LOGIN_LAYER_FILE = "Lobby/Login/LoginLayer.csb";
// The log-on method of the WeChat button (its tag); the only one.
inline constexpr int LOGON_METHOD_WECHAT = 0;
// The longest nickname passed on to the registration, in characters.
inline constexpr int WECHAT_NICKNAME_MAX_CHARS = 32;
// The agreement's close button and the cover around it, which closes it too.
inline constexpr const char* AGREEMENT_CLOSE_BUTTON = "Button_agreementClose";
inline constexpr const char* AGREEMENT_MASK = "Panel_agreementMask";
// Space between the agreement text and its scroll window's edges.
inline constexpr float AGREEMENT_TEXT_MARGIN = 20.0f;

class LoginLayer : public engine::Layer {
public:
    static LoginLayer* create();

    // The WeChat button, on release.
    void OnBtnCallBack(engine::Ref* pSender, int nEventType);

    int getLogonMethod() const { return m_nLogonMethod; }
    engine::ui::CheckBox* getAgreementBox() const { return m_pAgreeBox; }
    engine::Node* getAgreementPanel() const { return m_pAgreementPanel; }
    // Hides the agreement; false when it was not open.
    bool hideAgreement();

    std::string getDescription() const override { return "LoginLayer"; }

protected:
    LoginLayer() = default;
    bool init() override;

private:
    void showAgreement();
    void layoutAgreementText();
    bool onTouchBegan(engine::Touch* pTouch);
    void onTouchEnded(engine::Touch* pTouch);

    int m_nLogonMethod = LOGON_METHOD_WECHAT;
    engine::ui::CheckBox* m_pAgreeBox = nullptr;
    engine::Node* m_pAgreementLink = nullptr;
    engine::Node* m_pAgreementPanel = nullptr;
    bool m_bTouchBeganInPanel = false;
};

class LogonScene : public LayerExit {
public:
    static std::atomic<LogonScene*> m_pLogonScene;

    // A scene holding a new log-on screen with its panel.
    static engine::Scene* createScene();
    static LogonScene* create();

    // True when the log-on connection is up or coming; otherwise starts it and answers false.
    bool IsConnect();
    // The waiting animation on (z order 100) or off.
    void ShowWaitAction(bool bShow);
    // Sends the request of the chosen method: a saved account logs on again, else WeChat is asked.
    void SendPackt();

    void onConnectMessage(engine::Ref* pObject);
    void onLogonMessage(engine::Ref* pObject);
    // The back key does nothing on this screen.
    void onLayerExit() override;

    LoginLayer* getLoginLayer() const { return m_pLoginLayer; }
    std::string getDescription() const override { return "LogonScene"; }

protected:
    LogonScene();
    ~LogonScene() override;
    bool init() override;

private:
    // The 417-byte WeChat answer: registers or logs on the WeChat account.
    void OnWechatAnswer(const unsigned char* pData, unsigned int dwSize);
    void ShowMessage(const std::string& strTitle, const std::string& strText);

    LoginLayer* m_pLoginLayer = nullptr;
    // The current attempt logs on with a saved account (its failure forgets that account).
    bool m_bSavedAccountLogon = false;
};
