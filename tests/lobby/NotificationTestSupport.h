// An observer owner for notification tests: records what it receives, adopting each buffer the way
// every handler of the system does, and unregisters in its destructor.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "notify/UINotificationCenter.h"

namespace lobbytest {

struct Received {
    std::string strObserver;
    int nType;
    LONGLONG lValue;
    std::string strData;
    engine::Ref* pObject;
};

class CRecorder : public engine::Ref {
public:
    explicit CRecorder(std::string strLabel, std::vector<Received>* pLog = nullptr)
        : m_strLabel(std::move(strLabel)), m_pLog(pLog != nullptr ? pLog : &m_OwnLog) {}
    ~CRecorder() override { CUINotificationCenter::getInstance()->removeAllObservers(this); }

    void listen(const std::string& strName, engine::Ref* pFilter = nullptr) {
        CUINotificationCenter::getInstance()->addObserver(this, uinotification_selector(CRecorder::onNotify),
                                                          strName, pFilter);
    }

    void onNotify(engine::Ref* pObject) {
        Received r{m_strLabel, -1, 0, {}, pObject};
        auto buffer = CUINotificationBuffer::adopt(pObject);
        if (buffer) {
            r.nType = buffer->getType();
            r.lValue = buffer->getValue();
            if (buffer->getData() != nullptr)
                r.strData.assign(reinterpret_cast<const char*>(buffer->getData()), buffer->getSize());
        }
        m_pLog->push_back(r);
        if (m_OnReceive) m_OnReceive(r);
    }

    std::function<void(const Received&)> m_OnReceive;
    const std::vector<Received>& log() const { return *m_pLog; }

private:
    std::string m_strLabel;
    std::vector<Received> m_OwnLog;
    std::vector<Received>* m_pLog;
};

// Delivers (or drops) whatever earlier tests left queued.
inline void DrainCenter() {
    CUINotificationCenter::getInstance()->tick(0.025f);
}

}  // namespace lobbytest
