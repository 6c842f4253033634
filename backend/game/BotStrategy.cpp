#include "backend/game/BotStrategy.h"

#include "backend/game/TableHandler.h"
#include "backend/game/paohuzi/PaoHuZiStrongBot.h"
#include "backend/game/penghuzi/PengHuZiStrongBot.h"
#include "backend/logon/LogonSettings.h"
#include "server/GameServerRecords.h"

namespace backend {

void CDefaultBotStrategy::OnTableMessage(WORD wMainCmdID, WORD wSubCmdID, std::span<const BYTE> data,
                                         IBotSeat& seat) {
    if (wMainCmdID != GF_FRAME) return;
    if (wSubCmdID == SUB_GF_GAME_STATUS && !data.empty()) {
        m_cbGameStatus = data[0];
    } else if (wSubCmdID == SUB_GF_GAME_SCENE && m_cbGameStatus == GAME_STATUS_FREE) {
        seat.SendFrameMessage(SUB_GF_USER_READY, {});
    }
}

std::optional<BotLevel> ParseBotLevel(std::string_view name) {
    if (name == "easy") return BotLevel::Easy;
    if (name == "normal") return BotLevel::Normal;
    if (name == "strong") return BotLevel::Strong;
    return std::nullopt;
}

const char* BotLevelName(BotLevel level) {
    switch (level) {
        case BotLevel::Easy: return "easy";
        case BotLevel::Strong: return "strong";
        case BotLevel::Normal: break;
    }
    return "normal";
}

BotStrategyFactory BotStrategyFactoryOfKind(WORD wKindID, BotLevel level) {
    // Each game's strategies plug in here, for its kind.
    switch (wKindID) {
        case KIND_PAOHUZI:
            return level == BotLevel::Strong ? paohuzi::CreatePaoHuZiStrongBot
                   : level == BotLevel::Easy ? paohuzi::CreatePaoHuZiEasyBot
                                             : paohuzi::CreatePaoHuZiBot;
        case KIND_PENGHUZI:
            return level == BotLevel::Strong ? penghuzi::CreatePengHuZiStrongBot
                   : level == BotLevel::Easy ? penghuzi::CreatePengHuZiEasyBot
                                             : penghuzi::CreatePengHuZiBot;
        default:
            return [](const tagRoomInfo&, WORD) -> std::unique_ptr<IBotStrategy> {
                return std::make_unique<CDefaultBotStrategy>();
            };
    }
}

}  // namespace backend
