// The pictures of the PengHuZi table (324/) that the shared card, tip and digit art does not give: the
// table's own felt, the four-seat frames with their hu-xi lines, the room information plate, the
// hu-xi badge and the wu-fu offer's panel.
#pragma once

#include <functional>
#include <string>

#include "tools/resgen/Canvas.h"

namespace resgen {

using SaveCanvas = std::function<void(const Canvas&, const std::string&)>;

void generatePengHuZiArt(Fonts& fonts, const SaveCanvas& save);

}  // namespace resgen
