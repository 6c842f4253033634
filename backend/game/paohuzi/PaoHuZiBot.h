// The PaoHuZi bot, on the word-card core (CWordCardBot: it follows its hand from the records its chair
// receives and answers every decision at once): it never throws from a kan while another card is left,
// and counts a chi row's hu-xi as PaoHuZi does.
#pragma once

#include "backend/game/paohuzi/PaoHuZiGame.h"
#include "backend/game/wordcard/WordCardBot.h"

namespace backend::paohuzi {

class CPaoHuZiBot : public wordcard::CWordCardBot<CPaoHuZiBot, PaoHuZiGame> {
public:
    using CWordCardBot::CWordCardBot;

    // The card it would throw from the hand: never one of a kan while another card is left, else the
    // loosest card (fewest partners for a pair, a run or a mixed triple).
    static BYTE ChooseThrow(const BYTE cbCardIndex[NS_PaoHuZ::MAX_INDEX]);
    // The hu-xi of a chi row of the card.
    static int RowHuXi(BYTE cbCard, const BYTE cbRow[3]);
};

std::unique_ptr<IBotStrategy> CreatePaoHuZiBot(const tagRoomInfo& room, WORD wChairID);

}  // namespace backend::paohuzi

// The core is compiled once, with the game's rules, in the game's own source file.
namespace backend::wordcard {
extern template class CWordCardBot<paohuzi::CPaoHuZiBot, paohuzi::PaoHuZiGame>;
}  // namespace backend::wordcard
