// PaoHuZi card rules that work on cards alone: encodings, the hand as a count table, weaves and their
// hu-xi, chi options with the obligatory follow-ups (bi), the decomposition of a hand and the hu check.
// No I/O, no view; the only state is the room rule word and the two seat fields.
#pragma once

#include "zipai/ZiPaiCard.h"
#include "kernel/ArrayTemplate.h"
#include "kernel/KernelTypes.h"

namespace NS_PaoHuZ {

inline constexpr WORD GAME_PLAYER = 3;   // chairs at a PaoHuZi table
inline constexpr BYTE MAX_INDEX = 20;    // entries of a count table
inline constexpr BYTE MAX_COUNT = 21;    // cards a hand list holds at most
inline constexpr BYTE MAX_WEAVE = 7;     // weaves of one hand
inline constexpr BYTE MAX_CHI_ROW = 3;   // rows of one chi option (the chi and up to two bi rows)
inline constexpr BYTE MAX_CHI_INFO = 6;  // chi options on one card
inline constexpr BYTE FULL_COUNT = 80;   // cards in the deck
inline constexpr BYTE MAX_CANDIDATE = 76;
inline constexpr BYTE INVALID_INDEX = 0xFF;  // SwitchToCardIndex of a byte that is no card
static_assert(MAX_INDEX == zipai::CARD_INDEX_COUNT);

// Weave kinds.
inline constexpr BYTE WEAVE_TI = 0x01;
inline constexpr BYTE WEAVE_PAO = 0x02;
inline constexpr BYTE WEAVE_WEI = 0x04;
inline constexpr BYTE WEAVE_CHI = 0x08;
inline constexpr BYTE WEAVE_CHI2 = 0x10;
inline constexpr BYTE WEAVE_PENG = 0x20;

// Chi kinds.
inline constexpr BYTE CHI_TWO_SMALL = 0x01;
inline constexpr BYTE CHI_TWO_BIG = 0x02;
inline constexpr BYTE CHI_2_7_10 = 0x04;
inline constexpr BYTE CHI_LEFT = 0x10;
inline constexpr BYTE CHI_CENTER = 0x20;
inline constexpr BYTE CHI_RIGHT = 0x40;

// Hu types.
inline constexpr BYTE HU_TYPE_PLAIN = 0;
inline constexpr BYTE HU_TYPE_BLACK = 1;  // no red card at all
inline constexpr BYTE HU_TYPE_RED = 2;    // 10, 11 or 12 red cards

// Hu-xi a hand needs to win: a red hand needs less.
inline constexpr int HU_XI_RED_MIN = 10;
inline constexpr int HU_XI_MIN = 15;

#pragma pack(push, 1)

struct tagWeaveItem {
    BYTE cbKind;      // weave kind
    BYTE cbCount;     // cards in the weave, 3 or 4
    BYTE cbCenter;    // the card the weave was formed on
    BYTE cbCards[4];  // empty slots hold 0
};

struct tagAnalyseItem {
    BYTE cbEye;  // the pair card, 0 when the hand needs no pair
    BYTE cbHuXi;
    BYTE cbWeaveCount;
    tagWeaveItem weaves[MAX_WEAVE];
};

struct tagHuCardInfo {
    BYTE cbEye;
    BYTE cbHuXi;
    BYTE cbWeaveCount;
    tagWeaveItem weaves[MAX_WEAVE];
};

struct tagChiCardInfo {
    BYTE cbChiKind;  // chi kind of row 0
    BYTE cbCenter;   // the card being chi'd
    BYTE cbRowCount;
    BYTE cbRows[MAX_CHI_ROW][3];  // row 0 the chi itself, rows 1 and 2 the bi rows
};

#pragma pack(pop)

static_assert(sizeof(tagWeaveItem) == 7);
static_assert(sizeof(tagAnalyseItem) == 3 + 7 * MAX_WEAVE);
static_assert(sizeof(tagHuCardInfo) == 3 + 7 * MAX_WEAVE);
static_assert(sizeof(tagChiCardInfo) == 12);

}  // namespace NS_PaoHuZ

// What GetHuType looks at: the hand as 20 card bytes (0 = empty slot) and the weaves on the table.
struct tagArgForGetHuType {
    const BYTE* pHandCards;
    BYTE cbWeaveCount;
    const NS_PaoHuZ::tagWeaveItem* pWeaves;
};

namespace NS_PaoHuZ {

using CAnalyseItemArray = CArrayTemplate<tagAnalyseItem>;

// A count table is BYTE[MAX_INDEX]: entry i = cards of index i the hand holds. Every operation that takes
// a card refuses a byte that is no card (result 0 / false) instead of indexing with it.
class CGameLogic {
public:
    static const BYTE m_cbCardDataArray[FULL_COUNT];

    CGameLogic();

    void SetRule(INT nRule) { m_nRule = nRule; }
    INT GetRule() const { return m_nRule; }
    // The seat fields are only read by the hu check (its veto); chairs outside the table are ignored.
    void SetSeatFlag(WORD wChair, BYTE cbFlag);
    BYTE GetSeatFlag(WORD wChair) const { return wChair < GAME_PLAYER ? m_cbSeatFlag[wChair] : 0; }
    void SetSeat(WORD wSeat) { m_wSeat = wSeat; }
    WORD GetSeat() const { return m_wSeat; }

    // Deals cbCardCount (at most FULL_COUNT) cards in random order from the whole deck.
    static void RandCardData(BYTE cbCardData[], BYTE cbCardCount);

    // List form: removes cbRemoveCount cards from a list of at most MAX_COUNT cards, all or nothing.
    static bool RemoveCard(BYTE cbCardData[], BYTE cbCardCount, const BYTE cbRemoveCard[],
                           BYTE cbRemoveCount);
    // Count table forms.
    static bool RemoveCard(BYTE cbCardIndex[MAX_INDEX], BYTE cbRemoveCard);
    static bool RemoveCard(BYTE cbCardIndex[MAX_INDEX], const BYTE cbRemoveCard[], BYTE cbRemoveCount);

    // Indexes (not card bytes) held four resp. three times; the out list holds MAX_INDEX entries.
    static BYTE GetAcitonTiCard(const BYTE cbCardIndex[MAX_INDEX], BYTE cbTiCardIndex[MAX_INDEX]);
    static BYTE GetActionWeiCard(const BYTE cbCardIndex[MAX_INDEX], BYTE cbWeiCardIndex[MAX_INDEX]);

    static bool IsValidCard(BYTE cbCardData) { return zipai::IsValidCard(cbCardData); }
    // 2, 7 and 10 of either size (the test the rules use; 0 is no card and never red).
    static bool IsRedCard(BYTE cbCardData) { return zipai::IsRedCard(cbCardData); }
    static BYTE GetCardCount(const BYTE cbCardIndex[MAX_INDEX]);
    static BYTE GetWeaveHuXi(const tagWeaveItem& WeaveItem);
    static BYTE GetHuType(const tagArgForGetHuType& arg);

    // Encodings. An index outside 0..19 gives card 0; a byte that is no card gives INVALID_INDEX.
    static BYTE SwitchToCardData(BYTE cbCardIndex);
    static BYTE SwitchToCardIndex(BYTE cbCardData);
    static BYTE SwitchToCardData(const BYTE cbCardIndex[MAX_INDEX], BYTE cbCardData[], BYTE cbMaxCount);
    // Bytes that are no card (0 included) are skipped; returns the cards counted.
    static BYTE SwitchToCardIndex(const BYTE cbCardData[], BYTE cbCardCount, BYTE cbCardIndex[MAX_INDEX]);

    static bool IsTiPaoCard(const BYTE cbCardIndex[MAX_INDEX], BYTE cbCardData);
    static bool IsWeiPengCard(const BYTE cbCardIndex[MAX_INDEX], BYTE cbCardData);

    // Takes one chi combination holding the card out of the table; returns its chi kind or 0.
    static BYTE TakeOutChiCard(BYTE cbCardIndex[MAX_INDEX], BYTE cbCardData, BYTE cbResultCard[3]);
    // The legal chi options on a card another player showed (the card is not in the table).
    static BYTE GetActionChiCard(const BYTE cbCardIndex[MAX_INDEX], BYTE cbCardData,
                                 tagChiCardInfo ChiCardInfo[MAX_CHI_INFO]);
    static bool IsChiCard(const BYTE cbCardIndex[MAX_INDEX], BYTE cbCardData);

    // Appends every decomposition of the hand into chi weaves (and a pair when the size asks for one), in
    // the order of the rule's combination odometer, duplicates included. Hands of more than seven weaves
    // and a pair are refused.
    static bool AnalyseCard(const BYTE cbCardIndex[MAX_INDEX], CAnalyseItemArray& AnalyseItemArray);

    // The hu check with the current card (0 for none) and the hu-xi already on the table. It takes the
    // decomposition AnalyseCard would rank best without listing the others, so it keeps no state and
    // does no heap work.
    bool GetHuCardInfo(const BYTE cbCardIndex[MAX_INDEX], BYTE cbCurrentCard, BYTE cbHuXiWeave,
                       tagHuCardInfo& HuCardInfo, const tagArgForGetHuType& arg) const;

private:
    bool IsSeatVetoed(BYTE cbHuType) const;

    INT m_nRule = 0;
    BYTE m_cbSeatFlag[GAME_PLAYER] = {};
    WORD m_wSeat = 0;
};

}  // namespace NS_PaoHuZ
