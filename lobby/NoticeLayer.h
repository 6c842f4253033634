// CNoticeLayer: the lobby's notice panel (layout "Lobby/Notice/NoticeLayer.csb"): a fixed notice,
// part of the layout, with a close button. "Panel_2" holds "Image_2", which holds "Button_1".
// Main thread only.
#pragma once

#include <string>

#include "engine/Scene.h"

inline constexpr const char* NOTICE_LAYER_FILE = "Lobby/Notice/NoticeLayer.csb";

class CNoticeLayer : public engine::Layer {
public:
    static CNoticeLayer* create();

    void showNoticeLayer() { setVisible(true); }
    void hideNoticeLayer() { setVisible(false); }

    std::string getDescription() const override { return "CNoticeLayer"; }

protected:
    CNoticeLayer() = default;
    bool init() override;
};
