// The pictures of the log-on and lobby screens (Lobby/Login/, Lobby/LobbyScene/).
#pragma once

#include <functional>
#include <string>

#include "tools/resgen/Canvas.h"

namespace resgen {

using SaveCanvas = std::function<void(const Canvas&, const std::string&)>;

void generateLobbyArt(Fonts& fonts, const SaveCanvas& save);

}  // namespace resgen
