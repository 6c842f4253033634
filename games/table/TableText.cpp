#include "games/table/TableText.h"

#include <vector>

#include "engine/services/Dictionary.h"
#include "lobby/GameLobby.h"
#include "lobby/LobbyText.h"

namespace NS_ZiPaiTable {

std::string TableText(const std::string& strKey) {
    if (CGameLobby* pLobby = CGameLobby::m_pGameLobby.load()) return pLobby->readLanguageString(strKey);
    static const engine::Dictionary table = [] {
        engine::Dictionary dictionary;
        dictionary.load("string.xml");
        return dictionary;
    }();
    return table.get(strKey);
}

std::string RecordText(const void* pRecord, std::size_t nOffset, int nUnits, int nBytes) {
    std::vector<TCHAR> units(static_cast<std::size_t>(nUnits));
    std::memcpy(units.data(), static_cast<const unsigned char*>(pRecord) + nOffset,
                units.size() * sizeof(TCHAR));
    return lobbytext::Utf8(units.data(), nUnits, nBytes + 1);
}

std::string FormatText(const std::string& strFormat, const std::string& strValue) {
    std::string strOut = strFormat;
    const std::size_t at = strOut.find("%s");
    if (at != std::string::npos) strOut.replace(at, 2, strValue);
    return strOut;
}

}  // namespace NS_ZiPaiTable
