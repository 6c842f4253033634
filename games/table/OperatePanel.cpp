#include "games/table/OperatePanel.h"

#include "engine/ui/Widgets.h"
#include "games/table/TableRecords.h"
#include "games/table/TableWidgets.h"

namespace NS_ZiPaiTable {

void COperatePanel::Bind(engine::Node* pRoot, tagHooks hooks) {
    m_pPanel = engine::ui::Helper::seekWidgetByName(pRoot, "operate_bg");
    m_pChi = engine::ui::Helper::seekWidgetByName(pRoot, "Button_chi");
    m_pPeng = engine::ui::Helper::seekWidgetByName(pRoot, "Button_pen");
    m_pHu = engine::ui::Helper::seekWidgetByName(pRoot, "Button_hu");
    m_pPass = engine::ui::Helper::seekWidgetByName(pRoot, "Button_guo");
    OnPressed(m_pChi, hooks.onChi);
    OnPressed(m_pPeng, hooks.onPeng);
    OnPressed(m_pHu, hooks.onHu);
    OnPressed(m_pPass, hooks.onPass);
    Hide();
}

void COperatePanel::SetEnabledLook(engine::ui::Widget* pWidget, bool bEnabled) {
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
    NS_ZiPaiTable::Show(m_pPanel, false);
}

}  // namespace NS_ZiPaiTable
