// The language texts of the tables: the lobby's table when the lobby runs, else "string.xml" read
// once through the engine's search paths (a table shown without the lobby, as in tests). Also the
// texts of a seat record, whose 16-bit text fields sit at odd offsets of the packed wire record.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>

#include "kernel/KernelTypes.h"

namespace NS_ZiPaiTable {

std::string TableText(const std::string& strKey);
// A language text with its "%s" replaced by a value (a player's name may hold a "%" of its own, so
// the text is never a printf format).
std::string FormatText(const std::string& strFormat, const std::string& strValue);

// A text field of a packed record, nUnits 16-bit units from nOffset, copied into an aligned buffer
// and converted to UTF-8 of at most nBytes bytes.
std::string RecordText(const void* pRecord, std::size_t nOffset, int nUnits, int nBytes);

}  // namespace NS_ZiPaiTable
