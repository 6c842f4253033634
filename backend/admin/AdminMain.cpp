// tarnwick-admin: the operators' tool of the servers' store (a data folder's tarnwick.db or a
// PostgreSQL database), safe to run while the servers run: find an account, give or take room
// cards, list the live rooms and end one, bar and unbar an account, read a user's history and the
// audit of every change (AdminCommands.cpp does each). This file reads the command line (every
// option through cmdline::CArgs: a bad one is the reason, then the usage, exit 2), names the
// operator and opens the store; it never makes a store that is not there, and never shows a store
// URL's password.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backend/admin/AdminCommands.h"
#include "backend/logon/RoomRegistry.h"
#include "backend/store/OpenStore.h"
#include "backend/store/PostgresStore.h"
#include "backend/store/SqliteStore.h"
#include "backend/store/Utf8Text.h"
#include "kernel/CommandLine.h"

namespace {

using namespace backend::admin;

// What a command takes besides its name: an account (none, one, or one if given), numbers after
// its name, and which of the options.
enum Takes : unsigned {
    TAKES_REASON = 1u << 0,
    TAKES_CARD = 1u << 1,
    TAKES_SERVER = 1u << 2,
    TAKES_COUNT = 1u << 3,
    TAKES_ROOM = 1u << 4,
};
enum class Account { None, Needed, Optional };

struct tagCommand {
    const char* pszName;   // one or two words
    const char* pszArgs;   // as the usage shows them
    const char* pszWhat;   // what it does, the usage's lines
    Account account;
    const char* pszNumber;  // the number after the name ("N", "NUMBER"), or null
    unsigned takes;
};

constexpr tagCommand kCommands[] = {
    {"accounts", "ACCOUNT", "the account: its ids, names, room cards, whether it is barred, its live room",
     Account::Needed, nullptr, 0},
    {"cards show", "ACCOUNT", "its room cards", Account::Needed, nullptr, 0},
    {"cards grant", "ACCOUNT N [--reason TEXT]", "gives it N room cards (1 to 1000000)", Account::Needed, "N",
     TAKES_REASON},
    {"cards take", "ACCOUNT N [--reason TEXT]", "takes N room cards from it, never below zero", Account::Needed, "N",
     TAKES_REASON},
    {"rooms list", "[--server ID]", "the live rooms with their members and game server", Account::None, nullptr,
     TAKES_SERVER},
    {"rooms end", "NUMBER [--card back|kept] [--reason TEXT]",
     "ends a live room as the servers end one: a room that played keeps its result, and the owner's\n"
     "card comes back when no hand was played (--card back or kept says otherwise); its players on\n"
     "the plaza are told, a game server playing it stops it",
     Account::None, "NUMBER", TAKES_CARD | TAKES_REASON},
    {"bar", "ACCOUNT [--reason TEXT]",
     "bars the account: its log-ons are refused from now on (account, plaza, game server) and it\n"
     "opens and joins no room; a room it plays now goes on, but it cannot come back to it",
     Account::Needed, nullptr, TAKES_REASON},
    {"unbar", "ACCOUNT [--reason TEXT]", "lets a barred account log on again", Account::Needed, nullptr, TAKES_REASON},
    {"history", "ACCOUNT [--count N]", "the rooms it played, newest first (20, or N up to 1000)", Account::Needed,
     nullptr, TAKES_COUNT},
    {"audit", "[ACCOUNT] [--room NUMBER] [--count N]",
     "the operators' changes, newest first (20, or N up to 1000), of the account and of the room", Account::Optional,
     nullptr, TAKES_ROOM | TAKES_COUNT},
};

void PrintCommand(std::FILE* pOut, const char* pszProgram, const tagCommand& command) {
    std::fprintf(pOut, "  %s %s %s\n", pszProgram, command.pszName, command.pszArgs);
    std::string what = command.pszWhat;
    for (std::size_t start = 0; start < what.size();) {
        const std::size_t end = std::min(what.find('\n', start), what.size());
        std::fprintf(pOut, "      %s\n", what.substr(start, end - start).c_str());
        start = end + 1;
    }
}

void PrintCommon(std::FILE* pOut) {
    std::fprintf(pOut,
                 "Every command takes the servers' store: --data DIR (DIR/tarnwick.db, as tarnwick-server --data)\n"
                 "or --store URL (postgresql://USER:PASSWORD@HOST:PORT/DATABASE, as tarnwick-server --store),\n"
                 "or --settings FILE, the servers' settings file that names one (its other lines are theirs),\n"
                 "and --operator NAME, who the audit names (default: the login name of whoever runs it).\n"
                 "ACCOUNT is one of --user ID, --game-id ID (the number players see), --name NAME (the account\n"
                 "name) or --wechat ID. Every change is written with its entry of the audit in one transaction\n"
                 "of the store; the servers may run meanwhile.\n"
                 "Exit status: 0 done, 1 the store refused or what was asked for is not there, 2 a bad command\n"
                 "line.\n");
}

// The usage: of the commands the command line names ("cards" names three), or of every one.
const std::vector<const tagCommand*>* g_pShown = nullptr;  // cmdline::Refuse takes a plain function
void PrintUsage(std::FILE* pOut, const char* pszProgram) {
    std::fprintf(pOut, "usage: %s (--data DIR | --store URL | --settings FILE) [--operator NAME] COMMAND ...\n",
                 pszProgram);
    std::fprintf(pOut, "       %s COMMAND --help\n", pszProgram);
    if (g_pShown == nullptr || g_pShown->empty()) {
        for (const tagCommand& command : kCommands) PrintCommand(pOut, pszProgram, command);
    } else {
        for (const tagCommand* pCommand : *g_pShown) PrintCommand(pOut, pszProgram, *pCommand);
    }
    PrintCommon(pOut);
}

// The commands whose name begins with the words given.
std::vector<const tagCommand*> CommandsOf(const std::vector<std::string>& words) {
    std::vector<const tagCommand*> found;
    if (words.empty()) return found;
    for (const tagCommand& command : kCommands) {
        const std::string_view name = command.pszName;
        const std::string first = words[0];
        const bool bTwoWords = name.find(' ') != std::string_view::npos;
        if (name == first || (bTwoWords && name.substr(0, name.find(' ')) == first &&
                              (words.size() < 2 || name.substr(name.find(' ') + 1) == words[1])))
            found.push_back(&command);
    }
    return found;
}

// A whole number from lMin to lMax written as the word.
bool ParseNumber(cmdline::CArgs& args, const std::string& word, const char* pszWhat, long lMin, long lMax,
                 long& lValue) {
    char* pszEnd = nullptr;
    errno = 0;
    const long lRead = word.empty() || word[0] == '-' || word[0] == '+' ? -1 : std::strtol(word.c_str(), &pszEnd, 10);
    if (word.empty() || pszEnd == nullptr || *pszEnd != '\0' || errno != 0 || lRead < lMin || lRead > lMax)
        return args.Fail(std::string(pszWhat) + " is a whole number from " + std::to_string(lMin) + " to " +
                         std::to_string(lMax) + ", not \"" + word + "\"");
    lValue = lRead;
    return true;
}

// Who runs the tool: the login name of the terminal (the person behind sudo too), else the user
// of the process.
std::string LoginName() {
    char szName[256] = {};
    if (::getlogin_r(szName, sizeof(szName)) == 0 && szName[0] != 0) return szName;
    struct passwd entry{};
    struct passwd* pFound = nullptr;
    char szBuffer[4096];
    if (::getpwuid_r(::getuid(), &entry, szBuffer, sizeof(szBuffer), &pFound) == 0 && pFound != nullptr)
        return pFound->pw_name;
    return "uid " + std::to_string(::getuid());
}

struct tagOptions {
    std::string strData, strStore, strOperator;
    std::string strSettingsData, strSettingsStore;  // from the servers' settings file
    std::optional<tagAccountRef> account;
    std::optional<std::string> reason;
    std::optional<bool> bCardBack;
    std::optional<long> lServer, lCount, lRoom;
    std::vector<std::string> words;
    unsigned given = 0;  // the TAKES_ options given
    bool bHelp = false;
};

bool ReadAccount(cmdline::CArgs& args, tagOptions& options, tagAccountRef::Kind kind) {
    if (options.account) return args.Fail("name the account once: one of --user, --game-id, --name, --wechat");
    tagAccountRef ref;
    ref.kind = kind;
    if (kind == tagAccountRef::Kind::UserID || kind == tagAccountRef::Kind::GameID) {
        long lValue = 0;
        if (!args.Number(1, 0xFFFFFFFFL, lValue)) return false;
        ref.dwNumber = static_cast<DWORD>(lValue);
    } else if (!args.Value(ref.strText)) {
        return false;
    }
    options.account = ref;
    return true;
}

bool ReadOptions(cmdline::CArgs& args, tagOptions& options) {
    while (args.Next()) {
        bool bRead = true;
        if (args.IsHelp()) {
            options.bHelp = true;
        } else if (args.Is("--data")) {
            bRead = args.Value(options.strData);
        } else if (args.Is("--store")) {
            bRead = args.Value(options.strStore) && (backend::CPostgresStore::IsUrl(options.strStore) ||
                                                     args.Fail("--store takes a postgresql:// URL"));
        } else if (args.Is("--settings")) {
            // The servers' own file names the store (a URL's password stays off the command line);
            // what else it holds is theirs.
            std::string strPath, strError;
            std::vector<std::string> fromFile;
            bRead = args.Value(strPath) &&
                    (cmdline::ReadSettingsFile(strPath, fromFile, strError) || args.Fail(strError));
            for (std::size_t i = 0; bRead && i + 1 < fromFile.size(); ++i) {
                if (fromFile[i] == "--data") options.strSettingsData = fromFile[++i];
                else if (fromFile[i] == "--store") options.strSettingsStore = fromFile[++i];
            }
            if (bRead && !options.strSettingsStore.empty() && !backend::CPostgresStore::IsUrl(options.strSettingsStore))
                bRead = args.Fail(strPath + ": its store is no postgresql:// URL");
        } else if (args.Is("--operator")) {
            bRead = args.Value(options.strOperator) &&
                    (backend::Utf16Of(options.strOperator).size() <= backend::STORE_OPERATOR_UNITS ||
                     args.Fail("--operator takes a name of at most 64 characters"));
        } else if (args.Is("--user")) {
            bRead = ReadAccount(args, options, tagAccountRef::Kind::UserID);
        } else if (args.Is("--game-id")) {
            bRead = ReadAccount(args, options, tagAccountRef::Kind::GameID);
        } else if (args.Is("--name")) {
            bRead = ReadAccount(args, options, tagAccountRef::Kind::Name);
        } else if (args.Is("--wechat")) {
            bRead = ReadAccount(args, options, tagAccountRef::Kind::WeChat);
        } else if (args.Is("--reason")) {
            std::string reason;
            bRead = args.Value(reason) && (backend::Utf16Of(reason).size() <= 200 ||
                                           args.Fail("--reason takes at most 200 characters"));
            options.reason = reason;
            options.given |= TAKES_REASON;
        } else if (args.Is("--card")) {
            std::string card;
            bRead = args.Choice({"back", "kept"}, card);
            options.bCardBack = card == "back";
            options.given |= TAKES_CARD;
        } else if (args.Is("--server")) {
            long lValue = 0;
            bRead = args.Number(1, 65535, lValue);
            options.lServer = lValue;
            options.given |= TAKES_SERVER;
        } else if (args.Is("--count")) {
            long lValue = 0;
            bRead = args.Number(1, static_cast<long>(MAX_LISTED), lValue);
            options.lCount = lValue;
            options.given |= TAKES_COUNT;
        } else if (args.Is("--room")) {
            long lValue = 0;
            bRead = args.Number(backend::ROOM_NUMBER_MIN, backend::ROOM_NUMBER_MAX, lValue);
            options.lRoom = lValue;
            options.given |= TAKES_ROOM;
        } else if (args.Option().starts_with("-")) {
            bRead = args.Unknown();
        } else {
            options.words.push_back(args.Option());
        }
        if (!bRead) return false;
    }
    return true;
}

// The command the words name, its number read; none (and why in args) when the words and the
// options do not make one.
const tagCommand* ResolveCommand(cmdline::CArgs& args, const tagOptions& options, long& lNumber) {
    const auto commands = CommandsOf(options.words);
    if (options.words.empty()) {
        args.Fail("name a command");
        return nullptr;
    }
    if (commands.empty()) {
        args.Fail("unknown command \"" + options.words[0] + (options.words.size() > 1 ? " " + options.words[1] : "") +
                  "\"");
        return nullptr;
    }
    const tagCommand& command = *commands.front();
    const bool bTwoWords = std::string_view(command.pszName).find(' ') != std::string_view::npos;
    if (bTwoWords && (options.words.size() < 2 || commands.size() > 1)) {
        args.Fail(options.words[0] + " needs one of show, grant, take, list, end after it");
        return nullptr;
    }
    const std::size_t nNameWords = bTwoWords ? 2 : 1;
    const std::size_t nNumbers = command.pszNumber != nullptr ? 1 : 0;
    if (options.words.size() != nNameWords + nNumbers) {
        if (options.words.size() < nNameWords + nNumbers)
            args.Fail(std::string(command.pszName) + " needs " + command.pszNumber);
        else
            args.Fail(std::string(command.pszName) + " takes nothing more than " + command.pszArgs + ", not \"" +
                      options.words[nNameWords + nNumbers] + "\"");
        return nullptr;
    }
    if (command.account == Account::Needed && !options.account) {
        args.Fail(std::string(command.pszName) + " needs an account: --user, --game-id, --name or --wechat");
        return nullptr;
    }
    if (command.account == Account::None && options.account) {
        args.Fail(std::string(command.pszName) + " takes no account");
        return nullptr;
    }
    const unsigned wrong = options.given & ~command.takes;
    const char* kNames[] = {"--reason", "--card", "--server", "--count", "--room"};
    for (unsigned bit = 0; bit < 5; ++bit) {
        if ((wrong & (1u << bit)) == 0) continue;
        args.Fail(std::string(command.pszName) + " takes no " + kNames[bit]);
        return nullptr;
    }
    if (nNumbers != 0) {
        const bool bRoom = std::string_view(command.pszNumber) == "NUMBER";
        if (!ParseNumber(args, options.words.back(), bRoom ? "the room number" : "N",
                         bRoom ? backend::ROOM_NUMBER_MIN : 1, bRoom ? backend::ROOM_NUMBER_MAX : MAX_CARDS_AT_ONCE,
                         lNumber))
            return nullptr;
    }
    return &command;
}

int Run(const tagCommand& command, const tagAdminContext& context, const tagOptions& options, long lNumber) {
    const std::string_view name = command.pszName;
    const std::string reason = options.reason.value_or("");
    const std::size_t nCount = static_cast<std::size_t>(options.lCount.value_or(20));
    if (name == "accounts") return ShowAccount(context, *options.account);
    if (name == "cards show") return ShowCards(context, *options.account);
    if (name == "cards grant") return GrantCards(context, *options.account, static_cast<DWORD>(lNumber), reason);
    if (name == "cards take") return TakeCards(context, *options.account, static_cast<DWORD>(lNumber), reason);
    if (name == "rooms list")
        return ListRooms(context, options.lServer ? std::optional<WORD>(static_cast<WORD>(*options.lServer)) : std::nullopt);
    if (name == "rooms end") return EndRoom(context, static_cast<DWORD>(lNumber), options.bCardBack, reason);
    if (name == "bar") return SetBarred(context, *options.account, true, reason);
    if (name == "unbar") return SetBarred(context, *options.account, false, reason);
    if (name == "history") return ShowHistory(context, *options.account, nCount);
    return ShowAudit(context, options.account, static_cast<DWORD>(options.lRoom.value_or(0)), nCount);
}

}  // namespace

int main(int argc, char** argv) {
    const char* pszProgram = "tarnwick-admin";
    // What it makes beside a store is its owner's alone, as what the servers make is.
    ::umask(S_IRWXG | S_IRWXO);
    cmdline::CArgs args(argc, argv);
    tagOptions options;
    const bool bRead = ReadOptions(args, options);
    const auto shown = CommandsOf(options.words);
    g_pShown = &shown;
    if (options.bHelp && (shown.size() != 0 || options.words.empty())) {
        PrintUsage(stdout, pszProgram);
        return EXIT_DONE;
    }
    if (!bRead) return cmdline::Refuse(pszProgram, args.Error(), PrintUsage);
    if (options.strData.empty() && options.strStore.empty()) {
        // The command line wins; the settings file's store before its data folder, as the servers take them.
        if (!options.strSettingsStore.empty())
            options.strStore = options.strSettingsStore;
        else
            options.strData = options.strSettingsData;
    }
    long lNumber = 0;
    const tagCommand* pCommand = ResolveCommand(args, options, lNumber);
    if (pCommand == nullptr) return cmdline::Refuse(pszProgram, args.Error(), PrintUsage);
    if (options.strData.empty() == options.strStore.empty())
        return cmdline::Refuse(pszProgram, "give one of --data DIR and --store URL (or --settings FILE naming one)",
                               PrintUsage);

    // A store that is not there is never made: the tool looks at the servers' own.
    std::error_code ec;
    const std::string where = backend::StoreName(options.strStore, options.strData);
    if (options.strStore.empty() && !std::filesystem::is_regular_file(where, ec)) {
        std::fprintf(stderr, "%s: %s holds no store (no %s)\n", pszProgram, options.strData.c_str(),
                     backend::CSqliteStore::kFileName);
        return EXIT_REFUSED;
    }
    try {
        tagAdminContext context{backend::OpenStore(options.strStore, options.strData),
                                backend::Utf16Of(options.strOperator.empty() ? LoginName() : options.strOperator)};
        return Run(*pCommand, context, options, lNumber);
    } catch (const backend::CStoreError& e) {
        std::fprintf(stderr, "%s: %s\n", pszProgram, e.what());
        return EXIT_REFUSED;
    }
}
