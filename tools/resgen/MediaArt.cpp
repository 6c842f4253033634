// The voice and quick-chat panel pictures (see MediaArt.h).
#include "tools/resgen/MediaArt.h"

#include <cmath>

namespace resgen {
namespace {

constexpr float kPi = 3.14159265f;
const Color kGold = rgb(236, 190, 90);
const Color kCream = rgb(252, 244, 222);
const Color kCreamDark = rgb(232, 214, 172);
const Color kBrown = rgb(120, 74, 34);
const Color kWave = rgb(120, 230, 140);

// The recording panel: a dark rounded square with a microphone on the left half; the three waves
// are separate pictures laid over its right half.
void voicePanel(Fonts& fonts, const MediaArtSave& save) {
    {
        Canvas c(420, 360);
        // Opaque: the recording panel stands over the table's dimming cover, not in it.
        c.fillRoundRectGradient(0, 0, 420, 360, 40, rgb(64, 44, 34), rgb(36, 24, 18));
        c.strokeRoundRect(3, 3, 414, 354, 38, 4, kGold);
        // The microphone: a capsule with a grille, its stand and base.
        const float mx = 150, my = 140;
        c.fillRoundRect(mx - 45, my - 95, 90, 160, 45, rgb(240, 240, 240));
        for (int i = 0; i < 5; ++i)
            c.line(mx - 30, my - 60 + i * 22.0f, mx + 30, my - 60 + i * 22.0f, 3, rgb(150, 150, 150));
        c.strokeArc(mx, my + 5, 70, 10, 0.0f, kPi, rgb(240, 240, 240));
        c.line(mx, my + 75, mx, my + 115, 10, rgb(240, 240, 240));
        c.fillRoundRect(mx - 45, my + 110, 90, 14, 7, rgb(240, 240, 240));
        c.text(fonts.get(34), "松开手指 发送语音", 210, 318, rgb(255, 255, 255));
        save(c, "Common/Voice/voice_bg.png");
    }
    // Waves 1..3, each an arc a little further out; drawn on the same 150 x 240 frame so the
    // layout puts all three at one point.
    for (int n = 1; n <= 3; ++n) {
        Canvas c(150, 240);
        const float r = 30.0f + 40.0f * static_cast<float>(n - 1);
        c.strokeArc(10, 120, r, 14, -0.75f, 0.75f, kWave);
        save(c, "Common/Voice/voice_wave" + std::to_string(n) + ".png");
    }
}

// The quick-chat panel: a framed sheet, a row behind each phrase, and the two tabs (normal = the
// tab one can switch to, disabled = the tab on show).
void chatPanel(Fonts& fonts, const MediaArtSave& save) {
    {
        Canvas c(760, 880);
        c.fillRoundRect(6, 12, 748, 864, 36, rgb(0, 0, 0, 90));
        c.fillRoundRectGradient(4, 4, 748, 860, 36, rgb(120, 64, 30), rgb(84, 40, 18));
        c.strokeRoundRect(4, 4, 748, 860, 36, 5, kGold);
        c.fillRoundRect(28, 130, 700, 710, 22, kCream);
        c.strokeRoundRect(28, 130, 700, 710, 22, 2, kBrown);
        save(c, "Common/Chat/chat_bg.png");
    }
    for (int pressed = 0; pressed <= 1; ++pressed) {
        Canvas c(660, 128);
        c.fillRoundRectGradient(2, 2, 656, 124, 16, pressed ? kCreamDark : rgb(255, 250, 236),
                                pressed ? rgb(214, 190, 140) : kCreamDark);
        c.strokeRoundRect(2, 2, 656, 124, 16, 2, rgb(190, 150, 100));
        save(c, pressed ? "Common/Chat/chat_item_sel.png" : "Common/Chat/chat_item.png");
    }
    struct Tab {
        const char* file;
        const char* title;
    };
    for (const Tab& tab : {Tab{"Common/Chat/tab_face", "表情"}, Tab{"Common/Chat/tab_voice", "常用语"}}) {
        for (int on = 0; on <= 1; ++on) {
            Canvas c(300, 96);
            c.fillRoundRectGradient(2, 2, 296, 92, 22, on ? rgb(255, 214, 110) : rgb(160, 104, 60),
                                    on ? rgb(222, 150, 40) : rgb(110, 64, 30));
            c.strokeRoundRect(2, 2, 296, 92, 22, 3, on ? rgb(255, 245, 200) : rgb(200, 150, 90));
            c.text(fonts.get(44, true), tab.title, 150, 48, on ? rgb(90, 40, 10) : rgb(250, 230, 200));
            save(c, std::string(tab.file) + (on ? "_disabled.png" : "_normal.png"));
        }
    }
    {
        // A face button's round back.
        Canvas c(120, 120);
        c.fillCircle(60, 60, 56, rgb(255, 250, 236));
        c.strokeCircle(60, 60, 56, 2, rgb(200, 160, 110));
        save(c, "Common/Chat/face_bg.png");
    }
}

}  // namespace

void generateMediaArt(Fonts& fonts, const MediaArtSave& save) {
    voicePanel(fonts, save);
    chatPanel(fonts, save);
}

}  // namespace resgen
