// Each game kind gets its engine here. A kind whose engine makes no table view still plays through
// the table host, which shows the room, its players and the way back.
#include "app/RegisterGames.h"

#include "lobby/GameRoom.h"
#include "lobby/GameSink.h"
#include "games/paohuzi/PaoHuZEngine.h"

namespace {

// Chairs of a table of each kind.
constexpr WORD PENGHUZI_PLAYERS = 4;

GameSinkFactory TableHostOf(WORD wPlayers) {
    return [wPlayers] {
        auto* pSink = new CGameSink();
        pSink->SetPlayerCount(wPlayers);
        return pSink;
    };
}

}  // namespace

void RegisterGames() {
    NS_PaoHuZ::RegisterPaoHuZEngine();
    RegisterGameSink(KIND_PENGHUZI, TableHostOf(PENGHUZI_PLAYERS));
}
