// The pictures of the PaoHuZi table (315/): operation buttons, seat frames and marks, the throw hint,
// the table's icons, the result panels' lettering and badges.
#pragma once

#include <functional>
#include <string>

#include "tools/resgen/Canvas.h"

namespace resgen {

using SaveCanvas = std::function<void(const Canvas&, const std::string&)>;

void generatePaoHuZiArt(Fonts& fonts, const SaveCanvas& save);

}  // namespace resgen
