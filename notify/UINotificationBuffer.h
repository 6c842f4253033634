// The payload of a notification: an event type, a number that goes with it, and a private copy of
// the poster's bytes. Worker threads make one, post it, and forget it; the observer that receives
// it owns it from then on.
#pragma once

#include <atomic>
#include <memory>

#include "engine/Ref.h"
#include "kernel/KernelTypes.h"

class CUINotificationBuffer : public engine::Ref {
public:
    // A buffer holding one reference for its maker, which passes with the notification it is posted
    // with. The data is copied only when both pData and dwSize are given; otherwise there is none.
    static CUINotificationBuffer* create(int nType, LONGLONG lValue = 0, const void* pData = nullptr,
                                         DWORD dwSize = 0);

    // Takes over the reference that a delivered notification carries: a handler calls this on entry
    // and the returned owner releases the object when the handler returns. An object that is not a
    // buffer is released at once and the owner is empty.
    static engine::RefPtr<CUINotificationBuffer> adopt(engine::Ref* pObject);

    int getType() const { return m_nType; }
    LONGLONG getValue() const { return m_lValue; }
    // Length of the data copy; 0 when there is none.
    DWORD getSize() const { return m_dwSize; }
    // The data copy, or null.
    const BYTE* getData() const { return m_pcbData.get(); }

    // Buffers alive in the process (diagnostics and tests).
    static int getLiveCount() { return s_nLiveCount.load(std::memory_order_acquire); }

protected:
    ~CUINotificationBuffer() override;

private:
    CUINotificationBuffer(int nType, LONGLONG lValue, const void* pData, DWORD dwSize);

    int m_nType;
    LONGLONG m_lValue;
    DWORD m_dwSize = 0;
    std::unique_ptr<BYTE[]> m_pcbData;

    static std::atomic<int> s_nLiveCount;
};
