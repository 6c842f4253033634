// The PaoHuZi table: start-up, record decoding, the own hand, weaves, discards, the card on show, the
// operation panel and the chi selection. The round-end and final panels live in PaoHuZViewEnd.cpp.
#include "games/paohuzi/PaoHuZView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "engine/Director.h"
#include "engine/actions/Action.h"
#include "engine/services/FileUtils.h"
#include "engine/sprite/Sprite.h"
#include "engine/sprite/SpriteFrameCache.h"
#include "engine/ui/Layout.h"
#include "engine/ui/LayoutLoader.h"
#include "engine/ui/Widgets.h"
#include "games/paohuzi/DissolveLayer_phz.h"
#include "games/paohuzi/PaoHuZEngine.h"
#include "games/paohuzi/PaoHuZSound.h"
#include "games/paohuzi/PaoHuZText.h"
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

namespace NS_PaoHuZ {

namespace {

using engine::Vec2;
using engine::ui::Widget;
using TouchType = engine::ui::Widget::TouchEventType;

constexpr const char* kLayoutPath = "315/PaoHuZ.csb";
constexpr const char* kFaceAtlas = "face/face.plist";
constexpr const char* kDefaultFace = "face/face_1.png";
constexpr const char* kFaceFolder = CustomFaceManage::FACE_FOLDER;
constexpr int kDragZ = 999;
constexpr int kDissolveZ = 200;
constexpr int kSetZ = 210;
constexpr int kDetailZ = 220;
constexpr int kMaxWallPictures = 21;
constexpr float kSeatFaceSize = 110.0f;
constexpr float kResultFaceSize = 150.0f;
constexpr float kChiOptionScale = 1.15f;
// The own card on show lies across the gap between the hand's third row (top at 518) and the own
// weaves (down to 608), a little smaller than the others' so that it covers neither.
constexpr float kOwnShowY = 562.0f;
constexpr float kOwnShowScale = 0.75f;

// Reads a packed record after its size was checked.
template <class T>
T Read(const BYTE* pData) {
    T record;
    std::memcpy(&record, pData, sizeof(T));
    return record;
}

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

void SetText(engine::ui::Text* pText, const std::string& strText) {
    if (pText != nullptr) pText->setString(strText);
}

void SetVisible(engine::Node* pNode, bool bVisible) {
    if (pNode != nullptr) pNode->setVisible(bVisible);
}

bool IsEnd(TouchType type) { return type == TouchType::ENDED; }

}  // namespace

// ---------------------------------------------------------------- creation

PaoHuZView::PaoHuZView(PaoHuZEngine* pEngine) : m_pEngine(pEngine) {}

PaoHuZView* PaoHuZView::create(PaoHuZEngine* pEngine) { return autoreleaseCreated(new PaoHuZView(pEngine)); }

PaoHuZView::~PaoHuZView() { CUINotificationCenter::getInstance()->removeAllObservers(this); }

bool PaoHuZView::init() {
    if (!Layer::init()) return false;
    engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile(kFaceAtlas);
    m_pRoot = engine::LayoutLoader::createNode(kLayoutPath);
    if (m_pRoot == nullptr) return false;
    addChild(m_pRoot);
    onInitData();
    onInitDraw();
    onReData();
    CUINotificationCenter* pCenter = CUINotificationCenter::getInstance();
    pCenter->addObserver(this, uinotification_selector(PaoHuZView::OnEventSceneMessage), PHZ_SCENE_CHANNEL);
    pCenter->addObserver(this, uinotification_selector(PaoHuZView::OnEventGameMessage), PHZ_GAME_CHANNEL);
    pCenter->addObserver(this, uinotification_selector(PaoHuZView::onFaceReady), CUSTOM_FACE_UPDATA_VIEW);
    return true;
}

void PaoHuZView::onInitData() {
    m_Anchors = PaoHuZAnchors{{1881.6f, 1824.0f, 96.0f},  {64.8f, 637.2f, 418.5f},  {760.9f, 1651.2f, 96.0f},
                              {817.9f, 831.6f, 648.0f}, {960.0f, 1344.0f, 569.5f}, {kOwnShowY, 668.4f, 668.4f}};
    engine::RefPtr<engine::Sprite> my(createCard_My(0x01));
    engine::RefPtr<engine::Sprite> out(createCard_Out(0x01));
    m_sizeMy = my ? my->getContentSize() : engine::Size(104, 300);
    m_fHandScale = m_sizeMy.height > 0 ? HAND_CARD_HEIGHT / m_sizeMy.height : 1.0f;
    m_sizeMy = engine::Size(m_sizeMy.width * m_fHandScale, m_sizeMy.height * m_fHandScale);
    m_sizeOut = out ? out->getContentSize() : engine::Size(56, 60);
}

Widget* PaoHuZView::widget(const std::string& strName) const {
    return engine::ui::Helper::seekWidgetByName(m_pRoot, strName);
}

void PaoHuZView::setEnabledLook(Widget* pWidget, bool bEnabled) {
    if (pWidget == nullptr) return;
    pWidget->setEnabled(bEnabled);
    pWidget->setBright(bEnabled);
}

void PaoHuZView::onInitDraw() {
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
    m_pTextTime = dynamic_cast<engine::ui::Text*>(widget("Text_Time"));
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
        m_pChiLevel[i] = m_pChiSelect ? engine::ui::Helper::seekWidgetByName(m_pChiSelect, kLevels[i]) : nullptr;
        m_pChiHolder[i] = m_pChiLevel[i] ? m_pChiLevel[i]->getChildByName("Panel_card") : nullptr;
    }
    m_pCardAction = m_pRoot->findDescendantByName("Sprite_CardAction");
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
    if (m_pChiLevel[0] != nullptr)
        wire(engine::ui::Helper::seekWidgetByName(m_pChiLevel[0], "Button_close"),
             onEnd([this] { onBtnEventChiSelectClose(); }));
    wire(widget("Button_set"), onEnd([this] { onBtnEventSet(); }));
    wire(widget("Button_back"), onEnd([this] { onBtnEventSet(); }));
    wire(widget("Button_chat"), onEnd([this] { onBtnEventChat(); }));
    wire(widget("Button_record"),
         [this](engine::Ref*, TouchType type) { onBtnEventRecord(static_cast<int>(type)); });
    wire(m_pButtonInvite, onEnd([this] { onBtnEventInvite(); }));
    // The settings panel; at the table its action button applies for dissolving the room.
    m_pSetLayer = CSetLayer::create();
    if (m_pSetLayer != nullptr) {
        m_pSetLayer->setClickEventListener([this] { onBtnEventApplyDissolve(); });
        addChild(m_pSetLayer, kSetZ);
    }
    for (int i = 0; i < GAME_PLAYER; ++i) {
        m_pSeat[i] = widget("Button_herd_" + std::to_string(i));
        wire(m_pSeat[i], onEnd([this, i] { btnHeadBack(i); }));
        setSeatFace(i, tagRoomLeaveData{});
    }
    SetVisible(m_pOperateBg, false);
    SetVisible(m_pChiSelect, false);

    // The clock: the colon blinks with the seconds.
    updateClock();
    schedule([this](float) { updateClock(); }, 1.0f, "PhzClock");

    m_pDissolveLayer = CDissolveLayer_phz::create([this](BYTE cbAction) {
        CMD_C_RoomDissolve dissolve{cbAction, GetMyChairID()};
        send(C_ROOM_DISSOLVE, &dissolve, sizeof(dissolve));
    }, [this] { return GetMyChairID(); });
    if (m_pDissolveLayer != nullptr) addChild(m_pDissolveLayer, kDissolveZ);

    // Quick chat and voice messages above the table; the table's music.
    m_pChatLayer = CChatLayer::create(this);
    if (m_pChatLayer != nullptr) addChild(m_pChatLayer, CChatLayer::VIEW_Z_ORDER);
    m_pTableVoice = std::make_unique<CTableVoice>(this, [this](DWORD dwUserID) -> engine::Node* {
        // The chair of the user: by the kernel's user items, else by the table's seat records.
        IClientKernel* pKernel = m_pEngine != nullptr ? m_pEngine->GetClientKernel() : nullptr;
        for (WORD wChair = 0; wChair < GAME_PLAYER; ++wChair) {
            bool bSeated = false;
            WithTableUser(pKernel, wChair, [&](IClientUserItem* pUser) {
                bSeated = pUser != nullptr ? pUser->GetUserID() == dwUserID
                                           : m_RoomLeaveData[wChair].cbOccupied != 0 &&
                                                 m_RoomLeaveData[wChair].dwUserID == dwUserID;
            });
            const int nViewPos = getViewPos(wChair);
            if (bSeated && nViewPos >= 0 && nViewPos < GAME_PLAYER) return m_pSeat[nViewPos];
        }
        return nullptr;
    });
    Sound::getInstance()->playBgMusic(MUSIC_TYPE_BGM1);

    startThrowHint();
    initEndPanels();
}

void PaoHuZView::updateClock() {
    if (m_pTextTime == nullptr) return;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char szText[32];
    std::snprintf(szText, sizeof(szText), (local.tm_sec % 2 == 0) ? "%d/%d %d:%02d" : "%d/%d %d %02d",
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min);
    m_pTextTime->setString(szText);
}

void PaoHuZView::startThrowHint() {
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

void PaoHuZView::onReData() {
    m_bDealing = false;
    unschedule("PhzDeal");
    m_wBankerUser = INVALID_CHAIR;
    m_wCurrentUser = INVALID_CHAIR;
    m_Hand.Clear();
    std::memset(m_cbCardIndex, 0, sizeof(m_cbCardIndex));
    std::memset(m_WeaveItem, 0, sizeof(m_WeaveItem));
    std::memset(m_cbDiscardCard, 0, sizeof(m_cbDiscardCard));
    std::memset(m_cbDiscardCount, 0, sizeof(m_cbDiscardCount));
    std::memset(m_cbDiscardTally, 0, sizeof(m_cbDiscardTally));
    std::memset(m_cbTiPaoCount, 0, sizeof(m_cbTiPaoCount));
    std::memset(m_cbChiIndex, 0, sizeof(m_cbChiIndex));
    std::memset(m_ChiInfo, 0, sizeof(m_ChiInfo));
    std::memset(m_cbChiCount, 0, sizeof(m_cbChiCount));
    std::memset(m_cbChiKind, 0, sizeof(m_cbChiKind));
    m_wPendingUser = INVALID_CHAIR;
    m_cbPendingCard = 0;
    m_cbOperateCard = 0;
    m_cbLeftCardCount = 0;
    m_bOutCard = false;
    m_DealOrder.clear();
    m_nDealShown = 0;
    for (int i = 0; i < GAME_PLAYER; ++i) {
        if (m_pSeat[i] == nullptr) continue;
        SetVisible(m_pSeat[i]->getChildByName("Sprite_zhuang"), false);
        SetText(dynamic_cast<engine::ui::Text*>(m_pSeat[i]->getChildByName("Text_huxi")), "0");
    }
    hideEndMarks();
    m_bTotalScore = false;
}

void PaoHuZView::onReDraw() {
    onReData();
    refreshWall();
    if (m_pPanelCard != nullptr) m_pPanelCard->removeAllChildren();
    if (m_pPanelEnd != nullptr) {
        for (const char* pszHolder : {"Panel_shenYuCard", "Panel_WeaveItem"}) {
            if (engine::Node* pHolder = m_pPanelEnd->findDescendantByName(pszHolder)) pHolder->removeAllChildren();
        }
    }
    SetVisible(m_pPanelEnd, false);
    SetVisible(m_pOperateBg, false);
    SetVisible(m_pCardAction, false);
    closeChiSelect();
}

// ---------------------------------------------------------------- seats and positions

WORD PaoHuZView::GetMyChairID() const {
    if (m_wMeChairFromInfo < GAME_PLAYER) return m_wMeChairFromInfo;
    if (m_pEngine != nullptr && m_pEngine->GetClientKernel() != nullptr) {
        const WORD wChair = m_pEngine->GetClientKernel()->GetMeChairID();
        if (wChair < GAME_PLAYER) return wChair;
    }
    return INVALID_CHAIR;
}

int PaoHuZView::getViewPos(WORD wChairID) const {
    const WORD wMe = GetMyChairID();
    if (wMe >= GAME_PLAYER || wChairID >= GAME_PLAYER) return 0;
    const int d = (wChairID + GAME_PLAYER - wMe) % GAME_PLAYER;
    return d == 0 ? 0 : (d == 1 ? 2 : 1);
}

WORD PaoHuZView::getChairPos(int nViewPos) const {
    const WORD wMe = GetMyChairID();
    if (wMe >= GAME_PLAYER) return INVALID_CHAIR;
    switch (nViewPos) {
        case 0:
            return wMe;
        case 1:
            return static_cast<WORD>((wMe + 2) % GAME_PLAYER);
        case 2:
            return static_cast<WORD>((wMe + 1) % GAME_PLAYER);
        default:
            return INVALID_CHAIR;
    }
}

int PaoHuZView::getCardValueEx(BYTE cbCard) {
    return IsValidCard(cbCard) ? zipai::IndexOfCard(cbCard) + 1 : 0;
}

engine::Sprite* PaoHuZView::createCard_My(BYTE cbCard) {
    return engine::Sprite::create("card/2/" + std::to_string(getCardValueEx(cbCard)) + ".png");
}

engine::Sprite* PaoHuZView::createCard_Out(BYTE cbCard) {
    if (!IsValidCard(cbCard)) return engine::Sprite::create("card/card_N.png");
    return engine::Sprite::create("card/1/" + std::to_string(getCardValueEx(cbCard)) + ".png");
}

engine::Sprite* PaoHuZView::createCard_BigOut(BYTE cbCard) {
    return engine::Sprite::create("card/3/" + std::to_string(getCardValueEx(cbCard)) + ".png");
}

std::string PaoHuZView::faceFileOf(const tagRoomLeaveData& player) const {
    if (player.cbOccupied != 0 && player.dwUserID != 0) {
        const std::string strCached =
            engine::FileUtils::getInstance()->getWritablePath() + kFaceFolder + std::to_string(player.dwUserID) + ".jpg";
        if (engine::FileUtils::getInstance()->isFileExist(strCached)) return strCached;
    }
    return kDefaultFace;
}

void PaoHuZView::setSeatFace(int nViewPos, const tagRoomLeaveData& player) {
    if (m_pSeat[nViewPos] == nullptr) return;
    auto* pFace = dynamic_cast<engine::Sprite*>(m_pSeat[nViewPos]->getChildByName("Sprite_herd"));
    if (pFace == nullptr || !pFace->setTexture(faceFileOf(player))) return;
    const engine::Size size = pFace->getContentSize();
    if (size.width > 0 && size.height > 0) {
        pFace->setScaleX(kSeatFaceSize / size.width);
        pFace->setScaleY(kSeatFaceSize / size.height);
    }
}

void PaoHuZView::refreshSeatFaces(WORD wChair) {
    if (wChair >= GAME_PLAYER) return;
    const tagRoomLeaveData& player = m_RoomLeaveData[wChair];
    const int p = getViewPos(wChair);
    setSeatFace(p, player);
    // The result panels show the same face at 150 x 150.
    const std::string strFile = faceFileOf(player);
    auto fit = [&strFile](engine::Node* pNode) {
        auto* pFace = dynamic_cast<engine::Sprite*>(pNode);
        if (pFace == nullptr || !pFace->setTexture(strFile)) return;
        const engine::Size size = pFace->getContentSize();
        if (size.width > 0 && size.height > 0) {
            pFace->setScaleX(kResultFaceSize / size.width);
            pFace->setScaleY(kResultFaceSize / size.height);
        }
    };
    if (m_pPanelEnd != nullptr) {
        if (Widget* pSeat = engine::ui::Helper::seekWidgetByName(m_pPanelEnd, "Panel_end_" + std::to_string(p)))
            fit(pSeat->getChildByName("Sprite_end_herd"));
    }
    if (m_pPanelTotal != nullptr) {
        if (Widget* pSeat = engine::ui::Helper::seekWidgetByName(m_pPanelTotal, "Panel_" + std::to_string(p)))
            fit(pSeat->getChildByName("Sprite_end_herd"));
    }
}

void PaoHuZView::onFaceReady(engine::Ref* pObject) {
    engine::RefPtr<CUINotificationBuffer> buffer = CUINotificationBuffer::adopt(pObject);
    if (!buffer || buffer->getType() != CUSTOM_FACE_UPDATA_VIEW_TYPE) return;
    for (WORD c = 0; c < GAME_PLAYER; ++c) {
        if (m_RoomLeaveData[c].cbOccupied != 0 && m_RoomLeaveData[c].dwUserID == buffer->getValue()) refreshSeatFaces(c);
    }
    if (m_pUserInfoLayer != nullptr) m_pUserInfoLayer->onFaceUpdated(static_cast<DWORD>(buffer->getValue()));
}

void PaoHuZView::setBankerUser(WORD wBanker) {
    for (int i = 0; i < GAME_PLAYER; ++i) {
        if (m_pSeat[i] != nullptr)
            SetVisible(m_pSeat[i]->getChildByName("Sprite_zhuang"), wBanker < GAME_PLAYER && getViewPos(wBanker) == i);
    }
}

// ---------------------------------------------------------------- notifications

void PaoHuZView::OnEventSceneMessage(engine::Ref* pObject) {
    engine::RefPtr<CUINotificationBuffer> buffer = CUINotificationBuffer::adopt(pObject);
    if (buffer) OnSceneRecord(buffer->getType(), buffer->getData(), buffer->getSize());
}

void PaoHuZView::OnEventGameMessage(engine::Ref* pObject) {
    engine::RefPtr<CUINotificationBuffer> buffer = CUINotificationBuffer::adopt(pObject);
    if (buffer) OnGameRecord(buffer->getType(), buffer->getData(), buffer->getSize());
}

bool PaoHuZView::OnSceneRecord(int nCode, const BYTE* pData, DWORD dwSize) {
    if ((nCode == GS_FREE || nCode == GS_PLAYING) && GetMyChairID() >= GAME_PLAYER) {
        // A table without an own chair cannot be shown; back to the lobby.
        LvLog("qlog: PaoHuZi scene %d without an own chair", nCode);
        closeGame();
        return true;
    }
    switch (nCode) {
        case GS_FREE:
            return onSTATUS_FREE(pData, dwSize);
        case GS_PLAYING:
            return onSTATUS_PLAY(pData, dwSize);
        default:
            return true;  // frame sub 10 and unknown states: nothing to show
    }
}

bool PaoHuZView::OnGameRecord(int nCode, const BYTE* pData, DWORD dwSize) {
    bool bResult = true;
    switch (nCode) {
        case GAME_START: bResult = onGAME_START(pData, dwSize); break;
        case USER_TI_CARD: bResult = onUSER_TI_CARD(pData, dwSize); break;
        case USER_PAO_CARD: bResult = onUSER_PAO_CARD(pData, dwSize); break;
        case USER_WEI_CARD: bResult = onUSER_WEI_CARD(pData, dwSize); break;
        case USER_PENG_CARD: bResult = onUSER_PENG_CARD(pData, dwSize); break;
        case USER_CHI_CARD: bResult = onUSER_CHI_CARD(pData, dwSize); break;
        case OPERATE_NOTIFY: bResult = onOPERATE_NOTIFY(pData, dwSize); break;
        case OUT_CARD_NOTIFY: bResult = onOUT_CARD_NOTIFY(pData, dwSize); break;
        case OUT_CARD: bResult = onOUT_CARD(pData, dwSize); break;
        case SEND_CARD: bResult = onSEND_CARD(pData, dwSize); break;
        case GAME_END: bResult = onGAME_END(pData, dwSize); break;
        case DISSOLVE_RESULT: bResult = onDISSOLVE_RESULT(pData, dwSize); break;
        case TOTAL_SCORE: bResult = onTOTAL_SCORE(pData, dwSize); break;
        case USER_CHAT: bResult = OnSubUserChat(pData, dwSize); break;
        case USER_INFO: bResult = onUSER_INFO(pData, dwSize); break;
        case VOICE_DATA: bResult = OnReviceVoice(pData, dwSize); break;
        default: break;
    }
    if (!bResult) LvLog("qlog: PaoHuZi message %d of %u bytes ignored", nCode, static_cast<unsigned>(dwSize));
    return bResult;
}

// ---------------------------------------------------------------- scene records

bool PaoHuZView::onSTATUS_FREE(const BYTE* pData, DWORD dwSize) {
    if (dwSize != sizeof(CMD_S_StatusFree) || pData == nullptr) return false;
    const auto status = Read<CMD_S_StatusFree>(pData);
    onReDraw();
    m_lBaseScore = status.lBaseScore;
    m_cbRoomOwner = status.cbRoomOwner;
    m_nRoomNumber = status.nRoomNumber;
    m_nRoundCount = status.nRoundCount;
    m_nPlayedCount = status.nPlayedCount;
    m_nRule = status.nRule;
    m_GameLogic.SetRule(status.nRule);
    SetVisible(m_pPanelTotal, false);
    onUpDataRoomInfo();
    sendReady();
    updateDissolve(status.cbDissolveInProgress, status.cbDissolveState, status.nDissolveSecondsLeft);
    return true;
}

bool PaoHuZView::onSTATUS_PLAY(const BYTE* pData, DWORD dwSize) {
    if (dwSize != sizeof(CMD_S_StatusPlay) || pData == nullptr) return false;
    const auto status = Read<CMD_S_StatusPlay>(pData);
    onReDraw();
    SetVisible(m_pPanelTotal, false);
    m_cbRoomOwner = status.cbRoomOwner;
    m_nRoomNumber = status.nRoomNumber;
    m_nRoundCount = status.nRoundCount;
    m_nPlayedCount = status.nPlayedCount + 1;
    m_nRule = status.nRule;
    m_GameLogic.SetRule(status.nRule);
    m_lBaseScore = status.lBaseScore;
    m_wBankerUser = status.wBankerUser < GAME_PLAYER ? status.wBankerUser : INVALID_CHAIR;
    m_wCurrentUser = status.wCurrentUser < GAME_PLAYER ? status.wCurrentUser : INVALID_CHAIR;
    m_cbLeftCardCount = status.cbLeftCardCount;
    setBankerUser(m_wBankerUser);

    // The own hand from its count table (counts above four are no hand).
    for (BYTE i = 0; i < MAX_INDEX; ++i) m_cbCardIndex[i] = status.cbCardIndex[i] <= 4 ? status.cbCardIndex[i] : 0;
    BYTE cbCards[MAX_COUNT] = {};
    const BYTE cbCount = CGameLogic::SwitchToCardData(m_cbCardIndex, cbCards, MAX_COUNT);
    m_Hand.Deal(cbCards, cbCount);
    createMyCard(false);

    // The discards first: a wei shows its face when its card had been discarded before.
    for (WORD wChair = 0; wChair < GAME_PLAYER; ++wChair) {
        for (BYTE s = 0; s < MAX_DISCARD; ++s) {
            if (IsValidCard(status.cbDiscardCard[wChair][s])) addDiscard(wChair, status.cbDiscardCard[wChair][s]);
        }
    }
    for (WORD wChair = 0; wChair < GAME_PLAYER; ++wChair) {
        const BYTE cbWeaves = std::min<BYTE>(status.cbWeaveCount[wChair], MAX_WEAVE);
        for (BYTE k = 0; k < cbWeaves; ++k) {
            const tagWeaveItem& weave = status.WeaveItemArray[wChair][k];
            if (weave.cbKind == 0 || !IsValidCard(weave.cbCenter)) continue;
            m_WeaveItem[wChair][k] = weave;
            m_WeaveItem[wChair][k].cbCount = std::min<BYTE>(weave.cbCount, 4);
            if (weave.cbKind == WEAVE_TI || weave.cbKind == WEAVE_PAO) ++m_cbTiPaoCount[wChair];
        }
        upDataOperateCard(wChair);
    }

    const bool bMayOut = status.cbMayOutCard != 0;
    if (!bMayOut && status.wShowCardUser < GAME_PLAYER && IsValidCard(status.cbShowCard)) {
        onOutCardView(status.wShowCardUser, status.cbShowCard, true);
        onOutCardMinCard(status.wShowCardUser, status.cbShowCard);
    }
    const bool bPending = status.cbUserAction != 0 && status.cbResponse == 0;
    if (bPending) {
        showOperate(status.cbShowCard, status.cbUserAction);
    } else if (bMayOut && m_wCurrentUser < GAME_PLAYER) {
        onOutCardNotify(m_wCurrentUser, true);
    } else if (m_wCurrentUser == GetMyChairID() && !bMayOut) {
        // The server waits for the own continue; give the table a moment to settle first.
        scheduleOnce([this](float) { send(C_CONTINUE_CARD, nullptr, 0); }, CONTINUE_DELAY, "PhzContinue");
    }
    onUpDataRoomInfo();
    SetVisible(m_pButtonInvite, false);
    refreshWall();
    updateDissolve(status.cbDissolveInProgress, status.cbDissolveState, status.nDissolveSecondsLeft);
    return true;
}

void PaoHuZView::onUpDataRoomInfo() {
    SetText(m_pTextRoomId, Format("%d", m_nRoomNumber));
    SetText(m_pTextGameType, PaoHuZText((m_nRule & RULE_LIAN_ZHUANG) ? "PaoHuZ_LianZhuang" : "PaoHuZ_ZhongZhuang"));
    SetText(m_pTextJu, Format("%d/%d", m_nPlayedCount, m_nRoundCount));
    if (m_nPlayedCount >= 1) SetVisible(m_pButtonInvite, false);
}

void PaoHuZView::refreshWall() {
    if (m_pPanelWall != nullptr) {
        m_pPanelWall->removeAllChildren();
        const int nPictures = std::min<int>(m_cbLeftCardCount, kMaxWallPictures);
        for (int i = 0; i < nPictures; ++i) {
            engine::Sprite* pCard = engine::Sprite::create("315/card_shenyupai.png");
            if (pCard == nullptr) break;
            // A pile: each card a little above and to the right of the one below.
            pCard->setPosition(40.0f + i * 3.0f, 40.0f + i * 2.0f);
            m_pPanelWall->addChild(pCard, i);
        }
    }
    if (m_pTextWall != nullptr) {
        m_pTextWall->setString(Format("%d", m_cbLeftCardCount));
        m_pTextWall->setLocalZOrder(100);
    }
}

void PaoHuZView::updateDissolve(BYTE cbInProgress, const BYTE cbStates[GAME_PLAYER], INT32 nSecondsLeft) {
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

bool PaoHuZView::onGAME_START(const BYTE* pData, DWORD dwSize) {
    if (dwSize != sizeof(CMD_S_GameStart) || pData == nullptr) return false;
    const auto start = Read<CMD_S_GameStart>(pData);
    onReDraw();
    SetVisible(m_pButtonInvite, false);
    ++m_nPlayedCount;
    m_wBankerUser = start.wBankerUser < GAME_PLAYER ? start.wBankerUser : INVALID_CHAIR;
    m_wCurrentUser = start.wCurrentUser < GAME_PLAYER ? start.wCurrentUser : INVALID_CHAIR;
    m_cbLeftCardCount = WALL_AFTER_DEAL;
    // Only the banker holds a 21st card.
    const BYTE cbCount = (m_wBankerUser == GetMyChairID()) ? MAX_COUNT : MAX_COUNT - 1;
    CGameLogic::SwitchToCardIndex(start.cbCardData, cbCount, m_cbCardIndex);
    m_Hand.Deal(start.cbCardData, cbCount);
    for (int i = 0; i < GAME_PLAYER; ++i) {
        if (m_pSeat[i] != nullptr) SetVisible(m_pSeat[i]->getChildByName("Sprite_zb"), false);
    }
    setBankerUser(m_wBankerUser);
    createMyCard(true);
    onUpDataRoomInfo();
    refreshWall();
    if (m_wCurrentUser < GAME_PLAYER) onOutCardNotify(m_wCurrentUser, true);
    return true;
}

engine::Sprite* PaoHuZView::getHandCardSprite(int nSlot) const {
    const BYTE cbCard = m_Hand.GetSlotCard(nSlot);
    if (cbCard == 0 || m_pPanelCard == nullptr) return nullptr;
    return dynamic_cast<engine::Sprite*>(m_pPanelCard->getChildByTag(TAG_HAND_BASE + cbCard * 100 + nSlot));
}

void PaoHuZView::createMyCard(bool bDealing) {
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
        pCover->addTouchEventListener(
            [this](engine::Ref* pSender, TouchType type) { onBtnEventChuPai(pSender, static_cast<int>(type)); });
        pCard->addChild(pCover);
        pCard->setVisible(!bDealing);
        m_pPanelCard->addChild(pCard);
    }
    if (!bDealing) {
        m_bDealing = false;
        UpdataMyCard();
        return;
    }
    m_bDealing = true;
    m_DealOrder.clear();
    for (int nSlot = 0; nSlot < m_Hand.GetCardCount(); ++nSlot) {
        if (m_Hand.GetSlotCard(nSlot) != 0) m_DealOrder.push_back(nSlot);
    }
    m_nDealShown = 0;
    if (m_DealOrder.empty()) {
        m_bDealing = false;
        return;
    }
    dealNextCard();
    if (m_DealOrder.size() > 1) {
        schedule([this](float) { dealNextCard(); }, DEAL_INTERVAL, static_cast<unsigned int>(m_DealOrder.size() - 2),
                 DEAL_INTERVAL, "PhzDeal");
    }
}

void PaoHuZView::dealNextCard() {
    if (m_nDealShown >= static_cast<int>(m_DealOrder.size())) return;
    const int nSlot = m_DealOrder[static_cast<std::size_t>(m_nDealShown++)];
    if (engine::Sprite* pCard = getHandCardSprite(nSlot)) pCard->setVisible(true);
    playEffect(EFFECT_PHZ_FAPAI);
    if (m_nDealShown >= static_cast<int>(m_DealOrder.size())) {
        finishDeal();
        return;
    }
    // The cards dealt so far, re-centred, their columns a little closer than in the hand.
    std::vector<int> shownColumns;
    for (int c = 0; c < m_Hand.GetColumnCount(); ++c) {
        for (int s : m_Hand.GetColumn(c)) {
            const bool bShown = std::find(m_DealOrder.begin(), m_DealOrder.begin() + m_nDealShown, s) !=
                                m_DealOrder.begin() + m_nDealShown;
            if (bShown) {
                shownColumns.push_back(c);
                break;
            }
        }
    }
    const float fStep = 0.98f * m_sizeMy.width;
    const int nShown = static_cast<int>(shownColumns.size());
    for (int j = 0; j < nShown; ++j) {
        const auto& column = m_Hand.GetColumn(shownColumns[static_cast<std::size_t>(j)]);
        for (int r = 0; r < static_cast<int>(column.size()); ++r) {
            engine::Sprite* pCard = getHandCardSprite(column[static_cast<std::size_t>(r)]);
            if (pCard == nullptr) continue;
            pCard->setPosition(HAND_CENTRE_X + (j - (nShown - 1) / 2.0f) * fStep,
                               HAND_BASE_Y + HAND_ROW_STEP * m_sizeMy.height * r);
            pCard->setLocalZOrder(100 - r);
        }
    }
}

void PaoHuZView::finishDeal() {
    unschedule("PhzDeal");
    for (int nSlot : m_Hand.GetSlots()) {
        if (engine::Sprite* pCard = getHandCardSprite(nSlot)) pCard->setVisible(true);
    }
    m_nDealShown = static_cast<int>(m_DealOrder.size());
    m_bDealing = false;
    UpdataMyCard();
}

void PaoHuZView::layoutHandSprite(int nSlot, int nColumn, int nRow, int nColumns, float fColumnStep) {
    engine::Sprite* pCard = getHandCardSprite(nSlot);
    if (pCard == nullptr) return;
    pCard->setPosition(HAND_CENTRE_X + nColumn * fColumnStep - nColumns * fColumnStep / 2,
                       HAND_BASE_Y + HAND_ROW_STEP * m_sizeMy.height * nRow);
    pCard->setLocalZOrder(100 - nRow);
}

void PaoHuZView::UpdataMyCard() {
    const int nColumns = m_Hand.GetColumnCount();
    for (int c = 0; c < nColumns; ++c) {
        const auto& column = m_Hand.GetColumn(c);
        for (int r = 0; r < static_cast<int>(column.size()); ++r)
            layoutHandSprite(column[static_cast<std::size_t>(r)], c, r, nColumns, m_sizeMy.width);
    }
}

void PaoHuZView::removeHandCards(BYTE cbCard, int nCount) {
    if (!IsValidCard(cbCard)) return;
    for (int i = 0; i < nCount; ++i) {
        const int nSlot = m_Hand.RemoveCard(cbCard);
        if (nSlot < 0) break;
        m_pPanelCard->removeChildByTag(TAG_HAND_BASE + cbCard * 100 + nSlot);
        const BYTE cbIndex = zipai::IndexOfCard(cbCard);
        if (m_cbCardIndex[cbIndex] > 0) --m_cbCardIndex[cbIndex];
    }
    if (m_nDragSlot >= 0 && m_Hand.GetSlotCard(m_nDragSlot) == 0) m_nDragSlot = -1;
    UpdataMyCard();
}

void PaoHuZView::onBtnEventChuPai(engine::Ref* pSender, int nTouchType) {
    auto* pCover = dynamic_cast<engine::ui::Widget*>(pSender);
    if (pCover == nullptr || m_bDealing) return;
    const int nTag = pCover->getTag() - TAG_HAND_BASE;
    const int nSlot = nTag % 100;
    const BYTE cbCard = static_cast<BYTE>(nTag / 100);
    if (m_Hand.GetSlotCard(nSlot) != cbCard) return;
    // Three of a kind stay together: they are a kan in the hand. Only when the hand holds nothing
    // but kans and the throw is granted may one of them go, or the hand could never go on (the
    // server takes such a throw then, and only then).
    if (m_cbCardIndex[zipai::IndexOfCard(cbCard)] >= 3 && !(m_bOutCard && onlyKansHeld())) return;
    engine::Sprite* pCard = getHandCardSprite(nSlot);
    if (pCard == nullptr) return;
    const auto type = static_cast<TouchType>(nTouchType);
    switch (type) {
        case TouchType::BEGAN: {
            m_nDragSlot = nSlot;
            m_DragStart = pCard->getPosition();
            m_DragOffset = pCard->getPosition() - m_pPanelCard->convertToNodeSpace(pCover->getTouchBeganPosition());
            m_nDragZ = pCard->getLocalZOrder();
            pCard->setLocalZOrder(kDragZ);
            return;
        }
        case TouchType::MOVED:
            if (m_nDragSlot == nSlot)
                pCard->setPosition(m_pPanelCard->convertToNodeSpace(pCover->getTouchMovePosition()) + m_DragOffset);
            return;
        case TouchType::ENDED:
        case TouchType::CANCELED:
            break;
    }
    if (m_nDragSlot != nSlot) return;
    m_nDragSlot = -1;
    const Vec2 at = m_pPanelCard->convertToNodeSpace(pCover->getTouchEndPosition()) + m_DragOffset;
    pCard->setPosition(at);
    // Far enough up throws the card, whatever the sideways part of the drag (a player drags
    // straight up; a sideways distance asked as well made such a throw a move within the hand).
    if (at.y - m_DragStart.y > THROW_MIN_RISE && m_bOutCard) {
        m_bOutCard = false;
        CMD_C_OutCard out{cbCard};
        send(C_OUT_CARD, &out, sizeof(out));
        SetVisible(m_pCardAction, false);
        // Back to its place until the server's OUT_CARD takes it out of the hand.
        pCard->setPosition(m_DragStart);
        pCard->setLocalZOrder(m_nDragZ);
        return;
    }
    const int nColumns = m_Hand.GetColumnCount();
    const float w = m_sizeMy.width;
    const int k = static_cast<int>(std::floor((at.x + w / 2 - (HAND_CENTRE_X - nColumns * w / 2)) / w + 1)) - 1;
    bool bMoved = false;
    const bool bKan = m_cbCardIndex[zipai::IndexOfCard(cbCard)] >= 3;  // may be thrown, never moved
    if (!bKan && (nColumns <= CPaoHuZHand::FREE_DROP_COLUMNS || (k >= 0 && k < nColumns)))
        bMoved = onSortCardAt(nSlot, std::clamp(k, -1, nColumns));
    if (!bMoved) {
        pCard->setPosition(m_DragStart);
        pCard->setLocalZOrder(m_nDragZ);
    }
}

bool PaoHuZView::onlyKansHeld() const {
    for (BYTE i = 0; i < MAX_INDEX; ++i) {
        if (m_cbCardIndex[i] != 0 && m_cbCardIndex[i] < 3) return false;
    }
    return true;
}

bool PaoHuZView::onSortCardAt(int nSlot, int nColumn) {
    if (!m_Hand.MoveSlotToColumn(nSlot, nColumn)) return false;
    UpdataMyCard();
    return true;
}

// ---------------------------------------------------------------- throws, turn-ups, discards

void PaoHuZView::onOutCardNotify(WORD wChair, bool bMayOut) {
    m_wCurrentUser = wChair;
    // The last record that names who throws decides: one naming another chair, or this one without
    // the throw, takes back what an earlier one granted (the banker's grant at the start, when the
    // server then moves the turn on).
    m_bOutCard = wChair == GetMyChairID() && bMayOut;
    SetVisible(m_pCardAction, m_bOutCard);
    if (m_bOutCard) SetVisible(m_pOperateBg, false);
}

bool PaoHuZView::onOUT_CARD_NOTIFY(const BYTE* pData, DWORD dwSize) {
    if (dwSize != sizeof(CMD_S_OutCardNotify) || pData == nullptr) return false;
    const auto notify = Read<CMD_S_OutCardNotify>(pData);
    if (notify.wCurrentUser >= GAME_PLAYER) return true;
    onOutCardNotify(notify.wCurrentUser, notify.bOutCard != 0);
    if (notify.bOutCard == 0 && notify.wCurrentUser == GetMyChairID()) send(C_CONTINUE_CARD, nullptr, 0);
    return true;
}

void PaoHuZView::onOutCardView(WORD wChair, BYTE cbCard, bool bPublic) {
    m_pPanelCard->removeChildByTag(TAG_SHOW_CARD);
    if (wChair >= GAME_PLAYER || !IsValidCard(cbCard)) return;
    const bool bOwn = wChair == GetMyChairID();
    if (!bPublic && !bOwn) return;
    engine::Sprite* pCard = createCard_BigOut(cbCard);
    if (pCard == nullptr) return;
    const int p = getViewPos(wChair);
    pCard->setPosition(m_Anchors.fShowX[p], m_Anchors.fShowY[p]);
    pCard->setTag(TAG_SHOW_CARD);
    if (bOwn) {
        pCard->setRotation(90.0f);
        pCard->setScale(kOwnShowScale);
    }
    if (engine::Scale9Sprite* pFrame = engine::Scale9Sprite::create("315/card_sel_ex.png", engine::Rect(20, 30, 1, 1))) {
        pFrame->setContentSize(engine::Size(128, 354));
        pFrame->setAnchorPoint(Vec2(0.5f, 0.5f));
        pFrame->setPosition(58, 172);
        pFrame->runAction(engine::RepeatForever::create(
            engine::Sequence::create(engine::FadeIn::create(1.0f), engine::FadeOut::create(1.0f))));
        pCard->addChild(pFrame);
    }
    m_pPanelCard->addChild(pCard, 300);
}

void PaoHuZView::addDiscard(WORD wChair, BYTE cbCard) {
    if (wChair >= GAME_PLAYER || !IsValidCard(cbCard)) return;
    const int s = m_cbDiscardCount[wChair];
    if (s >= MAX_DISCARD_SLOTS) return;
    m_cbDiscardCard[wChair][s] = cbCard;
    ++m_cbDiscardCount[wChair];
    ++m_cbDiscardTally[zipai::IndexOfCard(cbCard)];
    engine::Sprite* pCard = createCard_Out(cbCard);
    if (pCard == nullptr) return;
    const int p = getViewPos(wChair);
    const float h = m_sizeOut.height;
    Vec2 at;
    switch (p) {
        case 0:
            // Rows of five going left and up from the corner: one long row would run under the hand.
            at = Vec2(m_Anchors.fDiscardX[0] - static_cast<float>(s % DISCARD_ROW) * h,
                      m_Anchors.fDiscardY[0] + static_cast<float>(s / DISCARD_ROW) * h);
            break;
        case 1:
            at = Vec2(m_Anchors.fDiscardX[1] - static_cast<float>(s / DISCARD_ROW) * h,
                      m_Anchors.fDiscardY[1] + static_cast<float>(s % DISCARD_ROW) * h);
            break;
        default:
            at = Vec2(m_Anchors.fDiscardX[2] + static_cast<float>(s % DISCARD_ROW) * h,
                      m_Anchors.fDiscardY[2] - static_cast<float>(s / DISCARD_ROW) * h);
            break;
    }
    pCard->setPosition(at);
    pCard->setTag(p * 100 + s + TAG_DISCARD_BASE);
    m_pPanelCard->addChild(pCard, 10);
}

void PaoHuZView::onOutCardMinCard(WORD wChair, BYTE cbCard) {
    if (m_wPendingUser == wChair) return;
    if (m_wPendingUser < GAME_PLAYER) addDiscard(m_wPendingUser, m_cbPendingCard);
    m_wPendingUser = wChair;
    m_cbPendingCard = cbCard;
}

bool PaoHuZView::onOUT_CARD(const BYTE* pData, DWORD dwSize) {
    if (dwSize != sizeof(CMD_S_OutCard) || pData == nullptr) return false;
    const auto out = Read<CMD_S_OutCard>(pData);
    if (out.wOutCardUser >= GAME_PLAYER || !IsValidCard(out.cbOutCardData)) return true;
    hideOperate();
    onOutCardView(out.wOutCardUser, out.cbOutCardData, true);
    if (out.wOutCardUser == GetMyChairID()) {
        m_bOutCard = false;
        SetVisible(m_pCardAction, false);
        removeHandCards(out.cbOutCardData, 1);
    }
    playEffect(getCardValueEx(out.cbOutCardData));
    onOutCardMinCard(out.wOutCardUser, out.cbOutCardData);
    return true;
}

bool PaoHuZView::onSEND_CARD(const BYTE* pData, DWORD dwSize) {
    if (dwSize != sizeof(CMD_S_SendCard) || pData == nullptr) return false;
    const auto sent = Read<CMD_S_SendCard>(pData);
    hideOperate();
    if (m_cbLeftCardCount > 0) --m_cbLeftCardCount;
    refreshWall();
    if (sent.wAttachUser >= GAME_PLAYER || !IsValidCard(sent.cbCardData)) return true;
    const bool bPublic = sent.cbShowCard != 0;
    onOutCardView(sent.wAttachUser, sent.cbCardData, bPublic);
    if (bPublic || sent.wAttachUser == GetMyChairID()) playEffect(getCardValueEx(sent.cbCardData));
    onOutCardMinCard(sent.wAttachUser, sent.cbCardData);
    return true;
}

// ---------------------------------------------------------------- operations

void PaoHuZView::showOperate(BYTE cbCard, BYTE cbMask) {
    m_cbOperateCard = cbCard;
    if (cbMask == 0 || m_pOperateBg == nullptr) return;
    m_pOperateBg->setVisible(true);
    setEnabledLook(m_pButtonChi, (cbMask & (ACK_CHI | ACK_CHI_EX)) != 0);
    setEnabledLook(m_pButtonPeng, (cbMask & ACK_PENG) != 0);
    setEnabledLook(m_pButtonHu, (cbMask & ACK_CHIHU) != 0);
    setEnabledLook(m_pButtonGuo, true);
}

void PaoHuZView::hideOperate() {
    SetVisible(m_pOperateBg, false);
}

bool PaoHuZView::onOPERATE_NOTIFY(const BYTE* pData, DWORD dwSize) {
    if (dwSize != sizeof(CMD_S_OperateNotify) || pData == nullptr) return false;
    const auto notify = Read<CMD_S_OperateNotify>(pData);
    showOperate(notify.cbActionCard, notify.cbOperateCode);
    return true;
}

void PaoHuZView::sendOperate(BYTE cbChi, BYTE cbBi1, BYTE cbBi2, BYTE cbCode) {
    CMD_C_OperateCard operate{cbChi, cbBi1, cbBi2, cbCode};
    send(C_OPERATE_CARD, &operate, sizeof(operate));
    hideOperate();
}

void PaoHuZView::onBtnEventChi() {
    if (m_bDealing) return;
    openChiSelect();
}

void PaoHuZView::onBtnEventPen() {
    if (m_bDealing) return;
    sendOperate(0, 0, 0, ACK_PENG);
}

void PaoHuZView::onBtnEventHu() {
    if (m_bDealing) return;
    sendOperate(0, 0, 0, ACK_CHIHU);
}

void PaoHuZView::onBtnEventGuo() {
    if (m_bDealing) return;
    closeChiSelect();
    sendOperate(0, 0, 0, ACK_NULL);
}

void PaoHuZView::onOperateWeave(WORD wChair, const tagWeaveItem& weave) {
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
}

void PaoHuZView::upDataOperateCard(WORD wChair) {
    if (wChair >= GAME_PLAYER) return;
    const int p = getViewPos(wChair);
    const bool bOwn = wChair == GetMyChairID();
    const float w = m_sizeOut.width, h = m_sizeOut.height;
    int nHuXi = 0;
    for (int k = 0; k < MAX_WEAVE; ++k) {
        for (int i = 0; i < 4; ++i) m_pPanelCard->removeChildByTag(TAG_WEAVE_BASE + 100 * wChair + 10 * k + i);
        const tagWeaveItem& weave = m_WeaveItem[wChair][k];
        if (weave.cbKind == 0) continue;
        nHuXi += CGameLogic::GetWeaveHuXi(weave);
        const bool bChi = weave.cbKind == WEAVE_CHI || weave.cbKind == WEAVE_CHI2;
        const bool bDiscarded = IsValidCard(weave.cbCenter) && m_cbDiscardTally[zipai::IndexOfCard(weave.cbCenter)] > 0;
        for (int i = 0; i < std::min<int>(weave.cbCount, 4); ++i) {
            BYTE cbFace = bChi ? weave.cbCards[i] : weave.cbCenter;
            if (weave.cbKind == WEAVE_WEI && !(i == 0 && (bDiscarded || bOwn))) cbFace = 0;
            if (weave.cbKind == WEAVE_TI && !(i == 0 && bOwn)) cbFace = 0;
            engine::Sprite* pCard = createCard_Out(cbFace);
            if (pCard == nullptr) continue;
            const float x = (p == 1) ? m_Anchors.fWeaveX[p] - k * w : m_Anchors.fWeaveX[p] + k * w;
            pCard->setPosition(x, m_Anchors.fWeaveY[p] - i * h);
            pCard->setTag(TAG_WEAVE_BASE + 100 * wChair + 10 * k + i);
            m_pPanelCard->addChild(pCard, 20 + i);
        }
    }
    if (m_pSeat[p] != nullptr)
        SetText(dynamic_cast<engine::ui::Text*>(m_pSeat[p]->getChildByName("Text_huxi")), Format("%d", nHuXi));
}

void PaoHuZView::upDataOperateTip(WORD wChair, const char* pszTip) {
    engine::Sprite* pTip = engine::Sprite::create(std::string("315/tip/") + pszTip + ".png");
    if (pTip == nullptr) return;
    const int p = getViewPos(wChair);
    pTip->setPosition(m_Anchors.fShowX[p], m_Anchors.fShowY[p]);
    pTip->setOpacity(0);
    pTip->setScale(5.0f);
    pTip->runAction(engine::Sequence::create(
        engine::Spawn::create(engine::FadeIn::create(0.2f), engine::EaseBackOut::create(engine::ScaleTo::create(0.35f, 1.0f))),
        engine::DelayTime::create(0.8f), engine::FadeOut::create(0.2f), engine::RemoveSelf::create()));
    m_pPanelCard->addChild(pTip, 400);
}

void PaoHuZView::afterOperate(WORD wChair, BYTE cbKind, BYTE cbCard) {
    hideOperate();
    m_wPendingUser = INVALID_CHAIR;
    m_cbPendingCard = 0;
    if ((cbKind == WEAVE_TI || cbKind == WEAVE_WEI) && wChair != GetMyChairID())
        m_pPanelCard->removeChildByTag(TAG_SHOW_CARD);
    upDataOperateCard(wChair);
    closeChiSelect();
    (void)cbCard;
}

bool PaoHuZView::onUSER_TI_CARD(const BYTE* pData, DWORD dwSize) {
    if (dwSize != sizeof(CMD_S_UserTiCard) || pData == nullptr) return false;
    const auto ti = Read<CMD_S_UserTiCard>(pData);
    if (ti.wActionUser >= GAME_PLAYER || !IsValidCard(ti.cbActionCard)) return true;
    const BYTE c = ti.cbActionCard;
    onOperateWeave(ti.wActionUser, tagWeaveItem{WEAVE_TI, 4, c, {c, c, c, c}});
    ++m_cbTiPaoCount[ti.wActionUser];
    if (ti.wActionUser == GetMyChairID()) removeHandCards(c, 4);
    afterOperate(ti.wActionUser, WEAVE_TI, c);
    upDataOperateTip(ti.wActionUser, "ti");
    playEffect(EFFECT_PHZ_TI, 0.3f);
    return true;
}

bool PaoHuZView::onUSER_PAO_CARD(const BYTE* pData, DWORD dwSize) {
    if (dwSize != sizeof(CMD_S_UserPaoCard) || pData == nullptr) return false;
    const auto pao = Read<CMD_S_UserPaoCard>(pData);
    if (pao.wActionUser >= GAME_PLAYER || !IsValidCard(pao.cbActionCard)) return true;
    const BYTE c = pao.cbActionCard;
    onOperateWeave(pao.wActionUser, tagWeaveItem{WEAVE_PAO, 4, c, {c, c, c, c}});
    ++m_cbTiPaoCount[pao.wActionUser];
    if (pao.wActionUser == GetMyChairID()) removeHandCards(c, 4);
    afterOperate(pao.wActionUser, WEAVE_PAO, c);
    upDataOperateTip(pao.wActionUser, "pao");
    playEffect(m_cbTiPaoCount[pao.wActionUser] > 1 ? EFFECT_PHZ_CHONGPAO : EFFECT_PHZ_PAO, 0.2f);
    return true;
}

bool PaoHuZView::onUSER_WEI_CARD(const BYTE* pData, DWORD dwSize) {
    if (dwSize != sizeof(CMD_S_UserWeiCard) || pData == nullptr) return false;
    const auto wei = Read<CMD_S_UserWeiCard>(pData);
    if (wei.wActionUser >= GAME_PLAYER || !IsValidCard(wei.cbActionCard)) return true;
    const BYTE c = wei.cbActionCard;
    const bool bChouWei = m_cbDiscardTally[zipai::IndexOfCard(c)] > 0;
    onOperateWeave(wei.wActionUser, tagWeaveItem{WEAVE_WEI, 3, c, {c, c, c, 0}});
    if (wei.wActionUser == GetMyChairID()) removeHandCards(c, 2);
    afterOperate(wei.wActionUser, WEAVE_WEI, c);
    upDataOperateTip(wei.wActionUser, bChouWei ? "chouwei" : "wei");
    playEffect(EFFECT_PHZ_WEI, 0.2f);
    return true;
}

bool PaoHuZView::onUSER_PENG_CARD(const BYTE* pData, DWORD dwSize) {
    if (dwSize != sizeof(CMD_S_UserPengCard) || pData == nullptr) return false;
    const auto peng = Read<CMD_S_UserPengCard>(pData);
    if (peng.wActionUser >= GAME_PLAYER || !IsValidCard(peng.cbActionCard)) return true;
    const BYTE c = peng.cbActionCard;
    onOperateWeave(peng.wActionUser, tagWeaveItem{WEAVE_PENG, 3, c, {c, c, c, 0}});
    if (peng.wActionUser == GetMyChairID()) removeHandCards(c, 2);
    afterOperate(peng.wActionUser, WEAVE_PENG, c);
    upDataOperateTip(peng.wActionUser, "peng");
    playEffect(EFFECT_PHZ_PENG);
    return true;
}

bool PaoHuZView::onUSER_CHI_CARD(const BYTE* pData, DWORD dwSize) {
    if (dwSize != sizeof(CMD_S_UserChiCard) || pData == nullptr) return false;
    const auto chi = Read<CMD_S_UserChiCard>(pData);
    if (chi.wActionUser >= GAME_PLAYER || !IsValidCard(chi.cbActionCard)) return true;
    const BYTE cbRows = std::clamp<BYTE>(chi.cbResultCount, 1, MAX_CHI_ROW);
    bool bSkippedChiCard = false;
    for (BYTE r = 0; r < cbRows; ++r) {
        tagWeaveItem weave{WEAVE_CHI, 3, chi.cbActionCard, {chi.cbCardData[r][0], chi.cbCardData[r][1], chi.cbCardData[r][2], 0}};
        onOperateWeave(chi.wActionUser, weave);
        if (chi.wActionUser != GetMyChairID()) continue;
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
    afterOperate(chi.wActionUser, WEAVE_CHI, chi.cbActionCard);
    upDataOperateTip(chi.wActionUser, cbRows > 1 ? "bi" : "chi");
    playEffect(cbRows > 1 ? EFFECT_PHZ_BI : EFFECT_PHZ_CHI);
    return true;
}

// ---------------------------------------------------------------- chi selection

void PaoHuZView::openChiSelect() {
    if (m_pChiSelect == nullptr) return;
    for (int i = 0; i < 3; ++i) {
        if (m_pChiHolder[i] != nullptr) m_pChiHolder[i]->removeAllChildren();
        SetVisible(m_pChiLevel[i], i == 0);
        m_cbChiKind[i] = 0;
        m_cbChiCount[i] = 0;
    }
    for (BYTE i = 0; i < MAX_INDEX; ++i) m_cbChiIndex[0][i] = m_cbCardIndex[i] <= 4 ? m_cbCardIndex[i] : 0;
    m_cbChiCount[0] = CGameLogic::GetActionChiCard(m_cbChiIndex[0], m_cbOperateCard, m_ChiInfo[0]);
    fillChiLevel(0);
    m_pChiSelect->setVisible(true);
}

void PaoHuZView::closeChiSelect() {
    SetVisible(m_pChiSelect, false);
}

void PaoHuZView::fillChiLevel(int nLevel) {
    engine::Node* pHolder = m_pChiHolder[nLevel];
    if (pHolder == nullptr) return;
    pHolder->removeAllChildren();
    const int nOptions = m_cbChiCount[nLevel];
    const float fHolderCentre = pHolder->getContentSize().width / 2;
    const float fHolderMiddle = pHolder->getContentSize().height / 2;
    for (int n = 0; n < nOptions; ++n) {
        const tagChiCardInfo& info = m_ChiInfo[nLevel][n];
        engine::ui::Button* pOption = engine::ui::Button::create("315/card_sel.png");
        const engine::Size size = pOption->getContentSize();
        // As large as the holder allows for this many options, at most a little above table size.
        const float fScale = std::min(kChiOptionScale, pHolder->getContentSize().width * 0.9f /
                                                           (static_cast<float>(nOptions) * size.width));
        pOption->setScale(fScale);
        const float fStep = size.width * fScale * 10.0f / 9.0f;
        pOption->setTag(n * 100 + info.cbChiKind);
        pOption->setPosition(fHolderCentre + (n - (nOptions - 1) / 2.0f) * fStep, fHolderMiddle);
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

void PaoHuZView::onChiChosen(int nLevel, int nOption) {
    if (nOption >= m_cbChiCount[nLevel]) return;
    const tagChiCardInfo& info = m_ChiInfo[nLevel][nOption];
    m_cbChiKind[nLevel] = info.cbChiKind;
    // The choice stays bright on its level while the next one is open; the others grey.
    if (m_pChiHolder[nLevel] != nullptr) {
        for (engine::Node* pOption : m_pChiHolder[nLevel]->getChildren()) {
            const bool bChosen = pOption->getTag() / 100 == nOption;
            pOption->setColor(bChosen ? engine::Color3B(255, 255, 255) : engine::Color3B(120, 120, 120));
        }
    }
    // A choice made again on an earlier level drops what the later levels showed.
    for (int i = nLevel + 1; i < 3; ++i) {
        m_cbChiKind[i] = 0;
        SetVisible(m_pChiLevel[i], false);
    }
    if (nLevel < 2) {
        // The next level's hand is this one without the chosen row; the operation card counts as one of
        // the row's cards, so copies of it still held must find a row of their own (bi).
        const BYTE cbCard = m_cbOperateCard;
        BYTE* pNext = m_cbChiIndex[nLevel + 1];
        std::memcpy(pNext, m_cbChiIndex[nLevel], MAX_INDEX);
        int k = 0;
        for (int i = 0; i < 3; ++i) {
            const BYTE cbRowCard = info.cbRows[0][i];
            if (!IsValidCard(cbRowCard)) continue;
            if (cbRowCard == cbCard) ++k;
            BYTE& cbCount = pNext[zipai::IndexOfCard(cbRowCard)];
            if (cbCount > 0) --cbCount;
        }
        const int nHeld = IsValidCard(cbCard) ? m_cbChiIndex[nLevel][zipai::IndexOfCard(cbCard)] : 0;
        if (k - 1 < nHeld) {
            m_cbChiCount[nLevel + 1] = CGameLogic::GetActionChiCard(pNext, cbCard, m_ChiInfo[nLevel + 1]);
            SetVisible(m_pChiLevel[nLevel + 1], true);
            fillChiLevel(nLevel + 1);
            return;
        }
    }
    sendOperate(m_cbChiKind[0], m_cbChiKind[1], m_cbChiKind[2], ACK_CHI);
    closeChiSelect();
}

void PaoHuZView::onBtnEventChiSelectClose() { closeChiSelect(); }

// ---------------------------------------------------------------- seats, room and the rest

bool PaoHuZView::onUSER_INFO(const BYTE* pData, DWORD dwSize) {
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
        m_RoomLeaveData[i] = Read<tagRoomLeaveData>(pData + i * sizeof(tagRoomLeaveData));
        if (m_RoomLeaveData[i].cbOccupied != 0 && dwMeUserID != 0 && m_RoomLeaveData[i].dwUserID == dwMeUserID)
            m_wMeChairFromInfo = static_cast<WORD>(i);
    }
    for (int i = 0; i < nRecords; ++i) {
        const tagRoomLeaveData& player = m_RoomLeaveData[i];
        const int p = getViewPos(static_cast<WORD>(i));
        if (m_pSeat[p] == nullptr) continue;
        m_pSeat[p]->setVisible(player.cbOccupied != 0);
        if (player.cbOccupied == 0) continue;
        const std::string strName = SeatNickName(player);
        SetText(dynamic_cast<engine::ui::Text*>(m_pSeat[p]->getChildByName("Text_name")), strName);
        if (m_pPanelEnd != nullptr) {
            if (Widget* pEndSeat = engine::ui::Helper::seekWidgetByName(m_pPanelEnd, "Panel_end_" + std::to_string(p)))
                SetText(dynamic_cast<engine::ui::Text*>(pEndSeat->getChildByName("Text_name")), strName);
        }
        if (m_pPanelTotal != nullptr) {
            if (Widget* pTotalSeat = engine::ui::Helper::seekWidgetByName(m_pPanelTotal, "Panel_" + std::to_string(p)))
                SetText(dynamic_cast<engine::ui::Text*>(pTotalSeat->getChildByName("Text_Name")), strName);
        }
        refreshSeatFaces(static_cast<WORD>(i));
        // A face not cached yet is fetched; its announcement (onFaceReady) shows it.
        const std::string strFaceUrl = SeatFaceUrl(player);
        if (player.dwUserID != 0 && strFaceUrl.size() >= CustomFaceManage::MIN_ADDRESS_LENGTH &&
            faceFileOf(player) == kDefaultFace)
            CustomFaceManage::getInstance()->loadUserCustomFace(player.dwUserID, strFaceUrl);
    }
    // The weaves' view positions follow the own chair.
    return true;
}

void PaoHuZView::btnHeadBack(int nViewPos) {
    const WORD wChair = getChairPos(nViewPos);
    if (wChair >= GAME_PLAYER || m_RoomLeaveData[wChair].cbOccupied == 0) return;
    const tagRoomLeaveData& player = m_RoomLeaveData[wChair];
    if (m_pUserInfoLayer == nullptr) {
        m_pUserInfoLayer = CUserInfoLayer::create();
        if (m_pUserInfoLayer == nullptr) return;
        addChild(m_pUserInfoLayer, kDetailZ);
    }
    const std::u16string strFaceUrl = lobbytext::ToTChars(SeatFaceUrl(player));
    m_pUserInfoLayer->setUserInfoDetail(player.dwUserID, player.cbGender, player.dwGameID, strFaceUrl.c_str(),
                                        SeatNickName(player), player.dwClientAddr);
    m_pUserInfoLayer->setVisible(true);
}

bool PaoHuZView::onDISSOLVE_RESULT(const BYTE* pData, DWORD dwSize) {
    if (dwSize != sizeof(CMD_S_DissolveResult) || pData == nullptr) return false;
    const auto result = Read<CMD_S_DissolveResult>(pData);
    if (result.cbDissolved == 0) {
        updateDissolve(result.cbInProgress, result.cbState, result.nSecondsLeft);
        return true;
    }
    if (m_pDissolveLayer != nullptr) m_pDissolveLayer->hideGameDissolveLayer();
    if (m_nRoomNumber != 0) {
        if (CGameLobby* pLobby = CGameLobby::m_pGameLobby.load()) pLobby->setGameRoomDissolve(1);
    }
    const engine::Size size = engine::Director::getInstance()->getWinSize();
    engine::ui::Text* pWord = engine::ui::Text::create(PaoHuZText("DissolveWord"), "", 48);
    pWord->setName("Text_DissolveWord");
    pWord->setPosition(size.width / 2, size.height * 0.6f);
    addChild(pWord, 500);
    pWord->runAction(engine::Sequence::create(engine::MoveBy::create(3.0f, Vec2(0, 100)), engine::CallFunc::create([this] {
        // A room that ends by the vote gets its final settlement: the player leaves from that panel.
        if (!m_bTotalScore) closeGame();
    }), engine::RemoveSelf::create()));
    return true;
}

bool PaoHuZView::OnSubUserChat(const BYTE* pData, DWORD dwSize) {
    if (dwSize != sizeof(CMD_UserChat) || pData == nullptr) return false;
    const auto chat = Read<CMD_UserChat>(pData);
    if (chat.wChairID >= GAME_PLAYER) return true;
    const int nViewPos = getViewPos(chat.wChairID);
    if (m_pChatLayer == nullptr || nViewPos < 0 || nViewPos >= GAME_PLAYER || m_pSeat[nViewPos] == nullptr) return true;
    engine::Node* pSeat = m_pSeat[nViewPos];
    const engine::Vec2 seatPos = pSeat->getParent() != nullptr ? pSeat->getParent()->convertToWorldSpace(pSeat->getPosition())
                                                                : pSeat->getPosition();
    m_pChatLayer->PlayChat(pData, dwSize, this, seatPos, nViewPos);
    return true;
}

bool PaoHuZView::OnReviceVoice(const BYTE* pData, DWORD dwSize) {
    return m_pTableVoice == nullptr || m_pTableVoice->OnReviceVoice(pData, dwSize);
}

void PaoHuZView::onBtnEventSet() {
    if (m_pSetLayer != nullptr) m_pSetLayer->showSetLayer();
}

void PaoHuZView::onBtnEventApplyDissolve() {
    CMD_C_RoomDissolve dissolve{DISSOLVE_APPLY, GetMyChairID()};
    send(C_ROOM_DISSOLVE, &dissolve, sizeof(dissolve));
    if (m_pSetLayer != nullptr) m_pSetLayer->hideSetLayer();
}

void PaoHuZView::onBtnEventChat() {
    if (m_pChatLayer != nullptr) m_pChatLayer->updateChatLayer();
}

void PaoHuZView::onBtnEventRecord(int nTouchType) {
    if (m_pTableVoice != nullptr)
        m_pTableVoice->onBtnEventRecord(static_cast<TouchType>(nTouchType), GetMyChairID() < GAME_PLAYER);
}

void PaoHuZView::onBtnEventInvite() {
    std::string strText = PaoHuZText("ShareText_PHZ");
    char szText[512];
    std::snprintf(szText, sizeof(szText), strText.c_str(), m_nRoundCount, m_nRoomNumber);
    shareText(szText);
}

void PaoHuZView::shareText(const std::string& strText) {
    // The invitation goes to a chat (scene 0) through the device bridge.
    CQJGameSDK::wxshare(0, strText);
}

void PaoHuZView::onUpdateView() { onUpDataRoomInfo(); }

void PaoHuZView::onSoundNotify(const std::string& strFile) {
    if (m_pTableVoice != nullptr) m_pTableVoice->onSoundNotify(strFile);
}

void PaoHuZView::SetGameEngine(PaoHuZEngine* pEngine) {
    m_pEngine = pEngine;
}

// ---------------------------------------------------------------- plumbing

void PaoHuZView::playEffect(int nEffect, float fDelay) {
    tableview::AppendLatest(m_PlayedEffects, nEffect);
    if (fDelay <= 0) {
        PlayPaoHuZEffect(nEffect);
        return;
    }
    runAction(engine::Sequence::create(engine::DelayTime::create(fDelay),
                                       engine::CallFunc::create([nEffect] { PlayPaoHuZEffect(nEffect); })));
}

void PaoHuZView::send(WORD wSubCmdID, const void* pData, WORD wSize) {
    if (m_pEngine != nullptr) m_pEngine->SendData(wSubCmdID, pData, wSize);
}

void PaoHuZView::sendReady() {
    if (m_pEngine != nullptr) m_pEngine->SendUserReady();
    if (m_pSeat[0] != nullptr) SetVisible(m_pSeat[0]->getChildByName("Sprite_zb"), true);
}

void PaoHuZView::closeGame() {
    if (m_bClosing) return;
    m_bClosing = true;
    // From now on the next room's view takes the records, even while this one is still shown.
    CUINotificationCenter::getInstance()->removeAllObservers(this);
    engine::RefPtr<PaoHuZView> keep(this);
    if (m_pEngine != nullptr) m_pEngine->CloseGameView();
}

}  // namespace NS_PaoHuZ

namespace NS_PaoHuZ {

WORD PaoHuZView::GetChatChair() {
    IClientKernel* pKernel = m_pEngine != nullptr ? m_pEngine->GetClientKernel() : nullptr;
    return pKernel != nullptr ? pKernel->GetMeChairID() : INVALID_CHAIR;
}

void PaoHuZView::SendChat(WORD wSubCmdID, const void* pData, WORD wDataSize) { send(wSubCmdID, pData, wDataSize); }

bool PaoHuZView::GetChatterGender(WORD wChairID, BYTE& cbGender) {
    bool bSeated = false;
    WithTableUser(m_pEngine != nullptr ? m_pEngine->GetClientKernel() : nullptr, wChairID, [&](IClientUserItem* pUser) {
        bSeated = pUser != nullptr;
        if (bSeated) cbGender = pUser->GetGender();
    });
    return bSeated;
}

std::string PaoHuZView::GetChatText(const std::string& strKey) { return tableview::TableText(strKey); }

}  // namespace NS_PaoHuZ
