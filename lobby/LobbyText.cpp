#include "lobby/LobbyText.h"

#include <cstring>
#include <vector>

#include "kernel/TextConvert.h"

namespace lobbytext {

std::string Utf8(const TCHAR* pszText, int nBufferSize) { return Utf8(pszText, -1, nBufferSize); }

std::string Utf8(const TCHAR* pszText, int nUnits, int nBufferSize) {
    if (pszText == nullptr || nBufferSize <= 1) return {};
    std::vector<char> buffer(static_cast<std::size_t>(nBufferSize), '\0');
    const int nWritten = TChar2Utf8(pszText, buffer.data(), nBufferSize - 1, nUnits);
    return std::string(buffer.data(), static_cast<std::size_t>(nWritten > 0 ? nWritten : 0));
}

std::u16string ReadTChars(const void* pData, std::size_t nSize) {
    std::u16string text;
    if (pData == nullptr) return text;
    const auto* pBytes = static_cast<const unsigned char*>(pData);
    for (std::size_t i = 0; i + 1 < nSize; i += 2) {
        const char16_t unit = static_cast<char16_t>(pBytes[i] | (pBytes[i + 1] << 8));
        if (unit == 0) break;
        text.push_back(unit);
    }
    return text;
}

std::u16string ToTChars(const std::string& strUtf8) {
    const int nNeed = Utf8_2TChar(strUtf8.c_str(), nullptr, 0);
    std::u16string text(static_cast<std::size_t>(nNeed > 0 ? nNeed : 0) + 1, u'\0');
    const int nWritten = Utf8_2TChar(strUtf8.c_str(), text.data(), static_cast<int>(text.size()));
    text.resize(static_cast<std::size_t>(nWritten > 0 ? nWritten : 0));
    return text;
}

}  // namespace lobbytext
