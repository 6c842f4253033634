// The pictures of the lobby's panels: settings (Common/Set/), player detail (Common/UserDetail/),
// share (Share/), notice (Lobby/Notice/), history scores (HistoryScore/) and game rules
// (GameRule/). Texts that the layouts set themselves are not drawn into the pictures.
#pragma once

#include <functional>
#include <string>

#include "tools/resgen/Canvas.h"

namespace resgen {

using PanelArtSave = std::function<void(const Canvas&, const std::string&)>;

void generatePanelArt(Fonts& fonts, const PanelArtSave& save);

}  // namespace resgen
