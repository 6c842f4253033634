// The replay of one hand of a word-card room, as the servers keep it, the plaza hands it out and a
// person keeps it as a file: who sat where, and every record the table sent in the hand (to one
// chair or to all, with its time since the deal), each with the hands of every chair after it when
// they changed. A client plays it by feeding the records of one chair to its table view; the hands
// show every chair's cards face up. Both ends of the wire read and write it here; the layout is
// written down in backend/README.md ("Replays").
//
// Layout (little-endian), version 1:
//   "TWRP", u16 version, u16 kind id, u16 chairs (1..4), u32 room number, u16 hand number,
//   u16 hands of the room, u32 rule, u8 time text length + bytes ("YYYY-MM-DD HH:MM:SS"),
//   per chair: u32 user id, u32 game id, u8 gender, u8 name units + UTF-16 units,
//   u32 record count, per record: u32 ms since the deal, u16 chair (0xFFFF every chair),
//   u8 kind (1 scene, 2 game message), u16 code (scene: game status; game message: sub-command),
//   u16 size + bytes, u8 hands (0 unchanged, 1 one 20-byte count table per chair follows),
//   and last the CRC-32 of every byte before it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "kernel/KernelTypes.h"
#include "zipai/ZiPaiCard.h"

namespace zipai {

inline constexpr char REPLAY_MAGIC[4] = {'T', 'W', 'R', 'P'};
inline constexpr WORD REPLAY_VERSION = 1;
// A hand's replay is never larger: a room of 18 hands stays well under a megabyte, and a reader
// refuses what is larger before it looks inside.
inline constexpr std::size_t REPLAY_MAX_BYTES = 256 * 1024;
inline constexpr WORD REPLAY_MAX_CHAIRS = 4;
inline constexpr std::size_t REPLAY_MAX_RECORDS = 4096;
inline constexpr std::size_t REPLAY_NAME_UNITS = 32;
inline constexpr std::size_t REPLAY_TIME_BYTES = 19;

enum class ReplayRecordKind : BYTE { Scene = 1, Game = 2 };

using tagReplayHand = std::array<BYTE, CARD_INDEX_COUNT>;  // a chair's hand as a count table

struct tagReplaySeat {
    DWORD dwUserID = 0;
    DWORD dwGameID = 0;
    BYTE cbGender = 0;
    std::u16string strNickName;  // at most REPLAY_NAME_UNITS units
    bool operator==(const tagReplaySeat&) const = default;
};

struct tagReplayRecord {
    DWORD dwTimeMs = 0;             // since the deal
    WORD wChairID = INVALID_CHAIR;  // the chair it went to; INVALID_CHAIR: every chair
    ReplayRecordKind kind = ReplayRecordKind::Game;
    WORD wCode = 0;  // scene: the game status; game message: the sub-command
    std::vector<BYTE> data;
    std::vector<tagReplayHand> hands;  // empty: as after the record before; else one per chair
    bool operator==(const tagReplayRecord&) const = default;
};

struct tagHandReplay {
    WORD wKindID = 0;
    DWORD dwRoomNumber = 0;
    WORD wHandNumber = 0;  // from 1
    WORD wHandCount = 0;   // hands the room was to play
    DWORD dwRule = 0;
    std::string strTime;               // when the hand was dealt, "YYYY-MM-DD HH:MM:SS"
    std::vector<tagReplaySeat> seats;  // one per chair
    std::vector<tagReplayRecord> records;
    bool operator==(const tagHandReplay&) const = default;

    // Whether the record reaches a chair (sent to it or to every chair).
    static bool Reaches(const tagReplayRecord& record, WORD wChairID) {
        return record.wChairID == INVALID_CHAIR || record.wChairID == wChairID;
    }
};

// The replay as bytes; texts and lists beyond their bounds are cut to them.
std::vector<BYTE> WriteReplay(const tagHandReplay& replay);
// Reads a replay; false, with a sentence for a person in *pError, for anything that is not a
// whole, undamaged replay of a version this build reads.
bool ReadReplay(std::span<const BYTE> bytes, tagHandReplay& replay, std::string* pError);

}  // namespace zipai
