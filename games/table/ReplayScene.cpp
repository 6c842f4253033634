#include "games/table/ReplayScene.h"

#include "engine/Director.h"
#include "engine/Scene.h"
#include "games/table/ReplayTable.h"
#include "kernel/LvLog.h"
#include "lobby/LobbyScene.h"
#include "lobby/PopupLayer.h"
#include "lobby/ReplayDesk.h"
#include "notify/UINotificationCenter.h"
#include "plaza/GlobalUserInfo.h"
#include "zipai/ReplayFile.h"

namespace NS_ZiPaiTable {

namespace {

// The layer that hears the share code of the hand watched and shows it.
class CReplayScreen : public engine::Layer {
public:
    static CReplayScreen* create(CReplayTable* pTable) {
        auto* pScreen = new CReplayScreen();
        if (!pScreen->init()) {
            delete pScreen;
            return nullptr;
        }
        pScreen->autorelease();
        pScreen->addChild(pTable);
        CUINotificationCenter::getInstance()->addObserver(
            pScreen, uinotification_selector(CReplayScreen::onShared), UI_NOTI_REPLAY_SHARED);
        return pScreen;
    }
    ~CReplayScreen() override { CUINotificationCenter::getInstance()->removeAllObservers(this); }

private:
    void onShared(engine::Ref* pObject) {
        auto pBuffer = CUINotificationBuffer::adopt(pObject);
        const std::string code = CReplayDesk::Instance().LastCode();
        if (code.empty()) return;
        LvLog("qlog: replay shared by the code %s", code.c_str());
        CMessageBox::getInstance()->PopMsg(this, "回放码", "回放码：" + code + "\n好友在战绩中输入即可观看",
                                           nullptr, 0);
    }
};

void BackToLobby() {
    CUINotificationCenter::getInstance()->removeAllObservers(
        engine::Director::getInstance()->getRunningScene());
    if (engine::Scene* pLobby = LobbyScene::createScene())
        engine::Director::getInstance()->replaceScene(pLobby);
}

bool OpenReplay(const std::vector<BYTE>& bytes, const tagReplayOrigin& origin, std::string* pError) {
    zipai::tagHandReplay replay;
    if (!zipai::ReadReplay(bytes, replay, pError)) return false;
    std::vector<DWORD> users;
    for (const zipai::tagReplaySeat& seat : replay.seats)
        users.push_back(seat.dwUserID);
    const WORD wChair = ReplayChairOf(users, CGlobalUserInfo::SnapshotUserData().dwUserID);
    const bool bStandalone = origin.bStandalone;
    CReplayTable* pTable = CReplayTable::create(std::move(replay), wChair, [bStandalone] {
        if (bStandalone)
            engine::Director::getInstance()->end();
        else
            BackToLobby();
    });
    if (pTable == nullptr) {
        if (pError != nullptr) *pError = "this client has no table of the replay's game";
        return false;
    }
    // A hand of the player's own history is shared by its code; one opened by its code shows it.
    if (!bStandalone) pTable->setShareHandler([] { CReplayDesk::Instance().ShareWatched(); });
    engine::Scene* pScene = engine::Scene::create();
    CReplayScreen* pScreen = CReplayScreen::create(pTable);
    if (pScene == nullptr || pScreen == nullptr) return false;
    pScene->addChild(pScreen);
    engine::Director::getInstance()->replaceScene(pScene);
    return true;
}

}  // namespace

WORD ReplayChairOf(const std::vector<DWORD>& seatUsers, DWORD dwUserID) {
    for (std::size_t c = 0; c < seatUsers.size(); ++c)
        if (dwUserID != 0 && seatUsers[c] == dwUserID) return static_cast<WORD>(c);
    return 0;
}

void InstallReplayOpener() {
    CReplayDesk::Instance().SetOpener(OpenReplay);
}

}  // namespace NS_ZiPaiTable
