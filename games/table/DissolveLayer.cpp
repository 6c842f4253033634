// The dissolve-vote panel: who applied, the listed chairs' answers, the own buttons, the countdown.
#include "games/table/DissolveLayer.h"

#include "engine/ui/Layout.h"
#include "engine/ui/LayoutLoader.h"
#include "engine/ui/Widgets.h"
#include "games/table/TableRecords.h"
#include "games/table/TableText.h"
#include "kernel/LvLog.h"

namespace NS_ZiPaiTable {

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
constexpr float kGap = 10.0f;
// The word after the countdown's digits ("秒"), set off from them by this much.
constexpr const char* kCountdownUnitName = "Text_time_cap";
constexpr float kUnitGap = 12.0f;

// Each answer in a colour of its own, so that a glance tells who is still to answer.
engine::Color4B StateColour(BYTE cbState) {
    switch (cbState) {
        case VOTE_WAIT:
            return engine::Color4B(246, 204, 110, 255);
        case VOTE_REFUSED:
            return engine::Color4B(255, 112, 92, 255);
        default:
            return engine::Color4B(140, 230, 120, 255);
    }
}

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

}  // namespace

CTableDissolveLayer::CTableDissolveLayer(WORD wChairs, SendAction sendAction, OwnChair ownChair,
                                         const char* pszDescription)
    : m_wChairs(wChairs),
      m_SendAction(std::move(sendAction)),
      m_OwnChair(std::move(ownChair)),
      m_strDescription(pszDescription != nullptr ? pszDescription : "CTableDissolveLayer") {}

CTableDissolveLayer* CTableDissolveLayer::create(WORD wChairs, SendAction sendAction, OwnChair ownChair,
                                                 const char* pszDescription) {
    return autoreleaseCreated(
        new CTableDissolveLayer(wChairs, std::move(sendAction), std::move(ownChair), pszDescription));
}

void CTableDissolveLayer::setGameDissolveInfo(const std::vector<std::string>& names,
                                              std::int32_t nSecondsLeft, BYTE cbStates[]) {
    auto nameOf = [&names](WORD wChair) { return wChair < names.size() ? names[wChair] : std::string(); };
    // The applicant: the last chair in the applied state (chair 0 stands for none).
    WORD wApplicant = 0;
    std::string strApplicant;
    for (WORD i = 0; i < m_wChairs; ++i) {
        if (cbStates[i] != VOTE_APPLIED) continue;
        strApplicant = "[" + nameOf(i) + "]";
        wApplicant = i;
    }
    // Every chair when they all fit the rows, else the others in seat order after the applicant.
    const bool bAllListed = m_wChairs <= LAYOUT_ROWS;
    std::vector<tagRow> rows;
    for (WORD r = 0; r < std::min<WORD>(m_wChairs, LAYOUT_ROWS); ++r) {
        const WORD wChair = bAllListed ? r : static_cast<WORD>((wApplicant + 1 + r) % m_wChairs);
        if (cbStates[wChair] == VOTE_APPLIED) cbStates[wChair] = VOTE_AGREED;
        rows.push_back({"[" + nameOf(wChair) + "]", cbStates[wChair]});
    }
    const WORD wMeChair = m_OwnChair ? m_OwnChair() : INVALID_CHAIR;
    showVote(strApplicant, rows, wMeChair < m_wChairs && cbStates[wMeChair] == VOTE_WAIT, nSecondsLeft);
}

bool CTableDissolveLayer::init() {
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
    for (int r = 0; r < LAYOUT_ROWS; ++r)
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

engine::ui::Text* CTableDissolveLayer::textOf(int nTag) const {
    return m_pPanel != nullptr ? dynamic_cast<engine::ui::Text*>(m_pPanel->getChildByTag(nTag)) : nullptr;
}

void CTableDissolveLayer::showVote(const std::string& strApplicant, const std::vector<tagRow>& rows,
                                   bool bOwnAnswerOpen, std::int32_t nSecondsLeft) {
    if (!strApplicant.empty()) {
        engine::ui::Text* pApplicant = textOf(kTagApplicant);
        engine::ui::Text* pApplied = textOf(kTagApplied);
        pApplicant->setString(strApplicant);
        pApplied->setPositionX(pApplicant->getPositionX() + pApplicant->getContentSize().width + kGap +
                               pApplied->getContentSize().width / 2);
    }
    for (int r = 0; r < LAYOUT_ROWS && r < static_cast<int>(rows.size()); ++r) {
        engine::ui::Text* pName = textOf(kTagName + r);
        pName->setString(rows[r].strName);
        engine::ui::Text* pState = textOf(kTagState + r);
        const char* pszKey = StateKey(rows[r].cbState);
        pState->setString(pszKey != nullptr ? TableText(pszKey) : std::string());
        pState->setTextColor(StateColour(rows[r].cbState));
        pState->setPositionX(pName->getPositionX() + pName->getContentSize().width + kGap);
    }
    setActionButtonState(bOwnAnswerOpen);

    unschedule(kTimerKey);
    m_nSecondsLeft = nSecondsLeft;
    showCountdown();
    if (m_nSecondsLeft <= 0) {
        // Nothing left to count: the vote is over as far as this panel can tell.
        hideGameDissolveLayer();
        return;
    }
    schedule([this](float dt) { onDissolveTime(dt); }, 1.0f, static_cast<unsigned int>(m_nSecondsLeft - 1),
             1.0f, kTimerKey);
}

void CTableDissolveLayer::onDissolveTime(float) {
    --m_nSecondsLeft;
    showCountdown();
    if (m_nSecondsLeft <= 0) hideGameDissolveLayer();
}

// The seconds and their unit as one group, centred on the holder, however many digits there are.
void CTableDissolveLayer::showCountdown() {
    m_pCountdown->setString(std::to_string(m_nSecondsLeft));
    engine::Node* pHolder = m_pCountdown->getParent();
    engine::Node* pUnit = pHolder != nullptr ? pHolder->getChildByName(kCountdownUnitName) : nullptr;
    if (pUnit == nullptr) return;
    const float fDigits = m_pCountdown->getContentSize().width;
    const float fWidth = fDigits + kUnitGap + pUnit->getContentSize().width;
    m_pCountdown->setAnchorPoint(engine::Vec2(0.0f, m_pCountdown->getAnchorPoint().y));
    m_pCountdown->setPositionX(-fWidth / 2);
    pUnit->setAnchorPoint(engine::Vec2(0.0f, pUnit->getAnchorPoint().y));
    pUnit->setPositionX(-fWidth / 2 + fDigits + kUnitGap);
}

void CTableDissolveLayer::showGameDissolveLayer() {
    // A report with no time left hid the panel already; it stays hidden.
    if (m_nSecondsLeft > 0) setVisible(true);
}

void CTableDissolveLayer::hideGameDissolveLayer() {
    unschedule(kTimerKey);
    setVisible(false);
}

void CTableDissolveLayer::setActionButtonState(bool bShow) {
    m_pAgree->setVisible(bShow);
    m_pRefuse->setVisible(bShow);
}

std::string CTableDissolveLayer::getCountdownText() const {
    return m_pCountdown != nullptr ? m_pCountdown->getString() : std::string();
}

}  // namespace NS_ZiPaiTable
