// tarnwick-server: the reference servers. By default one process runs the log-on server and the
// game servers it lists (one per game kind, sharing its accounts and rooms) until SIGINT or
// SIGTERM. With --role it runs one role: the log-on server, listing the game servers that have
// published themselves in the shared store, or one game server, which publishes itself there (with
// the address clients are to connect to) with a heartbeat and withdraws when it stops; the roles
// may run on several hosts sharing one PostgreSQL database. Accounts, room cards and room history live
// in the data folder. Every connection and request is logged; floods of alike lines are held back.
// With --admin-port each process serves its metrics and health to the operators (AdminPort.h).
#include <algorithm>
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
#include "backend/metrics/ServerMetrics.h"
#include "backend/server/AdminPort.h"
#include "backend/server/LogThrottle.h"
#include "backend/store/OpenStore.h"
#include "backend/store/PostgresStore.h"
#include "kernel/CommandLine.h"
#include "kernel/LvLog.h"

namespace {

enum class Role { All, Logon, Game };

// Where the admin port listens unless told otherwise: what it tells is for the machine's collector.
constexpr const char* kAdminHost = "127.0.0.1";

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
    // io threads of each game server (0: one per core).
    DWORD dwThreads = backend::tagGameServerOptions{}.dwThreads;
    bool bThreadsGiven = false;
    bool bLimitGiven = false;
    bool bOnlyJoinsLimitGiven = true;  // every --limit given named joins
    // --publish: what clients are told to connect to (empty: the listen address).
    std::string strPublish;
    // The operators' HTTP port (metrics and health): none unless --admin-port names one.
    bool bAdmin = false;
    WORD wAdminPort = 0;
    std::string strAdminHost = kAdminHost;
    lvlog::Format logFormat = lvlog::Format::Plain;
};

bool ParseMilliseconds(const std::string& text, unsigned long ulMax, DWORD& dwValue);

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
bool ParseLimit(std::string_view text, backend::tagLogonSettings& settings) {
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
        if (slash == std::string::npos || !ParseMilliseconds(value.substr(0, slash), 1'000'000, dwBurst) ||
            dwBurst == 0 || !ParseMilliseconds(value.substr(slash + 1), 86'400'000, dwRefillMs) || dwRefillMs == 0)
            return false;
        settings.*limit.pLimit = {dwBurst, dwRefillMs};
        return true;
    }
    return false;
}

// The longest think time a bot may be given: longer would only make a room look hung.
constexpr long kMaxBotThinkMs = 60000;
// The most io threads a game server may be given.
constexpr long kMaxThreads = 256;

// How often a game server of its own process renews its entry in the store.
constexpr auto kHeartbeat = std::chrono::milliseconds(1000);

void PrintUsage(std::FILE* pOut, const char* pszProgram) {
    std::fprintf(pOut,
                 "usage: %s [--listen ADDR] [--publish HOST] [--port PORT] [--data DIR] [--store URL]\n"
                 "                [--bots on|off] [--bot-think MS] [--bot-level easy|normal|strong] [--threads N]\n"
                 "                [--limit NAME=N/MS]... [--admin-port P] [--admin-listen ADDR] [--log-format text|json]\n"
                 "       %s --role logon [--listen ADDR] [--publish HOST] [--port PORT] [--data DIR]\n"
                 "                [--store URL] [--limit NAME=N/MS]... [--admin-port P] [--admin-listen ADDR]\n"
                 "       %s --role game --kind 316|324 --server-id N --port P [--listen ADDR]\n"
                 "                [--publish HOST] [--data DIR] [--store URL] [--bots on|off]\n"
                 "                [--bot-think MS] [--bot-level easy|normal|strong] [--threads N]\n"
                 "                [--admin-port P] [--admin-listen ADDR]\n"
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
                 "  --threads N       io threads of each game server, 1..256, its connections and tables\n"
                 "                    spread over them (default: one per core)\n"
                 "  --limit NAME=N/MS what the clients of one source address may do at the log-on server\n"
                 "                    (joins: at the game servers too, the only one --role game takes):\n"
                 "                    N at once, then one more every MS milliseconds; NAME=off for no\n"
                 "                    limit. Names: registrations (new accounts, default 10/30000),\n"
                 "                    registrations-all (new accounts of every address together, default\n"
                 "                    100/100), joins (room numbers tried, default 20/2000), opens (rooms\n"
                 "                    opened, default 10/10000). Every client of this machine comes from\n"
                 "                    127.0.0.1: tests and load runs of many players set their own\n"
                 "  --admin-port P    serve the operators' HTTP port: GET /metrics (Prometheus text) and\n"
                 "                    GET /healthz (200, or 503 naming the failing check); 0 picks a free\n"
                 "                    port, logged as \"admin: metrics and health on http://ADDR:P/\";\n"
                 "                    default: none\n"
                 "  --admin-listen A  the address it listens at (default 127.0.0.1)\n"
                 "  --log-format F    the log on standard error: text (default), or json, one JSON\n"
                 "                    object a line\n",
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
bool IsPublishableHost(const std::string& text) {
    if (text.empty() || text.size() > backend::STORE_HOST_BYTES) return false;
    for (const char c : text) {
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-'))
            return false;
    }
    return true;
}

bool ParseMilliseconds(const std::string& text, unsigned long ulMax, DWORD& dwValue) {
    if (text.empty() || text[0] < '0' || text[0] > '9') return false;
    char* pszEnd = nullptr;
    const unsigned long ulValue = std::strtoul(text.c_str(), &pszEnd, 10);
    if (*pszEnd != 0 || ulValue > ulMax) return false;
    dwValue = static_cast<DWORD>(ulValue);
    return true;
}

// An address the admin port can be bound to: a numeric IPv4 or IPv6 address, or localhost.
bool IsListenAddress(const std::string& text) {
    unsigned char buffer[sizeof(in6_addr)];
    return text == "localhost" || ::inet_pton(AF_INET, text.c_str(), buffer) == 1 ||
           ::inet_pton(AF_INET6, text.c_str(), buffer) == 1;
}

// The default data folder, as the XDG base directories name it; empty when neither is set.
std::string DefaultDataFolder() {
    const char* pszData = std::getenv("XDG_DATA_HOME");
    if (pszData != nullptr && pszData[0] == '/') return std::string(pszData) + "/tarnwick";
    const char* pszHome = std::getenv("HOME");
    if (pszHome != nullptr && pszHome[0] == '/') return std::string(pszHome) + "/.local/share/tarnwick";
    return {};
}

// One option of the command line; false with the reason in the reader.
bool ParseOption(cmdline::CArgs& args, Options& options) {
    std::string value;
    long lValue = 0;
    auto word = [&](long lMin, WORD& wValue) {
        if (!args.Number(lMin, 65535, lValue)) return false;
        wValue = static_cast<WORD>(lValue);
        return true;
    };
    if (args.Is("--listen") || args.Is("--host")) {
        if (!args.Value(value)) return false;
        options.settings.strListenHost = backend::ListenAddressOf(value);
        if (options.settings.strListenHost.empty())
            return args.Fail("--listen takes a numeric IPv4 address (or localhost), not \"" + value + "\"");
    } else if (args.Is("--publish")) {
        if (!args.Value(options.strPublish)) return false;
        if (!IsPublishableHost(options.strPublish))
            return args.Fail("--publish takes a host name or address of at most 63 letters, digits, dots and "
                             "hyphens, not \"" + options.strPublish + "\"");
    } else if (args.Is("--port")) {
        if (!word(0, options.wGamePort)) return false;
        options.settings.wListenPort = options.wGamePort;
        options.bGamePortGiven = true;
    } else if (args.Is("--data")) {
        if (!args.Value(options.settings.strDataFolder)) return false;
        options.bDataGiven = true;
    } else if (args.Is("--store")) {
        if (!args.Value(value)) return false;
        // A store's URL may hold its password: it is shown without.
        if (!backend::CPostgresStore::IsUrl(value))
            return args.Fail("--store takes postgresql://USER:PASSWORD@HOST:PORT/DATABASE, not \"" +
                             backend::CPostgresStore::Redacted(value) + "\"");
        options.settings.strStore = value;
    } else if (args.Is("--role")) {
        if (!args.Choice({"logon", "game"}, value)) return false;
        options.role = value == "logon" ? Role::Logon : Role::Game;
    } else if (args.Is("--kind")) {
        if (!args.Choice({"316", "324"}, value)) return false;
        options.wKindID = value == "316" ? backend::KIND_PAOHUZI : backend::KIND_PENGHUZI;
    } else if (args.Is("--server-id")) {
        if (!word(1, options.wServerID)) return false;
    } else if (args.Is("--tables")) {
        if (!word(1, options.wTableCount)) return false;
    } else if (args.Is("--bots")) {
        if (!args.Choice({"on", "off"}, value)) return false;
        options.bBots = value == "on";
        options.bBotOptionGiven = true;
    } else if (args.Is("--bot-think")) {
        if (!args.Number(0, kMaxBotThinkMs, lValue)) return false;
        options.dwBotThinkMs = static_cast<DWORD>(lValue);
        options.bBotOptionGiven = true;
    } else if (args.Is("--bot-level")) {
        if (!args.Choice({"easy", "normal", "strong"}, value)) return false;
        options.botLevel = *backend::ParseBotLevel(value);
        options.bBotOptionGiven = true;
    } else if (args.Is("--threads")) {
        if (!args.Number(1, kMaxThreads, lValue)) return false;
        options.dwThreads = static_cast<DWORD>(lValue);
        options.bThreadsGiven = true;
    } else if (args.Is("--limit")) {
        if (!args.Value(value)) return false;
        if (!ParseLimit(value, options.settings))
            return args.Fail("--limit takes NAME=N/MS (N from 1, MS from 1) or NAME=off, NAME one of registrations, "
                             "registrations-all, joins, opens; not \"" + value + "\"");
        options.bLimitGiven = true;
        options.bOnlyJoinsLimitGiven = options.bOnlyJoinsLimitGiven && value.starts_with("joins=");
    } else if (args.Is("--admin-port")) {
        if (!word(0, options.wAdminPort)) return false;
        options.bAdmin = true;
    } else if (args.Is("--admin-listen")) {
        if (!args.Value(options.strAdminHost)) return false;
        if (!IsListenAddress(options.strAdminHost))
            return args.Fail("--admin-listen takes an IPv4 or IPv6 address, not \"" + options.strAdminHost + "\"");
    } else if (args.Is("--log-format")) {
        if (!args.Choice({"text", "json"}, value)) return false;
        options.logFormat = value == "json" ? lvlog::Format::Json : lvlog::Format::Plain;
    } else if (args.Is("--settings")) {
        return args.Fail("--settings is given once, on the command line");
    } else {
        return args.Unknown();
    }
    return true;
}

enum class Parsed { Run, Help, Error };

// The options, then whether they fit together; the reason in strError.
Parsed ParseOptions(std::vector<std::string> arguments, Options& options, std::string& strError) {
    cmdline::CArgs args(std::move(arguments));
    while (args.Next()) {
        if (args.IsHelp()) return Parsed::Help;
        if (!ParseOption(args, options)) {
            strError = args.Error();
            return Parsed::Error;
        }
    }
    auto fail = [&](const char* pszReason) {
        strError = pszReason;
        return Parsed::Error;
    };
    if (options.role == Role::Game && (options.wKindID == 0 || options.wServerID == 0 || !options.bGamePortGiven))
        return fail("--role game needs --kind, --server-id and --port");
    if (options.role == Role::Logon && options.bThreadsGiven)
        return fail("--threads belongs to the game servers, not to --role logon");
    if (options.role == Role::Logon && options.bBotOptionGiven)
        return fail("--bots and --bot-think belong to the game servers, not to --role logon (--bot-level too)");
    if (options.role == Role::Game && options.bLimitGiven && !options.bOnlyJoinsLimitGiven)
        return fail("of the --limit names only joins belongs to --role game");
    if (options.role != Role::Game && (options.wKindID != 0 || options.wServerID != 0))
        return fail("--kind and --server-id belong to --role game");
    if (!options.bAdmin && options.strAdminHost != kAdminHost) return fail("--admin-listen needs --admin-port");
    if (options.strPublish.empty()) {
        if (options.settings.strListenHost == "0.0.0.0")
            return fail("--listen 0.0.0.0 needs --publish, the address clients connect to");
        options.strPublish = options.settings.strListenHost;
    }
    options.settings.strPublishHost = options.strPublish;
    if (!options.bDataGiven) {
        options.settings.strDataFolder = DefaultDataFolder();
        if (options.settings.strDataFolder.empty()) return fail("no data folder: set HOME or XDG_DATA_HOME, or pass --data");
    }
    return Parsed::Run;
}

// The arguments after the program's name, with those of the --settings file put first (so that
// the command line after them wins); false with the reason when the file cannot be read.
bool ExpandSettings(int argc, char** argv, std::vector<std::string>& args, std::string& strError) {
    args.assign(argv + (argc > 0 ? 1 : 0), argv + argc);
    const auto it = std::find(args.begin(), args.end(), "--settings");
    if (it == args.end()) return true;
    if (it + 1 == args.end() || (it + 1)->empty() || (it + 1)->starts_with("--")) {
        strError = "option --settings needs a value";
        return false;
    }
    std::vector<std::string> fromFile;
    if (!cmdline::ReadSettingsFile(*(it + 1), fromFile, strError)) return false;
    args.erase(it, it + 2);
    args.insert(args.begin(), fromFile.begin(), fromFile.end());
    return true;
}

std::uint64_t WallClockMs();

// Holds back floods of alike lines on stderr (see CLogThrottle), each line held back counted; the
// line that says how many went is in the log's format.
void InstallLogThrottle(backend::metrics::Role role, lvlog::Format format) {
    auto throttle = std::make_shared<backend::CLogThrottle>();
    lvlog::SetLineHook([throttle, role, format](std::string_view line) {
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        std::size_t nHeldBack = 0;
        if (!throttle->Admit(line, static_cast<std::uint64_t>(
                                       std::chrono::duration_cast<std::chrono::milliseconds>(now).count()),
                             &nHeldBack)) {
            backend::metrics::CountRefusal(role, backend::metrics::Refusal::LogLines);
            return false;
        }
        if (nHeldBack > 0) {
            const std::string text = "(" + std::to_string(nHeldBack) + " lines like the next one held back)";
            if (format == lvlog::Format::Json)
                std::fprintf(stderr, "%s\n", lvlog::JsonLine(text, WallClockMs()).c_str());
            else
                std::fprintf(stderr, "D/%s: %s\n", LVLOG_TAG, text.c_str());
        }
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

// The admin port the options ask for (none without --admin-port).
backend::CAdminPort AdminPortOf(const Options& options, const std::shared_ptr<backend::IServerStore>& store) {
    std::optional<backend::CAdminPort::tagAddress> address;
    if (options.bAdmin) address = backend::CAdminPort::tagAddress{options.strAdminHost, options.wAdminPort};
    return backend::CAdminPort(address, store, options.settings.strStore, options.settings.strDataFolder,
                               options.settings.strListenHost);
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
    game.dwThreads = options.dwThreads;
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
        LvLog("%s: the game server of kind %u cannot listen on port %u at %s", pszProgram, options.wKindID,
              game.Server.wPort, game.strListenHost.c_str());
        return 1;
    }
    game.Server.wPort = server.GetPort();
    backend::CAdminPort admin = AdminPortOf(options, store);
    admin.WatchGameServer(server);
    if (!admin.Start()) return 1;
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
        LvLog("%s: the log-on server cannot listen at %s:%u", pszProgram, options.settings.strListenHost.c_str(),
              options.settings.wListenPort);
        return 1;
    }
    backend::CAdminPort admin = AdminPortOf(options, store);
    admin.WatchEndpoint("log-on server endpoint", logon.GetPort());
    if (!admin.Start()) return 1;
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
        game.dwThreads = options.dwThreads;
        game.BotFactory = backend::BotStrategyFactoryOfKind(server.wKindID, options.botLevel);
        game.Server = server;
        game.strListenHost = settings.strListenHost;
        auto pGame = std::make_unique<backend::CGameServer>(game, logon.Accounts(), logon.Rooms());
        if (server.wPort == 0 || !pGame->Start()) {
            LvLog("%s: the game server of kind %u cannot listen on port %u", pszProgram, server.wKindID, server.wPort);
            return 1;
        }
        LvLog("tarnwick-server: game server %u (kind %u) ready on port %u", server.wServerID, server.wKindID,
              pGame->GetPort());
        games.push_back(std::move(pGame));
    }
    // The log-on server opens last, so that every server its game list names is up once it answers.
    if (!logon.Start()) {
        LvLog("%s: the log-on server cannot listen at %s:%u", pszProgram, settings.strListenHost.c_str(),
              settings.wListenPort);
        return 1;
    }
    backend::CAdminPort admin = AdminPortOf(options, store);
    admin.WatchEndpoint("log-on server endpoint", logon.GetPort());
    for (const auto& game : games) admin.WatchGameServer(*game);
    if (!admin.Start()) return 1;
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
    std::vector<std::string> args;
    std::string strError;
    Options options;
    if (!ExpandSettings(argc, argv, args, strError)) return cmdline::Refuse(argv[0], strError, PrintUsage);
    switch (ParseOptions(std::move(args), options, strError)) {
        case Parsed::Help: PrintUsage(stdout, argv[0]); return 0;
        case Parsed::Error: return cmdline::Refuse(argv[0], strError, PrintUsage);
        case Parsed::Run: break;
    }
    lvlog::SetFormat(options.logFormat);
    InstallLogThrottle(options.role == Role::Game ? backend::metrics::Role::Game : backend::metrics::Role::Logon,
                       options.logFormat);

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
        LvLog("%s: %s", argv[0], e.what());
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
