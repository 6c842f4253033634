#include "games/paohuzi/PaoHuZText.h"

#include <cstddef>
#include <cstring>

#include "lobby/LobbyText.h"
#include "lobby/TableViewCommon.h"

namespace NS_PaoHuZ {

namespace {

constexpr int kNameBytes = 96;

// A TCHAR field of a seat record, copied byte for byte into an aligned buffer first: the record is
// packed and the field starts at an odd offset.
template <std::size_t N>
std::string AlignedUtf8(const tagRoomLeaveData& player, std::size_t nOffset, int nBufferSize) {
    TCHAR szCopy[N];
    std::memcpy(szCopy, reinterpret_cast<const BYTE*>(&player) + nOffset, sizeof(szCopy));
    return lobbytext::Utf8(szCopy, static_cast<int>(N), nBufferSize);
}

constexpr std::size_t kNameUnits = sizeof(tagRoomLeaveData::szNickName) / sizeof(TCHAR);
constexpr std::size_t kFaceUnits = sizeof(tagRoomLeaveData::szFaceUrl) / sizeof(TCHAR);

}  // namespace

std::string PaoHuZText(const std::string& strKey) { return tableview::TableText(strKey); }

std::string SeatNickName(const tagRoomLeaveData& player) {
    return AlignedUtf8<kNameUnits>(player, offsetof(tagRoomLeaveData, szNickName), kNameBytes + 1);
}

std::string SeatFaceUrl(const tagRoomLeaveData& player) {
    // Three UTF-8 bytes at most per unit.
    return AlignedUtf8<kFaceUnits>(player, offsetof(tagRoomLeaveData, szFaceUrl), static_cast<int>(kFaceUnits * 3 + 1));
}

}  // namespace NS_PaoHuZ
