#include "backend/admin/AdminCommands.h"

#include <algorithm>
#include <ctime>
#include <limits>
#include <thread>
#include <vector>

#include "backend/logon/LogonSettings.h"
#include "backend/logon/RoomRegistry.h"
#include "backend/store/Utf8Text.h"

namespace backend::admin {

namespace {

// A reader of the audit heard of in this long is taken for a running server (a log-on server
// notes how far it read at least every 30 s).
constexpr std::uint64_t kReaderAliveMs = 90'000;
// How often a change looks whether a running server took note of it.
constexpr auto kReaderPoll = std::chrono::milliseconds(100);

std::uint64_t WallClockMs() {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count());
}

std::string U8(std::u16string_view text) {
    return Utf8Of(text);
}

// "YYYY-MM-DD HH:MM:SS" in local time, as the history shows its times.
std::string LocalTime(std::uint64_t qwMs) {
    const std::time_t seconds = static_cast<std::time_t>(qwMs / 1000);
    std::tm local{};
    localtime_r(&seconds, &local);
    char szText[32] = {};
    std::strftime(szText, sizeof(szText), "%Y-%m-%d %H:%M:%S", &local);
    return szText;
}

const char* KindName(WORD wKindID) {
    return wKindID == KIND_PAOHUZI ? "PaoHuZi" : wKindID == KIND_PENGHUZI ? "PengHuZi" : "an unknown kind";
}

std::string Plural(std::uint64_t qwCount, const char* pszOne, const char* pszMany) {
    return std::to_string(qwCount) + " " + (qwCount == 1 ? pszOne : pszMany);
}

std::string Cards(std::uint64_t qwCount) {
    return Plural(qwCount, "room card", "room cards");
}

std::string RefText(const tagAccountRef& ref) {
    switch (ref.kind) {
        case tagAccountRef::Kind::UserID:
            return "user id " + std::to_string(ref.dwNumber);
        case tagAccountRef::Kind::GameID:
            return "game id " + std::to_string(ref.dwNumber);
        case tagAccountRef::Kind::Name:
            return "account name \"" + ref.strText + "\"";
        case tagAccountRef::Kind::WeChat:
            return "WeChat id \"" + ref.strText + "\"";
    }
    return {};
}

// The account the reference names; none (and the tool says so) when there is none.
std::optional<tagAccountInfo> Find(const tagAdminContext& context, const tagAccountRef& ref) {
    IServerStore& store = *context.pStore;
    std::optional<tagAccountInfo> account;
    switch (ref.kind) {
        case tagAccountRef::Kind::UserID:
            account = store.FindAccount(ref.dwNumber);
            break;
        case tagAccountRef::Kind::GameID:
            account = store.FindAccountByGameID(ref.dwNumber);
            break;
        case tagAccountRef::Kind::Name:
            account = store.FindAccountByName(Utf16Of(ref.strText));
            break;
        case tagAccountRef::Kind::WeChat:
            account = store.FindAccountByWeChat(Utf16Of(ref.strText));
            break;
    }
    if (!account) std::fprintf(context.pErr, "tarnwick-admin: no account has the %s\n", RefText(ref).c_str());
    return account;
}

std::string Who(const tagAccountInfo& account) {
    return "user " + std::to_string(account.dwUserID) + " (" + U8(account.strNickName) + ")";
}

// A member of a room as the tool shows it: a user id and nickname, or a bot.
std::string MemberText(IServerStore& store, DWORD dwMember) {
    if (IsBotUserID(dwMember)) return "a bot";
    const auto account = store.FindAccount(dwMember);
    return std::to_string(dwMember) + (account ? " " + U8(account->strNickName) : std::string(" (no account)"));
}

std::string RoomText(IServerStore& store, const tagRoomInfo& room) {
    std::string text = std::to_string(room.dwRoomNumber) + ": " + KindName(room.Rules.wKindID) + ", " +
                       std::to_string(room.Progress.dwPlayedCount) + " of " +
                       Plural(room.Rules.dwGameCount, "hand", "hands") + " played, game server " +
                       std::to_string(room.wServerID) + ", opened by " + std::to_string(room.dwOwnerID) + " for " +
                       Cards(room.dwCardCost) + "; members ";
    for (std::size_t i = 0; i < room.Members.size(); ++i)
        text += (i == 0 ? "" : ", ") + MemberText(store, room.Members[i]);
    return text;
}

std::string WithReason(std::string detail, const std::string& strReason) {
    if (!strReason.empty()) detail += "; reason: " + strReason;
    return detail;
}

tagAuditEntry Entry(const tagAdminContext& context, const char* pszAction, DWORD dwUserID, DWORD dwRoomNumber,
                    const std::string& strDetail) {
    tagAuditEntry entry;
    entry.strOperator = context.strOperator;
    entry.strAction = pszAction;
    entry.dwUserID = dwUserID;
    entry.dwRoomNumber = dwRoomNumber;
    entry.strDetail = Utf16Of(strDetail);
    return entry;
}

// Whether a running log-on server took note of the newest change of the account or room (the
// servers follow the audit): waits a moment for one, then prints what the players see.
void ReportWhetherHeard(const tagAdminContext& context, DWORD dwUserID, DWORD dwRoomNumber, const std::string& heard,
                        const std::string& unheard) {
    IServerStore& store = *context.pStore;
    const auto mine = store.AuditTrail(dwUserID, dwRoomNumber, 1);
    if (mine.empty()) return;
    const auto deadline = std::chrono::steady_clock::now() + context.waitForServers;
    bool bAnyRunning = false;
    for (;;) {
        const std::uint64_t qwNow = WallClockMs();
        bAnyRunning = false;
        for (const tagAuditReader& reader : store.AuditReaders()) {
            if (qwNow > reader.qwSeenMs && qwNow - reader.qwSeenMs > kReaderAliveMs) continue;  // gone
            bAnyRunning = true;
            if (reader.qwAuditID >= mine.front().qwAuditID) {
                std::fprintf(context.pOut, "%s: %s\n", U8(reader.strReader).c_str(), heard.c_str());
                return;
            }
        }
        if (!bAnyRunning || std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(kReaderPoll);
    }
    std::fprintf(context.pOut, "%s: %s\n",
                 bAnyRunning ? "no log-on server took note of it in time" : "no log-on server follows this store now",
                 unheard.c_str());
}

int ChangeCards(const tagAdminContext& context, const tagAccountRef& ref, DWORD dwCount, bool bGrant,
                const std::string& strReason) {
    const auto account = Find(context, ref);
    if (!account) return EXIT_REFUSED;
    DWORD dwBefore = 0, dwAfter = 0;
    bool bFound = false;
    const bool bChanged = context.pStore->ChangeAccount(account->dwUserID, [&](IServerStore::IAccountChange& change) {
        bFound = true;
        dwBefore = change.Account().dwRoomCards;
        dwAfter = bGrant ? static_cast<DWORD>(std::min<std::uint64_t>(std::uint64_t{dwBefore} + dwCount,
                                                                      std::numeric_limits<DWORD>::max()))
                         : dwBefore - std::min(dwBefore, dwCount);
        if (dwAfter == dwBefore) return false;
        change.SetRoomCards(dwAfter);
        const DWORD dwMoved = bGrant ? dwAfter - dwBefore : dwBefore - dwAfter;
        std::string detail = Cards(dwMoved) + (bGrant ? " granted, " : " taken, ") + std::to_string(dwBefore) +
                             " -> " + std::to_string(dwAfter);
        if (dwMoved != dwCount) detail += " (" + std::to_string(dwCount) + " asked)";
        change.Audit(Entry(context, bGrant ? AUDIT_CARDS_GRANT : AUDIT_CARDS_TAKE, account->dwUserID, 0,
                           WithReason(detail, strReason)));
        return true;
    });
    if (!bFound) {
        std::fprintf(context.pErr, "tarnwick-admin: %s is gone from the store\n", Who(*account).c_str());
        return EXIT_REFUSED;
    }
    if (!bChanged) {
        std::fprintf(context.pOut, "%s has %s: none %s\n", Who(*account).c_str(), Cards(dwBefore).c_str(),
                     bGrant ? "can be added" : "taken");
        return EXIT_DONE;
    }
    const DWORD dwMoved = bGrant ? dwAfter - dwBefore : dwBefore - dwAfter;
    std::fprintf(context.pOut, "%s: %s %s, %u -> %u%s\n", Who(*account).c_str(), Cards(dwMoved).c_str(),
                 bGrant ? "granted" : "taken", dwBefore, dwAfter,
                 dwMoved == dwCount ? ""
                 : bGrant           ? " (no account holds more)"
                                    : (" (" + std::to_string(dwCount) + " asked; it had no more)").c_str());
    ReportWhetherHeard(context, account->dwUserID, 0, "the player's lobby shows the new count",
                       "the player sees the new count at the next log-on");
    return EXIT_DONE;
}

}  // namespace

int ShowAccount(const tagAdminContext& context, const tagAccountRef& ref) {
    const auto account = Find(context, ref);
    if (!account) return EXIT_REFUSED;
    std::FILE* pOut = context.pOut;
    std::fprintf(pOut, "user %u, game id %u\n", account->dwUserID, account->dwGameID);
    std::fprintf(pOut, "  account    %s\n", U8(account->strAccounts).c_str());
    std::fprintf(pOut, "  nickname   %s\n", U8(account->strNickName).c_str());
    std::fprintf(pOut, "  WeChat     %s\n",
                 account->strWeChatID.empty() ? "none (registered by name)" : U8(account->strWeChatID).c_str());
    std::fprintf(pOut, "  room cards %u\n", account->dwRoomCards);
    std::fprintf(pOut, "  barred     %s\n", account->bBarred ? "yes: every log-on is refused" : "no");
    const auto room = context.pStore->FindRoomOfPlayer(account->dwUserID);
    std::fprintf(pOut, "  live room  %s\n", room ? RoomText(*context.pStore, *room).c_str() : "none");
    return EXIT_DONE;
}

int ShowCards(const tagAdminContext& context, const tagAccountRef& ref) {
    const auto account = Find(context, ref);
    if (!account) return EXIT_REFUSED;
    std::fprintf(context.pOut, "%s has %s\n", Who(*account).c_str(), Cards(account->dwRoomCards).c_str());
    return EXIT_DONE;
}

int GrantCards(const tagAdminContext& context, const tagAccountRef& ref, DWORD dwCount, const std::string& strReason) {
    return ChangeCards(context, ref, dwCount, true, strReason);
}

int TakeCards(const tagAdminContext& context, const tagAccountRef& ref, DWORD dwCount, const std::string& strReason) {
    return ChangeCards(context, ref, dwCount, false, strReason);
}

int ListRooms(const tagAdminContext& context, std::optional<WORD> wServerID) {
    const auto rooms = context.pStore->LiveRooms(wServerID);
    for (const tagRoomInfo& room : rooms)
        std::fprintf(context.pOut, "room %s\n", RoomText(*context.pStore, room).c_str());
    const std::string where = wServerID ? " on game server " + std::to_string(*wServerID) : std::string();
    if (rooms.empty())
        std::fprintf(context.pOut, "no live rooms%s\n", where.c_str());
    else
        std::fprintf(context.pOut, "%s%s\n", Plural(rooms.size(), "live room", "live rooms").c_str(), where.c_str());
    return EXIT_DONE;
}

int EndRoom(const tagAdminContext& context, DWORD dwRoomNumber, std::optional<bool> bCardBack,
            const std::string& strReason) {
    // The rooms as the store has them, whichever process plays them: the servers' own ending.
    CRoomRegistry rooms(context.pStore, RoomsLive::InTheStore);
    std::string outcome;
    CRoomRegistry::tagOperatorEnd how;
    how.bCardBack = bCardBack;
    how.audit = [&](const tagRoomInfo& room, bool bBack) {
        const DWORD dwPlayed = room.Progress.dwPlayedCount;
        outcome = "room " + std::to_string(room.dwRoomNumber) + " (" + KindName(room.Rules.wKindID) + ", " +
                  std::to_string(dwPlayed) + " of " + Plural(room.Rules.dwGameCount, "hand", "hands") +
                  " played) ended: " + (dwPlayed > 0 ? "its result is kept; " : "");
        if (room.dwCardCost == 0)
            outcome += "it cost no card";
        else if (bBack)
            outcome += Cards(room.dwCardCost) + " back to user " + std::to_string(room.dwOwnerID);
        else
            outcome += "the owner's " + Cards(room.dwCardCost) + " stay spent";
        return Entry(context, AUDIT_ROOM_END, room.dwOwnerID, room.dwRoomNumber, WithReason(outcome, strReason));
    };
    const auto ended = rooms.EndRoomByOperator(dwRoomNumber, how);
    if (!ended) {
        const auto row = context.pStore->FindRoom(dwRoomNumber);
        std::fprintf(context.pErr, "tarnwick-admin: %s\n",
                     row ? ("room " + std::to_string(dwRoomNumber) + " is not live: it has ended already").c_str()
                         : ("there is no live room " + std::to_string(dwRoomNumber)).c_str());
        return EXIT_REFUSED;
    }
    std::fprintf(context.pOut, "%s\n", outcome.c_str());
    ReportWhetherHeard(context, 0, dwRoomNumber,
                       "the room's players on the plaza were told; a game server playing it stops it within 15 s",
                       "players connected now learn it at their next request (a log-on, opening or joining a "
                       "room); a game server playing it stops it within 15 s");
    return EXIT_DONE;
}

int SetBarred(const tagAdminContext& context, const tagAccountRef& ref, bool bBarred, const std::string& strReason) {
    const auto account = Find(context, ref);
    if (!account) return EXIT_REFUSED;
    const bool bChanged = context.pStore->ChangeAccount(account->dwUserID, [&](IServerStore::IAccountChange& change) {
        if (change.Account().bBarred == bBarred) return false;
        change.SetBarred(bBarred);
        change.Audit(Entry(context, bBarred ? AUDIT_BAR : AUDIT_UNBAR, account->dwUserID, 0,
                           WithReason(bBarred ? "barred" : "no longer barred", strReason)));
        return true;
    });
    if (!bChanged) {
        const auto now = context.pStore->FindAccount(account->dwUserID);
        if (!now) {
            std::fprintf(context.pErr, "tarnwick-admin: %s is gone from the store\n", Who(*account).c_str());
            return EXIT_REFUSED;
        }
        std::fprintf(context.pOut, "%s is %s already: nothing changed\n", Who(*account).c_str(),
                     bBarred ? "barred" : "not barred");
        return EXIT_DONE;
    }
    if (bBarred)
        std::fprintf(context.pOut,
                     "%s is barred: every log-on of it is refused from now on (account, plaza, game server), and it "
                     "opens and joins no room; a room it plays now goes on, and it cannot come back to it once it "
                     "leaves\n",
                     Who(*account).c_str());
    else
        std::fprintf(context.pOut, "%s is no longer barred: it may log on again\n", Who(*account).c_str());
    return EXIT_DONE;
}

int ShowHistory(const tagAdminContext& context, const tagAccountRef& ref, std::size_t nCount) {
    const auto account = Find(context, ref);
    if (!account) return EXIT_REFUSED;
    const auto history = context.pStore->RoomHistoryOfUser(account->dwUserID, 0, nCount);
    if (history.empty()) {
        std::fprintf(context.pOut, "%s has no rooms in its history\n", Who(*account).c_str());
        return EXIT_DONE;
    }
    for (const tagHistoryEntry& entry : history) {
        std::string seats;
        for (std::size_t i = 0; i < STORE_HISTORY_PLAYERS; ++i) {
            if (entry.dwUserID[i] == 0 && entry.strNickName[i].empty()) continue;
            const LONG lScore = entry.lScore[i];
            seats += (seats.empty() ? "" : ", ") + U8(entry.strNickName[i]) +
                     (IsBotUserID(entry.dwUserID[i]) ? std::string(" (bot)") : " (" + std::to_string(entry.dwUserID[i]) + ")") +
                     " " + (lScore > 0 ? "+" : "") + std::to_string(lScore);
        }
        std::fprintf(context.pOut, "%s  room %u  %s, %s  %s\n", entry.strTime.c_str(), entry.dwRoomNumber,
                     KindName(entry.wKindID), Plural(entry.dwGameCount, "hand", "hands").c_str(), seats.c_str());
    }
    return EXIT_DONE;
}

int ShowAudit(const tagAdminContext& context, const std::optional<tagAccountRef>& ref, DWORD dwRoomNumber,
              std::size_t nCount) {
    DWORD dwUserID = 0;
    if (ref) {
        const auto account = Find(context, *ref);
        if (!account) return EXIT_REFUSED;
        dwUserID = account->dwUserID;
    }
    const auto trail = context.pStore->AuditTrail(dwUserID, dwRoomNumber, nCount);
    for (const tagAuditEntry& entry : trail) {
        std::string what;
        if (entry.dwUserID != 0) what += "user " + std::to_string(entry.dwUserID) + " ";
        if (entry.dwRoomNumber != 0) what += "room " + std::to_string(entry.dwRoomNumber) + " ";
        std::fprintf(context.pOut, "%s  %s  %s  %s %s\n", LocalTime(entry.qwTimeMs).c_str(),
                     U8(entry.strOperator).c_str(), entry.strAction.c_str(), what.c_str(), U8(entry.strDetail).c_str());
    }
    if (trail.empty()) std::fprintf(context.pOut, "no changes in the audit\n");
    return EXIT_DONE;
}

}  // namespace backend::admin
