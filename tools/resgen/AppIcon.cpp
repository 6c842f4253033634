#include "tools/resgen/AppIcon.h"

namespace resgen {

namespace {

void drawIcon(Canvas& c, Fonts& fonts) {
    const float s = static_cast<float>(c.width());
    // The table: a rounded square of green felt, lighter at the top.
    c.fillRoundRectGradient(0.02f * s, 0.02f * s, 0.96f * s, 0.96f * s, 0.2f * s, rgb(46, 128, 84), rgb(22, 84, 54));
    // A second card behind, turned a little by its offset, and the card in front.
    c.fillRoundRect(0.44f * s, 0.14f * s, 0.40f * s, 0.70f * s, 0.07f * s, rgb(196, 178, 140));
    c.fillRoundRect(0.20f * s, 0.17f * s, 0.44f * s, 0.72f * s, 0.08f * s, rgb(120, 92, 60));
    c.fillRoundRect(0.215f * s, 0.18f * s, 0.41f * s, 0.69f * s, 0.07f * s, rgb(250, 244, 228));
    TTF_Font* font = fonts.get(static_cast<int>(0.36f * s), true);
    c.text(font, "胡", 0.42f * s, 0.52f * s, rgb(196, 30, 36));
}

}  // namespace

void generateAppIcon(Fonts& fonts, const SaveIcon& save) {
    for (int size : APP_ICON_SIZES) {
        Canvas c(size, size);
        drawIcon(c, fonts);
        const std::string dim = std::to_string(size) + "x" + std::to_string(size);
        save(c, "icons/hicolor/" + dim + "/apps/tarnwick.png");
    }
}

}  // namespace resgen
