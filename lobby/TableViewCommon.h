// Small helpers shared by the game tables' views (PaoHuZi and PengHuZi): reading a packed wire record
// after its size was checked, the numbers of the result panels' picture fonts, a bounded record of what
// a view did, and the language texts of a table screen. Header-only; no state beyond
// the fallback language table, which is read once on the main thread.
#pragma once

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/services/Dictionary.h"
#include "lobby/GameLobby.h"

namespace tableview {

// A packed record copied into an aligned value: a view never binds a reference into a packed buffer.
template <class T>
T ReadRecord(const unsigned char* pData) {
    T record;
    std::memcpy(&record, pData, sizeof(T));
    return record;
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

// The language text of a key: the lobby's table when the lobby runs, else "string.xml" read once
// through the engine's search paths (a table shown without the lobby, as in tests).
inline std::string TableText(const std::string& strKey) {
    if (CGameLobby* pLobby = CGameLobby::m_pGameLobby.load()) return pLobby->readLanguageString(strKey);
    static const engine::Dictionary table = [] {
        engine::Dictionary dictionary;
        dictionary.load("string.xml");
        return dictionary;
    }();
    return table.get(strKey);
}

}  // namespace tableview
