// The PaoHuZi table's sound effects by number (card voices 1..20, the action calls, the draw and the
// deal: EFFECT_PHZ of media/Sound.h) and the one place the table plays them. They go through Sound,
// which honours the "MusicEffect" switch, the "EffectsVol" volume and the mute of a recording.
#pragma once

#include <string>

#include "media/Sound.h"

namespace NS_PaoHuZ {

// The file of an effect number ("" for a number without one). 1..20 are card values.
std::string GetPaoHuZEffectPath(int nEffect);

// Plays the effect once; the audio id, or -1 when nothing plays (switched off, muted, no file, no device).
int PlayPaoHuZEffect(int nEffect);

}  // namespace NS_PaoHuZ
