#include "backend/game/TableHandler.h"

#include "backend/game/paohuzi/PaoHuZiTableHandler.h"
#include "backend/game/penghuzi/PengHuZiTableHandler.h"
#include "backend/logon/LogonSettings.h"

namespace backend {

void CDefaultTableHandler::OnGameOption(WORD wChairID, bool) {
    if (m_pFrame == nullptr) return;
    m_pFrame->SendGameStatus(wChairID);
    m_pFrame->SendGameScene(wChairID, {});
}

TableHandlerFactory TableHandlerFactoryOfKind(WORD wKindID) {
    // The rules of PaoHuZi and PengHuZi plug in here, each for its kind; another kind's tables seat
    // their players and answer the scene request with nothing of a game of their own.
    switch (wKindID) {
        case KIND_PAOHUZI: return paohuzi::CreatePaoHuZiTableHandler;
        case KIND_PENGHUZI: return penghuzi::CreatePengHuZiTableHandler;
        default:
            return [](const tagRoomInfo&) -> std::unique_ptr<ITableHandler> {
                return std::make_unique<CDefaultTableHandler>();
            };
    }
}

}  // namespace backend
