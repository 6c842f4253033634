// What the shared word-card table keeps of the games' records, in a form of its own: a weave, a
// seated player and a chi option; the record codes and values both games' protocols share; and the
// small helpers of every record reader (a packed record copied out after its size was checked, the
// numbers of the result panels' picture fonts, a bounded record of what a view did). Header-only.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "kernel/KernelTypes.h"
#include "zipai/ZiPaiWire.h"

namespace NS_ZiPaiTable {

// The codes and values both games speak alike.
using namespace zipai::wire;

// ---- what both games' protocols say alike

// Weave kinds; the operation codes reuse the same bits.
inline constexpr BYTE WEAVE_TI = 0x01;
inline constexpr BYTE WEAVE_PAO = 0x02;
inline constexpr BYTE WEAVE_WEI = 0x04;
inline constexpr BYTE WEAVE_CHI = 0x08;
inline constexpr BYTE WEAVE_CHI2 = 0x10;
inline constexpr BYTE WEAVE_PENG = 0x20;

inline constexpr int MAX_CHAIRS = 4;        // chairs of the larger table
inline constexpr int MAX_TABLE_WEAVES = 7;  // weaves a chair holds at most, in either game
inline constexpr int MAX_CHI_OPTIONS = 6;   // chi options on one card
inline constexpr int CHI_LEVELS = 3;        // the chi and up to two bi rows chosen in turn

// ---- the table's own forms

// A weave on the table or in a winning hand, as both games' records carry it.
struct tagTableWeave {
    BYTE cbKind = 0;
    BYTE cbCount = 0;   // cards in the weave
    BYTE cbCenter = 0;  // the card the weave was formed on
    BYTE cbCards[4] = {};
};

// A game's weave record and the table's form, both ways.
template <class Weave>
tagTableWeave TableWeaveOf(const Weave& weave) {
    tagTableWeave out;
    out.cbKind = weave.cbKind;
    out.cbCount = weave.cbCount;
    out.cbCenter = weave.cbCenter;
    std::memcpy(out.cbCards, weave.cbCards, sizeof(out.cbCards));
    return out;
}
template <class Weave>
Weave GameWeaveOf(const tagTableWeave& weave) {
    Weave out{};
    out.cbKind = weave.cbKind;
    out.cbCount = weave.cbCount;
    out.cbCenter = weave.cbCenter;
    std::memcpy(out.cbCards, weave.cbCards, sizeof(out.cbCards));
    return out;
}

// One chair as its seat record tells it; texts already UTF-8.
struct tagTableSeat {
    bool bOccupied = false;
    std::string strNickName;  // at most 96 bytes
    std::string strFaceUrl;
    BYTE cbReady = 0;  // only where the game's record carries it
    BYTE cbGender = 0;
    DWORD dwUserID = 0;
    DWORD dwGameID = 0;
    DWORD dwClientAddr = 0;
};

// One chi option on a card: its kind and the three cards of its first row (the rows of bi that may
// follow are chosen on the next levels).
struct tagChiOption {
    BYTE cbChiKind = 0;
    BYTE cbRow[3] = {};
};

// ---- reading records

// A packed record copied into an aligned value: a view never binds a reference into a packed buffer.
template <class T>
T ReadRecord(const unsigned char* pData) {
    T record;
    std::memcpy(&record, pData, sizeof(T));
    return record;
}

// An array field of a packed record, copied into an aligned array.
template <class T, std::size_t N, class Record>
void CopyField(const Record& record, std::size_t nOffset, T (&out)[N]) {
    std::memcpy(out, reinterpret_cast<const unsigned char*>(&record) + nOffset, sizeof(out));
}

// A number as the picture fonts of the result panels draw it: "/" stands for the minus sign and, with
// bPlusSign, "." for the plus sign of a positive value. Every value of a record's field has its
// magnitude written, the lowest of its range included (a negation in the field's own type overflows).
inline std::string AtlasNumber(long long llValue, bool bPlusSign) {
    const auto ullValue = static_cast<unsigned long long>(llValue);
    if (llValue < 0) return "/" + std::to_string(0ull - ullValue);
    return (bPlusSign && llValue > 0 ? "." : "") + std::to_string(ullValue);
}

// A record a view keeps of what it did (the effects it played, for tests and diagnostics) holds the
// latest kept entries at least: past twice as many, the oldest half goes, so that a long session
// does not grow it for ever.
inline constexpr std::size_t TABLE_RECORD_KEPT = 1024;
template <class T>
void AppendLatest(std::vector<T>& record, T entry) {
    if (record.size() >= 2 * TABLE_RECORD_KEPT)
        record.erase(record.begin(), record.begin() + TABLE_RECORD_KEPT);
    record.push_back(std::move(entry));
}

}  // namespace NS_ZiPaiTable
