// CTableHand: the own hand on screen. It keeps the hand (a CColumnHand of the game's limits) with
// its count table, draws a card picture per slot in the table's card panel (tag 10000 + 100 card +
// slot, each with a clear button "315/card_cen.png" that takes the touches), deals the cards one by
// one, and lets the player drag them: dropped on another column a card moves there, dragged well
// up while the throw is granted it is thrown (the table says so, and the server's OUT_CARD takes
// it out of the hand). A card held three times or more stays together (a kan).
//
// Column k of n and row r (0 the lowest) lie at x = centre + k w - n w / 2 + offset w and
// y = base + rowStep h r, drawn over the rows below them. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "engine/base/Types.h"
#include "games/table/ColumnHand.h"
#include "games/table/TableStyle.h"
#include "zipai/ZiPaiCard.h"

namespace engine {
class Node;
class Ref;
class Sprite;
}  // namespace engine

namespace NS_ZiPaiTable {

class CTableHand {
public:
    static constexpr int TAG_BASE = 10000;           // + 100 card + slot
    static constexpr float DEAL_INTERVAL = 0.25f;    // seconds between two dealt cards
    static constexpr float THROW_MIN_RISE = 250.0f;  // a drag this far up throws the card

    struct tagHooks {
        std::function<bool()> isThrowGranted;
        std::function<void(BYTE cbCard)> onThrow;  // a card dragged up while granted
        std::function<void()> onDealtCard;         // a card of the deal appears
    };

    CTableHand(const tagTableStyle& style, std::unique_ptr<CColumnHand> pHand);

    // The card panel the pictures go into and the node whose scheduler deals.
    void Bind(engine::Node* pCardPanel, engine::Node* pScheduler, tagHooks hooks);

    const CColumnHand& Model() const { return *m_pHand; }
    // How many of each card the hand holds (card index 0..19).
    const BYTE* CountTable() const { return m_cbCardIndex; }
    BYTE CountOf(BYTE cbCard) const;
    // A hand card as drawn.
    engine::Size CardSize() const { return m_Size; }

    // Forgets the hand and stops a deal (the pictures go with the card panel's).
    void Clear();
    // The dealt cards (0 and other bytes that are no card are skipped), up to the hand's limit.
    void Deal(const BYTE cbCards[], int nCount);
    // The hand of a count table (entries above four are no hand): what fits the hand's limit.
    void Restore(const BYTE cbCardIndex[zipai::CARD_INDEX_COUNT]);
    // Puts a picture on every card; with bDealing they appear one by one.
    void Show(bool bDealing);
    // The pictures where the columns put them.
    void Layout();
    void FitCover(engine::Sprite* pCard, bool bUnderLowerCard) const;
    // Takes up to nCount copies of a card out of the hand and off the table.
    void Remove(BYTE cbCard, int nCount);

    bool IsDealing() const { return m_bDealing; }
    // Finishes the deal at once.
    void FinishDeal();

    engine::Sprite* SpriteOf(int nSlot) const;

private:
    void DealNext();
    void OnTouch(engine::Ref* pSender, int nTouchType);
    bool OnlyKansHeld() const;
    // The column under a point of the card panel: -1 left of the first, n right of the last.
    int ColumnAt(float x) const;

    const tagTableStyle& m_Style;
    std::unique_ptr<CColumnHand> m_pHand;
    BYTE m_cbCardIndex[zipai::CARD_INDEX_COUNT] = {};
    engine::Node* m_pPanel = nullptr;
    engine::Node* m_pScheduler = nullptr;
    tagHooks m_Hooks;
    engine::Size m_Size;  // a hand card as drawn
    float m_fScale = 1.0f;

    bool m_bDealing = false;
    std::vector<int> m_DealOrder;
    int m_nDealShown = 0;

    engine::Vec2 m_DragStart;
    engine::Vec2 m_DragOffset;
    int m_nDragZ = 0;
    int m_nDragSlot = -1;
};

}  // namespace NS_ZiPaiTable
