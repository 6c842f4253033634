#include "games/paohuzi/PaoHuZText.h"

#include "engine/services/Dictionary.h"
#include "lobby/GameLobby.h"

namespace NS_PaoHuZ {

std::string PaoHuZText(const std::string& strKey) {
    if (CGameLobby* pLobby = CGameLobby::m_pGameLobby.load()) return pLobby->readLanguageString(strKey);
    static const engine::Dictionary table = [] {
        engine::Dictionary dictionary;
        dictionary.load("string.xml");
        return dictionary;
    }();
    return table.get(strKey);
}

}  // namespace NS_PaoHuZ
