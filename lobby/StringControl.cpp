// CStringControl: display-column helpers for UTF-8 text (see StringControl.h).
#include "lobby/StringControl.h"

#include <cstring>

#include "kernel/TextConvert.h"

namespace {

constexpr std::array<BYTE, 256> MakeLeadLengthTable() {
    std::array<BYTE, 256> table{};
    for (int b = 0; b < 256; ++b) {
        BYTE length = 1;  // 0x00-0xBF (continuation bytes count as one) and 0xFE-0xFF
        if (b >= 0xC0 && b <= 0xDF) length = 2;
        else if (b >= 0xE0 && b <= 0xEF) length = 3;
        else if (b >= 0xF0 && b <= 0xF7) length = 4;
        else if (b >= 0xF8 && b <= 0xFB) length = 5;
        else if (b >= 0xFC && b <= 0xFD) length = 6;
        table[static_cast<std::size_t>(b)] = length;
    }
    return table;
}

constexpr char kEllipsis[] = "...";

}  // namespace

const std::array<BYTE, 256> CStringControl::kUtf8LeadLength = MakeLeadLengthTable();

std::size_t CStringControl::CharLength(const char* p) {
    std::size_t nLength = kUtf8LeadLength[static_cast<BYTE>(*p)];
    for (std::size_t i = 1; i < nLength; ++i) {
        if (p[i] == '\0') return i;
    }
    return nLength;
}

int CStringControl::DisplayWidth(const char* pszText) {
    if (pszText == nullptr) return 0;
    int nWidth = 0;
    for (const char* p = pszText; *p != '\0'; p += CharLength(p))
        nWidth += ColumnsOfLead(static_cast<BYTE>(*p));
    return nWidth;
}

int CStringControl::SwitchTCharTochar(const TCHAR* pszText, char* pszOut, bool bShorten) {
    char szBuffer[SWITCH_BUFFER_SIZE] = {};
    if (pszText != nullptr) TChar2Utf8(pszText, szBuffer, SWITCH_BUFFER_SIZE - 1);
    if (bShorten && DisplayWidth(szBuffer) > SHORTEN_MAX_COLUMNS) {
        int nWidth = 0;
        for (char* p = szBuffer; *p != '\0'; p += CharLength(p)) {
            nWidth += ColumnsOfLead(static_cast<BYTE>(*p));
            if (nWidth > SHORTEN_KEEP_COLUMNS) {
                // At most ten columns of at most six bytes each come before p, far inside the buffer.
                std::memcpy(p, kEllipsis, sizeof(kEllipsis));
                break;
            }
        }
    }
    std::memcpy(pszOut, szBuffer, SWITCH_BUFFER_SIZE);
    return 1;
}

const char* CStringControl::getSubCharByCount(const char* pszText, char* pszOut, int& nLength, int nColumns) {
    if (pszText == nullptr) {
        if (pszOut != nullptr && nLength > 0) pszOut[0] = '\0';
        nLength = 0;
        return nullptr;
    }
    int nWidth = 0;
    std::size_t nBytes = 0;
    while (pszText[nBytes] != '\0') {
        int nColumnsOfChar = ColumnsOfLead(static_cast<BYTE>(pszText[nBytes]));
        if (nWidth + nColumnsOfChar > nColumns) break;
        nWidth += nColumnsOfChar;
        nBytes += CharLength(pszText + nBytes);
    }
    const int nNeeded = static_cast<int>(nBytes) + 1;  // the terminator too
    if (pszOut == nullptr || nLength < nNeeded) {
        nLength = nNeeded;
        return nullptr;
    }
    std::memcpy(pszOut, pszText, nBytes);
    pszOut[nBytes] = '\0';
    nLength = static_cast<int>(nBytes);
    return pszText + nBytes;
}
