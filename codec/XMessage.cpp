// XQJ::xmessage: entries, typed getters and the bounded byte form.
#include "codec/XMessage.h"

#include <algorithm>
#include <cstring>

namespace XQJ {

xmessage::xmessage(std::string name, std::initializer_list<std::pair<std::string, xvalue>> entries)
    : m_name(std::move(name)) {
    for (const auto& entry : entries)
        set(entry.first, entry.second);
}

bool xmessage::set(std::string_view key, xvalue value) {
    auto it = m_entries.find(key);
    if (it != m_entries.end()) {
        it->second = std::move(value);
        return true;
    }
    if (m_entries.size() >= XMESSAGE_MAX_ENTRIES) return false;
    m_entries.emplace(std::string(key), std::move(value));
    return true;
}

bool xmessage::erase(std::string_view key) {
    auto it = m_entries.find(key);
    if (it == m_entries.end()) return false;
    m_entries.erase(it);
    return true;
}

const xvalue* xmessage::get(std::string_view key) const {
    auto it = m_entries.find(key);
    return it != m_entries.end() ? &it->second : nullptr;
}

const char* xmessage::get_charptr(std::string_view key, const char* def) const {
    const xvalue* pValue = get(key);
    if (pValue == nullptr || pValue->type() != xt_charptr || pValue->data() == nullptr) return def;
    return reinterpret_cast<const char*>(pValue->data());
}

const TCHAR* xmessage::get_wcharptr(std::string_view key, const TCHAR* def) const {
    const xvalue* pValue = get(key);
    if (pValue == nullptr || pValue->type() != xt_wcharptr || pValue->data() == nullptr) return def;
    // The data sits two bytes into its buffer, so it is aligned for 16-bit units.
    return reinterpret_cast<const TCHAR*>(pValue->data());
}

const BYTE* xmessage::get_uint8ptr(std::string_view key, const BYTE* def) const {
    const xvalue* pValue = get(key);
    if (pValue == nullptr || !pValue->isBuffer() || pValue->data() == nullptr) return def;
    return pValue->data();
}

std::size_t xmessage::getDataSize(std::string_view key) const {
    const xvalue* pValue = get(key);
    return pValue != nullptr ? pValue->getDataSize() : 0;
}

std::size_t xmessage::getEncodeSize() const {
    std::size_t nSize = std::min(m_name.size(), XMESSAGE_MAX_NAME) + 3;
    for (const auto& [key, value] : m_entries)
        nSize += std::min(key.size(), XMESSAGE_MAX_NAME) + 2 + value.getEncodeSize();
    return nSize;
}

BYTE* xmessage::encode(BYTE* pOut) const {
    const std::size_t nName = std::min(m_name.size(), XMESSAGE_MAX_NAME);
    *pOut++ = static_cast<BYTE>(nName);
    std::memcpy(pOut, m_name.data(), nName);
    pOut += nName;
    const std::size_t nCount = m_entries.size();  // set() keeps it within the u16
    *pOut++ = static_cast<BYTE>(nCount & 0xFF);
    *pOut++ = static_cast<BYTE>((nCount >> 8) & 0xFF);
    for (const auto& [key, value] : m_entries) {
        const std::size_t nKey = std::min(key.size(), XMESSAGE_MAX_NAME);
        *pOut++ = static_cast<BYTE>(nKey);
        std::memcpy(pOut, key.data(), nKey);
        pOut += nKey;
        pOut = value.encode(pOut);
    }
    return pOut;
}

std::vector<BYTE> xmessage::encode() const {
    std::vector<BYTE> bytes(getEncodeSize());
    encode(bytes.data());
    return bytes;
}

bool xmessage::decode(const BYTE* pIn, std::size_t nLength) {
    m_name.clear();
    m_entries.clear();
    if (pIn == nullptr || nLength < 3) return false;
    const BYTE* p = pIn;
    const BYTE* const pEnd = pIn + nLength;

    const std::size_t nName = *p++;
    if (static_cast<std::size_t>(pEnd - p) < nName + 2) return false;
    m_name.assign(reinterpret_cast<const char*>(p), nName);
    p += nName;
    const std::size_t nCount = static_cast<std::size_t>(p[0]) | (static_cast<std::size_t>(p[1]) << 8);
    p += 2;

    for (std::size_t i = 0; i < nCount; ++i) {
        if (p >= pEnd) return false;
        const std::size_t nKey = *p++;
        // The key and at least its type code must still be there.
        if (static_cast<std::size_t>(pEnd - p) < nKey + 1) return false;
        std::string_view key(reinterpret_cast<const char*>(p), nKey);
        p += nKey;
        xvalue value;
        p = value.decode(p, pEnd);
        if (p == nullptr) return false;
        set(key, std::move(value));  // a repeated key replaces the earlier value
    }
    return true;
}

}  // namespace XQJ
