// The application's icon (icons/hicolor/NxN/apps/tarnwick.png at the sizes a desktop asks for): a
// word card with a red 胡 on the green of the table, drawn at each size rather than scaled, so that
// the small ones stay sharp. Installed with the client's desktop entry, not loaded by the game.
#pragma once

#include <functional>
#include <string>

#include "tools/resgen/Canvas.h"

namespace resgen {

using SaveIcon = std::function<void(const Canvas&, const std::string&)>;

inline constexpr int APP_ICON_SIZES[] = {48, 64, 128, 256};

void generateAppIcon(Fonts& fonts, const SaveIcon& save);

}  // namespace resgen
