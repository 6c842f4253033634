// Shared pieces of the media tests: a client kernel with the players of a table (own chair, user
// items with ids and genders) that keeps what is sent through it, the chat panel's table on it, and a
// headless table with three seat buttons at the PaoHuZi seats.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/Scene.h"
#include "engine/services/Dictionary.h"
#include "engine/services/FileUtils.h"
#include "engine/testing/Harness.h"
#include "engine/ui/Widgets.h"
#include "lobby/GameSink.h"
#include "media/ChatLayer.h"
#include "media/Sound.h"
#include "tests/server/RecordingClientKernel.h"
#include "tests/device/DeviceTestSupport.h"

namespace mediatest {

using SentRecord = kerneltest::SentRecord;
using TableKernel = kerneltest::RecordingClientKernel;

// The chat panel's table on the kernel, as a game table is: its own chair and players are the
// kernel's, choices go out as game messages, texts come from "string.xml".
class TableSink : public IChatTable {
public:
    explicit TableSink(IClientKernel* pKernel) : m_pKernel(pKernel) {}

    WORD GetChatChair() override { return m_pKernel->GetMeChairID(); }
    void SendChat(WORD wSubCmdID, const void* pData, WORD wDataSize) override {
        m_pKernel->SendData(MDM_GF_GAME, wSubCmdID, pData, wDataSize);
    }
    bool GetChatterGender(WORD wChairID, BYTE& cbGender) override {
        IClientUserItem* pUser = m_pKernel->GetTableUserItem(wChairID);
        if (pUser != nullptr) cbGender = pUser->GetGender();
        return pUser != nullptr;
    }
    std::string GetChatText(const std::string& strKey) override {
        // Read once the fixture has set the search paths.
        if (!m_bTexts) m_bTexts = m_Texts.load("string.xml");
        return m_Texts.get(strKey);
    }

private:
    IClientKernel* m_pKernel;
    engine::Dictionary m_Texts;
    bool m_bTexts = false;
};

// Seat buttons at the PaoHuZi table's view positions 0, 1, 2.
inline const engine::Vec2 kSeatPos[3] = {{110, 150}, {1640, 960}, {100, 870}};

class TableFixture : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        m_strDir = devicetest::UseScratchWritableDir("media-table");
        ASSERT_TRUE(engine::testing::setUpHeadless(1920, 1080));
        engine::FileUtils::getInstance()->setSearchPaths({TARNWICK_RES_DIR});
        Sound::freeInstance();
        m_pScene = engine::Scene::create();
        m_pView = engine::Layer::create();
        m_pScene->addChild(m_pView);
        for (int i = 0; i < 3; ++i) {
            m_pSeat[i] = engine::ui::Button::create("315/seat_bg.png");
            m_pSeat[i]->setName("Button_herd_" + std::to_string(i));
            m_pSeat[i]->setPosition(kSeatPos[i]);
            m_pView->addChild(m_pSeat[i], 20);
        }
        engine::testing::runScene(m_pScene);
    }
    void TearDown() override {
        engine::testing::tearDown();
        Sound::freeInstance();
        std::filesystem::remove_all(m_strDir);
    }

    std::string m_strDir;
    engine::Scene* m_pScene = nullptr;
    engine::Node* m_pView = nullptr;
    engine::ui::Button* m_pSeat[3] = {};
};

}  // namespace mediatest
