// The face server's portraits (see FacePortrait.h): every pixel is the colour of the layers over
// it, sampled 3 x 3 times so that edges are smooth.
#include "backend/http/FacePortrait.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace backend {
namespace {

struct Rgb {
    float r, g, b;
};

constexpr Rgb kBackgrounds[] = {{214, 96, 77},  {72, 133, 196},  {96, 170, 110}, {201, 150, 60},
                                {142, 98, 180}, {58, 160, 165},  {226, 120, 150}, {110, 120, 140}};
constexpr Rgb kSkins[] = {{252, 224, 196}, {240, 200, 160}, {214, 168, 124}, {170, 120, 84}};
constexpr Rgb kHair[] = {{34, 26, 22}, {86, 52, 30}, {150, 96, 46}, {200, 170, 110}, {120, 120, 124}};
constexpr Rgb kShirts[] = {{236, 236, 240}, {40, 60, 110}, {190, 40, 44}, {60, 130, 70}, {250, 196, 60}, {90, 60, 130}};
constexpr int kHairStyles = 5;
constexpr int kMouths = 3;

Rgb Mix(Rgb a, Rgb b, float t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }
Rgb Shade(Rgb c, float f) { return {std::min(255.0f, c.r * f), std::min(255.0f, c.g * f), std::min(255.0f, c.b * f)}; }

bool InEllipse(float x, float y, float cx, float cy, float rx, float ry) {
    const float dx = (x - cx) / rx, dy = (y - cy) / ry;
    return dx * dx + dy * dy <= 1.0f;
}
bool InCircle(float x, float y, float cx, float cy, float r) { return InEllipse(x, y, cx, cy, r, r); }
bool OnRing(float x, float y, float cx, float cy, float r, float w) {
    const float d = std::hypot(x - cx, y - cy);
    return d >= r - w / 2 && d <= r + w / 2;
}

// A well-mixed number of the id, so that neighbouring ids look nothing alike.
std::uint32_t Mixed(std::uint32_t n) {
    n ^= n >> 16;
    n *= 0x7feb352dU;
    n ^= n >> 15;
    n *= 0x846ca68bU;
    n ^= n >> 16;
    return n;
}

// The colour of the portrait at (x, y), both 0..1 from the top left.
Rgb At(float x, float y, const tagFaceFeatures& f) {
    const Rgb skin = kSkins[f.nSkin], hair = kHair[f.nHairColour], shirt = kShirts[f.nShirt];
    Rgb c = Shade(kBackgrounds[f.nBackground], 1.10f - 0.25f * y);

    const bool bLong = f.nHairStyle == 3;
    if (bLong && InEllipse(x, y, 0.5f, 0.52f, 0.30f, 0.34f) && y < 0.80f) c = Shade(hair, 0.9f);
    // Shoulders in the shirt, with an open collar.
    if (InEllipse(x, y, 0.5f, 1.10f, 0.46f, 0.38f)) {
        c = shirt;
        if (y > 0.74f && std::abs(x - 0.5f) < (y - 0.72f) * 0.55f) c = Shade(skin, 0.92f);
    }
    if (x > 0.44f && x < 0.56f && y > 0.58f && y < 0.76f) c = Shade(skin, 0.88f);  // the neck
    if (InCircle(x, y, 0.285f, 0.47f, 0.045f) || InCircle(x, y, 0.715f, 0.47f, 0.045f)) c = Shade(skin, 0.95f);
    const bool bFace = InEllipse(x, y, 0.5f, 0.46f, 0.215f, 0.255f);
    if (bFace) c = skin;

    // The hair over the forehead, in the user's style.
    const bool bCap = InEllipse(x, y, 0.5f, 0.40f, 0.245f, 0.235f);
    switch (f.nHairStyle) {
        case 0:  // short
        case 3:  // long (the back is drawn above)
            if (bCap && y < 0.32f + 0.03f * std::abs(x - 0.5f) * 4) c = hair;
            break;
        case 1:  // a fringe
            if (bCap && y < 0.35f + 0.025f * std::sin(x * 60.0f)) c = hair;
            break;
        case 2:  // a bun
            if ((bCap && y < 0.31f) || InCircle(x, y, 0.5f, 0.15f, 0.085f)) c = hair;
            break;
        default:  // a cap in the shirt's colour
            if ((bCap && y < 0.30f) || (y > 0.27f && y < 0.31f && x > 0.24f && x < 0.80f)) c = Shade(shirt, 0.85f);
            break;
    }

    if (bFace) {
        // Brows in the hair's colour, eyes, cheeks, mouth.
        for (float ex : {0.415f, 0.585f}) {
            if (y > 0.395f && y < 0.412f && std::abs(x - ex) < 0.045f) c = Shade(hair, 0.8f);
            if (InCircle(x, y, ex, 0.465f, 0.024f)) c = {40, 30, 28};
            if (InCircle(x, y, ex + 0.008f, 0.457f, 0.008f)) c = {250, 250, 250};
            if (InCircle(x, y, ex + (ex < 0.5f ? -0.04f : 0.04f), 0.55f, 0.035f)) c = Mix(c, {240, 120, 120}, 0.35f);
        }
        switch (f.nMouth) {
            case 0:  // a smile
                if (OnRing(x, y, 0.5f, 0.53f, 0.085f, 0.018f) && y > 0.57f) c = {150, 50, 50};
                break;
            case 1:  // laughing
                if (InCircle(x, y, 0.5f, 0.565f, 0.07f) && y > 0.575f) c = y > 0.615f ? Rgb{230, 110, 110} : Rgb{120, 30, 36};
                break;
            default:  // calm
                if (y > 0.595f && y < 0.612f && std::abs(x - 0.5f) < 0.05f) c = {150, 60, 56};
                break;
        }
        if (f.bGlasses) {
            for (float ex : {0.415f, 0.585f})
                if (OnRing(x, y, ex, 0.465f, 0.055f, 0.012f)) c = {50, 44, 40};
            if (y > 0.455f && y < 0.467f && std::abs(x - 0.5f) < 0.03f) c = {50, 44, 40};
        }
    }
    return c;
}

}  // namespace

tagFaceFeatures FaceFeaturesOf(std::uint32_t dwUserID) {
    std::uint32_t n = Mixed(dwUserID);
    auto pick = [&n](int nChoices) {
        const int nChoice = static_cast<int>(n % static_cast<std::uint32_t>(nChoices));
        n /= static_cast<std::uint32_t>(nChoices);
        return nChoice;
    };
    tagFaceFeatures f;
    // Ids that follow each other (the players of one table often have such) always differ in
    // background and hair; the rest is mixed.
    f.nBackground = static_cast<int>(dwUserID % std::size(kBackgrounds));
    f.nSkin = pick(static_cast<int>(std::size(kSkins)));
    f.nHairColour = pick(static_cast<int>(std::size(kHair)));
    f.nHairStyle = static_cast<int>((dwUserID * 2 + dwUserID / std::size(kBackgrounds)) % kHairStyles);
    f.nShirt = pick(static_cast<int>(std::size(kShirts)));
    f.nMouth = pick(kMouths);
    f.bGlasses = pick(4) == 0;
    return f;
}

std::vector<std::uint32_t> DrawFacePortrait(std::uint32_t dwUserID) {
    const tagFaceFeatures f = FaceFeaturesOf(dwUserID);
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(kFaceSize * kFaceSize));
    constexpr int kSamples = 3;
    for (int py = 0; py < kFaceSize; ++py) {
        for (int px = 0; px < kFaceSize; ++px) {
            float r = 0, g = 0, b = 0;
            for (int sy = 0; sy < kSamples; ++sy) {
                for (int sx = 0; sx < kSamples; ++sx) {
                    const Rgb c = At((static_cast<float>(px) + (static_cast<float>(sx) + 0.5f) / kSamples) / kFaceSize,
                                     (static_cast<float>(py) + (static_cast<float>(sy) + 0.5f) / kSamples) / kFaceSize, f);
                    r += c.r;
                    g += c.g;
                    b += c.b;
                }
            }
            constexpr float kCount = kSamples * kSamples;
            auto byte = [](float v) { return static_cast<std::uint32_t>(std::clamp(std::lround(v), 0L, 255L)); };
            pixels[static_cast<std::size_t>(py * kFaceSize + px)] =
                byte(r / kCount) << 24 | byte(g / kCount) << 16 | byte(b / kCount) << 8 | 0xFFu;
        }
    }
    return pixels;
}

}  // namespace backend
