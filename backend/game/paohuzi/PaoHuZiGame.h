// PaoHuZi as the servers' word-card core knows it: three chairs, 21 cards to the banker and 20 to the
// others, seven weaves a chair, fifteen discards shown, its card logic, its records, and how its mixed
// chi rows list their cards. The hand, the table handler and the bot of kind 316 stand on the core
// with this description (PaoHuZiHand.h, PaoHuZiTableHandler.h, PaoHuZiBot.h).
#pragma once

#include "backend/game/wordcard/WordCardChi.h"
#include "zipai/paohuzi/CMD_PaoHuZ.h"

namespace backend::paohuzi {

struct PaoHuZiGame {
    static constexpr const char* NAME = "paohuzi";  // in the log lines
    static constexpr WORD GAME_PLAYER = NS_PaoHuZ::GAME_PLAYER;
    static constexpr BYTE MAX_COUNT = NS_PaoHuZ::MAX_COUNT;
    static constexpr BYTE MAX_WEAVE = NS_PaoHuZ::MAX_WEAVE;
    static constexpr BYTE MAX_DISCARD = NS_PaoHuZ::MAX_DISCARD;
    static constexpr BYTE MAX_CHI_INFO = NS_PaoHuZ::MAX_CHI_INFO;
    static constexpr wordcard::MixedRowOrder CHI_ROW_ORDER = wordcard::MixedRowOrder::SmallFirst;
    static constexpr const char* CHI_BEYOND_WEAVES = "chi rows beyond seven weaves";

    using CardLogic = NS_PaoHuZ::CGameLogic;
    using tagWeaveItem = NS_PaoHuZ::tagWeaveItem;
    using tagChiCardInfo = NS_PaoHuZ::tagChiCardInfo;

    using CMD_S_StatusFree = NS_PaoHuZ::CMD_S_StatusFree;
    using CMD_S_StatusPlay = NS_PaoHuZ::CMD_S_StatusPlay;
    using CMD_S_GameStart = NS_PaoHuZ::CMD_S_GameStart;
    using CMD_S_UserChiCard = NS_PaoHuZ::CMD_S_UserChiCard;
    using CMD_S_OperateNotify = NS_PaoHuZ::CMD_S_OperateNotify;
    using CMD_S_OutCardNotify = NS_PaoHuZ::CMD_S_OutCardNotify;
    using CMD_S_OutCard = NS_PaoHuZ::CMD_S_OutCard;
    using CMD_S_SendCard = NS_PaoHuZ::CMD_S_SendCard;
    using CMD_S_GameEnd = NS_PaoHuZ::CMD_S_GameEnd;
    using CMD_S_DissolveResult = NS_PaoHuZ::CMD_S_DissolveResult;
    using CMD_S_TotalScore = NS_PaoHuZ::CMD_S_TotalScore;
    using CMD_UserChat = NS_PaoHuZ::CMD_UserChat;
    using CMD_C_OutCard = NS_PaoHuZ::CMD_C_OutCard;
    using CMD_C_OperateCard = NS_PaoHuZ::CMD_C_OperateCard;
    using CMD_C_RoomDissolve = NS_PaoHuZ::CMD_C_RoomDissolve;
};

}  // namespace backend::paohuzi
