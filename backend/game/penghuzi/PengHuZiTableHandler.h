// The table handler of kind 324: one PengHuZi room at one four-chair table, on the word-card core
// (CWordCardTableHandler: ready, the hand with CPengHuZiHand, scenes, the vote, the room's totals). It
// writes what PengHuZi's records hold of their own: the ti / pao / wei / peng records, every chair's
// hu-xi and the jin-bao (USER_HU_XI, also in the playing scene), the round end with the winning hand
// and its hu kinds, and the wu-fu declaration inside the operation record, with the answers a
// declaration left without an offer.
#pragma once

#include "backend/game/penghuzi/PengHuZiHand.h"
#include "backend/game/wordcard/WordCardTableHandler.h"

namespace backend::penghuzi {

using wordcard::DeckShuffler;

class CPengHuZiTableHandler
    : public wordcard::CWordCardTableHandler<CPengHuZiTableHandler, PengHuZiGame, CPengHuZiHand> {
    using Core = wordcard::CWordCardTableHandler<CPengHuZiTableHandler, PengHuZiGame, CPengHuZiHand>;
    friend Core;

public:
    using Core::Core;
    // Whether the seat records go to the table again at each ready: the seat records carry each chair's ready mark (byte 577).
    static constexpr bool SEAT_RECORDS_SHOW_READY = true;

    // The records as a chair would receive them now.
    NS_PengHuZi::CMD_S_StatusPlay MakeStatusPlay(WORD wChairID) const;
    NS_PengHuZi::CMD_S_UserHuXi MakeUserHuXi(WORD wJinBaoChair) const;

private:
    void OnWeave(WORD wChair, BYTE cbWeaveKind, BYTE cbCard, BYTE cbFromHand) override;
    void OnHuXiChanged() override;
    void OnJinBao(WORD wChair) override;
    bool OnOperateCard(WORD wChairID, std::span<const BYTE> data);
    Scores RoundScores(const tagHandResult& result, WORD wFeeder) const;
    void FillGameEnd(NS_PengHuZi::CMD_S_GameEnd& end, const tagHandResult& result, WORD wFeeder) const;
    void AfterGameEnd();
    void LogHandStart() const;
    void LogHandEnd(const NS_PengHuZi::CMD_S_GameEnd& end, const tagHandResult& result,
                    const Scores& scores) const;
};

// The factory the game server uses for kind 324.
std::unique_ptr<ITableHandler> CreatePengHuZiTableHandler(const tagRoomInfo& room);

}  // namespace backend::penghuzi

// The core is compiled once, with the game's rules, in the game's own source file.
namespace backend::wordcard {
extern template class CWordCardTableHandler<penghuzi::CPengHuZiTableHandler, penghuzi::PengHuZiGame,
                                            penghuzi::CPengHuZiHand>;
}  // namespace backend::wordcard
