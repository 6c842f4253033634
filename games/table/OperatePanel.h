// COperatePanel: the operation panel "operate_bg" that offers the own player what the server allows
// on a card: "Button_chi" (for the chi bits 0x08 and 0x10), "Button_pen" (0x20), "Button_hu" (0x40),
// and "Button_guo" (pass) always. It remembers the card of the offer; its buttons only report the
// press, on the end of the touch. Main thread only.
#pragma once

#include <functional>

#include "kernel/KernelTypes.h"

namespace engine {
class Node;
}
namespace engine::ui {
class Widget;
}

namespace NS_ZiPaiTable {

class COperatePanel {
public:
    struct tagHooks {
        std::function<void()> onChi, onPeng, onHu, onPass;
    };

    void Bind(engine::Node* pRoot, tagHooks hooks);

    // Remembers the card; with a non-zero mask shows the panel with its buttons enabled by the mask.
    void Show(BYTE cbCard, BYTE cbMask);
    void Hide();
    BYTE Card() const { return m_cbCard; }
    void ClearCard() { m_cbCard = 0; }

private:
    static void SetEnabledLook(engine::ui::Widget* pWidget, bool bEnabled);

    engine::ui::Widget* m_pPanel = nullptr;
    engine::ui::Widget* m_pChi = nullptr;
    engine::ui::Widget* m_pPeng = nullptr;
    engine::ui::Widget* m_pHu = nullptr;
    engine::ui::Widget* m_pPass = nullptr;
    BYTE m_cbCard = 0;
};

}  // namespace NS_ZiPaiTable
