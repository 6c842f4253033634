// The pictures of the lobby's dialogs and game panel (see DialogArt.h). Buttons come in a normal
// and a pressed form (darker, sunk by a few pixels); texts that the layouts set themselves are not
// drawn into the pictures.
#include "tools/resgen/DialogArt.h"

#include <cmath>

namespace resgen {
namespace {

const Color kGold = rgb(236, 190, 90);
const Color kGoldLight = rgb(255, 232, 160);
const Color kCream = rgb(252, 244, 222);
const Color kCreamDark = rgb(226, 206, 160);
const Color kBrown = rgb(120, 74, 34);
const Color kInk = rgb(40, 28, 20);
const Color kRed = rgb(196, 30, 30);

Color darker(Color c, float t) {
    return mix(c, rgb(0, 0, 0, c.a), t);
}

// A small upright word card (cream face, brown edge, the numeral in ink or red).
void miniCard(Canvas& c, float x, float y, float w, float h, const std::string& numeral, bool red, Fonts& fonts) {
    c.fillRoundRect(x + 3, y + 5, w, h, 10, rgb(0, 0, 0, 70));
    c.fillRoundRectGradient(x, y, w, h, 10, kCream, kCreamDark);
    c.strokeRoundRect(x, y, w, h, 10, 2.5f, kBrown);
    c.text(fonts.get(static_cast<int>(w * 0.62f), true), numeral, x + w / 2, y + h * 0.3f, red ? kRed : kInk);
    c.text(fonts.get(static_cast<int>(w * 0.62f), true), numeral, x + w / 2, y + h * 0.72f, red ? kRed : kInk, true);
}

// ---------------------------------------------------------------- lobby game panel

struct GameCard {
    const char* file;
    const char* title;
    const char* players;
    Color top, bottom;
    const char* numerals[3];
    bool red[3];
};

void gameCards(Fonts& fonts, const DialogArtSave& save) {
    const GameCard cards[] = {
        {"Lobby/LobbyScene/game_paohuzi", "跑胡子", "三人 · 八十张字牌", rgb(214, 74, 46), rgb(128, 28, 20),
         {"贰", "柒", "拾"}, {true, true, true}},
        {"Lobby/LobbyScene/game_penghuzi", "碰胡子", "四人 · 八十张字牌", rgb(70, 104, 206), rgb(34, 40, 124),
         {"一", "五", "十"}, {false, false, true}},
    };
    for (const GameCard& card : cards) {
        for (int pressed = 0; pressed <= 1; ++pressed) {
            const float w = 460, h = 580, dy = pressed ? 5.0f : 0.0f;
            Canvas c(static_cast<int>(w), static_cast<int>(h));
            const Color top = pressed ? darker(card.top, 0.18f) : card.top;
            const Color bottom = pressed ? darker(card.bottom, 0.18f) : card.bottom;
            c.fillRoundRect(6, 14, w - 12, h - 18, 44, rgb(0, 0, 0, 90));
            c.fillRoundRectGradient(6, 4 + dy, w - 12, h - 20, 44, top, bottom);
            c.strokeRoundRect(6, 4 + dy, w - 12, h - 20, 44, 6, kGold);
            c.strokeRoundRect(20, 18 + dy, w - 40, h - 48, 34, 2, rgb(255, 230, 160, 140));
            // A hand of three cards, fanned by height.
            const float cw = 96, ch = 200;
            for (int i = 0; i < 3; ++i) {
                float x = w / 2 - 1.5f * cw - 12 + static_cast<float>(i) * (cw + 12);
                float y = 56 + dy + (i == 1 ? 0.0f : 18.0f);
                miniCard(c, x, y, cw, ch, card.numerals[i], card.red[i], fonts);
            }
            c.text(fonts.get(92, true), card.title, w / 2, 360 + dy, rgb(255, 248, 225), false, 4, darker(bottom, 0.4f));
            c.fillRoundRect(70, 420 + dy, w - 140, 4, 2, rgb(255, 230, 160, 160));
            c.text(fonts.get(36), card.players, w / 2, 470 + dy, kGoldLight);
            save(c, std::string(card.file) + (pressed ? "_pressed.png" : "_normal.png"));
        }
    }
}

enum class RoomIcon { Plus, Keypad, Back };

void drawIcon(Canvas& c, RoomIcon icon, float cx, float cy, float r, Color ink) {
    switch (icon) {
        case RoomIcon::Plus:
            c.fillCircle(cx, cy, r, rgb(255, 255, 255, 235));
            c.line(cx - r * 0.5f, cy, cx + r * 0.5f, cy, r * 0.22f, ink);
            c.line(cx, cy - r * 0.5f, cx, cy + r * 0.5f, r * 0.22f, ink);
            break;
        case RoomIcon::Keypad:
            c.fillCircle(cx, cy, r, rgb(255, 255, 255, 235));
            for (int row = -1; row <= 1; ++row)
                for (int col = -1; col <= 1; ++col)
                    c.fillCircle(cx + col * r * 0.42f, cy + row * r * 0.42f, r * 0.13f, ink);
            break;
        case RoomIcon::Back:
            c.fillTriangle(cx - r, cy, cx - r * 0.1f, cy - r * 0.7f, cx - r * 0.1f, cy + r * 0.7f, ink);
            c.fillRoundRect(cx - r * 0.2f, cy - r * 0.25f, r * 1.1f, r * 0.5f, r * 0.1f, ink);
            break;
    }
}

struct RoomButton {
    const char* file;
    const char* label;
    RoomIcon icon;
    Color top, bottom, edge;
    int w, h, fontSize;
};

void roomButtons(Fonts& fonts, const DialogArtSave& save) {
    const RoomButton buttons[] = {
        {"Lobby/LobbyScene/btn_create_room", "创建房间", RoomIcon::Plus, rgb(255, 184, 70), rgb(222, 106, 16),
         rgb(140, 60, 8), 520, 210, 64},
        {"Lobby/LobbyScene/btn_join_room", "加入房间", RoomIcon::Keypad, rgb(90, 176, 250), rgb(28, 98, 206),
         rgb(14, 56, 130), 520, 210, 64},
        {"Lobby/LobbyScene/btn_game_back", "返回", RoomIcon::Back, rgb(120, 190, 120), rgb(40, 120, 60),
         rgb(20, 76, 36), 240, 96, 40},
    };
    for (const RoomButton& b : buttons) {
        for (int pressed = 0; pressed <= 1; ++pressed) {
            const float w = static_cast<float>(b.w), h = static_cast<float>(b.h), dy = pressed ? 3.0f : 0.0f;
            const float r = h * 0.28f;
            Canvas c(b.w, b.h);
            c.fillRoundRect(2, 7, w - 4, h - 8, r, rgb(0, 0, 0, 90));
            c.fillRoundRectGradient(2, 2 + dy, w - 4, h - 10, r, pressed ? darker(b.top, 0.18f) : b.top,
                                    pressed ? darker(b.bottom, 0.18f) : b.bottom);
            c.strokeRoundRect(2, 2 + dy, w - 4, h - 10, r, 3, b.edge);
            c.fillRoundRect(r * 0.6f, 6 + dy, w - r * 1.2f, (h - 10) * 0.32f, r * 0.5f, rgb(255, 255, 255, 55));
            const float iconR = (h - 10) * 0.3f;
            const float iconX = b.icon == RoomIcon::Back ? h * 0.42f : h * 0.55f;
            drawIcon(c, b.icon, iconX, (h - 10) / 2 + 2 + dy, iconR, b.icon == RoomIcon::Back ? rgb(255, 255, 255) : b.edge);
            const float textX = iconX + iconR + (w - iconX - iconR) / 2 - 6;
            c.text(fonts.get(b.fontSize, true), b.label, textX, (h - 10) / 2 + 2 + dy, rgb(255, 255, 255), false, 3, b.edge);
            save(c, std::string(b.file) + (pressed ? "_pressed.png" : "_normal.png"));
        }
    }
}

// ---------------------------------------------------------------- shared pieces

void radioBoxes(const DialogArtSave& save) {
    {
        Canvas c(64, 64);
        c.fillCircle(32, 33, 27, rgb(0, 0, 0, 80));
        c.fillCircle(32, 31, 27, kCream);
        c.strokeCircle(32, 31, 27, 4, kBrown);
        save(c, "common/check/radio_bg.png");
    }
    {
        Canvas c(64, 64);
        c.fillCircle(32, 33, 27, rgb(0, 0, 0, 80));
        c.fillCircle(32, 31, 27, kCream);
        c.strokeCircle(32, 31, 27, 4, kGold);
        save(c, "common/check/radio_bg_sel.png");
    }
    {
        Canvas c(64, 64);
        c.fillCircle(32, 31, 15, rgb(230, 80, 30));
        c.strokeCircle(32, 31, 15, 2, rgb(150, 40, 10));
        c.fillCircle(28, 27, 5, rgb(255, 200, 160, 200));
        save(c, "common/check/radio_dot.png");
    }
}

void closeButton(const DialogArtSave& save) {
    for (int pressed = 0; pressed <= 1; ++pressed) {
        Canvas c(88, 88);
        const float dy = pressed ? 2.0f : 0.0f;
        c.fillCircle(44, 47, 38, rgb(0, 0, 0, 90));
        c.fillCircle(44, 43 + dy, 38, pressed ? rgb(170, 40, 30) : rgb(214, 62, 44));
        c.strokeCircle(44, 43 + dy, 38, 4, kGold);
        c.line(30, 29 + dy, 58, 57 + dy, 7, rgb(255, 255, 255));
        c.line(58, 29 + dy, 30, 57 + dy, 7, rgb(255, 255, 255));
        save(c, pressed ? "common/button/btn_close_pressed.png" : "common/button/btn_close_normal.png");
    }
}

// A ribbon that carries a dialog's title (the text is the layout's).
void titleRibbon(const DialogArtSave& save) {
    Canvas c(620, 110);
    c.fillTriangle(0, 30, 70, 30, 40, 64, rgb(150, 60, 20));
    c.fillTriangle(0, 98, 70, 98, 40, 64, rgb(150, 60, 20));
    c.fillTriangle(620, 30, 550, 30, 580, 64, rgb(150, 60, 20));
    c.fillTriangle(620, 98, 550, 98, 580, 64, rgb(150, 60, 20));
    c.fillRoundRect(30, 30, 80, 68, 6, rgb(170, 74, 26));
    c.fillRoundRect(510, 30, 80, 68, 6, rgb(170, 74, 26));
    c.fillRoundRectGradient(60, 8, 500, 84, 20, rgb(250, 180, 70), rgb(210, 110, 30));
    c.strokeRoundRect(60, 8, 500, 84, 20, 3, rgb(255, 226, 150));
    save(c, "CreateRoom/title_ribbon.png");
}

// ---------------------------------------------------------------- create-room dialog

void createRoomPieces(const DialogArtSave& save) {
    {
        Canvas c(1160, 120);  // one option row: a lighter strip
        c.fillRoundRect(0, 0, 1160, 120, 24, rgb(255, 240, 200, 30));
        c.strokeRoundRect(1, 1, 1158, 118, 24, 2, rgb(236, 190, 90, 90));
        save(c, "CreateRoom/option_row.png");
    }
    {
        Canvas c(220, 84);  // the row's name plate
        c.fillRoundRectGradient(0, 0, 220, 84, 18, rgb(120, 70, 40), rgb(80, 44, 24));
        c.strokeRoundRect(1, 1, 218, 82, 18, 2, kGold);
        save(c, "CreateRoom/option_name.png");
    }
    {
        Canvas c(640, 130);  // the game's name, above its options
        c.fillRoundRect(0, 0, 640, 130, 30, rgb(0, 0, 0, 60));
        c.strokeRoundRect(1, 1, 638, 128, 30, 2, rgb(236, 190, 90, 120));
        save(c, "CreateRoom/game_plate.png");
    }
}

// ---------------------------------------------------------------- room-number keypad

void keypadPieces(const DialogArtSave& save) {
    struct Key {
        const char* file;
        Color top, bottom, edge;
    };
    const Key keys[] = {
        {"SelectRoomBox/key_digit", kCream, kCreamDark, kBrown},
        {"SelectRoomBox/key_func", rgb(255, 190, 90), rgb(220, 120, 30), rgb(140, 64, 10)},
    };
    for (const Key& k : keys) {
        for (int pressed = 0; pressed <= 1; ++pressed) {
            Canvas c(240, 110);
            const float dy = pressed ? 3.0f : 0.0f;
            c.fillRoundRect(2, 8, 236, 100, 26, rgb(0, 0, 0, 100));
            c.fillRoundRectGradient(2, 2 + dy, 236, 98, 26, pressed ? darker(k.top, 0.15f) : k.top,
                                    pressed ? darker(k.bottom, 0.15f) : k.bottom);
            c.strokeRoundRect(2, 2 + dy, 236, 98, 26, 3, k.edge);
            c.fillRoundRect(18, 8 + dy, 204, 30, 14, rgb(255, 255, 255, 70));
            save(c, std::string(k.file) + (pressed ? "_pressed.png" : "_normal.png"));
        }
    }
    {
        Canvas c(104, 124);  // one digit place: a dark well with a gold rim
        c.fillRoundRectGradient(2, 2, 100, 120, 18, rgb(30, 20, 14), rgb(60, 40, 26));
        c.strokeRoundRect(2, 2, 100, 120, 18, 3, kGold);
        c.fillRoundRect(22, 100, 60, 5, 2, rgb(236, 190, 90, 160));
        save(c, "SelectRoomBox/digit_place.png");
    }
}

}  // namespace

void generateDialogArt(Fonts& fonts, const DialogArtSave& save) {
    gameCards(fonts, save);
    roomButtons(fonts, save);
    radioBoxes(save);
    closeButton(save);
    titleRibbon(save);
    createRoomPieces(save);
    keypadPieces(save);
}

}  // namespace resgen
