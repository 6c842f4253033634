// The strong and the easy PengHuZi bots. The strong one is the word-card strong bot (WordCardStrongBot.h)
// with PengHuZi's rules: a win needs 10 hu-xi (seven pairs none), a winning card thrown makes its
// thrower pay all three shares, and the sets (ti long, pao, kan, sao, peng) count twice over: the third
// and fourth make san da and si qing (the jin-bao), and four of sao and peng with a pair in the hand
// make wu-fu, a sure win at three fan, self-drawn. It keeps the pairs and sets that lead there, and
// declares wu-fu as soon as the table offers it, unless the hu it is offered at that moment is worth
// more. The easy one plays like the normal bot but never chi's and does not declare wu-fu.
#pragma once

#include "backend/game/penghuzi/PengHuZiBot.h"
#include "backend/game/penghuzi/PengHuZiHuXi.h"
#include "backend/game/wordcard/WordCardStrongBot.h"

namespace backend::penghuzi {

class CPengHuZiStrongBot : public wordcard::CWordCardStrongBot<CPengHuZiStrongBot, PengHuZiGame> {
    using Core = wordcard::CWordCardStrongBot<CPengHuZiStrongBot, PengHuZiGame>;
    friend wordcard::CWordCardBot<CPengHuZiStrongBot, PengHuZiGame>;

public:
    using Core::Core;

    static constexpr bool KAN_STAYS = false;
    static constexpr int HU_XI_MIN = penghuzi::HU_XI_MIN;
    static constexpr int PAYERS_OF_A_THROW = NS_PengHuZi::GAME_PLAYER - 1;

    static int WinHuXi(const wordcard::tagSeatView& view, const BYTE cbHand[NS_PengHuZi::MAX_INDEX], BYTE cbCard);
    // Sets on the table and pairs in the hand, on the way to si qing and wu-fu.
    static float ExtraWorth(const wordcard::tagSeatView& view, const BYTE cbHand[NS_PengHuZi::MAX_INDEX]);
    static BYTE ChooseThrow(const BYTE cbCardIndex[NS_PengHuZi::MAX_INDEX]) { return CPengHuZiBot::ChooseThrow(cbCardIndex); }
    static int RowHuXi(BYTE cbCard, const BYTE cbRow[3]) { return CPengHuZiBot::RowHuXi(cbCard, cbRow); }
    // Whether to declare wu-fu rather than take the hu on offer (cbHuHuXi < 0: none offered).
    static bool PrefersWuFu(const wordcard::tagSeatView& view, int nHuHuXi);

private:
    void OnDealt() { m_bWuFuReady = m_bDeclared = false; }
    void OnOwnSet(BYTE cbKind, BYTE cbCard);
    void OnRoundEnd() { m_bWuFuReady = m_bDeclared = false; }
    bool Declares(BYTE cbMask, IBotSeat& seat);
    bool IsSilent() const { return m_bDeclared; }
    bool HoldsWuFu() const;

    bool m_bWuFuReady = false;  // a sao or peng made the wu-fu shape: declare at the next decision
    bool m_bDeclared = false;
};

class CPengHuZiEasyBot : public wordcard::CWordCardBot<CPengHuZiEasyBot, PengHuZiGame> {
public:
    using CWordCardBot::CWordCardBot;
    static BYTE ChooseThrow(const BYTE cbCardIndex[NS_PengHuZi::MAX_INDEX]) { return CPengHuZiBot::ChooseThrow(cbCardIndex); }
    static int RowHuXi(BYTE cbCard, const BYTE cbRow[3]) { return CPengHuZiBot::RowHuXi(cbCard, cbRow); }
    static NS_PengHuZi::CMD_C_OperateCard ChooseOperation(const BYTE cbCardIndex[NS_PengHuZi::MAX_INDEX], BYTE cbCard,
                                                          BYTE cbMask);
};

std::unique_ptr<IBotStrategy> CreatePengHuZiStrongBot(const tagRoomInfo& room, WORD wChairID);
std::unique_ptr<IBotStrategy> CreatePengHuZiEasyBot(const tagRoomInfo& room, WORD wChairID);

}  // namespace backend::penghuzi
