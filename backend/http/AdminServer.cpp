#include "backend/http/AdminServer.h"

#include <httplib.h>

#include "kernel/LvLog.h"

namespace backend {

bool CAdminServer::Start(const std::string& strHost, std::uint16_t wPort) {
    auto pServer = CHttpListener::MakeServer();
    pServer->Get("/metrics", [this](const httplib::Request&, httplib::Response& response) {
        response.set_content(m_registry.Exposition(), "text/plain; version=0.0.4; charset=utf-8");
    });
    pServer->Get("/healthz", [this](const httplib::Request&, httplib::Response& response) {
        const std::vector<std::string> problems = m_registry.Problems();
        std::string strBody = problems.empty() ? "ok\n" : "";
        for (const std::string& strProblem : problems) strBody += strProblem + "\n";
        response.status = problems.empty() ? 200 : 503;
        response.set_content(strBody, "text/plain; charset=utf-8");
    });
    if (!m_listener.Listen(std::move(pServer), strHost, wPort)) {
        LvLog("admin: cannot listen at %s:%u", strHost.c_str(), static_cast<unsigned>(wPort));
        return false;
    }
    LvLog("admin: metrics and health on http://%s:%u/", strHost.c_str(), static_cast<unsigned>(GetPort()));
    return true;
}

}  // namespace backend
