// CShareLayer: the lobby's share panel (layout "Share/ShareLayer.csb"; the root's child with tag 1
// is the panel picture, its buttons tag 1 and tag 2 share to the device bridge's targets 0 and 1).
// The shared text is the language string "share_game_description". At creation the share picture
// "Share/share_img.jpg" is copied from the packaged resources into the writable folder, where the
// device side can read it; a failed copy is logged and the text share still works.
//
// While shown, a touch that begins outside the panel picture hides it. Main thread only.
#pragma once

#include <string>

#include "engine/Scene.h"

namespace engine {
class EventListenerTouchOneByOne;
}

inline constexpr const char* SHARE_LAYER_FILE = "Share/ShareLayer.csb";
inline constexpr const char* SHARE_PICTURE_FILE = "Share/share_img.jpg";
inline constexpr const char* SHARE_PICTURE_FOLDER = "Share/";
inline constexpr const char* SHARE_TEXT_KEY = "share_game_description";

class CShareLayer : public engine::Layer {
public:
    static constexpr int TAG_PANEL = 1;
    static constexpr int TAG_TARGET_0 = 1;
    static constexpr int TAG_TARGET_1 = 2;
    static constexpr int TOUCH_PRIORITY = -1;

    static CShareLayer* create();

    void showShareLayer();
    void hideShareLayer();
    // Shares the game's description to target 0 (a chat) or 1 (the moments).
    void onShareGame(int nTarget);

    // Makes sure "<writable>/<folder>" exists (mode 0777; an existing one is fine).
    static bool createWritablePath(const std::string& strFolder);
    // Copies the packaged file of that relative name to the same name in the writable folder.
    static bool copyFileToWritablePath(const std::string& strName);

    engine::Node* getPanel() const { return m_pPanel; }
    std::string getDescription() const override { return "CShareLayer"; }

protected:
    CShareLayer() = default;
    ~CShareLayer() override;
    bool init() override;

private:
    engine::Node* m_pPanel = nullptr;
    engine::EventListenerTouchOneByOne* m_pOutside = nullptr;
};
