// The PengHuZi bot, on the word-card core (CWordCardBot: it follows its hand from the records its chair
// receives and answers every decision at once): it keeps track of its own sets and declares wu-fu as
// soon as it holds it (a sure self-drawn win at wu-fu's fan pays more than the hands it could still hope
// for); it counts a chi row's hu-xi as PengHuZi does.
#pragma once

#include "backend/game/penghuzi/PengHuZiGame.h"
#include "backend/game/wordcard/WordCardBot.h"

namespace backend::penghuzi {

class CPengHuZiBot : public wordcard::CWordCardBot<CPengHuZiBot, PengHuZiGame> {
    using Core = wordcard::CWordCardBot<CPengHuZiBot, PengHuZiGame>;
    friend Core;

public:
    using Core::Core;

    // The card it would throw: the loosest card (fewest partners for a pair, a run, a mixed triple or
    // a 2-7-10).
    static BYTE ChooseThrow(const BYTE cbCardIndex[NS_PengHuZi::MAX_INDEX]);
    // The hu-xi of a chi row of the card.
    static int RowHuXi(BYTE cbCard, const BYTE cbRow[3]);

    // Four sets of wei and peng, no ti or pao, a pair in the hand: the wu-fu shape.
    bool HoldsWuFu() const;

private:
    void OnDealt();
    void OnOwnSet(BYTE cbKind, BYTE cbCard);
    void OnScene(const NS_PengHuZi::CMD_S_StatusPlay& scene);
    void OnRoundEnd();
    bool Declares(BYTE cbMask, IBotSeat& seat);
    bool IsSilent() const { return m_bDeclared; }

    BYTE m_cbSetKind[NS_PengHuZi::MAX_INDEX] =
        {};                     // own set on each card: WEAVE_TI / PAO / WEI / PENG, 0 none
    bool m_bWuFuReady = false;  // made the wu-fu shape with a wei or peng: declare at the next decision
    bool m_bDeclared = false;
};

std::unique_ptr<IBotStrategy> CreatePengHuZiBot(const tagRoomInfo& room, WORD wChairID);

}  // namespace backend::penghuzi

// The core is compiled once, with the game's rules, in the game's own source file.
namespace backend::wordcard {
extern template class CWordCardBot<penghuzi::CPengHuZiBot, penghuzi::PengHuZiGame>;
}  // namespace backend::wordcard
