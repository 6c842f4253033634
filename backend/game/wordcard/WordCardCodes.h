// The codes that PaoHuZi and PengHuZi share on the wire, as the servers' word-card core names them:
// the deck and count table, weave and chi kinds, operation codes, the game messages of both
// directions, the dissolve actions and vote state, the scene status and the banker rule. They are the
// games' own records' codes: taken from PaoHuZi's, each checked to be PengHuZi's too, so that the core
// speaks for both games.
#pragma once

#include <cstdint>

#include "kernel/KernelTypes.h"
#include "zipai/paohuzi/CMD_PaoHuZ.h"
#include "zipai/penghuzi/CMD_PengHuZi.h"

namespace backend::wordcard {

#define WORDCARD_CODE(name) \
    using NS_PaoHuZ::name;  \
    static_assert(NS_PengHuZi::name == name, #name " is the same in both games")

// Cards in the deck, entries of a count table.
WORDCARD_CODE(FULL_COUNT);
WORDCARD_CODE(MAX_INDEX);

// Weave kinds; the operation codes reuse the same bits.
WORDCARD_CODE(WEAVE_TI);
WORDCARD_CODE(WEAVE_PAO);
WORDCARD_CODE(WEAVE_WEI);
WORDCARD_CODE(WEAVE_CHI);
WORDCARD_CODE(WEAVE_CHI2);
WORDCARD_CODE(WEAVE_PENG);
using NS_PengHuZi::WEAVE_JIANG;  // the pair of a winning hand, which PengHuZi's round end shows
// Four or three of a kind on the table: what PengHuZi counts as its "da".
inline constexpr BYTE WEAVE_SETS = WEAVE_TI | WEAVE_PAO | WEAVE_WEI | WEAVE_PENG;

// Chi kinds: the rows a chi lays on a card.
WORDCARD_CODE(CHI_TWO_SMALL);  // two small and one big of the number
WORDCARD_CODE(CHI_TWO_BIG);    // one small and two big
WORDCARD_CODE(CHI_2_7_10);
WORDCARD_CODE(CHI_LEFT);  // a run, the card lowest
WORDCARD_CODE(CHI_CENTER);
WORDCARD_CODE(CHI_RIGHT);

// Operation mask bits (OPERATE_NOTIFY) and codes (C_OPERATE_CARD).
WORDCARD_CODE(ACK_NULL);  // pass
WORDCARD_CODE(ACK_CHI);
WORDCARD_CODE(ACK_CHI_EX);
WORDCARD_CODE(ACK_PENG);
WORDCARD_CODE(ACK_CHIHU);

// Game messages, server to client.
WORDCARD_CODE(GAME_START);
WORDCARD_CODE(USER_TI_CARD);
WORDCARD_CODE(USER_PAO_CARD);
WORDCARD_CODE(USER_WEI_CARD);
WORDCARD_CODE(USER_PENG_CARD);
WORDCARD_CODE(USER_CHI_CARD);
WORDCARD_CODE(OPERATE_NOTIFY);
WORDCARD_CODE(OUT_CARD_NOTIFY);
WORDCARD_CODE(OUT_CARD);
WORDCARD_CODE(SEND_CARD);
WORDCARD_CODE(GAME_END);
WORDCARD_CODE(DISSOLVE_RESULT);
WORDCARD_CODE(TOTAL_SCORE);
WORDCARD_CODE(USER_CHAT);

// Game messages, client to server.
WORDCARD_CODE(C_OUT_CARD);
WORDCARD_CODE(C_OPERATE_CARD);
WORDCARD_CODE(C_CONTINUE_CARD);
WORDCARD_CODE(C_ROOM_DISSOLVE);
WORDCARD_CODE(C_USER_CHAT);

// Dissolve actions and the vote state of a chair asked.
WORDCARD_CODE(DISSOLVE_APPLY);
WORDCARD_CODE(DISSOLVE_AGREE);
WORDCARD_CODE(DISSOLVE_REFUSE);
WORDCARD_CODE(VOTE_WAIT);

// The scene status of a table between hands; bit 0 of the room rule word (the banker stays while he
// wins: LianZhuang).
WORDCARD_CODE(GS_FREE);
WORDCARD_CODE(RULE_LIAN_ZHUANG);

#undef WORDCARD_CODE

}  // namespace backend::wordcard
