// Each game kind gets its engine here. A kind whose engine makes no table view still plays through
// the table host, which shows the room, its players and the way back.
#include "app/RegisterGames.h"

#include "lobby/GameRoom.h"
#include "lobby/GameSink.h"
#include "games/paohuzi/PaoHuZEngine.h"
#include "games/penghuzi/PengHuZiEngine.h"
#include "games/table/ReplayScene.h"

void RegisterGames() {
    NS_PaoHuZ::RegisterPaoHuZEngine();
    NS_PengHuZi::RegisterPengHuZiEngine();
    // What the lobby's replay desk fetches plays in the games' tables.
    NS_ZiPaiTable::InstallReplayOpener();
}
