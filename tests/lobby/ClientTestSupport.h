// The whole client in a test: a temporary writable folder, the generated resources, the harness's
// headless view, the reference servers on free loopback ports, and the client launched as the
// program launches it. Frames are stepped by hand; waiting for the network pumps frames until a
// condition holds or a deadline passes.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "app/EmbeddedServers.h"
#include "device/DeviceSettings.h"
#include "engine/Director.h"
#include "engine/Scene.h"
#include "engine/services/FileUtils.h"
#include "engine/services/UserDefault.h"
#include "engine/testing/Harness.h"
#include "kernel/TCPSocket.h"
#include "lobby/AppDelegate.h"
#include "lobby/GameLobby.h"
#include "lobby/GameRoom.h"
#include "lobby/GameSink.h"
#include "notify/UINotificationCenter.h"
#include "tests/ScratchFolders.h"
#include "plaza/PlazaSettings.h"

namespace lobbytest {

constexpr float kFrame = 0.025f;

inline std::string MakeTempDir() {
    std::string strTemplate = (std::filesystem::temp_directory_path() / "tarnwick-lobby-XXXXXX").string();
    const char* pszDir = ::mkdtemp(strTemplate.data());
    if (pszDir == nullptr) return std::string();
    testscratch::RemoveAtExit(pszDir);
    return std::string(pszDir) + "/";
}

#ifdef TARNWICK_TEST_ARTEFACTS
// Where a lobby test keeps a picture (the folder is made when missing).
inline std::string ArtefactPath(const std::string& strName) {
    const std::filesystem::path dir = std::filesystem::path(TARNWICK_TEST_ARTEFACTS) / "lobby";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    return (dir / strName).string();
}
#endif

// Steps frames until the condition holds; false when it did not within the time (real time, since
// the servers answer in real time).
inline bool PumpUntil(const std::function<bool()>& condition, double dSeconds = 10.0) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(dSeconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        engine::testing::step(kFrame);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The first screen node of the running scene of that class.
template <class T>
T* RunningScreen() {
    engine::Scene* pScene = engine::Director::getInstance()->getRunningScene();
    if (pScene == nullptr) return nullptr;
    for (engine::Node* pChild : pScene->getChildren())
        if (auto* pScreen = dynamic_cast<T*>(pChild)) return pScreen;
    return nullptr;
}

inline bool IsShownOnScreen(const engine::Node* pNode) {
    for (const engine::Node* p = pNode; p != nullptr; p = p->getParent())
        if (!p->isVisible()) return false;
    return pNode != nullptr;
}

// The client with its own servers. bServers false leaves the log-on server to the test.
class CClientFixture : public ::testing::Test {
protected:
    void SetUp() override {
        m_strDir = MakeTempDir();
        ASSERT_FALSE(m_strDir.empty());
        engine::FileUtils* pFiles = engine::FileUtils::getInstance();
        m_strSavedWritable = pFiles->getWritablePath();
        pFiles->setWritablePath(m_strDir);
        pFiles->setDefaultResourceRootPath(TARNWICK_RES_DIR);
        engine::UserDefault::destroyInstance();
        static int s_hostVM;
        initAndroidEnv(&s_hostVM);
        ASSERT_TRUE(engine::testing::setUpHeadless(960, 540));
        device::tagDeviceSettings device;
        device.strNickName = m_strNickName;
        device::devicesettings::Install(device);
        RegisterGameSink(KIND_PAOHUZI, [] {
            auto* p = new CGameSink();
            p->SetPlayerCount(3);
            return p;
        });
        RegisterGameSink(KIND_PENGHUZI, [] {
            auto* p = new CGameSink();
            p->SetPlayerCount(4);
            return p;
        });
        if (m_bServers) {
            std::string strError;
            ASSERT_TRUE(m_Servers.Start(0, plazasettings::Current().strRegisterPassword, "", strError)) << strError;
            UseLogonServer(m_Servers.GetLogonPort());
        }
    }

    void TearDown() override {
        AppDelegate::TerminateClient();
        engine::testing::tearDown();
        m_Servers.Stop();
        CUINotificationCenter::destroyInstance();
        engine::UserDefault::destroyInstance();
        engine::FileUtils::getInstance()->setWritablePath(m_strSavedWritable);
        std::error_code ec;
        std::filesystem::remove_all(m_strDir, ec);
    }

    static void UseLogonServer(WORD wPort) {
        tagPlazaSettings settings = plazasettings::Current();
        settings.strLogonHost = "127.0.0.1";
        settings.wLogonPort = wPort;
        plazasettings::Install(settings);
    }

    // Launches the client as the program does; the log-on screen is up after it.
    void Launch() {
        ASSERT_TRUE(AppDelegate::LaunchClient());
        engine::testing::step(kFrame);
    }

    std::string m_strDir;
    std::string m_strSavedWritable;
    std::string m_strNickName = "测试玩家";
    bool m_bServers = true;
    CEmbeddedServers m_Servers;
};

}  // namespace lobbytest
