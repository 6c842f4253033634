// The PengHuZi table: start-up, record decoding, seats, the own hand, weaves, discards, the card on
// show, the operation panel with its tips and voices, and the chi selection. Hu-xi, jin-bao, wu-fu and
// the two result panels live in PengHuZiViewEnd.cpp.
#include "games/penghuzi/PengHuZiView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "engine/Director.h"
#include "engine/actions/Action.h"
#include "engine/services/FileUtils.h"
#include "engine/sprite/Sprite.h"
#include "engine/sprite/SpriteFrameCache.h"
#include "engine/ui/Layout.h"
#include "engine/ui/LayoutLoader.h"
#include "engine/ui/Widgets.h"
#include "games/penghuzi/DissolveLayer.h"
#include "games/penghuzi/PengHuZiEngine.h"
#include "kernel/LvLog.h"
#include "lobby/CustomFaceManage.h"
#include "lobby/GameLobby.h"
#include "lobby/LobbyText.h"
#include "lobby/SetLayer.h"
#include "lobby/TableViewCommon.h"
#include "notify/UINotificationCenter.h"
#include "lobby/UserInfoLayer.h"
#include "media/ChatLayer.h"
#include "media/QJGameSDK.h"
#include "media/Sound.h"
#include "media/TableVoice.h"

namespace NS_PengHuZi {

namespace {

using engine::Vec2;
using engine::ui::Widget;
using TouchType = engine::ui::Widget::TouchEventType;
using tableview::ReadRecord;
using tableview::TableText;

constexpr const char* kLayoutPath = "324/PengHuZ.csb";
constexpr const char* kFaceAtlas = "face/face.plist";
constexpr const char* kDefaultFace = "face/face_1.png";
constexpr int kNameUnits = 32;
constexpr int kFaceUnits = 256;
constexpr int kNameBytes = 96;
constexpr int kDragZ = 999;
constexpr int kDissolveZ = 10;
constexpr int kSetZ = 20;
constexpr int kDetailZ = 1000;
constexpr int kMaxWallPictures = 15;
constexpr int kMaxSortColumn = 13;  // a new column right of column 14 is refused
constexpr float kSeatFaceSize = 110.0f;

std::string Format(const char* pszFormat, int a) {
    char szText[32];
    std::snprintf(szText, sizeof(szText), pszFormat, a);
    return szText;
}

std::string Format(const char* pszFormat, int a, int b) {
    char szText[48];
    std::snprintf(szText, sizeof(szText), pszFormat, a, b);
    return szText;
}

void SetText(engine::Node* pNode, const std::string& strText) {
    if (auto* pText = dynamic_cast<engine::ui::Text*>(pNode)) pText->setString(strText);
}

void SetVisible(engine::Node* pNode, bool bVisible) {
    if (pNode != nullptr) pNode->setVisible(bVisible);
}

bool IsEnd(TouchType type) {
    return type == TouchType::ENDED;
}

// The nickname and face address sit at odd offsets of the packed seat record: copied out first.
std::string NickNameOf(const tagRoomLeaveData& player) {
    TCHAR szName[kNameUnits];
    std::memcpy(szName, reinterpret_cast<const BYTE*>(&player) + offsetof(tagRoomLeaveData, szNickName),
                sizeof(szName));
    return lobbytext::Utf8(szName, kNameUnits, kNameBytes + 1);
}

std::string FaceUrlOf(const tagRoomLeaveData& player) {
    TCHAR szUrl[kFaceUnits];
    std::memcpy(szUrl, reinterpret_cast<const BYTE*>(&player) + offsetof(tagRoomLeaveData, szFaceUrl),
                sizeof(szUrl));
    return lobbytext::Utf8(szUrl, kFaceUnits, kFaceUnits * 3 + 1);
}

}  // namespace

// ---------------------------------------------------------------- creation

PengHuZiView::PengHuZiView(PengHuZiEngine* pEngine) : m_pEngine(pEngine) {}

PengHuZiView* PengHuZiView::create(PengHuZiEngine* pEngine) {
    return autoreleaseCreated(new PengHuZiView(pEngine));
}

PengHuZiView::~PengHuZiView() {
    CUINotificationCenter::getInstance()->removeAllObservers(this);
}

bool PengHuZiView::init() {
    if (!Layer::init()) return false;
    engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile(kFaceAtlas);
    m_pRoot = engine::LayoutLoader::createNode(kLayoutPath);
    if (m_pRoot == nullptr) return false;
    addChild(m_pRoot);
    onInitData();
    onInitDraw();
    onReData();
    CUINotificationCenter* pCenter = CUINotificationCenter::getInstance();
    pCenter->addObserver(this, uinotification_selector(PengHuZiView::OnEventSceneMessage),
                         PENGHZ_SCENE_CHANNEL);
    pCenter->addObserver(this, uinotification_selector(PengHuZiView::OnEventGameMessage),
                         PENGHZ_GAME_CHANNEL);
    pCenter->addObserver(this, uinotification_selector(PengHuZiView::onFaceUpdated), CUSTOM_FACE_UPDATA_VIEW);
    return true;
}

void PengHuZiView::onInitData() {
    m_Anchors = PengHuZiAnchors{{1881.6f, 1824.0f, 672.0f, 96.0f},   {64.8f, 464.4f, 1034.1f, 418.5f},
                                {760.9f, 1824.0f, 960.0f, 96.0f},    {677.48f, 691.2f, 1026.0f, 648.0f},
                                {960.0f, 1344.0f, 1152.0f, 569.47f}, {491.4f, 603.61f, 711.61f, 668.41f},
                                {960.0f, 1344.0f, 960.0f, 569.47f},  {491.4f, 668.41f, 884.41f, 668.41f}};
    engine::RefPtr<engine::Sprite> my(createCard_My(0x01));
    engine::RefPtr<engine::Sprite> out(createCard_Out(0x01));
    m_sizeMy = my ? my->getContentSize() : engine::Size(104, 300);
    // Hand cards are drawn so that the lowest row, centred on HAND_BASE_Y, ends at the bottom edge.
    m_fHandScale = m_sizeMy.height > 0 ? HAND_CARD_HEIGHT / m_sizeMy.height : 1.0f;
    m_sizeMy = engine::Size(m_sizeMy.width * m_fHandScale, m_sizeMy.height * m_fHandScale);
    m_sizeOut = out ? out->getContentSize() : engine::Size(56, 60);
}

Widget* PengHuZiView::widget(const std::string& strName) const {
    return engine::ui::Helper::seekWidgetByName(m_pRoot, strName);
}

engine::Node* PengHuZiView::seatChild(int nViewPos, const std::string& strName) const {
    if (nViewPos < 0 || nViewPos >= GAME_PLAYER || m_pSeat[nViewPos] == nullptr) return nullptr;
    return m_pSeat[nViewPos]->findDescendantByName(strName);
}

void PengHuZiView::setEnabledLook(Widget* pWidget, bool bEnabled) {
    if (pWidget == nullptr) return;
    pWidget->setEnabled(bEnabled);
    pWidget->setBright(bEnabled);
}

void PengHuZiView::onInitDraw() {
    m_pPanelCard = widget("Panel_card");
    if (m_pPanelCard == nullptr) {
        // Without the card panel there is no table to draw on; the pictures go onto the view itself.
        m_pPanelCard = engine::ui::Layout::create();
        m_pRoot->addChild(m_pPanelCard);
    }
    m_pTextRoomId = dynamic_cast<engine::ui::Text*>(widget("Text_room_id"));
    m_pTextGameType = dynamic_cast<engine::ui::Text*>(widget("Text_game_type"));
    m_pTextZhuang = dynamic_cast<engine::ui::Text*>(widget("Text_zhuang"));
    m_pTextJu = dynamic_cast<engine::ui::Text*>(widget("Text_ju"));
    m_pAtlasTime = widget("AtlasLabel_time");
    m_pPanelWall = widget("Panel_shenyupai");
    m_pTextWall = dynamic_cast<engine::ui::Text*>(widget("Text_shenyupai"));
    m_pButtonInvite = widget("Button_weixinvite");
    m_pOperateBg = widget("operate_bg");
    m_pButtonChi = widget("Button_chi");
    m_pButtonPeng = widget("Button_pen");
    m_pButtonHu = widget("Button_hu");
    m_pButtonGuo = widget("Button_guo");
    m_pChiSelect = widget("Panel_chi_select");
    const char* const kLevels[3] = {"Image_bg", "Image_bg_0", "Image_bg_1"};
    for (int i = 0; i < 3; ++i) {
        m_pChiLevel[i] =
            m_pChiSelect ? engine::ui::Helper::seekWidgetByName(m_pChiSelect, kLevels[i]) : nullptr;
        m_pChiHolder[i] = m_pChiLevel[i] ? m_pChiLevel[i]->getChildByName("Panel_card") : nullptr;
    }
    m_pCardAction = m_pRoot->findDescendantByName("Sprite_CardAction");
    m_pPanelWuFu = widget("Panel_wufu");
    m_pPanelEnd = widget("Panel_end");
    m_pPanelTotal = widget("Panel_DaJu_End");

    auto onEnd = [](auto fn) {
        return [fn](engine::Ref*, TouchType type) {
            if (IsEnd(type)) fn();
        };
    };
    auto wire = [&](Widget* pWidget, const Widget::ccWidgetTouchCallback& callback) {
        if (pWidget != nullptr) pWidget->addTouchEventListener(callback);
    };
    wire(m_pButtonChi, onEnd([this] { onBtnEventChi(); }));
    wire(m_pButtonPeng, onEnd([this] { onBtnEventPen(); }));
    wire(m_pButtonHu, onEnd([this] { onBtnEventHu(); }));
    wire(m_pButtonGuo, onEnd([this] { onBtnEventGuo(); }));
    if (m_pChiSelect != nullptr)
        wire(engine::ui::Helper::seekWidgetByName(m_pChiSelect, "Button_close"),
             onEnd([this] { onBtnEventChiSelectClose(); }));
    wire(widget("Button_set"), onEnd([this] { onBtnEventSet(); }));
    wire(widget("Button_chat"), onEnd([this] { onBtnEventChat(); }));
    wire(widget("Button_record"),
         [this](engine::Ref*, TouchType type) { onBtnEventRecord(static_cast<int>(type)); });
    wire(m_pButtonInvite, onEnd([this] { onBtnEventInvite(); }));
    // The settings panel; at a table its action button applies for dissolving the room.
    m_pSetLayer = CSetLayer::create();
    if (m_pSetLayer != nullptr) {
        m_pSetLayer->setClickEventListener([this] { onBtnEventApplyDissolve(); });
        addChild(m_pSetLayer, kSetZ);
    }
    for (int i = 0; i < GAME_PLAYER; ++i) {
        m_pSeat[i] = widget("Button_herd_" + std::to_string(i));
        wire(m_pSeat[i], onEnd([this, i] { btnHeadBack(i); }));
        setFace(seatChild(i, "Sprite_herd"), tagRoomLeaveData{}, kSeatFaceSize);
        SetText(seatChild(i, "Text_huxi"), "0");
        SetText(seatChild(i, "Text_huxi_c"), "0" + TableText("PengHuZ_Hu"));
    }
    SetVisible(m_pOperateBg, false);
    SetVisible(m_pChiSelect, false);

    m_pDissolveLayer = CDissolveLayer::create(
        [this](BYTE cbAction) {
            CMD_C_RoomDissolve dissolve{cbAction, GetMyChairID()};
            send(C_ROOM_DISSOLVE, &dissolve, sizeof(dissolve));
        },
        [this] { return GetMyChairID(); });
    if (m_pDissolveLayer != nullptr) addChild(m_pDissolveLayer, kDissolveZ);

    // Quick chat and voice messages above the table; the table's music.
    m_pChatLayer = CChatLayer::create(this);
    if (m_pChatLayer != nullptr) addChild(m_pChatLayer, CChatLayer::VIEW_Z_ORDER);
    m_pTableVoice = std::make_unique<CTableVoice>(this, [this](DWORD dwUserID) -> engine::Node* {
        for (WORD wChair = 0; wChair < GAME_PLAYER; ++wChair) {
            if (m_RoomLeaveData[wChair].cbOccupied != 0 && m_RoomLeaveData[wChair].dwUserID == dwUserID)
                return m_pSeat[getViewPos(wChair)];
        }
        return nullptr;
    });
    Sound::getInstance()->playBgMusic(MUSIC_TYPE_BGM2);

    startThrowHint();
    initEndPanels();
}

void PengHuZiView::startThrowHint() {
    if (m_pCardAction == nullptr) return;
    m_pCardAction->setVisible(false);
    engine::Node* pHand = m_pCardAction->getChildByName("hand");
    if (pHand == nullptr) return;
    pHand->setPosition(50, -34);
    pHand->setOpacity(0);
    engine::BezierConfig curve{Vec2(30, 44), Vec2(40, 104), Vec2(100, 135)};
    pHand->runAction(engine::RepeatForever::create(engine::Sequence::create(
        engine::CallFunc::create([pHand] { pHand->setPosition(50, -34); }), engine::FadeIn::create(0.5f),
        engine::EaseExponentialInOut::create(engine::BezierTo::create(1.0f, curve)),
        engine::DelayTime::create(0.5f), engine::FadeOut::create(0.5f))));
}

// ---------------------------------------------------------------- clearing

void PengHuZiView::onReData() {
    m_bDealing = false;
    unschedule("PengHZDeal");
    m_wBankerUser = INVALID_CHAIR;
    m_wCurrentUser = INVALID_CHAIR;
    m_Hand.Clear();
    std::memset(m_cbCardIndex, 0, sizeof(m_cbCardIndex));
    std::memset(m_WeaveItem, 0, sizeof(m_WeaveItem));
    std::memset(m_cbDiscardCard, 0, sizeof(m_cbDiscardCard));
    std::memset(m_cbDiscardCount, 0, sizeof(m_cbDiscardCount));
    std::memset(m_cbDiscardTally, 0, sizeof(m_cbDiscardTally));
    std::memset(m_cbTiCount, 0, sizeof(m_cbTiCount));
    std::memset(m_cbPaoCount, 0, sizeof(m_cbPaoCount));
    std::memset(m_cbWeiCount, 0, sizeof(m_cbWeiCount));
    std::memset(m_cbPengCount, 0, sizeof(m_cbPengCount));
    std::memset(m_cbChiIndex, 0, sizeof(m_cbChiIndex));
    std::memset(m_ChiInfo, 0, sizeof(m_ChiInfo));
    std::memset(m_cbChiCount, 0, sizeof(m_cbChiCount));
    std::memset(m_cbChiKind, 0, sizeof(m_cbChiKind));
    m_wPendingUser = INVALID_CHAIR;
    m_cbPendingCard = 0;
    m_cbOperateCard = 0;
    m_cbLeftCardCount = 0;
    m_bOutCard = false;
    m_nDragTag = 0;
    m_nDragSlot = -1;
    m_DealOrder.clear();
    m_nDealShown = 0;
    m_bOpening = true;
    for (int i = 0; i < GAME_PLAYER; ++i)
        SetVisible(seatChild(i, "Sprite_zhuang"), false);
    hideEndMarks();
    SetVisible(m_pPanelWall, false);
    SetVisible(m_pPanelWuFu, false);
    m_bTotalScore = false;
    for (int i = 0; i < GAME_PLAYER; ++i)
        m_nShownHuXi[i] = m_nHuXi[i];
}

void PengHuZiView::onReDraw() {
    onReData();
    refreshWall();
    if (m_pPanelCard != nullptr) m_pPanelCard->removeAllChildren();
    clearEndCards();
    SetVisible(m_pPanelEnd, false);
    SetVisible(m_pOperateBg, false);
    SetVisible(m_pCardAction, false);
    closeChiSelect();
}

// ---------------------------------------------------------------- seats and positions

WORD PengHuZiView::GetMyChairID() const {
    if (m_pEngine != nullptr && m_pEngine->GetClientKernel() != nullptr) {
        const WORD wChair = m_pEngine->GetClientKernel()->GetMeChairID();
        if (wChair < GAME_PLAYER) return wChair;
    }
    if (m_wMeChairFromInfo < GAME_PLAYER) return m_wMeChairFromInfo;
    return INVALID_CHAIR;
}

int PengHuZiView::getViewPos(WORD wChairID) {
    const WORD wMe = GetMyChairID();
    if (wMe >= GAME_PLAYER) {
        // Without the own chair no seat can be placed: the table cannot go on.
        closeGame();
        return 0;
    }
    if (wChairID >= GAME_PLAYER) return 0;
    static constexpr int kPositionOfDistance[GAME_PLAYER] = {0, 3, 2, 1};
    return kPositionOfDistance[(wChairID + GAME_PLAYER - wMe) % GAME_PLAYER];
}

WORD PengHuZiView::getChairPos(int nViewPos) const {
    const WORD wMe = GetMyChairID();
    if (wMe >= GAME_PLAYER || nViewPos < 0 || nViewPos >= GAME_PLAYER) return INVALID_CHAIR;
    const int nDistance = (nViewPos == 1) ? 3 : (nViewPos == 3 ? 1 : nViewPos);
    return static_cast<WORD>((nDistance + wMe) % GAME_PLAYER);
}

int PengHuZiView::getCardValueEx(BYTE cbCard) {
    return IsValidCard(cbCard) ? PengHuZiLogic::SwitchToCardIndex(cbCard) + 1 : 0;
}

engine::Sprite* PengHuZiView::createCard_My(BYTE cbCard) {
    return engine::Sprite::create("card/2/" + std::to_string(getCardValueEx(cbCard)) + ".png");
}

engine::Sprite* PengHuZiView::createCard_Out(BYTE cbCard) {
    if (!IsValidCard(cbCard)) return engine::Sprite::create("card/card_N.png");
    return engine::Sprite::create("card/1/" + std::to_string(getCardValueEx(cbCard)) + ".png");
}

engine::Sprite* PengHuZiView::createCard_BigOut(BYTE cbCard) {
    return engine::Sprite::create("card/3/" + std::to_string(getCardValueEx(cbCard)) + ".png");
}

std::string PengHuZiView::faceFileOf(const tagRoomLeaveData& player) const {
    if (player.cbOccupied == 0 || player.dwUserID == 0) return kDefaultFace;
    const std::string strCached = CustomFaceManage::getInstance()->getCustomFaceFile(player.dwUserID);
    if (engine::FileUtils::getInstance()->isFileExist(strCached)) return strCached;
    return kDefaultFace;
}

void PengHuZiView::setFace(engine::Node* pNode, const tagRoomLeaveData& player, float fSize) {
    auto* pFace = dynamic_cast<engine::Sprite*>(pNode);
    if (pFace == nullptr || !pFace->setTexture(faceFileOf(player))) return;
    const engine::Size size = pFace->getContentSize();
    if (size.width > 0 && size.height > 0) {
        pFace->setScaleX(fSize / size.width);
        pFace->setScaleY(fSize / size.height);
    }
}

int PengHuZiView::genderFolderOf(WORD wChair) const {
    if (wChair >= GAME_PLAYER || m_pEngine == nullptr || m_pEngine->GetClientKernel() == nullptr) return 0;
    BYTE cbGender = 0;
    WithTableUser(m_pEngine->GetClientKernel(), wChair, [&](IClientUserItem* pUser) {
        if (pUser != nullptr) cbGender = pUser->GetGender();
    });
    return cbGender <= 1 ? cbGender : 0;
}

void PengHuZiView::setBankerUser(WORD wBanker) {
    for (int i = 0; i < GAME_PLAYER; ++i)
        SetVisible(seatChild(i, "Sprite_zhuang"), wBanker < GAME_PLAYER && getViewPos(wBanker) == i);
}

void PengHuZiView::hideReadyMarks() {
    for (int i = 0; i < GAME_PLAYER; ++i)
        SetVisible(seatChild(i, "Sprite_zb"), false);
}

// ---------------------------------------------------------------- notifications

void PengHuZiView::OnEventSceneMessage(engine::Ref* pObject) {
    engine::RefPtr<CUINotificationBuffer> buffer = CUINotificationBuffer::adopt(pObject);
    if (buffer) OnSceneRecord(buffer->getType(), buffer->getData(), buffer->getSize());
}

void PengHuZiView::OnEventGameMessage(engine::Ref* pObject) {
    engine::RefPtr<CUINotificationBuffer> buffer = CUINotificationBuffer::adopt(pObject);
    if (buffer) OnGameRecord(buffer->getType(), buffer->getData(), buffer->getSize());
}

bool PengHuZiView::OnSceneRecord(int nCode, const BYTE* pData, DWORD dwSize) {
    bool bResult = true;
    switch (nCode) {
        case GS_FREE:
            bResult = onSTATUS_FREE(pData, dwSize);
            break;
        case GS_PLAYING:
            bResult = onSTATUS_PLAY(pData, dwSize);
            break;
        default:
            break;  // other states: nothing to show
    }
    if (!bResult) LvLog("qlog: PengHuZi scene %d of %u bytes ignored", nCode, static_cast<unsigned>(dwSize));
    return bResult;
}

bool PengHuZiView::OnGameRecord(int nCode, const BYTE* pData, DWORD dwSize) {
    LvLog("PengHuZiView::OnEventGameMessage:%d", nCode);
    using Handler = bool (PengHuZiView::*)(const BYTE*, DWORD);
    static constexpr std::pair<int, Handler> kHandlers[] = {
        {GAME_START, &PengHuZiView::onGAME_START},
        {USER_TI_CARD, &PengHuZiView::onUSER_TI_CARD},
        {USER_PAO_CARD, &PengHuZiView::onUSER_PAO_CARD},
        {USER_WEI_CARD, &PengHuZiView::onUSER_WEI_CARD},
        {USER_PENG_CARD, &PengHuZiView::onUSER_PENG_CARD},
        {USER_CHI_CARD, &PengHuZiView::onUSER_CHI_CARD},
        {OPERATE_NOTIFY, &PengHuZiView::onOPERATE_NOTIFY},
        {OUT_CARD_NOTIFY, &PengHuZiView::onOUT_CARD_NOTIFY},
        {OUT_CARD, &PengHuZiView::onOUT_CARD},
        {SEND_CARD, &PengHuZiView::onSEND_CARD},
        {GAME_END, &PengHuZiView::onGAME_END},
        {DISSOLVE_RESULT, &PengHuZiView::onDISSOLVE_RESULT},
        {TOTAL_SCORE, &PengHuZiView::onTOTAL_SCORE},
        {USER_CHAT, &PengHuZiView::OnSubUserChat},
        {USER_INFO, &PengHuZiView::onUSER_INFO},
        {VOICE_DATA, &PengHuZiView::OnReviceVoice},
        {USER_HU_XI, &PengHuZiView::onUSER_HU_XI},
    };
    for (const auto& [nHandled, handler] : kHandlers) {
        if (nHandled != nCode) continue;
        const bool bResult = (this->*handler)(pData, dwSize);
        if (!bResult)
            LvLog("qlog: PengHuZi message %d of %u bytes ignored", nCode, static_cast<unsigned>(dwSize));
        return bResult;
    }
    return true;  // a code outside the game's messages
}

// ---------------------------------------------------------------- scene records

bool PengHuZiView::onSTATUS_FREE(const BYTE* pData, DWORD dwSize) {
    if (dwSize != sizeof(CMD_S_StatusFree) || pData == nullptr) return false;
    const auto status = ReadRecord<CMD_S_StatusFree>(pData);
    m_lBaseScore = status.lBaseScore;
    onReDraw();
    m_cbRoomOwner = status.cbRoomOwner;
    m_nRoomNumber = status.nRoomNumber;
    m_nRoundCount = status.nRoundCount;
    m_nPlayedCount = status.nPlayedCount;
    m_nRule = status.nRule;
    SetVisible(m_pPanelTotal, false);
    if (m_nPlayedCount > 0) SetVisible(m_pButtonInvite, false);
    onUpDataRoomInfo();
    sendReady();
    updateDissolve(status.cbDissolveInProgress, status.cbDissolveState, status.nDissolveSecondsLeft);
    return true;
}

bool PengHuZiView::onSTATUS_PLAY(const BYTE* pData, DWORD dwSize) {
    if (dwSize != sizeof(CMD_S_StatusPlay) || pData == nullptr) return false;
    const auto status = ReadRecord<CMD_S_StatusPlay>(pData);
    onReDraw();
    SetVisible(m_pPanelTotal, false);
    SetVisible(m_pButtonInvite, false);
    SetVisible(m_pPanelWall, true);
    m_cbRoomOwner = status.cbRoomOwner;
    m_nRoomNumber = status.nRoomNumber;
    m_nRoundCount = status.nRoundCount;
    m_nPlayedCount = status.nPlayedCount + 1;
    m_nRule = status.nRule;
    m_lBaseScore = status.lBaseScore;
    onUpDataRoomInfo();
    m_wBankerUser = status.wBankerUser < GAME_PLAYER ? status.wBankerUser : INVALID_CHAIR;
    m_wLastBanker = m_wBankerUser;
    m_wCurrentUser = status.wCurrentUser < GAME_PLAYER ? status.wCurrentUser : INVALID_CHAIR;
    m_bSameBanker = status.cbSameBanker != 0;
    m_cbLeftCardCount = status.cbLeftCardCount;

    // The own hand from its count table (counts above four are no hand).
    for (BYTE i = 0; i < MAX_INDEX; ++i)
        m_cbCardIndex[i] = status.cbCardIndex[i] <= 4 ? status.cbCardIndex[i] : 0;
    BYTE cbCards[MAX_COUNT] = {};
    const BYTE cbCount = m_GameLogic.SwitchToCardData(m_cbCardIndex, cbCards, MAX_COUNT);
    // What did not fit into the fifteen slots is not in the hand either.
    m_GameLogic.SwitchToCardIndex(cbCards, cbCount, m_cbCardIndex);
    m_Hand.Deal(cbCards, cbCount);

    for (WORD wChair = 0; wChair < GAME_PLAYER; ++wChair) {
        const BYTE cbWeaves = std::min<BYTE>(status.cbWeaveCount[wChair], MAX_WEAVE);
        for (BYTE k = 0; k < cbWeaves; ++k) {
            tagWeaveItem weave = status.WeaveItemArray[wChair][k];
            if (weave.cbKind == 0 || !IsValidCard(weave.cbCenter)) continue;
            weave.cbCount = std::min<BYTE>(weave.cbCount, 4);
            m_WeaveItem[wChair][k] = weave;
        }
        for (BYTE s = 0; s < MAX_DISCARD; ++s) {
            if (IsValidCard(status.cbDiscardCard[wChair][s]))
                onOutCardMinCard(status.cbDiscardCard[wChair][s], wChair, true);
        }
        m_nHuXi[wChair] = status.nHuXi[wChair];
        m_nSeatHuXi[wChair] = status.nSeatHuXi[wChair];
        m_nShownHuXi[wChair] = status.nHuXi[wChair];
    }
    countSets();
    // The opening phase ends with the first thrown card; a table with discards is past it.
    m_bOpening =
        std::all_of(std::begin(m_cbDiscardCount), std::end(m_cbDiscardCount), [](BYTE n) { return n == 0; });
    setBankerUser(m_wBankerUser);
    createMyCard(false);
    upDataOperateCard();

    const bool bMayOut = status.cbMayOutCard != 0;
    if (!bMayOut && status.wShowCardUser < GAME_PLAYER && IsValidCard(status.cbShowCard)) {
        onOutCardView(status.cbShowCard, status.wShowCardUser, true);
        onOutCardMinCard(status.cbShowCard, status.wShowCardUser, false);
    }
    if (m_wCurrentUser < GAME_PLAYER) onOutCardNotify(m_wCurrentUser, bMayOut);
    const bool bPending = status.cbUserAction != 0 && status.cbResponse == 0;
    if (bPending) {
        showOperate(status.cbShowCard, status.cbUserAction);
    } else if (m_wCurrentUser == GetMyChairID() && !bMayOut) {
        // The server waits for the own continue; give the table a moment to settle first.
        scheduleOnce([this](float) { send(C_CONTINUE_CARD, nullptr, 0); }, CONTINUE_DELAY, "PengHZContinue");
    }
    hideReadyMarks();
    upDataHuXi();
    refreshWall();
    updateDissolve(status.cbDissolveInProgress, status.cbDissolveState, status.nDissolveSecondsLeft);
    return true;
}

void PengHuZiView::onUpDataRoomInfo() {
    SetText(m_pTextRoomId, Format("%d", m_nRoomNumber));
    SetText(m_pTextGameType,
            TableText((m_nRule & RULE_LIAN_ZHUANG) ? "PaoHuZ_LianZhuang" : "PaoHuZ_ZhongZhuang"));
    SetText(m_pTextJu, Format("%d/%d", m_nPlayedCount, m_nRoundCount));
    if (m_nPlayedCount >= 1) SetVisible(m_pButtonInvite, false);
}

void PengHuZiView::refreshWall() {
    if (m_pPanelWall != nullptr) {
        m_pPanelWall->removeAllChildren();
        const int nPictures = std::min<int>(m_cbLeftCardCount, kMaxWallPictures);
        for (int i = 0; i < nPictures; ++i) {
            engine::Sprite* pCard = engine::Sprite::create("324/card_shenyupai.png");
            if (pCard == nullptr) break;
            pCard->setPosition(static_cast<float>(i) + 10.0f, m_pPanelWall->getContentSize().height / 2);
            m_pPanelWall->addChild(pCard, i);
        }
    }
    // The count stands above the pile (its z-order in the layout is above the wall panel's).
    if (m_pTextWall != nullptr) m_pTextWall->setString(Format("%d", m_cbLeftCardCount));
}

void PengHuZiView::updateDissolve(BYTE cbInProgress, const BYTE cbStates[GAME_PLAYER], INT32 nSecondsLeft) {
    if (m_pDissolveLayer == nullptr) return;
    if (cbInProgress == 0) {
        m_pDissolveLayer->hideGameDissolveLayer();
        return;
    }
    BYTE cbCopy[GAME_PLAYER];
    std::memcpy(cbCopy, cbStates, GAME_PLAYER);
    m_pDissolveLayer->setGameDissolveInfo(m_RoomLeaveData, nSecondsLeft, cbCopy);
    m_pDissolveLayer->showGameDissolveLayer();
}

// ---------------------------------------------------------------- the deal and the hand

bool PengHuZiView::onGAME_START(const BYTE* pData, DWORD dwSize) {
    if (dwSize != sizeof(CMD_S_GameStart) || pData == nullptr) return false;
    const auto start = ReadRecord<CMD_S_GameStart>(pData);
    // A new hand on a table that still shows the last one (the player never pressed continue).
    onReDraw();
    m_bOpening = true;
    SetVisible(m_pButtonInvite, false);
    ++m_nPlayedCount;
    SetVisible(m_pPanelWall, true);
    hideOperate();
    m_wBankerUser = start.wBankerUser < GAME_PLAYER ? start.wBankerUser : INVALID_CHAIR;
    m_bSameBanker = m_wBankerUser != INVALID_CHAIR && m_wBankerUser == m_wLastBanker;
    m_wLastBanker = m_wBankerUser;
    m_wCurrentUser = start.wCurrentUser < GAME_PLAYER ? start.wCurrentUser : INVALID_CHAIR;
    m_cbLeftCardCount = WALL_AFTER_DEAL;
    // Only the banker holds a fifteenth card.
    const BYTE cbCount = (m_wBankerUser == GetMyChairID()) ? MAX_COUNT : DEAL_COUNT;
    BYTE cbCards[MAX_COUNT] = {};
    BYTE cbValid = 0;
    for (BYTE i = 0; i < cbCount; ++i) {
        if (IsValidCard(start.cbCardData[i])) cbCards[cbValid++] = start.cbCardData[i];
    }
    m_GameLogic.SwitchToCardIndex(cbCards, cbValid, m_cbCardIndex);
    m_Hand.Deal(cbCards, cbValid);
    hideReadyMarks();
    setBankerUser(m_wBankerUser);
    createMyCard(true);
    onUpDataRoomInfo();
    refreshWall();
    if (m_wCurrentUser < GAME_PLAYER) onOutCardNotify(m_wCurrentUser, true);
    return true;
}

engine::Sprite* PengHuZiView::getHandCardSprite(int nSlot) const {
    const BYTE cbCard = m_Hand.GetSlotCard(nSlot);
    if (cbCard == 0 || m_pPanelCard == nullptr) return nullptr;
    return dynamic_cast<engine::Sprite*>(m_pPanelCard->getChildByTag(TAG_HAND_BASE + cbCard * 100 + nSlot));
}

void PengHuZiView::createMyCard(bool bDealing) {
    for (int nSlot : m_Hand.GetSlots()) {
        const BYTE cbCard = m_Hand.GetSlotCard(nSlot);
        const int nTag = TAG_HAND_BASE + cbCard * 100 + nSlot;
        m_pPanelCard->removeChildByTag(nTag);
        engine::Sprite* pCard = createCard_My(cbCard);
        if (pCard == nullptr) continue;
        pCard->setTag(nTag);
        pCard->setScale(m_fHandScale);
        // The touches land on a clear button the size of the card, riding on the picture.
        engine::ui::Button* pCover = engine::ui::Button::create("315/card_cen.png");
        pCover->setTag(nTag);
        pCover->setPosition(pCard->getContentSize().width / 2, pCard->getContentSize().height / 2);
        pCover->setSwallowTouches(true);
        pCover->addTouchEventListener([this](engine::Ref* pSender, TouchType type) {
            onBtnEventChuPai(pSender, static_cast<int>(type));
        });
        pCard->addChild(pCover);
        pCard->setVisible(!bDealing);
        m_pPanelCard->addChild(pCard);
    }
    UpdataMyCard();
    if (!bDealing) {
        m_bDealing = false;
        return;
    }
    // The cards appear one after the other, column by column, each with the dealing sound.
    m_DealOrder = m_Hand.GetSlots();
    m_nDealShown = 0;
    if (m_DealOrder.empty()) {
        m_bDealing = false;
        return;
    }
    m_bDealing = true;
    dealNextCard();
    if (m_DealOrder.size() > 1) {
        schedule([this](float) { dealNextCard(); }, DEAL_INTERVAL,
                 static_cast<unsigned int>(m_DealOrder.size() - 2), DEAL_INTERVAL, "PengHZDeal");
    }
}

void PengHuZiView::dealNextCard() {
    if (m_nDealShown >= static_cast<int>(m_DealOrder.size())) return;
    const int nSlot = m_DealOrder[static_cast<std::size_t>(m_nDealShown++)];
    if (engine::Sprite* pCard = getHandCardSprite(nSlot)) pCard->setVisible(true);
    onPlayerSoundEffect(EFFECT_PengHZ_RUNCARD, GetMyChairID());
    if (m_nDealShown >= static_cast<int>(m_DealOrder.size())) finishDeal();
}

void PengHuZiView::finishDeal() {
    unschedule("PengHZDeal");
    for (int nSlot : m_Hand.GetSlots()) {
        if (engine::Sprite* pCard = getHandCardSprite(nSlot)) pCard->setVisible(true);
    }
    m_nDealShown = static_cast<int>(m_DealOrder.size());
    m_bDealing = false;
    UpdataMyCard();
}

void PengHuZiView::UpdataMyCard() {
    const int nColumns = m_Hand.GetColumnCount();
    const float w = m_sizeMy.width, h = m_sizeMy.height;
    for (int c = 0; c < nColumns; ++c) {
        const auto& column = m_Hand.GetColumn(c);
        for (int r = 0; r < static_cast<int>(column.size()); ++r) {
            engine::Sprite* pCard = getHandCardSprite(column[static_cast<std::size_t>(r)]);
            if (pCard == nullptr) continue;
            pCard->setPosition(HAND_CENTRE_X + c * w - nColumns * w * 0.5f + w * 0.5f,
                               HAND_BASE_Y + r * h * HAND_ROW_STEP);
            pCard->setLocalZOrder(100 - r);
        }
    }
}

void PengHuZiView::removeHandCards(BYTE cbCard, int nCount) {
    if (!IsValidCard(cbCard)) return;
    for (int i = 0; i < nCount; ++i) {
        const int nSlot = m_Hand.RemoveCard(cbCard);
        if (nSlot < 0) break;
        m_pPanelCard->removeChildByTag(TAG_HAND_BASE + cbCard * 100 + nSlot);
        const BYTE cbIndex = PengHuZiLogic::SwitchToCardIndex(cbCard);
        if (m_cbCardIndex[cbIndex] > 0) --m_cbCardIndex[cbIndex];
        if (m_nDragSlot == nSlot) m_nDragSlot = -1;
    }
    UpdataMyCard();
}

void PengHuZiView::onBtnEventChuPai(engine::Ref* pSender, int nTouchType) {
    auto* pCover = dynamic_cast<engine::ui::Widget*>(pSender);
    if (pCover == nullptr || m_bDealing) return;
    const int nTag = pCover->getTag() - TAG_HAND_BASE;
    const int nSlot = nTag % 100;
    const BYTE cbCard = static_cast<BYTE>(nTag / 100);
    if (m_Hand.GetSlotCard(nSlot) != cbCard || !IsValidCard(cbCard)) return;
    // Three of a kind stay together: they are a kan in the hand.
    if (m_cbCardIndex[PengHuZiLogic::SwitchToCardIndex(cbCard)] >= 3) return;
    engine::Sprite* pCard = getHandCardSprite(nSlot);
    if (pCard == nullptr) return;
    switch (static_cast<TouchType>(nTouchType)) {
        case TouchType::BEGAN:
            m_nDragSlot = nSlot;
            m_DragStart = pCard->getPosition();
            m_DragOffset =
                pCard->getPosition() - m_pPanelCard->convertToNodeSpace(pCover->getTouchBeganPosition());
            m_nDragZ = pCard->getLocalZOrder();
            pCard->setLocalZOrder(kDragZ);
            return;
        case TouchType::MOVED:
            if (m_nDragSlot == nSlot)
                pCard->setPosition(m_pPanelCard->convertToNodeSpace(pCover->getTouchMovePosition()) +
                                   m_DragOffset);
            return;
        case TouchType::ENDED:
        case TouchType::CANCELED:
            break;
    }
    if (m_nDragSlot != nSlot) return;
    m_nDragSlot = -1;
    const Vec2 at = m_pPanelCard->convertToNodeSpace(pCover->getTouchEndPosition()) + m_DragOffset;
    pCard->setPosition(at);
    // Far enough up throws the card, whatever the sideways part of the drag; it stays in the hand
    // until OUT_CARD takes it out.
    if (at.y - m_DragStart.y > THROW_MIN_RISE && m_bOutCard) {
        m_nDragTag = pCover->getTag();
        m_bOutCard = false;
        CMD_C_OutCard out{cbCard};
        send(C_OUT_CARD, &out, sizeof(out));
        SetVisible(m_pCardAction, false);
        pCard->setPosition(m_DragStart);
        pCard->setLocalZOrder(m_nDragZ);
        return;
    }
    const int nColumns = m_Hand.GetColumnCount();
    const float w = m_sizeMy.width;
    const float fColumn0 = HAND_CENTRE_X - nColumns * w * 0.5f + w * 0.5f;
    const int c = static_cast<int>((at.x - fColumn0 + w / 2) / w + 1);
    bool bMoved = false;
    if (nColumns <= CPengHuZiHand::FREE_DROP_COLUMNS || (c >= 1 && c <= nColumns))
        bMoved = onSortCardAt(nSlot, c - 1);
    if (!bMoved) {
        pCard->setPosition(m_DragStart);
        pCard->setLocalZOrder(m_nDragZ);
    }
}

bool PengHuZiView::onSortCardAt(int nSlot, int nColumn) {
    const int nColumns = m_Hand.GetColumnCount();
    if (nColumn >= nColumns && nColumns - 1 > kMaxSortColumn) return false;
    if (!m_Hand.MoveSlotToColumn(nSlot, std::clamp(nColumn, -1, nColumns))) return false;
    UpdataMyCard();
    return true;
}

// ---------------------------------------------------------------- throws, turn-ups, discards

void PengHuZiView::onOutCardNotify(WORD wChair, bool bMayOut) {
    m_wCurrentUser = wChair;
    // The last record that names who throws decides: one naming another chair, or this one without
    // the throw, takes back what an earlier one granted.
    m_bOutCard = wChair == GetMyChairID() && bMayOut;
    SetVisible(m_pCardAction, m_bOutCard);
    if (m_bOutCard) hideOperate();
}

bool PengHuZiView::onOUT_CARD_NOTIFY(const BYTE* pData, DWORD dwSize) {
    if (dwSize != sizeof(CMD_S_OutCardNotify) || pData == nullptr) return false;
    const auto notify = ReadRecord<CMD_S_OutCardNotify>(pData);
    if (notify.wCurrentUser >= GAME_PLAYER) return true;
    onOutCardNotify(notify.wCurrentUser, notify.bOutCard != 0);
    if (notify.bOutCard == 0 && notify.wCurrentUser == GetMyChairID()) send(C_CONTINUE_CARD, nullptr, 0);
    return true;
}

void PengHuZiView::onOutCardView(BYTE cbCard, WORD wChair, bool bShown) {
    m_pPanelCard->removeChildByTag(TAG_SHOW_CARD);
    if (wChair >= GAME_PLAYER || !IsValidCard(cbCard)) return;
    if (!bShown && wChair != GetMyChairID()) return;
    engine::Sprite* pCard = createCard_BigOut(cbCard);
    if (pCard == nullptr) return;
    const int p = getViewPos(wChair);
    pCard->setPosition(m_Anchors.fShowX[p], m_Anchors.fShowY[p]);
    pCard->setTag(TAG_SHOW_CARD);
    if (engine::Scale9Sprite* pFrame =
            engine::Scale9Sprite::create("315/card_sel_ex.png", engine::Rect(20, 30, 1, 1))) {
        pFrame->setContentSize(engine::Size(128, 354));
        pFrame->setAnchorPoint(Vec2(0.5f, 0.5f));
        pFrame->setPosition(58, 172);
        pFrame->runAction(engine::RepeatForever::create(
            engine::Sequence::create(engine::FadeIn::create(1.0f), engine::FadeOut::create(1.0f))));
        pCard->addChild(pFrame);
    }
    m_pPanelCard->addChild(pCard, 300);
}

void PengHuZiView::addDiscard(WORD wChair, BYTE cbCard) {
    if (wChair >= GAME_PLAYER || !IsValidCard(cbCard)) return;
    const int e = m_cbDiscardCount[wChair];
    if (e >= MAX_DISCARD) return;
    m_cbDiscardCard[wChair][e] = cbCard;
    ++m_cbDiscardCount[wChair];
    ++m_cbDiscardTally[PengHuZiLogic::SwitchToCardIndex(cbCard)];
    engine::Sprite* pCard = createCard_Out(cbCard);
    if (pCard == nullptr) return;
    const int p = getViewPos(wChair);
    const float size = pCard->getContentSize().width;
    const float x = m_Anchors.fDiscardX[p], y = m_Anchors.fDiscardY[p];
    Vec2 at;
    switch (p) {
        case 0:
        case 1:
            at = Vec2(x - e * size, y);  // one row growing leftwards
            break;
        case 2:
            at = Vec2(x - (e % 5) * size, y - static_cast<float>(e / 5) * size);
            break;
        default:
            at = Vec2(x + (e % 5) * size, y - static_cast<float>(e / 5) * size);
            break;
    }
    pCard->setPosition(at);
    pCard->setTag(p * 100 + e + TAG_DISCARD_BASE);
    m_pPanelCard->addChild(pCard, 10);
}

void PengHuZiView::onOutCardMinCard(BYTE cbCard, WORD wChair, bool bImmediate) {
    if (wChair >= GAME_PLAYER) return;
    if (bImmediate) {
        addDiscard(wChair, cbCard);
        return;
    }
    if (m_wPendingUser == wChair) return;
    if (m_wPendingUser < GAME_PLAYER) addDiscard(m_wPendingUser, m_cbPendingCard);
    m_wPendingUser = wChair;
    m_cbPendingCard = cbCard;
}

bool PengHuZiView::onOUT_CARD(const BYTE* pData, DWORD dwSize) {
    if (dwSize != sizeof(CMD_S_OutCard) || pData == nullptr) return false;
    const auto out = ReadRecord<CMD_S_OutCard>(pData);
    if (out.wOutCardUser >= GAME_PLAYER || !IsValidCard(out.cbOutCardData)) return true;
    m_bOpening = false;
    hideOperate();
    onOutCardView(out.cbOutCardData, out.wOutCardUser, true);
    if (out.wOutCardUser == GetMyChairID()) {
        m_bOutCard = false;
        SetVisible(m_pCardAction, false);
        removeHandCards(out.cbOutCardData, 1);
        m_nDragTag = 0;
    }
    onOutCardMinCard(out.cbOutCardData, out.wOutCardUser, false);
    onPlayerSoundEffect(Sound::m_EffectPengOutCard[getCardValueEx(out.cbOutCardData)], out.wOutCardUser);
    return true;
}

bool PengHuZiView::onSEND_CARD(const BYTE* pData, DWORD dwSize) {
    if (dwSize != sizeof(CMD_S_SendCard) || pData == nullptr) return false;
    const auto sent = ReadRecord<CMD_S_SendCard>(pData);
    hideOperate();
    if (m_cbLeftCardCount > 0) --m_cbLeftCardCount;
    refreshWall();
    if (sent.wAttachUser >= GAME_PLAYER || !IsValidCard(sent.cbCardData)) return true;
    const bool bShown = sent.cbShowCard != 0;
    onOutCardView(sent.cbCardData, sent.wAttachUser, bShown);
    onOutCardMinCard(sent.cbCardData, sent.wAttachUser, false);
    if (bShown || sent.wAttachUser == GetMyChairID())
        onPlayerSoundEffect(Sound::m_EffectPengOutCard[getCardValueEx(sent.cbCardData)], sent.wAttachUser);
    return true;
}

// ---------------------------------------------------------------- operations

void PengHuZiView::showOperate(BYTE cbCard, BYTE cbMask) {
    m_cbOperateCard = cbCard;
    if (cbMask == 0 || m_pOperateBg == nullptr) return;
    m_pOperateBg->setVisible(true);
    setEnabledLook(m_pButtonChi, (cbMask & (ACK_CHI | ACK_CHI_EX)) != 0);
    setEnabledLook(m_pButtonPeng, (cbMask & ACK_PENG) != 0);
    setEnabledLook(m_pButtonHu, (cbMask & ACK_CHIHU) != 0);
    setEnabledLook(m_pButtonGuo, true);
}

void PengHuZiView::hideOperate() {
    SetVisible(m_pOperateBg, false);
}

bool PengHuZiView::onOPERATE_NOTIFY(const BYTE* pData, DWORD dwSize) {
    if (dwSize != sizeof(CMD_S_OperateNotify) || pData == nullptr) return false;
    const auto notify = ReadRecord<CMD_S_OperateNotify>(pData);
    showOperate(notify.cbActionCard, notify.cbOperateCode);
    return true;
}

void PengHuZiView::sendOperate(BYTE cbChi, BYTE cbBi1, BYTE cbBi2, BYTE cbCode, BYTE cbWuFu) {
    CMD_C_OperateCard operate{cbChi, cbBi1, cbBi2, cbCode, cbWuFu};
    send(C_OPERATE_CARD, &operate, sizeof(operate));
    hideOperate();
}

void PengHuZiView::onBtnEventChi() {
    if (m_bDealing) return;
    openChiSelect();
}

void PengHuZiView::onBtnEventPen() {
    if (m_bDealing) return;
    closeChiSelect();
    sendOperate(0, 0, 0, ACK_PENG);
}

void PengHuZiView::onBtnEventHu() {
    if (m_bDealing) return;
    closeChiSelect();
    sendOperate(0, 0, 0, ACK_CHIHU);
}

void PengHuZiView::onBtnEventGuo() {
    if (m_bDealing) return;
    closeChiSelect();
    sendOperate(0, 0, 0, ACK_NULL);
}

void PengHuZiView::onOperateWeave(WORD wChair, const tagWeaveItem& weave) {
    tagWeaveItem* pWeaves = m_WeaveItem[wChair];
    if (weave.cbKind == WEAVE_TI || weave.cbKind == WEAVE_PAO) {
        for (int k = 0; k < MAX_WEAVE; ++k) {
            if ((pWeaves[k].cbKind == WEAVE_WEI || pWeaves[k].cbKind == WEAVE_PENG) &&
                pWeaves[k].cbCenter == weave.cbCenter) {
                pWeaves[k] = weave;
                return;
            }
        }
    }
    for (int k = 0; k < MAX_WEAVE; ++k) {
        if (pWeaves[k].cbKind == 0) {
            pWeaves[k] = weave;
            return;
        }
    }
    LvLog("qlog: PengHuZi chair %u has no room for a weave", static_cast<unsigned>(wChair));
}

void PengHuZiView::countSets() {
    for (WORD c = 0; c < GAME_PLAYER; ++c) {
        m_cbTiCount[c] = m_cbPaoCount[c] = m_cbWeiCount[c] = m_cbPengCount[c] = 0;
        for (const tagWeaveItem& weave : m_WeaveItem[c]) {
            switch (weave.cbKind) {
                case WEAVE_TI:
                    ++m_cbTiCount[c];
                    break;
                case WEAVE_PAO:
                    ++m_cbPaoCount[c];
                    break;
                case WEAVE_WEI:
                    ++m_cbWeiCount[c];
                    break;
                case WEAVE_PENG:
                    ++m_cbPengCount[c];
                    break;
                default:
                    break;
            }
        }
    }
}

int PengHuZiView::setSum(WORD wChair) const {
    return m_cbTiCount[wChair] + m_cbPaoCount[wChair] + m_cbWeiCount[wChair] + m_cbPengCount[wChair];
}

void PengHuZiView::upDataOperateCard() {
    for (WORD c = 0; c < GAME_PLAYER; ++c)
        drawWeaves(c);
}

void PengHuZiView::drawWeaves(WORD wChair) {
    const int p = getViewPos(wChair);
    const bool bOwn = wChair == GetMyChairID();
    const float w = m_sizeOut.width, h = m_sizeOut.height;
    for (int k = 0; k < MAX_WEAVE; ++k) {
        for (int i = 0; i < 4; ++i)
            m_pPanelCard->removeChildByTag(TAG_WEAVE_BASE + 100 * wChair + 10 * k + i);
        const tagWeaveItem& weave = m_WeaveItem[wChair][k];
        if (weave.cbKind == 0) continue;
        const bool bChi = weave.cbKind == WEAVE_CHI || weave.cbKind == WEAVE_CHI2;
        const bool bDiscarded = IsValidCard(weave.cbCenter) &&
                                m_cbDiscardTally[PengHuZiLogic::SwitchToCardIndex(weave.cbCenter)] > 0;
        const float x = (p == 0 || p == 3) ? m_Anchors.fWeaveX[p] + k * w : m_Anchors.fWeaveX[p] - k * w;
        for (int i = 0; i < std::min<int>(weave.cbCount, 4); ++i) {
            BYTE cbFace = bChi ? weave.cbCards[i] : weave.cbCenter;
            if (weave.cbKind == WEAVE_WEI && i > 0) cbFace = 0;
            if (weave.cbKind == WEAVE_WEI && i == 0 && !bDiscarded && !bOwn) cbFace = 0;
            if (weave.cbKind == WEAVE_TI && (i > 0 || !bOwn)) cbFace = 0;
            engine::Sprite* pCard = createCard_Out(cbFace);
            if (pCard == nullptr) continue;
            pCard->setPosition(x, m_Anchors.fWeaveY[p] - i * h);
            pCard->setTag(TAG_WEAVE_BASE + 100 * wChair + 10 * k + i);
            m_pPanelCard->addChild(pCard, 20 + i);
        }
    }
}

void PengHuZiView::upDataOperateTip(WORD wChair, BYTE cbKind, bool bFlag) {
    const int s = setSum(wChair);
    const char* pszTip = nullptr;
    switch (cbKind) {
        case WEAVE_TI:
            pszTip = "Tip_tiLong";
            break;
        case WEAVE_PAO:
            pszTip = "Tip_pao";
            break;
        case WEAVE_WEI:
            // bFlag: the card lies among the discards.
            if (m_bOpening)
                pszTip = s == 4 ? "Tip_kanSiQin" : (s == 3 ? "Tip_kanSanDa" : "Tip_kan");
            else
                pszTip =
                    s == 4 ? "Tip_saoSiQin" : (s == 3 ? "Tip_saoSanDa" : (bFlag ? "Tip_guoSao" : "Tip_sao"));
            break;
        case WEAVE_CHI:
        case WEAVE_CHI2:
            // bFlag: the chi has bi rows.
            pszTip = bFlag ? "Tip_bi" : "Tip_chi";
            break;
        case WEAVE_PENG:
            pszTip = s == 4 ? "Tip_pengSiQin" : (s == 3 ? "Tip_pengSanDa" : "Tip_peng");
            break;
        default:
            return;
    }
    engine::Sprite* pTip = engine::Sprite::create(std::string("324/GameTip/") + pszTip + ".png");
    if (pTip == nullptr) return;
    const int p = getViewPos(wChair);
    pTip->setName("Sprite_OperateTip");
    pTip->setPosition(m_Anchors.fTipX[p], m_Anchors.fTipY[p]);
    pTip->setOpacity(0);
    pTip->setScale(5.0f);
    pTip->runAction(engine::Sequence::create(
        engine::Spawn::create(engine::FadeIn::create(0.2f),
                              engine::EaseBackIn::create(engine::ScaleTo::create(0.35f, 1.0f))),
        engine::DelayTime::create(0.8f), engine::FadeOut::create(0.2f), engine::RemoveSelf::create()));
    m_pPanelCard->addChild(pTip, 100);
}

void PengHuZiView::playOperateVoice(WORD wChair, BYTE cbKind, bool bFlag) {
    const int s = setSum(wChair);
    switch (cbKind) {
        case WEAVE_TI:
            if (!m_bOpening) onPlayerSoundEffect(EFFECT_PengHZ_TILONG, wChair, 0.15f);
            break;
        case WEAVE_PAO:
            if (!m_bOpening) onPlayerSoundEffect(EFFECT_PengHZ_PAO, wChair, 0.15f);
            break;
        case WEAVE_WEI:
            if (m_bOpening) break;
            if (s == 4)
                onPlayerSoundEffect(EFFECT_PengHZ_SAOSIQING, wChair, 0.3f);
            else if (s == 3)
                onPlayerSoundEffect(EFFECT_PengHZ_SAOSANDA, wChair, 0.15f);
            else
                onPlayerSoundEffect(EFFECT_PengHZ_SAO, wChair);
            break;
        case WEAVE_PENG:
            if (s == 4)
                onPlayerSoundEffect(EFFECT_PengHZ_PENGSIQING, wChair, 0.15f);
            else if (s == 3)
                onPlayerSoundEffect(EFFECT_PengHZ_PENGSANDA, wChair, 0.15f);
            else
                onPlayerSoundEffect(EFFECT_PengHZ_PENG, wChair);
            break;
        case WEAVE_CHI:
        case WEAVE_CHI2:
            onPlayerSoundEffect(bFlag ? EFFECT_PengHZ_CHILUO : EFFECT_PengHZ_CHI, wChair);
            break;
        default:
            break;
    }
}

void PengHuZiView::afterOperate(WORD wChair, BYTE cbKind, BYTE cbCard, bool bClearPending) {
    hideOperate();
    closeChiSelect();
    if (bClearPending) {
        m_wPendingUser = INVALID_CHAIR;
        m_cbPendingCard = 0;
    }
    if ((cbKind == WEAVE_TI || cbKind == WEAVE_WEI) && wChair != GetMyChairID())
        m_pPanelCard->removeChildByTag(TAG_SHOW_CARD);
    countSets();
    upDataOperateCard();
    (void)cbCard;
}

void PengHuZiView::checkWuFuOffer() {
    const WORD wMe = GetMyChairID();
    if (wMe >= GAME_PLAYER) return;
    if (m_cbWeiCount[wMe] + m_cbPengCount[wMe] != 4 || m_cbTiCount[wMe] != 0 || m_cbPaoCount[wMe] != 0)
        return;
    BYTE cbPairs[MAX_INDEX] = {};
    if (m_GameLogic.GetAcitonQiDuiCard(m_cbCardIndex, cbPairs) == 0) return;
    showWuFu();
}

bool PengHuZiView::onUSER_TI_CARD(const BYTE* pData, DWORD dwSize) {
    if (dwSize != sizeof(CMD_S_UserTiCard) || pData == nullptr) return false;
    const auto ti = ReadRecord<CMD_S_UserTiCard>(pData);
    if (ti.wActionUser >= GAME_PLAYER || !IsValidCard(ti.cbActionCard)) return true;
    const BYTE c = ti.cbActionCard;
    onOperateWeave(ti.wActionUser, tagWeaveItem{WEAVE_TI, 4, c, {c, c, c, c}});
    if (ti.wActionUser == GetMyChairID()) removeHandCards(c, 4);
    afterOperate(ti.wActionUser, WEAVE_TI, c, true);
    upDataOperateTip(ti.wActionUser, WEAVE_TI, false);
    playOperateVoice(ti.wActionUser, WEAVE_TI, false);
    return true;
}

bool PengHuZiView::onUSER_PAO_CARD(const BYTE* pData, DWORD dwSize) {
    if (dwSize != sizeof(CMD_S_UserPaoCard) || pData == nullptr) return false;
    const auto pao = ReadRecord<CMD_S_UserPaoCard>(pData);
    if (pao.wActionUser >= GAME_PLAYER || !IsValidCard(pao.cbActionCard)) return true;
    const BYTE c = pao.cbActionCard;
    onOperateWeave(pao.wActionUser, tagWeaveItem{WEAVE_PAO, 4, c, {c, c, c, c}});
    if (pao.wActionUser == GetMyChairID()) removeHandCards(c, 4);
    afterOperate(pao.wActionUser, WEAVE_PAO, c, true);
    upDataOperateTip(pao.wActionUser, WEAVE_PAO, false);
    playOperateVoice(pao.wActionUser, WEAVE_PAO, false);
    return true;
}

bool PengHuZiView::onUSER_WEI_CARD(const BYTE* pData, DWORD dwSize) {
    if (dwSize != sizeof(CMD_S_UserWeiCard) || pData == nullptr) return false;
    const auto wei = ReadRecord<CMD_S_UserWeiCard>(pData);
    if (wei.wActionUser >= GAME_PLAYER || !IsValidCard(wei.cbActionCard)) return true;
    const BYTE c = wei.cbActionCard;
    const bool bDiscarded = m_cbDiscardTally[PengHuZiLogic::SwitchToCardIndex(c)] > 0;
    onOperateWeave(wei.wActionUser, tagWeaveItem{WEAVE_WEI, 3, c, {c, c, c, 0}});
    if (wei.wActionUser == GetMyChairID()) removeHandCards(c, 3);
    afterOperate(wei.wActionUser, WEAVE_WEI, c, true);
    upDataOperateTip(wei.wActionUser, WEAVE_WEI, bDiscarded);
    playOperateVoice(wei.wActionUser, WEAVE_WEI, bDiscarded);
    if (wei.wActionUser == GetMyChairID()) checkWuFuOffer();
    return true;
}

bool PengHuZiView::onUSER_PENG_CARD(const BYTE* pData, DWORD dwSize) {
    if (dwSize != sizeof(CMD_S_UserPengCard) || pData == nullptr) return false;
    const auto peng = ReadRecord<CMD_S_UserPengCard>(pData);
    if (peng.wActionUser >= GAME_PLAYER || !IsValidCard(peng.cbActionCard)) return true;
    const BYTE c = peng.cbActionCard;
    // From the table (0xFFFF) the card on show joins the weave; otherwise two cards and the card stays.
    const bool bFromTable = peng.wSource == PENG_SOURCE_TABLE;
    onOperateWeave(peng.wActionUser,
                   tagWeaveItem{WEAVE_PENG, static_cast<BYTE>(bFromTable ? 3 : 2), c, {c, c, c, 0}});
    if (peng.wActionUser == GetMyChairID()) removeHandCards(c, 2);
    afterOperate(peng.wActionUser, WEAVE_PENG, c, bFromTable);
    if (bFromTable) m_pPanelCard->removeChildByTag(TAG_SHOW_CARD);
    upDataOperateTip(peng.wActionUser, WEAVE_PENG, false);
    playOperateVoice(peng.wActionUser, WEAVE_PENG, false);
    if (peng.wActionUser == GetMyChairID()) checkWuFuOffer();
    return true;
}

bool PengHuZiView::onUSER_CHI_CARD(const BYTE* pData, DWORD dwSize) {
    if (dwSize != sizeof(CMD_S_UserChiCard) || pData == nullptr) return false;
    const auto chi = ReadRecord<CMD_S_UserChiCard>(pData);
    if (chi.wActionUser >= GAME_PLAYER || !IsValidCard(chi.cbActionCard)) return true;
    const BYTE cbRows = std::clamp<BYTE>(chi.cbResultCount, 1, MAX_CHI_ROW);
    const bool bOwn = chi.wActionUser == GetMyChairID();
    bool bSkippedChiCard = false;
    for (BYTE r = 0; r < cbRows; ++r) {
        const tagWeaveItem weave{WEAVE_CHI,
                                 3,
                                 chi.cbActionCard,
                                 {chi.cbCardData[r][0], chi.cbCardData[r][1], chi.cbCardData[r][2], 0}};
        onOperateWeave(chi.wActionUser, weave);
        if (!bOwn) continue;
        // The chi'd card itself came from the table, every other card of the rows from the hand.
        for (BYTE i = 0; i < 3; ++i) {
            const BYTE cbCard = chi.cbCardData[r][i];
            if (cbCard == chi.cbActionCard && !bSkippedChiCard) {
                bSkippedChiCard = true;
                continue;
            }
            removeHandCards(cbCard, 1);
        }
    }
    afterOperate(chi.wActionUser, WEAVE_CHI, chi.cbActionCard, true);
    upDataOperateTip(chi.wActionUser, WEAVE_CHI, cbRows > 1);
    playOperateVoice(chi.wActionUser, WEAVE_CHI, cbRows > 1);
    return true;
}

// ---------------------------------------------------------------- chi selection

void PengHuZiView::openChiSelect() {
    if (m_pChiSelect == nullptr) return;
    for (int i = 0; i < 3; ++i) {
        if (m_pChiHolder[i] != nullptr) m_pChiHolder[i]->removeAllChildren();
        SetVisible(m_pChiLevel[i], i == 0);
        m_cbChiKind[i] = 0;
        m_cbChiCount[i] = 0;
    }
    std::memset(m_ChiInfo, 0, sizeof(m_ChiInfo));
    for (BYTE i = 0; i < MAX_INDEX; ++i)
        m_cbChiIndex[0][i] = m_cbCardIndex[i] <= 4 ? m_cbCardIndex[i] : 0;
    m_cbChiCount[0] = m_GameLogic.GetActionChiCard(m_cbChiIndex[0], m_cbOperateCard, m_ChiInfo[0]);
    fillChiLevel(0);
    m_pChiSelect->setVisible(true);
}

void PengHuZiView::closeChiSelect() {
    SetVisible(m_pChiSelect, false);
}

void PengHuZiView::fillChiLevel(int nLevel) {
    engine::Node* pHolder = m_pChiHolder[nLevel];
    if (pHolder == nullptr) return;
    pHolder->removeAllChildren();
    const int nOptions = m_cbChiCount[nLevel];
    const float fHolderCentre = pHolder->getContentSize().width / 2;
    const float fHolderMiddle = pHolder->getContentSize().height / 2;
    int nShown = 0;
    for (int n = 0; n < nOptions; ++n)
        nShown += m_ChiInfo[nLevel][n].cbChiKind != 0 ? 1 : 0;
    int nPlace = 0;
    for (int n = 0; n < nOptions; ++n) {
        const tagChiCardInfo& info = m_ChiInfo[nLevel][n];
        if (info.cbChiKind == 0) continue;
        engine::ui::Button* pOption = engine::ui::Button::create("315/card_sel.png");
        const engine::Size size = pOption->getContentSize();
        const float fStep = size.width * 10.0f / 9.0f;
        pOption->setTag(n * 100 + info.cbChiKind);
        pOption->setPosition(fHolderCentre + (nPlace++ - (nShown - 1) / 2.0f) * fStep, fHolderMiddle);
        for (int i = 0; i < 3; ++i) {
            engine::Sprite* pCard = createCard_Out(info.cbRows[0][i]);
            if (pCard == nullptr) continue;
            pCard->setPosition(size.width / 2, size.height / 2 + (1 - i) * m_sizeOut.height);
            pOption->addChild(pCard);
        }
        pOption->addTouchEventListener([this, nLevel, n](engine::Ref*, TouchType type) {
            if (IsEnd(type) && !m_bDealing) onChiChosen(nLevel, n);
        });
        pHolder->addChild(pOption);
    }
}

void PengHuZiView::onChiChosen(int nLevel, int nOption) {
    if (nLevel < 0 || nLevel > 2 || nOption >= m_cbChiCount[nLevel]) return;
    const tagChiCardInfo& info = m_ChiInfo[nLevel][nOption];
    m_cbChiKind[nLevel] = info.cbChiKind;
    for (int i = nLevel + 1; i < 3; ++i)
        m_cbChiKind[i] = 0;
    if (nLevel < 2) {
        // The next level's table is this one without the chosen row. The operation card is one card of
        // the row; copies of it still held beyond what the row took need a bi row of their own.
        const BYTE cbCard = m_cbOperateCard;
        BYTE* pNext = m_cbChiIndex[nLevel + 1];
        std::memcpy(pNext, m_cbChiIndex[nLevel], MAX_INDEX);
        int nInRow = 0;
        for (int i = 0; i < 3; ++i) {
            const BYTE cbRowCard = info.cbRows[0][i];
            if (!IsValidCard(cbRowCard)) continue;
            if (cbRowCard == cbCard) ++nInRow;
            BYTE& cbCount = pNext[PengHuZiLogic::SwitchToCardIndex(cbRowCard)];
            if (cbCount > 0) --cbCount;
        }
        const int nHeld =
            IsValidCard(cbCard) ? m_cbChiIndex[nLevel][PengHuZiLogic::SwitchToCardIndex(cbCard)] : 0;
        if (nHeld > nInRow - 1) {
            m_cbChiCount[nLevel + 1] =
                m_GameLogic.GetActionChiCard(m_cbChiIndex[nLevel + 1], cbCard, m_ChiInfo[nLevel + 1]);
            SetVisible(m_pChiLevel[nLevel + 1], true);
            fillChiLevel(nLevel + 1);
            return;
        }
    }
    sendOperate(m_cbChiKind[0], m_cbChiKind[1], m_cbChiKind[2], ACK_CHI);
    closeChiSelect();
}

void PengHuZiView::onBtnEventChiSelectClose() {
    std::memset(m_ChiInfo, 0, sizeof(m_ChiInfo));
    std::memset(m_cbChiCount, 0, sizeof(m_cbChiCount));
    for (engine::Node* pHolder : m_pChiHolder) {
        if (pHolder != nullptr) pHolder->removeAllChildren();
    }
    closeChiSelect();
}

// ---------------------------------------------------------------- seats, room and the rest

bool PengHuZiView::onUSER_INFO(const BYTE* pData, DWORD dwSize) {
    if (pData == nullptr || dwSize == 0 || dwSize % sizeof(tagRoomLeaveData) != 0 ||
        dwSize / sizeof(tagRoomLeaveData) > GAME_PLAYER)
        return false;
    const int nRecords = static_cast<int>(dwSize / sizeof(tagRoomLeaveData));
    DWORD dwMeUserID = 0;
    if (m_pEngine != nullptr && m_pEngine->GetClientKernel() != nullptr) {
        WithMeUser(m_pEngine->GetClientKernel(), [&](IClientUserItem* pMe) {
            if (pMe != nullptr) dwMeUserID = pMe->GetUserID();
        });
    }
    for (int i = 0; i < nRecords; ++i) {
        m_RoomLeaveData[i] = ReadRecord<tagRoomLeaveData>(pData + i * sizeof(tagRoomLeaveData));
        if (m_RoomLeaveData[i].cbOccupied != 0 && dwMeUserID != 0 &&
            m_RoomLeaveData[i].dwUserID == dwMeUserID)
            m_wMeChairFromInfo = static_cast<WORD>(i);
    }
    for (int i = 0; i < nRecords; ++i) {
        const tagRoomLeaveData& player = m_RoomLeaveData[i];
        const int p = getViewPos(static_cast<WORD>(i));
        if (m_pSeat[p] == nullptr) continue;
        m_pSeat[p]->setVisible(player.cbOccupied != 0);
        if (player.cbOccupied == 0) continue;
        const std::string strName = NickNameOf(player);
        SetText(seatChild(p, "Text_name"), strName);
        SetVisible(seatChild(p, "Sprite_zb"), player.cbReady != 0);
        if (!CustomFaceManage::getInstance()->isCustomFaceExist(player.dwUserID))
            CustomFaceManage::getInstance()->loadUserCustomFace(player.dwUserID, FaceUrlOf(player));
        setFace(seatChild(p, "Sprite_herd"), player, kSeatFaceSize);
        if (m_pPanelEnd != nullptr) {
            if (engine::Node* pRow = m_pPanelEnd->findDescendantByName("Panel_end_" + std::to_string(p))) {
                SetText(pRow->getChildByName("Text_Name"), strName);
                setFace(pRow->getChildByName("Sprite_end_herd"), player, 150.0f);
            }
        }
        if (m_pPanelTotal != nullptr) {
            if (engine::Node* pSeat = m_pPanelTotal->findDescendantByName("Panel_" + std::to_string(p))) {
                SetText(pSeat->findDescendantByName("Text_Name"), strName);
                setFace(pSeat->findDescendantByName("Sprite_end_herd"), player, 150.0f);
            }
        }
    }
    return true;
}

void PengHuZiView::onFaceUpdated(engine::Ref* pObject) {
    engine::RefPtr<CUINotificationBuffer> buffer = CUINotificationBuffer::adopt(pObject);
    if (!buffer || buffer->getType() != CUSTOM_FACE_UPDATA_VIEW_TYPE) return;
    const auto dwUserID = static_cast<DWORD>(buffer->getValue());
    for (WORD c = 0; c < GAME_PLAYER; ++c) {
        const tagRoomLeaveData& player = m_RoomLeaveData[c];
        if (player.cbOccupied == 0 || player.dwUserID != dwUserID) continue;
        const int p = getViewPos(c);
        setFace(seatChild(p, "Sprite_herd"), player, kSeatFaceSize);
        if (engine::Node* pRow =
                m_pPanelEnd ? m_pPanelEnd->findDescendantByName("Panel_end_" + std::to_string(p)) : nullptr)
            setFace(pRow->getChildByName("Sprite_end_herd"), player, 150.0f);
        if (engine::Node* pSeat =
                m_pPanelTotal ? m_pPanelTotal->findDescendantByName("Panel_" + std::to_string(p)) : nullptr)
            setFace(pSeat->findDescendantByName("Sprite_end_herd"), player, 150.0f);
    }
    if (m_pUserInfoLayer != nullptr) m_pUserInfoLayer->onFaceUpdated(dwUserID);
}

void PengHuZiView::btnHeadBack(int nViewPos) {
    const WORD wChair = getChairPos(nViewPos);
    if (wChair >= GAME_PLAYER || m_RoomLeaveData[wChair].cbOccupied == 0) return;
    const tagRoomLeaveData& player = m_RoomLeaveData[wChair];
    if (m_pUserInfoLayer == nullptr) {
        m_pUserInfoLayer = CUserInfoLayer::create();
        if (m_pUserInfoLayer == nullptr) return;
        addChild(m_pUserInfoLayer, kDetailZ);
    }
    TCHAR szFaceUrl[kFaceUnits + 1] = {};
    std::memcpy(szFaceUrl, reinterpret_cast<const BYTE*>(&player) + offsetof(tagRoomLeaveData, szFaceUrl),
                kFaceUnits * sizeof(TCHAR));
    m_pUserInfoLayer->setUserInfoDetail(player.dwUserID, player.cbGender, player.dwGameID, szFaceUrl,
                                        NickNameOf(player), player.dwClientAddr);
    m_pUserInfoLayer->setVisible(true);
}

bool PengHuZiView::onDISSOLVE_RESULT(const BYTE* pData, DWORD dwSize) {
    if (dwSize != sizeof(CMD_S_DissolveResult) || pData == nullptr) return false;
    const auto result = ReadRecord<CMD_S_DissolveResult>(pData);
    if (result.cbDissolved == 0) {
        updateDissolve(result.cbInProgress, result.cbState, result.nSecondsLeft);
        return true;
    }
    if (m_pDissolveLayer != nullptr) m_pDissolveLayer->hideGameDissolveLayer();
    if (m_nRoomNumber != 0) {
        if (CGameLobby* pLobby = CGameLobby::m_pGameLobby.load()) pLobby->setGameRoomDissolve(1);
    }
    if (m_pRoot->getChildByName("Text_DissolveWord") != nullptr) return true;
    const engine::Size size = engine::Director::getInstance()->getWinSize();
    engine::ui::Text* pWord = engine::ui::Text::create(TableText("DissolveWord"), "", 48);
    pWord->setName("Text_DissolveWord");
    pWord->setPosition(size.width / 2, size.height * 0.6f);
    m_pRoot->addChild(pWord, 500);
    pWord->runAction(engine::Sequence::create(engine::MoveBy::create(3.0f, Vec2(0, 100)),
                                              engine::CallFunc::create([this] {
                                                  // A room whose final settlement arrived is left from that
                                                  // panel.
                                                  if (m_bTotalScore) return;
                                                  if (CGameLobby* pLobby = CGameLobby::m_pGameLobby.load())
                                                      pLobby->setRoomServerID(ROOM_SERVER_NONE);
                                                  closeGame();
                                              }),
                                              engine::RemoveSelf::create()));
    return true;
}

bool PengHuZiView::OnSubUserChat(const BYTE* pData, DWORD dwSize) {
    if (dwSize != sizeof(CMD_UserChat) || pData == nullptr) return false;
    const auto chat = ReadRecord<CMD_UserChat>(pData);
    if (chat.wChairID >= GAME_PLAYER || m_pChatLayer == nullptr) return true;
    const int p = getViewPos(chat.wChairID);
    engine::Node* pSeat = m_pSeat[p];
    if (pSeat == nullptr) return true;
    const Vec2 seatAt = pSeat->getParent() != nullptr
                            ? pSeat->getParent()->convertToWorldSpace(pSeat->getPosition())
                            : pSeat->getPosition();
    m_pChatLayer->PlayChat(pData, dwSize, this, seatAt, p);
    return true;
}

bool PengHuZiView::OnReviceVoice(const BYTE* pData, DWORD dwSize) {
    return m_pTableVoice == nullptr || m_pTableVoice->OnReviceVoice(pData, dwSize);
}

void PengHuZiView::onBtnEventSet() {
    if (m_pSetLayer != nullptr) m_pSetLayer->showSetLayer();
}

void PengHuZiView::onBtnEventApplyDissolve() {
    CMD_C_RoomDissolve dissolve{DISSOLVE_APPLY, GetMyChairID()};
    send(C_ROOM_DISSOLVE, &dissolve, sizeof(dissolve));
    if (m_pSetLayer != nullptr) m_pSetLayer->hideSetLayer();
}

void PengHuZiView::onBtnEventChat() {
    if (m_pChatLayer != nullptr) m_pChatLayer->updateChatLayer();
}

void PengHuZiView::onBtnEventRecord(int nTouchType) {
    if (m_pTableVoice != nullptr)
        m_pTableVoice->onBtnEventRecord(static_cast<TouchType>(nTouchType), GetMyChairID() < GAME_PLAYER);
}

void PengHuZiView::onSoundNotify(const std::string& strFileName) {
    if (m_pTableVoice != nullptr) m_pTableVoice->onSoundNotify(strFileName);
}

void PengHuZiView::SetGameEngine(PengHuZiEngine* pEngine) {
    m_pEngine = pEngine;
}

void PengHuZiView::onBtnEventInvite() {
    const std::string strFormat = TableText("ShareText_PengHZ");
    char szText[512];
    std::snprintf(szText, sizeof(szText), strFormat.c_str(), m_nRoundCount, m_nRoomNumber);
    CQJGameSDK::wxshare(0, szText);
}

// ---------------------------------------------------------------- plumbing

void PengHuZiView::onPlayerSoundEffect(int nEffect, WORD wChair, float fDelay) {
    const int nFolder = genderFolderOf(wChair);
    auto play = [this, nEffect, nFolder] {
        tableview::AppendLatest(
            m_PlayedEffects, PlayedEffect{nEffect, nFolder, engine::Director::getInstance()->getTotalTime()});
        Sound::getInstance()->playEffect(static_cast<EFFECT_PengHZ>(nEffect), nFolder);
    };
    if (fDelay <= 0) {
        play();
        return;
    }
    runAction(engine::Sequence::create(engine::DelayTime::create(fDelay), engine::CallFunc::create(play)));
}

void PengHuZiView::send(WORD wSubCmdID, const void* pData, WORD wSize) {
    if (m_pEngine != nullptr) m_pEngine->SendData(wSubCmdID, pData, wSize);
}

void PengHuZiView::sendReady() {
    if (m_pEngine != nullptr) m_pEngine->SendUserReady();
    // The own seat is always at view position 0; the others' marks come with the seat records.
    SetVisible(seatChild(0, "Sprite_zb"), true);
}

void PengHuZiView::closeGame() {
    if (m_bClosing) return;
    m_bClosing = true;
    // From now on the next room's view takes the records, even while this one is still shown.
    CUINotificationCenter::getInstance()->removeAllObservers(this);
    engine::RefPtr<PengHuZiView> keep(this);
    if (m_pEngine != nullptr) m_pEngine->CloseGameView();
}

}  // namespace NS_PengHuZi

namespace NS_PengHuZi {

WORD PengHuZiView::GetChatChair() {
    IClientKernel* pKernel = m_pEngine != nullptr ? m_pEngine->GetClientKernel() : nullptr;
    return pKernel != nullptr ? pKernel->GetMeChairID() : INVALID_CHAIR;
}

void PengHuZiView::SendChat(WORD wSubCmdID, const void* pData, WORD wDataSize) { send(wSubCmdID, pData, wDataSize); }

bool PengHuZiView::GetChatterGender(WORD wChairID, BYTE& cbGender) {
    bool bSeated = false;
    WithTableUser(m_pEngine != nullptr ? m_pEngine->GetClientKernel() : nullptr, wChairID, [&](IClientUserItem* pUser) {
        bSeated = pUser != nullptr;
        if (bSeated) cbGender = pUser->GetGender();
    });
    return bSeated;
}

std::string PengHuZiView::GetChatText(const std::string& strKey) { return tableview::TableText(strKey); }

}  // namespace NS_PengHuZi
