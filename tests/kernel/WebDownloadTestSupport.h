// Peers and a sink for the web download tests: a scripted HTTP peer on loopback TCP that hands each
// accepted connection to a function of the test (to answer in pieces, cut a body short or say
// "200 Found"), and a sink that records every event and the body.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kernel/WebDownload.h"

namespace webtest {

// Accepts connections on 127.0.0.1 (a free port) and runs the script for each, one at a time.
class CScriptedPeer {
public:
    using Script = std::function<void(CScriptedPeer& peer, int nDescriptor)>;

    explicit CScriptedPeer(Script script) : m_Script(std::move(script)) {
        m_nListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int nOn = 1;
        ::setsockopt(m_nListen, SOL_SOCKET, SO_REUSEADDR, &nOn, sizeof(nOn));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_nListen, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        ::listen(m_nListen, 8);
        socklen_t nLength = sizeof(address);
        ::getsockname(m_nListen, reinterpret_cast<sockaddr*>(&address), &nLength);
        m_wPort = ntohs(address.sin_port);
        m_Thread = std::thread([this] {
            for (;;) {
                int fd = ::accept(m_nListen, nullptr, nullptr);
                if (fd < 0) return;
                ++m_nConnections;
                m_Script(*this, fd);
                ::close(fd);
            }
        });
    }
    ~CScriptedPeer() {
        ::shutdown(m_nListen, SHUT_RDWR);
        ::close(m_nListen);
        m_Thread.join();
    }

    WORD Port() const { return m_wPort; }
    std::string Url(const std::string& strPath) const {
        return "http://127.0.0.1:" + std::to_string(m_wPort) + strPath;
    }
    int Connections() const { return m_nConnections.load(); }

    // Reads one request (up to its blank line); "" when the client closed first.
    std::string ReadRequest(int fd) {
        std::string strRequest;
        char c;
        while (strRequest.find("\r\n\r\n") == std::string::npos) {
            if (::recv(fd, &c, 1, 0) != 1) return {};
            strRequest += c;
        }
        std::lock_guard lock(m_Mutex);
        m_Requests.push_back(strRequest);
        return strRequest;
    }
    static void Write(int fd, const std::string& strData) {
        ::send(fd, strData.data(), strData.size(), MSG_NOSIGNAL);
    }
    std::vector<std::string> Requests() {
        std::lock_guard lock(m_Mutex);
        return m_Requests;
    }

private:
    Script m_Script;
    int m_nListen = -1;
    WORD m_wPort = 0;
    std::thread m_Thread;
    std::atomic<int> m_nConnections{0};
    std::mutex m_Mutex;
    std::vector<std::string> m_Requests;
};

// Records the events of one download.
class CRecordingSink : public IWebDownloadSink {
public:
    void Release() override {}
    void* QueryInterface(REFGUID Guid, DWORD dwQueryVer) override {
        QUERYINTERFACE(IWebDownloadSink, Guid, dwQueryVer);
        QUERYINTERFACE_IUNKNOWNEX(IWebDownloadSink, Guid, dwQueryVer);
        return nullptr;
    }
    bool OnDownLoadError(enDownLoadError DownLoadError, INT nErrorCode) override {
        std::lock_guard lock(m_Mutex);
        m_Events.push_back("error " + std::to_string(DownLoadError) + " " + std::to_string(nErrorCode));
        m_bEnded = true;
        m_Ended.notify_all();
        return true;
    }
    bool OnDownLoadStatus(enDownLoadStatus DownLoadStatus) override {
        std::lock_guard lock(m_Mutex);
        m_Events.push_back("status " + std::to_string(DownLoadStatus));
        if (DownLoadStatus == DownLoadStatus_Finished) {
            m_bEnded = true;
            m_Ended.notify_all();
        }
        return true;
    }
    bool OnDataStream(const void* pcbMailData, WORD wStreamSize) override {
        std::lock_guard lock(m_Mutex);
        m_strBody.append(static_cast<const char*>(pcbMailData), wStreamSize);
        ++m_nBlocks;
        return true;
    }
    bool OnDataInformation(DWORD dwTotalFileSize, const char* pszEntityTag, const char* pszLocation) override {
        std::lock_guard lock(m_Mutex);
        m_Events.push_back("info " + std::to_string(dwTotalFileSize) + " [" + pszEntityTag + "] " + pszLocation);
        return true;
    }

    // Waits for the end (finished or error); false on time-out.
    bool WaitForEnd(std::chrono::seconds limit = std::chrono::seconds(10)) {
        std::unique_lock lock(m_Mutex);
        return m_Ended.wait_for(lock, limit, [this] { return m_bEnded; });
    }
    std::vector<std::string> Events() {
        std::lock_guard lock(m_Mutex);
        return m_Events;
    }
    std::string Body() {
        std::lock_guard lock(m_Mutex);
        return m_strBody;
    }
    void Reset() {
        std::lock_guard lock(m_Mutex);
        m_Events.clear();
        m_strBody.clear();
        m_bEnded = false;
    }

private:
    std::mutex m_Mutex;
    std::condition_variable m_Ended;
    bool m_bEnded = false;
    std::vector<std::string> m_Events;
    std::string m_strBody;
    int m_nBlocks = 0;
};

}  // namespace webtest
