#include "games/table/OperatePanel.h"

#include "engine/ui/Widgets.h"
#include "games/table/TableRecords.h"

namespace NS_ZiPaiTable {

namespace {

using engine::ui::Widget;
using TouchType = Widget::TouchEventType;

void Wire(Widget* pButton, const std::function<void()>& fn) {
    if (pButton == nullptr || !fn) return;
    pButton->addTouchEventListener([fn](engine::Ref*, TouchType type) {
        if (type == TouchType::ENDED) fn();
    });
}

}  // namespace

void COperatePanel::Bind(engine::Node* pRoot, tagHooks hooks) {
    m_pPanel = engine::ui::Helper::seekWidgetByName(pRoot, "operate_bg");
    m_pChi = engine::ui::Helper::seekWidgetByName(pRoot, "Button_chi");
    m_pPeng = engine::ui::Helper::seekWidgetByName(pRoot, "Button_pen");
    m_pHu = engine::ui::Helper::seekWidgetByName(pRoot, "Button_hu");
    m_pPass = engine::ui::Helper::seekWidgetByName(pRoot, "Button_guo");
    Wire(m_pChi, hooks.onChi);
    Wire(m_pPeng, hooks.onPeng);
    Wire(m_pHu, hooks.onHu);
    Wire(m_pPass, hooks.onPass);
    Hide();
}

void COperatePanel::SetEnabledLook(Widget* pWidget, bool bEnabled) {
    if (pWidget == nullptr) return;
    pWidget->setEnabled(bEnabled);
    pWidget->setBright(bEnabled);
}

void COperatePanel::Show(BYTE cbCard, BYTE cbMask) {
    m_cbCard = cbCard;
    if (cbMask == 0 || m_pPanel == nullptr) return;
    m_pPanel->setVisible(true);
    SetEnabledLook(m_pChi, (cbMask & (ACK_CHI | ACK_CHI_EX)) != 0);
    SetEnabledLook(m_pPeng, (cbMask & ACK_PENG) != 0);
    SetEnabledLook(m_pHu, (cbMask & ACK_CHIHU) != 0);
    SetEnabledLook(m_pPass, true);
}

void COperatePanel::Hide() {
    if (m_pPanel != nullptr) m_pPanel->setVisible(false);
}

}  // namespace NS_ZiPaiTable
