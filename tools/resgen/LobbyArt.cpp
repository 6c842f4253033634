// The log-on screen (backdrop, title, WeChat button, agreement check box, link and panel) and the
// lobby screen (backdrop, top and bottom bars, user panel, room-card plate, notice bar, the five
// panel buttons). Warm lacquer red and gold for the log-on, jade green and gold for the lobby.
#include "tools/resgen/LobbyArt.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace resgen {
namespace {

constexpr float kPi = 3.14159265f;

const Color kGold = rgb(246, 204, 110);
const Color kGoldDeep = rgb(170, 112, 36);
const Color kInk = rgb(40, 22, 14);
const Color kCream = rgb(252, 244, 222);

// A full-screen backdrop: a radial blend from the centre colour (at cx, cy) to the edge colour, with
// a faint diamond lattice.
void backdrop(Canvas& c, Color centre, Color edge, float cx, float cy, Color lattice) {
    const int w = c.width(), h = c.height();
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            float dx = (x - cx) / w, dy = (y - cy) / h;
            float d = std::sqrt(dx * dx * 1.6f + dy * dy * 2.2f);
            c.blend(x, y, mix(centre, edge, std::min(1.0f, d * 1.35f)), 1.0f);
            // Lattice: thin lines where (x + y) or (x - y) lands on the grid.
            int a = (x + y) % 96, b = ((x - y) % 96 + 96) % 96;
            if (a == 0 || b == 0) c.blend(x, y, lattice, 1.0f);
        }
    }
}

// One word card seen from the front, at (x, y) with its size; big numerals in red or ink.
void wordCard(Canvas& c, float x, float y, float w, float h, const char* numeral, bool red, Fonts& fonts,
              Uint8 alpha = 255) {
    c.fillRoundRect(x + 6, y + 8, w, h, w * 0.12f, rgb(0, 0, 0, static_cast<Uint8>(alpha * 0.35f)));
    c.fillRoundRectGradient(x, y, w, h, w * 0.12f, rgb(255, 250, 234, alpha), rgb(236, 222, 186, alpha));
    c.strokeRoundRect(x, y, w, h, w * 0.12f, 3, rgb(120, 80, 40, alpha));
    Color ink = red ? rgb(196, 30, 30, alpha) : rgb(34, 28, 24, alpha);
    c.text(fonts.get(static_cast<int>(w * 0.62f), true), numeral, x + w / 2, y + h * 0.3f, ink);
    c.text(fonts.get(static_cast<int>(w * 0.62f), true), numeral, x + w / 2, y + h * 0.72f, ink, true);
}

// A rounded plate with a gold rim.
void plate(Canvas& c, float x, float y, float w, float h, float r, Color top, Color bottom, float rim = 3) {
    c.fillRoundRectGradient(x, y, w, h, r, top, bottom);
    c.strokeRoundRect(x, y, w, h, r, rim, kGold);
    c.strokeRoundRect(x + rim + 2, y + rim + 2, w - 2 * rim - 4, h - 2 * rim - 4, std::max(2.0f, r - rim - 2), 1,
                      rgb(255, 236, 170, 90));
}

// A glossy round button face of a colour, with its highlight.
void roundFace(Canvas& c, float cx, float cy, float r, Color top, Color bottom, bool pressed) {
    if (pressed) {
        top = mix(top, rgb(0, 0, 0), 0.25f);
        bottom = mix(bottom, rgb(0, 0, 0), 0.25f);
    }
    c.fillCircle(cx, cy + 5, r, rgb(0, 0, 0, 90));
    // Vertical gradient inside the circle, row by row.
    for (int y = static_cast<int>(cy - r); y <= static_cast<int>(cy + r); ++y) {
        float t = (y - (cy - r)) / (2 * r);
        float half = std::sqrt(std::max(0.0f, r * r - (y - cy) * (y - cy)));
        for (int x = static_cast<int>(cx - half); x <= static_cast<int>(cx + half); ++x) c.blend(x, y, mix(top, bottom, t), 1);
    }
    c.strokeCircle(cx, cy, r - 1, 4, kGold);
    c.fillRoundRect(cx - r * 0.55f, cy - r * 0.8f, r * 1.1f, r * 0.5f, r * 0.25f, rgb(255, 255, 255, 55));
}

// ---------------------------------------------------------------- log-on

void loginBackdrop(Fonts& fonts, const SaveCanvas& save) {
    Canvas c(1920, 1080);
    backdrop(c, rgb(176, 44, 34), rgb(58, 8, 10), 960, 380, rgb(255, 200, 120, 14));
    // A fan of word cards at both lower corners, half out of the picture.
    const char* big[] = {"壹", "贰", "叁", "肆", "伍", "陆", "柒", "捌", "玖", "拾"};
    for (int i = 0; i < 5; ++i) {
        wordCard(c, -110.0f + i * 110, 760.0f - i * 30, 150, 420, big[i], i == 1, fonts, 235);
        wordCard(c, 1880.0f - i * 110 - 150, 760.0f - i * 30, 150, 420, big[9 - i], i == 0 || i == 2, fonts, 235);
    }
    // Gold rims across the top and bottom.
    for (float y : {18.0f, 1056.0f}) {
        c.line(0, y, 1920, y, 3, kGold);
        c.line(0, y + (y < 540 ? 10 : -10), 1920, y + (y < 540 ? 10 : -10), 1, rgb(255, 220, 150, 140));
    }
    // Auspicious rings in the upper corners.
    for (float cx : {150.0f, 1770.0f}) {
        for (int k = 0; k < 4; ++k) c.strokeCircle(cx, 150, 40.0f + k * 26, 2, rgb(255, 210, 130, static_cast<Uint8>(70 - k * 14)));
    }
    save(c, "Lobby/Login/login_bg.png");
}

void loginTitle(Fonts& fonts, const SaveCanvas& save) {
    Canvas c(1000, 360);
    // A ribbon under the title.
    c.fillRoundRectGradient(170, 236, 660, 86, 43, rgb(226, 66, 44), rgb(150, 24, 20));
    c.strokeRoundRect(170, 236, 660, 86, 43, 3, kGold);
    c.text(fonts.get(46, true), "湖南字牌 · 好友约局", 500, 278, kCream, false, 2, rgb(110, 20, 10));
    c.text(fonts.get(124, true), "跑胡子·碰胡子", 500, 118, rgb(255, 214, 96), false, 8, rgb(92, 36, 10));
    save(c, "Lobby/Login/login_title.png");
}

void wechatButton(Fonts& fonts, const SaveCanvas& save) {
    for (bool pressed : {false, true}) {
        Canvas c(560, 150);
        Color top = pressed ? rgb(64, 160, 60) : rgb(102, 214, 86);
        Color bottom = pressed ? rgb(22, 104, 30) : rgb(34, 150, 44);
        float dy = pressed ? 3.0f : 0.0f;
        c.fillRoundRect(4, 12, 552, 134, 60, rgb(0, 0, 0, 90));
        c.fillRoundRectGradient(4, 4 + dy, 552, 132, 60, top, bottom);
        c.strokeRoundRect(4, 4 + dy, 552, 132, 60, 4, rgb(18, 84, 24));
        c.fillRoundRect(50, 12 + dy, 460, 40, 20, rgb(255, 255, 255, 60));
        // Two speech bubbles.
        c.fillCircle(128, 66 + dy, 34, kCream);
        c.fillTriangle(108, 90 + dy, 100, 114 + dy, 128, 96 + dy, kCream);
        c.fillCircle(166, 86 + dy, 27, rgb(236, 250, 230));
        c.fillTriangle(182, 104 + dy, 194, 124 + dy, 170, 110 + dy, rgb(236, 250, 230));
        for (float ex : {116.0f, 140.0f}) c.fillCircle(ex, 58 + dy, 5, rgb(34, 150, 44));
        for (float ex : {157.0f, 177.0f}) c.fillCircle(ex, 82 + dy, 4, rgb(34, 150, 44));
        c.text(fonts.get(60, true), "微信登录", 350, 70 + dy, rgb(255, 255, 255), false, 3, rgb(18, 84, 24));
        save(c, pressed ? "Lobby/Login/btn_wechat_pressed.png" : "Lobby/Login/btn_wechat_normal.png");
    }
}

void agreementPieces(Fonts& fonts, const SaveCanvas& save) {
    {
        Canvas c(56, 56);
        c.fillRoundRectGradient(3, 3, 50, 50, 10, kCream, rgb(230, 214, 178));
        c.strokeRoundRect(3, 3, 50, 50, 10, 3, kGoldDeep);
        save(c, "Lobby/Login/check_bg.png");
    }
    {
        Canvas c(56, 56);
        c.line(13, 29, 24, 41, 7, rgb(40, 150, 50));
        c.line(24, 41, 45, 15, 7, rgb(40, 150, 50));
        save(c, "Lobby/Login/check_tick.png");
    }
    {
        Canvas c(300, 56);
        c.text(fonts.get(34, true), "《用户服务协议》", 150, 26, kGold, false, 2, rgb(80, 20, 10));
        c.line(20, 50, 280, 50, 2, kGold);
        save(c, "Lobby/Login/agreement_link.png");
    }
    {
        Canvas c(1300, 820);
        plate(c, 4, 4, 1292, 812, 40, rgb(255, 248, 232), rgb(236, 218, 182), 6);
        c.fillRoundRectGradient(40, 24, 1220, 92, 34, rgb(204, 70, 44), rgb(150, 30, 22));
        c.strokeRoundRect(40, 24, 1220, 92, 34, 3, kGoldDeep);
        c.text(fonts.get(50, true), "用户服务协议", 650, 68, kCream, false, 2, rgb(100, 20, 10));
        c.strokeRoundRect(60, 140, 1180, 640, 20, 2, rgb(190, 150, 100));
        save(c, "Lobby/Login/agreement_bg.png");
    }
}

// ---------------------------------------------------------------- lobby

void lobbyBackdrop(Fonts& fonts, const SaveCanvas& save) {
    Canvas c(1920, 1080);
    backdrop(c, rgb(38, 132, 110), rgb(8, 42, 38), 960, 560, rgb(180, 255, 220, 12));
    // A table felt oval in the middle, where the game choice sits.
    for (int k = 0; k < 3; ++k)
        c.strokeRoundRect(250.0f + k * 14, 200.0f + k * 14, 1420.0f - k * 28, 660.0f - k * 28, 330.0f - k * 14, 2,
                          rgb(220, 255, 230, static_cast<Uint8>(40 - k * 10)));
    // Faint cards scattered at the sides.
    const char* small[] = {"一", "二", "三", "七", "十", "八"};
    for (int i = 0; i < 3; ++i) {
        wordCard(c, 40.0f + i * 70, 330.0f + i * 40, 110, 300, small[i], i == 1, fonts, 60);
        wordCard(c, 1770.0f - i * 70, 330.0f + i * 40, 110, 300, small[3 + i], i != 2, fonts, 60);
    }
    save(c, "Lobby/LobbyScene/lobby_bg.png");
}

void lobbyBars(const SaveCanvas& save) {
    {
        Canvas c(1920, 150);
        for (int y = 0; y < 150; ++y)
            for (int x = 0; x < 1920; ++x) c.blend(x, y, mix(rgb(30, 18, 10, 235), rgb(60, 34, 18, 215), y / 149.0f), 1);
        c.line(0, 146, 1920, 146, 3, kGold);
        c.line(0, 139, 1920, 139, 1, rgb(255, 230, 160, 120));
        save(c, "Lobby/LobbyScene/top_bar.png");
    }
    {
        Canvas c(1920, 170);
        for (int y = 0; y < 170; ++y)
            for (int x = 0; x < 1920; ++x) c.blend(x, y, mix(rgb(60, 34, 18, 215), rgb(26, 14, 8, 240), y / 169.0f), 1);
        c.line(0, 3, 1920, 3, 3, kGold);
        c.line(0, 10, 1920, 10, 1, rgb(255, 230, 160, 120));
        save(c, "Lobby/LobbyScene/bottom_bar.png");
    }
}

void userPanel(Fonts& fonts, const SaveCanvas& save) {
    {
        Canvas c(560, 128);
        plate(c, 2, 2, 556, 124, 30, rgb(86, 52, 30, 230), rgb(44, 24, 14, 230));
        save(c, "Lobby/LobbyScene/user_panel.png");
    }
    {
        Canvas c(124, 124);
        c.strokeRoundRect(3, 3, 118, 118, 22, 6, kGold);
        c.strokeRoundRect(10, 10, 104, 104, 16, 2, rgb(255, 240, 190));
        save(c, "Lobby/LobbyScene/head_frame.png");
    }
    {
        Canvas c(340, 76);
        plate(c, 2, 2, 336, 72, 36, rgb(70, 40, 22, 230), rgb(36, 18, 10, 230));
        // A room card on its side, with its mark.
        c.fillRoundRectGradient(18, 14, 40, 50, 6, rgb(255, 236, 180), rgb(236, 190, 90));
        c.strokeRoundRect(18, 14, 40, 50, 6, 2, kGoldDeep);
        c.text(fonts.get(26, true), "卡", 38, 38, rgb(170, 40, 20));
        // The plus.
        c.fillCircle(300, 38, 24, rgb(80, 190, 70));
        c.strokeCircle(300, 38, 24, 3, rgb(255, 240, 190));
        c.line(288, 38, 312, 38, 6, rgb(255, 255, 255));
        c.line(300, 26, 300, 50, 6, rgb(255, 255, 255));
        save(c, "Lobby/LobbyScene/roomcard_bg.png");
    }
    {
        Canvas c(860, 64);
        c.fillRoundRect(2, 2, 856, 60, 30, rgb(0, 0, 0, 150));
        c.strokeRoundRect(2, 2, 856, 60, 30, 2, rgb(246, 204, 110, 180));
        // A trumpet.
        c.fillTriangle(30, 32, 62, 14, 62, 50, kGold);
        c.fillRoundRect(20, 24, 16, 16, 3, kGold);
        for (int k = 0; k < 2; ++k) c.strokeArc(66, 32, 10.0f + k * 9, 3, -0.9f, 0.9f, kGold);
        save(c, "Lobby/LobbyScene/notice_bar.png");
    }
}

// Icons of the five panel buttons, drawn in ink on a gold disc.
void drawIcon(Canvas& c, int kind, float cx, float cy, Color ink) {
    switch (kind) {
        case 0: {  // share: three linked dots
            c.line(cx - 18, cy, cx + 16, cy - 18, 5, ink);
            c.line(cx - 18, cy, cx + 16, cy + 18, 5, ink);
            for (auto [x, y] : {std::pair{cx - 18, cy}, {cx + 16, cy - 18}, {cx + 16, cy + 18}}) c.fillCircle(x, y, 10, ink);
            break;
        }
        case 1: {  // record: a sheet with lines
            c.strokeRoundRect(cx - 20, cy - 26, 40, 52, 6, 4, ink);
            for (int k = 0; k < 3; ++k) c.line(cx - 11, cy - 12 + k * 12, cx + 11, cy - 12 + k * 12, 4, ink);
            break;
        }
        case 2: {  // notice: an envelope
            c.strokeRoundRect(cx - 26, cy - 18, 52, 36, 5, 4, ink);
            c.line(cx - 24, cy - 16, cx, cy + 4, 4, ink);
            c.line(cx + 24, cy - 16, cx, cy + 4, 4, ink);
            break;
        }
        case 3: {  // rules: an open book
            c.strokeRoundRect(cx - 28, cy - 20, 28, 40, 4, 4, ink);
            c.strokeRoundRect(cx, cy - 20, 28, 40, 4, 4, ink);
            for (int k = 0; k < 2; ++k) {
                c.line(cx - 22, cy - 8 + k * 12, cx - 6, cy - 8 + k * 12, 3, ink);
                c.line(cx + 6, cy - 8 + k * 12, cx + 22, cy - 8 + k * 12, 3, ink);
            }
            break;
        }
        default: {  // settings: a gear
            for (int k = 0; k < 8; ++k) {
                float a = k * kPi / 4;
                c.line(cx + std::cos(a) * 16, cy + std::sin(a) * 16, cx + std::cos(a) * 28, cy + std::sin(a) * 28, 9, ink);
            }
            c.fillCircle(cx, cy, 20, ink);
            c.fillCircle(cx, cy, 8, kGold);
            break;
        }
    }
}

void panelButtons(Fonts& fonts, const SaveCanvas& save) {
    struct Entry {
        const char* file;
        const char* label;
    };
    const Entry entries[] = {{"share", "分享"}, {"record", "战绩"}, {"notice", "消息"}, {"rule", "玩法"}, {"set", "设置"}};
    for (int i = 0; i < 5; ++i) {
        for (bool pressed : {false, true}) {
            Canvas c(160, 150);
            float dy = pressed ? 3.0f : 0.0f;
            roundFace(c, 80, 52 + dy, 46, rgb(255, 226, 140), rgb(214, 146, 46), pressed);
            drawIcon(c, i, 80, 52 + dy, rgb(110, 44, 14));
            c.text(fonts.get(34, true), entries[i].label, 80, 124 + dy, kCream, false, 2, kInk);
            save(c, std::string("Lobby/LobbyScene/btn_") + entries[i].file + (pressed ? "_pressed.png" : "_normal.png"));
        }
    }
}

void tableHost(const SaveCanvas& save) {
    // The seat plate of the plain table host (a room whose table view is not there).
    Canvas c(380, 150);
    plate(c, 2, 2, 376, 146, 28, rgb(70, 40, 22, 225), rgb(36, 18, 10, 225));
    save(c, "Lobby/LobbyScene/seat_plate.png");
}

}  // namespace

void generateLobbyArt(Fonts& fonts, const SaveCanvas& save) {
    loginBackdrop(fonts, save);
    loginTitle(fonts, save);
    wechatButton(fonts, save);
    agreementPieces(fonts, save);
    lobbyBackdrop(fonts, save);
    lobbyBars(save);
    userPanel(fonts, save);
    panelButtons(fonts, save);
    tableHost(save);
}

}  // namespace resgen
