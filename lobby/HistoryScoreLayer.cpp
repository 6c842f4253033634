// CHistoryScoreLayer: the history scores panel (see HistoryScoreLayer.h).
#include "lobby/HistoryScoreLayer.h"

#include <cstdio>

#include "engine/ui/EditBox.h"
#include "engine/ui/Layout.h"
#include "engine/ui/LayoutLoader.h"
#include "engine/ui/Widgets.h"
#include "kernel/LvLog.h"
#include "lobby/LobbyText.h"
#include "lobby/ReplayDesk.h"
#include "plaza/MissionPlaza.h"

namespace {

template <class T>
T* Find(engine::Node* pRoot, const std::string& strName) {
    return dynamic_cast<T*>(engine::ui::Helper::seekWidgetByName(pRoot, strName));
}

std::string Number(long long n) {
    char sz[24];
    std::snprintf(sz, sizeof(sz), "%lld", n);
    return sz;
}

}  // namespace

CHistoryScoreLayer* CHistoryScoreLayer::create() { return autoreleaseCreated(new CHistoryScoreLayer()); }

CHistoryScoreLayer::~CHistoryScoreLayer() {
    if (m_pModel != nullptr) m_pModel->release();
}

bool CHistoryScoreLayer::init() {
    if (!engine::Layer::init()) return false;
    m_pRoot = engine::LayoutLoader::createNode(HISTORY_SCORE_LAYER_FILE);
    if (m_pRoot == nullptr) {
        LvLog("qlog: history layout missing: %s", HISTORY_SCORE_LAYER_FILE);
        return false;
    }
    addChild(m_pRoot);
    m_pList = Find<engine::ui::ListView>(m_pRoot, "ListView_1");
    if (m_pList == nullptr) {
        LvLog("qlog: history layout has no list: %s", HISTORY_SCORE_LAYER_FILE);
        return false;
    }
    if (auto* pClose = engine::ui::Helper::seekWidgetByName(m_pRoot, "Button_ck"))
        pClose->addClickEventListener([this](engine::Ref*) { hideHistoryScoreLayer(); });
    if (auto* pClose = engine::ui::Helper::seekWidgetByName(m_pRoot, "Button_handsClose"))
        pClose->addClickEventListener([this](engine::Ref*) { hideHands(); });
    if (auto* pCode = engine::ui::Helper::seekWidgetByName(m_pRoot, "Button_replayCode"))
        pCode->addClickEventListener([this](engine::Ref*) { onCodeEntered(); });
    setVisible(false);
    return true;
}

void CHistoryScoreLayer::showHistoryScoreLayer() {
    hideHands();
    updateScoreInfo();
    setVisible(true);
}

void CHistoryScoreLayer::setReplaysOffered(bool bOffered) {
    if (m_bReplays == bOffered) return;
    m_bReplays = bOffered;
    for (const char* pszName : {"EditBox_replayCode", "Button_replayCode"})
        if (auto* pWidget = engine::ui::Helper::seekWidgetByName(m_pRoot, pszName)) pWidget->setVisible(bOffered);
    if (isVisible()) updateScoreInfo();
}

void CHistoryScoreLayer::showHands(const tagReplayRoomHands& hands) {
    auto* pPanel = engine::ui::Helper::seekWidgetByName(m_pRoot, "Panel_hands");
    auto* pGrid = engine::ui::Helper::seekWidgetByName(m_pRoot, "Panel_handGrid");
    if (pPanel == nullptr || pGrid == nullptr) return;
    pGrid->removeAllChildren();
    // Six to a row, from the top left, as many rows as the room played (18 hands: three).
    constexpr int kColumns = 6;
    constexpr float kWidth = 160.0f, kHeight = 96.0f, kGapX = 20.0f, kGapY = 28.0f;
    const float fLeft = (pGrid->getContentSize().width - kColumns * kWidth - (kColumns - 1) * kGapX) / 2;
    for (std::size_t i = 0; i < hands.Hands.size(); ++i) {
        auto* pButton = engine::ui::Button::create("common/button/btn_blue_normal.png", "common/button/btn_blue_pressed.png");
        if (pButton == nullptr) continue;
        pButton->setScale9Enabled(true);
        pButton->setCapInsets(engine::Rect(40, 30, 160, 30));
        pButton->setContentSize(engine::Size(kWidth, kHeight));
        pButton->setTitleText("第" + std::to_string(hands.Hands[i]) + "局");
        pButton->setTitleFontSize(36);
        pButton->setName("Button_hand_" + std::to_string(hands.Hands[i]));
        const int nRow = static_cast<int>(i) / kColumns, nColumn = static_cast<int>(i) % kColumns;
        pButton->setPosition(engine::Vec2(fLeft + kWidth / 2 + nColumn * (kWidth + kGapX),
                                          pGrid->getContentSize().height - kHeight / 2 - nRow * (kHeight + kGapY)));
        const DWORD dwReplayRoom = hands.dwReplayRoom;
        const WORD wHand = hands.Hands[i];
        pButton->addClickEventListener([this, dwReplayRoom, wHand](engine::Ref*) {
            hideHands();
            CReplayDesk::Instance().Watch(dwReplayRoom, wHand);
        });
        pGrid->addChild(pButton);
    }
    if (auto* pTitle = Find<engine::ui::Text>(m_pRoot, "Text_handsTitle"))
        pTitle->setString("房间 " + Number(hands.dwRoomNumber) + " · 选择要观看的一局");
    pPanel->setVisible(true);
}

void CHistoryScoreLayer::hideHands() {
    if (auto* pPanel = engine::ui::Helper::seekWidgetByName(m_pRoot, "Panel_hands")) pPanel->setVisible(false);
}

void CHistoryScoreLayer::onCodeEntered() {
    auto* pEdit = Find<engine::ui::EditBox>(m_pRoot, "EditBox_replayCode");
    if (pEdit == nullptr) return;
    pEdit->detachWithIME();
    if (!CReplayDesk::Instance().WatchByCode(pEdit->getText())) pEdit->setText("");
}

void CHistoryScoreLayer::updateScoreInfo() {
    CMissionPlaza* pPlaza = CMissionPlaza::m_pMissionPlaza;
    GameTaskInfo* pTasks = pPlaza != nullptr ? pPlaza->GetGameTaskInfo() : nullptr;
    updateScoreInfo(pTasks != nullptr ? pTasks->CopyTotalRecords() : std::vector<tagRoomTotalRecord>());
}

void CHistoryScoreLayer::updateScoreInfo(const std::vector<tagRoomTotalRecord>& Records) {
    // The first item of the layout is the row model; later rebuilds keep using it.
    if (m_pModel == nullptr) {
        m_pModel = m_pList->getItem(0);
        if (m_pModel == nullptr) return;
        m_pModel->retain();
        m_pModel->setVisible(false);
        m_pList->setItemModel(m_pModel);
    }
    m_pList->removeAllItems();
    if (auto* pEmpty = engine::ui::Helper::seekWidgetByName(m_pRoot, "Text_empty")) pEmpty->setVisible(Records.empty());
    if (Records.empty()) {
        m_pList->pushBackDefaultItem();  // one hidden row: the list looks empty
        return;
    }
    for (std::size_t i = 0; i < Records.size(); ++i) {
        m_pList->pushBackDefaultItem();
        engine::ui::Widget* pRow = m_pList->getItem(i);
        if (pRow == nullptr) continue;
        pRow->setVisible(true);
        FillRow(pRow, static_cast<int>(i + 1), Records[i]);
    }
    m_pList->refreshView();
    m_pList->jumpToTop();
}

void CHistoryScoreLayer::FillRow(engine::ui::Widget* pRow, int nRank, const tagRoomTotalRecord& Record) {
    if (auto* pRank = Find<engine::ui::TextBMFont>(pRow, "BitmapFontLabel_Ranking")) pRank->setString(Number(nRank));
    if (auto* pRoom = Find<engine::ui::TextBMFont>(pRow, "BitmapFontLabel_RoomID"))
        pRoom->setString(Number(Record.dwRoomNumber));
    if (auto* pTime = Find<engine::ui::Text>(pRow, "Text_Time")) pTime->setString(Record.TimeText());
    for (int k = 1; k <= PLAYERS; ++k) {
        TCHAR szName[32];
        Record.NickName(k - 1, szName);
        const std::string strName = lobbytext::Utf8(szName, NAME_BYTES);
        if (auto* pName = Find<engine::ui::Text>(pRow, "UersName_" + std::to_string(k))) pName->setString(strName);
        // A chair nobody sat on (a three-player room) shows no score either.
        if (auto* pScore = Find<engine::ui::Text>(pRow, "UersScore_" + std::to_string(k)))
            pScore->setString(strName.empty() ? std::string() : Number(Record.Score(k - 1)));
    }
    if (auto* pReplay = Find<engine::ui::Button>(pRow, "Button_replay")) {
        pReplay->setVisible(m_bReplays);
        const DWORD dwRoomNumber = Record.dwRoomNumber;
        const std::string strTime = Record.TimeText();
        pReplay->addClickEventListener(
            [dwRoomNumber, strTime](engine::Ref*) { CReplayDesk::Instance().AskHands(dwRoomNumber, strTime); });
    }
}
