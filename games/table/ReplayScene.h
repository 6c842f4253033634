// The screen of a replay watched from the lobby: the replay's table (ReplayTable.h) alone on a scene
// of its own, watched from the player's own chair when the player sat in the room (else chair 0),
// with the share button that asks for the hand's code and shows it; leaving goes back to the lobby.
// InstallReplayOpener gives the lobby's replay desk (lobby/ReplayDesk.h) this way of showing what
// arrives. Main thread only.
#pragma once

#include <string>
#include <vector>

#include "kernel/KernelTypes.h"

namespace NS_ZiPaiTable {

void InstallReplayOpener();
// The chair a replay is watched from: the one the user sat on, else chair 0.
WORD ReplayChairOf(const std::vector<DWORD>& seatUsers, DWORD dwUserID);

}  // namespace NS_ZiPaiTable
