#include "kernel/CodePageTable.h"

#include <algorithm>

namespace codepage {

std::span<const tagCodePagePair> CodeOrder() {
    return {detail::g_CodeOrder, detail::g_PairCount};
}

std::span<const tagCodePagePair> UnicodeOrder() {
    return {detail::g_UnicodeOrder, detail::g_PairCount};
}

bool CodeToUnicode(WORD wCode, WORD* pwUnicode) {
    auto pairs = CodeOrder();
    auto it = std::lower_bound(pairs.begin(), pairs.end(), wCode,
                               [](const tagCodePagePair& pair, WORD code) { return pair.wCode < code; });
    if (it == pairs.end() || it->wCode != wCode) return false;
    *pwUnicode = it->wUnicode;
    return true;
}

bool UnicodeToCode(WORD wUnicode, WORD* pwCode) {
    auto pairs = UnicodeOrder();
    auto it = std::lower_bound(pairs.begin(), pairs.end(), wUnicode,
                               [](const tagCodePagePair& pair, WORD unit) { return pair.wUnicode < unit; });
    if (it == pairs.end() || it->wUnicode != wUnicode) return false;
    *pwCode = it->wCode;
    return true;
}

}  // namespace codepage
