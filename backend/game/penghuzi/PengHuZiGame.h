// PengHuZi as the servers' word-card core knows it: four chairs, 15 cards to the banker and 14 to the
// others, five weaves a chair, sixteen discards shown, its card logic, its records, and how its mixed
// chi rows list their cards. The hand, the table handler and the bot of kind 324 stand on the core
// with this description (PengHuZiHand.h, PengHuZiTableHandler.h, PengHuZiBot.h).
#pragma once

#include "backend/game/wordcard/WordCardChi.h"
#include "zipai/penghuzi/CMD_PengHuZi.h"

namespace backend::penghuzi {

struct PengHuZiGame {
    static constexpr const char* NAME = "penghuzi";  // in the log lines
    static constexpr WORD GAME_PLAYER = NS_PengHuZi::GAME_PLAYER;
    static constexpr BYTE MAX_COUNT = NS_PengHuZi::MAX_COUNT;
    static constexpr BYTE MAX_WEAVE = NS_PengHuZi::MAX_WEAVE;
    static constexpr BYTE MAX_DISCARD = NS_PengHuZi::MAX_DISCARD;
    static constexpr BYTE MAX_CHI_INFO = NS_PengHuZi::MAX_CHI_INFO;
    static constexpr wordcard::MixedRowOrder CHI_ROW_ORDER = wordcard::MixedRowOrder::CardFirst;
    static constexpr const char* CHI_BEYOND_WEAVES = "chi rows beyond five weaves";
    static_assert(NS_PengHuZi::DEAL_COUNT == MAX_COUNT - 1);

    using CardLogic = NS_PengHuZi::PengHuZiLogic;
    using tagWeaveItem = NS_PengHuZi::tagWeaveItem;
    using tagChiCardInfo = NS_PengHuZi::tagChiCardInfo;

    using CMD_S_StatusFree = NS_PengHuZi::CMD_S_StatusFree;
    using CMD_S_StatusPlay = NS_PengHuZi::CMD_S_StatusPlay;
    using CMD_S_GameStart = NS_PengHuZi::CMD_S_GameStart;
    using CMD_S_UserChiCard = NS_PengHuZi::CMD_S_UserChiCard;
    using CMD_S_OperateNotify = NS_PengHuZi::CMD_S_OperateNotify;
    using CMD_S_OutCardNotify = NS_PengHuZi::CMD_S_OutCardNotify;
    using CMD_S_OutCard = NS_PengHuZi::CMD_S_OutCard;
    using CMD_S_SendCard = NS_PengHuZi::CMD_S_SendCard;
    using CMD_S_GameEnd = NS_PengHuZi::CMD_S_GameEnd;
    using CMD_S_DissolveResult = NS_PengHuZi::CMD_S_DissolveResult;
    using CMD_S_TotalScore = NS_PengHuZi::CMD_S_TotalScore;
    using CMD_UserChat = NS_PengHuZi::CMD_UserChat;
    using CMD_C_OutCard = NS_PengHuZi::CMD_C_OutCard;
    using CMD_C_OperateCard = NS_PengHuZi::CMD_C_OperateCard;
    using CMD_C_RoomDissolve = NS_PengHuZi::CMD_C_RoomDissolve;
};

}  // namespace backend::penghuzi
