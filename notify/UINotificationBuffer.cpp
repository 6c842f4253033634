// Notification buffers: their data copy and the hand-over of a delivered reference.
#include "notify/UINotificationBuffer.h"

#include <cstring>

std::atomic<int> CUINotificationBuffer::s_nLiveCount{0};

CUINotificationBuffer::CUINotificationBuffer(int nType, LONGLONG lValue, const void* pData, DWORD dwSize)
    : m_nType(nType), m_lValue(lValue) {
    if (pData != nullptr && dwSize > 0) {
        m_pcbData = std::make_unique<BYTE[]>(dwSize);
        std::memcpy(m_pcbData.get(), pData, dwSize);
        m_dwSize = dwSize;
    }
    s_nLiveCount.fetch_add(1, std::memory_order_acq_rel);
}

CUINotificationBuffer::~CUINotificationBuffer() {
    s_nLiveCount.fetch_sub(1, std::memory_order_acq_rel);
}

CUINotificationBuffer* CUINotificationBuffer::create(int nType, LONGLONG lValue, const void* pData,
                                                     DWORD dwSize) {
    return new CUINotificationBuffer(nType, lValue, pData, dwSize);
}

engine::RefPtr<CUINotificationBuffer> CUINotificationBuffer::adopt(engine::Ref* pObject) {
    if (pObject == nullptr) return {};
    engine::RefPtr<CUINotificationBuffer> owner(dynamic_cast<CUINotificationBuffer*>(pObject));
    // The owner took a reference of its own; drop the one the notification carried.
    pObject->release();
    return owner;
}
