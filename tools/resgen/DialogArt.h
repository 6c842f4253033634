// The pictures of the lobby's dialogs and game panel: the create-room dialog (CreateRoom/), the
// room-number keypad (SelectRoomBox/), the game cards and room buttons of the lobby's game panel
// (Lobby/LobbyScene/game_*, btn_*_room_*), and the shared radio boxes and close button (common/).
#pragma once

#include <functional>
#include <string>

#include "tools/resgen/Canvas.h"

namespace resgen {

using DialogArtSave = std::function<void(const Canvas&, const std::string&)>;

void generateDialogArt(Fonts& fonts, const DialogArtSave& save);

}  // namespace resgen
