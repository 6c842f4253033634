// PaoHuZEngine: the client kernel's sink for a PaoHuZi table (game kind 316), the shared table
// engine (CTableEngine) posting on the PaoHuZi channels: every scene record and frame sub-command 10
// on "PHZ_s_gmsg", every game and voice message on "PHZ_g_gmsg", for the table view (PaoHuZView) to
// decode on the main thread. It answers true to every game and scene message.
//
// Threads. The kernel calls the On... operations on the session's worker threads: they only copy and
// post. The view's operations run on the main thread.
#pragma once

#include "games/table/TableEngine.h"

namespace NS_PaoHuZ {

class PaoHuZView;

// The notification channels of the view: scene records and game messages.
inline constexpr const char* PHZ_SCENE_CHANNEL = "PHZ_s_gmsg";
inline constexpr const char* PHZ_GAME_CHANNEL = "PHZ_g_gmsg";

// Frame sub-commands the engine passes on (frame main command 100).
inline constexpr WORD SUB_GF_FRAME_SCENE_10 = NS_ZiPaiTable::SUB_GF_FRAME_10;
inline constexpr WORD SUB_GF_FRAME_VOICE = NS_ZiPaiTable::SUB_GF_FRAME_VOICE;

class PaoHuZEngine : public NS_ZiPaiTable::CTableEngine {
public:
    PaoHuZEngine();

    DWORD GetGameVersion() override;
    PaoHuZView* GetPaoHuZView() const;

protected:
    NS_ZiPaiTable::CZiPaiTableView* CreateTableView() override;
};

// Registers PaoHuZEngine as the engine of game kind 316.
void RegisterPaoHuZEngine();

}  // namespace NS_PaoHuZ
