// Shared pieces of the PaoHuZi client tests: a client kernel that keeps what the engine hands it (the
// seam the engine talks through), record builders, and a fixture with a headless table on screen.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/Director.h"
#include "engine/Scene.h"
#include "engine/services/FileUtils.h"
#include "engine/testing/Harness.h"
#include "engine/ui/Widget.h"
#include "zipai/paohuzi/CMD_PaoHuZ.h"
#include "games/paohuzi/PaoHuZEngine.h"
#include "games/paohuzi/PaoHuZView.h"
#include "notify/UINotificationCenter.h"
#include "tests/ScratchFolders.h"
#include "tests/server/RecordingClientKernel.h"

namespace phztest {

using namespace NS_PaoHuZ;

using SentRecord = kerneltest::SentRecord;
using RecordingKernel = kerneltest::RecordingClientKernel;

template <class T>
std::vector<BYTE> Bytes(const T& record) {
    std::vector<BYTE> out(sizeof(T));
    std::memcpy(out.data(), &record, sizeof(T));
    return out;
}

inline std::string ResDir() { return TARNWICK_RES_DIR; }

inline std::string ArtefactDir() {
    const std::string dir = std::string(TARNWICK_TEST_ARTEFACTS) + "/paohuzi/";
    std::filesystem::create_directories(dir);
    return dir;
}

// A headless table: the engine with a recording kernel, its view in a running scene.
class TableTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(engine::testing::setUpHeadless(960, 540));
        engine::FileUtils::getInstance()->setSearchPaths({ResDir()});
        m_Writable = std::filesystem::temp_directory_path() / ("tarnwick-phz-test-" + std::to_string(getpid()));
        std::filesystem::create_directories(m_Writable);
        testscratch::RemoveAtExit(m_Writable);
        engine::FileUtils::getInstance()->setWritablePath(m_Writable.string());
        pEngine = new PaoHuZEngine();
        pEngine->OnInitClientKernel(&kernel);
        CUINotificationCenter::getInstance()->tick(0);  // the base's "ongameroom" post
        scene = engine::Scene::create();
        pView = static_cast<PaoHuZView*>(pEngine->InitGameView());
        ASSERT_NE(pView, nullptr);
        scene->addChild(pView, 10);
        engine::testing::runScene(scene);
    }
    void TearDown() override {
        pEngine->Release();
        engine::testing::tearDown();
        CUINotificationCenter::getInstance()->tick(0);
        std::error_code ec;
        std::filesystem::remove_all(m_Writable, ec);
    }

    // As the kernel would, then the next tick of the main loop.
    void game(WORD wSub, const std::vector<BYTE>& data) {
        pEngine->OnEventGameMessage(wSub, data.data(), static_cast<WORD>(data.size()));
        deliver();
    }
    void scene_(BYTE cbStatus, const std::vector<BYTE>& data) {
        pEngine->OnEventSceneMessage(cbStatus, false, data.data(), static_cast<WORD>(data.size()));
        deliver();
    }
    void deliver() {
        CUINotificationCenter::getInstance()->tick(0);
        engine::testing::step(0.0f);
    }

    engine::Node* find(const std::string& name) const { return engine::testing::findByName(name); }
    engine::Node* findIn(const std::string& parent, const std::string& name) const {
        engine::Node* p = find(parent);
        return p != nullptr ? p->findDescendantByName(name) : nullptr;
    }
    void tapWidget(engine::Node* pNode) {
        ASSERT_NE(pNode, nullptr);
        engine::testing::tap(pNode);
        engine::testing::step(0.0f);
    }

    RecordingKernel kernel;
    PaoHuZEngine* pEngine = nullptr;
    PaoHuZView* pView = nullptr;
    engine::Scene* scene = nullptr;
    std::filesystem::path m_Writable;
};

// ---- record builders

inline CMD_S_GameStart MakeGameStart(WORD wBanker, WORD wCurrent, std::vector<BYTE> cards) {
    CMD_S_GameStart start{};
    start.wBankerUser = wBanker;
    start.wCurrentUser = wCurrent;
    for (std::size_t i = 0; i < cards.size() && i < MAX_COUNT; ++i) start.cbCardData[i] = cards[i];
    return start;
}

inline tagRoomLeaveData MakePlayer(const std::u16string& name, DWORD dwUserID) {
    tagRoomLeaveData player{};
    player.cbOccupied = 1;
    for (std::size_t i = 0; i < name.size() && i < 31; ++i) player.szNickName[i] = name[i];
    player.dwUserID = dwUserID;
    player.dwGameID = 100000 + dwUserID;
    return player;
}

inline std::vector<BYTE> MakeUserInfo() {
    const tagRoomLeaveData players[GAME_PLAYER] = {MakePlayer(u"张三", 1), MakePlayer(u"李四", 2),
                                                  MakePlayer(u"王五", 3)};
    std::vector<BYTE> out(sizeof(players));
    std::memcpy(out.data(), players, sizeof(players));
    return out;
}

}  // namespace phztest
