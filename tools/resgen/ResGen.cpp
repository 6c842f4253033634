// tarnwick_resgen OUT_DIR FONT_FILE [CACHE_DIR]
//
// Draws the pictures and synthesises the sounds of the client into OUT_DIR (the build's res/
// folder): cards, card backs, buttons, nine-slice frames and panels, digit atlases, operation tips,
// chat bubbles and faces with their atlas, and the sound effects and music. The output depends only
// on this program and the font, so the build re-runs it only when one of them changes.
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tools/resgen/AppIcon.h"
#include "tools/resgen/Canvas.h"
#include "tools/resgen/SoundGen.h"
#include "tools/resgen/LobbyArt.h"
#include "tools/resgen/PaoHuZiArt.h"
#include "tools/resgen/PengHuZiArt.h"
#include "tools/resgen/DialogArt.h"
#include "tools/resgen/MediaArt.h"
#include "tools/resgen/PanelArt.h"

namespace resgen {
namespace {

constexpr double kPi = 3.14159265358979323846;

std::string g_out;
std::set<std::string> g_written;
int g_failures = 0;

void record(const std::string& rel, bool ok) {
    if (ok) {
        g_written.insert(rel);
    } else {
        std::fprintf(stderr, "resgen: cannot write %s\n", rel.c_str());
        ++g_failures;
    }
}

void save(const Canvas& c, const std::string& rel) {
    record(rel, c.savePng(g_out + rel));
}

// ---------------------------------------------------------------- cards

const char* const kSmallNumerals[10] = {"一", "二", "三", "四", "五", "六", "七", "八", "九", "十"};
const char* const kBigNumerals[10] = {"壹", "贰", "叁", "肆", "伍", "陆", "柒", "捌", "玖", "拾"};

const Color kInk = rgb(30, 26, 22);
const Color kRed = rgb(200, 24, 24);
const Color kCardTop = rgb(252, 246, 226);
const Color kCardBottom = rgb(236, 224, 190);
const Color kCardEdge = rgb(110, 78, 44);

struct CardSize {
    const char* folder;
    int w, h;
};

// Table cards (weaves, discards, chi options), hand cards, and the large card on show. The card on
// show is framed by a 128 x 354 highlight centred on it, so it is 116 x 344.
const CardSize kCardSizes[3] = {{"card/1/", 56, 60}, {"card/2/", 104, 300}, {"card/3/", 116, 344}};

bool isRedNumber(int number) {
    return number == 2 || number == 7 || number == 10;
}

void drawCardBack(Canvas& c) {
    float w = static_cast<float>(c.width()), h = static_cast<float>(c.height());
    float r = std::min(w, h) * 0.12f;
    c.fillRoundRectGradient(0.5f, 0.5f, w - 1, h - 1, r, rgb(46, 118, 82), rgb(22, 72, 48));
    // A lattice of thin diagonals, kept inside an inset frame.
    float inset = std::max(3.0f, std::min(w, h) * 0.1f);
    Canvas lattice(c.width(), c.height());
    float step = std::max(8.0f, std::min(w, h) * 0.25f);
    for (float d = -h; d < w + h; d += step) {
        lattice.line(d, 0, d + h, h, 1.0f, rgb(120, 190, 140));
        lattice.line(d + h, 0, d, h, 1.0f, rgb(120, 190, 140));
    }
    for (int y = static_cast<int>(inset); y < h - inset; ++y) {
        for (int x = static_cast<int>(inset); x < w - inset; ++x) {
            Color l = lattice.pixel(x, y);
            if (l.a) c.blend(x, y, rgb(l.r, l.g, l.b), l.a / 255.0f * 0.45f);
        }
    }
    c.strokeRoundRect(inset - 1, inset - 1, w - 2 * inset + 2, h - 2 * inset + 2, r * 0.6f, 1.5f,
                      rgb(210, 180, 90));
    c.strokeRoundRect(0.5f, 0.5f, w - 1, h - 1, r, 2.0f, rgb(16, 48, 30));
}

void drawCardFace(Canvas& c, int value, Fonts& fonts) {
    bool big = value > 10;
    int number = big ? value - 10 : value;
    const char* glyph = big ? kBigNumerals[number - 1] : kSmallNumerals[number - 1];
    Color ink = isRedNumber(number) ? kRed : kInk;
    float w = static_cast<float>(c.width()), h = static_cast<float>(c.height());
    float r = std::min(w, h) * 0.12f;
    c.fillRoundRectGradient(0.5f, 0.5f, w - 1, h - 1, r, kCardTop, kCardBottom);
    c.strokeRoundRect(0.5f, 0.5f, w - 1, h - 1, r, 2.0f, kCardEdge);
    if (big) {
        // Big cards carry a second, inner frame so the two forms differ at a glance.
        float in = std::max(3.0f, w * 0.07f);
        c.strokeRoundRect(in, in, w - 2 * in, h - 2 * in, r * 0.6f, 1.5f, mix(ink, kCardTop, 0.35f));
    }
    bool tall = h > w * 2;
    if (!tall) {
        int size = static_cast<int>(std::min(w, h) * 0.72f);
        c.text(fonts.get(size, big), glyph, w / 2, h / 2, ink);
        return;
    }
    // Tall cards show the numeral at both ends, the lower one turned round, like a real zipai card.
    int size = static_cast<int>(w * 0.66f);
    c.text(fonts.get(size, big), glyph, w / 2, h * 0.17f, ink);
    c.text(fonts.get(size, big), glyph, w / 2, h * 0.83f, ink, true);
    float cx = w / 2, cy = h / 2, s = w * 0.16f;
    c.fillTriangle(cx, cy - s, cx + s, cy, cx, cy + s, mix(ink, kCardTop, 0.5f));
    c.fillTriangle(cx, cy - s, cx - s, cy, cx, cy + s, mix(ink, kCardTop, 0.5f));
}

void generateCards(Fonts& fonts) {
    for (const CardSize& size : kCardSizes) {
        for (int value = 1; value <= 20; ++value) {
            Canvas c(size.w, size.h);
            drawCardFace(c, value, fonts);
            save(c, std::string(size.folder) + std::to_string(value) + ".png");
        }
        Canvas back(size.w, size.h);  // value 0: a card shown face down
        drawCardBack(back);
        save(back, std::string(size.folder) + "0.png");
    }
    Canvas back(kCardSizes[0].w, kCardSizes[0].h);
    drawCardBack(back);
    save(back, "card/card_N.png");

    for (const char* wall : {"315/card_shenyupai.png", "324/card_shenyupai.png"}) {
        Canvas c(36, 50);
        drawCardBack(c);
        save(c, wall);
    }
    // The invisible touch button over each hand card.
    Canvas cover(kCardSizes[1].w, kCardSizes[1].h);
    save(cover, "315/card_cen.png");
    // The chi option button: three table cards stacked, with a margin.
    Canvas sel(kCardSizes[0].w + 10, kCardSizes[0].h * 3 + 12);
    sel.fillRoundRect(0.5f, 0.5f, sel.width() - 1.0f, sel.height() - 1.0f, 8, rgb(255, 214, 90, 90));
    sel.strokeRoundRect(0.5f, 0.5f, sel.width() - 1.0f, sel.height() - 1.0f, 8, 3, rgb(250, 190, 40));
    save(sel, "315/card_sel.png");
    // The blinking highlight of the card on show, a nine-slice frame (cap insets 20, 30, 1, 1).
    Canvas ex(41, 61);
    ex.strokeRoundRect(1, 1, 39, 59, 10, 5, rgb(255, 220, 60));
    ex.strokeRoundRect(5, 5, 31, 51, 7, 2, rgb(255, 245, 170, 200));
    save(ex, "315/card_sel_ex.png");
}

// ---------------------------------------------------------------- buttons, frames, panels

struct ButtonStyle {
    const char* name;
    Color top, bottom, edge;
};

const ButtonStyle kButtonStyles[] = {
    {"green", rgb(110, 200, 90), rgb(40, 140, 50), rgb(20, 90, 30)},
    {"orange", rgb(255, 190, 80), rgb(230, 120, 20), rgb(150, 70, 10)},
    {"blue", rgb(100, 170, 250), rgb(30, 100, 210), rgb(15, 60, 140)},
    {"red", rgb(250, 110, 100), rgb(200, 40, 40), rgb(120, 20, 20)},
};

enum class ButtonState { Normal, Pressed, Disabled };

void drawButton(Canvas& c, const ButtonStyle& style, ButtonState state, Fonts& fonts,
                const std::string& label) {
    float w = static_cast<float>(c.width()), h = static_cast<float>(c.height());
    Color top = style.top, bottom = style.bottom, edge = style.edge;
    float dy = 0;
    if (state == ButtonState::Pressed) {
        top = mix(top, rgb(0, 0, 0), 0.2f);
        bottom = mix(bottom, rgb(0, 0, 0), 0.2f);
        dy = 2;
    } else if (state == ButtonState::Disabled) {
        top = rgb(190, 190, 190);
        bottom = rgb(140, 140, 140);
        edge = rgb(100, 100, 100);
    }
    float r = h * 0.3f;
    c.fillRoundRect(1, 4, w - 2, h - 5, r, rgb(0, 0, 0, 80));  // shadow
    c.fillRoundRectGradient(1, 1 + dy, w - 2, h - 6, r, top, bottom);
    c.strokeRoundRect(1, 1 + dy, w - 2, h - 6, r, 2.5f, edge);
    c.fillRoundRect(r * 0.6f, 4 + dy, w - r * 1.2f, (h - 6) * 0.35f, r * 0.5f, rgb(255, 255, 255, 60));
    if (!label.empty()) {
        c.text(fonts.get(static_cast<int>(h * 0.42f), true), label, w / 2, (h - 6) / 2 + dy,
               rgb(255, 255, 255), false, 2, edge);
    }
}

void generateButtons(Fonts& fonts) {
    for (const ButtonStyle& style : kButtonStyles) {
        const std::pair<ButtonState, const char*> states[] = {{ButtonState::Normal, "normal"},
                                                              {ButtonState::Pressed, "pressed"},
                                                              {ButtonState::Disabled, "disabled"}};
        for (auto [state, stateName] : states) {
            Canvas c(240, 90);
            drawButton(c, style, state, fonts, "");
            save(c, std::string("common/button/btn_") + style.name + "_" + stateName + ".png");
        }
    }
    struct Labelled {
        const char* normal;
        const char* pressed;
        const char* label;
        int style;
    };
    const Labelled labelled[] = {
        {"confirm_normal.png", "confirm_hover.png", "确定", 0},
        {"cancle_normal.png", "cancle_hover.png", "取消", 1},
        {"common/MsgBox/msgbox_btn_ok_nor.png", "common/MsgBox/msgbox_btn_ok_sel.png", "确定", 0},
    };
    for (const Labelled& b : labelled) {
        Canvas n(260, 96), p(260, 96);
        drawButton(n, kButtonStyles[b.style], ButtonState::Normal, fonts, b.label);
        drawButton(p, kButtonStyles[b.style], ButtonState::Pressed, fonts, b.label);
        save(n, b.normal);
        save(p, b.pressed);
    }
    Canvas dissolve(260, 96);
    drawButton(dissolve, kButtonStyles[3], ButtonState::Normal, fonts, "申请解散");
    save(dissolve, "Set/btn_Apply_Dissolve.png");
}

void drawPanel(Canvas& c, float radius, Color top, Color bottom, Color edge, float edgeWidth) {
    float w = static_cast<float>(c.width()), h = static_cast<float>(c.height());
    c.fillRoundRectGradient(1, 1, w - 2, h - 2, radius, top, bottom);
    c.strokeRoundRect(1, 1, w - 2, h - 2, radius, edgeWidth, edge);
}

void generatePanels(Fonts& fonts) {
    {
        Canvas c(120, 120);  // nine-slice, cap insets (40, 40, 40, 40)
        drawPanel(c, 30, rgb(255, 248, 230), rgb(238, 222, 188), rgb(150, 100, 50), 4);
        save(c, "common/frame/panel_bg.png");
    }
    {
        Canvas c(96, 96);  // nine-slice, cap insets (32, 32, 32, 32)
        c.strokeRoundRect(2, 2, 92, 92, 22, 6, rgb(230, 180, 60));
        c.strokeRoundRect(9, 9, 78, 78, 16, 2, rgb(255, 230, 140));
        save(c, "common/frame/frame_gold.png");
    }
    {
        Canvas c(160, 160);  // nine-slice, cap insets (60, 60, 40, 40)
        // Opaque: a dialog stands over its dimming cover (DialogMask), and nothing behind it shows through.
        drawPanel(c, 36, rgb(70, 50, 40), rgb(40, 28, 22), rgb(220, 170, 80), 5);
        save(c, "common/frame/dialog_bg.png");
    }
    {
        Canvas c(64, 64);  // a translucent dark cover for modal layers
        c.fill(rgb(0, 0, 0, 150));
        save(c, "common/frame/mask.png");
    }
    {
        Canvas c(900, 560);
        // Dark, for the light title and text the message box writes on it; the title bar sits
        // where the box puts its title (45 below the top edge).
        drawPanel(c, 40, rgb(92, 58, 40), rgb(50, 30, 22), rgb(226, 176, 84), 6);
        c.fillRoundRectGradient(40, 10, 820, 72, 30, rgb(210, 124, 50), rgb(160, 76, 28));
        c.strokeRoundRect(40, 10, 820, 72, 30, 2, rgb(255, 214, 140));
        save(c, "msgbox_bg.png");
    }
    {
        Canvas c(360, 160);
        drawPanel(c, 30, rgb(20, 20, 20, 200), rgb(10, 10, 10, 200), rgb(255, 255, 255, 60), 2);
        save(c, "loadingbg.png");
    }
    {
        Canvas c(110, 110);
        for (int i = 0; i < 12; ++i) {
            float a0 = static_cast<float>(i * kPi / 6), a1 = a0 + 0.35f;
            c.strokeArc(55, 55, 40, 10, a0, a1, rgb(255, 210, 80, static_cast<Uint8>(40 + i * 18)));
        }
        save(c, "sagefigure.png");
    }
    for (int n = 1; n <= 2; ++n) {
        Canvas c(380, 560);
        if (n == 2) {
            drawPanel(c, 28, rgb(255, 236, 180), rgb(240, 200, 110), rgb(200, 130, 30), 5);
        } else {
            drawPanel(c, 28, rgb(236, 226, 206), rgb(206, 190, 160), rgb(140, 110, 70), 4);
        }
        save(c, "315/endImage/end_Userbg_" + std::to_string(n) + ".png");
    }
    {
        Canvas c(1280, 720);
        for (int y = 0; y < 720; ++y) {
            Color row = mix(rgb(160, 40, 30), rgb(90, 16, 12), y / 719.0f);
            for (int x = 0; x < 1280; ++x)
                c.blend(x, y, row, 1.0f);
        }
        c.text(fonts.get(120, true), "字牌", 640, 300, rgb(255, 220, 120), false, 4, rgb(90, 30, 10));
        c.text(fonts.get(56), "跑胡子 · 碰胡子", 640, 460, rgb(255, 245, 220));
        record("Share/share_img.jpg", c.saveJpg(g_out + "Share/share_img.jpg", 90));
    }
    {
        Canvas c(20, 20);
        c.fillCircle(10, 10, 8, rgb(80, 220, 100));
        c.strokeCircle(10, 10, 8, 1.5f, rgb(20, 120, 40));
        save(c, "Voice/chat_dot1.png");
    }
}

void generateBackgrounds() {
    struct Bg {
        const char* name;
        Color centre, edge;
    };
    const Bg bgs[] = {{"common/bg/table_bg.png", rgb(40, 120, 80), rgb(12, 56, 36)},
                      {"common/bg/lobby_bg.png", rgb(120, 60, 40), rgb(50, 20, 14)}};
    for (const Bg& bg : bgs) {
        Canvas c(1920, 1080);
        for (int y = 0; y < 1080; ++y) {
            for (int x = 0; x < 1920; ++x) {
                float dx = (x - 960) / 960.0f, dy = (y - 540) / 540.0f;
                c.blend(x, y, mix(bg.centre, bg.edge, std::sqrt(dx * dx + dy * dy) / 1.4142f), 1.0f);
            }
        }
        save(c, bg.name);
    }
}

// ---------------------------------------------------------------- digit atlases

// Number labels use a picture font starting at '.': glyph 0 is '.', drawn as a plus sign, glyph 1
// is '/', drawn as a minus sign, then 0..9. So "./5" never occurs; ".12" reads +12 and "/3" -3.
void drawDigitAtlas(const std::string& rel, int gw, int gh, Color fill, Color edge, Fonts& fonts) {
    const char* glyphs[12] = {"+", "-", "0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
    Canvas c(gw * 12, gh);
    TTF_Font* font = fonts.get(static_cast<int>(gh * 0.95f), true);
    for (int i = 0; i < 12; ++i) {
        float cx = gw * i + gw / 2.0f, cy = gh / 2.0f;
        if (i < 2) {
            // Signs are drawn as bars so they sit on the digits' centre line.
            float t = std::max(3.0f, gh * 0.14f), len = gw * 0.7f;
            c.fillRoundRect(cx - len / 2 - 1, cy - t / 2 - 1, len + 2, t + 2, t / 2, edge);
            c.fillRoundRect(cx - len / 2, cy - t / 2, len, t, t / 2, fill);
            if (i == 0) {
                c.fillRoundRect(cx - t / 2 - 1, cy - len / 2 - 1, t + 2, len + 2, t / 2, edge);
                c.fillRoundRect(cx - t / 2, cy - len / 2, t, len, t / 2, fill);
                c.fillRoundRect(cx - len / 2, cy - t / 2, len, t, t / 2, fill);
            }
            continue;
        }
        c.text(font, glyphs[i], cx, cy, fill, false, 2, edge);
    }
    save(c, rel);
}

// A bitmap font (AngelCode text format, one page) of the digits and ':', for the texts that the
// layouts give as bitmap-font labels (the room-number places, the dissolve countdown). Every glyph
// has the same advance, so numbers do not jiggle as they count.
void drawDigitBitmapFont(const std::string& base, int gw, int gh, Color fill, Color edge, Fonts& fonts) {
    const std::string glyphs = "0123456789:";
    const int n = static_cast<int>(glyphs.size());
    Canvas c(gw * n, gh);
    TTF_Font* font = fonts.get(static_cast<int>(gh * 0.9f), true);
    for (int i = 0; i < n; ++i)
        c.text(font, std::string(1, glyphs[static_cast<std::size_t>(i)]), gw * i + gw / 2.0f, gh / 2.0f, fill,
               false, 2, edge);
    save(c, base + ".png");
    const std::string picture = base.substr(base.find_last_of('/') + 1) + ".png";
    std::string fnt = "info face=\"digits\" size=" + std::to_string(gh) + "\n";
    fnt += "common lineHeight=" + std::to_string(gh) + " base=" + std::to_string(gh) +
           " scaleW=" + std::to_string(gw * n) + " scaleH=" + std::to_string(gh) + " pages=1\n";
    fnt += "page id=0 file=\"" + picture + "\"\n";
    fnt += "chars count=" + std::to_string(n) + "\n";
    for (int i = 0; i < n; ++i) {
        fnt += "char id=" + std::to_string(static_cast<int>(glyphs[static_cast<std::size_t>(i)])) +
               " x=" + std::to_string(gw * i) + " y=0 width=" + std::to_string(gw) +
               " height=" + std::to_string(gh) + " xoffset=0 yoffset=0 xadvance=" + std::to_string(gw) +
               " page=0 chnl=15\n";
    }
    std::ofstream out(g_out + base + ".fnt", std::ios::binary);
    out << fnt;
    record(base + ".fnt", static_cast<bool>(out));
}

void generateDigitAtlases(Fonts& fonts) {
    drawDigitAtlas("315/end_sim.png", 25, 37, rgb(255, 214, 80), rgb(120, 60, 10), fonts);
    drawDigitAtlas("324/GameTip/numEffect.png", 22, 28, rgb(120, 240, 100), rgb(20, 90, 20), fonts);
    drawDigitAtlas("324/GameTip/numEffect_.png", 22, 28, rgb(250, 90, 80), rgb(110, 20, 20), fonts);
    drawDigitAtlas("common/num/num_white.png", 24, 34, rgb(255, 255, 255), rgb(60, 60, 60), fonts);
    drawDigitAtlas("common/num/num_yellow.png", 24, 34, rgb(255, 220, 60), rgb(110, 60, 0), fonts);
    drawDigitBitmapFont("common/num/digits_white", 40, 56, rgb(255, 255, 255), rgb(60, 60, 60), fonts);
    drawDigitBitmapFont("common/num/digits_yellow", 40, 56, rgb(255, 220, 60), rgb(110, 60, 0), fonts);
}

// ---------------------------------------------------------------- tips and end-of-round pictures

// A round badge k times its 170 pixels: a tip that flies in at k times its size is drawn at that
// size and scaled down, never up.
void roundBadge(const std::string& rel, const std::string& text, Fonts& fonts, int k = 1) {
    const float f = static_cast<float>(k);
    Canvas c(170 * k, 170 * k);
    c.fillCircle(85 * f, 85 * f, 80 * f, rgb(120, 20, 10, 230));
    c.fillCircle(85 * f, 85 * f, 72 * f, rgb(210, 50, 30));
    c.strokeCircle(85 * f, 85 * f, 76 * f, 6 * f, rgb(255, 210, 80));
    int size = (text.size() > 3 ? 56 : 84) * k;  // one character, or two
    c.text(fonts.get(size, true), text, 85 * f, 85 * f, rgb(255, 246, 210), false, 3 * k, rgb(110, 20, 10));
    save(c, rel);
}

void ribbon(const std::string& rel, const std::string& text, int height, Color top, Color bottom, Color ink,
            Fonts& fonts) {
    TTF_Font* font = fonts.get(static_cast<int>(height * 0.62f), true);
    int w = Canvas::textWidth(font, text) + height;
    Canvas c(w, height);
    c.fillRoundRectGradient(1, 1, w - 2.0f, height - 2.0f, height * 0.45f, top, bottom);
    c.strokeRoundRect(1, 1, w - 2.0f, height - 2.0f, height * 0.45f, std::max(3.0f, height / 26.0f), rgb(255, 214, 90));
    c.text(font, text, w / 2.0f, height / 2.0f, ink, false, std::max(2, height / 40), rgb(60, 20, 10));
    save(c, rel);
}

void lettering(const std::string& rel, const std::string& text, int height, Color ink, Color edge,
               Fonts& fonts) {
    TTF_Font* font = fonts.get(static_cast<int>(height * 0.8f), true);
    int w = Canvas::textWidth(font, text) + 12;
    Canvas c(w, height);
    c.text(font, text, w / 2.0f, height / 2.0f, ink, false, 3, edge);
    save(c, rel);
}

void generateTips(Fonts& fonts) {
    const std::pair<const char*, const char*> phzTips[] = {{"ti", "提"},        {"pao", "跑"},  {"wei", "偎"},
                                                           {"chouwei", "臭偎"}, {"peng", "碰"}, {"chi", "吃"},
                                                           {"bi", "比"}};
    for (auto [name, text] : phzTips)
        roundBadge(std::string("315/tip/") + name + ".png", text, fonts, 2);

    const std::pair<const char*, const char*> penghzTips[] = {
        {"Tip_tiLong", "提龙"},     {"Tip_pao", "跑"},           {"Tip_sao", "扫"},
        {"Tip_peng", "碰"},         {"Tip_jiang", "将"},         {"Tip_chi", "吃"},
        {"Tip_bi", "比"},           {"Tip_kan", "坎"},           {"Tip_kanSanDa", "坎三大"},
        {"Tip_kanSiQin", "坎四清"}, {"Tip_guoSao", "过扫"},      {"Tip_saoSanDa", "扫三大"},
        {"Tip_saoSiQin", "扫四清"}, {"Tip_pengSanDa", "碰三大"}, {"Tip_pengSiQin", "碰四清"}};
    for (auto [name, text] : penghzTips) {
        // Twice the size they rest at: the tips fly in at that size.
        ribbon(std::string("324/GameTip/") + name + ".png", text, 160, rgb(230, 70, 40), rgb(160, 30, 20),
               rgb(255, 244, 200), fonts);
    }
    const std::pair<const char*, const char*> endTips[] = {{"EndTip_hu", "胡"},
                                                           {"EndTip_tianHu", "天胡"},
                                                           {"EndTip_diHu", "地胡"},
                                                           {"EndTip_paoHu", "跑胡"},
                                                           {"EndTip_pengHu", "碰胡"},
                                                           {"EndTip_saoHu", "扫胡"},
                                                           {"EndTip_tiLongLianHu", "提龙连胡"},
                                                           {"EndTip_pengSanDaLianHu", "碰三大连胡"},
                                                           {"EndTip_pengSiQinLianHu", "碰四清连胡"},
                                                           {"EndTip_wuFu", "五福"},
                                                           {"EndTip_saoSanDaLianHu", "扫三大连胡"},
                                                           {"EndTip_saoSiQinLianHu", "扫四清连胡"},
                                                           {"EndTip_xiaoQiDui", "小七对"},
                                                           {"EndTip_shuangLong", "双龙"},
                                                           {"EndTip_pengHuDiHu", "碰胡地胡"},
                                                           {"EndTip_paoHuDiHu", "跑胡地胡"},
                                                           {"EndTip_pengSanDaDiHu", "碰三大地胡"},
                                                           {"EndTip_pengSiQinDiHu", "碰四清地胡"}};
    for (auto [name, text] : endTips) {
        ribbon(std::string("324/GameTip/endTip/") + name + ".png", text, 60, rgb(120, 40, 120),
               rgb(70, 20, 80), rgb(255, 220, 90), fonts);
    }
    const std::pair<const char*, const char*> endFont[] = {
        {"huhuhu", "胡"}, {"fangpao", "放炮"}, {"zhimo", "自摸"}, {"honghu", "红胡"}, {"heihu", "黑胡"},
        {"jiang", "将"},  {"chi", "吃"},       {"hua", "手吃"},   {"jiao", "绞"},     {"peng", "碰"},
        {"wei", "偎"},    {"kan", "坎"},       {"pao", "跑"},     {"ti", "提"}};
    for (auto [name, text] : endFont) {
        lettering(std::string("315/endFont/") + name + ".png", text, 60, rgb(255, 214, 80), rgb(110, 40, 10),
                  fonts);
    }
    roundBadge("324/GameEnd/icon_pao.png", "炮", fonts);

    // The jin-bao picture cycle: a gold ingot with a sparkle that walks round it.
    for (int frame = 0; frame < 4; ++frame) {
        Canvas c(140, 140);
        c.fillCircle(70, 70, 64, rgb(255, 200, 60, 60 + frame * 20));
        c.fillRoundRect(22, 66, 96, 40, 18, rgb(220, 150, 20));
        c.fillCircle(70, 64, 26, rgb(255, 210, 70));
        c.strokeRoundRect(22, 66, 96, 40, 18, 3, rgb(150, 90, 10));
        c.text(fonts.get(30, true), "金", 70, 88, rgb(150, 60, 0));
        float a = static_cast<float>(frame * kPi / 2 - kPi / 4);
        float sx = 70 + 52 * std::cos(a), sy = 70 + 52 * std::sin(a);
        c.line(sx - 12, sy, sx + 12, sy, 3, rgb(255, 255, 230));
        c.line(sx, sy - 12, sx, sy + 12, 3, rgb(255, 255, 230));
        save(c, "324/jinBao" + std::to_string(frame) + ".png");
    }
}

// ---------------------------------------------------------------- chat: bubble, faces, atlas

void drawChatFace(Canvas& c, int n) {
    float s = static_cast<float>(c.width()), m = s / 2;
    const Color skins[3] = {rgb(255, 214, 70), rgb(255, 180, 90), rgb(250, 150, 150)};
    Color skin = skins[(n - 1) % 3];
    Color ink = rgb(70, 40, 20);
    c.fillCircle(m, m, s * 0.46f, mix(skin, rgb(160, 90, 0), 0.25f));
    c.fillCircle(m, m - 1, s * 0.43f, skin);
    int eyes = (n - 1) % 3, mouth = ((n - 1) / 3) % 6;
    float ey = m - s * 0.1f, ex = s * 0.16f;
    for (int side = -1; side <= 1; side += 2) {
        float x = m + side * ex;
        if (eyes == 0) {
            c.fillCircle(x, ey, s * 0.05f, ink);
        } else if (eyes == 1) {
            c.strokeArc(x, ey + s * 0.03f, s * 0.06f, 2.5f, static_cast<float>(kPi),
                        static_cast<float>(2 * kPi), ink);
        } else {
            c.line(x - s * 0.06f, ey, x + s * 0.06f, ey, 3, ink);
        }
    }
    float my = m + s * 0.16f;
    switch (mouth) {
        case 0:  // smile
            c.strokeArc(m, my - s * 0.1f, s * 0.18f, 3, 0.35f, static_cast<float>(kPi) - 0.35f, ink);
            break;
        case 1:  // frown
            c.strokeArc(m, my + s * 0.12f, s * 0.16f, 3, static_cast<float>(kPi) + 0.5f,
                        static_cast<float>(2 * kPi) - 0.5f, ink);
            break;
        case 2:  // surprise
            c.fillCircle(m, my, s * 0.08f, ink);
            break;
        case 3:  // laugh
            c.fillTriangle(m - s * 0.18f, my - s * 0.04f, m + s * 0.18f, my - s * 0.04f, m, my + s * 0.14f,
                           ink);
            break;
        case 4:  // flat
            c.line(m - s * 0.14f, my, m + s * 0.14f, my, 3, ink);
            break;
        default:  // tongue
            c.strokeArc(m, my - s * 0.08f, s * 0.15f, 3, 0.4f, static_cast<float>(kPi) - 0.4f, ink);
            c.fillCircle(m + s * 0.05f, my + s * 0.07f, s * 0.05f, rgb(230, 70, 90));
            break;
    }
    if (n % 4 == 0) {  // blush
        c.fillCircle(m - s * 0.25f, m + s * 0.06f, s * 0.06f, rgb(255, 110, 110, 120));
        c.fillCircle(m + s * 0.25f, m + s * 0.06f, s * 0.06f, rgb(255, 110, 110, 120));
    }
    if (n % 5 == 0) {  // a tear
        c.fillCircle(m + s * 0.2f, ey + s * 0.14f, s * 0.045f, rgb(80, 160, 255));
    }
}

void drawHead(Canvas& c, int n) {
    float s = static_cast<float>(c.width()), m = s / 2;
    const Color backs[4] = {rgb(90, 150, 220), rgb(230, 120, 90), rgb(110, 190, 120), rgb(180, 120, 210)};
    c.fillRoundRect(1, 1, s - 2, s - 2, s * 0.12f, backs[(n - 1) % 4]);
    c.fillCircle(m, s * 0.4f, s * 0.2f, rgb(255, 240, 225));
    c.fillRoundRect(m - s * 0.32f, s * 0.64f, s * 0.64f, s * 0.5f, s * 0.25f, rgb(255, 240, 225));
    c.strokeRoundRect(1, 1, s - 2, s - 2, s * 0.12f, 3, rgb(255, 255, 255, 200));
}

struct AtlasFrame {
    std::string name;
    int x, y, w, h;
};

void generateChat(Fonts& fonts) {
    (void)fonts;
    {
        // Speech bubble, nine-slice with cap insets (100, 60, 1, 1): the tail stays in the lower
        // left corner, pointing at a seat below and to the left of the bubble.
        Canvas c(202, 124);
        c.fillTriangle(22, 84, 60, 96, 4, 122, rgb(120, 100, 80));
        c.fillRoundRect(2, 2, 198, 96, 30, rgb(120, 100, 80));
        c.fillTriangle(25, 82, 58, 92, 9, 116, rgb(255, 255, 255));
        c.fillRoundRect(5, 5, 192, 90, 27, rgb(255, 255, 255));
        save(c, "pop.png");
    }
    std::vector<std::pair<std::string, Canvas*>> frames;
    std::vector<std::unique_ptr<Canvas>> keep;
    for (int n = 1; n <= 4; ++n) {
        auto c = std::make_unique<Canvas>(150, 150);
        drawHead(*c, n);
        std::string rel = "face/face_" + std::to_string(n) + ".png";
        save(*c, rel);
        frames.push_back({rel, c.get()});
        keep.push_back(std::move(c));
    }
    for (int n = 1; n <= 18; ++n) {
        auto c = std::make_unique<Canvas>(96, 96);
        drawChatFace(*c, n);
        std::string rel = "Chat/Face/chatface_" + std::to_string(n) + ".png";
        save(*c, rel);
        frames.push_back({rel, c.get()});
        keep.push_back(std::move(c));
    }
    // Shelf packing into a 1024-wide sheet, 2 px apart.
    const int sheetW = 1024, pad = 2;
    std::vector<AtlasFrame> placed;
    int x = 0, y = 0, shelf = 0;
    for (auto& [name, canvas] : frames) {
        if (x + canvas->width() > sheetW) {
            x = 0;
            y += shelf + pad;
            shelf = 0;
        }
        placed.push_back({name, x, y, canvas->width(), canvas->height()});
        x += canvas->width() + pad;
        shelf = std::max(shelf, canvas->height());
    }
    Canvas sheet(sheetW, y + shelf);
    for (std::size_t i = 0; i < placed.size(); ++i)
        sheet.draw(*frames[i].second, placed[i].x, placed[i].y);
    save(sheet, "face/face.png");

    std::string plist = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<atlas image=\"face.png\">\n";
    for (const AtlasFrame& f : placed) {
        plist += "  <frame name=\"" + f.name + "\" x=\"" + std::to_string(f.x) + "\" y=\"" +
                 std::to_string(f.y) + "\" w=\"" + std::to_string(f.w) + "\" h=\"" + std::to_string(f.h) +
                 "\"/>\n";
    }
    plist += "</atlas>\n";
    std::string path = g_out + "face/face.plist";
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << plist;
    out.close();
    record("face/face.plist", static_cast<bool>(out));
}

void writeManifest() {
    std::string text;
    for (const std::string& rel : g_written)
        text += rel + "\n";
    std::ofstream out(g_out + "resgen-manifest.txt", std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) ++g_failures;
}

}  // namespace
}  // namespace resgen

int main(int argc, char** argv) {
    using namespace resgen;
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: %s OUT_DIR FONT_FILE [CACHE_DIR]\n", argv[0]);
        return 2;
    }
    g_out = argv[1];
    if (g_out.empty() || g_out.back() != '/') g_out.push_back('/');
    if (TTF_Init() != 0) {
        std::fprintf(stderr, "resgen: TTF_Init failed: %s\n", TTF_GetError());
        return 1;
    }
    IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG);
    int rc = 0;
    {
        Fonts fonts(argv[2]);
        if (!fonts.ok()) {
            std::fprintf(stderr, "resgen: cannot open font %s: %s\n", argv[2], TTF_GetError());
            rc = 1;
        } else {
            generateCards(fonts);
            generateButtons(fonts);
            generatePanels(fonts);
            generateBackgrounds();
            generateDigitAtlases(fonts);
            generateTips(fonts);
            generateChat(fonts);
            generateSounds(g_out, argc == 4 ? argv[3] : "", record);
            generateLobbyArt(fonts, save);
            generatePaoHuZiArt(fonts, save);
            generatePengHuZiArt(fonts, save);
            generateDialogArt(fonts, save);
            generateMediaArt(fonts, save);
            generatePanelArt(fonts, save);
            generateAppIcon(fonts, save);
            writeManifest();
            if (g_failures > 0) rc = 1;
            std::printf("resgen: %zu files in %s\n", g_written.size(), g_out.c_str());
        }
    }
    IMG_Quit();
    TTF_Quit();
    return rc;
}
