#include "backend/http/HttpListener.h"

#include <httplib.h>

namespace backend {

CHttpListener::CHttpListener() = default;
CHttpListener::~CHttpListener() { Stop(); }

std::unique_ptr<httplib::Server> CHttpListener::MakeServer() {
    auto pServer = std::make_unique<httplib::Server>();
    // The library's default also shares the port (SO_REUSEPORT): a second server on a taken port
    // would silently take half its connections. Address reuse alone lets a restart bind at once.
    pServer->set_socket_options([](int nSocket) {
        int nOn = 1;
        ::setsockopt(nSocket, SOL_SOCKET, SO_REUSEADDR, &nOn, sizeof(nOn));
    });
    return pServer;
}

bool CHttpListener::Listen(std::unique_ptr<httplib::Server> pServer, const std::string& strHost, std::uint16_t wPort) {
    Stop();
    const int nPort = wPort == 0 ? pServer->bind_to_any_port(strHost) : (pServer->bind_to_port(strHost, wPort) ? wPort : -1);
    if (nPort <= 0) return false;
    m_strHost = strHost;
    m_wPort = static_cast<std::uint16_t>(nPort);
    m_pServer = std::move(pServer);
    m_Thread = std::thread([pServer = m_pServer.get()] { pServer->listen_after_bind(); });
    return true;
}

void CHttpListener::Stop() {
    if (!m_pServer) return;
    // stop() before the accept loop runs would be missed: wait until it runs.
    while (m_Thread.joinable() && !m_pServer->is_running()) std::this_thread::yield();
    m_pServer->stop();
    if (m_Thread.joinable()) m_Thread.join();
    m_pServer.reset();
}

}  // namespace backend
