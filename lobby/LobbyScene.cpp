// The lobby screen and the room flow from the lobby to the game scene.
#include "lobby/LobbyScene.h"

#include <cstdio>
#include <functional>
#include <iterator>
#include <utility>
#include <cstring>

#include "engine/Director.h"
#include "engine/Transition.h"
#include "engine/actions/Action.h"
#include "engine/services/AudioEngine.h"
#include "engine/services/FileUtils.h"
#include "engine/services/UserDefault.h"
#include "engine/ui/Layout.h"
#include "engine/ui/LayoutLoader.h"
#include "engine/ui/Widgets.h"
#include "kernel/LvLog.h"
#include "kernel/TickCount.h"
#include "lobby/CreateRoomLayer.h"
#include "lobby/CustomFaceManage.h"
#include "lobby/GameLobby.h"
#include "lobby/GameRoom.h"
#include "lobby/GameRuleLayer.h"
#include "lobby/GameScene.h"
#include "lobby/HistoryScoreLayer.h"
#include "lobby/LobbyText.h"
#include "lobby/NoticeLayer.h"
#include "lobby/PopupLayer.h"
#include "lobby/SavedAccounts.h"
#include "lobby/SelectRoomBox.h"
#include "lobby/SetLayer.h"
#include "lobby/ShareLayer.h"
#include "notify/UINotificationCenter.h"
#include "lobby/UserInfoLayer.h"
#include "lobby/WaitAction.h"
#include "media/QJGameSDK.h"
#include "media/Sound.h"
#include "plaza/GameListData.h"
#include "plaza/GlobalUserInfo.h"
#include "plaza/MissionPlaza.h"
#include "plaza/PlazaSettings.h"

std::atomic<LobbyScene*> LobbyScene::m_pLobbyScene{nullptr};

namespace {

constexpr const char* ROOM_CHECK_KEY = "LobbyScene::CheckMyRoom";
constexpr const char* WAIT_TIMEOUT_KEY = "LobbyScene::WaitTimeout";
constexpr int DOWNLOAD_PANEL_DEPTH = 200;
const engine::Size DOWNLOAD_BAR_SIZE(900.0f, 40.0f);
constexpr std::size_t TASK_ENTRY_BYTES = 4 * sizeof(WORD);
constexpr float GAME_SCENE_TRANSITION = 0.5f;
// The exit prompt's buttons.
constexpr int EXIT_CONFIRM_TAG = 2;
constexpr int EXIT_CANCEL_TAG = 1;
// The room history asked for when the history opens.
constexpr LONG HISTORY_FIRST = 1;
constexpr LONG HISTORY_COUNT = 20;
// The task whose progress is asked for once the task list is in.
constexpr WORD LOBBY_TASK_ID = 709;
constexpr int FAILURE_TEXT_BYTES = 260;

std::string Language(const char* pszKey) {
    CGameLobby* pLobby = CGameLobby::m_pGameLobby.load();
    return pLobby != nullptr ? pLobby->readLanguageString(pszKey) : std::string();
}

CMissionPlaza* Plaza() { return CMissionPlaza::m_pMissionPlaza; }

template <class T>
bool ReadAt(const CUINotificationBuffer* pBuffer, std::size_t nOffset, T& value) {
    if (pBuffer == nullptr || pBuffer->getData() == nullptr || pBuffer->getSize() < nOffset + sizeof(T)) return false;
    std::memcpy(&value, pBuffer->getData() + nOffset, sizeof(T));
    return true;
}

std::string TextOf(const CUINotificationBuffer* pBuffer) {
    if (pBuffer == nullptr || pBuffer->getData() == nullptr) return {};
    const char* pszText = reinterpret_cast<const char*>(pBuffer->getData());
    return std::string(pszText, strnlen(pszText, pBuffer->getSize()));
}

engine::ui::Text* TextChild(engine::Node* pParent, int nTag) {
    return pParent != nullptr ? dynamic_cast<engine::ui::Text*>(pParent->getChildByTag(nTag)) : nullptr;
}

}  // namespace

std::vector<std::string> CutScrollNotice(const std::string& strText, std::size_t nPieceBytes) {
    std::vector<std::string> pieces;
    if (nPieceBytes == 0) return pieces;
    std::size_t nStart = 0;
    while (nStart < strText.size()) {
        std::size_t nEnd = std::min(strText.size(), nStart + nPieceBytes);
        // Back off to the start of a character; a piece always takes at least one.
        while (nEnd < strText.size() && nEnd > nStart && (static_cast<unsigned char>(strText[nEnd]) & 0xC0) == 0x80)
            --nEnd;
        if (nEnd == nStart) nEnd = std::min(strText.size(), nStart + nPieceBytes);
        pieces.push_back(strText.substr(nStart, nEnd - nStart));
        nStart = nEnd;
    }
    return pieces;
}

engine::Scene* LobbyScene::createScene() {
    engine::Scene* pScene = engine::Scene::create();
    LobbyScene* pLobby = LobbyScene::create();
    if (pScene == nullptr || pLobby == nullptr) return nullptr;
    pScene->addChild(pLobby);
    return pScene;
}

LobbyScene* LobbyScene::create() {
    auto* pScene = new LobbyScene();
    if (pScene->init()) {
        pScene->autorelease();
        return pScene;
    }
    delete pScene;
    return nullptr;
}

LobbyScene::LobbyScene() {
    m_pLobbyScene.store(this);
    CUINotificationCenter* pCenter = CUINotificationCenter::getInstance();
    pCenter->addObserver(this, uinotification_selector(LobbyScene::onGameRoom), UI_NOTI_GAME_ROOM);
    pCenter->addObserver(this, uinotification_selector(LobbyScene::onSubHandleRoom), UI_NOTI_SUB_HANDLE_ROOM);
    pCenter->addObserver(this, uinotification_selector(LobbyScene::updateLobbyMission), UI_NOTI_UPDATE_LOBBY_MISSION);
    pCenter->addObserver(this, uinotification_selector(LobbyScene::onSafetyValidation), UI_NOTI_SAFETY);
}

LobbyScene::~LobbyScene() {
    CUINotificationCenter::getInstance()->removeAllObservers(this);
    LobbyScene* pExpected = this;
    m_pLobbyScene.compare_exchange_strong(pExpected, nullptr);
}

bool LobbyScene::init() {
    if (!LayerExit::init()) return false;
    engine::UserDefault* pStore = engine::UserDefault::getInstance();
    if (pStore->getBoolForKey("Music", true)) {
        Sound::getInstance()->playBgMusic(0);  // the lobby's track, at the stored volume
        pStore->setBoolForKey("Music", true);
    }
    if (!BuildLobbyUI()) return false;
    ShowUserInfo();
    if (CMissionPlaza* pPlaza = Plaza()) pPlaza->QueryRoomCard();
    ShowHeadImage();
    if (CGameLobby* pLobby = CGameLobby::m_pGameLobby.load()) m_cbRoomDissolve = pLobby->getGameRoomDissolve();
    scheduleOnce([this](float) { CheckMyRoom(); }, ROOM_CHECK_DELAY, ROOM_CHECK_KEY);
    return true;
}

bool LobbyScene::BuildLobbyUI() {
    engine::Node* pRoot = engine::LayoutLoader::createNode(LOBBY_LAYER_FILE);
    if (pRoot == nullptr) {
        LvLog("qlog: %s cannot be loaded", LOBBY_LAYER_FILE);
        return false;
    }
    addChild(pRoot);
    m_pMainView = pRoot->getChildren().empty() ? nullptr : pRoot->getChildren().front();
    if (m_pMainView == nullptr) return false;

    for (int nTag : {LOBBY_TAG_SHARE, LOBBY_TAG_HISTORY, LOBBY_TAG_NOTICE, LOBBY_TAG_RULES, LOBBY_TAG_SETTINGS}) {
        if (auto* pButton = dynamic_cast<engine::ui::Widget*>(m_pMainView->getChildByTag(nTag)))
            pButton->addClickEventListener([this, nTag](engine::Ref*) { OnPanelButton(nTag); });
    }
    if (engine::Node* pUser = m_pMainView->getChildByTag(LOBBY_TAG_USER_PANEL)) {
        if (auto* pHead = dynamic_cast<engine::ui::Widget*>(pUser->getChildByTag(0))) {
            pHead->setTouchEnabled(true);
            pHead->addClickEventListener([this](engine::Ref*) { OnHeadClicked(); });
        }
        if (auto* pCards = dynamic_cast<engine::ui::Widget*>(pUser->getChildByTag(3))) {
            pCards->setTouchEnabled(true);
            pCards->addClickEventListener([](engine::Ref*) {
                if (CMissionPlaza* pPlaza = Plaza()) pPlaza->QueryRoomCard();
            });
        }
    }
    if (engine::Node* pNotice = engine::ui::Helper::seekWidgetByName(m_pMainView, "Panel_notice"))
        m_pNoticePanel = pNotice;

    // The game choice and its room buttons.
    m_pGamePanel = engine::LayoutLoader::createNode(LOBBY_GAME_PANEL_FILE);
    if (m_pGamePanel != nullptr) {
        addChild(m_pGamePanel, 1);
        m_pGameList = engine::ui::Helper::seekWidgetByName(m_pGamePanel, "Panel_GameList");
        for (int nTag : {LOBBY_TAG_GAME_1, LOBBY_TAG_GAME_2, LOBBY_TAG_CREATE, LOBBY_TAG_JOIN, LOBBY_TAG_BACK}) {
            if (auto* pButton = engine::ui::Helper::seekWidgetByTag(m_pGamePanel, nTag)) {
                pButton->addClickEventListener([this, nTag](engine::Ref*) { OnRoomButton(nTag); });
                if (nTag == LOBBY_TAG_CREATE && pButton->getParent() != m_pGameList)
                    m_pRoomButtons = pButton->getParent();
            }
        }
        ShowGameChoice(true);
    }

    // The panels, each hidden, in this order.
    if ((m_pShareLayer = CShareLayer::create()) != nullptr) addChild(m_pShareLayer, 10);
    if ((m_pGameRuleLayer = CGameRuleLayer::create()) != nullptr) addChild(m_pGameRuleLayer, 10);
    m_pCreateRoomLayer = CCreateRoomLayer::create();
    if (m_pCreateRoomLayer != nullptr) {
        m_pCreateRoomLayer->hideCreateRoomLayer();
        addChild(m_pCreateRoomLayer, 10);
    }
    if ((m_pHistoryScoreLayer = CHistoryScoreLayer::create()) != nullptr) addChild(m_pHistoryScoreLayer, 10);
    m_pSelectRoomBox = SelectRoomBox::create(0);
    if (m_pSelectRoomBox != nullptr) {
        m_pSelectRoomBox->hideSelectBox();
        addChild(m_pSelectRoomBox, 10);
    }
    if ((m_pNoticeLayer = CNoticeLayer::create()) != nullptr) {
        // However the notice closes, its view leaves the stack with it.
        m_pNoticeLayer->setCloseCallback([this] { std::erase(m_ViewStack, LOBBY_VIEW_NOTICE); });
        addChild(m_pNoticeLayer, 10);
    }
    if ((m_pSetLayer = CSetLayer::create()) != nullptr) addChild(m_pSetLayer, 10);
    if ((m_pUserInfoLayer = CUserInfoLayer::create()) != nullptr) addChild(m_pUserInfoLayer, 10);
    return true;
}

void LobbyScene::ShowGameChoice(bool bChoice) {
    if (m_pGamePanel != nullptr) m_pGamePanel->setVisible(true);
    if (m_pGameList != nullptr) m_pGameList->setVisible(bChoice);
    if (m_pRoomButtons != nullptr) m_pRoomButtons->setVisible(!bChoice);
}

void LobbyScene::ShowUserInfo() {
    const tagGlobalUserData* pUser = CGlobalUserInfo::CurrentUserData();
    engine::Node* pPanel = m_pMainView != nullptr ? m_pMainView->getChildByTag(LOBBY_TAG_USER_PANEL) : nullptr;
    if (pUser == nullptr || pPanel == nullptr) return;
    if (auto* pNick = TextChild(pPanel, 1)) pNick->setString(lobbytext::Utf8(pUser->szNickName, 32, 128));
    if (auto* pGender = TextChild(pPanel, 2)) {
        char szID[32];
        // The game id, the number players know each other by (the player detail and the tables show
        // it too), not the account's user id.
        std::snprintf(szID, sizeof(szID), "  ID:%u", pUser->dwReplyNumber9);
        pGender->setString(Language(pUser->cbGender == 1 ? "Male" : "Female") + szID);
    }
    ShowRoomCard(pUser->dwRoomCard);
}

void LobbyScene::ShowRoomCard(DWORD dwRoomCard) {
    m_dwRoomCard = dwRoomCard;
    engine::Node* pPanel = m_pMainView != nullptr ? m_pMainView->getChildByTag(LOBBY_TAG_USER_PANEL) : nullptr;
    engine::Node* pArea = pPanel != nullptr ? pPanel->getChildByTag(3) : nullptr;
    if (auto* pCount = TextChild(pArea, 0)) {
        char szCount[16];
        std::snprintf(szCount, sizeof(szCount), "%d", static_cast<int>(dwRoomCard));
        pCount->setString(szCount);
    }
}

void LobbyScene::ShowHeadImage() {
    engine::Node* pPanel = m_pMainView != nullptr ? m_pMainView->getChildByTag(LOBBY_TAG_USER_PANEL) : nullptr;
    auto* pHead = pPanel != nullptr ? dynamic_cast<engine::ui::ImageView*>(pPanel->getChildByTag(0)) : nullptr;
    const tagGlobalUserData* pUser = CGlobalUserInfo::CurrentUserData();
    if (pHead == nullptr || pUser == nullptr) return;
    // The fetched face when the cache holds it; else the default one while it is fetched (its
    // arrival comes back here as a face change).
    CustomFaceManage* pFaces = CustomFaceManage::getInstance();
    const engine::Size size = pHead->getContentSize();
    if (pFaces->isCustomFaceExist(pUser->dwUserID)) {
        pHead->loadTexture(pFaces->getCustomFaceFile(pUser->dwUserID));
    } else {
        pHead->loadTexture(DEFAULT_FACE_FILE);
        pFaces->loadUserCustomFace(pUser->dwUserID, pUser->szCustomFace);
    }
    pHead->setContentSize(size);
}

void LobbyScene::ShowScrollNotice(const std::string& strText) {
    if (m_pNoticePanel == nullptr) return;
    m_pNoticePanel->removeAllChildren();
    auto* pStrip = engine::Node::create();
    pStrip->setName("Node_noticeStrip");
    float fX = 0.0f;
    const float fHeight = m_pNoticePanel->getContentSize().height;
    for (const std::string& strPiece : CutScrollNotice(strText)) {
        auto* pText = engine::ui::Text::create(strPiece, "", 32);
        pText->setTextColor(engine::Color4B(255, 236, 170, 255));
        pText->setAnchorPoint(engine::Vec2(0.0f, 0.5f));
        pText->setPosition(engine::Vec2(fX, fHeight / 2));
        pStrip->addChild(pText);
        fX += pText->getContentSize().width;
    }
    const float fWidth = m_pNoticePanel->getContentSize().width;
    pStrip->setPosition(engine::Vec2(fWidth, 0.0f));
    m_pNoticePanel->addChild(pStrip);
    // Across the bar from its right edge until the whole text has left it, then again.
    auto* pMove = engine::MoveBy::create(SCROLL_NOTICE_SECONDS, engine::Vec2(-(fWidth + fX), 0.0f));
    auto* pBack = engine::MoveTo::create(0.0f, engine::Vec2(fWidth, 0.0f));
    pStrip->runAction(engine::RepeatForever::create(engine::Sequence::create(pMove, pBack)));
}

std::vector<std::string> LobbyScene::getNoticePieces() const {
    std::vector<std::string> pieces;
    engine::Node* pStrip = m_pNoticePanel != nullptr ? m_pNoticePanel->getChildByName("Node_noticeStrip") : nullptr;
    if (pStrip == nullptr) return pieces;
    for (engine::Node* pChild : pStrip->getChildren())
        if (auto* pText = dynamic_cast<engine::ui::Text*>(pChild)) pieces.push_back(pText->getString());
    return pieces;
}

bool LobbyScene::IsAnyPanelOpen() const { return !getOpenPanelName().empty(); }

std::string LobbyScene::getOpenPanelName() const {
    if (m_pCreateRoomLayer != nullptr && m_pCreateRoomLayer->isVisible()) return "create";
    if (m_pSelectRoomBox != nullptr && m_pSelectRoomBox->isVisible()) return "join";
    if (m_pShareLayer != nullptr && m_pShareLayer->isVisible()) return "share";
    if (m_pGameRuleLayer != nullptr && m_pGameRuleLayer->isVisible()) return "rules";
    if (m_pHistoryScoreLayer != nullptr && m_pHistoryScoreLayer->isVisible()) return "history";
    if (m_pNoticeLayer != nullptr && m_pNoticeLayer->isVisible()) return "notice";
    if (m_pSetLayer != nullptr && m_pSetLayer->isVisible()) return "settings";
    if (m_pUserInfoLayer != nullptr && m_pUserInfoLayer->isVisible()) return "user";
    return {};
}

void LobbyScene::MessageBox(const std::string& strText) {
    CMessageBox::getInstance()->PopMsg(this, Language("message001"), strText, nullptr, 0);
}

// ---- buttons ---------------------------------------------------------------------------------------

void LobbyScene::OnPanelButton(int nTag) {
    if (IsAnyPanelOpen()) return;
    switch (nTag) {
        case LOBBY_TAG_SHARE:
            if (m_pShareLayer != nullptr) m_pShareLayer->showShareLayer();
            break;
        case LOBBY_TAG_HISTORY:
            if (CMissionPlaza* pPlaza = Plaza()) pPlaza->OnQueryTotalRecord(HISTORY_FIRST, HISTORY_COUNT);
            if (m_pHistoryScoreLayer != nullptr) m_pHistoryScoreLayer->showHistoryScoreLayer();
            break;
        case LOBBY_TAG_NOTICE:
            PushView(LOBBY_VIEW_NOTICE);
            break;
        case LOBBY_TAG_RULES:
            if (m_pGameRuleLayer != nullptr) m_pGameRuleLayer->showGameRuleLayer();
            break;
        case LOBBY_TAG_SETTINGS:
            if (m_pSetLayer != nullptr) m_pSetLayer->showSetLayer();
            break;
        default:
            break;
    }
}

void LobbyScene::PushView(int nView) {
    m_ViewStack.push_back(nView);
    if (nView == LOBBY_VIEW_NOTICE && m_pNoticeLayer != nullptr) m_pNoticeLayer->showNoticeLayer();
}

void LobbyScene::OnHeadClicked() {
    for (engine::Node* pPanel : std::initializer_list<engine::Node*>{m_pHistoryScoreLayer, m_pNoticeLayer,
                                                                     m_pGameRuleLayer, m_pCreateRoomLayer})
        if (pPanel != nullptr && pPanel->isVisible()) return;
    if (m_pUserInfoLayer == nullptr) return;
    m_pUserInfoLayer->setVisible(true);
    m_pUserInfoLayer->setUserInfoDetail(0);
}

void LobbyScene::OnRoomButton(int nTag) {
    switch (nTag) {
        case LOBBY_TAG_GAME_1:
        case LOBBY_TAG_GAME_2:
            m_wSelectedKind = nTag == LOBBY_TAG_GAME_1 ? KIND_PAOHUZI : KIND_PENGHUZI;
            if (auto* pChosen = dynamic_cast<engine::ui::Text*>(
                    engine::ui::Helper::seekWidgetByName(m_pGamePanel, LOBBY_CHOSEN_GAME_TEXT)))
                pChosen->setString(Language(m_wSelectedKind == KIND_PAOHUZI ? "GameName_316" : "GameName_324"));
            ShowGameChoice(false);
            break;
        case LOBBY_TAG_BACK:
            ShowGameChoice(true);
            break;
        case LOBBY_TAG_CREATE: {
            if (IsAnyPanelOpen()) return;
            if (m_dwRoomCard < 1) {
                MessageBox(Language("CardIsNotEnough"));
                return;
            }
            if (m_pCreateRoomLayer != nullptr) m_pCreateRoomLayer->SetVisibleGameID(m_wSelectedKind);
            GameListData* pList = GameListData::m_pGameListData;
            if (pList != nullptr && pList->GetKindServerCount(m_wSelectedKind) > 0) SendQueryMyRoom(QUERY_MY_ROOM_CREATE);
            break;
        }
        case LOBBY_TAG_JOIN:
            if (IsAnyPanelOpen()) return;
            SendQueryMyRoom(QUERY_MY_ROOM_JOIN);
            break;
        default:
            break;
    }
}

void LobbyScene::SendQueryMyRoom(BYTE cbOperation) {
    CMissionPlaza* pPlaza = Plaza();
    if (pPlaza == nullptr || !pPlaza->SendQueryMyRoom(cbOperation)) {
        LvLog("qlog: ---- %s", " Send SendQueryMyRoom fail");
        return;
    }
    if (cbOperation == QUERY_MY_ROOM_JOIN) ShowWaiting(false);
}

void LobbyScene::CheckMyRoom() {
    CMissionPlaza* pPlaza = Plaza();
    if (pPlaza != nullptr && pPlaza->SendQueryMyRoom(QUERY_MY_ROOM_RESUME)) return;
    LvLog("qlog: ---- %s", m_bRetryLogText2 ? " AutoDelayLogon2 Send SendQueryMyRoom2 fail"
                                            : " AutoDelayLogon Send SendQueryMyRoom fail");
    m_bRetryLogText2 = !m_bRetryLogText2;
    scheduleOnce([this](float) { CheckMyRoom(); }, ROOM_CHECK_RETRY, ROOM_CHECK_KEY);
}

bool LobbyScene::CloseTopPanel() {
    // The panels in the order they were added (all at one depth): the last shown one is on top.
    const std::pair<engine::Node*, std::function<void()>> panels[] = {
        {m_pShareLayer, [this] { m_pShareLayer->hideShareLayer(); }},
        {m_pGameRuleLayer, [this] { m_pGameRuleLayer->hideGameRuleLayer(); }},
        {m_pCreateRoomLayer, [this] { m_pCreateRoomLayer->hideCreateRoomLayer(); }},
        {m_pHistoryScoreLayer, [this] { m_pHistoryScoreLayer->hideHistoryScoreLayer(); }},
        {m_pSelectRoomBox, [this] { m_pSelectRoomBox->hideSelectBox(); }},
        {m_pNoticeLayer, [this] { m_pNoticeLayer->hideNoticeLayer(); }},
        {m_pSetLayer, [this] { m_pSetLayer->hideSetLayer(); }},
        {m_pUserInfoLayer, [this] { m_pUserInfoLayer->hideUserInfoLayer(); }},
    };
    for (auto it = std::rbegin(panels); it != std::rend(panels); ++it) {
        if (it->first == nullptr || !it->first->isVisible()) continue;
        it->second();
        return true;
    }
    return false;
}

// The back key closes what is on top: a message box answers it itself, an open panel closes, and
// only the bare lobby asks whether to leave the game.
void LobbyScene::onLayerExit() {
    if (PopupLayer::popLayer != nullptr) return;
    if (CloseTopPanel()) return;
    if (m_ViewStack.empty() || m_ViewStack.back() == LOBBY_VIEW_MAIN) {
        CMessageBox::getInstance()->PopMsg(
            this, Language("message001"), Language("ExitPrompt"),
            [](engine::Node* pButton, engine::ui::Widget::TouchEventType) {
                if (pButton != nullptr && pButton->getTag() == EXIT_CONFIRM_TAG) engine::Director::getInstance()->end();
            },
            EXIT_CONFIRM_TAG, EXIT_CANCEL_TAG);
        return;
    }
    m_ViewStack.pop_back();
}

// ---- the room flow ---------------------------------------------------------------------------------

void LobbyScene::AutoEnterRoom(WORD wServerID, DWORD dwRoomNumber) {
    GameListData* pList = GameListData::m_pGameListData;
    tagGameServer* pServer = pList != nullptr ? pList->SearchGameServer(wServerID) : nullptr;
    CGameLobby* pLobby = CGameLobby::m_pGameLobby.load();
    GameRoom* pRoom = pLobby != nullptr ? pLobby->CreateRoomData() : nullptr;
    if (pRoom == nullptr) return;
    if (pRoom->GetServiceStatus() == SERVICE_CLOSED) {
        pRoom->CloseGameRoom();
        return;
    }
    if (pServer == nullptr || pRoom->GetServiceStatus() != SERVICE_IDLE) return;
    if (!pRoom->InitGameRoom(pServer, static_cast<INT>(dwRoomNumber), nullptr)) return;
    m_wEnterServerID = wServerID;
    pLobby->setRoomServerID(wServerID);
    if (m_pCreateRoomLayer != nullptr) m_pCreateRoomLayer->hideCreateRoomLayer();
    if (m_pSelectRoomBox != nullptr) m_pSelectRoomBox->hideSelectBox();
    ShowWaiting(true);
}

void LobbyScene::ShowWaiting(bool bEnteringRoom) {
    m_bEnteringRoom = m_bEnteringRoom || bEnteringRoom;
    WaitAction::ShowWaitAction(this, true);
    // On the wall clock: a headless client runs its frames faster than real time.
    m_dwWaitStart = GetTickCount();
    schedule(
        [this](float) {
            if (GetTickCount() - m_dwWaitStart >= WAIT_OVERLAY_TIMEOUT_MS) OnWaitTimeout();
        },
        WAIT_OVERLAY_CHECK, WAIT_TIMEOUT_KEY);
}

void LobbyScene::EndWaiting() {
    unschedule(WAIT_TIMEOUT_KEY);
    m_bEnteringRoom = false;
    WaitAction::ShowWaitAction(this, false);
}

void LobbyScene::OnWaitTimeout() {
    const bool bEntering = m_bEnteringRoom;
    EndWaiting();
    LvLog("qlog: lobby: no answer within %u ms, %s given up", static_cast<unsigned>(WAIT_OVERLAY_TIMEOUT_MS),
          bEntering ? "the room entry" : "the request");
    // A session still connecting or logging on is closed, so that the next attempt starts afresh.
    if (bEntering) {
        CGameLobby* pLobby = CGameLobby::m_pGameLobby.load();
        if (GameRoom* pRoom = pLobby != nullptr ? pLobby->CreateRoomData() : nullptr) pRoom->CloseGameRoom();
    }
    MessageBox(Language("TCPLink"));
}

void LobbyScene::RoomEntryFailed(const std::string& strReason) {
    const bool bEntering = m_bEnteringRoom;
    EndWaiting();
    if (bEntering && !strReason.empty()) MessageBox(strReason);
}

void LobbyScene::onSubHandleRoom(engine::Ref* pObject) {
    auto pBuffer = CUINotificationBuffer::adopt(pObject);
    if (!pBuffer) return;
    switch (pBuffer->getType()) {
        case SUB_HANDLE_ROOM_CARD: {
            DWORD dwCards = 0;
            if (!ReadAt(pBuffer.get(), 4, dwCards)) return;
            {
                // The session's worker thread copies the record while this writes it.
                auto lock = CGlobalUserInfo::LockCurrent();
                if (tagGlobalUserData* pUser = CGlobalUserInfo::CurrentUserData()) pUser->dwRoomCard = dwCards;
            }
            ShowRoomCard(dwCards);
            break;
        }
        case SUB_HANDLE_ROOM_BUILD:
        case SUB_HANDLE_ROOM_JOIN: {
            WORD wServerID = 0;
            DWORD dwRoom = 0;
            if (!ReadAt(pBuffer.get(), 0, wServerID) || !ReadAt(pBuffer.get(), 2, dwRoom)) return;
            AutoEnterRoom(wServerID, dwRoom);
            break;
        }
        case SUB_HANDLE_ROOM_QUERY_MINE: {
            BYTE cbOperation = 0;
            WORD wServerID = 0;
            INT nRoom = 0;
            if (!ReadAt(pBuffer.get(), 0, cbOperation) || !ReadAt(pBuffer.get(), 1, wServerID) ||
                !ReadAt(pBuffer.get(), 3, nRoom))
                return;
            LvLog("qlog:%s", "1111  fff MP_QueryMyRoom");
            if (wServerID != 0 && nRoom > 0) {
                AutoEnterRoom(wServerID, static_cast<DWORD>(nRoom));
            } else if (cbOperation == QUERY_MY_ROOM_CREATE) {
                EndWaiting();
                if (m_pCreateRoomLayer != nullptr) m_pCreateRoomLayer->SetVisibleGameID(m_wSelectedKind);
            } else if (cbOperation == QUERY_MY_ROOM_JOIN) {
                EndWaiting();
                if (m_pSelectRoomBox != nullptr) m_pSelectRoomBox->showSelectBox();
            }
            break;
        }
        case SUB_HANDLE_ROOM_FAILURE: {
            EndWaiting();
            LONG lCode = 0;
            ReadAt(pBuffer.get(), 0, lCode);
            std::u16string strText;
            if (pBuffer->getSize() > 4) strText = lobbytext::ReadTChars(pBuffer->getData() + 4, pBuffer->getSize() - 4);
            std::string strUtf8 = lobbytext::Utf8(strText.c_str(), FAILURE_TEXT_BYTES);
            if (strUtf8.empty()) {
                char szText[64];
                std::snprintf(szText, sizeof(szText), "tips:error,code:%d", static_cast<int>(lCode));
                strUtf8 = szText;
            }
            MessageBox(strUtf8);
            break;
        }
        default:
            break;
    }
}

// Every event of the game room leaves the lobby usable: the waiting overlay of a room entry goes,
// and a failure says why in a message box (the texts of the server as they come, the others from
// the language table). Types that need nothing of the lobby are dropped.
void LobbyScene::onGameRoom(engine::Ref* pObject) {
    auto pBuffer = CUINotificationBuffer::adopt(pObject);
    if (!pBuffer) return;
    switch (pBuffer->getType()) {
        case GAME_ROOM_KERNEL_INIT: {
            EndWaiting();
            {
                auto lock = CGlobalUserInfo::LockCurrent();
                if (tagGlobalUserData* pUser = CGlobalUserInfo::CurrentUserData()) pUser->wServerID = m_wEnterServerID;
            }
            LobbyScene* pExpected = this;
            m_pLobbyScene.compare_exchange_strong(pExpected, nullptr);
            StopObserving();
            engine::Scene* pGame = CGameScene::createScene();
            if (pGame != nullptr)
                engine::Director::getInstance()->replaceScene(engine::TransitionFlipX::create(GAME_SCENE_TRANSITION, pGame));
            break;
        }
        case GAME_ROOM_LOGON_FAILURE: {
            // The game server refused the log-on: its text, or the code when it sent none.
            std::string strText = TextOf(pBuffer.get());
            if (strText.empty()) {
                char szText[64];
                std::snprintf(szText, sizeof(szText), "tips:error,code:%d",
                              static_cast<int>(pBuffer->getValue()));
                strText = szText;
            }
            LvLog("qlog: game server log-on refused: %s", strText.c_str());
            RoomEntryFailed(strText);
            break;
        }
        case GAME_ROOM_SOCKET_SHUT:
        case GAME_ROOM_LINK_FAILURE: {
            const std::string strText =
                Language(pBuffer->getType() == GAME_ROOM_SOCKET_SHUT ? "TCPShut" : "TCPLink");
            LvLog("%s", strText.c_str());
            RoomEntryFailed(strText);
            break;
        }
        case GAME_ROOM_SYSTEM_MESSAGE:
        case GAME_ROOM_ROOM_OPERATE_FAILURE:
            // The server's word shows at once; a session it did not close may still take the player to
            // the table, so an entry stays watched by the time-out.
            WaitAction::ShowWaitAction(this, false);
            MessageBox(TextOf(pBuffer.get()));
            break;
        case GAME_ROOM_UPDATE_NOTIFY: {
            // The session has closed its connection: the room is given up (so that the next entry
            // starts afresh) and the update is offered.
            const bool bMust = pBuffer->getValue() != 0;
            CGameLobby* pLobby = CGameLobby::m_pGameLobby.load();
            if (GameRoom* pRoom = pLobby != nullptr ? pLobby->CreateRoomData() : nullptr)
                pRoom->CloseGameRoom();
            EndWaiting();
            std::string strAddress;
            {
                auto lock = CGlobalUserInfo::LockCurrent();
                if (const tagGlobalUserData* pUser = CGlobalUserInfo::CurrentUserData())
                    strAddress = lobbytext::Utf8(pUser->szNoticeText, 100, 400);
            }
            if (strAddress.empty()) strAddress = plazasettings::Current().strDownloadPage;
            CQJGameSDK::UpdateApp(strAddress, pLobby != nullptr ? pLobby->getGamePath() : std::string());
            MessageBox(Language(bMust ? "UpdateRequired" : "UpdateAdvised"));
            break;
        }
        case GAME_ROOM_VALIDATE_SMS: {
            // The client has no code to give: the log-on cannot go on, and the room is given up.
            CGameLobby* pLobby = CGameLobby::m_pGameLobby.load();
            if (GameRoom* pRoom = pLobby != nullptr ? pLobby->CreateRoomData() : nullptr)
                pRoom->CloseGameRoom();
            EndWaiting();
            MessageBox(Language("LogonValidate"));
            break;
        }
        default:
            break;
    }
}

void LobbyScene::updateLobbyMission(engine::Ref* pObject) {
    auto pBuffer = CUINotificationBuffer::adopt(pObject);
    if (!pBuffer) return;
    switch (pBuffer->getType()) {
        case LOBBY_MISSION_LOGON_PASSWORD_MODIFIED: {
            if (pBuffer->getValue() == 0) break;
            // The record carries the new digest as 16-bit text.
            const std::u16string strDigest = lobbytext::ReadTChars(pBuffer->getData(), pBuffer->getSize());
            tagGlobalUserData* pUser = CGlobalUserInfo::CurrentUserData();
            if (pUser == nullptr || strDigest.empty()) break;
            const std::size_t nUnits = std::min<std::size_t>(strDigest.size(), 32);
            std::memcpy(pUser->szPassword, strDigest.data(), nUnits * sizeof(TCHAR));
            pUser->szPassword[nUnits] = 0;
            CSavedAccounts::UpdatePassword(pUser->dwUserID, lobbytext::Utf8(pUser->szPassword, 33, 128));
            break;
        }
        case LOBBY_MISSION_SAVE_SCORE_RESULT:
        case LOBBY_MISSION_CHECK_EXCHANGE_RESULT:
        case LOBBY_MISSION_INDIVIDUAL_MODIFIED:
            if (!TextOf(pBuffer.get()).empty()) MessageBox(TextOf(pBuffer.get()));
            break;
        case LOBBY_MISSION_FACE_MODIFIED:
            ShowHeadImage();
            if (m_pUserInfoLayer != nullptr) m_pUserInfoLayer->onFaceUpdated(static_cast<DWORD>(pBuffer->getValue()));
            break;
        case LOBBY_MISSION_TOTAL_RECORDS:
            if (m_pHistoryScoreLayer != nullptr && m_pHistoryScoreLayer->isVisible()) m_pHistoryScoreLayer->updateScoreInfo();
            break;
        case LOBBY_MISSION_SCROLL_NOTICE:
            ShowScrollNotice(TextOf(pBuffer.get()));
            break;
        case LOBBY_MISSION_TASK_LIST:
            if (pBuffer->getValue() == 0)
                if (CMissionPlaza* pPlaza = Plaza()) pPlaza->QueryTaskProgress(LOBBY_TASK_ID);
            break;
        case LOBBY_MISSION_NICKNAME_MODIFIED:
            ShowUserInfo();
            break;
        case LOBBY_MISSION_TASK_INFO:
            StoreTaskWords(pBuffer.get());
            break;
        case LOBBY_MISSION_DOWNLOAD:
            ShowDownloadProgress(pBuffer->getValue());
            break;
        case LOBBY_MISSION_ROOM_DISSOLVE_FLAG:
            if (CGameLobby* pLobby = CGameLobby::m_pGameLobby.load()) m_cbRoomDissolve = pLobby->getGameRoomDissolve();
            break;
        default:
            break;
    }
}

void LobbyScene::onSafetyValidation(engine::Ref* pObject) { CUINotificationBuffer::adopt(pObject); }

void LobbyScene::StoreTaskWords(const CUINotificationBuffer* pBuffer) {
    if (pBuffer == nullptr || pBuffer->getData() == nullptr || pBuffer->getSize() < TASK_ENTRY_BYTES) return;
    WORD wWords[4];
    std::memcpy(wWords, pBuffer->getData(), sizeof(wWords));
    if (wWords[0] >= LOBBY_TASK_SLOTS) {
        LvLog("qlog: lobby: task entry of slot %u ignored", static_cast<unsigned>(wWords[0]));
        return;
    }
    // The plaza's threads read the record too.
    auto lock = CGlobalUserInfo::LockCurrent();
    if (tagGlobalUserData* pUser = CGlobalUserInfo::CurrentUserData())
        std::memcpy(pUser->wTaskWords[wWords[0]], wWords, sizeof(wWords));
}

// A download of the lobby (value: percent done; 100 or more, or below 0, ends it). While it runs a
// bar shows its progress over the lobby, which hears no touch.
void LobbyScene::ShowDownloadProgress(LONGLONG lPercent) {
    if (lPercent < 0 || lPercent >= 100) {
        m_nDownloadProgress = -1;
        if (m_pDownloadPanel != nullptr) m_pDownloadPanel->removeFromParent();
        m_pDownloadPanel = nullptr;
        return;
    }
    m_nDownloadProgress = static_cast<int>(lPercent);
    auto solid = [](const char* pszName, const engine::Size& size, const engine::Color3B& colour,
                    uint8_t opacity) {
        auto* pLayout = engine::ui::Layout::create();
        pLayout->setName(pszName);
        pLayout->setContentSize(size);
        pLayout->setBackGroundColorType(engine::ui::Layout::BackGroundColorType::SOLID);
        pLayout->setBackGroundColor(colour);
        pLayout->setBackGroundColorOpacity(opacity);
        return pLayout;
    };
    if (m_pDownloadPanel == nullptr) {
        const engine::Size visible = engine::Director::getInstance()->getVisibleSize();
        auto* pPanel = solid("Panel_download", visible, engine::Color3B(0, 0, 0), 150);
        pPanel->setTouchEnabled(true);  // takes every touch: nothing behind it can be pressed
        pPanel->setSwallowTouches(true);
        auto* pTrack = solid("Panel_downloadTrack", DOWNLOAD_BAR_SIZE, engine::Color3B(60, 44, 30), 255);
        pTrack->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
        pTrack->setPosition(engine::Vec2(visible.width / 2, visible.height / 2));
        pPanel->addChild(pTrack);
        auto* pFill = solid("Panel_downloadFill", engine::Size(0, DOWNLOAD_BAR_SIZE.height),
                            engine::Color3B(244, 196, 66), 255);
        pTrack->addChild(pFill);
        auto* pText = engine::ui::Text::create("", "", 36);
        pText->setName("Text_download");
        pText->setTextColor(engine::Color4B(255, 236, 170, 255));
        pText->setPosition(
            engine::Vec2(visible.width / 2, visible.height / 2 - DOWNLOAD_BAR_SIZE.height - 30));
        pPanel->addChild(pText);
        addChild(pPanel, DOWNLOAD_PANEL_DEPTH);
        m_pDownloadPanel = pPanel;
    }
    if (engine::Node* pTrack = m_pDownloadPanel->getChildByName("Panel_downloadTrack")) {
        if (engine::Node* pFill = pTrack->getChildByName("Panel_downloadFill"))
            pFill->setContentSize(engine::Size(
                DOWNLOAD_BAR_SIZE.width * static_cast<float>(lPercent) / 100.0f, DOWNLOAD_BAR_SIZE.height));
    }
    if (auto* pText = dynamic_cast<engine::ui::Text*>(m_pDownloadPanel->getChildByName("Text_download")))
        pText->setString(std::to_string(lPercent) + "%");
}
