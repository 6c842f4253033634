// CChiSelection: the chi selection "Panel_chi_select" over three levels ("Image_bg", "Image_bg_0",
// "Image_bg_1", each with a "Panel_card" holder; "Button_close" closes it). Level 1 lists the chi
// options on the offered card in the own hand, each a button "315/card_sel.png" tagged option
// number x 100 + chi kind showing the three cards of its row. A choice takes its row out of that
// level's hand; while copies of the card are still held, the next level lists the bi rows that use
// them, otherwise the choice goes out: the kinds chosen on each level (0 for a level not needed).
// A choice made again on an earlier level drops the later levels and stays marked on its own.
//
// The game's card rules find the options (FindOptions). Main thread only.
#pragma once

#include <functional>

#include "engine/base/Types.h"
#include "games/table/TableRecords.h"
#include "zipai/ZiPaiCard.h"

namespace engine {
class Node;
}
namespace engine::ui {
class Widget;
}

namespace NS_ZiPaiTable {

class CChiSelection {
public:
    // The chi options on a card in a hand's count table; returns how many (at most MAX_CHI_OPTIONS).
    using FindOptions = std::function<int(const BYTE cbCardIndex[zipai::CARD_INDEX_COUNT], BYTE cbCard,
                                          tagChiOption options[MAX_CHI_OPTIONS])>;
    using Send = std::function<void(BYTE cbChiKind, BYTE cbBiKind1, BYTE cbBiKind2)>;
    using Blocked = std::function<bool()>;  // true while choices do nothing (the deal)

    // fMaxScale: options grow up to this size when the holder has room for them.
    void Bind(engine::Node* pRoot, engine::Size tableCard, float fMaxScale, FindOptions findOptions,
              Send send, Blocked blocked);

    // Level 1 for the card on the own hand.
    void Open(const BYTE cbHandIndex[zipai::CARD_INDEX_COUNT], BYTE cbCard);
    void Close();
    // The close button: the lists go, the selection closes.
    void Cancel();

private:
    void Fill(int nLevel);
    void Choose(int nLevel, int nOption);

    engine::ui::Widget* m_pPanel = nullptr;
    engine::ui::Widget* m_pLevel[CHI_LEVELS] = {};
    engine::Node* m_pHolder[CHI_LEVELS] = {};
    engine::Size m_sizeCard;
    float m_fMaxScale = 1.0f;
    FindOptions m_FindOptions;
    Send m_Send;
    Blocked m_Blocked;

    BYTE m_cbCard = 0;
    BYTE m_cbIndex[CHI_LEVELS][zipai::CARD_INDEX_COUNT] = {};
    tagChiOption m_Options[CHI_LEVELS][MAX_CHI_OPTIONS] = {};
    int m_nOptions[CHI_LEVELS] = {};
    BYTE m_cbKind[CHI_LEVELS] = {};
};

}  // namespace NS_ZiPaiTable
