// Two pictures of the screen compared pixel for pixel, for the tests that check a screen against
// another (a kept reference, or the same moment reached another way).
#pragma once

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

namespace tabletest {

// Compares two pictures; "" when they are the same, else what differs. Writes the picture of the
// differences when there are any.
inline std::string ComparePictures(const std::string& strReference, const std::string& strNew,
                                   const std::string& strDiff) {
    auto load = [](const std::string& path) {
        SDL_Surface* pLoaded = IMG_Load(path.c_str());
        if (pLoaded == nullptr) return static_cast<SDL_Surface*>(nullptr);
        SDL_Surface* pRgba = SDL_ConvertSurfaceFormat(pLoaded, SDL_PIXELFORMAT_RGBA32, 0);
        SDL_FreeSurface(pLoaded);
        return pRgba;
    };
    std::unique_ptr<SDL_Surface, void (*)(SDL_Surface*)> reference(load(strReference), SDL_FreeSurface);
    std::unique_ptr<SDL_Surface, void (*)(SDL_Surface*)> now(load(strNew), SDL_FreeSurface);
    if (!reference) return "no reference picture " + strReference;
    if (!now) return "no new picture " + strNew;
    if (reference->w != now->w || reference->h != now->h) return "the size differs";
    int nDiffering = 0, nLeft = now->w, nRight = -1, nTop = now->h, nBottom = -1;
    for (int y = 0; y < now->h; ++y) {
        auto* pRef = static_cast<Uint8*>(reference->pixels) + y * reference->pitch;
        auto* pNow = static_cast<Uint8*>(now->pixels) + y * now->pitch;
        for (int x = 0; x < now->w; ++x, pRef += 4, pNow += 4) {
            if (std::memcmp(pRef, pNow, 4) == 0) {
                // The picture of the differences: what is the same, dimmed.
                for (int i = 0; i < 3; ++i)
                    pNow[i] = static_cast<Uint8>(pNow[i] / 3);
                continue;
            }
            ++nDiffering;
            nLeft = std::min(nLeft, x);
            nRight = std::max(nRight, x);
            nTop = std::min(nTop, y);
            nBottom = std::max(nBottom, y);
            pNow[0] = 255;
            pNow[1] = pNow[2] = 0;
            pNow[3] = 255;
        }
    }
    if (nDiffering == 0) return {};
    IMG_SavePNG(now.get(), strDiff.c_str());
    return std::to_string(nDiffering) + " pixels differ, within x " + std::to_string(nLeft) + ".." +
           std::to_string(nRight) + ", y " + std::to_string(nTop) + ".." + std::to_string(nBottom) + " (" +
           strDiff + ")";
}

}  // namespace tabletest
