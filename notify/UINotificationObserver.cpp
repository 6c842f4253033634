// Observers: what they call and whether they still may.
#include "notify/UINotificationObserver.h"

CUINotificationObserver::CUINotificationObserver(engine::Ref* pTarget, SEL_UINotification pSelector,
                                                 const std::string& strName, engine::Ref* pObject)
    : m_pTarget(pTarget), m_pSelector(pSelector), m_strName(strName), m_pObject(pObject) {}

CUINotificationObserver* CUINotificationObserver::create(engine::Ref* pTarget, SEL_UINotification pSelector,
                                                         const std::string& strName, engine::Ref* pObject) {
    return new CUINotificationObserver(pTarget, pSelector, strName, pObject);
}

void CUINotificationObserver::performSelector(engine::Ref* pObject) {
    if (m_bRemoved || m_pTarget == nullptr || m_pSelector == nullptr) return;
    (m_pTarget->*m_pSelector)(pObject);
}
