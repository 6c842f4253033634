// The replays of the hands of finished rooms, our own extension of the plaza conversation (main
// command 105, sub-commands from 150; no described peer sends or expects them). Both ends read
// these numbers and sizes here; backend/README.md ("Replays") writes the conversation down. A
// log-on server that does not answer the offer offers no replays, and the client shows none.
//   150 offer     client: u32 user id. Server: u16 replay file version, u16 share-code length.
//   151 hands     client: u32 user id, u32 room number, 20-byte time text of the history row.
//                 Server: u32 room number, 20-byte time text, u32 replay room id, u16 kind,
//                 u16 count, count x u16 hand numbers.
//   152 fetch     client: u32 user id, u32 replay room id, u16 hand number (the room's members only).
//   153 share     client: the same as fetch. Server: u32 replay room id, u16 hand, the code.
//   154 by code   client: u32 user id, the code (rate-limited like room joins).
//   155 data      server, answering fetch and by code: u32 whole size, u32 offset, the bytes of
//                 the replay file from the offset, in order, until offset + bytes = whole size.
// A request that is refused is answered with the room failure (105, 110) and its text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "kernel/KernelTypes.h"

namespace plaza_replay {

inline constexpr WORD MDM_REPLAY = 105;
inline constexpr WORD SUB_REPLAY_OFFER = 150;
inline constexpr WORD SUB_REPLAY_HANDS = 151;
inline constexpr WORD SUB_REPLAY_FETCH = 152;
inline constexpr WORD SUB_REPLAY_SHARE = 153;
inline constexpr WORD SUB_REPLAY_BY_CODE = 154;
inline constexpr WORD SUB_REPLAY_DATA = 155;

inline constexpr std::size_t REPLAY_TIME_BYTES = 20;
inline constexpr std::size_t REPLAY_CODE_LENGTH = 8;
// The letters of a share code: no 0, 1, I or O, which a person reads for one another.
inline constexpr std::string_view REPLAY_CODE_ALPHABET = "23456789ABCDEFGHJKLMNPQRSTUVWXYZ";

inline constexpr std::size_t OFFER_REQUEST = 4;
inline constexpr std::size_t OFFER_REPLY = 4;
inline constexpr std::size_t HANDS_REQUEST = 4 + 4 + REPLAY_TIME_BYTES;
inline constexpr std::size_t FETCH_REQUEST = 4 + 4 + 2;
inline constexpr std::size_t SHARE_REPLY = 4 + 2 + REPLAY_CODE_LENGTH;
inline constexpr std::size_t BY_CODE_REQUEST = 4 + REPLAY_CODE_LENGTH;
inline constexpr std::size_t DATA_HEAD = 8;
inline constexpr std::size_t DATA_CHUNK = 16000;  // replay bytes in one data packet

// What a person typed as a code, as codes are written: letters upper-case, spaces and dashes
// gone. Empty when it cannot be a code.
inline std::string NormalizeReplayCode(std::string_view typed) {
    std::string code;
    for (char c : typed) {
        if (c == ' ' || c == '-') continue;
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (REPLAY_CODE_ALPHABET.find(c) == std::string_view::npos) return {};
        code.push_back(c);
    }
    return code.size() == REPLAY_CODE_LENGTH ? code : std::string();
}

}  // namespace plaza_replay
