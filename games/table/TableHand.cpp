// The own hand on screen: its pictures, the deal, and dragging cards between columns or up to throw.
#include "games/table/TableHand.h"

#include <algorithm>
#include <cmath>

#include "engine/Node.h"
#include "engine/sprite/Sprite.h"
#include "engine/ui/Widgets.h"
#include "games/table/CardPictures.h"

namespace NS_ZiPaiTable {

namespace {

using TouchType = engine::ui::Widget::TouchEventType;

constexpr int kDragZ = 999;
constexpr const char* kDealKey = "TableDeal";
constexpr float kDealGatherStep = 0.98f;  // of a card's width, between the columns dealt so far

}  // namespace

CTableHand::CTableHand(const tagTableStyle& style, std::unique_ptr<CColumnHand> pHand)
    : m_Style(style), m_pHand(std::move(pHand)) {}

void CTableHand::Bind(engine::Node* pCardPanel, engine::Node* pScheduler, tagHooks hooks) {
    m_pPanel = pCardPanel;
    m_pScheduler = pScheduler;
    m_Hooks = std::move(hooks);
    // Hand cards are drawn so that the lowest row, centred on the base line, ends at the bottom edge.
    engine::RefPtr<engine::Sprite> card(CreateHandCard(0x01));
    m_Size = card ? card->getContentSize() : engine::Size(104, 300);
    m_fScale = m_Size.height > 0 ? 2.0f * m_Style.fHandBaseY / m_Size.height : 1.0f;
    m_Size = engine::Size(m_Size.width * m_fScale, m_Size.height * m_fScale);
}

BYTE CTableHand::CountOf(BYTE cbCard) const {
    return zipai::IsValidCard(cbCard) ? m_cbCardIndex[zipai::IndexOfCard(cbCard)] : 0;
}

void CTableHand::Clear() {
    m_bDealing = false;
    if (m_pScheduler != nullptr) m_pScheduler->unschedule(kDealKey);
    m_pHand->Clear();
    std::fill(std::begin(m_cbCardIndex), std::end(m_cbCardIndex), BYTE{0});
    m_DealOrder.clear();
    m_nDealShown = 0;
    m_nDragSlot = -1;
}

void CTableHand::Deal(const BYTE cbCards[], int nCount) {
    zipai::TableOfCards(cbCards, static_cast<BYTE>(nCount), m_cbCardIndex);
    m_pHand->Deal(cbCards, nCount);
}

void CTableHand::Restore(const BYTE cbCardIndex[zipai::CARD_INDEX_COUNT]) {
    BYTE cbTable[zipai::CARD_INDEX_COUNT];
    for (BYTE i = 0; i < zipai::CARD_INDEX_COUNT; ++i)
        cbTable[i] = cbCardIndex[i] <= 4 ? cbCardIndex[i] : 0;
    std::vector<BYTE> cards(static_cast<std::size_t>(m_pHand->GetMaxSlots()));
    const BYTE cbCount = zipai::CardsOfTable(cbTable, cards.data(), static_cast<BYTE>(cards.size()));
    // What did not fit the hand is not in its count table either.
    Deal(cards.data(), cbCount);
}

engine::Sprite* CTableHand::SpriteOf(int nSlot) const {
    const BYTE cbCard = m_pHand->GetSlotCard(nSlot);
    if (cbCard == 0 || m_pPanel == nullptr) return nullptr;
    return dynamic_cast<engine::Sprite*>(m_pPanel->getChildByTag(TAG_BASE + cbCard * 100 + nSlot));
}

void CTableHand::Show(bool bDealing) {
    for (int nSlot : m_pHand->GetSlots()) {
        const BYTE cbCard = m_pHand->GetSlotCard(nSlot);
        const int nTag = TAG_BASE + cbCard * 100 + nSlot;
        m_pPanel->removeChildByTag(nTag);
        engine::Sprite* pCard = CreateHandCard(cbCard);
        if (pCard == nullptr) continue;
        pCard->setTag(nTag);
        pCard->setScale(m_fScale);
        // The touches land on a clear button the size of the card, riding on the picture.
        engine::ui::Button* pCover = engine::ui::Button::create("315/card_cen.png");
        pCover->setTag(nTag);
        pCover->setPosition(pCard->getContentSize().width / 2, pCard->getContentSize().height / 2);
        pCover->setSwallowTouches(true);
        pCover->addTouchEventListener(
            [this](engine::Ref* pSender, TouchType type) { OnTouch(pSender, static_cast<int>(type)); });
        pCard->addChild(pCover);
        pCard->setVisible(!bDealing);
        m_pPanel->addChild(pCard);
    }
    const bool bGather = m_Style.eDeal == DealStyle::Gather;
    if (!bDealing || !bGather) Layout();
    m_bDealing = false;
    if (!bDealing) return;
    // Gathered, the cards come in slot order; in place, column by column.
    m_DealOrder.clear();
    if (bGather) {
        for (int nSlot = 0; nSlot < m_pHand->GetSlotCount(); ++nSlot) {
            if (m_pHand->GetSlotCard(nSlot) != 0) m_DealOrder.push_back(nSlot);
        }
    } else {
        m_DealOrder = m_pHand->GetSlots();
    }
    m_nDealShown = 0;
    if (m_DealOrder.empty()) return;
    m_bDealing = true;
    DealNext();
    if (m_DealOrder.size() > 1) {
        m_pScheduler->schedule([this](float) { DealNext(); }, DEAL_INTERVAL,
                               static_cast<unsigned int>(m_DealOrder.size() - 2), DEAL_INTERVAL, kDealKey);
    }
}

void CTableHand::DealNext() {
    if (m_nDealShown >= static_cast<int>(m_DealOrder.size())) return;
    const int nSlot = m_DealOrder[static_cast<std::size_t>(m_nDealShown++)];
    if (engine::Sprite* pCard = SpriteOf(nSlot)) pCard->setVisible(true);
    if (m_Hooks.onDealtCard) m_Hooks.onDealtCard();
    if (m_nDealShown >= static_cast<int>(m_DealOrder.size())) {
        FinishDeal();
        return;
    }
    if (m_Style.eDeal != DealStyle::Gather) return;
    // The cards dealt so far, re-centred, their columns a little closer than in the hand.
    const auto dealt = m_DealOrder.begin() + m_nDealShown;
    std::vector<int> shownColumns;
    for (int c = 0; c < m_pHand->GetColumnCount(); ++c) {
        for (int s : m_pHand->GetColumn(c)) {
            if (std::find(m_DealOrder.begin(), dealt, s) != dealt) {
                shownColumns.push_back(c);
                break;
            }
        }
    }
    const float fStep = kDealGatherStep * m_Size.width;
    const int nShown = static_cast<int>(shownColumns.size());
    for (int j = 0; j < nShown; ++j) {
        const auto& column = m_pHand->GetColumn(shownColumns[static_cast<std::size_t>(j)]);
        for (int r = 0; r < static_cast<int>(column.size()); ++r) {
            engine::Sprite* pCard = SpriteOf(column[static_cast<std::size_t>(r)]);
            if (pCard == nullptr) continue;
            pCard->setPosition(m_Style.fHandCentreX + (j - (nShown - 1) / 2.0f) * fStep,
                               m_Style.fHandBaseY + m_Style.fHandRowStep * m_Size.height * r);
            pCard->setLocalZOrder(100 - r);
        }
    }
}

void CTableHand::FinishDeal() {
    if (m_pScheduler != nullptr) m_pScheduler->unschedule(kDealKey);
    for (int nSlot : m_pHand->GetSlots()) {
        if (engine::Sprite* pCard = SpriteOf(nSlot)) pCard->setVisible(true);
    }
    m_nDealShown = static_cast<int>(m_DealOrder.size());
    m_bDealing = false;
    Layout();
}

void CTableHand::Layout() {
    const int nColumns = m_pHand->GetColumnCount();
    const float w = m_Size.width;
    for (int c = 0; c < nColumns; ++c) {
        const auto& column = m_pHand->GetColumn(c);
        for (int r = 0; r < static_cast<int>(column.size()); ++r) {
            engine::Sprite* pCard = SpriteOf(column[static_cast<std::size_t>(r)]);
            if (pCard == nullptr) continue;
            pCard->setPosition(
                m_Style.fHandCentreX + c * w - nColumns * w / 2 + m_Style.fHandColumnOffset * w,
                m_Style.fHandBaseY + m_Style.fHandRowStep * m_Size.height * r);
            pCard->setLocalZOrder(100 - r);
            FitCover(pCard, r > 0);
        }
    }
}

void CTableHand::FitCover(engine::Sprite* pCard, bool bUnderLowerCard) const {
    // A card with one below it shows only its upper part (the one below lies over the rest): its
    // button covers that part alone, so that every touch lands on the card the player sees.
    engine::Node* pCover = pCard->getChildByTag(pCard->getTag());
    if (pCover == nullptr) return;
    const engine::Size card = pCard->getContentSize();
    const float fShown = bUnderLowerCard ? std::min(1.0f, m_Style.fHandRowStep) : 1.0f;
    pCover->setScaleY(fShown);
    pCover->setPosition(card.width / 2, card.height * (1.0f - fShown / 2));
}

void CTableHand::Remove(BYTE cbCard, int nCount) {
    if (!zipai::IsValidCard(cbCard)) return;
    for (int i = 0; i < nCount; ++i) {
        const int nSlot = m_pHand->RemoveCard(cbCard);
        if (nSlot < 0) break;
        m_pPanel->removeChildByTag(TAG_BASE + cbCard * 100 + nSlot);
        BYTE& cbHeld = m_cbCardIndex[zipai::IndexOfCard(cbCard)];
        if (cbHeld > 0) --cbHeld;
        if (m_nDragSlot == nSlot) m_nDragSlot = -1;
    }
    Layout();
}

bool CTableHand::OnlyKansHeld() const {
    return std::all_of(std::begin(m_cbCardIndex), std::end(m_cbCardIndex),
                       [](BYTE cbHeld) { return cbHeld == 0 || cbHeld >= 3; });
}

int CTableHand::ColumnAt(float x) const {
    const int nColumns = m_pHand->GetColumnCount();
    const float w = m_Size.width;
    // The left edge of the first column.
    const float fLeft = m_Style.fHandCentreX - nColumns * w / 2 + (m_Style.fHandColumnOffset - 0.5f) * w;
    return std::clamp(static_cast<int>(std::floor((x - fLeft) / w)), -1, nColumns);
}

void CTableHand::OnTouch(engine::Ref* pSender, int nTouchType) {
    auto* pCover = dynamic_cast<engine::ui::Widget*>(pSender);
    if (pCover == nullptr || m_bDealing) return;
    const int nTag = pCover->getTag() - TAG_BASE;
    const int nSlot = nTag % 100;
    const BYTE cbCard = static_cast<BYTE>(nTag / 100);
    if (m_pHand->GetSlotCard(nSlot) != cbCard || !zipai::IsValidCard(cbCard)) return;
    const bool bGranted = m_Hooks.isThrowGranted && m_Hooks.isThrowGranted();
    // Three of a kind stay together: they are a kan in the hand.
    const bool bKan = CountOf(cbCard) >= 3;
    if (bKan && !(m_Style.bKanThrowsWhenOnlyKans && bGranted && OnlyKansHeld())) return;
    engine::Sprite* pCard = SpriteOf(nSlot);
    if (pCard == nullptr) return;
    switch (static_cast<TouchType>(nTouchType)) {
        case TouchType::BEGAN:
            m_nDragSlot = nSlot;
            m_DragStart = pCard->getPosition();
            m_DragOffset =
                pCard->getPosition() - m_pPanel->convertToNodeSpace(pCover->getTouchBeganPosition());
            m_nDragZ = pCard->getLocalZOrder();
            pCard->setLocalZOrder(kDragZ);
            return;
        case TouchType::MOVED:
            if (m_nDragSlot == nSlot)
                pCard->setPosition(m_pPanel->convertToNodeSpace(pCover->getTouchMovePosition()) +
                                   m_DragOffset);
            return;
        case TouchType::ENDED:
        case TouchType::CANCELED:
            break;
    }
    if (m_nDragSlot != nSlot) return;
    m_nDragSlot = -1;
    const engine::Vec2 at = m_pPanel->convertToNodeSpace(pCover->getTouchEndPosition()) + m_DragOffset;
    pCard->setPosition(at);
    // Far enough up throws the card, whatever the sideways part of the drag; back to its place until
    // the server's OUT_CARD takes it out of the hand.
    if (at.y - m_DragStart.y > THROW_MIN_RISE && bGranted) {
        if (m_Hooks.onThrow) m_Hooks.onThrow(cbCard);
        pCard->setPosition(m_DragStart);
        pCard->setLocalZOrder(m_nDragZ);
        return;
    }
    const int nColumns = m_pHand->GetColumnCount();
    const int k = ColumnAt(at.x);
    // A kan may be thrown, never moved.
    bool bMoved = false;
    if (!bKan && (nColumns <= CColumnHand::FREE_DROP_COLUMNS || (k >= 0 && k < nColumns)) &&
        m_pHand->MoveSlotToColumn(nSlot, k)) {
        Layout();
        bMoved = true;
    }
    if (!bMoved) {
        pCard->setPosition(m_DragStart);
        pCard->setLocalZOrder(m_nDragZ);
    }
}

}  // namespace NS_ZiPaiTable
