// The PengHuZi table's own pictures. The felt is a deep blue-green, darker at the rim, with a faint
// lighter ring where the cards on show land, so the table reads apart from PaoHuZi's green at once;
// seats are dark glass frames with a gold rim, tall enough for the name and both hu-xi values; the
// wu-fu panel is a red-and-gold plate with its question in large lettering.
#include "tools/resgen/PengHuZiArt.h"

#include <algorithm>
#include <cmath>

namespace resgen {
namespace {

const Color kGold = rgb(246, 204, 110);
const Color kCream = rgb(255, 246, 220);

void felt(Canvas& c) {
    const Color centre = rgb(28, 104, 112), edge = rgb(8, 40, 48);
    for (int y = 0; y < c.height(); ++y) {
        for (int x = 0; x < c.width(); ++x) {
            const float dx = (x - 960) / 960.0f, dy = (y - 540) / 540.0f;
            const float r = std::sqrt(dx * dx + dy * dy) / 1.4142f;
            Color base = mix(centre, edge, r);
            // A soft ring round the middle of the table.
            const float ring = std::fabs(std::sqrt(dx * dx * 1.7f + dy * dy) - 0.55f);
            if (ring < 0.02f) base = mix(base, rgb(120, 200, 190), (0.02f - ring) / 0.02f * 0.18f);
            c.blend(x, y, base, 1.0f);
        }
    }
}

void glassPanel(Canvas& c, float r, Uint8 alpha, Color rim) {
    const float w = static_cast<float>(c.width()), h = static_cast<float>(c.height());
    c.fillRoundRectGradient(2, 2, w - 4, h - 4, r, rgb(16, 34, 40, alpha), rgb(6, 16, 20, alpha));
    c.strokeRoundRect(2, 2, w - 4, h - 4, r, 3, rim);
}

}  // namespace

void generatePengHuZiArt(Fonts& fonts, const SaveCanvas& save) {
    // The table's name, faint on the felt: a picture, not a text a player reads.
    {
        TTF_Font* font = fonts.get(150);
        const int w = Canvas::textWidth(font, "碰胡子") + 20;
        Canvas c(w, 200);
        c.text(font, "碰胡子", w / 2.0f, 100, rgb(255, 255, 255));
        save(c, "324/watermark.png");
    }
    {
        Canvas c(1920, 1080);
        felt(c);
        save(c, "324/table_bg.png");
    }
    // A seat: the face window at the top, then the name and the hu-xi line.
    {
        Canvas c(170, 250);
        glassPanel(c, 18, 190, kGold);
        c.strokeRoundRect(22, 36, 126, 126, 12, 2, rgb(255, 236, 170, 160));
        c.line(20, 190, 150, 190, 1.5f, rgb(246, 204, 110, 110));
        save(c, "324/seat_bg.png");
    }
    // The seat's score: a pill across its top edge, room for its label, a sign and four digits.
    {
        Canvas c(116, 34);
        c.fillRoundRect(0, 0, 116, 34, 17, kGold);
        c.fillRoundRect(2, 2, 112, 30, 15, rgb(30, 110, 140));
        save(c, "324/score_badge.png");
    }
    {
        Canvas c(400, 140);
        c.fillRoundRect(1, 1, 398, 138, 24, rgb(0, 0, 0, 130));
        c.strokeRoundRect(1, 1, 398, 138, 24, 2, rgb(246, 204, 110, 150));
        c.line(16, 70, 384, 70, 1, rgb(246, 204, 110, 70));
        save(c, "324/info_bg.png");
    }
    // The wu-fu offer: the question above the two buttons, the ingot in the top middle.
    {
        Canvas c(720, 420);
        c.fillRoundRectGradient(4, 4, 712, 412, 36, rgb(170, 40, 30), rgb(100, 16, 12));
        c.strokeRoundRect(4, 4, 712, 412, 36, 6, kGold);
        c.strokeRoundRect(16, 16, 688, 388, 28, 2, rgb(255, 220, 140, 150));
        c.text(fonts.get(64, true), "五 福", 360, 178, rgb(255, 220, 90), false, 4, rgb(90, 20, 0));
        c.text(fonts.get(34), "是否报五福？", 360, 252, kCream, false, 2, rgb(70, 10, 0));
        save(c, "324/wufu_bg.png");
    }
}

}  // namespace resgen
