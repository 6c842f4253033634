// CNoticeLayer: the lobby's notice panel (layout "Lobby/Notice/NoticeLayer.csb"): a fixed notice,
// part of the layout, with a close button. "Panel_2" holds "Image_2", which holds "Button_1".
// Main thread only.
#pragma once

#include <functional>
#include <string>

#include "engine/Scene.h"

inline constexpr const char* NOTICE_LAYER_FILE = "Lobby/Notice/NoticeLayer.csb";

class CNoticeLayer : public engine::Layer {
public:
    static CNoticeLayer* create();

    void showNoticeLayer() { setVisible(true); }
    // Hides the panel and tells the screen that holds it (its close button and the back key alike).
    void hideNoticeLayer();
    void setCloseCallback(std::function<void()> onClosed) { m_OnClosed = std::move(onClosed); }

    std::string getDescription() const override { return "CNoticeLayer"; }

protected:
    CNoticeLayer() = default;
    bool init() override;

private:
    std::function<void()> m_OnClosed;
};
