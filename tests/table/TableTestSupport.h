// The fixture both games' table tests stand on: the game's engine over a client kernel that keeps
// what the view sends, its view in a headless running scene, the writable folder a scratch folder of
// the test program, and the records handed to the engine exactly as the kernel would, each decoded on
// the next tick of the main loop. The game comes in as a small description (Table):
//   Engine, View        the game's engine and table view;
//   NAME                "paohuzi" or "penghuzi": the artefacts' folder and the scratch folder's name.
// Each game's support header names its description and adds its own record builders.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstddef>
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
#include "lobby/CustomFaceManage.h"
#include "media/Sound.h"
#include "notify/UINotificationCenter.h"
#include "tests/ScratchFolders.h"
#include "tests/server/RecordingClientKernel.h"

namespace tabletest {

using SentRecord = kerneltest::SentRecord;
using RecordingKernel = kerneltest::RecordingClientKernel;

// A packed record as the bytes the kernel hands over.
template <class T>
std::vector<BYTE> Bytes(const T& record) {
    std::vector<BYTE> out(sizeof(T));
    std::memcpy(out.data(), &record, sizeof(T));
    return out;
}

inline std::string ResDir() {
    return TARNWICK_RES_DIR;
}

// The folder of a group of test artefacts (pictures), made when missing.
inline std::string ArtefactDir(const std::string& strGroup) {
    const std::string dir = std::string(TARNWICK_TEST_ARTEFACTS) + "/" + strGroup + "/";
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

// ---- record builders of both games (their records name their fields alike)

template <class GameStart>
GameStart MakeGameStart(WORD wBanker, WORD wCurrent, const std::vector<BYTE>& cards) {
    GameStart start{};
    start.wBankerUser = wBanker;
    start.wCurrentUser = wCurrent;
    for (std::size_t i = 0; i < cards.size() && i < sizeof(start.cbCardData); ++i)
        start.cbCardData[i] = cards[i];
    return start;
}

// A seated player: the name (at most 31 units), the user id and a game id made of it.
template <class Seat>
Seat MakePlayer(const std::u16string& name, DWORD dwUserID) {
    Seat player{};
    player.cbOccupied = 1;
    TCHAR szName[32] = {};
    for (std::size_t i = 0; i < name.size() && i < 31; ++i)
        szName[i] = name[i];
    std::memcpy(reinterpret_cast<BYTE*>(&player) + offsetof(Seat, szNickName), szName, sizeof(szName));
    player.dwUserID = dwUserID;
    player.dwGameID = 100000 + dwUserID;
    return player;
}

// USER_INFO for nChairs chairs: 张三, 李四, 王五 (and 赵六) with user ids 1, 2, 3 (4); with bReady
// every seat ready where the game's seat record says so.
template <class Seat>
std::vector<BYTE> MakeUserInfo(int nChairs, bool bReady = false) {
    const char16_t* const kNames[4] = {u"张三", u"李四", u"王五", u"赵六"};
    std::vector<BYTE> out;
    for (int c = 0; c < nChairs && c < 4; ++c) {
        Seat player = MakePlayer<Seat>(kNames[c], static_cast<DWORD>(c + 1));
        if constexpr (requires { player.cbReady; }) player.cbReady = bReady ? 1 : 0;
        const std::vector<BYTE> bytes = Bytes(player);
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    return out;
}

template <class Table>
class TableTest : public ::testing::Test {
protected:
    using Engine = typename Table::Engine;
    using View = typename Table::View;

    // The frame the headless view renders (the design is 1920 x 1080 whatever it is).
    virtual engine::Size FrameSize() const { return engine::Size(960, 540); }

    void SetUp() override {
        // Each table starts with its own sound state (music, effect ids) on the dummy device.
        Sound::freeInstance();
        const engine::Size frame = FrameSize();
        ASSERT_TRUE(
            engine::testing::setUpHeadless(static_cast<int>(frame.width), static_cast<int>(frame.height)));
        engine::FileUtils::getInstance()->setSearchPaths({ResDir()});
        m_Writable = std::filesystem::temp_directory_path() /
                     ("tarnwick-" + std::string(Table::NAME) + "-test-" + std::to_string(getpid()));
        std::filesystem::create_directories(m_Writable);
        testscratch::RemoveAtExit(m_Writable);
        engine::FileUtils::getInstance()->setWritablePath(m_Writable.string());
        pEngine = new Engine();
        pEngine->OnInitClientKernel(&kernel);
        CUINotificationCenter::getInstance()->tick(0);  // the base's "ongameroom" post
        scene = engine::Scene::create();
        pView = static_cast<View*>(pEngine->InitGameView());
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

    std::string ArtefactDir() const { return tabletest::ArtefactDir(Table::NAME); }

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

    // The hand slot holding a card, or -1.
    int slotOf(BYTE cbCard) const {
        const auto& hand = pView->getHand();
        for (int s : hand.GetSlots()) {
            if (hand.GetSlotCard(s) == cbCard) return s;
        }
        return -1;
    }
    // The bytes of every operation sent (C_OPERATE_CARD, sub-command 2 in both games).
    std::vector<std::vector<BYTE>> operateSent() const {
        std::vector<std::vector<BYTE>> out;
        for (const auto& r : kernel.game(2))
            out.push_back(r.data);
        return out;
    }

    RecordingKernel kernel;
    Engine* pEngine = nullptr;
    View* pView = nullptr;
    engine::Scene* scene = nullptr;
    std::filesystem::path m_Writable;
};

}  // namespace tabletest
