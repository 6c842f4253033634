// CHistoryScoreLayer: the history scores panel (see HistoryScoreLayer.h).
#include "lobby/HistoryScoreLayer.h"

#include <cstdio>

#include "engine/ui/Layout.h"
#include "engine/ui/LayoutLoader.h"
#include "engine/ui/Widgets.h"
#include "kernel/LvLog.h"
#include "lobby/LobbyText.h"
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
    setVisible(false);
    return true;
}

void CHistoryScoreLayer::showHistoryScoreLayer() {
    updateScoreInfo();
    setVisible(true);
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
}
