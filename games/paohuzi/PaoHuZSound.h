// The PaoHuZi table's sound effects by number (card voices 1..20, the action calls, the draw and the
// deal) and the one place the table plays them. Effects respect the "MusicEffect" switch and play at
// the "EffectsVol" volume of the user-default store.
#pragma once

#include <string>

namespace NS_PaoHuZ {

enum PaoHuZEffect : int {
    EFFECT_PHZ_CHI = 21,
    EFFECT_PHZ_BI = 22,
    EFFECT_PHZ_PENG = 23,
    EFFECT_PHZ_WEI = 24,
    EFFECT_PHZ_PAO = 25,
    EFFECT_PHZ_CHONGPAO = 26,
    EFFECT_PHZ_TI = 27,
    EFFECT_PHZ_HU = 28,
    EFFECT_PHZ_HUANGZHUANG = 29,
    EFFECT_PHZ_FAPAI = 30,
};

// The file of an effect number ("" for a number without one). 1..20 are card values.
std::string GetPaoHuZEffectPath(int nEffect);

// Plays the effect once; the audio id, or -1 when nothing plays (switched off, no file, no device).
int PlayPaoHuZEffect(int nEffect);

}  // namespace NS_PaoHuZ
