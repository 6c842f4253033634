// What lies in front of every chair: weaves, discards, the card on show and the pending card.
#include "games/table/TableBoard.h"

#include <algorithm>

#include "engine/Node.h"
#include "engine/actions/Action.h"
#include "engine/sprite/Sprite.h"
#include "games/table/CardPictures.h"
#include "kernel/LvLog.h"
#include "zipai/ZiPaiCard.h"

namespace NS_ZiPaiTable {

namespace {

constexpr int kWeaveZ = 20;  // + the card's row
constexpr int kDiscardZ = 10;
constexpr int kShowZ = 300;

// base moved dist one way (dir 1), the other (-1), or not at all (0).
float Step(float fBase, int nDir, float fDist) {
    if (nDir > 0) return fBase + fDist;
    if (nDir < 0) return fBase - fDist;
    return fBase;
}

}  // namespace

void CTableBoard::Bind(engine::Node* pCardPanel, engine::Size tableCard, ViewPosOf viewPosOf,
                       OwnChair ownChair) {
    m_pPanel = pCardPanel;
    m_sizeCard = tableCard;
    m_ViewPosOf = std::move(viewPosOf);
    m_OwnChair = std::move(ownChair);
}

void CTableBoard::Clear() {
    for (auto& chair : m_Weaves)
        std::fill(std::begin(chair), std::end(chair), tagTableWeave{});
    std::memset(m_cbDiscardCard, 0, sizeof(m_cbDiscardCard));
    std::memset(m_cbDiscardCount, 0, sizeof(m_cbDiscardCount));
    std::memset(m_cbDiscardTally, 0, sizeof(m_cbDiscardTally));
    m_wPendingUser = INVALID_CHAIR;
    m_cbPendingCard = 0;
    m_cbShowCard = 0;
}

// ---------------------------------------------------------------- weaves

const tagTableWeave& CTableBoard::Weave(WORD wChair, int nWeave) const {
    static const tagTableWeave kNone{};
    if (wChair >= MAX_CHAIRS || nWeave < 0 || nWeave >= m_nMaxWeaves) return kNone;
    return m_Weaves[wChair][nWeave];
}

bool CTableBoard::AddWeave(WORD wChair, const tagTableWeave& weave) {
    if (wChair >= m_Style.wChairs) return false;
    tagTableWeave* pWeaves = m_Weaves[wChair];
    if (weave.cbKind == WEAVE_TI || weave.cbKind == WEAVE_PAO) {
        for (int k = 0; k < m_nMaxWeaves; ++k) {
            if ((pWeaves[k].cbKind == WEAVE_WEI || pWeaves[k].cbKind == WEAVE_PENG) &&
                pWeaves[k].cbCenter == weave.cbCenter) {
                pWeaves[k] = weave;
                return true;
            }
        }
    }
    for (int k = 0; k < m_nMaxWeaves; ++k) {
        if (pWeaves[k].cbKind == 0) {
            pWeaves[k] = weave;
            return true;
        }
    }
    LvLog("qlog: %s chair %u has no room for a weave", m_Style.pszName, static_cast<unsigned>(wChair));
    return false;
}

void CTableBoard::SetWeave(WORD wChair, int nWeave, const tagTableWeave& weave) {
    if (wChair >= m_Style.wChairs || nWeave < 0 || nWeave >= m_nMaxWeaves) return;
    m_Weaves[wChair][nWeave] = weave;
}

void CTableBoard::DrawWeaves(WORD wChair) {
    if (wChair >= m_Style.wChairs) return;
    const int p = m_ViewPosOf(wChair);
    const bool bOwn = wChair == m_OwnChair();
    const float w = m_sizeCard.width, h = m_sizeCard.height;
    const tagPoint anchor = m_Style.Weave[p];
    for (int k = 0; k < m_nMaxWeaves; ++k) {
        for (int i = 0; i < 4; ++i)
            m_pPanel->removeChildByTag(TAG_WEAVE_BASE + 100 * wChair + 10 * k + i);
        const tagTableWeave& weave = m_Weaves[wChair][k];
        if (weave.cbKind == 0) continue;
        const bool bChi = weave.cbKind == WEAVE_CHI || weave.cbKind == WEAVE_CHI2;
        const bool bDiscarded = DiscardedCount(weave.cbCenter) > 0;
        const float x = Step(anchor.x, m_Style.nWeaveDirection[p], k * w);
        for (int i = 0; i < std::min<int>(weave.cbCount, 4); ++i) {
            BYTE cbFace = bChi ? weave.cbCards[i] : weave.cbCenter;
            if (weave.cbKind == WEAVE_WEI && !(i == 0 && (bDiscarded || bOwn))) cbFace = 0;
            if (weave.cbKind == WEAVE_TI && !(i == 0 && bOwn)) cbFace = 0;
            engine::Sprite* pCard = CreateTableCard(cbFace);
            if (pCard == nullptr) continue;
            pCard->setPosition(x, anchor.y - i * h);
            pCard->setTag(TAG_WEAVE_BASE + 100 * wChair + 10 * k + i);
            m_pPanel->addChild(pCard, kWeaveZ + i);
        }
    }
}

// ---------------------------------------------------------------- discards

BYTE CTableBoard::Discard(WORD wChair, int nSlot) const {
    if (wChair >= MAX_CHAIRS || nSlot < 0 || nSlot >= MAX_DISCARD_SLOTS) return 0;
    return m_cbDiscardCard[wChair][nSlot];
}

int CTableBoard::DiscardedCount(BYTE cbCard) const {
    return zipai::IsValidCard(cbCard) ? m_cbDiscardTally[zipai::IndexOfCard(cbCard)] : 0;
}

void CTableBoard::AddDiscard(WORD wChair, BYTE cbCard) {
    if (wChair >= m_Style.wChairs || !zipai::IsValidCard(cbCard)) return;
    const int s = m_cbDiscardCount[wChair];
    if (s >= MAX_DISCARD_SLOTS) return;
    m_cbDiscardCard[wChair][s] = cbCard;
    ++m_cbDiscardCount[wChair];
    ++m_cbDiscardTally[zipai::IndexOfCard(cbCard)];
    engine::Sprite* pCard = CreateTableCard(cbCard);
    if (pCard == nullptr) return;
    const int p = m_ViewPosOf(wChair);
    const tagDiscardRows& rows = m_Style.DiscardRows[p];
    const float fUnit = m_Style.bDiscardStepByHeight ? m_sizeCard.height : m_sizeCard.width;
    const float fAlong = static_cast<float>(s % rows.nRow) * fUnit;
    const float fAcross = static_cast<float>(s / rows.nRow) * fUnit;
    const tagPoint anchor = m_Style.Discard[p];
    pCard->setPosition(Step(Step(anchor.x, rows.nAlongX, fAlong), rows.nAcrossX, fAcross),
                       Step(Step(anchor.y, rows.nAlongY, fAlong), rows.nAcrossY, fAcross));
    pCard->setTag(p * 100 + s + TAG_DISCARD_BASE);
    m_pPanel->addChild(pCard, kDiscardZ);
}

// ---------------------------------------------------------------- on show and pending

void CTableBoard::ShowCard(WORD wChair, BYTE cbCard, bool bShown) {
    RemoveShowCard();
    if (wChair >= m_Style.wChairs || !zipai::IsValidCard(cbCard)) return;
    const bool bOwn = wChair == m_OwnChair();
    if (!bShown && !bOwn) return;
    engine::Sprite* pCard = CreateBigCard(cbCard);
    if (pCard == nullptr) return;
    m_cbShowCard = cbCard;
    const tagPoint anchor = m_Style.Show[m_ViewPosOf(wChair)];
    pCard->setPosition(anchor.x, anchor.y);
    pCard->setTag(TAG_SHOW_CARD);
    pCard->setScale(bOwn ? m_Style.fOwnShowScale : m_Style.fShowScale);
    if (engine::Scale9Sprite* pFrame =
            engine::Scale9Sprite::create("315/card_sel_ex.png", engine::Rect(20, 30, 1, 1))) {
        pFrame->setContentSize(engine::Size(128, 354));
        pFrame->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
        pFrame->setPosition(58, 172);
        pFrame->runAction(engine::RepeatForever::create(
            engine::Sequence::create(engine::FadeIn::create(1.0f), engine::FadeOut::create(1.0f))));
        pCard->addChild(pFrame);
    }
    m_pPanel->addChild(pCard, kShowZ);
}

void CTableBoard::RemoveShowCard() {
    m_pPanel->removeChildByTag(TAG_SHOW_CARD);
    m_cbShowCard = 0;
}

void CTableBoard::SetPending(WORD wChair, BYTE cbCard) {
    if (wChair >= m_Style.wChairs || m_wPendingUser == wChair) return;
    if (m_wPendingUser < m_Style.wChairs) AddDiscard(m_wPendingUser, m_cbPendingCard);
    m_wPendingUser = wChair;
    m_cbPendingCard = cbCard;
}

void CTableBoard::ClearPending() {
    m_wPendingUser = INVALID_CHAIR;
    m_cbPendingCard = 0;
}

}  // namespace NS_ZiPaiTable
