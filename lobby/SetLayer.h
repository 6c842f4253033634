// CSetLayer: the modal settings panel of the lobby and of both game tables (layout
// "Common/Set/SetLayer.csb", the panel is the root's image child with tag 0). It switches the
// background music and the sound effects on or off, chooses between national and local speech
// (stored only), and carries one action button: in the lobby it logs the user out; a table gives
// it its own action with setClickEventListener (applying for dissolving the room).
//
// Stored settings: "game_music_volume" and "game_effect_volume" (1 on, 0 off, default 1) and
// "game_language" (true: local speech, the default). Main thread only.
//
// A screen makes one with create(), adds it as a child and calls showSetLayer() from its button.
#pragma once

#include <functional>
#include <string>

#include "engine/Scene.h"

namespace engine::ui {
class Widget;
}

inline constexpr const char* SET_LAYER_FILE = "Common/Set/SetLayer.csb";
inline constexpr const char* SET_KEY_MUSIC_VOLUME = "game_music_volume";
inline constexpr const char* SET_KEY_EFFECT_VOLUME = "game_effect_volume";
inline constexpr const char* SET_KEY_LANGUAGE = "game_language";
// The table's action picture (normal and pressed).
inline constexpr const char* SET_APPLY_DISSOLVE_FILE = "Set/btn_Apply_Dissolve.png";

enum SetLayerTag : int {
    SET_TAG_PANEL = 0,  // the root's image child; inside it:
    SET_TAG_CLOSE = 0,
    SET_TAG_ACTION = 3,
};

class CSetLayer : public engine::Layer {
public:
    static CSetLayer* create();

    // Shows the stored state of the three settings and the panel.
    void showSetLayer();
    void hideSetLayer();
    // The action button shows "Set/btn_Apply_Dissolve.png" and runs only this callback.
    void setClickEventListener(const std::function<void()>& callback);
    // Wires the music and effect switches (done once at creation).
    void updateVolume();

    // The panel image, or null (tests, screenshots).
    engine::Node* getPanel() const { return m_pPanel; }
    std::string getDescription() const override { return "CSetLayer"; }

protected:
    CSetLayer() = default;
    bool init() override;

private:
    engine::ui::Widget* Button(const char* pszName) const;
    // Shows bOn's button of a pair and hides the other.
    void ShowPair(const char* pszOn, const char* pszOff, bool bOn) const;
    void SetMusic(bool bOn);
    void SetEffects(bool bOn);
    void SetLocalSpeech(bool bLocal);
    // The lobby's action: back to the log-on screen, forgetting the last log-on.
    void LogOut();

    engine::Node* m_pRoot = nullptr;
    engine::Node* m_pPanel = nullptr;
};
