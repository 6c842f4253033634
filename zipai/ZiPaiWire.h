// The record codes and values both word-card games speak alike on the wire: scene statuses, the game
// messages each way, the operation bits, the dissolve vote and the room's rule bit. Each game's
// protocol header and the client's shared table take them from here, so that one number is written once.
#pragma once

#include <cstdint>

#include "kernel/KernelTypes.h"

namespace zipai::wire {

// Scene status.
inline constexpr BYTE GS_FREE = 0;
inline constexpr BYTE GS_PLAYING = 100;

// Game messages, server to client (game main command 200).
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
inline constexpr WORD USER_INFO = 114;
inline constexpr WORD VOICE_DATA = 115;  // never sent by the server: the client engines' code for voice (frame sub-command 12)

// Game messages, client to server.
inline constexpr WORD C_OUT_CARD = 1;
inline constexpr WORD C_OPERATE_CARD = 2;
inline constexpr WORD C_CONTINUE_CARD = 3;
inline constexpr WORD C_ROOM_DISSOLVE = 4;
inline constexpr WORD C_USER_CHAT = 5;  // the quick-chat record, relayed as USER_CHAT

// Operation mask bits (OPERATE_NOTIFY) and operation codes (C_OPERATE_CARD).
inline constexpr BYTE ACK_NULL = 0x00;  // pass
inline constexpr BYTE ACK_CHI = 0x08;
inline constexpr BYTE ACK_CHI_EX = 0x10;
inline constexpr BYTE ACK_PENG = 0x20;
inline constexpr BYTE ACK_CHIHU = 0x40;

// Dissolve actions (CMD_C_RoomDissolve) and vote states per chair.
inline constexpr BYTE DISSOLVE_APPLY = 3;
inline constexpr BYTE DISSOLVE_AGREE = 4;
inline constexpr BYTE DISSOLVE_REFUSE = 5;
inline constexpr BYTE VOTE_NONE = 0;
inline constexpr BYTE VOTE_WAIT = 1;
inline constexpr BYTE VOTE_APPLIED = 2;
inline constexpr BYTE VOTE_AGREED = 3;
inline constexpr BYTE VOTE_REFUSED = 4;

// Bit 0 of the room rule word: 1 the banker stays while he wins (LianZhuang), 0 the winner becomes banker.
inline constexpr std::int32_t RULE_LIAN_ZHUANG = 0x01;

}  // namespace zipai::wire
