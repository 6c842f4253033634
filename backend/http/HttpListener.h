// One cpp-httplib server on a thread of its own, for the servers' HTTP ends (face pictures, the
// admin port): bound to host:port (0: a free one), serving from the moment Listen returns true,
// and stopped and joined by Stop or the destructor.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace backend {

class CHttpListener {
public:
    CHttpListener();
    ~CHttpListener();  // stops
    CHttpListener(const CHttpListener&) = delete;
    CHttpListener& operator=(const CHttpListener&) = delete;

    // Binds the server (its handlers set) and serves it; false when the address cannot be bound.
    bool Listen(std::unique_ptr<httplib::Server> pServer, const std::string& strHost, std::uint16_t wPort);
    void Stop();
    bool IsRunning() const { return m_pServer != nullptr; }
    std::uint16_t GetPort() const { return m_wPort; }
    const std::string& GetHost() const { return m_strHost; }

    // A server whose socket options let a restart bind at once but never share the port.
    static std::unique_ptr<httplib::Server> MakeServer();

private:
    std::unique_ptr<httplib::Server> m_pServer;
    std::thread m_Thread;
    std::string m_strHost = "127.0.0.1";
    std::uint16_t m_wPort = 0;
};

}  // namespace backend
