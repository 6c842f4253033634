// Fixed-width names of the wire and of the interfaces: every layer above the kernel speaks in these.
#pragma once

#include <cstddef>
#include <cstdint>

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using INT = std::int32_t;
using UINT = std::uint32_t;
using LONGLONG = std::int64_t;
using SCORE = std::int64_t;
using TCHAR = char16_t;  // 16-bit text unit, little-endian on the wire

// A chair or table number that names no chair and no table.
inline constexpr WORD INVALID_CHAIR = 0xFFFF;
inline constexpr WORD INVALID_TABLE = 0xFFFF;

template <typename T, std::size_t N>
constexpr std::size_t CountArray(const T (&)[N]) {
    return N;
}
