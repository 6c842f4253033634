// The pictures of the voice and quick-chat panels: the recording panel with its microphone and the
// three sound waves that light up in turn (Common/Voice/), and the quick-chat panel with its frame,
// phrase rows and the two tab buttons (Common/Chat/). Texts the layouts set themselves are not drawn.
#pragma once

#include <functional>
#include <string>

#include "tools/resgen/Canvas.h"

namespace resgen {

using MediaArtSave = std::function<void(const Canvas&, const std::string&)>;

void generateMediaArt(Fonts& fonts, const MediaArtSave& save);

}  // namespace resgen
