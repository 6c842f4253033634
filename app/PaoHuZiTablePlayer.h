// CPaoHuZiTablePlayer: the autoplayer at a PaoHuZi table (three chairs). It throws the card the
// reference bot's strategy would (never from a kan while another card is left, else the card with
// the fewest partners), falling back to a lone card.
#pragma once

#include "app/GameTablePlayer.h"
#include "backend/game/paohuzi/PaoHuZiStrongBot.h"
#include "zipai/paohuzi/CMD_PaoHuZ.h"

namespace NS_PaoHuZ {
class PaoHuZView;
}

struct tagPaoHuZiTable {
    static constexpr WORD KIND_ID = NS_PaoHuZ::KIND_ID;
    static constexpr WORD GAME_PLAYER = NS_PaoHuZ::GAME_PLAYER;
    static constexpr int MAX_WEAVE = NS_PaoHuZ::MAX_WEAVE;
    using NormalBot = backend::paohuzi::CPaoHuZiBot;
    using EasyBot = backend::paohuzi::CPaoHuZiEasyBot;
    using StrongBot = backend::paohuzi::CPaoHuZiStrongBot;
    // The PaoHuZi table of the running room, or null.
    static NS_PaoHuZ::PaoHuZView* TableView();
};
extern template class CGameTablePlayer<tagPaoHuZiTable>;

class CPaoHuZiTablePlayer : public CGameTablePlayer<tagPaoHuZiTable> {
public:
    static NS_PaoHuZ::PaoHuZView* TableView() { return tagPaoHuZiTable::TableView(); }

protected:
    engine::Sprite* CardToThrow(int nAttempt) const override;
};
