// The PaoHuZi screens' language texts: the lobby's table when the lobby runs, else "string.xml"
// read once through the engine's search paths (a table shown without the lobby, as in tests).
#pragma once

#include <string>

namespace NS_PaoHuZ {

std::string PaoHuZText(const std::string& strKey);

}  // namespace NS_PaoHuZ
