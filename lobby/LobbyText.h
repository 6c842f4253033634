// Small text helpers of the lobby's notification posters: 16-bit wire text to a terminated UTF-8
// copy that fits a buffer of a given size, never splitting a character.
#pragma once

#include <string>

#include "kernel/KernelTypes.h"

namespace lobbytext {

// The UTF-8 form of a zero-terminated text, at most nBufferSize - 1 bytes (room for the terminator
// the posted copy carries). Null gives "".
std::string Utf8(const TCHAR* pszText, int nBufferSize);
// The same for a text of at most nUnits units that may lack a terminator.
std::string Utf8(const TCHAR* pszText, int nUnits, int nBufferSize);
// A terminated text of bytes read from a record (bounded; missing terminator tolerated).
std::u16string ReadTChars(const void* pData, std::size_t nSize);
// UTF-8 to 16-bit text.
std::u16string ToTChars(const std::string& strUtf8);

}  // namespace lobbytext
