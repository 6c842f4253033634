// The dissolve-vote panel of the PengHuZi table.
#include "games/penghuzi/DissolveLayer.h"

#include <cstring>

#include "engine/ui/Layout.h"
#include "engine/ui/LayoutLoader.h"
#include "engine/ui/Widgets.h"
#include "kernel/LvLog.h"
#include "lobby/LobbyText.h"
#include "lobby/TableViewCommon.h"

namespace NS_PengHuZi {

namespace {

constexpr const char* kLayoutPath = "315/Dissolve/DissolveLayer.csb";
constexpr const char* kTimerKey = "DissolveTime";
constexpr int kTagCountdown = 1;
constexpr int kTagApplicant = 2;
constexpr int kTagApplied = 204;
constexpr int kTagName = 3;   // 3, 4, 5
constexpr int kTagState = 6;  // 6, 7, 8
constexpr int kTagAgree = 9;
constexpr int kTagRefuse = 10;
constexpr int kListedRows = GAME_PLAYER - 1;
constexpr float kGap = 10.0f;
constexpr int kNameBytes = 96;
constexpr int kNameUnits = 32;

const char* StateKey(BYTE cbState) {
    switch (cbState) {
        case VOTE_WAIT:
            return "DissolveStatu_Wait";
        case VOTE_APPLIED:
        case VOTE_AGREED:
            return "DissolveStatu_Agree";
        case VOTE_REFUSED:
            return "DissolveStatu_Refuse";
        default:
            return nullptr;
    }
}

// The nickname sits at an odd offset of the packed record: it is copied out before it is read.
std::string Bracketed(const tagRoomLeaveData& player) {
    TCHAR szName[kNameUnits];
    std::memcpy(szName, reinterpret_cast<const BYTE*>(&player) + offsetof(tagRoomLeaveData, szNickName),
                sizeof(szName));
    return "[" + CDissolveLayer::SwitchTCharTochar(szName, kNameUnits) + "]";
}

}  // namespace

CDissolveLayer::CDissolveLayer(SendAction sendAction, OwnChair ownChair)
    : m_SendAction(std::move(sendAction)), m_OwnChair(std::move(ownChair)) {}

CDissolveLayer* CDissolveLayer::create(SendAction sendAction, OwnChair ownChair) {
    return autoreleaseCreated(new CDissolveLayer(std::move(sendAction), std::move(ownChair)));
}

bool CDissolveLayer::init() {
    if (!Layer::init()) return false;
    engine::Node* pRoot = engine::LayoutLoader::createNode(kLayoutPath);
    if (pRoot == nullptr) return false;
    addChild(pRoot);
    m_pPanel = pRoot->getChildByTag(0);
    if (m_pPanel == nullptr) {
        LvLog("qlog: %s has no panel", kLayoutPath);
        return false;
    }
    engine::Node* pHolder = m_pPanel->getChildByTag(kTagCountdown);
    if (pHolder != nullptr && !pHolder->getChildren().empty())
        m_pCountdown = dynamic_cast<engine::ui::TextBMFont*>(pHolder->getChildren().front());
    m_pAgree = dynamic_cast<engine::ui::Widget*>(m_pPanel->getChildByTag(kTagAgree));
    m_pRefuse = dynamic_cast<engine::ui::Widget*>(m_pPanel->getChildByTag(kTagRefuse));
    bool bComplete = m_pCountdown != nullptr && m_pAgree != nullptr && m_pRefuse != nullptr &&
                     textOf(kTagApplicant) != nullptr && textOf(kTagApplied) != nullptr;
    for (int r = 0; r < kListedRows; ++r)
        bComplete = bComplete && textOf(kTagName + r) != nullptr && textOf(kTagState + r) != nullptr;
    if (!bComplete) {
        LvLog("qlog: %s lacks a tagged widget", kLayoutPath);
        return false;
    }
    auto answer = [this](BYTE cbAction) {
        return [this, cbAction](engine::Ref*, engine::ui::Widget::TouchEventType type) {
            if (type != engine::ui::Widget::TouchEventType::ENDED) return;
            if (m_SendAction) m_SendAction(cbAction);
        };
    };
    m_pAgree->addTouchEventListener(answer(DISSOLVE_AGREE));
    m_pRefuse->addTouchEventListener(answer(DISSOLVE_REFUSE));
    setVisible(false);
    return true;
}

engine::ui::Text* CDissolveLayer::textOf(int nTag) const {
    return m_pPanel != nullptr ? dynamic_cast<engine::ui::Text*>(m_pPanel->getChildByTag(nTag)) : nullptr;
}

std::string CDissolveLayer::SwitchTCharTochar(const TCHAR* pszText, int nUnits) {
    return lobbytext::Utf8(pszText, nUnits, kNameBytes + 1);
}

void CDissolveLayer::setGameDissolveInfo(const tagRoomLeaveData players[GAME_PLAYER], INT32 nSecondsLeft,
                                         BYTE cbStates[GAME_PLAYER]) {
    // The applicant: the last chair in the applied state, chair 0 when none is.
    WORD wApplicant = 0;
    for (WORD i = 0; i < GAME_PLAYER; ++i) {
        if (cbStates[i] != VOTE_APPLIED) continue;
        engine::ui::Text* pApplicant = textOf(kTagApplicant);
        engine::ui::Text* pApplied = textOf(kTagApplied);
        pApplicant->setString(Bracketed(players[i]));
        pApplied->setPositionX(pApplicant->getPositionX() + pApplicant->getContentSize().width + kGap +
                               pApplied->getContentSize().width / 2);
        wApplicant = i;
    }
    // The other three in seat order after the applicant.
    for (int r = 0; r < kListedRows; ++r) {
        const WORD wChair = static_cast<WORD>((wApplicant + 1 + r) % GAME_PLAYER);
        engine::ui::Text* pName = textOf(kTagName + r);
        pName->setString(Bracketed(players[wChair]));
        if (cbStates[wChair] == VOTE_APPLIED) cbStates[wChair] = VOTE_AGREED;
        engine::ui::Text* pState = textOf(kTagState + r);
        const char* pszKey = StateKey(cbStates[wChair]);
        pState->setString(pszKey != nullptr ? tableview::TableText(pszKey) : std::string());
        pState->setPositionX(pName->getPositionX() + pName->getContentSize().width + kGap);
    }
    const WORD wMeChair = m_OwnChair ? m_OwnChair() : INVALID_CHAIR;
    setActionButtonState(wMeChair < GAME_PLAYER && cbStates[wMeChair] == VOTE_WAIT);

    unschedule(kTimerKey);
    m_nSecondsLeft = nSecondsLeft;
    m_pCountdown->setString(std::to_string(m_nSecondsLeft));
    if (m_nSecondsLeft <= 0) {
        // Nothing left to count: the vote is over as far as this panel can tell.
        hideGameDissolveLayer();
        return;
    }
    schedule([this](float dt) { onDissolveTime(dt); }, 1.0f, static_cast<unsigned int>(m_nSecondsLeft - 1),
             1.0f, kTimerKey);
}

void CDissolveLayer::onDissolveTime(float) {
    --m_nSecondsLeft;
    m_pCountdown->setString(std::to_string(m_nSecondsLeft));
    if (m_nSecondsLeft <= 0) hideGameDissolveLayer();
}

void CDissolveLayer::showGameDissolveLayer() {
    // A report with no time left hid the panel already; it stays hidden.
    if (m_nSecondsLeft > 0) setVisible(true);
}

void CDissolveLayer::hideGameDissolveLayer() {
    unschedule(kTimerKey);
    setVisible(false);
}

void CDissolveLayer::setActionButtonState(bool bShow) {
    m_pAgree->setVisible(bShow);
    m_pRefuse->setVisible(bShow);
}

std::string CDissolveLayer::getCountdownText() const {
    return m_pCountdown != nullptr ? m_pCountdown->getString() : std::string();
}

}  // namespace NS_PengHuZi
