#include "backend/server/AdminPort.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "backend/game/GameServer.h"
#include "backend/store/OpenStore.h"
#include "kernel/LvLog.h"

namespace backend {

std::string AcceptsConnections(const std::string& strHost, WORD wPort) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    if (::inet_pton(AF_INET, strHost.c_str(), &addr.sin_addr) != 1) return "no IPv4 address " + strHost;
    if (addr.sin_addr.s_addr == htonl(INADDR_ANY)) addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::string("no socket: ") + std::strerror(errno);
    addr.sin_port = htons(wPort);
    int nError = 0;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
        nError = errno;
        if (nError == EINPROGRESS) {
            pollfd wait{fd, POLLOUT, 0};
            socklen_t length = sizeof(nError);
            if (::poll(&wait, 1, 1000) != 1)
                nError = ETIMEDOUT;
            else if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &nError, &length) != 0)
                nError = errno;
        }
    }
    ::close(fd);
    if (nError == 0) return {};
    return "port " + std::to_string(wPort) + " does not accept connections: " + std::strerror(nError);
}

CAdminPort::CAdminPort(std::optional<tagAddress> address, std::shared_ptr<IServerStore> store, std::string strStore,
                       std::string strDataFolder, std::string strServersHost)
    : m_address(std::move(address)), m_strServersHost(std::move(strServersHost)) {
    if (!m_address) return;
    m_registrations.push_back(metrics::Registry().HealthCheck(
        "store", [store = std::move(store), strStore = std::move(strStore), strData = std::move(strDataFolder)] {
            return StoreProblem(*store, strStore, strData);
        }));
}

CAdminPort::~CAdminPort() {
    // No scrape is served once the checks and gauges start to go.
    m_server.Stop();
}

void CAdminPort::WatchEndpoint(const std::string& strWhat, WORD wPort) {
    if (!m_address) return;
    m_registrations.push_back(metrics::Registry().HealthCheck(
        strWhat, [wPort, host = m_strServersHost] { return AcceptsConnections(host, wPort); }));
}

void CAdminPort::WatchGameServer(const CGameServer& server) {
    if (!m_address) return;
    m_registrations.push_back(metrics::Registry().Gauge(
        "tarnwick_accounts_logged_on", "Players logged on now (on the plaza, or at a game server)",
        [&server] { return static_cast<double>(server.GetOnlineCount()); }, {{"role", "game"}}));
    WatchEndpoint("game server " + std::to_string(server.GetServerID()) + " endpoint", server.GetPort());
}

bool CAdminPort::Start() {
    if (!m_address) return true;
    if (m_server.Start(m_address->strHost, m_address->wPort)) return true;
    LvLog("tarnwick-server: the admin port cannot listen at %s:%u", m_address->strHost.c_str(), m_address->wPort);
    return false;
}

}  // namespace backend
