// Little-endian field access on received and outgoing records of the plaza. Records are read field
// by field with memcpy at their offsets after the caller has checked the size, never cast in place.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>

#include "kernel/KernelTypes.h"

namespace plazawire {

template <typename T>
T Read(const void* pData, std::size_t nOffset) {
    static_assert(std::is_trivially_copyable_v<T>);
    T value;
    std::memcpy(&value, static_cast<const BYTE*>(pData) + nOffset, sizeof(T));
    return value;
}

template <typename T>
void Write(void* pData, std::size_t nOffset, T value) {
    static_assert(std::is_trivially_copyable_v<T>);
    std::memcpy(static_cast<BYTE*>(pData) + nOffset, &value, sizeof(T));
}

// The 16-bit text in nBytes received bytes: up to its terminator or the last whole unit.
inline std::u16string WideText(const void* pData, std::size_t nBytes) {
    std::u16string text;
    if (pData == nullptr) return text;
    const auto* pBytes = static_cast<const BYTE*>(pData);
    for (std::size_t i = 0; i + 1 < nBytes; i += 2) {
        TCHAR unit = static_cast<TCHAR>(pBytes[i] | (pBytes[i + 1] << 8));
        if (unit == 0) break;
        text.push_back(unit);
    }
    return text;
}

// Copies received 16-bit text into a fixed array of nUnits, always terminated inside it (so at most
// nUnits - 1 units are kept); the rest of the array is zeroed.
inline void CopyWideText(TCHAR* pszDst, std::size_t nUnits, const void* pData, std::size_t nBytes) {
    if (nUnits == 0) return;
    std::memset(pszDst, 0, nUnits * sizeof(TCHAR));
    std::u16string text = WideText(pData, nBytes);
    std::size_t nCopy = text.size() < nUnits - 1 ? text.size() : nUnits - 1;
    std::memcpy(pszDst, text.data(), nCopy * sizeof(TCHAR));
}

// Writes 16-bit text into a record's TCHAR[nUnits] at nOffset: at most nUnits - 1 units, the rest
// zero, so the field is always terminated.
inline void PutWideText(void* pRecord, std::size_t nOffset, std::size_t nUnits, const TCHAR* pszText) {
    auto* pField = static_cast<BYTE*>(pRecord) + nOffset;
    std::memset(pField, 0, nUnits * sizeof(TCHAR));
    if (pszText == nullptr) return;
    for (std::size_t i = 0; i + 1 < nUnits && pszText[i] != 0; ++i) {
        pField[2 * i] = static_cast<BYTE>(pszText[i] & 0xFF);
        pField[2 * i + 1] = static_cast<BYTE>(pszText[i] >> 8);
    }
}

// 8-bit text in a fixed field of nBytes that the sender may have left unterminated.
inline std::string NarrowText(const void* pData, std::size_t nBytes) {
    const char* psz = static_cast<const char*>(pData);
    return std::string(psz, strnlen(psz, nBytes));
}

// Copies 8-bit text into a fixed field of nSize bytes: at most nSize - 1 bytes, the rest zero. The
// source may be the field itself (a reconnection passes the address the record remembers), so the
// length is taken before anything is written.
inline void CopyNarrowText(char* pszDst, std::size_t nSize, const char* pszSrc) {
    if (nSize == 0) return;
    const std::size_t nLength = pszSrc != nullptr ? strnlen(pszSrc, nSize - 1) : 0;
    if (nLength > 0) std::memmove(pszDst, pszSrc, nLength);
    std::memset(pszDst + nLength, 0, nSize - nLength);
}

// The dotted form of an IPv4 address whose first byte is the lowest ("1.2.3.4" from 0x04030201), as
// the connect calls and the log-on reply's address block carry it.
inline void FormatDottedAddress(char (&szAddress)[16], DWORD dwAddress) {
    std::snprintf(szAddress, sizeof(szAddress), "%u.%u.%u.%u", dwAddress & 0xFF, (dwAddress >> 8) & 0xFF,
                  (dwAddress >> 16) & 0xFF, (dwAddress >> 24) & 0xFF);
}

}  // namespace plazawire
