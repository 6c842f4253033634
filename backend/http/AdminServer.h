// The operators' HTTP port of a server process: GET /metrics answers every metric of the process in
// the Prometheus text format, GET /healthz answers 200 "ok" while every health check passes, else
// 503 with what is wrong, one line each. Bound to the loopback address unless told otherwise: what
// it tells is for the operator's collector on the machine, not for players.
#pragma once

#include <cstdint>
#include <string>

#include "backend/http/HttpListener.h"
#include "backend/metrics/Metrics.h"

namespace backend {

class CAdminServer {
public:
    explicit CAdminServer(metrics::CRegistry& registry = metrics::Registry()) : m_registry(registry) {}
    CAdminServer(const CAdminServer&) = delete;
    CAdminServer& operator=(const CAdminServer&) = delete;

    bool Start(const std::string& strHost = "127.0.0.1", std::uint16_t wPort = 0);
    void Stop() { m_listener.Stop(); }
    std::uint16_t GetPort() const { return m_listener.GetPort(); }

private:
    metrics::CRegistry& m_registry;
    CHttpListener m_listener;
};

}  // namespace backend
