// CStringControl: fits player names and other UTF-8 texts into a number of display columns. A
// character of one byte takes one column, any longer UTF-8 character two (a Chinese character is
// as wide as two Latin letters). Characters are stepped by their lead byte alone, through the
// table kUtf8LeadLength; a character never runs past the text's terminator, whatever its lead
// byte claims, so broken text is never read beyond its end.
#pragma once

#include <array>
#include <cstddef>

#include "kernel/KernelTypes.h"

class CStringControl {
public:
    // The size of the buffer that SwitchTCharTochar fills.
    static constexpr int SWITCH_BUFFER_SIZE = 96;
    // A shortened text is wider than this many columns...
    static constexpr int SHORTEN_MAX_COLUMNS = 12;
    // ...and is cut at the first character that takes it past this many, then ends in "...".
    static constexpr int SHORTEN_KEEP_COLUMNS = 10;

    // Length of a UTF-8 character by its first byte.
    static const std::array<BYTE, 256> kUtf8LeadLength;

    // Display columns of the character starting with this byte: 1 for a one-byte character, else 2.
    static int ColumnsOfLead(BYTE cbLead) { return kUtf8LeadLength[cbLead] == 1 ? 1 : 2; }
    // Display columns of a terminated UTF-8 text (0 for null).
    static int DisplayWidth(const char* pszText);

    // Converts the 16-bit text to UTF-8 into pszOut, which holds SWITCH_BUFFER_SIZE bytes; with
    // bShorten a text wider than 12 columns is cut where it passes 10 and ends in "...". Answers 1.
    static int SwitchTCharTochar(const TCHAR* pszText, char* pszOut, bool bShorten);

    // Copies into pszOut the longest start of pszText whose width does not pass nColumns, and
    // terminates it. nLength holds the size of pszOut on entry and the number of bytes copied
    // (terminator not counted) on return. When pszOut cannot hold those bytes and the terminator,
    // nothing is copied, nLength receives the size pszOut needs and the answer is null. Otherwise the
    // answer is the position in pszText after the copied part (a null text copies an empty one and
    // answers null).
    static const char* getSubCharByCount(const char* pszText, char* pszOut, int& nLength, int nColumns);

private:
    // Bytes of the character at p, never past the terminator.
    static std::size_t CharLength(const char* p);
};
