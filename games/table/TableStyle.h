// tagTableStyle: everything about the look of a word-card table that one game sets otherwise than the
// other: its layout and music, where each view position's cards lie and which way they grow, how the
// own hand stands and is dealt, the card on show, the operation tips, the wall, the stacking of the
// panels and the texts of its own. The shared table reads it; each game's view fills one.
//
// View positions: 0 is the own seat; the others follow the game's seating.
#pragma once

#include "games/table/TableRecords.h"
#include "kernel/KernelTypes.h"

namespace NS_ZiPaiTable {

struct tagPoint {
    float x = 0;
    float y = 0;
};

// How a chair's discards pile up from its first discard's anchor: slot s lies at along = s % nRow
// steps in one direction and across = s / nRow steps in another, a step being a table card's unit.
struct tagDiscardRows {
    int nAlongX = 0, nAlongY = 0;    // -1, 0 or 1
    int nAcrossX = 0, nAcrossY = 0;  // -1, 0 or 1
    int nRow = 5;                    // slots in a row; at least the slots of a chair for one long row
};

// The wall counter: one picture per card left, at most nMaxPictures, the i-th at (x0 + i dx,
// y0 + i dy) in "Panel_shenyupai" (y0 the panel's middle with bCentreY).
struct tagWallStyle {
    const char* pszPicture = nullptr;
    int nMaxPictures = 0;
    float x0 = 0, y0 = 0, dx = 0, dy = 0;
    bool bCentreY = false;
    int nCountZ = 0;           // the count's z-order over the pictures; 0 leaves the layout's
    bool bOnlyInPlay = false;  // hidden between hands
};

enum class DealStyle {
    Gather,   // the cards come in slot order, those shown so far gathered on the hand's centre
    InPlace,  // the cards come column by column, each at its place in the hand
};

enum class TipEase { BackOut, BackIn };

struct tagTableStyle {
    WORD wChairs = 0;
    const char* pszName = nullptr;    // "PaoHuZi", "PengHuZi": the name in the table's log lines
    const char* pszLayout = nullptr;  // the table's layout file
    int nMusic = 0;                   // the table's background music (Sound's music type)

    // Anchors in design units by view position.
    tagPoint Discard[MAX_CHAIRS];
    tagPoint Weave[MAX_CHAIRS];
    tagPoint Show[MAX_CHAIRS];
    tagPoint Tip[MAX_CHAIRS];
    tagDiscardRows DiscardRows[MAX_CHAIRS];
    bool bDiscardStepByHeight = false;     // the discard unit: a table card's height, else its width
    int nWeaveDirection[MAX_CHAIRS] = {};  // +1 weaves grow to the right, -1 to the left

    // The own hand: centred on x, its lowest row at y, rows rowStep card heights apart; the columns
    // stand columnOffset card widths right of the plain centring.
    float fHandCentreX = 0, fHandBaseY = 0, fHandRowStep = 0, fHandColumnOffset = 0;
    DealStyle eDeal = DealStyle::InPlace;
    // Every card held three times or more stays together, unless the hand holds nothing else and the
    // throw is granted: then one of them may go (a hand could never go on otherwise).
    bool bKanThrowsWhenOnlyKans = false;

    // The card on show stands upright at every seat, at these scales.
    float fShowScale = 1.0f;
    float fOwnShowScale = 1.0f;

    const char* pszTipFolder = nullptr;  // the operation tips' pictures: folder + name + ".png"
    // A tip's picture is drawn at the size it flies in at and rests at this scale of it (a picture
    // scaled up mid-flight would show its pixels).
    float fTipRestScale = 1.0f;
    TipEase eTipEase = TipEase::BackOut;
    int nTipZ = 0;

    float fChiOptionMaxScale = 1.0f;  // chi options grow up to this when the holder has room

    tagWallStyle Wall;

    // The own chair: the one seat record naming the own user decides before the kernel does.
    bool bOwnChairFromSeatsFirst = false;
    // A seat record's ready byte shows the seat's ready mark.
    bool bSeatRecordsCarryReady = false;
    // On reconnection the throw is granted as the record says even beside an open offer.
    bool bGrantBesideOffer = false;
    // The name text of a seat's row in the round-end panel.
    const char* pszEndRowName = nullptr;

    // Z-orders of the panels above the table.
    int nDissolveZ = 0, nSetZ = 0, nDetailZ = 0;
    const char* pszDissolveDescription = nullptr;  // the vote panel's name in a dump of the screen

    const char* pszInviteKey = nullptr;  // the invitation's text: rounds and room number
    const char* pszRecordLog = nullptr;  // logged with the code of every game record, or none
};

}  // namespace NS_ZiPaiTable
