// The pictures of the lobby's panels (see PanelArt.h): a parchment panel in a carved wooden frame
// shared by all of them, and each panel's own pieces. Buttons come in a normal and a pressed form
// (darker, sunk by a few pixels).
#include "tools/resgen/PanelArt.h"

#include <cmath>

namespace resgen {
namespace {

const Color kGold = rgb(236, 190, 90);
const Color kGoldLight = rgb(255, 232, 160);
[[maybe_unused]] const Color kWood = rgb(118, 62, 30);
const Color kWoodDark = rgb(70, 34, 16);
const Color kPaper = rgb(253, 243, 218);
const Color kPaperDark = rgb(238, 219, 176);
[[maybe_unused]] const Color kInk = rgb(86, 48, 22);

Color darker(Color c, float t) {
    return mix(c, rgb(0, 0, 0, c.a), t);
}

// The frame every panel sits in: a wooden border with a gold inlay round a parchment field. It is
// drawn at 240 x 240 and stretched with cap insets (80, 80, 80, 80).
void panelFrame(const PanelArtSave& save) {
    Canvas c(240, 240);
    c.fillRoundRect(4, 10, 232, 228, 48, rgb(0, 0, 0, 110));
    c.fillRoundRectGradient(2, 2, 236, 230, 48, rgb(150, 84, 40), kWoodDark);
    c.strokeRoundRect(2, 2, 236, 230, 48, 4, rgb(40, 18, 8));
    c.strokeRoundRect(14, 14, 212, 206, 38, 4, kGold);
    c.fillRoundRectGradient(24, 24, 192, 186, 30, kPaper, kPaperDark);
    c.strokeRoundRect(24, 24, 192, 186, 30, 2, rgb(200, 150, 80));
    save(c, "common/frame/panel_frame.png");
}

// A plate of a lighter or darker tone inside a panel, stretched with insets (24, 24, 24, 24).
void insetPlates(const PanelArtSave& save) {
    {
        Canvas c(72, 72);
        c.fillRoundRect(1, 1, 70, 70, 20, rgb(255, 255, 255, 150));
        c.strokeRoundRect(1, 1, 70, 70, 20, 2, rgb(196, 150, 90));
        save(c, "common/frame/plate_light.png");
    }
    {
        Canvas c(72, 72);
        c.fillRoundRect(1, 1, 70, 70, 20, rgb(150, 98, 52, 70));
        c.strokeRoundRect(1, 1, 70, 70, 20, 2, rgb(170, 120, 64, 150));
        save(c, "common/frame/plate_dark.png");
    }
}

// ---------------------------------------------------------------- settings

// A sliding switch: on is green with the knob at the right, off grey with the knob at the left.
void switches(Fonts& fonts, const PanelArtSave& save) {
    for (int on = 0; on <= 1; ++on) {
        Canvas c(220, 96);
        const Color top = on ? rgb(120, 210, 90) : rgb(190, 180, 170);
        const Color bottom = on ? rgb(40, 140, 40) : rgb(120, 112, 104);
        c.fillRoundRect(4, 12, 212, 80, 40, rgb(0, 0, 0, 70));
        c.fillRoundRectGradient(4, 6, 212, 80, 40, top, bottom);
        c.strokeRoundRect(4, 6, 212, 80, 40, 3, on ? rgb(20, 90, 20) : rgb(90, 84, 78));
        const float knob = on ? 172.0f : 48.0f;
        c.fillCircle(knob, 48, 34, rgb(0, 0, 0, 60));
        c.fillCircle(knob, 45, 34, rgb(255, 252, 244));
        c.strokeCircle(knob, 45, 34, 2, rgb(160, 150, 140));
        c.text(fonts.get(36, true), on ? "开" : "关", on ? 84.0f : 138.0f, 45, rgb(255, 255, 255), false, 2,
               on ? rgb(20, 90, 20) : rgb(90, 84, 78));
        save(c, on ? "Common/Set/switch_on.png" : "Common/Set/switch_off.png");
    }
}

// Two-way choice of the speech: the chosen half lit.
void speechChoice(Fonts& fonts, const PanelArtSave& save) {
    const char* labels[2] = {"普通话", "本地话"};
    for (int chosen = 0; chosen <= 1; ++chosen) {
        Canvas c(420, 96);
        c.fillRoundRect(4, 12, 412, 80, 40, rgb(0, 0, 0, 70));
        c.fillRoundRectGradient(4, 6, 412, 80, 40, rgb(120, 76, 44), rgb(86, 50, 26));
        c.strokeRoundRect(4, 6, 412, 80, 40, 3, kWoodDark);
        const float x = chosen == 0 ? 8.0f : 210.0f;
        c.fillRoundRectGradient(x, 10, 202, 72, 36, rgb(255, 200, 90), rgb(226, 130, 30));
        c.strokeRoundRect(x, 10, 202, 72, 36, 2, rgb(255, 236, 170));
        for (int i = 0; i < 2; ++i) {
            const bool bLit = i == chosen;
            c.text(fonts.get(36, true), labels[i], 110.0f + 200.0f * static_cast<float>(i), 45,
                   bLit ? rgb(255, 255, 255) : rgb(230, 200, 160), false, bLit ? 2 : 0, rgb(150, 70, 10));
        }
        save(c, chosen == 0 ? "Common/Set/speech_nation.png" : "Common/Set/speech_local.png");
    }
}

// Round icons at the start of each settings row.
void settingIcons(const PanelArtSave& save) {
    const float cx = 48, cy = 48;
    {
        Canvas c(96, 96);  // music: a double note
        c.fillCircle(cx, cy, 44, rgb(214, 120, 40));
        c.strokeCircle(cx, cy, 44, 3, kGoldLight);
        c.fillCircle(34, 64, 10, rgb(255, 255, 255));
        c.fillCircle(62, 58, 10, rgb(255, 255, 255));
        c.line(42, 64, 42, 28, 5, rgb(255, 255, 255));
        c.line(70, 58, 70, 22, 5, rgb(255, 255, 255));
        c.line(42, 28, 70, 22, 7, rgb(255, 255, 255));
        save(c, "Common/Set/icon_music.png");
    }
    {
        Canvas c(96, 96);  // effects: a speaker with waves
        c.fillCircle(cx, cy, 44, rgb(60, 140, 200));
        c.strokeCircle(cx, cy, 44, 3, kGoldLight);
        c.fillRoundRect(22, 38, 16, 20, 3, rgb(255, 255, 255));
        c.fillTriangle(34, 48, 54, 26, 54, 70, rgb(255, 255, 255));
        c.strokeArc(54, 48, 12, 4, -0.9f, 0.9f, rgb(255, 255, 255));
        c.strokeArc(54, 48, 22, 4, -0.9f, 0.9f, rgb(255, 255, 255));
        save(c, "Common/Set/icon_effect.png");
    }
    {
        Canvas c(96, 96);  // speech: a speech bubble
        c.fillCircle(cx, cy, 44, rgb(110, 160, 70));
        c.strokeCircle(cx, cy, 44, 3, kGoldLight);
        c.fillRoundRect(20, 24, 56, 38, 14, rgb(255, 255, 255));
        c.fillTriangle(30, 58, 46, 58, 28, 74, rgb(255, 255, 255));
        for (int i = 0; i < 3; ++i) c.fillCircle(34.0f + 14.0f * static_cast<float>(i), 43, 4, rgb(110, 160, 70));
        save(c, "Common/Set/icon_speech.png");
    }
}

// ---------------------------------------------------------------- player detail

void userDetailPieces(const PanelArtSave& save) {
    Canvas c(236, 236);  // the frame round the face picture
    c.strokeRoundRect(4, 4, 228, 228, 30, 8, kGold);
    c.strokeRoundRect(12, 12, 212, 212, 24, 2, kGoldLight);
    save(c, "Common/UserDetail/head_frame.png");
}

// ---------------------------------------------------------------- share

void shareButtons(Fonts& fonts, const PanelArtSave& save) {
    struct Target {
        const char* file;
        Color top, bottom;
        bool moments;
    };
    const Target targets[] = {
        {"Share/share_friend", rgb(110, 214, 90), rgb(30, 150, 40), false},
        {"Share/share_moments", rgb(255, 196, 80), rgb(226, 120, 20), true},
    };
    (void)fonts;
    for (const Target& t : targets) {
        for (int pressed = 0; pressed <= 1; ++pressed) {
            Canvas c(220, 220);
            const float dy = pressed ? 4.0f : 0.0f;
            c.fillCircle(110, 116, 100, rgb(0, 0, 0, 90));
            c.fillCircle(110, 108 + dy, 100, pressed ? darker(t.top, 0.15f) : t.top);
            c.fillCircle(110, 116 + dy, 88, pressed ? darker(t.bottom, 0.15f) : t.bottom);
            c.strokeCircle(110, 108 + dy, 100, 5, rgb(255, 245, 220));
            if (!t.moments) {
                // Two chat bubbles.
                c.fillCircle(88, 100 + dy, 44, rgb(255, 255, 255));
                c.fillTriangle(60, 128 + dy, 80, 136 + dy, 56, 152 + dy, rgb(255, 255, 255));
                c.fillCircle(140, 126 + dy, 36, rgb(240, 250, 240));
                c.fillTriangle(160, 150 + dy, 146, 158 + dy, 170, 170 + dy, rgb(240, 250, 240));
                c.fillCircle(72, 92 + dy, 7, t.bottom);
                c.fillCircle(104, 92 + dy, 7, t.bottom);
                c.fillCircle(128, 122 + dy, 6, t.bottom);
                c.fillCircle(152, 122 + dy, 6, t.bottom);
            } else {
                // A shutter of six coloured blades.
                const Color blades[6] = {rgb(255, 90, 80), rgb(255, 200, 60), rgb(120, 220, 80),
                                         rgb(60, 190, 240), rgb(120, 120, 255), rgb(230, 110, 230)};
                for (int i = 0; i < 6; ++i) {
                    const float a = static_cast<float>(i) * 3.14159265f / 3.0f;
                    c.fillTriangle(110, 108 + dy, 110 + 62 * std::cos(a), 108 + dy + 62 * std::sin(a),
                                   110 + 62 * std::cos(a + 1.05f), 108 + dy + 62 * std::sin(a + 1.05f), blades[i]);
                }
                c.fillCircle(110, 108 + dy, 22, rgb(255, 255, 255));
            }
            save(c, std::string(t.file) + (pressed ? "_pressed.png" : "_normal.png"));
        }
    }
}

// ---------------------------------------------------------------- notice

void noticePieces(Fonts& fonts, const PanelArtSave& save) {
    Canvas c(1240, 780);  // a sheet of red-edged paper with a seal in the corner
    c.fillRoundRect(6, 14, 1228, 760, 30, rgb(0, 0, 0, 110));
    c.fillRoundRectGradient(4, 4, 1232, 760, 30, rgb(150, 40, 28), rgb(100, 22, 14));
    c.strokeRoundRect(4, 4, 1232, 760, 30, 4, kGold);
    c.fillRoundRectGradient(30, 110, 1180, 630, 18, kPaper, kPaperDark);
    c.strokeRoundRect(30, 110, 1180, 630, 18, 2, rgb(200, 150, 80));
    c.fillRoundRect(70, 650, 960, 2, 1, rgb(200, 150, 80, 160));  // above the closing line
    c.fillRoundRect(1060, 620, 104, 104, 10, rgb(200, 40, 30, 200));
    c.strokeRoundRect(1066, 626, 92, 92, 6, 3, rgb(255, 220, 200, 200));
    c.text(fonts.get(36, true), "字牌", 1112, 672, rgb(255, 236, 220, 230));
    save(c, "Lobby/Notice/notice_bg.png");
}

// ---------------------------------------------------------------- history scores

void historyPieces(const PanelArtSave& save) {
    {
        Canvas c(1500, 200);  // one room's row
        c.fillRoundRect(2, 8, 1496, 190, 22, rgb(0, 0, 0, 40));
        c.fillRoundRectGradient(2, 2, 1496, 188, 22, rgb(255, 250, 236), rgb(246, 230, 196));
        c.strokeRoundRect(2, 2, 1496, 188, 22, 3, rgb(196, 140, 70));
        c.fillRoundRectGradient(14, 14, 150, 164, 18, rgb(214, 120, 40), rgb(160, 74, 20));
        c.fillRoundRect(184, 98, 1296, 2, 1, rgb(200, 160, 100, 150));
        save(c, "HistoryScore/row_bg.png");
    }
}

// ---------------------------------------------------------------- game rules

void ruleTabs(Fonts& fonts, const PanelArtSave& save) {
    struct Tab {
        const char* file;
        const char* label;
    };
    const Tab tabs[] = {{"GameRule/tab_paohuzi", "跑胡子"}, {"GameRule/tab_penghuzi", "碰胡子"}};
    for (const Tab& t : tabs) {
        // normal: can be chosen; pressed: being pressed; disabled: the chosen tab.
        const char* states[3] = {"_normal.png", "_pressed.png", "_disabled.png"};
        for (int s = 0; s < 3; ++s) {
            Canvas c(300, 100);
            const bool bChosen = s == 2;
            const float dy = s == 1 ? 3.0f : 0.0f;
            const Color top = bChosen ? rgb(255, 204, 96) : s == 1 ? rgb(120, 72, 40) : rgb(150, 92, 52);
            const Color bottom = bChosen ? rgb(222, 126, 30) : s == 1 ? rgb(80, 44, 20) : rgb(104, 60, 30);
            c.fillRoundRect(4, 10, 292, 88, 30, rgb(0, 0, 0, 80));
            c.fillRoundRectGradient(4, 4 + dy, 292, 86, 30, top, bottom);
            c.strokeRoundRect(4, 4 + dy, 292, 86, 30, 3, bChosen ? rgb(255, 240, 180) : kWoodDark);
            c.text(fonts.get(44, true), t.label, 150, 46 + dy, bChosen ? rgb(255, 255, 255) : rgb(240, 214, 170),
                   false, bChosen ? 3 : 0, rgb(150, 70, 10));
            save(c, std::string(t.file) + states[s]);
        }
    }
}

}  // namespace

void generatePanelArt(Fonts& fonts, const PanelArtSave& save) {
    panelFrame(save);
    insetPlates(save);
    switches(fonts, save);
    speechChoice(fonts, save);
    settingIcons(save);
    userDetailPieces(save);
    shareButtons(fonts, save);
    noticePieces(fonts, save);
    historyPieces(save);
    ruleTabs(fonts, save);
}

}  // namespace resgen
