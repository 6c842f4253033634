// Small helpers shared by the game tables' views (PaoHuZi and PengHuZi): reading a packed wire record
// after its size was checked, and the language texts of a table screen. Header-only; no state beyond
// the fallback language table, which is read once on the main thread.
#pragma once

#include <cstring>
#include <string>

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
