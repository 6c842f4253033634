// The table host: the game view, texts for the game, recorded voice to the table, back to the lobby.
#include "lobby/GameScene.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "engine/Director.h"
#include "engine/Transition.h"
#include "engine/ui/Widgets.h"
#include "kernel/LvLog.h"
#include "lobby/GameLobby.h"
#include "lobby/GameRoom.h"
#include "lobby/LayerExit.h"
#include "lobby/LobbyScene.h"
#include "lobby/LobbyText.h"
#include "lobby/PopupLayer.h"
#include "notify/UINotificationCenter.h"
#include "plaza/GlobalUserInfo.h"
#include "server/ClientKernel.h"
#include "server/GameServerItem.h"

std::atomic<CGameScene*> CGameScene::m_pGameScene{nullptr};

namespace {

constexpr float LOBBY_TRANSITION = 0.5f;
constexpr const char* MESSAGE_BOX_BACKGROUND = "msgbox_bg.png";
constexpr const char* MESSAGE_BOX_OK_NORMAL = "common/MsgBox/msgbox_btn_ok_nor.png";
constexpr const char* MESSAGE_BOX_OK_PRESSED = "common/MsgBox/msgbox_btn_ok_sel.png";
constexpr int MESSAGE_BOX_FONT_SIZE = 50;
constexpr int MESSAGE_BOX_TEXT_MARGIN = 50;
constexpr int MESSAGE_BOX_TEXT_HEIGHT = 150;
// The plain table host refreshes its seats this often.
constexpr float TABLE_HOST_REFRESH = 0.25f;
constexpr const char* TABLE_HOST_REFRESH_KEY = "CGameScene::RefreshTableHost";
constexpr const char* TABLE_HOST_NAME = "Panel_tableHost";

void PutDword(std::vector<BYTE>& bytes, std::size_t nOffset, DWORD dwValue) {
    for (int i = 0; i < 4; ++i) bytes[nOffset + i] = static_cast<BYTE>(dwValue >> (8 * i));
}

void PutInt64(std::vector<BYTE>& bytes, std::size_t nOffset, std::int64_t llValue) {
    const auto uValue = static_cast<std::uint64_t>(llValue);
    for (int i = 0; i < 8; ++i) bytes[nOffset + i] = static_cast<BYTE>(uValue >> (8 * i));
}

VoiceRecord MakeVoiceRecord(BYTE cbFlag, const BYTE* pData, DWORD dwLength, DWORD dwUserID, std::int64_t llStart) {
    VoiceRecord record;
    record.bytes.assign(VOICE_RECORD_HEAD_SIZE + dwLength, 0);
    record.bytes[0] = cbFlag;
    PutDword(record.bytes, 9, dwLength);
    PutDword(record.bytes, 13, dwUserID);
    PutInt64(record.bytes, 17, llStart);
    if (dwLength > 0) std::memcpy(record.bytes.data() + VOICE_RECORD_HEAD_SIZE, pData, dwLength);
    return record;
}

bool IsOurKind(WORD wKindID) { return wKindID == KIND_PAOHUZI || wKindID == KIND_PENGHUZI; }

const char* KindName(WORD wKindID) {
    switch (wKindID) {
        case KIND_PAOHUZI:
            return "跑胡子";
        case KIND_PENGHUZI:
            return "碰胡子";
        default:
            return "";
    }
}

}  // namespace

std::vector<VoiceRecord> BuildVoiceRecords(LONGLONG lState, const BYTE* pData, DWORD dwSize, DWORD dwUserID,
                                           std::int64_t llStartTime, bool bMessageOpen) {
    if (!bMessageOpen && lState != VOICE_FLAG_FIRST) {
        std::vector<VoiceRecord> records =
            BuildVoiceRecords(VOICE_FLAG_FIRST, pData, dwSize, dwUserID, llStartTime);
        if (lState == VOICE_FLAG_LAST)
            records.push_back(MakeVoiceRecord(VOICE_FLAG_LAST, nullptr, 0, dwUserID, llStartTime));
        return records;
    }
    std::vector<VoiceRecord> records;
    if (pData == nullptr || dwSize == 0) {
        if (lState == VOICE_FLAG_FIRST || lState == VOICE_FLAG_LAST)
            records.push_back(MakeVoiceRecord(static_cast<BYTE>(lState), nullptr, 0, dwUserID, llStartTime));
        return records;
    }
    const DWORD dwChunks = (dwSize + VOICE_CHUNK_SIZE - 1) / VOICE_CHUNK_SIZE;
    for (DWORD i = 0; i < dwChunks; ++i) {
        const bool bFirst = i == 0, bLast = i + 1 == dwChunks;
        const DWORD dwLength = bLast ? dwSize - i * VOICE_CHUNK_SIZE : VOICE_CHUNK_SIZE;
        BYTE cbFlag = VOICE_FLAG_MIDDLE;
        if (bFirst && lState == VOICE_FLAG_FIRST)
            cbFlag = VOICE_FLAG_FIRST;
        else if (bLast && lState == VOICE_FLAG_LAST)
            cbFlag = VOICE_FLAG_LAST;
        records.push_back(MakeVoiceRecord(cbFlag, pData + i * VOICE_CHUNK_SIZE, dwLength, dwUserID, llStartTime));
    }
    return records;
}

engine::Scene* CGameScene::createScene() {
    engine::Scene* pScene = engine::Scene::create();
    CGameScene* pGame = CGameScene::create();
    if (pScene == nullptr || pGame == nullptr) return nullptr;
    pScene->addChild(pGame);
    return pScene;
}

CGameScene* CGameScene::create() {
    auto* pScene = new CGameScene();
    if (pScene->init()) {
        pScene->autorelease();
        return pScene;
    }
    delete pScene;
    return nullptr;
}

CGameScene::CGameScene() {
    m_pGameScene.store(this);
    CUINotificationCenter::getInstance()->addObserver(this, uinotification_selector(CGameScene::onGameSinkUpdate),
                                                      UI_NOTI_GAME_SINK_UPDATE);
}

CGameScene::~CGameScene() {
    CUINotificationCenter::getInstance()->removeAllObservers(this);
    CGameScene* pExpected = this;
    m_pGameScene.compare_exchange_strong(pExpected, nullptr);
}

bool CGameScene::init() {
    if (!engine::Layer::init()) return false;
    setAnchorPoint(engine::Vec2::ZERO);
    StartGame();
    return true;
}

void CGameScene::StartGame() {
    GameRoom* pRoom = GameRoom::m_pGameRoom.load();
    CGameSink* pSink = pRoom != nullptr ? pRoom->GetGameSink() : nullptr;
    m_pGameView = pSink != nullptr ? pSink->InitGameView() : nullptr;
    m_bStandIn = m_pGameView == nullptr;
    if (m_bStandIn) m_pGameView = BuildTableHost();
    if (m_pGameView != nullptr) addChild(m_pGameView, GAME_SCENE_VIEW_Z);
    if (pRoom != nullptr) pRoom->StartClientFinish();
    if (m_bStandIn) {
        RefreshTableHost();
        schedule([this](float) { RefreshTableHost(); }, TABLE_HOST_REFRESH, TABLE_HOST_REFRESH_KEY);
    }
}

engine::Node* CGameScene::BuildTableHost() {
    auto* pHost = engine::ui::ImageView::create("common/bg/table_bg.png");
    pHost->setName(TABLE_HOST_NAME);
    pHost->setPosition(engine::Vec2(960, 540));

    GameRoom* pRoom = GameRoom::m_pGameRoom.load();
    const WORD wKind = pRoom != nullptr ? pRoom->GetKindID() : 0;
    auto* pTitle = engine::ui::Text::create(KindName(wKind), "", 64);
    pTitle->setName("Text_title");
    pTitle->setTextColor(engine::Color4B(255, 230, 150, 255));
    pTitle->setPosition(engine::Vec2(960, 960));
    pHost->addChild(pTitle);

    char szRoom[48] = {};
    if (pRoom != nullptr && pRoom->GetRoomNumber() != 0)
        std::snprintf(szRoom, sizeof(szRoom), "房间号：%06u", static_cast<unsigned>(pRoom->GetRoomNumber()));
    auto* pRoomText = engine::ui::Text::create(szRoom, "", 40);
    pRoomText->setName("Text_room");
    pRoomText->setTextColor(engine::Color4B(255, 250, 235, 255));
    pRoomText->setPosition(engine::Vec2(960, 880));
    pHost->addChild(pRoomText);

    // Four seat plates: the own seat at the bottom, the others counter-clockwise.
    const engine::Vec2 seats[] = {{960, 250}, {1560, 560}, {960, 720}, {360, 560}};
    for (int i = 0; i < 4; ++i) {
        auto* pSeat = engine::ui::ImageView::create("Lobby/LobbyScene/seat_plate.png");
        pSeat->setName("Image_seat" + std::to_string(i));
        pSeat->setPosition(seats[i]);
        pSeat->setVisible(false);
        auto* pName = engine::ui::Text::create("", "", 40);
        pName->setName("Text_name");
        pName->setTextColor(engine::Color4B(255, 240, 210, 255));
        pName->setPosition(engine::Vec2(190, 95));
        pSeat->addChild(pName);
        auto* pState = engine::ui::Text::create("", "", 30);
        pState->setName("Text_state");
        pState->setTextColor(engine::Color4B(246, 204, 110, 255));
        pState->setPosition(engine::Vec2(190, 45));
        pSeat->addChild(pState);
        pHost->addChild(pSeat);
    }

    auto* pWait = engine::ui::Text::create("牌桌正在准备中，请稍候…", "", 40);
    pWait->setName("Text_wait");
    pWait->setTextColor(engine::Color4B(255, 250, 235, 220));
    pWait->setPosition(engine::Vec2(960, 480));
    pHost->addChild(pWait);

    auto* pBack = engine::ui::Button::create("common/button/btn_red_normal.png", "common/button/btn_red_pressed.png");
    pBack->setName("Button_back");
    pBack->setTitleText("返回大厅");
    pBack->setTitleFontSize(40);
    pBack->setPosition(engine::Vec2(1740, 990));
    pBack->addClickEventListener([](engine::Ref*) {
        GameRoom* pGameRoom = GameRoom::m_pGameRoom.load();
        CGameSink* pSink = pGameRoom != nullptr ? pGameRoom->GetGameSink() : nullptr;
        if (pSink != nullptr) pSink->CloseGameView();
    });
    pHost->addChild(pBack);
    return pHost;
}

void CGameScene::RefreshTableHost() {
    if (!m_bStandIn || m_pGameView == nullptr) return;
    struct Seat {
        std::string strName;
        std::string strState;
    };
    std::vector<Seat> seats;
    WORD wMeChair = INVALID_CHAIR;
    GameServerItem* pSession = GameServerItem::m_pGameRoom.load();
    if (pSession != nullptr) {
        pSession->RunLocked([&] {
            IClientKernel* pKernel = pSession->GetClientKernel();
            auto* pClientKernel = dynamic_cast<ClientKernel*>(pKernel);
            if (pClientKernel == nullptr) return;
            const WORD wChairs = std::min<WORD>(pClientKernel->GetServerAttribute().wChairCount, 4);
            wMeChair = pClientKernel->GetMeChairID();
            for (WORD wChair = 0; wChair < wChairs; ++wChair) {
                Seat seat;
                if (IClientUserItem* pUser = pClientKernel->GetTableUserItem(wChair)) {
                    seat.strName = lobbytext::Utf8(pUser->GetNickName(), 32, 128);
                    switch (pUser->GetUserStatus()) {
                        case US_READY:
                            seat.strState = "已准备";
                            break;
                        case US_SIT:
                            seat.strState = "已入座";
                            break;
                        case US_LOOKON:
                            seat.strState = "旁观";
                            break;
                        default:
                            seat.strState = pUser->GetUserStatus() >= US_PLAYING ? "游戏中" : "";
                            break;
                    }
                } else {
                    seat.strState = "等待加入";
                }
                seats.push_back(seat);
            }
        });
    }
    const std::size_t nChairs = seats.size();
    for (std::size_t i = 0; i < 4; ++i) {
        engine::Node* pPlate = m_pGameView->getChildByName("Image_seat" + std::to_string(i));
        if (pPlate == nullptr) continue;
        // View position of a chair: the own chair at the bottom.
        std::size_t nChair = nChairs == 0 ? i : (i + (wMeChair == INVALID_CHAIR ? 0 : wMeChair)) % nChairs;
        const bool bShown = i < nChairs;
        pPlate->setVisible(bShown);
        if (!bShown) continue;
        if (auto* pName = dynamic_cast<engine::ui::Text*>(pPlate->getChildByName("Text_name")))
            pName->setString(seats[nChair].strName.empty() ? "空位" : seats[nChair].strName);
        if (auto* pState = dynamic_cast<engine::ui::Text*>(pPlate->getChildByName("Text_state")))
            pState->setString(seats[nChair].strState);
    }
}

void CGameScene::MessageBox(const std::string& strText, std::function<void()> callback, int /*nType*/) {
    PopupLayer* pPopup = PopupLayer::create(MESSAGE_BOX_BACKGROUND);
    if (pPopup == nullptr) return;
    pPopup->setTitle("", MESSAGE_BOX_FONT_SIZE);
    pPopup->setContentText(strText, MESSAGE_BOX_FONT_SIZE, MESSAGE_BOX_TEXT_MARGIN, MESSAGE_BOX_TEXT_HEIGHT);
    pPopup->addButton(MESSAGE_BOX_OK_NORMAL, MESSAGE_BOX_OK_PRESSED, 0);
    if (callback) {
        pPopup->setCallBackFunc([callback](engine::Node*, engine::ui::Widget::TouchEventType) { callback(); });
    }
    addChild(pPopup, GAME_SCENE_MESSAGE_Z);
}

void CGameScene::onGameSinkUpdate(engine::Ref* pObject) {
    auto pBuffer = CUINotificationBuffer::adopt(pObject);
    if (!pBuffer) return;
    GameRoom* pRoom = GameRoom::m_pGameRoom.load();
    const WORD wKind = pRoom != nullptr ? pRoom->GetKindID() : 0;
    switch (pBuffer->getType()) {
        case GAME_SINK_KERNEL_CLOSED:
            if (IsOurKind(wKind)) ReturnToLobby();
            break;
        case GAME_SINK_SHOW_TEXT: {
            const char* pszText = reinterpret_cast<const char*>(pBuffer->getData());
            MessageBox(pszText != nullptr ? std::string(pszText, strnlen(pszText, pBuffer->getSize())) : std::string());
            if (auto* pView = dynamic_cast<LayerExit*>(m_pGameView)) pView->onUpdateView();
            break;
        }
        case GAME_SINK_VOICE_READY: {
            if (!IsOurKind(wKind)) break;
            const char* pszName = reinterpret_cast<const char*>(pBuffer->getData());
            if (auto* pView = dynamic_cast<IGameViewSoundNotify*>(m_pGameView); pView != nullptr && pszName != nullptr)
                pView->onSoundNotify(std::string(pszName, strnlen(pszName, pBuffer->getSize())));
            break;
        }
        case GAME_SINK_VOICE_SEND:
            SendVoice(pBuffer->getValue(), pBuffer->getData(), pBuffer->getSize());
            break;
        default:
            break;
    }
}

void CGameScene::SendVoice(LONGLONG lState, const BYTE* pData, DWORD dwSize) {
    GameRoom* pRoom = GameRoom::m_pGameRoom.load();
    if (pRoom == nullptr || pRoom->GetGameSink() == nullptr) return;
    const bool bMessageOpen = m_bVoiceOpen && lState != VOICE_FLAG_FIRST;
    if (!bMessageOpen) m_llVoiceStartTime = static_cast<std::int64_t>(std::time(nullptr));
    m_bVoiceOpen = lState != VOICE_FLAG_LAST;
    const tagGlobalUserData* pUser = CGlobalUserInfo::CurrentUserData();
    const DWORD dwUserID = pUser != nullptr ? pUser->dwUserID : 0;
    m_nVoiceRecordsSent = 0;
    for (const VoiceRecord& record :
         BuildVoiceRecords(lState, pData, dwSize, dwUserID, m_llVoiceStartTime, bMessageOpen)) {
        pRoom->SendDataStream(MDM_GF_FRAME, SUB_GF_VOICE_DATA, record.bytes.data(), static_cast<WORD>(record.bytes.size()));
        ++m_nVoiceRecordsSent;
    }
}

void CGameScene::ReturnToLobby() {
    // The screen and its table leave: what comes from now on is the next room's.
    CUINotificationCenter::getInstance()->removeAllObservers(this);
    if (m_pGameView != nullptr) CUINotificationCenter::getInstance()->removeAllObservers(m_pGameView);
    unschedule(TABLE_HOST_REFRESH_KEY);
    if (CGameLobby* pLobby = CGameLobby::m_pGameLobby.load()) pLobby->setRoomServerID(ROOM_SERVER_NONE);
    if (engine::Scene* pLobbyScene = LobbyScene::createScene())
        engine::Director::getInstance()->replaceScene(engine::TransitionShrinkGrow::create(LOBBY_TRANSITION, pLobbyScene));
    if (GameRoom* pRoom = GameRoom::m_pGameRoom.load()) pRoom->CloseGameRoom();
}
