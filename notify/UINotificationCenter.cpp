// The notification center: the locked pending queue and the per-tick dispatch.
#include "notify/UINotificationCenter.h"

#include <algorithm>
#include <atomic>

std::mutex g_UINotificationMutex;

namespace {

std::atomic<CUINotificationCenter*> s_pInstance{nullptr};
std::mutex s_InstanceMutex;

constexpr std::size_t OBSERVER_INITIAL_CAPACITY = 3;

}  // namespace

// Defined after the mutexes above, so that it is destroyed before them at process end.
CUINotificationGuard CUINotificationObserver::s_UINotiGM;

CUINotificationGuard::~CUINotificationGuard() {
    CUINotificationCenter::destroyInstance();
}

CUINotificationCenter::CUINotificationCenter() {
    m_Observers.reserve(OBSERVER_INITIAL_CAPACITY);
}

CUINotificationCenter::~CUINotificationCenter() {
    for (auto& observer : m_Observers)
        observer->markRemoved();
    std::vector<std::pair<std::string, engine::Ref*>> pending;
    {
        std::lock_guard lock(g_UINotificationMutex);
        pending.swap(m_Pending);
    }
    for (auto& [name, pObject] : pending)
        if (pObject != nullptr) pObject->release();
}

CUINotificationCenter* CUINotificationCenter::getInstance() {
    CUINotificationCenter* pCenter = s_pInstance.load(std::memory_order_acquire);
    if (pCenter != nullptr) return pCenter;
    std::lock_guard lock(s_InstanceMutex);
    pCenter = s_pInstance.load(std::memory_order_relaxed);
    if (pCenter == nullptr) {
        pCenter = new CUINotificationCenter();
        s_pInstance.store(pCenter, std::memory_order_release);
    }
    return pCenter;
}

void CUINotificationCenter::destroyInstance() {
    std::lock_guard lock(s_InstanceMutex);
    CUINotificationCenter* pCenter = s_pInstance.exchange(nullptr, std::memory_order_acq_rel);
    if (pCenter != nullptr) pCenter->release();
}

bool CUINotificationCenter::observerExisted(engine::Ref* pTarget, const std::string& strName,
                                            engine::Ref* pObject) const {
    return std::any_of(m_Observers.begin(), m_Observers.end(), [&](const auto& observer) {
        return observer->getTarget() == pTarget && observer->getName() == strName &&
               observer->getObject() == pObject;
    });
}

void CUINotificationCenter::addObserver(engine::Ref* pTarget, SEL_UINotification pSelector,
                                        const std::string& strName, engine::Ref* pObject) {
    if (observerExisted(pTarget, strName, pObject)) return;
    CUINotificationObserver* pObserver =
        CUINotificationObserver::create(pTarget, pSelector, strName, pObject);
    m_Observers.emplace_back(pObserver);
    pObserver->release();  // the list holds it now
}

void CUINotificationCenter::removeObserver(engine::Ref* pTarget, const std::string& strName) {
    auto it = std::find_if(m_Observers.begin(), m_Observers.end(), [&](const auto& observer) {
        return observer->getName() == strName && observer->getTarget() == pTarget;
    });
    if (it == m_Observers.end()) return;
    (*it)->markRemoved();
    m_Observers.erase(it);
}

int CUINotificationCenter::removeAllObservers(engine::Ref* pTarget) {
    int nRemoved = 0;
    for (auto it = m_Observers.begin(); it != m_Observers.end();) {
        if ((*it)->getTarget() == pTarget) {
            (*it)->markRemoved();
            it = m_Observers.erase(it);
            ++nRemoved;
        } else {
            ++it;
        }
    }
    return nRemoved;
}

void CUINotificationCenter::postNotification(const std::string& strName, engine::Ref* pObject) {
    std::lock_guard lock(g_UINotificationMutex);
    m_Pending.emplace_back(strName, pObject);
}

void CUINotificationCenter::postNotification(const std::string& strName) {
    postNotification(strName, nullptr);
}

std::size_t CUINotificationCenter::getPendingCount() const {
    std::lock_guard lock(g_UINotificationMutex);
    return m_Pending.size();
}

void CUINotificationCenter::tick(float) {
    // The whole tick dispatches against the observers registered when it began; one removed since
    // stays in the snapshot but is skipped, and one added since waits for the next tick.
    const std::vector<engine::RefPtr<CUINotificationObserver>> snapshot = m_Observers;

    std::vector<std::pair<std::string, engine::Ref*>> moved;
    {
        std::lock_guard lock(g_UINotificationMutex);
        moved.swap(m_Pending);
    }

    for (auto& [strName, pObject] : moved) {
        CUINotificationObserver* pReceiver = nullptr;
        for (const auto& observer : snapshot) {
            if (observer->isRemoved() || observer->getName() != strName) continue;
            engine::Ref* pFilter = observer->getObject();
            if (pFilter == nullptr || pObject == nullptr || pFilter == pObject) {
                pReceiver = observer.get();
                break;
            }
        }
        if (pReceiver != nullptr) {
            pReceiver->performSelector(pObject);  // the object's reference goes with the call
        } else if (pObject != nullptr) {
            pObject->release();
        }
    }
}
