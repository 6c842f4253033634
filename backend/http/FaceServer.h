// The reference face-picture server: plain HTTP/1.1 (cpp-httplib) serving the pictures of one
// folder, so the clients' face downloads have a real peer. GET of a file in the folder answers 200
// with the whole file, or 206 with the part a "Range: bytes=..." header asks for; a path that was
// given a redirect answers it (301, 302 or 303 with a Location); anything else is 404. Paths can
// never leave the folder.
//
// The log-on server hands each account the address FaceAddress(user id) as its face picture;
// EnsureFacePicture makes the picture there when the folder has none for that user yet.
//
// Requests are answered on the server's own threads; every method is safe from any thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "backend/http/HttpListener.h"

namespace backend {

class CFaceServer {
public:
    // Serves strFolder (created when missing).
    explicit CFaceServer(std::string strFolder);
    ~CFaceServer();  // stops
    CFaceServer(const CFaceServer&) = delete;
    CFaceServer& operator=(const CFaceServer&) = delete;

    // Listens at host:port (port 0: a free port chosen by the system) and serves on its own
    // thread; connections are accepted from the moment it returns true. False when the address
    // cannot be bound or the folder cannot be made.
    bool Start(const std::string& strHost = "127.0.0.1", std::uint16_t wPort = 0);
    void Stop();
    bool IsRunning() const { return m_listener.IsRunning(); }
    std::uint16_t GetPort() const { return m_listener.GetPort(); }
    const std::string& GetHost() const { return m_listener.GetHost(); }
    const std::string& GetFolder() const { return m_strFolder; }

    // Answers GET strPath (beginning with "/") with a redirect to strLocation; nStatus 301, 302 or 303.
    void AddRedirect(const std::string& strPath, const std::string& strLocation, int nStatus = 302);

    // "http://host:port/<file>" for a file name inside the folder.
    std::string AddressOf(const std::string& strFile) const;
    // Where the face picture of a user lives: "http://host:port/face/<user id>.png".
    std::string FaceAddress(std::uint32_t dwUserID) const;
    static std::string FaceFile(std::uint32_t dwUserID);  // "face/<user id>.png"
    // Writes a face picture for the user into the folder unless there is one; true when it is there.
    bool EnsureFacePicture(std::uint32_t dwUserID) const;
    // With this on, a request for the face of a user the folder has none for draws one and answers
    // it (the log-on server hands every account an address here); off, it is a 404.
    void DrawMissingFaces(bool bOn) {
        std::lock_guard lock(m_Mutex);
        m_bDrawMissingFaces = bOn;
    }

private:
    struct tagRedirect {
        std::string strLocation;
        int nStatus;
    };

    std::string m_strFolder;
    mutable std::mutex m_Mutex;
    std::map<std::string, tagRedirect> m_Redirects;  // under m_Mutex
    bool m_bDrawMissingFaces = false;                // under m_Mutex
    CHttpListener m_listener;  // last: stopped before the state its handlers read goes
};

}  // namespace backend
