// The codes that PaoHuZi and PengHuZi share on the wire, as the servers' word-card core names them:
// weave kinds, operation codes, the game messages of both directions, the dissolve actions and vote
// states, the scene status and the banker rule. Each game's records define them in their own
// namespace too; the checks at the end hold the three alike, so that the core speaks for both games.
#pragma once

#include <cstdint>

#include "kernel/KernelTypes.h"
#include "zipai/paohuzi/CMD_PaoHuZ.h"
#include "zipai/penghuzi/CMD_PengHuZi.h"

namespace backend::wordcard {

// Cards in the deck, entries of a count table.
inline constexpr BYTE FULL_COUNT = 80;
inline constexpr BYTE MAX_INDEX = 20;

// Weave kinds; the operation codes reuse the same bits.
inline constexpr BYTE WEAVE_TI = 0x01;
inline constexpr BYTE WEAVE_PAO = 0x02;
inline constexpr BYTE WEAVE_WEI = 0x04;
inline constexpr BYTE WEAVE_CHI = 0x08;
inline constexpr BYTE WEAVE_CHI2 = 0x10;
inline constexpr BYTE WEAVE_PENG = 0x20;
inline constexpr BYTE WEAVE_JIANG = 0x40;  // the pair of a winning hand (PengHuZi's round end shows it)
// Four or three of a kind on the table: what PengHuZi counts as its "da".
inline constexpr BYTE WEAVE_SETS = WEAVE_TI | WEAVE_PAO | WEAVE_WEI | WEAVE_PENG;

// Chi kinds: the rows a chi lays on a card.
inline constexpr BYTE CHI_TWO_SMALL = 0x01;  // two small and one big of the number
inline constexpr BYTE CHI_TWO_BIG = 0x02;    // one small and two big
inline constexpr BYTE CHI_2_7_10 = 0x04;
inline constexpr BYTE CHI_LEFT = 0x10;  // a run, the card lowest
inline constexpr BYTE CHI_CENTER = 0x20;
inline constexpr BYTE CHI_RIGHT = 0x40;

// Operation mask bits (OPERATE_NOTIFY) and codes (C_OPERATE_CARD).
inline constexpr BYTE ACK_NULL = 0x00;  // pass
inline constexpr BYTE ACK_CHI = 0x08;
inline constexpr BYTE ACK_CHI_EX = 0x10;
inline constexpr BYTE ACK_PENG = 0x20;
inline constexpr BYTE ACK_CHIHU = 0x40;

// Game messages, server to client.
inline constexpr WORD GAME_START = 100;
inline constexpr WORD USER_TI_CARD = 101;
inline constexpr WORD USER_PAO_CARD = 102;
inline constexpr WORD USER_WEI_CARD = 103;
inline constexpr WORD USER_PENG_CARD = 104;
inline constexpr WORD USER_CHI_CARD = 105;
inline constexpr WORD OPERATE_NOTIFY = 106;
inline constexpr WORD OUT_CARD_NOTIFY = 107;
inline constexpr WORD OUT_CARD = 108;
inline constexpr WORD SEND_CARD = 109;
inline constexpr WORD GAME_END = 110;
inline constexpr WORD DISSOLVE_RESULT = 111;
inline constexpr WORD TOTAL_SCORE = 112;
inline constexpr WORD USER_CHAT = 113;

// Game messages, client to server.
inline constexpr WORD C_OUT_CARD = 1;
inline constexpr WORD C_OPERATE_CARD = 2;
inline constexpr WORD C_CONTINUE_CARD = 3;
inline constexpr WORD C_ROOM_DISSOLVE = 4;
inline constexpr WORD C_USER_CHAT = 5;

// Dissolve actions and the vote state of a chair.
inline constexpr BYTE DISSOLVE_APPLY = 3;
inline constexpr BYTE DISSOLVE_AGREE = 4;
inline constexpr BYTE DISSOLVE_REFUSE = 5;
inline constexpr BYTE VOTE_WAIT = 1;

// The scene status of a table between hands.
inline constexpr BYTE GS_FREE = 0;

// Bit 0 of the room rule word: the banker stays while he wins (LianZhuang).
inline constexpr std::int32_t RULE_LIAN_ZHUANG = 0x01;

// Each game names these codes alike.
#define WORDCARD_SAME(name) static_assert(NS_PaoHuZ::name == name && NS_PengHuZi::name == name, #name)
WORDCARD_SAME(FULL_COUNT);
WORDCARD_SAME(MAX_INDEX);
WORDCARD_SAME(WEAVE_TI);
WORDCARD_SAME(WEAVE_PAO);
WORDCARD_SAME(WEAVE_WEI);
WORDCARD_SAME(WEAVE_CHI);
WORDCARD_SAME(WEAVE_CHI2);
WORDCARD_SAME(WEAVE_PENG);
WORDCARD_SAME(CHI_TWO_SMALL);
WORDCARD_SAME(CHI_TWO_BIG);
WORDCARD_SAME(CHI_2_7_10);
WORDCARD_SAME(CHI_LEFT);
WORDCARD_SAME(CHI_CENTER);
WORDCARD_SAME(CHI_RIGHT);
WORDCARD_SAME(ACK_NULL);
WORDCARD_SAME(ACK_CHI);
WORDCARD_SAME(ACK_CHI_EX);
WORDCARD_SAME(ACK_PENG);
WORDCARD_SAME(ACK_CHIHU);
WORDCARD_SAME(GAME_START);
WORDCARD_SAME(USER_TI_CARD);
WORDCARD_SAME(USER_PAO_CARD);
WORDCARD_SAME(USER_WEI_CARD);
WORDCARD_SAME(USER_PENG_CARD);
WORDCARD_SAME(USER_CHI_CARD);
WORDCARD_SAME(OPERATE_NOTIFY);
WORDCARD_SAME(OUT_CARD_NOTIFY);
WORDCARD_SAME(OUT_CARD);
WORDCARD_SAME(SEND_CARD);
WORDCARD_SAME(GAME_END);
WORDCARD_SAME(DISSOLVE_RESULT);
WORDCARD_SAME(TOTAL_SCORE);
WORDCARD_SAME(USER_CHAT);
WORDCARD_SAME(C_OUT_CARD);
WORDCARD_SAME(C_OPERATE_CARD);
WORDCARD_SAME(C_CONTINUE_CARD);
WORDCARD_SAME(C_ROOM_DISSOLVE);
WORDCARD_SAME(C_USER_CHAT);
WORDCARD_SAME(DISSOLVE_APPLY);
WORDCARD_SAME(DISSOLVE_AGREE);
WORDCARD_SAME(DISSOLVE_REFUSE);
WORDCARD_SAME(VOTE_WAIT);
WORDCARD_SAME(GS_FREE);
WORDCARD_SAME(RULE_LIAN_ZHUANG);
static_assert(NS_PengHuZi::WEAVE_JIANG == WEAVE_JIANG);
#undef WORDCARD_SAME

}  // namespace backend::wordcard
