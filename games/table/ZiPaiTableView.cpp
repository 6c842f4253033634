// The shared word-card table: start-up, clearing, and the flows both games' records drive.
#include "games/table/ZiPaiTableView.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/Director.h"
#include "engine/actions/Action.h"
#include "engine/sprite/Sprite.h"
#include "engine/sprite/SpriteFrameCache.h"
#include "engine/ui/Layout.h"
#include "engine/ui/LayoutLoader.h"
#include "engine/ui/Widgets.h"
#include "games/table/CardPictures.h"
#include "games/table/TableHost.h"
#include "games/table/TableText.h"
#include "games/table/TableWidgets.h"
#include "kernel/LvLog.h"
#include "lobby/CustomFaceManage.h"
#include "lobby/GameLobby.h"
#include "lobby/SetLayer.h"
#include "media/QJGameSDK.h"
#include "media/Sound.h"
#include "media/TableVoice.h"
#include "notify/UINotificationCenter.h"

namespace NS_ZiPaiTable {

namespace {

using engine::Vec2;
using engine::ui::Widget;
using TouchType = Widget::TouchEventType;

constexpr const char* kFaceAtlas = "face/face.plist";
constexpr float kContinueDelay = 1.0f;  // reconnection during the own turn, nothing to throw
constexpr int kDissolveWordZ = 500;
constexpr int kTurnCueZ = 290;  // under the card on show

}  // namespace

// ---------------------------------------------------------------- creation

CZiPaiTableView::CZiPaiTableView(const tagTableStyle& style, ITableHost* pHost,
                                 std::unique_ptr<CColumnHand> pHand, int nMaxWeaves,
                                 const char* pszSceneChannel, const char* pszGameChannel)
    : m_Style(style),
      m_Seats(style),
      m_Hand(style, std::move(pHand)),
      m_Board(style, nMaxWeaves),
      m_Room(style),
      m_pHost(pHost),
      m_pszSceneChannel(pszSceneChannel),
      m_pszGameChannel(pszGameChannel) {
    m_Seats.SetHost(pHost);
}

CZiPaiTableView::~CZiPaiTableView() {
    StopObserving();
}

void CZiPaiTableView::SetTableHost(ITableHost* pHost) {
    m_pHost = pHost;
    m_Seats.SetHost(pHost);
}

bool CZiPaiTableView::init() {
    if (!LayerExit::init()) return false;
    engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile(kFaceAtlas);
    m_pRoot = engine::LayoutLoader::createNode(m_Style.pszLayout);
    if (m_pRoot == nullptr) return false;
    addChild(m_pRoot);
    engine::RefPtr<engine::Sprite> card(createCard_Out(0x01));
    m_sizeOut = card ? card->getContentSize() : engine::Size(56, 60);
    bindParts();
    onInitGame();
    onReData();
    CUINotificationCenter* pCenter = CUINotificationCenter::getInstance();
    pCenter->addObserver(this, uinotification_selector(CZiPaiTableView::OnEventSceneMessage),
                         m_pszSceneChannel);
    pCenter->addObserver(this, uinotification_selector(CZiPaiTableView::OnEventGameMessage),
                         m_pszGameChannel);
    pCenter->addObserver(this, uinotification_selector(CZiPaiTableView::onFaceReady),
                         CUSTOM_FACE_UPDATA_VIEW);
    return true;
}

Widget* CZiPaiTableView::widget(const std::string& strName) const {
    return engine::ui::Helper::seekWidgetByName(m_pRoot, strName);
}

void CZiPaiTableView::bindParts() {
    m_pPanelCard = widget("Panel_card");
    if (m_pPanelCard == nullptr) {
        // Without the card panel there is no table to draw on; the pictures go onto the view itself.
        m_pPanelCard = engine::ui::Layout::create();
        m_pRoot->addChild(m_pPanelCard);
    }
    m_pCardAction = m_pRoot->findDescendantByName("Sprite_CardAction");
    m_End.Bind(m_pRoot, {[this] { onBtnEndBegin(); }, [this] { onBtnBreak(); }});
    m_Seats.Bind(m_pRoot, m_End.RoundEnd(), m_End.Final(), this);
    m_Room.Bind(m_pRoot, this);
    m_Hand.Bind(m_pPanelCard, this,
                {[this] { return m_bOutCard; },
                 [this](BYTE cbCard) {
                     m_bOutCard = false;
                     sendThrow(cbCard);
                     showThrowHint(false);
                 },
                 [this] { playDealSound(); }});
    auto viewPosOf = [this](WORD wChair) { return getViewPos(wChair); };
    m_Board.Bind(m_pPanelCard, m_sizeOut, viewPosOf, [this] { return GetMyChairID(); });
    m_Operate.Bind(m_pRoot,
                   {[this] { onBtnEventChi(); }, [this] { onBtnEventOperate(ACK_PENG); },
                    [this] { onBtnEventOperate(ACK_CHIHU); }, [this] { onBtnEventOperate(ACK_NULL); }});
    m_Chi.Bind(
        m_pRoot, m_sizeOut, m_Style.fChiOptionMaxScale,
        [this](const BYTE cbIndex[zipai::CARD_INDEX_COUNT], BYTE cbCard,
               tagChiOption options[MAX_CHI_OPTIONS]) { return findChiOptions(cbIndex, cbCard, options); },
        [this](BYTE cbChi, BYTE cbBi1, BYTE cbBi2) {
            sendOperate(cbChi, cbBi1, cbBi2, ACK_CHI);
            hideOperate();
        },
        [this] { return isDealing(); });

    OnPressed(widget("Button_set"), [this] { onBtnEventSet(); });
    OnPressed(widget("Button_back"), [this] { onBtnEventSet(); });
    OnPressed(widget("Button_chat"), [this] { onBtnEventChat(); });
    if (Widget* pRecord = widget("Button_record"))
        pRecord->addTouchEventListener(
            [this](engine::Ref*, TouchType type) { onBtnEventRecord(static_cast<int>(type)); });
    OnPressed(m_Room.InviteButton(), [this] { onBtnEventInvite(); });

    // The settings panel; at a table its action button applies for dissolving the room.
    m_pSetLayer = CSetLayer::create();
    if (m_pSetLayer != nullptr) {
        m_pSetLayer->setClickEventListener([this] { onBtnEventApplyDissolve(); });
        addChild(m_pSetLayer, m_Style.nSetZ);
    }
    m_pDissolveLayer = CTableDissolveLayer::create(
        m_Style.wChairs, [this](BYTE cbAction) { sendDissolve(cbAction); }, [this] { return GetMyChairID(); },
        m_Style.pszDissolveDescription);
    if (m_pDissolveLayer != nullptr) addChild(m_pDissolveLayer, m_Style.nDissolveZ);

    // Quick chat and voice messages above the table; the table's music.
    m_pChatLayer = CChatLayer::create(this);
    if (m_pChatLayer != nullptr) addChild(m_pChatLayer, CChatLayer::VIEW_Z_ORDER);
    m_pTableVoice =
        std::make_unique<CTableVoice>(this, [this](DWORD dwUserID) { return m_Seats.SeatOfUser(dwUserID); });
    Sound::getInstance()->playBgMusic(m_Style.nMusic);
    startThrowHint();
}

void CZiPaiTableView::startThrowHint() {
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

void CZiPaiTableView::onReData() {
    m_Hand.Clear();
    m_Board.Clear();
    m_Operate.ClearCard();
    m_wBankerUser = INVALID_CHAIR;
    m_wCurrentUser = INVALID_CHAIR;
    m_Room.SetWall(0);
    m_bOutCard = false;
    showTurn(INVALID_CHAIR, CTableSeats::SeatTurn::None);
    m_Seats.HideBankerMarks();
    m_End.HideMarks();
    m_Room.ShowWallPanel(false);
    m_bTotalScore = false;
    onClearTable();
}

void CZiPaiTableView::onReDraw() {
    onReData();
    m_Room.ShowWall();
    if (m_pPanelCard != nullptr) m_pPanelCard->removeAllChildren();
    onClearRoundEnd();
    m_End.HideRoundEnd();
    hideOperate();
    showThrowHint(false);
    closeChiSelect();
}

// ---------------------------------------------------------------- helpers

int CZiPaiTableView::getCardValueEx(BYTE cbCard) {
    return CardValueEx(cbCard);
}
engine::Sprite* CZiPaiTableView::createCard_My(BYTE cbCard) {
    return CreateHandCard(cbCard);
}
engine::Sprite* CZiPaiTableView::createCard_Out(BYTE cbCard) {
    return CreateTableCard(cbCard);
}
engine::Sprite* CZiPaiTableView::createCard_BigOut(BYTE cbCard) {
    return CreateBigCard(cbCard);
}

BYTE CZiPaiTableView::genderOf(WORD wChair) const {
    DWORD dwUserID = 0;
    BYTE cbGender = 0;
    if (m_pHost == nullptr || !m_pHost->GetChairUser(wChair, dwUserID, cbGender)) return 0;
    return cbGender;
}

void CZiPaiTableView::showTurn(WORD wChair, CTableSeats::SeatTurn turn) {
    m_Seats.ShowTurn(wChair, turn);
    // On the table too: where the card of the chair that must throw will show (the own throw has its
    // hint), a cue saying so.
    engine::Node* pCue = m_pPanelCard->getChildByName("Sprite_turn_cue");
    const bool bCue = turn == CTableSeats::SeatTurn::Throws && wChair < m_Style.wChairs && wChair != GetMyChairID();
    if (!bCue) {
        Show(pCue, false);
        return;
    }
    if (pCue == nullptr) {
        engine::Scale9Sprite* pPlate =
            engine::Scale9Sprite::create("common/frame/plate_dark.png", engine::Rect(24, 24, 24, 24));
        if (pPlate == nullptr) return;
        engine::ui::Text* pText = engine::ui::Text::create(TableText("Table_TurnThrow"), "", 32);
        pText->setTextColor(engine::Color4B(255, 220, 90, 255));
        const engine::Size text = pText->getContentSize();
        pPlate->setContentSize(engine::Size(text.width + 48, text.height + 24));
        pText->setPosition(pPlate->getContentSize().width / 2, pPlate->getContentSize().height / 2);
        pPlate->addChild(pText);
        pPlate->setName("Sprite_turn_cue");
        m_pPanelCard->addChild(pPlate, kTurnCueZ);
        pCue = pPlate;
    }
    const tagPoint at = m_Style.Show[getViewPos(wChair)];
    pCue->setPosition(at.x, at.y);
    pCue->setVisible(true);
}

void CZiPaiTableView::hideOperate() {
    m_Operate.Hide();
    // The own answer is given (or no longer asked for).
    if (m_Seats.TurnOf(0) == CTableSeats::SeatTurn::Asked)
        showTurn(INVALID_CHAIR, CTableSeats::SeatTurn::None);
}

void CZiPaiTableView::showThrowHint(bool bShown) {
    Show(m_pCardAction, bShown);
}

bool CZiPaiTableView::closeWithoutOwnChair(int nCode, const char* pszWhat) {
    if (m_Seats.HasOwnChair()) return false;
    // A table without an own chair cannot place a seat; back to the lobby.
    LvLog("qlog: %s %s %d without an own chair", m_Style.pszName, pszWhat, nCode);
    closeGame();
    return true;
}

void CZiPaiTableView::logIgnored(const char* pszWhat, int nCode, DWORD dwSize) const {
    LvLog("qlog: %s %s %d of %u bytes ignored", m_Style.pszName, pszWhat, nCode,
          static_cast<unsigned>(dwSize));
}

// ---------------------------------------------------------------- notifications

void CZiPaiTableView::OnEventSceneMessage(engine::Ref* pObject) {
    engine::RefPtr<CUINotificationBuffer> buffer = CUINotificationBuffer::adopt(pObject);
    if (buffer) OnSceneRecord(buffer->getType(), buffer->getData(), buffer->getSize());
}

void CZiPaiTableView::OnEventGameMessage(engine::Ref* pObject) {
    engine::RefPtr<CUINotificationBuffer> buffer = CUINotificationBuffer::adopt(pObject);
    if (buffer) OnGameRecord(buffer->getType(), buffer->getData(), buffer->getSize());
}

void CZiPaiTableView::onFaceReady(engine::Ref* pObject) {
    engine::RefPtr<CUINotificationBuffer> buffer = CUINotificationBuffer::adopt(pObject);
    if (!buffer || buffer->getType() != CUSTOM_FACE_UPDATA_VIEW_TYPE) return;
    m_Seats.OnFaceReady(static_cast<DWORD>(buffer->getValue()));
}

// ---------------------------------------------------------------- scenes

void CZiPaiTableView::takeRoom(const tagRoomState& room) {
    m_Room.Room() = room;
}

void CZiPaiTableView::onFreeScene(const tagRoomState& room) {
    onReDraw();
    takeRoom(room);
    m_End.ShowFinal(false);
    m_Room.Show();
    sendReady();
}

void CZiPaiTableView::onPlayScene(const tagPlayScene& scene) {
    onReDraw();
    m_End.ShowFinal(false);
    m_Room.HideInvite();
    m_Room.ShowWallPanel(true);
    takeRoom(scene.room);
    m_wBankerUser = scene.wBanker < m_Style.wChairs ? scene.wBanker : INVALID_CHAIR;
    m_wCurrentUser = scene.wCurrent < m_Style.wChairs ? scene.wCurrent : INVALID_CHAIR;
    m_Room.SetWall(scene.cbLeftCards);
    m_Seats.ShowBanker(m_wBankerUser);
    if (scene.pCardIndex != nullptr) m_Hand.Restore(scene.pCardIndex);
    m_Hand.Show(false);
    // The discards first: a wei shows its face when its card had been discarded before.
    for (WORD c = 0; c < m_Style.wChairs && c < scene.discards.size(); ++c) {
        for (BYTE cbCard : scene.discards[c])
            m_Board.AddDiscard(c, cbCard);
    }
    for (WORD c = 0; c < m_Style.wChairs; ++c) {
        if (c < scene.weaves.size()) {
            const int nWeaves = std::min<int>(static_cast<int>(scene.weaves[c].size()), m_Board.MaxWeaves());
            for (int k = 0; k < nWeaves; ++k) {
                tagTableWeave weave = scene.weaves[c][static_cast<std::size_t>(k)];
                if (weave.cbKind == 0 || !zipai::IsValidCard(weave.cbCenter)) continue;
                weave.cbCount = std::min<BYTE>(weave.cbCount, 4);
                m_Board.SetWeave(c, k, weave);
            }
        }
        m_Board.DrawWeaves(c);
        onWeavesDrawn(c);
    }
    const bool bMayOut = scene.cbMayOut != 0;
    if (!bMayOut && scene.wShowChair < m_Style.wChairs && zipai::IsValidCard(scene.cbShowCard)) {
        m_Board.ShowCard(scene.wShowChair, scene.cbShowCard, true);
        m_Board.SetPending(scene.wShowChair, scene.cbShowCard);
    }
    const bool bPending = scene.cbUserAction != 0 && scene.cbResponse == 0;
    if (m_Style.bGrantBesideOffer && m_wCurrentUser < m_Style.wChairs) onThrowNotify(m_wCurrentUser, bMayOut);
    if (bPending) {
        onOffer(scene.cbShowCard, scene.cbUserAction);
    } else if (!m_Style.bGrantBesideOffer && bMayOut && m_wCurrentUser < m_Style.wChairs) {
        onThrowNotify(m_wCurrentUser, true);
    } else if (m_wCurrentUser == GetMyChairID() && !bMayOut) {
        // The server waits for the own continue; give the table a moment to settle first.
        scheduleOnce(
            [this](float) {
                if (m_pHost != nullptr) m_pHost->SendGameData(C_CONTINUE_CARD, nullptr, 0);
            },
            kContinueDelay, "TableContinue");
    }
    m_Seats.HideReadyMarks();
    m_Room.Show();
    m_Room.ShowWall();
}

// ---------------------------------------------------------------- the deal and the play

void CZiPaiTableView::onHandDealt(WORD wBanker, WORD wCurrent, const BYTE cbCards[], int nCards,
                                  int nWallAfterDeal) {
    onReDraw();
    m_Room.HideInvite();
    ++m_Room.Room().nPlayedCount;
    m_Room.ShowWallPanel(true);
    m_wBankerUser = wBanker < m_Style.wChairs ? wBanker : INVALID_CHAIR;
    m_wCurrentUser = wCurrent < m_Style.wChairs ? wCurrent : INVALID_CHAIR;
    m_Room.SetWall(nWallAfterDeal);
    // Only the banker holds the last card of the record.
    const int nCount = m_wBankerUser == GetMyChairID() ? nCards : nCards - 1;
    m_Hand.Deal(cbCards, nCount);
    m_Seats.HideReadyMarks();
    m_Seats.ShowBanker(m_wBankerUser);
    m_Hand.Show(true);
    m_Room.Show();
    m_Room.ShowWall();
    if (m_wCurrentUser < m_Style.wChairs) onThrowNotify(m_wCurrentUser, true);
}

void CZiPaiTableView::onThrowNotify(WORD wChair, bool bMayOut) {
    m_wCurrentUser = wChair;
    // The last record that names who throws decides: one naming another chair, or this one without
    // the throw, takes back what an earlier one granted (the banker's grant at the start, when the
    // server then moves the turn on).
    m_bOutCard = wChair == GetMyChairID() && bMayOut;
    showThrowHint(m_bOutCard);
    if (m_bOutCard) hideOperate();
    // Every seat sees who must throw now.
    if (bMayOut) showTurn(wChair, CTableSeats::SeatTurn::Throws);
}

void CZiPaiTableView::onCardThrown(WORD wChair, BYTE cbCard) {
    if (wChair >= m_Style.wChairs || !zipai::IsValidCard(cbCard)) return;
    hideOperate();
    showTurn(INVALID_CHAIR, CTableSeats::SeatTurn::None);
    m_Board.ShowCard(wChair, cbCard, true);
    if (wChair == GetMyChairID()) {
        m_bOutCard = false;
        showThrowHint(false);
        m_Hand.Remove(cbCard, 1);
    }
    m_Board.SetPending(wChair, cbCard);
    onCardPlayed(wChair, cbCard, true);
}

void CZiPaiTableView::onCardTurnedUp(WORD wChair, BYTE cbCard, bool bShown) {
    hideOperate();
    m_Room.TakeFromWall();
    m_Room.ShowWall();
    if (wChair >= m_Style.wChairs || !zipai::IsValidCard(cbCard)) return;
    m_Board.ShowCard(wChair, cbCard, bShown);
    m_Board.SetPending(wChair, cbCard);
    if (bShown || wChair == GetMyChairID()) onCardPlayed(wChair, cbCard, false);
}

void CZiPaiTableView::onOffer(BYTE cbCard, BYTE cbMask) {
    m_Operate.Show(cbCard, cbMask);
    // The server asks the own chair alone about its offer: its seat says so.
    if (cbMask != 0) showTurn(GetMyChairID(), CTableSeats::SeatTurn::Asked);
}

void CZiPaiTableView::onWeaveRecord(BYTE cbKind, WORD wChair, BYTE cbCard, bool bFromTable) {
    if (wChair >= m_Style.wChairs || !zipai::IsValidCard(cbCard)) return;
    const bool bDiscarded = m_Board.DiscardedCount(cbCard) > 0;
    const tagWeaveShape shape = weaveShape(cbKind, bFromTable);
    tagTableWeave weave;
    weave.cbKind = cbKind;
    weave.cbCount = shape.cbCount;
    weave.cbCenter = cbCard;
    for (int i = 0; i < 4; ++i)
        weave.cbCards[i] = i < std::max<int>(shape.cbCount, 3) ? cbCard : 0;
    m_Board.AddWeave(wChair, weave);
    if (wChair == GetMyChairID()) m_Hand.Remove(cbCard, shape.cbFromHand);
    hideOperate();
    showTurn(INVALID_CHAIR, CTableSeats::SeatTurn::None);
    closeChiSelect();
    // The card on show goes with a weave that took it, and a ti or wei by another chair takes it
    // from sight; so does what the game says takes it.
    const bool bTookShown = shape.bTakesPending && m_Board.ShownCard() == cbCard;
    if (shape.bTakesPending) m_Board.ClearPending();
    if (bTookShown || ((cbKind == WEAVE_TI || cbKind == WEAVE_WEI) && wChair != GetMyChairID()) ||
        shape.bTakesShowCard)
        m_Board.RemoveShowCard();
    m_Board.DrawWeaves(wChair);
    onWeavesDrawn(wChair);
    onWeaveMade(wChair, cbKind, cbCard, bDiscarded, 1);
}

void CZiPaiTableView::onChiRecord(WORD wChair, BYTE cbCard, const BYTE cbRows[][3], int nRows) {
    if (wChair >= m_Style.wChairs || !zipai::IsValidCard(cbCard)) return;
    const bool bOwn = wChair == GetMyChairID();
    bool bSkippedChiCard = false;
    for (int r = 0; r < nRows; ++r) {
        tagTableWeave weave;
        weave.cbKind = WEAVE_CHI;
        weave.cbCount = 3;
        weave.cbCenter = cbCard;
        std::memcpy(weave.cbCards, cbRows[r], 3);
        m_Board.AddWeave(wChair, weave);
        if (!bOwn) continue;
        // The chi'd card itself came from the table, every other card of the rows from the hand.
        for (int i = 0; i < 3; ++i) {
            if (cbRows[r][i] == cbCard && !bSkippedChiCard) {
                bSkippedChiCard = true;
                continue;
            }
            m_Hand.Remove(cbRows[r][i], 1);
        }
    }
    hideOperate();
    showTurn(INVALID_CHAIR, CTableSeats::SeatTurn::None);
    closeChiSelect();
    m_Board.ClearPending();
    // The chi'd card joined the rows: it is no longer on show.
    if (m_Board.ShownCard() == cbCard) m_Board.RemoveShowCard();
    m_Board.DrawWeaves(wChair);
    onWeavesDrawn(wChair);
    onWeaveMade(wChair, WEAVE_CHI, cbCard, false, nRows);
}

void CZiPaiTableView::beginRoundEnd(WORD wWinner) {
    showThrowHint(false);
    hideOperate();
    closeChiSelect();
    m_bOutCard = false;
    showTurn(INVALID_CHAIR, CTableSeats::SeatTurn::None);
    const bool bWinner = wWinner < m_Style.wChairs;
    m_End.OpenRoundEnd(bWinner, wWinner == GetMyChairID(), bWinner ? m_Seats.Seat(wWinner).strNickName : "");
}

void CZiPaiTableView::onTotalScore(const tagTableTotals& totals) {
    closeChiSelect();
    showThrowHint(false);
    hideOperate();
    const bool bEndShowing = m_End.IsRoundEndShown();
    if (!bEndShowing) onReDraw();
    m_bTotalScore = true;
    m_End.FillFinal(totals, GetMyChairID(), m_Room.Room().cbRoomOwner,
                    [this](WORD wChair) { return getViewPos(wChair); });
    // Shown at once unless the round end is up; then continue shows it. A room dissolved a moment
    // before says so on the panel, not over it.
    m_End.ShowDissolved(m_bDissolved);
    removeChildByName("Text_DissolveWord");
    if (!bEndShowing) m_End.ShowFinal(true);
    if (m_pDissolveLayer != nullptr) m_pDissolveLayer->hideGameDissolveLayer();
}

void CZiPaiTableView::showTip(WORD wChair, const char* pszName) {
    engine::Sprite* pTip = engine::Sprite::create(std::string(m_Style.pszTipFolder) + pszName + ".png");
    if (pTip == nullptr) return;
    const tagPoint at = m_Style.Tip[getViewPos(wChair)];
    pTip->setName("Sprite_OperateTip");
    pTip->setPosition(at.x, at.y);
    pTip->setOpacity(0);
    pTip->setScale(1.0f);
    engine::ActionInterval* pScale = engine::ScaleTo::create(0.35f, m_Style.fTipRestScale);
    engine::ActionInterval* pEased =
        m_Style.eTipEase == TipEase::BackIn
            ? static_cast<engine::ActionInterval*>(engine::EaseBackIn::create(pScale))
            : static_cast<engine::ActionInterval*>(engine::EaseBackOut::create(pScale));
    pTip->runAction(engine::Sequence::create(engine::Spawn::create(engine::FadeIn::create(0.2f), pEased),
                                             engine::DelayTime::create(0.8f), engine::FadeOut::create(0.2f),
                                             engine::RemoveSelf::create()));
    m_pPanelCard->addChild(pTip, m_Style.nTipZ);
}

// ---------------------------------------------------------------- seats, chat, voice, dissolve

void CZiPaiTableView::onSeatsRecord(const std::vector<tagTableSeat>& seats) {
    m_Seats.SetSeats(seats);
    bool bFull = true;
    for (WORD c = 0; c < m_Style.wChairs; ++c)
        bFull = bFull && m_Seats.Seat(c).bOccupied;
    m_Room.SetSeatsFull(bFull);
}

void CZiPaiTableView::onChatRecord(const BYTE* pData, DWORD dwSize, WORD wChair) {
    if (wChair >= m_Style.wChairs || m_pChatLayer == nullptr) return;
    const int p = getViewPos(wChair);
    if (m_Seats.Button(p) == nullptr) return;
    m_pChatLayer->PlayChat(pData, dwSize, this, m_Seats.WorldPos(p), p);
}

bool CZiPaiTableView::onVoiceRecord(const BYTE* pData, DWORD dwSize) {
    return m_pTableVoice == nullptr || m_pTableVoice->OnReviceVoice(pData, dwSize);
}

void CZiPaiTableView::updateDissolve(BYTE cbInProgress, const BYTE cbStates[], std::int32_t nSecondsLeft) {
    if (m_pDissolveLayer == nullptr) return;
    if (cbInProgress == 0) {
        m_pDissolveLayer->hideGameDissolveLayer();
        return;
    }
    std::vector<BYTE> states(cbStates, cbStates + m_Style.wChairs);
    m_pDissolveLayer->setGameDissolveInfo(m_Seats.NickNames(), nSecondsLeft, states.data());
    m_pDissolveLayer->showGameDissolveLayer();
}

void CZiPaiTableView::onDissolveRecord(BYTE cbDissolved, BYTE cbInProgress, const BYTE cbStates[],
                                       std::int32_t nSecondsLeft) {
    if (cbDissolved == 0) {
        updateDissolve(cbInProgress, cbStates, nSecondsLeft);
        return;
    }
    applyDissolvedRoom();
}

void CZiPaiTableView::applyDissolvedRoom() {
    if (m_pDissolveLayer != nullptr) m_pDissolveLayer->hideGameDissolveLayer();
    if (m_Room.Room().nRoomNumber != 0) {
        if (CGameLobby* pLobby = CGameLobby::m_pGameLobby.load()) pLobby->setGameRoomDissolve(1);
    }
    m_bDissolved = true;
    // Over the final settlement the panel says it in its own line, clear of its rows.
    if (m_bTotalScore) {
        m_End.ShowDissolved(true);
        return;
    }
    if (getChildByName("Text_DissolveWord") != nullptr) return;
    const engine::Size size = engine::Director::getInstance()->getWinSize();
    engine::ui::Text* pWord = engine::ui::Text::create(TableText("DissolveWord"), "", 48);
    pWord->setName("Text_DissolveWord");
    pWord->setPosition(size.width / 2, size.height * 0.6f);
    // On a plate of its own: white on the table's faces and cards would not read.
    if (engine::Scale9Sprite* pPlate =
            engine::Scale9Sprite::create("common/frame/plate_dark.png", engine::Rect(24, 24, 24, 24))) {
        const engine::Size text = pWord->getContentSize();
        pPlate->setContentSize(engine::Size(text.width + 80, text.height + 36));
        pPlate->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
        pPlate->setPosition(text.width / 2, text.height / 2);
        pPlate->setName("Image_DissolvePlate");
        pWord->addChild(pPlate, -1);
    }
    addChild(pWord, kDissolveWordZ);
    pWord->runAction(engine::Sequence::create(engine::MoveBy::create(3.0f, Vec2(0, 100)),
                                              engine::CallFunc::create([this] {
                                                  // A room whose final settlement arrived is left from that
                                                  // panel.
                                                  if (!m_bTotalScore) onBtnBreak();
                                              }),
                                              engine::RemoveSelf::create()));
}

// ---------------------------------------------------------------- buttons

void CZiPaiTableView::onBtnEventChi() {
    if (isDealing()) return;
    m_Chi.Open(m_Hand.CountTable(), m_Operate.Card());
}

void CZiPaiTableView::onBtnEventOperate(BYTE cbOperateCode) {
    if (isDealing()) return;
    closeChiSelect();
    sendOperate(0, 0, 0, cbOperateCode);
    hideOperate();
}

void CZiPaiTableView::onBtnEventSet() {
    if (m_pSetLayer != nullptr) m_pSetLayer->showSetLayer();
}

void CZiPaiTableView::onBtnEventApplyDissolve() {
    sendDissolve(DISSOLVE_APPLY);
    if (m_pSetLayer != nullptr) m_pSetLayer->hideSetLayer();
}

void CZiPaiTableView::onBtnEventChat() {
    if (m_pChatLayer != nullptr) m_pChatLayer->updateChatLayer();
}

void CZiPaiTableView::onBtnEventRecord(int nTouchType) {
    if (m_pTableVoice != nullptr)
        m_pTableVoice->onBtnEventRecord(static_cast<TouchType>(nTouchType), m_Seats.HasOwnChair());
}

void CZiPaiTableView::onBtnEventInvite() {
    const std::string strFormat = TableText(m_Style.pszInviteKey);
    char szText[512];
    std::snprintf(szText, sizeof(szText), strFormat.c_str(), m_Room.Room().nRoundCount,
                  m_Room.Room().nRoomNumber);
    // The invitation goes to a chat (scene 0) through the device bridge.
    CQJGameSDK::wxshare(0, szText);
}

void CZiPaiTableView::onBtnEndBegin() {
    if (m_bTotalScore) {
        m_End.HideRoundEnd();
        m_End.ShowFinal(true);
        return;
    }
    onReDraw();
    sendReady();
}

void CZiPaiTableView::onBtnBreak() {
    // The lobby does not go back into a room that is over.
    if (CGameLobby* pLobby = CGameLobby::m_pGameLobby.load()) pLobby->setRoomServerID(ROOM_SERVER_NONE);
    closeGame();
}

// ---------------------------------------------------------------- hooks of the scene and the chat

void CZiPaiTableView::onUpdateView() {
    m_Room.Show();
}

void CZiPaiTableView::onSoundNotify(const std::string& strFileName) {
    if (m_pTableVoice != nullptr) m_pTableVoice->onSoundNotify(strFileName);
}

WORD CZiPaiTableView::GetChatChair() {
    return m_pHost != nullptr ? m_pHost->GetMeChairID() : INVALID_CHAIR;
}

void CZiPaiTableView::SendChat(WORD wSubCmdID, const void* pData, WORD wDataSize) {
    if (m_pHost != nullptr) m_pHost->SendGameData(wSubCmdID, pData, wDataSize);
}

bool CZiPaiTableView::GetChatterGender(WORD wChairID, BYTE& cbGender) {
    DWORD dwUserID = 0;
    return m_pHost != nullptr && m_pHost->GetChairUser(wChairID, dwUserID, cbGender);
}

std::string CZiPaiTableView::GetChatText(const std::string& strKey) {
    return TableText(strKey);
}

// ---------------------------------------------------------------- plumbing

void CZiPaiTableView::sendReady() {
    if (m_pHost != nullptr) m_pHost->SendReady();
    m_Seats.ShowOwnReady();
}

void CZiPaiTableView::closeGame() {
    if (m_bClosing) return;
    m_bClosing = true;
    // From now on the next room's view takes the records, even while this one is still shown.
    StopObserving();
    engine::RefPtr<CZiPaiTableView> keep(this);
    if (m_pHost != nullptr) m_pHost->CloseTable();
}

}  // namespace NS_ZiPaiTable
