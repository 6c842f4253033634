// Reading and writing chains of describe blocks with exact bounds.
#include "kernel/DataDescribe.h"

#include <cstring>

namespace {

void StoreLE16(BYTE* p, WORD v) {
    p[0] = static_cast<BYTE>(v);
    p[1] = static_cast<BYTE>(v >> 8);
}

WORD LoadLE16(const BYTE* p) {
    return static_cast<WORD>(p[0] | (p[1] << 8));
}

}  // namespace

CRecvPacketHelper::CRecvPacketHelper(const void* pcbBuffer, WORD wDataSize)
    : m_pcbBuffer(static_cast<const BYTE*>(pcbBuffer)), m_wDataSize(pcbBuffer == nullptr ? 0 : wDataSize) {}

const void* CRecvPacketHelper::GetData(tagDataDescribe& DataDescribe) {
    DataDescribe = {0, DTP_NULL};
    if (m_wDataPos >= m_wDataSize) return nullptr;
    const std::size_t left = m_wDataSize - m_wDataPos;
    if (left < sizeof(tagDataDescribe)) return nullptr;

    const BYTE* pcbHead = m_pcbBuffer + m_wDataPos;
    const WORD wSize = LoadLE16(pcbHead);
    if (sizeof(tagDataDescribe) + static_cast<std::size_t>(wSize) > left) return nullptr;

    DataDescribe.wDataSize = wSize;
    DataDescribe.wDataDescribe = LoadLE16(pcbHead + 2);
    m_wDataPos = static_cast<WORD>(m_wDataPos + sizeof(tagDataDescribe) + wSize);
    return wSize == 0 ? nullptr : pcbHead + sizeof(tagDataDescribe);
}

CSendPacketHelper::CSendPacketHelper(void* pcbBuffer, WORD wMaxBytes)
    : m_pcbBuffer(static_cast<BYTE*>(pcbBuffer)), m_wMaxBytes(pcbBuffer == nullptr ? 0 : wMaxBytes) {}

bool CSendPacketHelper::AddPacket(const void* pData, WORD wDataSize, WORD wDataDescribe) {
    if (wDataSize > 0 && pData == nullptr) return false;
    if (m_wDataSize + sizeof(tagDataDescribe) + static_cast<std::size_t>(wDataSize) > m_wMaxBytes)
        return false;

    BYTE* pcbHead = m_pcbBuffer + m_wDataSize;
    StoreLE16(pcbHead, wDataSize);
    StoreLE16(pcbHead + 2, wDataDescribe);
    if (wDataSize > 0) std::memcpy(pcbHead + sizeof(tagDataDescribe), pData, wDataSize);
    m_wDataSize = static_cast<WORD>(m_wDataSize + sizeof(tagDataDescribe) + wDataSize);
    return true;
}

bool CSendPacketHelper::AddPacket(const TCHAR* pszString, WORD wDataDescribe) {
    if (pszString == nullptr || pszString[0] == 0) return true;
    std::size_t units = 0;
    while (pszString[units] != 0)
        ++units;
    const std::size_t bytes = (units + 1) * sizeof(TCHAR);
    if (m_wDataSize + sizeof(tagDataDescribe) + bytes > m_wMaxBytes) return false;

    BYTE* pcbHead = m_pcbBuffer + m_wDataSize;
    StoreLE16(pcbHead, static_cast<WORD>(bytes));
    StoreLE16(pcbHead + 2, wDataDescribe);
    BYTE* pcbData = pcbHead + sizeof(tagDataDescribe);
    for (std::size_t i = 0; i <= units; ++i)
        StoreLE16(pcbData + 2 * i, static_cast<WORD>(pszString[i]));
    m_wDataSize = static_cast<WORD>(m_wDataSize + sizeof(tagDataDescribe) + bytes);
    return true;
}
