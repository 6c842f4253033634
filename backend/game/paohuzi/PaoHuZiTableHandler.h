// The table handler of kind 316: one PaoHuZi room at one table, on the word-card core
// (CWordCardTableHandler: ready, the hand with CPaoHuZiHand, scenes, the vote, the room's totals). It
// writes what PaoHuZi's records hold of their own: the ti / pao / wei / peng records, and the round end
// with the winning hand, the hu type, hu-xi, tun, fan and the wall left.
#pragma once

#include "backend/game/paohuzi/PaoHuZiHand.h"
#include "backend/game/wordcard/WordCardTableHandler.h"

namespace backend::paohuzi {

using wordcard::DeckShuffler;

class CPaoHuZiTableHandler
    : public wordcard::CWordCardTableHandler<CPaoHuZiTableHandler, PaoHuZiGame, CPaoHuZiHand> {
    using Core = wordcard::CWordCardTableHandler<CPaoHuZiTableHandler, PaoHuZiGame, CPaoHuZiHand>;
    friend Core;

public:
    using Core::Core;
    // Whether the seat records go to the table again at each ready: the table shows only its own ready mark.
    static constexpr bool SEAT_RECORDS_SHOW_READY = false;

private:
    void OnWeave(WORD wChair, BYTE cbWeaveKind, BYTE cbCard, BYTE cbFromHand) override;
    Scores RoundScores(const tagHandResult& result, WORD wFeeder) const;
    void FillGameEnd(NS_PaoHuZ::CMD_S_GameEnd& end, const tagHandResult& result, WORD wFeeder) const;
    void LogHandStart() const;
    void LogHandEnd(const NS_PaoHuZ::CMD_S_GameEnd& end, const tagHandResult& result,
                    const Scores& scores) const;
};

// The factory the game server uses for kind 316.
std::unique_ptr<ITableHandler> CreatePaoHuZiTableHandler(const tagRoomInfo& room);

}  // namespace backend::paohuzi

// The core is compiled once, with the game's rules, in the game's own source file.
namespace backend::wordcard {
extern template class CWordCardTableHandler<paohuzi::CPaoHuZiTableHandler, paohuzi::PaoHuZiGame,
                                            paohuzi::CPaoHuZiHand>;
}  // namespace backend::wordcard
