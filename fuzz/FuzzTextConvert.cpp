// Fuzz target: the text conversions both ways (16-bit units, GBK, UTF-8) and the unscrambling of
// saved texts. Outputs are exact-size heap buffers so that any write past them is seen.
#include <cstring>
#include <vector>

#include "kernel/DataEncrypt.h"
#include "kernel/TextConvert.h"
#include "fuzz/QuietLog.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_support::QuietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const BYTE* data, std::size_t size) {
    if (size < 2) return 0;
    const int nDst = 1 + data[0] % 64;  // small destinations reach the truncation paths
    const BYTE* text = data + 1;
    const std::size_t nText = size - 1;

    std::vector<char> bytes(text, text + nText);
    std::vector<TCHAR> units(nText / 2 + 1);
    if (nText >= 2) std::memcpy(units.data(), text, (nText / 2) * 2);
    units.pop_back();

    std::vector<TCHAR> wideOut(static_cast<std::size_t>(nDst));
    std::vector<char> narrowOut(static_cast<std::size_t>(nDst));
    Char2TChar(bytes.data(), wideOut.data(), nDst, static_cast<int>(bytes.size()));
    Utf8_2TChar(bytes.data(), wideOut.data(), nDst, static_cast<int>(bytes.size()));
    TChar2Char(units.data(), narrowOut.data(), nDst, static_cast<int>(units.size()));
    TChar2Utf8(units.data(), narrowOut.data(), nDst, static_cast<int>(units.size()));

    // The scrambled form is a terminated text.
    std::vector<char> scrambled(bytes);
    scrambled.push_back('\0');
    std::vector<char> plain(static_cast<std::size_t>(nDst));
    CDataEncrypt::XorCrevasse(scrambled.data(), plain.data(), nDst);
    return 0;
}
