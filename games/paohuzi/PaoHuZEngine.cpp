// The PaoHuZi engine: its channels, its version and its view.
#include "games/paohuzi/PaoHuZEngine.h"

#include "games/paohuzi/PaoHuZView.h"
#include "zipai/paohuzi/CMD_PaoHuZ.h"

namespace NS_PaoHuZ {

PaoHuZEngine::PaoHuZEngine()
    : CTableEngine({PHZ_SCENE_CHANNEL, PHZ_GAME_CHANNEL, PHZ_SCENE_CHANNEL, true, 1024}) {
    SetPlayerCount(GAME_PLAYER);
}

NS_ZiPaiTable::CZiPaiTableView* PaoHuZEngine::CreateTableView() {
    return PaoHuZView::create(this);
}

PaoHuZView* PaoHuZEngine::GetPaoHuZView() const {
    return static_cast<PaoHuZView*>(TableView());
}

DWORD PaoHuZEngine::GetGameVersion() {
    return GAME_VERSION;
}

void RegisterPaoHuZEngine() {
    RegisterGameSink(KIND_ID, [] { return static_cast<CGameSink*>(new PaoHuZEngine()); });
}

}  // namespace NS_PaoHuZ
