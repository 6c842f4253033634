// What each command of tarnwick-admin does to the servers' store, and what it prints: finding an
// account, its room cards (shown, granted, taken), the live rooms (listed, one ended), barring and
// unbarring an account, a user's history and the audit. Every change is one transaction of the
// store with its entry of the audit (who, when, what changed); the servers follow the audit and act
// on what concerns their players, and a change waits a moment to say whether a running log-on
// server took note of it. Nothing printed holds a credential. AdminMain.cpp reads the command line.
#pragma once

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "backend/store/ServerStore.h"

namespace backend::admin {

// The exit codes of the tool: done; the store refused or what was asked for is not there (a bad
// command line is cmdline::EXIT_USAGE).
inline constexpr int EXIT_DONE = 0;
inline constexpr int EXIT_REFUSED = 1;

// Most cards one grant or take moves, and most entries one listing shows.
inline constexpr DWORD MAX_CARDS_AT_ONCE = 1'000'000;
inline constexpr std::size_t MAX_LISTED = 1000;

// How an account is named on the command line.
struct tagAccountRef {
    enum class Kind { UserID, GameID, Name, WeChat } kind = Kind::UserID;
    DWORD dwNumber = 0;    // a user id or a game id
    std::string strText;   // a name or a WeChat identifier, UTF-8
};

// Where the commands run and who runs them.
struct tagAdminContext {
    std::shared_ptr<IServerStore> pStore;
    std::u16string strOperator;
    std::FILE* pOut = stdout;
    std::FILE* pErr = stderr;
    // How long a change waits for a running log-on server to take note of it.
    std::chrono::milliseconds waitForServers{3000};
};

int ShowAccount(const tagAdminContext& context, const tagAccountRef& ref);
int ShowCards(const tagAdminContext& context, const tagAccountRef& ref);
// Grants saturate at the largest count an account can hold; a take never goes below zero.
int GrantCards(const tagAdminContext& context, const tagAccountRef& ref, DWORD dwCount, const std::string& strReason);
int TakeCards(const tagAdminContext& context, const tagAccountRef& ref, DWORD dwCount, const std::string& strReason);
int ListRooms(const tagAdminContext& context, std::optional<WORD> wServerID);
// Ends a live room as the servers end one (a room that played keeps its result); the owner's card
// comes back when no hand was played, unless bCardBack says otherwise.
int EndRoom(const tagAdminContext& context, DWORD dwRoomNumber, std::optional<bool> bCardBack,
            const std::string& strReason);
int SetBarred(const tagAdminContext& context, const tagAccountRef& ref, bool bBarred, const std::string& strReason);
int ShowHistory(const tagAdminContext& context, const tagAccountRef& ref, std::size_t nCount);
// The audit, newest first, of one account and of one room when they are given.
int ShowAudit(const tagAdminContext& context, const std::optional<tagAccountRef>& ref, DWORD dwRoomNumber,
              std::size_t nCount);

}  // namespace backend::admin
