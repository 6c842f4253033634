// XQJ::xvalue: one typed value of a tagged message, with its compact little-endian byte form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "kernel/KernelTypes.h"

namespace XQJ {

// Type codes as they travel on the wire.
enum xtype : BYTE {
    xt_empty = 0,
    xt_int8 = 1,
    xt_uint8 = 2,
    xt_int16 = 3,
    xt_uint16 = 4,
    xt_int32 = 5,
    xt_uint32 = 6,
    xt_int64 = 7,
    xt_uint64 = 8,
    xt_float32 = 9,
    xt_double64 = 10,
    xt_charptr = 11,   // 8-bit text: u16 length (terminator counted), then the bytes
    xt_wcharptr = 12,  // 16-bit text: u16 length in bytes (terminator unit counted, even), then the bytes
    xt_uint8ptr = 13,  // byte block: u16 length, then the bytes
};

// The largest data a text or block can carry behind its u16 length.
inline constexpr std::size_t XVALUE_MAX_DATA = 0xFFFF;

// The type code of each number type.
template <typename T>
struct xtype_of;
template <>
struct xtype_of<std::int8_t> {
    static constexpr xtype value = xt_int8;
};
template <>
struct xtype_of<std::uint8_t> {
    static constexpr xtype value = xt_uint8;
};
template <>
struct xtype_of<std::int16_t> {
    static constexpr xtype value = xt_int16;
};
template <>
struct xtype_of<std::uint16_t> {
    static constexpr xtype value = xt_uint16;
};
template <>
struct xtype_of<std::int32_t> {
    static constexpr xtype value = xt_int32;
};
template <>
struct xtype_of<std::uint32_t> {
    static constexpr xtype value = xt_uint32;
};
template <>
struct xtype_of<std::int64_t> {
    static constexpr xtype value = xt_int64;
};
template <>
struct xtype_of<std::uint64_t> {
    static constexpr xtype value = xt_uint64;
};
template <>
struct xtype_of<float> {
    static constexpr xtype value = xt_float32;
};
template <>
struct xtype_of<double> {
    static constexpr xtype value = xt_double64;
};

class xvalue {
public:
    xvalue() = default;  // empty
    xvalue(std::int8_t v) { setNumber(v); }
    xvalue(std::uint8_t v) { setNumber(v); }
    xvalue(std::int16_t v) { setNumber(v); }
    xvalue(std::uint16_t v) { setNumber(v); }
    xvalue(std::int32_t v) { setNumber(v); }
    xvalue(std::uint32_t v) { setNumber(v); }
    xvalue(std::int64_t v) { setNumber(v); }
    xvalue(std::uint64_t v) { setNumber(v); }
    xvalue(float v) { setNumber(v); }
    xvalue(double v) { setNumber(v); }
    // 8-bit text, terminator included in the length; a null text gives a null buffer. A text too long
    // for the u16 length is cut to 65,534 bytes and terminated.
    xvalue(const char* pszText);
    // 16-bit text: length = 2 x units + 2; null gives a null buffer; cut to 32,766 units when longer.
    xvalue(const TCHAR* pszText);
    // Byte block of an explicit length (cut to 65,535); null data or a length of 0 gives a null buffer.
    xvalue(const void* pData, std::size_t nLength);

    xvalue(const xvalue& other);
    xvalue& operator=(const xvalue& other);
    xvalue(xvalue&& other) noexcept;
    xvalue& operator=(xvalue&& other) noexcept;
    ~xvalue() = default;

    xtype type() const { return m_type; }
    bool isText() const { return m_type == xt_charptr || m_type == xt_wcharptr; }
    bool isBuffer() const { return m_type >= xt_charptr && m_type <= xt_uint8ptr; }
    // A text or block value without a buffer.
    bool isNull() const { return isBuffer() && m_pBuffer == nullptr; }

    // Value bytes on the wire (type code not counted): 0 for empty, the number's width, or for
    // texts and blocks the u16 length field plus the data (2 for a null buffer).
    std::size_t getEncodeSize() const;
    // 1, 2, 4 or 8 for numbers; the stored length for texts and blocks (0 when null); 0 for empty.
    std::size_t getDataSize() const;
    // Writes the type code and the value bytes; returns the position after them.
    BYTE* encode(BYTE* pOut) const;
    // Reads a type code and its value from [pIn, pEnd) with the text fix-ups; returns the position
    // after it, or null when the value runs past pEnd or is malformed (this value is then empty).
    const BYTE* decode(const BYTE* pIn, const BYTE* pEnd);

    // The number when the type code is exactly T's, else the default.
    template <typename T>
    T getNumber(T def) const {
        if (m_type != xtype_of<T>::value) return def;
        T v;
        static_assert(sizeof(T) <= sizeof(m_bits));
        std::memcpy(&v, &m_bits, sizeof(T));
        return v;
    }
    // The stored data after the length field; null for numbers, empty values and null buffers.
    const BYTE* data() const { return m_pBuffer ? m_pBuffer.get() + 2 : nullptr; }

    bool operator==(const xvalue& other) const;
    // Equal only when the type code is exactly that of the argument's type.
    bool operator==(std::int8_t v) const { return equalsNumber(v); }
    bool operator==(std::uint8_t v) const { return equalsNumber(v); }
    bool operator==(std::int16_t v) const { return equalsNumber(v); }
    bool operator==(std::uint16_t v) const { return equalsNumber(v); }
    bool operator==(std::int32_t v) const { return equalsNumber(v); }
    bool operator==(std::uint32_t v) const { return equalsNumber(v); }
    bool operator==(std::int64_t v) const { return equalsNumber(v); }
    bool operator==(std::uint64_t v) const { return equalsNumber(v); }
    bool operator==(float v) const { return equalsNumber(v); }
    bool operator==(double v) const { return equalsNumber(v); }
    // Texts: type 11 (or 12) holding exactly these characters and the terminator.
    bool operator==(const char* pszText) const;
    bool operator==(const TCHAR* pszText) const;

private:
    template <typename T>
    void setNumber(T v) {
        m_type = xtype_of<T>::value;
        m_bits = 0;
        std::memcpy(&m_bits, &v, sizeof(T));
    }
    template <typename T>
    bool equalsNumber(T v) const {
        return m_type == xtype_of<T>::value && getNumber<T>(v) == v;
    }
    // Makes the owned buffer: u16 length, then nLength bytes copied from pData (or zeroed).
    void setBuffer(xtype type, const void* pData, std::size_t nLength);
    std::size_t bufferLength() const;

    xtype m_type = xt_empty;
    std::uint64_t m_bits = 0;           // numbers, as their own bytes
    std::unique_ptr<BYTE[]> m_pBuffer;  // texts and blocks, exactly as on the wire
};

}  // namespace XQJ
