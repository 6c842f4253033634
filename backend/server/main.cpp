// tarnwick-server: the reference servers. By default one process runs the log-on server and the
// game servers it lists (one per game kind, sharing its accounts and rooms) until SIGINT or
// SIGTERM. With --role it runs one role: the log-on server, listing the game servers that have
// published themselves in the shared store, or one game server, which publishes itself there (with
// the address clients are to connect to) with a heartbeat and withdraws when it stops; the roles
// may run on several hosts sharing one PostgreSQL database. Accounts, room cards and room history live
// in the data folder. Every connection and request is logged; floods of alike lines are held back.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "backend/game/GameServer.h"
#include "backend/http/FaceServer.h"
#include "backend/logon/LogonServer.h"
#include "backend/server/LogThrottle.h"
#include "backend/store/OpenStore.h"
#include "backend/store/PostgresStore.h"
#include "kernel/CommandLine.h"
#include "kernel/LvLog.h"

namespace {

enum class Role { All, Logon, Game };

struct Options {
    backend::tagLogonSettings settings;
    Role role = Role::All;
    bool bDataGiven = false;
    // --role game
    WORD wKindID = 0;
    WORD wServerID = 0;
    WORD wGamePort = 0;
    bool bGamePortGiven = false;
    // Tables of each game server: at most this many rooms of its kind play at once.
    WORD wTableCount = backend::tagGameServerOptions{}.wTableCount;
    // Bots fill the chairs a room's players leave empty (off: a room waits for its players), and
    // think this long before each answer.
    bool bBots = backend::tagGameServerOptions{}.bBots;
    DWORD dwBotThinkMs = backend::tagGameServerOptions{}.dwBotThinkMs;
    // How well they play: normal, the bots every load run and test has known; the client's own
    // embedded servers give a person playing alone strong ones.
    // The bots players meet: strong. Load runs ask for normal ones, the level the tests are pinned to.
    backend::BotLevel botLevel = backend::BotLevel::Strong;
    bool bBotOptionGiven = false;
    bool bLimitGiven = false;
    bool bOnlyJoinsLimitGiven = true;  // every --limit given named joins
    // --publish: what clients are told to connect to (empty: the listen address).
    std::string strPublish;
};

bool ParseMilliseconds(const char* pszText, unsigned long ulMax, DWORD& dwValue);

// The log-on server's limits by the name --limit gives them.
struct LimitName {
    const char* pszName;
    backend::tagRateLimit backend::tagLogonSettings::*pLimit;
};
constexpr LimitName kLimits[] = {
    {"registrations", &backend::tagLogonSettings::RegistrationsPerAddress},
    {"registrations-all", &backend::tagLogonSettings::RegistrationsOverall},
    {"joins", &backend::tagLogonSettings::JoinsPerAddress},
    {"opens", &backend::tagLogonSettings::OpensPerAddress},
};

// "NAME=N/MS" (N at once, then one more every MS milliseconds) or "NAME=off".
bool ParseLimit(const char* pszText, backend::tagLogonSettings& settings) {
    if (pszText == nullptr) return false;
    const std::string_view text = pszText;
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos) return false;
    const std::string_view name = text.substr(0, equals);
    const std::string value(text.substr(equals + 1));
    for (const LimitName& limit : kLimits) {
        if (name != limit.pszName) continue;
        if (value == "off") {
            settings.*limit.pLimit = {};
            return true;
        }
        const std::size_t slash = value.find('/');
        DWORD dwBurst = 0, dwRefillMs = 0;
        if (slash == std::string::npos ||
            !ParseMilliseconds(value.substr(0, slash).c_str(), 1'000'000, dwBurst) || dwBurst == 0 ||
            !ParseMilliseconds(value.substr(slash + 1).c_str(), 86'400'000, dwRefillMs) || dwRefillMs == 0)
            return false;
        settings.*limit.pLimit = {dwBurst, dwRefillMs};
        return true;
    }
    return false;
}

// The longest think time a bot may be given: longer would only make a room look hung.
constexpr unsigned long kMaxBotThinkMs = 60000;

// How often a game server of its own process renews its entry in the store.
constexpr auto kHeartbeat = std::chrono::milliseconds(1000);

void PrintUsage(const char* pszProgram) {
    std::fprintf(stderr,
                 "usage: %s [--listen ADDR] [--publish HOST] [--port PORT] [--data DIR] [--store URL]\n"
                 "                [--bots on|off] [--bot-think MS] [--bot-level easy|normal|strong]\n"
                 "                [--limit NAME=N/MS]...\n"
                 "       %s --role logon [--listen ADDR] [--publish HOST] [--port PORT] [--data DIR]\n"
                 "                [--store URL] [--limit NAME=N/MS]...\n"
                 "       %s --role game --kind 316|324 --server-id N --port P [--listen ADDR]\n"
                 "                [--publish HOST] [--data DIR] [--store URL] [--bots on|off]\n"
                 "                [--bot-think MS] [--bot-level easy|normal|strong]\n"
                 "  --settings FILE   options from FILE first, one \"name = value\" a line (the option's name\n"
                 "                    without its dashes, '#' for comments); the command line wins\n"
                 "  --listen ADDR     numeric IPv4 address to listen at (default 127.0.0.1, this host\n"
                 "                    only); the host's own address, or 0.0.0.0 for all of them, serves\n"
                 "                    clients of other hosts (--host is the same option)\n"
                 "  --publish HOST    the address clients are told to connect to: a game server's entry\n"
                 "                    in the game list, the face pictures' addresses (default: the\n"
                 "                    listen address; needed with --listen 0.0.0.0)\n"
                 "  --port PORT       log-on server port (default 8200; 0 picks a free one, and free\n"
                 "                    ports for the game servers too); with --role game, its own port\n"
                 "  --data DIR        folder of the accounts, room cards and room history (default\n"
                 "                    $XDG_DATA_HOME/tarnwick, else ~/.local/share/tarnwick)\n"
                 "  --store URL       keep them in a PostgreSQL database instead, for roles on several\n"
                 "                    hosts: postgresql://USER:PASSWORD@HOST:PORT/DATABASE (the data\n"
                 "                    folder keeps the face pictures); tarnwick-store moves a data\n"
                 "                    folder's store into it\n"
                 "  --role ROLE       logon or game: one role in this process, sharing DIR with the\n"
                 "                    others (default: every role in one process)\n"
                 "  --kind KIND       game kind of a game server: 316 (PaoHuZi) or 324 (PengHuZi)\n"
                 "  --server-id N     id of a game server (1..65535, unique among those sharing DIR)\n"
                 "  --tables N        tables of each game server, the rooms it plays at once (default 64)\n"
                 "  --bots on|off     fill the chairs still empty 3 s after a player sat down with bots\n"
                 "                    (default on); off: a room waits for all its players\n"
                 "  --bot-think MS    how long a bot thinks before each action, 0..60000 ms (default 800)\n"
                 "  --bot-level L     how well the bots play: easy, normal or strong (default); strong\n"
                 "                    bots think on threads of their own, a few milliseconds a decision\n"
                 "  --limit NAME=N/MS what the clients of one source address may do at the log-on server\n"
                 "                    (joins: at the game servers too, the only one --role game takes):\n"
                 "                    N at once, then one more every MS milliseconds; NAME=off for no\n"
                 "                    limit. Names: registrations (new accounts, default 10/30000),\n"
                 "                    registrations-all (new accounts of every address together, default\n"
                 "                    100/100), joins (room numbers tried, default 20/2000), opens (rooms\n"
                 "                    opened, default 10/10000). Every client of this machine comes from\n"
                 "                    127.0.0.1: tests and load runs of many players set their own\n",
                 pszProgram, pszProgram, pszProgram);
}

// A port that nothing listens on now, for a game server whose port the game list must name before
// the server starts; 0 when none can be found.
WORD PickFreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return 0;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(addr);
    WORD wPort = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length) == 0)
        wPort = ntohs(addr.sin_port);
    ::close(fd);
    return wPort;
}

// A host name or numeric address a client can be told (it travels as a 64-byte text): letters,
// digits, dots and hyphens.
bool IsPublishableHost(const char* pszText) {
    if (pszText == nullptr || *pszText == 0 || std::strlen(pszText) > backend::STORE_HOST_BYTES) return false;
    for (const char* p = pszText; *p != 0; ++p) {
        const char c = *p;
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-'))
            return false;
    }
    return true;
}

bool ParseWord(const char* pszText, WORD& wValue) {
    if (pszText == nullptr || *pszText == 0) return false;
    char* pszEnd = nullptr;
    const unsigned long ulValue = std::strtoul(pszText, &pszEnd, 10);
    if (*pszEnd != 0 || ulValue > 65535 || pszText[0] == '-' || pszText[0] == '+') return false;
    wValue = static_cast<WORD>(ulValue);
    return true;
}

bool ParseMilliseconds(const char* pszText, unsigned long ulMax, DWORD& dwValue) {
    if (pszText == nullptr || *pszText < '0' || *pszText > '9') return false;
    char* pszEnd = nullptr;
    const unsigned long ulValue = std::strtoul(pszText, &pszEnd, 10);
    if (*pszEnd != 0 || ulValue > ulMax) return false;
    dwValue = static_cast<DWORD>(ulValue);
    return true;
}

// The default data folder, as the XDG base directories name it; empty when neither is set.
std::string DefaultDataFolder() {
    const char* pszData = std::getenv("XDG_DATA_HOME");
    if (pszData != nullptr && pszData[0] == '/') return std::string(pszData) + "/tarnwick";
    const char* pszHome = std::getenv("HOME");
    if (pszHome != nullptr && pszHome[0] == '/') return std::string(pszHome) + "/.local/share/tarnwick";
    return {};
}

// 0 when the options are complete; otherwise the exit status (usage printed).
int ParseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const char* pszValue = i + 1 < argc ? argv[i + 1] : nullptr;
        if (arg == "--help" || arg == "-h") {
            PrintUsage(argv[0]);
            return -1;
        }
        bool bTaken = pszValue != nullptr;
        if ((arg == "--listen" || arg == "--host") && pszValue != nullptr &&
            !backend::ListenAddressOf(pszValue).empty()) {
            options.settings.strListenHost = backend::ListenAddressOf(pszValue);
        } else if (arg == "--publish" && IsPublishableHost(pszValue)) {
            options.strPublish = pszValue;
        } else if (arg == "--port" && ParseWord(pszValue, options.wGamePort)) {
            options.settings.wListenPort = options.wGamePort;
            options.bGamePortGiven = true;
        } else if (arg == "--data" && pszValue != nullptr && pszValue[0] != 0) {
            options.settings.strDataFolder = pszValue;
            options.bDataGiven = true;
        } else if (arg == "--store" && pszValue != nullptr && backend::CPostgresStore::IsUrl(pszValue)) {
            options.settings.strStore = pszValue;
        } else if (arg == "--role" && pszValue != nullptr &&
                   (std::strcmp(pszValue, "logon") == 0 || std::strcmp(pszValue, "game") == 0)) {
            options.role = std::strcmp(pszValue, "logon") == 0 ? Role::Logon : Role::Game;
        } else if (arg == "--kind" && ParseWord(pszValue, options.wKindID) &&
                   (options.wKindID == backend::KIND_PAOHUZI || options.wKindID == backend::KIND_PENGHUZI)) {
        } else if (arg == "--server-id" && ParseWord(pszValue, options.wServerID) && options.wServerID != 0) {
        } else if (arg == "--tables" && ParseWord(pszValue, options.wTableCount) && options.wTableCount != 0) {
        } else if (arg == "--bots" && pszValue != nullptr &&
                   (std::strcmp(pszValue, "on") == 0 || std::strcmp(pszValue, "off") == 0)) {
            options.bBots = std::strcmp(pszValue, "on") == 0;
            options.bBotOptionGiven = true;
        } else if (arg == "--bot-think" && ParseMilliseconds(pszValue, kMaxBotThinkMs, options.dwBotThinkMs)) {
            options.bBotOptionGiven = true;
        } else if (arg == "--bot-level" && pszValue != nullptr && backend::ParseBotLevel(pszValue)) {
            options.botLevel = *backend::ParseBotLevel(pszValue);
            options.bBotOptionGiven = true;
        } else if (arg == "--limit" && ParseLimit(pszValue, options.settings)) {
            options.bLimitGiven = true;
            options.bOnlyJoinsLimitGiven = options.bOnlyJoinsLimitGiven && std::string_view(pszValue).starts_with("joins=");
        } else {
            bTaken = false;
        }
        if (!bTaken) {
            // A store's URL may hold its password: it is shown without.
            const std::string value = pszValue == nullptr ? ""
                                      : arg == "--store"  ? backend::CPostgresStore::Redacted(pszValue)
                                                          : std::string(pszValue);
            std::fprintf(stderr, "%s: bad argument: %s%s%s\n", argv[0], argv[i], pszValue != nullptr ? " " : "",
                         value.c_str());
            PrintUsage(argv[0]);
            return 2;
        }
        ++i;
    }
    if (options.role == Role::Game && (options.wKindID == 0 || options.wServerID == 0 || !options.bGamePortGiven)) {
        std::fprintf(stderr, "%s: --role game needs --kind, --server-id and --port\n", argv[0]);
        PrintUsage(argv[0]);
        return 2;
    }
    if (options.role == Role::Logon && options.bBotOptionGiven) {
        std::fprintf(stderr, "%s: --bots and --bot-think belong to the game servers, not to --role logon (--bot-level too)\n", argv[0]);
        PrintUsage(argv[0]);
        return 2;
    }
    if (options.role == Role::Game && options.bLimitGiven && !options.bOnlyJoinsLimitGiven) {
        std::fprintf(stderr, "%s: of the --limit names only joins belongs to --role game\n", argv[0]);
        PrintUsage(argv[0]);
        return 2;
    }
    if (options.role != Role::Game && (options.wKindID != 0 || options.wServerID != 0)) {
        std::fprintf(stderr, "%s: --kind and --server-id belong to --role game\n", argv[0]);
        PrintUsage(argv[0]);
        return 2;
    }
    if (options.strPublish.empty()) {
        if (options.settings.strListenHost == "0.0.0.0") {
            std::fprintf(stderr, "%s: --listen 0.0.0.0 needs --publish, the address clients connect to\n", argv[0]);
            PrintUsage(argv[0]);
            return 2;
        }
        options.strPublish = options.settings.strListenHost;
    }
    options.settings.strPublishHost = options.strPublish;
    if (!options.bDataGiven) {
        options.settings.strDataFolder = DefaultDataFolder();
        if (options.settings.strDataFolder.empty()) {
            std::fprintf(stderr, "%s: no data folder: set HOME or XDG_DATA_HOME, or pass --data\n", argv[0]);
            return 2;
        }
    }
    return 0;
}

// Holds back floods of alike lines on stderr (see CLogThrottle).
void InstallLogThrottle() {
    auto throttle = std::make_shared<backend::CLogThrottle>();
    lvlog::SetLineHook([throttle](std::string_view line) {
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        std::size_t nHeldBack = 0;
        if (!throttle->Admit(line, static_cast<std::uint64_t>(
                                       std::chrono::duration_cast<std::chrono::milliseconds>(now).count()),
                             &nHeldBack))
            return false;
        if (nHeldBack > 0)
            std::fprintf(stderr, "D/%s: (%zu lines like the next one held back)\n", LVLOG_TAG, nHeldBack);
        return true;
    });
}

std::uint64_t WallClockMs() {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count());
}

// Waits for SIGINT or SIGTERM, running tick every interval meanwhile.
int WaitForStop(const sigset_t& stopSignals, std::chrono::milliseconds interval, const std::function<void()>& tick) {
    const timespec wait{static_cast<time_t>(interval.count() / 1000),
                        static_cast<long>((interval.count() % 1000) * 1000000)};
    for (;;) {
        const int nSignal = sigtimedwait(&stopSignals, nullptr, &wait);
        if (nSignal > 0) return nSignal;
        if (tick) tick();
    }
}

const char* SignalName(int nSignal) {
    return nSignal == SIGINT ? "SIGINT" : "SIGTERM";
}

std::u16string KindName(WORD wKindID) {
    return wKindID == backend::KIND_PAOHUZI ? u"跑胡子" : u"碰胡子";
}

int RunGameServer(const char* pszProgram, Options& options, const sigset_t& stopSignals,
                  const std::shared_ptr<backend::IServerStore>& store) {
    backend::CAccountStore accounts(store, options.settings.dwInitialRoomCards);
    backend::CRoomRegistry rooms(store);  // the log-on server opens them in its own process
    backend::tagGameServerOptions game;
    game.wTableCount = options.wTableCount;
    game.JoinsPerAddress = options.settings.JoinsPerAddress;
    game.bBots = options.bBots;
    game.dwBotThinkMs = options.dwBotThinkMs;
    game.BotFactory = backend::BotStrategyFactoryOfKind(options.wKindID, options.botLevel);
    game.Server.wKindID = options.wKindID;
    game.Server.wServerID = options.wServerID;
    game.Server.wSortID = options.wServerID;
    game.strListenHost = options.settings.strListenHost;
    game.Server.strHost = options.strPublish;
    game.Server.wPort = options.wGamePort == 0 ? PickFreePort() : options.wGamePort;
    game.Server.strKindName = KindName(options.wKindID);
    const std::string id = std::to_string(options.wServerID);
    game.Server.strServerName = KindName(options.wKindID) + u"房间 " + std::u16string(id.begin(), id.end());
    backend::CGameServer server(game, accounts, rooms);
    if (game.Server.wPort == 0 || !server.Start()) {
        std::fprintf(stderr, "%s: the game server of kind %u cannot listen on port %u at %s\n", pszProgram,
                     options.wKindID, game.Server.wPort, game.strListenHost.c_str());
        return 1;
    }
    game.Server.wPort = server.GetPort();
    // A heartbeat the store cannot take (a full disk) is missed, not fatal: the next one may pass.
    auto beat = [&] {
        try {
            store->PublishGameServer(game.Server, WallClockMs());
        } catch (const backend::CStoreError& e) {
            LvLog("tarnwick-server: heartbeat not written: %s", e.what());
        }
    };
    beat();
    LvLog("tarnwick-server: game server %u listed at %s:%u", options.wServerID, game.Server.strHost.c_str(),
          server.GetPort());
    LvLog("tarnwick-server: game server %u (kind %u) ready on port %u", options.wServerID, options.wKindID,
          server.GetPort());
    const int nSignal = WaitForStop(stopSignals, kHeartbeat, beat);
    LvLog("tarnwick-server: %s received, stopping", SignalName(nSignal));
    try {
        store->WithdrawGameServer(options.wServerID);
    } catch (const backend::CStoreError& e) {
        LvLog("tarnwick-server: not withdrawn from the list: %s", e.what());
    }
    server.Stop();
    LvLog("tarnwick-server: stopped");
    return 0;
}

int RunLogonServer(const char* pszProgram, Options& options, const sigset_t& stopSignals,
                   const std::shared_ptr<backend::IServerStore>& store) {
    options.settings.bListPublishedServers = true;
    options.settings.bShareRooms = true;
    options.settings.GameServers.clear();
    backend::LogonServer logon(options.settings, store);
    if (!logon.Start()) {
        std::fprintf(stderr, "%s: the log-on server cannot listen at %s:%u\n", pszProgram,
                     options.settings.strListenHost.c_str(), options.settings.wListenPort);
        return 1;
    }
    LvLog("tarnwick-server: log-on server ready on port %u", logon.GetPort());
    // Rooms of game servers that were killed and did not come back end here.
    const int nSignal = WaitForStop(stopSignals, kHeartbeat, [&] { logon.EndRoomsOfLapsedServers(); });
    LvLog("tarnwick-server: %s received, stopping", SignalName(nSignal));
    logon.Stop();
    LvLog("tarnwick-server: stopped");
    return 0;
}

int RunAll(const char* pszProgram, Options& options, const sigset_t& stopSignals,
           const std::shared_ptr<backend::IServerStore>& store) {
    backend::tagLogonSettings& settings = options.settings;
    // With a free log-on port, the game servers take free ports as well, and the game list names them.
    for (backend::tagGameServerSetting& server : settings.GameServers) {
        if (settings.wListenPort == 0) server.wPort = PickFreePort();
        server.strHost = options.strPublish;
    }

    backend::LogonServer logon(settings, store);

    std::vector<std::unique_ptr<backend::CGameServer>> games;
    for (const backend::tagGameServerSetting& server : settings.GameServers) {
        backend::tagGameServerOptions game;
        game.wTableCount = options.wTableCount;
        game.JoinsPerAddress = options.settings.JoinsPerAddress;
        game.bBots = options.bBots;
        game.dwBotThinkMs = options.dwBotThinkMs;
        game.BotFactory = backend::BotStrategyFactoryOfKind(server.wKindID, options.botLevel);
        game.Server = server;
        game.strListenHost = settings.strListenHost;
        auto pGame = std::make_unique<backend::CGameServer>(game, logon.Accounts(), logon.Rooms());
        if (server.wPort == 0 || !pGame->Start()) {
            std::fprintf(stderr, "%s: the game server of kind %u cannot listen on port %u\n", pszProgram,
                         server.wKindID, server.wPort);
            return 1;
        }
        LvLog("tarnwick-server: game server %u (kind %u) ready on port %u", server.wServerID, server.wKindID,
              pGame->GetPort());
        games.push_back(std::move(pGame));
    }
    // The log-on server opens last, so that every server its game list names is up once it answers.
    if (!logon.Start()) {
        std::fprintf(stderr, "%s: the log-on server cannot listen at %s:%u\n", pszProgram,
                     settings.strListenHost.c_str(), settings.wListenPort);
        return 1;
    }
    LvLog("tarnwick-server: log-on server ready on port %u", logon.GetPort());

    const int nSignal = WaitForStop(stopSignals, std::chrono::hours(1), {});
    LvLog("tarnwick-server: %s received, stopping", SignalName(nSignal));
    for (auto& game : games)
        game->Stop();
    logon.Stop();
    LvLog("tarnwick-server: stopped");
    return 0;
}

}  // namespace

// Where the face pictures are served by default.
constexpr std::uint16_t kFacePort = 8280;

int main(int argc, char** argv) {
    // Accounts, their hashes and the store's companions are the owner's alone, and so is every
    // file and folder the servers make.
    ::umask(S_IRWXG | S_IRWXO);
    // --settings FILE: the file's options come first, the command line after them wins.
    std::vector<std::string> args(argv, argv + argc);
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] != "--settings") continue;
        std::vector<std::string> fromFile;
        std::string strError;
        if (i + 1 >= args.size() || !cmdline::ReadSettingsFile(args[i + 1], fromFile, strError)) {
            std::fprintf(stderr, "%s: %s\n", argv[0], i + 1 >= args.size() ? "option --settings needs a value" : strError.c_str());
            PrintUsage(argv[0]);
            return 2;
        }
        args.erase(args.begin() + static_cast<std::ptrdiff_t>(i), args.begin() + static_cast<std::ptrdiff_t>(i) + 2);
        args.insert(args.begin() + 1, fromFile.begin(), fromFile.end());
        break;
    }
    std::vector<char*> argvAll;
    for (std::string& arg : args) argvAll.push_back(arg.data());
    argvAll.push_back(nullptr);
    Options options;
    if (const int rc = ParseOptions(static_cast<int>(args.size()), argvAll.data(), options); rc != 0) return rc < 0 ? 0 : rc;
    InstallLogThrottle();

    // Block the stop signals before any thread starts, so that every thread inherits the mask and
    // only the wait below receives them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    // A store that cannot be used stops the server here: it is never replaced by an empty one.
    std::shared_ptr<backend::IServerStore> store;
    try {
        store = backend::OpenServerStore(options.settings);
    } catch (const backend::CStoreError& e) {
        std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
        return 1;
    }
    LvLog("tarnwick-server: data in %s, store %s", options.settings.strDataFolder.c_str(),
          backend::StoreName(options.settings.strStore, options.settings.strDataFolder).c_str());

    // The face pictures the log-on server points every account at ("faces/" in the data folder), on
    // the face port or, when that is taken, a free one. With --port 0 every server takes a free port,
    // this one too, so that runs side by side never meet on a fixed port.
    std::unique_ptr<backend::CFaceServer> faces;
    if (options.role != Role::Game) {
        faces = std::make_unique<backend::CFaceServer>(options.settings.strDataFolder + "/faces/");
        faces->DrawMissingFaces(true);
        const bool bFreePorts = options.settings.wListenPort == 0;
        const std::string& listen = options.settings.strListenHost;
        if ((!bFreePorts && faces->Start(listen, kFacePort)) || faces->Start(listen, 0))
            options.settings.strFaceAddressPrefix =
                "http://" + options.strPublish + ":" + std::to_string(faces->GetPort()) + "/face/";
        else
            LvLog("tarnwick-server: no face server; accounts keep the face address their WeChat identity gives");
    }

    switch (options.role) {
        case Role::Logon:
            return RunLogonServer(argv[0], options, stopSignals, store);
        case Role::Game:
            return RunGameServer(argv[0], options, stopSignals, store);
        case Role::All:
            break;
    }
    return RunAll(argv[0], options, stopSignals, store);
}
