// Shared pieces of the PengHuZi client tests: a client kernel that keeps what the engine hands it (the
// seam the engine talks through), record builders, and a fixture with a headless four-seat table on
// screen whose records go in exactly as the kernel would hand them to the engine.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/Director.h"
#include "engine/Scene.h"
#include "engine/services/FileUtils.h"
#include "engine/testing/Harness.h"
#include "engine/ui/Widget.h"
#include "engine/ui/Widgets.h"
#include "zipai/penghuzi/CMD_PengHuZi.h"
#include "games/penghuzi/PengHuZiEngine.h"
#include "games/penghuzi/PengHuZiView.h"
#include "lobby/CustomFaceManage.h"
#include "notify/UINotificationCenter.h"
#include "media/Sound.h"
#include "tests/ScratchFolders.h"
#include "tests/server/RecordingClientKernel.h"

namespace penghztest {

using namespace NS_PengHuZi;

using SentRecord = kerneltest::SentRecord;
using RecordingKernel = kerneltest::RecordingClientKernel;

template <class T>
std::vector<BYTE> Bytes(const T& record) {
    std::vector<BYTE> out(sizeof(T));
    std::memcpy(out.data(), &record, sizeof(T));
    return out;
}

inline std::string ResDir() {
    return TARNWICK_RES_DIR;
}

inline std::string ArtefactDir() {
    const std::string dir = std::string(TARNWICK_TEST_ARTEFACTS) + "/penghuzi/";
    std::filesystem::create_directories(dir);
    return dir;
}

inline bool Visible(engine::Node* pNode) {
    return pNode != nullptr && pNode->isVisibleInTree();
}

inline std::string TextOf(engine::Node* pNode) {
    auto* pText = dynamic_cast<engine::ui::Text*>(pNode);
    return pText != nullptr ? pText->getString() : "<none>";
}

inline std::string AtlasText(engine::Node* pNode) {
    auto* pAtlas = dynamic_cast<engine::ui::TextAtlas*>(pNode);
    return pAtlas != nullptr ? pAtlas->getString() : "<none>";
}

// ---- record builders

inline CMD_S_GameStart MakeGameStart(WORD wBanker, WORD wCurrent, const std::vector<BYTE>& cards) {
    CMD_S_GameStart start{};
    start.wBankerUser = wBanker;
    start.wCurrentUser = wCurrent;
    for (std::size_t i = 0; i < cards.size() && i < MAX_COUNT; ++i)
        start.cbCardData[i] = cards[i];
    return start;
}

inline tagRoomLeaveData MakePlayer(const std::u16string& name, DWORD dwUserID) {
    tagRoomLeaveData player{};
    player.cbOccupied = 1;
    TCHAR szName[32] = {};
    for (std::size_t i = 0; i < name.size() && i < 31; ++i)
        szName[i] = name[i];
    std::memcpy(reinterpret_cast<BYTE*>(&player) + offsetof(tagRoomLeaveData, szNickName), szName,
                sizeof(szName));
    player.dwUserID = dwUserID;
    player.dwGameID = 100000 + dwUserID;
    return player;
}

inline std::vector<BYTE> MakeUserInfo(bool bReady = false) {
    tagRoomLeaveData players[GAME_PLAYER] = {MakePlayer(u"张三", 1), MakePlayer(u"李四", 2),
                                             MakePlayer(u"王五", 3), MakePlayer(u"赵六", 4)};
    for (auto& player : players)
        player.cbReady = bReady ? 1 : 0;
    std::vector<BYTE> out(sizeof(players));
    std::memcpy(out.data(), players, sizeof(players));
    return out;
}

inline CMD_S_UserHuXi MakeHuXi(std::vector<INT32> huxi, std::vector<INT32> seat = {}) {
    CMD_S_UserHuXi record{};
    record.wJinBaoUser = INVALID_CHAIR;
    for (std::size_t i = 0; i < huxi.size() && i < GAME_PLAYER; ++i)
        record.nHuXi[i] = huxi[i];
    for (std::size_t i = 0; i < seat.size() && i < GAME_PLAYER; ++i)
        record.nSeatHuXi[i] = seat[i];
    return record;
}

// A headless table: the engine with a recording kernel, its view in a running scene.
class TableTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each table starts with its own sound state (music, effect ids) on the dummy device.
        Sound::freeInstance();
        ASSERT_TRUE(engine::testing::setUpHeadless(960, 540));
        engine::FileUtils::getInstance()->setSearchPaths({ResDir()});
        m_Writable =
            std::filesystem::temp_directory_path() / ("tarnwick-penghz-test-" + std::to_string(getpid()));
        std::filesystem::create_directories(m_Writable);
        testscratch::RemoveAtExit(m_Writable);
        engine::FileUtils::getInstance()->setWritablePath(m_Writable.string() + "/");
        pEngine = new PengHuZiEngine();
        pEngine->OnInitClientKernel(&kernel);
        CUINotificationCenter::getInstance()->tick(0);  // the base's "ongameroom" post
        scene = engine::Scene::create();
        pView = static_cast<PengHuZiView*>(pEngine->InitGameView());
        ASSERT_NE(pView, nullptr);
        scene->addChild(pView, 10);
        engine::testing::runScene(scene);
    }
    void TearDown() override {
        pEngine->Release();
        engine::testing::tearDown();
        CUINotificationCenter::getInstance()->tick(0);
        CustomFaceManage::destroyInstance();
        Sound::freeInstance();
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
    // Own chair 0 unless the kernel says otherwise; the deal runs to its end.
    void deal(const std::vector<BYTE>& cards, WORD wBanker = 1, WORD wCurrent = 1) {
        game(USER_INFO, MakeUserInfo());
        game(GAME_START, Bytes(MakeGameStart(wBanker, wCurrent, cards)));
        engine::testing::step(DEAL_INTERVAL, 20);
        ASSERT_FALSE(pView->isDealing());
    }
    void offer(BYTE cbCard, BYTE cbMask) {
        CMD_S_OperateNotify notify{1, cbCard, cbMask, {}};
        game(OPERATE_NOTIFY, Bytes(notify));
    }
    std::vector<std::vector<BYTE>> operateSent() const {
        std::vector<std::vector<BYTE>> out;
        for (const auto& r : kernel.game(C_OPERATE_CARD))
            out.push_back(r.data);
        return out;
    }
    // Effects that have played, as numbers.
    std::vector<int> effects() const {
        std::vector<int> out;
        for (const auto& e : pView->getPlayedEffects())
            out.push_back(e.nEffect);
        return out;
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
    PengHuZiEngine* pEngine = nullptr;
    PengHuZiView* pView = nullptr;
    engine::Scene* scene = nullptr;
    std::filesystem::path m_Writable;
};

}  // namespace penghztest
