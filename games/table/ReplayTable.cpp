#include "games/table/ReplayTable.h"

#include <algorithm>
#include <map>

#include "engine/Director.h"
#include "engine/actions/ActionManager.h"
#include "engine/sprite/Sprite.h"
#include "engine/ui/LayoutLoader.h"
#include "engine/ui/Widgets.h"
#include "games/table/TableRecords.h"
#include "games/table/TableWidgets.h"
#include "games/table/ZiPaiTableView.h"
#include "kernel/LvLog.h"
#include "kernel/TextConvert.h"

namespace NS_ZiPaiTable {

namespace {

std::map<WORD, ReplayViewMaker>& Makers() {
    static std::map<WORD, ReplayViewMaker> makers;
    return makers;
}

std::string Utf8Of(const std::u16string& text) {
    char szText[128] = {};
    TChar2Utf8(text.c_str(), szText, sizeof(szText), static_cast<int>(text.size()));
    return szText;
}

// The other chairs' hands lie under every card of the panel; the controls over the whole table.
constexpr int kHandsZ = -1;
constexpr int kBarZ = 60;
// What a player at the table presses that a replay has no use for (chat, voice, settings and the
// vote, the way out of a room): the replay's own controls stand in their place.
constexpr const char* kTableButtons[] = {"Button_set", "Button_back", "Button_chat", "Button_record"};
// A face-up hand: table cards at this scale, one column per kind of card, its copies overlapping.
constexpr float kHandCardScale = 0.7f;
constexpr float kHandOverlap = 0.62f;

}  // namespace

void RegisterReplayView(WORD wKindID, ReplayViewMaker maker) {
    Makers()[wKindID] = std::move(maker);
}

bool HasReplayView(WORD wKindID) {
    return Makers().contains(wKindID);
}

// ---------------------------------------------------------------- the host

DWORD CReplayHost::GetMeUserID() {
    return m_wViewChair < m_replay.seats.size() ? m_replay.seats[m_wViewChair].dwUserID : 0;
}

bool CReplayHost::GetChairUser(WORD wChairID, DWORD& dwUserID, BYTE& cbGender) {
    if (wChairID >= m_replay.seats.size()) return false;
    const zipai::tagReplaySeat& seat = m_replay.seats[wChairID];
    if (seat.dwUserID == 0 && seat.strNickName.empty()) return false;
    dwUserID = seat.dwUserID;
    cbGender = seat.cbGender;
    return true;
}

// ---------------------------------------------------------------- the table

CReplayTable* CReplayTable::create(zipai::tagHandReplay replay, WORD wViewChair,
                                   std::function<void()> onLeave) {
    if (!HasReplayView(replay.wKindID) || replay.seats.empty()) return nullptr;
    if (wViewChair >= replay.seats.size()) wViewChair = 0;
    auto* pTable = new CReplayTable(std::move(replay), wViewChair, std::move(onLeave));
    if (!pTable->init()) {
        delete pTable;
        return nullptr;
    }
    pTable->autorelease();
    return pTable;
}

CReplayTable::CReplayTable(zipai::tagHandReplay replay, WORD wViewChair, std::function<void()> onLeave)
    : m_replay(std::move(replay)), m_wViewChair(wViewChair), m_onLeave(std::move(onLeave)) {}

CReplayTable::~CReplayTable() {
    if (m_pView != nullptr) m_pView->SetTableHost(nullptr);
}

bool CReplayTable::init() {
    if (!engine::Layer::init()) return false;
    m_pHost = std::make_unique<CReplayHost>(m_replay, m_wViewChair, [this] { leaveSoon(); });
    std::vector<zipai::tagReplayHand> hands;
    for (std::size_t i = 0; i < m_replay.records.size(); ++i) {
        const zipai::tagReplayRecord& record = m_replay.records[i];
        if (!record.hands.empty()) hands = record.hands;
        if (!zipai::tagHandReplay::Reaches(record, m_wViewChair)) continue;
        m_steps.push_back(i);
        m_handsAt.push_back(hands);
    }
    // Round the smaller table, the colour of a card table's wooden edge.
    if (auto* pEdge = engine::LayerColor::create(engine::Color4B(44, 30, 20, 255))) addChild(pEdge, -1);
    m_pStage = engine::Node::create();
    m_pStage->setContentSize(engine::Size(1920, 1080));
    m_pStage->setAnchorPoint(engine::Vec2(0.5f, 0.0f));
    m_pStage->setPosition(960, 0);
    addChild(m_pStage, 0);
    m_pHands = engine::Node::create();
    if (!makeView()) return false;
    setOverlayVisible(true);
    m_pBar = engine::LayoutLoader::createNode(BAR_FILE);
    if (m_pBar != nullptr) {
        addChild(m_pBar, kBarZ);
        auto button = [this](const char* pszName) {
            return dynamic_cast<engine::ui::Button*>(engine::ui::Helper::seekWidgetByName(m_pBar, pszName));
        };
        m_pBack = button("Button_replayBack");
        m_pPlay = button("Button_replayPlay");
        m_pNext = button("Button_replayNext");
        m_pSpeed = button("Button_replaySpeed");
        m_pHandText =
            dynamic_cast<engine::ui::Text*>(engine::ui::Helper::seekWidgetByName(m_pBar, "Text_replayHand"));
        m_pStepText =
            dynamic_cast<engine::ui::Text*>(engine::ui::Helper::seekWidgetByName(m_pBar, "Text_replayStep"));
        OnPressed(m_pBack, [this] {
            pausePlaying();
            stepBack();
        });
        OnPressed(m_pNext, [this] {
            pausePlaying();
            stepForward();
        });
        OnPressed(m_pPlay, [this] { isPlaying() ? pausePlaying() : play(); });
        OnPressed(m_pSpeed, [this] { nextSpeed(); });
        OnPressed(engine::ui::Helper::seekWidgetByName(m_pBar, "Button_replayLeave"),
                  [this] { leaveSoon(); });
        OnPressed(engine::ui::Helper::seekWidgetByName(m_pBar, "Button_replayShare"), [this] {
            if (m_onShare) m_onShare();
        });
        Show(engine::ui::Helper::seekWidgetByName(m_pBar, "Button_replayShare"), false);
    }
    // The room as the table showed it before the deal: the scenes that come first.
    while (m_nPosition < stepCount() &&
           m_replay.records[m_steps[m_nPosition]].kind == zipai::ReplayRecordKind::Scene)
        applyNext(false);
    drawHands();
    updateBar();
    scheduleUpdate();
    return true;
}

bool CReplayTable::makeView() {
    if (m_pView != nullptr) {
        m_pView->SetTableHost(nullptr);
        m_pView->StopObserving();
        m_pView->removeFromParent();
        m_pView = nullptr;
    }
    const auto it = Makers().find(m_replay.wKindID);
    if (it == Makers().end()) return false;
    m_pView = it->second(m_pHost.get());
    if (m_pView == nullptr) return false;
    m_pStage->addChild(m_pView, 0);
    std::vector<tagTableSeat> seats;
    for (const zipai::tagReplaySeat& seat : m_replay.seats) {
        tagTableSeat table;
        table.bOccupied = seat.dwUserID != 0 || !seat.strNickName.empty();
        table.strNickName = Utf8Of(seat.strNickName);
        table.cbGender = seat.cbGender;
        table.dwUserID = seat.dwUserID;
        table.dwGameID = seat.dwGameID;
        seats.push_back(std::move(table));
    }
    m_pView->takeSeats(seats);
    showTableButtons(!m_bOverlay);
    return true;
}

void CReplayTable::showTableButtons(bool bShown) {
    if (m_pView == nullptr) return;
    for (const char* pszName : kTableButtons) Show(engine::ui::Helper::seekWidgetByName(m_pView, pszName), bShown);
}

bool CReplayTable::applyNext(bool bAnimated) {
    if (m_nPosition >= stepCount() || m_pView == nullptr) return false;
    const zipai::tagReplayRecord& record = m_replay.records[m_steps[m_nPosition]];
    ++m_nPosition;
    const auto* pData = record.data.data();
    const auto dwSize = static_cast<DWORD>(record.data.size());
    if (record.kind == zipai::ReplayRecordKind::Scene)
        m_pView->OnSceneRecord(record.wCode, pData, dwSize);
    else
        m_pView->OnGameRecord(record.wCode, pData, dwSize);
    if (!bAnimated && record.kind == zipai::ReplayRecordKind::Game && record.wCode == GAME_START)
        m_pView->finishDeal();
    return true;
}

void CReplayTable::setShareHandler(std::function<void()> onShare) {
    m_onShare = std::move(onShare);
    if (m_pBar != nullptr)
        Show(engine::ui::Helper::seekWidgetByName(m_pBar, "Button_replayShare"), bool(m_onShare));
}

void CReplayTable::play() {
    if (m_nPosition >= stepCount()) return;
    m_bPlaying = true;
    m_fWaited = 0.0f;
    updateBar();
}

void CReplayTable::pausePlaying() {
    m_bPlaying = false;
    updateBar();
}

void CReplayTable::stepForward(bool bAnimated) {
    if (applyNext(bAnimated)) {
        if (!bAnimated) settleAnimations();
        drawHands();
        updateBar();
    }
}

void CReplayTable::stepBack() {
    if (m_nPosition > 0) seek(m_nPosition - 1);
}

void CReplayTable::nextSpeed() {
    m_nSpeed = m_nSpeed >= 4 ? 1 : m_nSpeed * 2;
    updateBar();
}

void CReplayTable::seek(int nStep) {
    nStep = std::clamp(nStep, 0, stepCount());
    if (!makeView()) return;
    m_nPosition = 0;
    while (m_nPosition < nStep)
        applyNext(false);
    settleAnimations();
    drawHands();
    updateBar();
}

void CReplayTable::settleAnimations() {
    // Tips fly in and go, cards fly to their place: none of them lasts more than a few seconds.
    engine::ActionManager* pActions = engine::Director::getInstance()->getActionManager();
    for (int i = 0; i < 16; ++i)
        pActions->update(0.5f);
}

float CReplayTable::waitBefore(int nStep) const {
    if (nStep <= 0 || nStep >= stepCount()) return MIN_WAIT;
    const DWORD dwThen = m_replay.records[m_steps[nStep - 1]].dwTimeMs;
    const DWORD dwNext = m_replay.records[m_steps[nStep]].dwTimeMs;
    const float fWait = dwNext > dwThen ? static_cast<float>(dwNext - dwThen) / 1000.0f : 0.0f;
    return std::clamp(fWait, MIN_WAIT, MAX_WAIT);
}

void CReplayTable::update(float dt) {
    if (!m_bPlaying) return;
    m_fWaited += dt * static_cast<float>(m_nSpeed);
    if (m_fWaited < waitBefore(m_nPosition)) return;
    m_fWaited = 0.0f;
    stepForward();
    if (m_nPosition >= stepCount()) pausePlaying();
}

const std::vector<zipai::tagReplayHand>& CReplayTable::handsShown() const {
    static const std::vector<zipai::tagReplayHand> none;
    return m_nPosition == 0 ? none : m_handsAt[m_nPosition - 1];
}

void CReplayTable::setOverlayVisible(bool bVisible) {
    m_bOverlay = bVisible;
    Show(m_pBar, bVisible);
    if (m_pStage != nullptr) m_pStage->setScale(bVisible ? STAGE_SCALE : 1.0f);
    showTableButtons(!bVisible);
    drawHands();
}

void CReplayTable::drawHands() {
    if (!m_pHands || m_pView == nullptr) return;
    m_pHands->removeAllChildren();
    engine::Node* pPanel = m_pView->getCardPanel();
    if (pPanel == nullptr) return;
    if (m_pHands->getParent() != pPanel) {
        m_pHands->removeFromParent();
        pPanel->addChild(m_pHands.get(), kHandsZ);
    }
    // The round end shows every hand itself; nothing is laid over it.
    const engine::ui::Widget* pEnd = m_pView->getRoundEndPanel();
    if (!m_bOverlay || m_nPosition == 0 || (pEnd != nullptr && pEnd->isVisibleInTree())) return;
    const std::vector<zipai::tagReplayHand>& hands = handsShown();
    for (WORD c = 0; c < hands.size() && c < m_pView->tableChairs(); ++c) {
        if (c == m_wViewChair) continue;
        std::vector<std::pair<BYTE, BYTE>> columns;  // card, copies
        for (BYTE i = 0; i < zipai::CARD_INDEX_COUNT; ++i)
            if (hands[c][i] != 0) columns.emplace_back(zipai::CardOfIndex(i), std::min<BYTE>(hands[c][i], 4));
        if (columns.empty()) continue;
        // In the card panel's own units, whatever the stage's scale.
        const engine::Vec2 seat = pPanel->convertToNodeSpace(m_pView->seatPosition(c));
        engine::RefPtr<engine::Sprite> probe(CZiPaiTableView::createCard_Out(0x01));
        const engine::Size card = probe ? probe->getContentSize() * kHandCardScale : engine::Size(45, 48);
        // Below the seat's head, towards the middle of the table.
        const bool bRight = seat.x > 960.0f;
        const float fWidth = card.width * static_cast<float>(columns.size());
        float fX = bRight ? seat.x - 100.0f - fWidth : seat.x + 100.0f;
        const float fY = seat.y - 60.0f;
        for (const auto& [cbCard, cbCopies] : columns) {
            for (BYTE n = 0; n < cbCopies; ++n) {
                engine::Sprite* pCard = CZiPaiTableView::createCard_Out(cbCard);
                if (pCard == nullptr) continue;
                pCard->setScale(kHandCardScale);
                pCard->setAnchorPoint(engine::Vec2(0, 1));
                pCard->setPosition(fX, fY - card.height * kHandOverlap * static_cast<float>(n));
                m_pHands->addChild(pCard, cbCopies - n);
            }
            fX += card.width;
        }
    }
}

void CReplayTable::updateBar() {
    if (m_pHandText != nullptr)
        m_pHandText->setString("回放 第" + std::to_string(m_replay.wHandNumber) + "局");
    if (m_pStepText != nullptr)
        m_pStepText->setString(std::to_string(m_nPosition) + " / " + std::to_string(stepCount()));
    if (m_pPlay != nullptr) m_pPlay->setTitleText(m_bPlaying ? "暂停" : "播放");
    if (m_pSpeed != nullptr) m_pSpeed->setTitleText("×" + std::to_string(m_nSpeed));
    if (m_pBack != nullptr) m_pBack->setEnabled(m_nPosition > 0);
    if (m_pNext != nullptr) m_pNext->setEnabled(m_nPosition < stepCount());
}

void CReplayTable::leaveSoon() {
    if (m_bLeaving) return;
    m_bLeaving = true;
    m_bPlaying = false;
    // Not from inside the press or the view's own call: the table may go with the scene.
    scheduleOnce(
        [this](float) {
            if (m_onLeave) m_onLeave();
        },
        0.0f, "ReplayLeave");
}

}  // namespace NS_ZiPaiTable
