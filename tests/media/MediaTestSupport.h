// Shared pieces of the media tests: a client kernel with the players of a table (own chair, user
// items with ids and genders) that keeps what is sent through it, a game sink on it, and a headless
// table with three seat buttons at the PaoHuZi seats.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/Scene.h"
#include "engine/services/FileUtils.h"
#include "engine/testing/Harness.h"
#include "engine/ui/Widgets.h"
#include "lobby/GameSink.h"
#include "media/Sound.h"
#include "server/ClientKernel.h"
#include "server/ClientUserItem.h"
#include "tests/device/DeviceTestSupport.h"

namespace mediatest {

struct SentRecord {
    WORD wMain;
    WORD wSub;
    std::vector<BYTE> data;
};

class TableKernel : public IClientKernel {
public:
    ~TableKernel() override {
        for (ClientUserItem* pItem : items)
            delete pItem;
    }
    // A player on a chair.
    void Seat(WORD wChair, DWORD dwUserID, BYTE cbGender) {
        auto* pItem = new ClientUserItem();
        pItem->GetUserInfo()->dwUserID = dwUserID;
        pItem->GetUserInfo()->cbGender = cbGender;
        pItem->GetUserInfo()->wChairID = wChair;
        if (wChair < items.size()) {
            delete items[wChair];
            items[wChair] = pItem;
        }
    }

    void Release() override {}
    void* QueryInterface(REFGUID, DWORD) override { return nullptr; }
    bool InitClientKernel(IGameServerItem*, IUnknownEx*) override { return true; }
    bool IsServiceStatus() override { return true; }
    BYTE GetGameStatus() override { return 0; }
    void CloseClientKernel(bool) override {}
    bool IsLookonMode() override { return false; }
    WORD SendData(WORD wMainCmdID, WORD wSubCmdID, const void* pData, WORD wDataSize) override {
        SentRecord r{wMainCmdID, wSubCmdID, {}};
        if (pData != nullptr)
            r.data.assign(static_cast<const BYTE*>(pData), static_cast<const BYTE*>(pData) + wDataSize);
        sent.push_back(r);
        return 0;
    }
    WORD SendDataStream(WORD wMainCmdID, WORD wSubCmdID, const void* pData, WORD wDataSize) override {
        return SendData(wMainCmdID, wSubCmdID, pData, wDataSize);
    }
    bool SendUserReady(const void*, WORD) override { return true; }
    WORD GetMeChairID() override { return wMeChair; }
    IClientUserItem* GetMeUserItem() override { return GetTableUserItem(wMeChair); }
    IClientUserItem* GetTableUserItem(WORD wChair) override {
        return wChair < items.size() ? items[wChair] : nullptr;
    }
    bool OnEventTCPSocketRead(WORD, WORD, const void*, WORD) override { return true; }
    void OnGameUserRight(DWORD) override {}
    bool OnGameUserEnter(IClientUserItem*) override { return true; }
    bool OnGameUserScore(IClientUserItem*, const tagMobileUserScore&) override { return true; }
    bool OnGameUserStatus(IClientUserItem*, const tagUserStatus&) override { return true; }
    bool OnConfigServerInfo(const tagUserAttribute&, const tagMBServerAttribute&) override { return true; }
    bool StartFinish() override { return true; }
    bool SetTimer(DWORD, DWORD, DWORD, DWORD) override { return true; }
    bool KillTimer(DWORD) override { return true; }
    bool KillAllTimer() override { return true; }
    bool OnEventSocket(WORD, WORD, const void*, WORD) override { return false; }

    WORD wMeChair = 0;
    std::vector<ClientUserItem*> items = std::vector<ClientUserItem*>(3, nullptr);
    std::vector<SentRecord> sent;
};

// A game sink on the kernel, as the game engines are.
class TableSink : public CGameSink {
public:
    explicit TableSink(IClientKernel* pKernel) { OnInitClientKernel(pKernel); }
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
