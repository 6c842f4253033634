// tarnwick-server: the reference servers of one machine. Runs the log-on server and the game servers
// it lists (one per game kind, sharing its accounts and rooms) until SIGINT or SIGTERM; every
// connection and request is logged.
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
#include <unistd.h>

#include <memory>
#include <vector>

#include "backend/game/GameServer.h"

#include "backend/logon/LogonServer.h"
#include "kernel/LvLog.h"

namespace {

void PrintUsage(const char* pszProgram) {
    std::fprintf(stderr,
                 "usage: %s [--host HOST] [--port PORT]\n"
                 "  --host HOST  address to listen at (default 127.0.0.1; loopback only)\n"
                 "  --port PORT  log-on server port (default 8200; 0 picks a free one, and free ports\n"
                 "               for the game servers too)\n",
                 pszProgram);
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

bool ParsePort(const char* pszText, WORD& wPort) {
    if (pszText == nullptr || *pszText == 0) return false;
    char* pszEnd = nullptr;
    const unsigned long ulValue = std::strtoul(pszText, &pszEnd, 10);
    if (*pszEnd != 0 || ulValue > 65535 || pszText[0] == '-' || pszText[0] == '+') return false;
    wPort = static_cast<WORD>(ulValue);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    backend::tagLogonSettings settings;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const char* pszValue = i + 1 < argc ? argv[i + 1] : nullptr;
        if (arg == "--help" || arg == "-h") {
            PrintUsage(argv[0]);
            return 0;
        }
        if (arg == "--host" && pszValue != nullptr) {
            settings.strListenHost = pszValue;
            ++i;
        } else if (arg == "--port" && ParsePort(pszValue, settings.wListenPort)) {
            ++i;
        } else {
            std::fprintf(stderr, "%s: bad argument: %s\n", argv[0], argv[i]);
            PrintUsage(argv[0]);
            return 2;
        }
    }

    // Block the stop signals before any thread starts, so that every thread inherits the mask and
    // only sigwait below receives them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    // With a free log-on port, the game servers take free ports as well, and the game list names them.
    if (settings.wListenPort == 0) {
        for (backend::tagGameServerSetting& server : settings.GameServers)
            server.wPort = PickFreePort();
    }

    backend::LogonServer logon(settings);

    std::vector<std::unique_ptr<backend::CGameServer>> games;
    for (const backend::tagGameServerSetting& server : settings.GameServers) {
        backend::tagGameServerOptions options;
        options.Server = server;
        auto game = std::make_unique<backend::CGameServer>(options, logon.Accounts(), logon.Rooms());
        if (server.wPort == 0 || !game->Start()) {
            std::fprintf(stderr, "%s: the game server of kind %u cannot listen on port %u\n", argv[0],
                         server.wKindID, server.wPort);
            return 1;
        }
        LvLog("tarnwick-server: game server %u (kind %u) ready on port %u", server.wServerID, server.wKindID,
              game->GetPort());
        games.push_back(std::move(game));
    }
    // The log-on server opens last, so that every server its game list names is up once it answers.
    if (!logon.Start()) {
        std::fprintf(stderr, "%s: the log-on server cannot listen at %s:%u\n", argv[0],
                     settings.strListenHost.c_str(), settings.wListenPort);
        return 1;
    }
    LvLog("tarnwick-server: log-on server ready on port %u", logon.GetPort());

    int nSignal = 0;
    sigwait(&stopSignals, &nSignal);
    LvLog("tarnwick-server: %s received, stopping", nSignal == SIGINT ? "SIGINT" : "SIGTERM");
    for (auto& game : games)
        game->Stop();
    logon.Stop();
    LvLog("tarnwick-server: stopped");
    return 0;
}
