// One registration with the notification center: whom to call, with which member function, for
// which notification name and (optionally) which posted object.
#pragma once

#include <string>

#include "engine/Ref.h"

// The member function an observer calls, on its target, with the posted object.
using SEL_UINotification = void (engine::Ref::*)(engine::Ref*);
#define uinotification_selector(_SELECTOR) static_cast<SEL_UINotification>(&_SELECTOR)

// Destroys the center when the process ends.
struct CUINotificationGuard {
    CUINotificationGuard() = default;
    CUINotificationGuard(const CUINotificationGuard&) = delete;
    CUINotificationGuard& operator=(const CUINotificationGuard&) = delete;
    ~CUINotificationGuard();
};

class CUINotificationObserver : public engine::Ref {
public:
    static CUINotificationObserver* create(engine::Ref* pTarget, SEL_UINotification pSelector,
                                           const std::string& strName, engine::Ref* pObject);

    // Calls target->selector(object). Nothing happens once the observer has been removed, so that a
    // dispatch already under way never calls a target that unregistered meanwhile.
    void performSelector(engine::Ref* pObject);

    engine::Ref* getTarget() const { return m_pTarget; }
    SEL_UINotification getSelector() const { return m_pSelector; }
    const std::string& getName() const { return m_strName; }
    engine::Ref* getObject() const { return m_pObject; }

    bool isRemoved() const { return m_bRemoved; }
    void markRemoved() { m_bRemoved = true; }

    static CUINotificationGuard s_UINotiGM;

private:
    CUINotificationObserver(engine::Ref* pTarget, SEL_UINotification pSelector, const std::string& strName,
                            engine::Ref* pObject);

    engine::Ref* m_pTarget;  // not retained: owners unregister in their destructors
    SEL_UINotification m_pSelector;
    std::string m_strName;
    engine::Ref* m_pObject;  // the object filter, or null for any object
    bool m_bRemoved = false;
};
