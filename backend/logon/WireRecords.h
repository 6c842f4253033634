// The commands and records the log-on server speaks, written and read field by field in
// little-endian order (no record is ever cast from a buffer).
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/KernelTypes.h"

namespace backend {

using Bytes = std::vector<BYTE>;

// Commands.
inline constexpr WORD MDM_MB_LOGON = 100;
inline constexpr WORD SUB_MB_LOGON_ACCOUNTS = 2;
inline constexpr WORD SUB_MB_REGISTER_ACCOUNTS = 3;
inline constexpr WORD SUB_MB_LOGON_USERID = 4;
inline constexpr WORD SUB_MB_LOGON_SUCCESS = 100;
inline constexpr WORD SUB_MB_LOGON_FAILURE = 101;
inline constexpr WORD SUB_MB_PLAZA_SUCCESS = 102;
inline constexpr WORD SUB_MB_PLAZA_FAILURE = 104;

inline constexpr WORD MDM_MB_SERVER_LIST = 2;
inline constexpr WORD SUB_MB_LIST_KIND = 101;
inline constexpr WORD SUB_MB_LIST_SERVER = 104;
inline constexpr WORD SUB_MB_LIST_FINISH = 200;
inline constexpr WORD SUB_MB_KIND_ONLINE = 300;
inline constexpr WORD SUB_MB_SERVER_ONLINE = 301;
inline constexpr WORD SUB_MB_GET_KIND_ONLINE = 2;  // online counts of a kind's servers
inline constexpr WORD SUB_MB_GET_ONLINE = 3;       // online counts of the servers named

inline constexpr WORD MDM_MB_TASK = 101;
inline constexpr WORD SUB_MB_TASK_LIST_FINISH = 102;
inline constexpr WORD SUB_MB_TASK_PROGRESS = 104;

inline constexpr WORD MDM_MB_ROOM = 105;
inline constexpr WORD SUB_MB_ROOM_CARD = 101;
inline constexpr WORD SUB_MB_BUILD_ROOM = 103;
inline constexpr WORD SUB_MB_JOIN_ROOM = 104;
inline constexpr WORD SUB_MB_QUERY_MY_ROOM = 105;
inline constexpr WORD SUB_MB_TOTAL_RECORD = 108;
inline constexpr WORD SUB_MB_ROOM_FAILURE = 110;

inline constexpr WORD MDM_CM_SYSTEM = 6;
inline constexpr WORD SUB_CM_SYSTEM_MESSAGE = 100;

// Record sizes.
inline constexpr std::size_t LOGON_SUCCESS_FIXED = 159;
inline constexpr std::size_t GAME_KIND_RECORD = 146;
inline constexpr std::size_t GAME_SERVER_RECORD = 171;
inline constexpr std::size_t PLAZA_LOGON_REQUEST = 134;
inline constexpr std::size_t ROOM_CARD_REQUEST = 4;
inline constexpr std::size_t BUILD_ROOM_REQUEST = 18;
inline constexpr std::size_t JOIN_ROOM_REQUEST = 8;
inline constexpr std::size_t QUERY_MY_ROOM_REQUEST = 5;
inline constexpr std::size_t TOTAL_RECORD_REQUEST = 12;
inline constexpr std::size_t TASK_PROGRESS_REQUEST = 6;
inline constexpr std::size_t ROOM_FAILURE_RECORD = 260;
inline constexpr std::size_t ROOM_TOTAL_RECORD = 640;

// Describe blocks of the log-on success reply.
inline constexpr WORD DTP_GP_CUSTOM_FACE = 28;
inline constexpr WORD DTP_GP_ROOM_CARD = 24;
inline constexpr WORD DTP_GP_PASSWORD = 25;  // the digest the client keeps as its password

// Bit of the system message flags that the client requires.
inline constexpr WORD SMT_CHAT = 0x0002;

// Appends fields to a growing buffer.
class CWireWriter {
public:
    void Byte(BYTE v) { m_data.push_back(v); }
    void Word(WORD v);
    void Dword(DWORD v);
    void Long(LONG v) { Dword(static_cast<DWORD>(v)); }
    void Score(SCORE v);
    // A fixed TCHAR[nUnits] array: the text cut to nUnits - 1 units, zero-filled to the end.
    void Text(std::u16string_view text, std::size_t nUnits);
    // A fixed char[nBytes] array: the text cut to nBytes - 1 bytes, zero-filled to the end.
    void Text8(std::string_view text, std::size_t nBytes);
    void Zero(std::size_t n) { m_data.insert(m_data.end(), n, 0); }
    void Append(std::span<const BYTE> bytes) { m_data.insert(m_data.end(), bytes.begin(), bytes.end()); }

    std::size_t Size() const { return m_data.size(); }
    Bytes& Data() { return m_data; }
    Bytes Take() { return std::move(m_data); }

private:
    Bytes m_data;
};

// Reads fields from a received record; a read past the end fails the reader and yields zeros.
class CWireReader {
public:
    explicit CWireReader(std::span<const BYTE> data) : m_data(data) {}

    BYTE Byte();
    WORD Word();
    DWORD Dword();
    LONG Long() { return static_cast<LONG>(Dword()); }
    // A fixed TCHAR[nUnits] array, up to its first zero unit.
    std::u16string Text(std::size_t nUnits);
    // A fixed char[nBytes] array, up to its first zero byte.
    std::string Text8(std::size_t nBytes);

    bool Ok() const { return m_bOk; }
    std::size_t Left() const { return m_bOk ? m_data.size() - m_pos : 0; }

private:
    const BYTE* Take(std::size_t n);

    std::span<const BYTE> m_data;
    std::size_t m_pos = 0;
    bool m_bOk = true;
};

// How many units of the text, its terminator counted, a record has room for in nBytes: the whole text
// and its terminator when they fit, else what fits, and never less than the terminator alone.
std::size_t TerminatedTextUnits(std::u16string_view text, std::size_t nBytes);

// u32 result, then the 16-bit text with its terminator, cut so that the whole record stays within
// nMaxBytes (the client reads the text of a failure reply only up to 260 bytes).
Bytes MakeResultText(DWORD dwResult, std::u16string_view text, std::size_t nMaxBytes = 260);

// The 260-byte room request failure: LONG code, TCHAR[128] text.
Bytes MakeRoomFailure(LONG lCode, std::u16string_view text);

// System message (6, 100) to a target (0 = everybody): u32 target, u16 flags, u16 unit count, then
// the units with the terminator counted in.
Bytes MakeSystemMessage(DWORD dwTarget, std::u16string_view text);

// 16-bit text from a zero-terminated source, at most nMaxUnits units.
std::u16string BoundedText(const TCHAR* pszText, std::size_t nMaxUnits);

}  // namespace backend
