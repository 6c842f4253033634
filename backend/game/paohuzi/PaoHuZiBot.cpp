#include "backend/game/paohuzi/PaoHuZiBot.h"

#include <cstring>

#include "zipai/ZiPaiCard.h"

namespace backend::paohuzi {

using namespace NS_PaoHuZ;

std::unique_ptr<IBotStrategy> CreatePaoHuZiBot(const tagRoomInfo&, WORD wChairID) {
    return std::make_unique<CPaoHuZiBot>(wChairID);
}

BYTE CPaoHuZiBot::ChooseThrow(const BYTE cbCardIndex[MAX_INDEX]) {
    // A kan is never broken up; with nothing else left, the first card held.
    if (const BYTE cbCard = zipai::LeastUsefulCard(cbCardIndex, 3)) return cbCard;
    for (BYTE i = 0; i < MAX_INDEX; ++i)
        if (cbCardIndex[i] != 0) return CGameLogic::SwitchToCardData(i);
    return 0;
}

int CPaoHuZiBot::RowHuXi(BYTE cbCard, const BYTE cbRow[3]) {
    tagWeaveItem weave{};
    weave.cbKind = WEAVE_CHI;
    weave.cbCount = 3;
    weave.cbCenter = cbCard;
    std::memcpy(weave.cbCards, cbRow, 3);
    return CGameLogic::GetWeaveHuXi(weave);
}

}  // namespace backend::paohuzi

namespace backend::wordcard {
template class CWordCardBot<paohuzi::CPaoHuZiBot, paohuzi::PaoHuZiGame>;
}  // namespace backend::wordcard
