// The operators' port of one tarnwick-server process (--admin-port): a CAdminServer serving the
// process's metrics, with the health checks of the store and of each server's endpoint, and the
// gauges read from its game servers. Made after the servers it watches, so that it goes (and its
// checks and gauges with it) before they do. Without a port asked for, it does nothing.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "backend/http/AdminServer.h"
#include "backend/metrics/Metrics.h"
#include "backend/store/ServerStore.h"
#include "kernel/KernelTypes.h"

namespace backend {

class CGameServer;

class CAdminPort {
public:
    struct tagAddress {
        std::string strHost;
        WORD wPort = 0;  // 0: a free one
    };
    // The store's check names what keeps it from serving (StoreProblem of OpenStore.h); the
    // endpoints' checks connect to strServersHost, the numeric IPv4 address the process's servers
    // listen at (--listen).
    CAdminPort(std::optional<tagAddress> address, std::shared_ptr<IServerStore> store, std::string strStore,
               std::string strDataFolder, std::string strServersHost = "127.0.0.1");
    ~CAdminPort();
    CAdminPort(const CAdminPort&) = delete;
    CAdminPort& operator=(const CAdminPort&) = delete;

    // A check that the port accepts connections, named strWhat ("log-on server endpoint").
    void WatchEndpoint(const std::string& strWhat, WORD wPort);
    // The players logged on to the server, and its endpoint.
    void WatchGameServer(const CGameServer& server);
    // Serves; false (logged, with why) when its address cannot be bound.
    bool Start();

private:
    std::optional<tagAddress> m_address;
    std::string m_strServersHost;
    CAdminServer m_server;
    std::vector<metrics::CRegistration> m_registrations;
};

// Empty when a connection to the port at the numeric IPv4 address (0.0.0.0: this host's loopback
// address) is accepted within a second, else why not.
std::string AcceptsConnections(const std::string& strHost, WORD wPort);

}  // namespace backend
