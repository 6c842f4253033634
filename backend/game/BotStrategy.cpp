#include "backend/game/BotStrategy.h"

#include "backend/game/TableHandler.h"
#include "backend/game/paohuzi/PaoHuZiBot.h"
#include "backend/game/penghuzi/PengHuZiBot.h"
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

BotStrategyFactory BotStrategyFactoryOfKind(WORD wKindID) {
    // Each game's strategy plugs in here, for its kind.
    switch (wKindID) {
        case KIND_PAOHUZI: return paohuzi::CreatePaoHuZiBot;
        case KIND_PENGHUZI: return penghuzi::CreatePengHuZiBot;
        default:
            return [](const tagRoomInfo&, WORD) -> std::unique_ptr<IBotStrategy> {
                return std::make_unique<CDefaultBotStrategy>();
            };
    }
}

}  // namespace backend
