// XQJ::xvalue: construction, copying, equality and the byte form of one value.
#include "codec/XValue.h"

#include <cstring>

namespace XQJ {

namespace {

std::size_t NumberWidth(xtype type) {
    switch (type) {
        case xt_int8:
        case xt_uint8:
            return 1;
        case xt_int16:
        case xt_uint16:
            return 2;
        case xt_int32:
        case xt_uint32:
        case xt_float32:
            return 4;
        case xt_int64:
        case xt_uint64:
        case xt_double64:
            return 8;
        default:
            return 0;
    }
}

void WriteU16(BYTE* p, std::size_t v) {
    p[0] = static_cast<BYTE>(v & 0xFF);
    p[1] = static_cast<BYTE>((v >> 8) & 0xFF);
}

std::size_t ReadU16(const BYTE* p) {
    return static_cast<std::size_t>(p[0]) | (static_cast<std::size_t>(p[1]) << 8);
}

}  // namespace

xvalue::xvalue(const char* pszText) {
    m_type = xt_charptr;
    if (pszText == nullptr) return;
    std::size_t nChars = std::strlen(pszText);
    if (nChars > XVALUE_MAX_DATA - 1) nChars = XVALUE_MAX_DATA - 1;
    setBuffer(xt_charptr, nullptr, nChars + 1);
    std::memcpy(m_pBuffer.get() + 2, pszText, nChars);
}

xvalue::xvalue(const TCHAR* pszText) {
    m_type = xt_wcharptr;
    if (pszText == nullptr) return;
    std::size_t nUnits = 0;
    const std::size_t nMaxUnits = XVALUE_MAX_DATA / 2 - 1;
    while (nUnits < nMaxUnits && pszText[nUnits] != 0)
        ++nUnits;
    setBuffer(xt_wcharptr, nullptr, 2 * nUnits + 2);
    BYTE* p = m_pBuffer.get() + 2;
    for (std::size_t i = 0; i < nUnits; ++i)
        WriteU16(p + 2 * i, pszText[i]);
}

xvalue::xvalue(const void* pData, std::size_t nLength) {
    m_type = xt_uint8ptr;
    if (pData == nullptr || nLength == 0) return;
    if (nLength > XVALUE_MAX_DATA) nLength = XVALUE_MAX_DATA;
    setBuffer(xt_uint8ptr, pData, nLength);
}

xvalue::xvalue(const xvalue& other) : m_type(other.m_type), m_bits(other.m_bits) {
    if (other.m_pBuffer) setBuffer(other.m_type, other.data(), other.bufferLength());
}

xvalue& xvalue::operator=(const xvalue& other) {
    if (this != &other) {
        xvalue copy(other);
        *this = std::move(copy);
    }
    return *this;
}

xvalue::xvalue(xvalue&& other) noexcept
    : m_type(other.m_type), m_bits(other.m_bits), m_pBuffer(std::move(other.m_pBuffer)) {
    other.m_type = xt_empty;
    other.m_bits = 0;
}

xvalue& xvalue::operator=(xvalue&& other) noexcept {
    if (this != &other) {
        m_type = other.m_type;
        m_bits = other.m_bits;
        m_pBuffer = std::move(other.m_pBuffer);
        other.m_type = xt_empty;
        other.m_bits = 0;
    }
    return *this;
}

void xvalue::setBuffer(xtype type, const void* pData, std::size_t nLength) {
    m_type = type;
    m_pBuffer = std::make_unique<BYTE[]>(nLength + 2);  // value-initialised: zero
    WriteU16(m_pBuffer.get(), nLength);
    if (pData != nullptr && nLength > 0) std::memcpy(m_pBuffer.get() + 2, pData, nLength);
}

std::size_t xvalue::bufferLength() const {
    return m_pBuffer ? ReadU16(m_pBuffer.get()) : 0;
}

std::size_t xvalue::getEncodeSize() const {
    if (isBuffer()) return 2 + bufferLength();
    return NumberWidth(m_type);
}

std::size_t xvalue::getDataSize() const {
    if (isBuffer()) return bufferLength();
    return NumberWidth(m_type);
}

BYTE* xvalue::encode(BYTE* pOut) const {
    *pOut++ = m_type;
    if (isBuffer()) {
        if (!m_pBuffer) {
            WriteU16(pOut, 0);
            return pOut + 2;
        }
        std::size_t nTotal = 2 + bufferLength();
        std::memcpy(pOut, m_pBuffer.get(), nTotal);
        return pOut + nTotal;
    }
    std::size_t nWidth = NumberWidth(m_type);
    std::uint64_t bits = 0;
    std::memcpy(&bits, &m_bits, nWidth);  // the number's own bytes, read back as an unsigned pattern
    for (std::size_t i = 0; i < nWidth; ++i)
        *pOut++ = static_cast<BYTE>(bits >> (8 * i));
    return pOut;
}

const BYTE* xvalue::decode(const BYTE* pIn, const BYTE* pEnd) {
    *this = xvalue();
    if (pIn == nullptr || pIn >= pEnd) return nullptr;
    BYTE cbType = *pIn++;
    if (cbType == xt_empty || cbType > xt_uint8ptr) return pIn;  // unknown codes read as empty, no bytes
    const std::size_t nLeft = static_cast<std::size_t>(pEnd - pIn);
    const xtype type = static_cast<xtype>(cbType);

    if (std::size_t nWidth = NumberWidth(type); nWidth != 0) {
        if (nLeft < nWidth) return nullptr;
        std::uint64_t bits = 0;
        for (std::size_t i = 0; i < nWidth; ++i)
            bits |= static_cast<std::uint64_t>(pIn[i]) << (8 * i);
        m_type = type;
        m_bits = 0;
        std::memcpy(&m_bits, &bits, nWidth);
        return pIn + nWidth;
    }

    if (nLeft < 2) return nullptr;
    std::size_t nLength = ReadU16(pIn);
    if (nLeft - 2 < nLength) return nullptr;
    const BYTE* pData = pIn + 2;
    const BYTE* pNext = pData + nLength;

    // A length of 0 is a value without a buffer, the form a null value is written in.
    if (nLength == 0) {
        m_type = type;
        return pNext;
    }
    std::size_t nStored = nLength;
    if (type == xt_charptr && pData[nLength - 1] != 0) {
        nStored = nLength + 1;  // terminate a text that came without its zero byte
    } else if (type == xt_wcharptr) {
        if (nLength % 2 != 0) return nullptr;
        if (pData[nLength - 2] != 0 || pData[nLength - 1] != 0) nStored = nLength + 2;
    }
    // The fix-up cannot grow a text past what its u16 length can say.
    if (nStored > XVALUE_MAX_DATA) return nullptr;
    setBuffer(type, nullptr, nStored);
    std::memcpy(m_pBuffer.get() + 2, pData, nLength);
    return pNext;
}

bool xvalue::operator==(const xvalue& other) const {
    if (m_type != other.m_type) return false;
    switch (m_type) {
        case xt_empty:
            return true;
        case xt_float32:
            return getNumber<float>(0) == other.getNumber<float>(0);
        case xt_double64:
            return getNumber<double>(0) == other.getNumber<double>(0);
        case xt_charptr:
        case xt_wcharptr:
        case xt_uint8ptr: {
            std::size_t n = bufferLength();
            if (n != other.bufferLength()) return false;
            return n == 0 || std::memcmp(data(), other.data(), n) == 0;
        }
        default:
            return m_bits == other.m_bits;
    }
}

bool xvalue::operator==(const char* pszText) const {
    if (m_type != xt_charptr) return false;
    if (pszText == nullptr) return m_pBuffer == nullptr;
    std::size_t n = std::strlen(pszText) + 1;
    return bufferLength() == n && std::memcmp(data(), pszText, n) == 0;
}

bool xvalue::operator==(const TCHAR* pszText) const {
    if (m_type != xt_wcharptr) return false;
    if (pszText == nullptr) return m_pBuffer == nullptr;
    std::size_t nUnits = 0;
    while (pszText[nUnits] != 0)
        ++nUnits;
    if (bufferLength() != 2 * nUnits + 2) return false;
    const BYTE* p = data();
    for (std::size_t i = 0; i <= nUnits; ++i)
        if (ReadU16(p + 2 * i) != pszText[i]) return false;
    return true;
}

}  // namespace XQJ
