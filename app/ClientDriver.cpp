#include "app/ClientDriver.h"

#include <cstdio>
#include <filesystem>

#include "app/ScreenQuery.h"
#include "engine/Director.h"
#include "engine/Scene.h"
#include "engine/base/Scheduler.h"
#include "engine/testing/Harness.h"
#include "engine/ui/Widget.h"
#include "engine/ui/Widgets.h"
#include "lobby/LobbyScene.h"

namespace {

using screenquery::IsShownOnScreen;

engine::Node* FindShown(engine::Node* pRoot, const std::string& strName) {
    return pRoot != nullptr ? screenquery::FindShown(strName, pRoot) : nullptr;
}

}  // namespace

CClientDriver::CClientDriver(std::string strScreenshotDir, std::string strQuitAt, double dTimeoutSeconds,
                             std::vector<tagScriptStep> steps, bool bEndAfterScript, bool bListWidgets)
    : m_strScreenshotDir(std::move(strScreenshotDir)),
      m_strQuitAt(std::move(strQuitAt)),
      m_dTimeoutSeconds(dTimeoutSeconds),
      m_bEndAfterScript(bEndAfterScript && !steps.empty()),
      m_bListWidgets(bListWidgets) {
    for (const tagScriptStep& step : steps) Expand(step);
    m_Start = std::chrono::steady_clock::now();
}

void CClientDriver::Attach() {
    m_Start = std::chrono::steady_clock::now();
    engine::Director::getInstance()->getScheduler()->scheduleUpdate([this](float dt) { OnFrame(dt); }, this, 0, false);
}

void CClientDriver::Expand(const tagScriptStep& step) {
    auto add = [&](tagAction::Kind kind, std::string strName = {}, std::string strParent = {}, int nTag = -1,
                   double dSeconds = 0) {
        m_Actions.push_back(tagAction{kind, std::move(strName), std::move(strParent), nTag, dSeconds, step.nLine});
    };
    using Kind = tagAction::Kind;
    switch (step.kind) {
        case tagScriptStep::Kind::Press:
            add(Kind::Press, step.strArgument);
            break;
        case tagScriptStep::Kind::Wait:
            add(Kind::WaitScreen, step.strArgument == "create" || step.strArgument == "join" ? "lobby-" + step.strArgument
                                                                                             : step.strArgument);
            break;
        case tagScriptStep::Kind::Create: {
            const bool bPaoHuZi = step.uKind == 316;
            add(Kind::WaitScreen, "lobby");
            add(Kind::Press, bPaoHuZi ? "Button_Game_1" : "Button_Game_2");
            add(Kind::Press, "Button_create");
            add(Kind::WaitScreen, "lobby-create");
            add(Kind::Select, step.uHands == 9 ? "CheckBoxPick9" : "CheckBoxPick18", bPaoHuZi ? "Panel_Paohuzi" : "Panel_Penghuzi");
            add(Kind::Press, "ButtonCreateRoom");
            break;
        }
        case tagScriptStep::Kind::Join: {
            add(Kind::WaitScreen, "lobby");
            // The join button shows once a game is chosen; the keypad joins a room of either game.
            add(Kind::Press, "Button_Game_1");
            add(Kind::Press, "Button_join");
            add(Kind::WaitScreen, "lobby-join");
            char szDigits[8];
            std::snprintf(szDigits, sizeof(szDigits), "%06u", step.uRoom);
            for (int i = 0; i < 6; ++i) add(Kind::PressTagIn, "join", {}, szDigits[i] - '0');
            break;
        }
        case tagScriptStep::Kind::Back:
            add(Kind::Back);
            break;
        case tagScriptStep::Kind::Screenshot:
            add(Kind::Screenshot, step.strArgument);
            break;
        case tagScriptStep::Kind::Sleep:
            add(Kind::Sleep, {}, {}, -1, step.dSeconds);
            break;
        case tagScriptStep::Kind::Quit:
            add(Kind::Quit);
            break;
    }
}

void CClientDriver::OnFrame(float dt) {
    if (m_bFinished) return;
    TrackScreen();
    const auto now = std::chrono::steady_clock::now();

    if (!m_strQuitAt.empty() && m_Actions.empty() && m_Screen.IsSettled() && m_Screen.Screen() == m_strQuitAt) {
        Finish(0, {});
        return;
    }
    if (!m_Actions.empty()) {
        tagAction& action = m_Actions.front();
        if (!m_bActionStarted) {
            m_bActionStarted = true;
            m_ActionStart = now;
            m_dSlept = 0;
        }
        if (RunAction(action, dt)) {
            m_Actions.pop_front();
            m_bActionStarted = false;
            if (m_Actions.empty() && m_strQuitAt.empty() && m_bEndAfterScript) Finish(0, {});
            return;
        }
        if (std::chrono::duration<double>(now - m_ActionStart).count() > m_dTimeoutSeconds) {
            char szWhy[256];
            std::snprintf(szWhy, sizeof(szWhy), "script line %d: %s \"%s\" not done within %.0f s (screen: %s)",
                          action.nLine,
                          action.kind == tagAction::Kind::WaitScreen ? "waiting for" : "the widget",
                          action.strName.c_str(), m_dTimeoutSeconds,
                          m_Screen.Screen().empty() ? "changing" : m_Screen.Screen().c_str());
            Finish(EXIT_NOT_REACHED, szWhy);
        }
        return;
    }
    if (!m_strQuitAt.empty() && std::chrono::duration<double>(now - m_Start).count() > m_dTimeoutSeconds) {
        char szWhy[256];
        std::snprintf(szWhy, sizeof(szWhy), "the %s screen was not reached within %.0f s (still on: %s)",
                      m_strQuitAt.c_str(), m_dTimeoutSeconds, m_Screen.Screen().empty() ? "a transition" : m_Screen.Screen().c_str());
        Finish(EXIT_NOT_REACHED, szWhy);
    }
}

void CClientDriver::TrackScreen() {
    m_Screen.Frame();
    // A screen (or panel) that has come to rest is photographed once.
    const std::string& strScreen = m_Screen.Screen();
    if (!m_strScreenshotDir.empty() && !strScreen.empty() &&
        m_Screen.StableFrames() == screenquery::CScreenWatch::SETTLED_FRAMES && strScreen != m_strShotScreen) {
        m_strShotScreen = strScreen;
        TakeScreenshot(strScreen);
    }
    if (m_bListWidgets && m_Screen.IsSettled() && strScreen != m_strListedScreen) {
        m_strListedScreen = strScreen;
        std::string strLine = "tarnwick: widgets on " + strScreen + ":";
        for (const std::string& strName : screenquery::PressableNames()) strLine += " " + strName;
        std::printf("%s\n", strLine.c_str());
        std::fflush(stdout);
    }
}

bool CClientDriver::RunAction(tagAction& action, float dt) {
    using Kind = tagAction::Kind;
    switch (action.kind) {
        case Kind::WaitScreen:
            return m_Screen.IsSettled() && m_Screen.Screen() == action.strName;
        case Kind::Press:
        case Kind::Select: {
            if (!m_Screen.IsSettled()) return false;
            engine::Node* pRoot = engine::Director::getInstance()->getRunningScene();
            if (action.kind == Kind::Select) pRoot = FindShown(pRoot, action.strParent);
            engine::Node* pNode = FindShown(pRoot, action.strName);
            if (pNode == nullptr) return false;
            if (action.kind == Kind::Select) {
                auto* pBox = dynamic_cast<engine::ui::CheckBox*>(pNode);
                if (pBox == nullptr) return false;
                if (!pBox->isSelected()) engine::testing::tap(pNode);
                return true;
            }
            engine::testing::tap(pNode);
            return true;
        }
        case Kind::PressTagIn: {
            if (!m_Screen.IsSettled()) return false;
            engine::Node* pKey = screenquery::JoinKeypadKey(action.nTag);
            if (pKey == nullptr) return false;
            engine::testing::tap(pKey);
            return true;
        }
        case Kind::Back:
            if (!m_Screen.IsSettled()) return false;
            engine::testing::sendBackKey();
            return true;
        case Kind::Screenshot:
            TakeScreenshot(action.strName);
            return true;
        case Kind::Sleep:
            m_dSlept += dt;
            return m_dSlept >= action.dSeconds;
        case Kind::Quit:
            Finish(0, {});
            return true;
    }
    return true;
}

void CClientDriver::TakeScreenshot(const std::string& strName) {
    if (m_strScreenshotDir.empty()) return;
    std::error_code ec;
    std::filesystem::create_directories(m_strScreenshotDir, ec);
    char szFile[128];
    std::snprintf(szFile, sizeof(szFile), "%04zu-%s.png", m_Screenshots.size() + 1, strName.c_str());
    const std::string strPath = (std::filesystem::path(m_strScreenshotDir) / szFile).string();
    if (!engine::Director::getInstance()->captureScreen(strPath).empty()) {
        m_Screenshots.push_back(strPath);
        std::printf("tarnwick: screenshot %s\n", strPath.c_str());
        std::fflush(stdout);
    }
}

void CClientDriver::Finish(int nExitCode, const std::string& strMessage) {
    if (m_bFinished) return;
    m_bFinished = true;
    m_nExitCode = nExitCode;
    if (!strMessage.empty()) std::fprintf(stderr, "tarnwick: %s\n", strMessage.c_str());
    engine::Director::getInstance()->end();
}
