// PengHuZi rules that work on cards alone: card encoding, the 80-card deck, the hand as a count table,
// the weave and chi vocabulary, the chi options on a card with their obligatory bi rows, and card removal.
// Winning, hu kinds and hu-xi are decided by the game server; the client only shows them, so there is no
// hand analysis here. Stateless; every operation checks its card bytes before it indexes a table.
#pragma once

#include <cstddef>

#include "zipai/ZiPaiCard.h"
#include "kernel/KernelTypes.h"

namespace NS_PengHuZi {

inline constexpr BYTE MAX_INDEX = 20;      // entries of a count table: small 1..10, big 1..10
inline constexpr BYTE MAX_COUNT = 15;      // cards a hand holds at most (the banker's deal)
inline constexpr BYTE MAX_WEAVE = 5;       // weaves a chair holds at most
inline constexpr BYTE FULL_COUNT = 80;     // cards in the deck
inline constexpr BYTE MAX_CHI_INFO = 6;    // chi options on one card at most
inline constexpr BYTE MAX_CHI_ROW = 4;     // rows of one chi option: the chi and its bi rows
inline constexpr BYTE HU_KIND_COUNT = 20;  // entries of the hu-kind flag array of the round end
static_assert(MAX_INDEX == zipai::CARD_INDEX_COUNT);

// Weave kinds; the operation codes reuse the same bits.
inline constexpr BYTE WEAVE_TI = 0x01;
inline constexpr BYTE WEAVE_PAO = 0x02;
inline constexpr BYTE WEAVE_WEI = 0x04;
inline constexpr BYTE WEAVE_CHI = 0x08;
inline constexpr BYTE WEAVE_CHI2 = 0x10;
inline constexpr BYTE WEAVE_PENG = 0x20;
inline constexpr BYTE WEAVE_JIANG = 0x40;

// Chi kinds.
inline constexpr BYTE CHI_TWO_SMALL = 0x01;
inline constexpr BYTE CHI_TWO_BIG = 0x02;
inline constexpr BYTE CHI_2_7_10 = 0x04;
inline constexpr BYTE CHI_LEFT = 0x10;
inline constexpr BYTE CHI_CENTER = 0x20;
inline constexpr BYTE CHI_RIGHT = 0x40;

#pragma pack(push, 1)

// One weave on the table or in a winning hand; also a wire record.
struct tagWeaveItem {
    BYTE cbKind;      // weave kind
    BYTE cbCount;     // cards in the weave: 4, 3 or 2
    BYTE cbCenter;    // the card the weave was formed on
    BYTE cbCards[4];  // empty slots 0
};
static_assert(sizeof(tagWeaveItem) == 7);

// One chi option on a card: row 0 is the chi, the rows after it the bi rows that use up the remaining
// copies of the card in the hand.
struct tagChiCardInfo {
    BYTE cbChiKind;   // chi kind of row 0
    BYTE cbCenter;    // the card being chi'd
    BYTE cbRowCount;  // rows used, 1..MAX_CHI_ROW
    BYTE cbRows[MAX_CHI_ROW][3];
};
static_assert(sizeof(tagChiCardInfo) == 15);

#pragma pack(pop)

// The round-end tip picture of a hu kind ("EndTip_..."), or null for a kind that has none.
const char* GetHuKindPictureName(BYTE cbHuKind);

class PengHuZiLogic {
public:
    using CardIndexTable = BYTE[MAX_INDEX];

    // 0x01..0x0A four times, then 0x11..0x1A four times.
    static const BYTE m_cbCardDataArray[FULL_COUNT];

    PengHuZiLogic() = default;
    virtual ~PengHuZiLogic() = default;

    // Deals cbMaxCount cards in random order; only the first cbMaxCount deck cards take part. The deck
    // holds 80 cards: slots past the 80th are set to 0.
    void RandCardData(BYTE cbCardData[], BYTE cbMaxCount) const;

    // Removes cards from a card list of at most MAX_COUNT cards, all or nothing; the remaining cards move
    // to the front in order and the slots behind the new end keep their old contents.
    bool RemoveCard(BYTE cbCardData[], BYTE cbCardCount, const BYTE cbRemoveCard[], BYTE cbRemoveCount) const;
    // One card from a count table.
    bool RemoveCard(CardIndexTable& cbCardIndex, BYTE cbRemoveCard) const;
    // Several cards from a count table, all or nothing.
    bool RemoveCard(CardIndexTable& cbCardIndex, const BYTE cbRemoveCard[], BYTE cbRemoveCount) const;

    // The indexes (not card bytes) held four, three and two times, ascending.
    BYTE GetAcitonTiCard(const CardIndexTable& cbCardIndex, BYTE (&cbTiCardIndex)[MAX_INDEX]) const;
    BYTE GetActionWeiCard(const CardIndexTable& cbCardIndex, BYTE (&cbWeiCardIndex)[MAX_INDEX]) const;
    BYTE GetAcitonQiDuiCard(const CardIndexTable& cbCardIndex, BYTE (&cbPairCardIndex)[MAX_INDEX]) const;

    static bool IsValidCard(BYTE cbCardData) { return zipai::IsValidCard(cbCardData); }
    BYTE GetCardCount(const CardIndexTable& cbCardIndex) const;
    // Hu-xi is counted by the server, never by the client.
    BYTE GetWeaveHuXi(WORD wValue) const;

    // The plain arithmetic: meaningful for an index below MAX_INDEX and a valid card only.
    static BYTE SwitchToCardData(BYTE cbCardIndex) { return zipai::CardOfIndex(cbCardIndex); }
    static BYTE SwitchToCardIndex(BYTE cbCardData) { return zipai::IndexOfCard(cbCardData); }
    // Count table to card list in the order small 1, big 1, small 2, big 2, ...; at most cbMaxCount cards.
    BYTE SwitchToCardData(const CardIndexTable& cbCardIndex, BYTE cbCardData[], BYTE cbMaxCount) const;
    // Card list to count table; empty slots and invalid bytes are not counted. Returns the cards counted.
    BYTE SwitchToCardIndex(const BYTE cbCardData[], BYTE cbCardCount, CardIndexTable& cbCardIndex) const;

    // The hand holds exactly three of the card (a fourth makes ti or pao).
    bool IsTiPaoCard(const CardIndexTable& cbCardIndex, BYTE cbCardData) const;
    // The hand holds exactly two of the card (a third makes wei or peng).
    bool IsWeiPengCard(const CardIndexTable& cbCardIndex, BYTE cbCardData) const;

    // Takes one chi combination holding the card out of the table; returns its chi kind, or 0 (table and
    // result untouched) when none fits.
    BYTE TakeOutChiCard(CardIndexTable& cbCardIndex, BYTE cbCurrentCard, BYTE (&cbResultCard)[3]) const;
    // The chi options on a card thrown or turned up by another player (not in the table). Unused entries
    // are zeroed. Returns the number of options, 0..MAX_CHI_INFO.
    BYTE GetActionChiCard(const CardIndexTable& cbCardIndex, BYTE cbCurrentCard,
                          tagChiCardInfo (&ChiCardInfo)[MAX_CHI_INFO]) const;
    // Whether every copy of the card, the new one included, goes into chi combinations.
    bool IsChiCard(const CardIndexTable& cbCardIndex, BYTE cbCurrentCard) const;
};

}  // namespace NS_PengHuZi
