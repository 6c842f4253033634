// The portrait the face server draws for a user who has none: a cartoon head and shoulders whose
// background, skin, hair (style and colour), shirt, eyes, mouth and glasses all follow from the user
// id, so that the seats of a table tell their players apart at a glance. Pure: no files, no SDL.
#pragma once

#include <cstdint>
#include <vector>

namespace backend {

inline constexpr int kFaceSize = 132;

// What a portrait is made of, each a small choice made from the user id.
struct tagFaceFeatures {
    int nBackground = 0;  // one of kFaceBackgrounds
    int nSkin = 0;
    int nHairColour = 0;
    int nHairStyle = 0;  // short, fringe, bun, long, cap
    int nShirt = 0;
    int nMouth = 0;  // smile, laugh, calm
    bool bGlasses = false;
};

tagFaceFeatures FaceFeaturesOf(std::uint32_t dwUserID);
// kFaceSize x kFaceSize pixels, row by row from the top, each 0xRRGGBBAA.
std::vector<std::uint32_t> DrawFacePortrait(std::uint32_t dwUserID);

}  // namespace backend
