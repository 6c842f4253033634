// The strong and the easy PaoHuZi bots. The strong one is the word-card strong bot (WordCardStrongBot.h:
// it judges throws and offers by the unseen cards that would complete its hand and the hu-xi it can
// still reach) with PaoHuZi's rules: a kan is never broken, a win needs 15 hu-xi (10 with ten to twelve
// red cards), and a winning card thrown makes its thrower pay both shares. The easy one plays like the
// normal bot but never chi's and pengs only big cards.
#pragma once

#include "backend/game/paohuzi/PaoHuZiBot.h"
#include "backend/game/wordcard/WordCardStrongBot.h"

namespace backend::paohuzi {

class CPaoHuZiStrongBot : public wordcard::CWordCardStrongBot<CPaoHuZiStrongBot, PaoHuZiGame> {
public:
    using CWordCardStrongBot::CWordCardStrongBot;

    static constexpr bool KAN_STAYS = true;
    static constexpr int HU_XI_MIN = NS_PaoHuZ::HU_XI_MIN;
    static constexpr int PAYERS_OF_A_THROW = NS_PaoHuZ::GAME_PLAYER - 1;

    // The hu-xi of a win on the card with the hand and the chair's weaves, -1 when it does not win.
    static int WinHuXi(const wordcard::tagSeatView& view, const BYTE cbHand[NS_PaoHuZ::MAX_INDEX], BYTE cbCard);
    static float ExtraWorth(const wordcard::tagSeatView&, const BYTE*) { return 0; }
    static BYTE ChooseThrow(const BYTE cbCardIndex[NS_PaoHuZ::MAX_INDEX]) { return CPaoHuZiBot::ChooseThrow(cbCardIndex); }
    static int RowHuXi(BYTE cbCard, const BYTE cbRow[3]) { return CPaoHuZiBot::RowHuXi(cbCard, cbRow); }
};

class CPaoHuZiEasyBot : public wordcard::CWordCardBot<CPaoHuZiEasyBot, PaoHuZiGame> {
public:
    using CWordCardBot::CWordCardBot;
    static BYTE ChooseThrow(const BYTE cbCardIndex[NS_PaoHuZ::MAX_INDEX]) { return CPaoHuZiBot::ChooseThrow(cbCardIndex); }
    static int RowHuXi(BYTE cbCard, const BYTE cbRow[3]) { return CPaoHuZiBot::RowHuXi(cbCard, cbRow); }
    static NS_PaoHuZ::CMD_C_OperateCard ChooseOperation(const BYTE cbCardIndex[NS_PaoHuZ::MAX_INDEX], BYTE cbCard,
                                                        BYTE cbMask);
};

std::unique_ptr<IBotStrategy> CreatePaoHuZiStrongBot(const tagRoomInfo& room, WORD wChairID);
std::unique_ptr<IBotStrategy> CreatePaoHuZiEasyBot(const tagRoomInfo& room, WORD wChairID);

}  // namespace backend::paohuzi
