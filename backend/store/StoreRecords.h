// The records the reference servers keep: accounts (never their credential), the result of a
// finished room, a game server as the log-on server lists it, and what the operators changed; with
// the bound of every field a store keeps, so that no request can make a stored record larger than
// what a reply can carry.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kernel/KernelTypes.h"

namespace backend {

// Bounds of the stored fields (characters or bytes, without a terminator). Names and nicknames fit
// the TCHAR[32] fields of the replies; the WeChat identifier is what the client converts it into;
// the head image address fits block 28 (at most 256 units with the terminator).
inline constexpr std::size_t STORE_NAME_UNITS = 31;
inline constexpr std::size_t STORE_WECHAT_UNITS = 255;
inline constexpr std::size_t STORE_HEAD_URL_BYTES = 255;
inline constexpr std::size_t STORE_TIME_TEXT_BYTES = 19;
inline constexpr std::size_t STORE_HOST_BYTES = 63;
inline constexpr std::size_t STORE_HISTORY_PLAYERS = 4;
inline constexpr std::size_t STORE_OPERATOR_UNITS = 64;
inline constexpr std::size_t STORE_AUDIT_DETAIL_UNITS = 512;

// What the servers know about a user (never the credential).
struct tagAccountInfo {
    DWORD dwUserID = 0;
    DWORD dwGameID = 0;
    std::u16string strAccounts;
    std::u16string strNickName;
    std::u16string strWeChatID;  // empty for an account registered by name
    std::string strHeadImageUrl;
    BYTE cbGender = 0;
    WORD wFaceID = 0;
    SCORE lScore = 0;
    DWORD dwRoomCards = 0;
    bool bBarred = false;  // an operator barred it: every log-on of it is refused
};

// A new account as a registration asks for it.
struct tagNewAccount {
    std::u16string strAccounts;  // empty: the store names the account after its game id
    std::u16string strNickName;
    std::u16string strWeChatID;
    std::string strHeadImageUrl;
    BYTE cbGender = 0;
    WORD wFaceID = 0;
};

// A salted, stretched hash of an account's password digest.
struct tagCredential {
    static constexpr std::size_t kSaltSize = 16;
    static constexpr std::size_t kHashSize = 32;
    std::array<BYTE, kSaltSize> salt{};
    std::array<BYTE, kHashSize> hash{};
};

// The result of one finished room, as the history lists it.
struct tagHistoryEntry {
    DWORD dwRoomNumber = 0;
    WORD wKindID = 0;
    DWORD dwGameCount = 0;
    std::array<DWORD, STORE_HISTORY_PLAYERS> dwUserID{};
    std::array<std::u16string, STORE_HISTORY_PLAYERS> strNickName;
    std::array<LONG, STORE_HISTORY_PLAYERS> lScore{};
    std::string strTime;  // "YYYY-MM-DD HH:MM:SS"
};

// One game server as the log-on server lists it.
struct tagGameServerSetting {
    WORD wKindID = 0;
    WORD wServerID = 0;  // never 0: the client treats server id 0 as unusable
    WORD wSortID = 0;
    std::string strHost;  // what the client connects to (at most 63 bytes)
    WORD wPort = 0;
    std::u16string strKindName;
    std::u16string strServerName;
    std::uint64_t qwHeartbeatMs = 0;  // its last heartbeat, as the store lists it
};

// A private room: its rules as the build request gave them, and who belongs to it.
struct tagRoomRules {
    WORD wKindID = 0;
    DWORD dwGameCount = 0;  // hands to play: 9 or 18
    DWORD dwReserved = 0;   // the build request's field after the game count, kept as sent
    DWORD dwRule = 0;       // 0 or 1
    bool operator==(const tagRoomRules&) const = default;
};

// How a room stands after the hands concluded so far, kept after every hand so that a room whose
// server dies keeps its result: the players of each chair, with their names and scores.
struct tagRoomProgress {
    DWORD dwPlayedCount = 0;
    std::array<DWORD, STORE_HISTORY_PLAYERS> dwUserID{};
    std::array<std::u16string, STORE_HISTORY_PLAYERS> strNickName;
    std::array<LONG, STORE_HISTORY_PLAYERS> lScore{};
    bool operator==(const tagRoomProgress&) const = default;
};

struct tagRoomInfo {
    DWORD dwRoomNumber = 0;
    WORD wServerID = 0;
    tagRoomRules Rules;
    WORD wMaxPlayers = 0;
    DWORD dwOwnerID = 0;
    DWORD dwCardCost = 0;        // what the owner paid
    std::vector<DWORD> Members;  // user ids in order of joining; the owner first; bots included
    bool bFinished = false;
    std::uint64_t qwOpenedMs = 0;     // steady clock, milliseconds (one clock for every process)
    std::uint64_t qwFinishedSeq = 0;  // order of finishing among the rooms kept, 0 while live
    tagRoomProgress Progress;
    bool operator==(const tagRoomInfo&) const = default;
};

// One change an operator made (tarnwick-admin), as the audit keeps it: when, who, what it was
// done to and what changed. The servers follow the audit to act on what concerns them at once.
struct tagAuditEntry {
    std::uint64_t qwAuditID = 0;  // given by the store, in the order of the changes
    std::uint64_t qwTimeMs = 0;   // wall clock, milliseconds since 1970
    std::u16string strOperator;   // at most STORE_OPERATOR_UNITS
    std::string strAction;        // one of the AUDIT_ names below
    DWORD dwUserID = 0;           // the account it concerns, 0 for none
    DWORD dwRoomNumber = 0;       // the room it concerns, 0 for none
    std::u16string strDetail;     // what changed, in words (at most STORE_AUDIT_DETAIL_UNITS)
    bool operator==(const tagAuditEntry&) const = default;
};

inline constexpr const char* AUDIT_CARDS_GRANT = "cards grant";
inline constexpr const char* AUDIT_CARDS_TAKE = "cards take";
inline constexpr const char* AUDIT_BAR = "bar";
inline constexpr const char* AUDIT_UNBAR = "unbar";
inline constexpr const char* AUDIT_ROOM_END = "room end";

// A server that follows the audit, and how far it has read.
struct tagAuditReader {
    std::u16string strReader;  // "logon 127.0.0.1:8200", say
    std::uint64_t qwAuditID = 0;
    std::uint64_t qwSeenMs = 0;  // wall clock of its last read
};

// What goes with a change of rooms, in the change's own transaction: the cards the owner of an
// opening room pays (all of them, or nothing of the change is written), cards given back, the
// results of rooms that ended after playing, and the audit of an operator's change.
struct tagRoomEffects {
    DWORD dwPayerID = 0;
    DWORD dwPayment = 0;
    std::vector<std::pair<DWORD, DWORD>> Refunds;  // user id, cards
    std::vector<tagHistoryEntry> Results;
    std::vector<tagAuditEntry> Audit;
};

// Bots are members of rooms but have no account: their user ids lie above every account's.
inline constexpr DWORD BOT_USER_ID_FIRST = 0xB0000000;
constexpr bool IsBotUserID(DWORD dwUserID) {
    return dwUserID >= BOT_USER_ID_FIRST;
}

// Text as a store keeps it: at most nUnits units, a character never cut in two, and a surrogate
// without its partner (which no font shows and no database text column takes) replaced by U+FFFD,
// so that every store answers with the same text.
inline std::u16string FitUnits(std::u16string_view text, std::size_t nUnits) {
    auto isHigh = [](char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; };
    auto isLow = [](char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; };
    std::u16string fitted;
    fitted.reserve(std::min(text.size(), nUnits));
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool bPair = isHigh(text[i]) && i + 1 < text.size() && isLow(text[i + 1]);
        if (fitted.size() + (bPair ? 2 : 1) > nUnits) break;
        if (bPair) {
            fitted.append(text.substr(i, 2));
            ++i;
        } else {
            fitted.push_back(isHigh(text[i]) || isLow(text[i]) ? u'\uFFFD' : text[i]);
        }
    }
    return fitted;
}

// A new account with every field inside its bound: names are cut; a head image address that does
// not fit is dropped, since a cut address names nothing.
inline tagNewAccount FitToStore(tagNewAccount account) {
    account.strAccounts = FitUnits(account.strAccounts, STORE_NAME_UNITS);
    account.strNickName = FitUnits(account.strNickName, STORE_NAME_UNITS);
    account.strWeChatID = FitUnits(account.strWeChatID, STORE_WECHAT_UNITS);
    if (account.strHeadImageUrl.size() > STORE_HEAD_URL_BYTES) account.strHeadImageUrl.clear();
    return account;
}

}  // namespace backend
