// The two-byte code page of the wire's 8-bit text: code page 936 (GBK) in the GB2312 area, lead and
// trail bytes 0xA1 and up, lead bytes up to 0xF7. The pairs are generated at build time from the
// system's iconv and held twice, sorted by code and sorted by unit, each searched by bisection.
#pragma once

#include <cstddef>
#include <span>

#include "kernel/KernelTypes.h"

struct tagCodePagePair {
    WORD wCode;     // lead byte * 256 + trail byte
    WORD wUnicode;  // the 16-bit unit
};

namespace codepage {

// Every pair, sorted by code.
std::span<const tagCodePagePair> CodeOrder();
// The same pairs, sorted by unit.
std::span<const tagCodePagePair> UnicodeOrder();

// The unit of a two-byte code; false when the table has none.
bool CodeToUnicode(WORD wCode, WORD* pwUnicode);
// The two-byte code of a unit; false when the table has none.
bool UnicodeToCode(WORD wUnicode, WORD* pwCode);

namespace detail {
// Defined in the generated table source.
extern const tagCodePagePair g_CodeOrder[];
extern const tagCodePagePair g_UnicodeOrder[];
extern const std::size_t g_PairCount;
}  // namespace detail

}  // namespace codepage
