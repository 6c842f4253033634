// The PaoHuZi screens' language texts: the lobby's table when the lobby runs, else "string.xml"
// read once through the engine's search paths (a table shown without the lobby, as in tests). Also
// the texts of a seat record: its TCHAR fields sit at odd offsets of the packed wire record, so they
// are copied into aligned buffers before any text function reads them.
#pragma once

#include <string>

#include "zipai/paohuzi/CMD_PaoHuZ.h"

namespace NS_PaoHuZ {

std::string PaoHuZText(const std::string& strKey);

// The seat's nickname as UTF-8, at most 96 bytes.
std::string SeatNickName(const tagRoomLeaveData& player);
// The seat's face picture address as UTF-8.
std::string SeatFaceUrl(const tagRoomLeaveData& player);

}  // namespace NS_PaoHuZ
