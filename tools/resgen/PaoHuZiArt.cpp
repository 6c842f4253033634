// The PaoHuZi table's own pictures. Operation buttons are big glossy discs in four clearly different
// colours (chi green, peng blue, hu gold-red, pass grey) so that an offer reads at a glance; seats are
// dark glass frames with a gold rim; the result panels' words are large gold lettering.
#include "tools/resgen/PaoHuZiArt.h"

#include <algorithm>
#include <cmath>

namespace resgen {
namespace {

const Color kGold = rgb(246, 204, 110);
const Color kGoldDeep = rgb(150, 96, 30);
const Color kCream = rgb(255, 246, 220);

void disc(Canvas& c, float r, Color top, Color bottom, Color rim, bool pressed, bool disabled) {
    const float m = c.width() / 2.0f;
    if (disabled) {
        top = rgb(170, 170, 170);
        bottom = rgb(110, 110, 110);
        rim = rgb(200, 200, 200);
    } else if (pressed) {
        top = mix(top, rgb(0, 0, 0), 0.25f);
        bottom = mix(bottom, rgb(0, 0, 0), 0.25f);
    }
    c.fillCircle(m + 3, m + 5, r, rgb(0, 0, 0, 90));
    c.fillCircle(m, m, r, rim);
    // A vertical gradient inside the rim, one row at a time.
    const float inner = r - 7;
    for (int y = static_cast<int>(m - inner); y <= static_cast<int>(m + inner); ++y) {
        const float t = (y - (m - inner)) / (2 * inner);
        const float half = std::sqrt(std::max(0.0f, inner * inner - (y - m) * (y - m)));
        c.line(m - half, static_cast<float>(y), m + half, static_cast<float>(y), 1.2f, mix(top, bottom, t));
    }
    c.fillRoundRect(m - inner * 0.6f, m - inner * 0.85f, inner * 1.2f, inner * 0.5f, inner * 0.25f,
                    rgb(255, 255, 255, disabled ? 30 : 70));
}

void operationButton(const char* name, const char* glyph, Color top, Color bottom, Fonts& fonts,
                     const SaveCanvas& save) {
    const struct {
        const char* state;
        bool pressed, disabled;
    } states[] = {{"normal", false, false}, {"pressed", true, false}, {"disabled", false, true}};
    for (const auto& s : states) {
        Canvas c(150, 150);
        disc(c, 69, top, bottom, kGold, s.pressed, s.disabled);
        const Color ink = s.disabled ? rgb(235, 235, 235) : kCream;
        c.text(fonts.get(80, true), glyph, 75, 75 + (s.pressed ? 2 : 0), ink, false, 4,
               s.disabled ? rgb(90, 90, 90) : mix(bottom, rgb(0, 0, 0), 0.4f));
        save(c, std::string("315/op/") + name + "_" + s.state + ".png");
    }
}

void glassPanel(Canvas& c, float r, Uint8 alpha, Color rim) {
    const float w = static_cast<float>(c.width()), h = static_cast<float>(c.height());
    c.fillRoundRectGradient(2, 2, w - 4, h - 4, r, rgb(20, 34, 28, alpha), rgb(8, 16, 12, alpha));
    c.strokeRoundRect(2, 2, w - 4, h - 4, r, 3, rim);
}

void badge(Canvas& c, const char* text, Color top, Color bottom, Fonts& fonts, int size) {
    const float w = static_cast<float>(c.width()), h = static_cast<float>(c.height());
    c.fillRoundRectGradient(1, 1, w - 2, h - 2, h * 0.45f, top, bottom);
    c.strokeRoundRect(1, 1, w - 2, h - 2, h * 0.45f, 2.5f, kGold);
    c.text(fonts.get(size, true), text, w / 2, h / 2, kCream, false, 2, mix(bottom, rgb(0, 0, 0), 0.5f));
}

void bigWord(const std::string& rel, const char* text, int height, Color ink, Color edge, Fonts& fonts,
             const SaveCanvas& save) {
    TTF_Font* font = fonts.get(static_cast<int>(height * 0.8f), true);
    const int w = Canvas::textWidth(font, text) + height;
    Canvas c(w, height);
    // A soft ribbon behind the word so it stands on any background.
    c.fillRoundRect(4, height * 0.18f, w - 8.0f, height * 0.64f, height * 0.3f, rgb(90, 20, 10, 150));
    c.text(font, text, w / 2.0f, height / 2.0f, ink, false, 5, edge);
    save(c, rel);
}

void icon(const std::string& rel, const char* glyph, Color face, Fonts& fonts, const SaveCanvas& save) {
    Canvas c(96, 96);
    c.fillCircle(49, 51, 44, rgb(0, 0, 0, 90));
    c.fillCircle(48, 48, 44, kGold);
    c.fillCircle(48, 48, 39, face);
    c.text(fonts.get(44, true), glyph, 48, 48, kCream, false, 2, rgb(40, 20, 10));
    save(c, rel);
}

}  // namespace

void generatePaoHuZiArt(Fonts& fonts, const SaveCanvas& save) {
    // The table's name, faint on the felt: a picture, not a text a player reads.
    {
        TTF_Font* font = fonts.get(150);
        const int w = Canvas::textWidth(font, "跑胡子") + 20;
        Canvas c(w, 200);
        c.text(font, "跑胡子", w / 2.0f, 100, rgb(255, 255, 255));
        save(c, "315/watermark.png");
    }
    // Operation buttons and their plate (two rows of two).
    operationButton("chi", "吃", rgb(110, 210, 100), rgb(30, 130, 40), fonts, save);
    operationButton("peng", "碰", rgb(110, 180, 255), rgb(30, 90, 200), fonts, save);
    operationButton("hu", "胡", rgb(255, 150, 60), rgb(200, 40, 20), fonts, save);
    operationButton("guo", "过", rgb(190, 180, 160), rgb(110, 100, 86), fonts, save);
    {
        Canvas c(340, 320);
        glassPanel(c, 50, 170, rgb(246, 204, 110, 200));
        save(c, "315/operate_bg.png");
    }
    // Seats and their marks.
    {
        Canvas c(160, 220);
        glassPanel(c, 18, 180, kGold);
        c.strokeRoundRect(19, 14, 122, 122, 12, 2, rgb(255, 236, 170, 160));
        save(c, "315/seat_bg.png");
    }
    // The ring of the seat whose turn it is: white, tinted by the table, nine-slice (insets 24).
    {
        Canvas c(96, 96);
        c.strokeRoundRect(3, 3, 90, 90, 20, 6, rgb(255, 255, 255));
        c.strokeRoundRect(10, 10, 76, 76, 14, 3, rgb(255, 255, 255, 110));
        save(c, "315/turn_ring.png");
    }
    {
        Canvas c(58, 58);
        c.fillCircle(29, 29, 27, kGold);
        c.fillCircle(29, 29, 23, rgb(210, 40, 30));
        c.text(fonts.get(32, true), "庄", 29, 29, kCream, false, 1, rgb(90, 10, 0));
        save(c, "315/zhuang.png");
    }
    {
        Canvas c(120, 52);
        badge(c, "准备", rgb(120, 210, 90), rgb(40, 140, 40), fonts, 30);
        save(c, "315/ready.png");
    }
    // The throw hint: a plate with the words and a pointing hand that slides up over it.
    {
        Canvas c(300, 76);
        badge(c, "拖牌向上出牌", rgb(255, 190, 80), rgb(210, 110, 20), fonts, 34);
        save(c, "315/throw_hint.png");
    }
    {
        Canvas c(70, 96);
        c.fillRoundRect(24, 4, 22, 56, 11, rgb(255, 228, 196));    // finger
        c.fillRoundRect(10, 40, 52, 50, 18, rgb(255, 228, 196));   // palm
        c.strokeRoundRect(24, 4, 22, 56, 11, 2, rgb(120, 70, 40));
        c.strokeRoundRect(10, 40, 52, 50, 18, 2, rgb(120, 70, 40));
        c.fillRoundRect(26, 42, 18, 12, 6, rgb(255, 228, 196));    // hides the seam
        save(c, "315/hand.png");
    }
    // The table's icons and the information bar.
    icon("315/icon/back.png", "退", rgb(150, 60, 40), fonts, save);
    icon("315/icon/set.png", "设", rgb(60, 110, 160), fonts, save);
    icon("315/icon/chat.png", "聊", rgb(60, 150, 90), fonts, save);
    icon("315/icon/record.png", "音", rgb(170, 110, 40), fonts, save);
    {
        Canvas c(64, 64);
        c.fillCircle(32, 32, 30, kGold);
        c.fillCircle(32, 32, 26, rgb(190, 40, 30));
        c.line(22, 22, 42, 42, 6, kCream);
        c.line(42, 22, 22, 42, 6, kCream);
        save(c, "315/btn_close.png");
    }
    {
        Canvas c(1000, 66);
        c.fillRoundRect(1, 1, 998, 64, 30, rgb(0, 0, 0, 120));
        c.strokeRoundRect(1, 1, 998, 64, 30, 2, rgb(246, 204, 110, 140));
        save(c, "315/info_bar.png");
    }
    // Result lettering and the final panel's badges.
    bigWord("315/endFont/victory.png", "胜 利", 130, rgb(255, 220, 90), rgb(140, 40, 0), fonts, save);
    bigWord("315/endFont/fail.png", "失 败", 130, rgb(200, 210, 230), rgb(40, 50, 80), fonts, save);
    bigWord("315/endFont/pin.png", "平 局", 130, rgb(240, 230, 200), rgb(90, 70, 40), fonts, save);
    bigWord("315/endFont/total.png", "总 结 算", 110, rgb(255, 220, 90), rgb(140, 40, 0), fonts, save);
    {
        Canvas c(96, 48);
        badge(c, "房主", rgb(120, 170, 255), rgb(40, 80, 190), fonts, 28);
        save(c, "315/endImage/fangzhu.png");
    }
    {
        Canvas c(132, 52);
        badge(c, "大赢家", rgb(255, 120, 80), rgb(200, 30, 20), fonts, 30);
        save(c, "315/endImage/dayinjia.png");
    }
    {
        Canvas c(132, 52);
        badge(c, "点炮王", rgb(150, 120, 220), rgb(80, 40, 150), fonts, 30);
        save(c, "315/endImage/dianpao.png");
    }
    (void)kGoldDeep;
}

}  // namespace resgen
