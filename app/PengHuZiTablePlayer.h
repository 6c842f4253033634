// CPengHuZiTablePlayer: the autoplayer at a PengHuZi table (four chairs). It declares wu-fu when the
// table offers it (a sure win), and throws the card the reference bot's strategy would (the one with
// the fewest partners), never one of a triple while another card is left.
#pragma once

#include "app/GameTablePlayer.h"
#include "backend/game/penghuzi/PengHuZiStrongBot.h"
#include "zipai/penghuzi/CMD_PengHuZi.h"

namespace NS_PengHuZi {
class PengHuZiView;
}

struct tagPengHuZiTable {
    static constexpr WORD KIND_ID = NS_PengHuZi::KIND_ID;
    static constexpr WORD GAME_PLAYER = NS_PengHuZi::GAME_PLAYER;
    static constexpr int MAX_WEAVE = NS_PengHuZi::MAX_WEAVE;
    using NormalBot = backend::penghuzi::CPengHuZiBot;
    using EasyBot = backend::penghuzi::CPengHuZiEasyBot;
    using StrongBot = backend::penghuzi::CPengHuZiStrongBot;
    // The PengHuZi table of the running room, or null.
    static NS_PengHuZi::PengHuZiView* TableView();
};
extern template class CGameTablePlayer<tagPengHuZiTable>;

class CPengHuZiTablePlayer : public CGameTablePlayer<tagPengHuZiTable> {
public:
    static NS_PengHuZi::PengHuZiView* TableView() { return tagPengHuZiTable::TableView(); }

protected:
    engine::Sprite* CardToThrow(int nAttempt) const override;
    bool AnswerOwnPanels() override;
};
