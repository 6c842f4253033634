// The web download: URL and header parsing, the request, and the worker that connects, reads the
// response, follows redirects and streams the body to the sink.
#include "kernel/WebDownload.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "kernel/Factory.h"
#include "kernel/LvLog.h"
#include "kernel/TCPSocket.h"

// ---- addresses, requests and headers -----------------------------------------------------------

namespace {

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && strncasecmp(text.data(), prefix.data(), prefix.size()) == 0;
}

}  // namespace

bool ParseWebUrl(const char* pszUrl, tagWebUrl& Url) {
    if (pszUrl == nullptr) return false;
    std::string_view text(pszUrl);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    if (!StartsWithNoCase(text, "http://")) return false;
    text.remove_prefix(7);

    std::size_t nHost = 0;
    while (nHost < text.size() && text[nHost] != '/' && text[nHost] != ':') ++nHost;
    if (nHost == 0 || nHost > 255) return false;
    Url.strHost.assign(text.substr(0, nHost));
    text.remove_prefix(nHost);

    Url.wPort = 80;
    if (!text.empty() && text.front() == ':') {
        text.remove_prefix(1);
        unsigned long nPort = 0;
        std::size_t nDigits = 0;
        while (nDigits < text.size() && std::isdigit(static_cast<unsigned char>(text[nDigits])) && nPort <= 65535)
            nPort = nPort * 10 + static_cast<unsigned long>(text[nDigits++] - '0');
        if (nDigits == 0 || nPort == 0 || nPort > 65535) return false;
        Url.wPort = static_cast<WORD>(nPort);
        text.remove_prefix(nDigits);
    }
    // The path goes into the request line as it is: a space or control character (a line break
    // from a received address) could end the line early and add headers of its own.
    if (!text.empty() && text.front() != '/') return false;
    for (char c : text)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) return false;
    for (char c : Url.strHost)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) return false;
    if (text.size() >= WEB_TEXT_FIELD) return false;
    Url.strPath.assign(text);
    return true;
}

std::string BuildWebRequest(const std::string& strPath, const std::string& strHost, DWORD dwRangeStart,
                            DWORD dwRangeEnd) {
    char szRange[64] = {};
    if (dwRangeEnd != 0 || dwRangeStart == 0) {
        if (dwRangeStart < dwRangeEnd) std::snprintf(szRange, sizeof(szRange), "Range:bytes=%u-%u\r\n", dwRangeStart, dwRangeEnd);
    } else {
        std::snprintf(szRange, sizeof(szRange), "Range:bytes=%u-\r\n", dwRangeStart);
    }
    std::string strRequest = "GET ";
    if (strPath.empty() || strPath.front() != '/') strRequest += '/';
    strRequest += strPath;
    strRequest += " HTTP/1.1\r\nHost:" + strHost +
                  "\r\nAccept:*/*\r\nUser-Agent:Mozilla/4.0 (compatible; MSIE 5.00; Windows 98)\r\n" + szRange +
                  "Connection:Keep-Alive\r\n\r\n";
    return strRequest;
}

bool CHeadTranslate::Parse(const char* pszHeader, std::size_t nLength) {
    Clear();
    m_strText.assign(pszHeader, nLength);
    std::string_view text(m_strText);
    if (!text.starts_with("HTTP/")) return false;

    std::size_t nLineEnd = text.find("\r\n");
    std::string_view line = text.substr(0, nLineEnd);
    std::size_t nSpace = line.find(' ');
    if (nSpace == std::string_view::npos) return false;
    std::string_view rest = line.substr(nSpace + 1);
    std::size_t nCodeEnd = std::min(rest.find(' '), rest.size());
    std::string_view code = rest.substr(0, std::min<std::size_t>(nCodeEnd, 15));
    if (code.empty() || !std::all_of(code.begin(), code.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
        return false;
    m_nStatus = std::atoi(std::string(code).c_str());
    std::string_view reason = nCodeEnd < rest.size() ? rest.substr(nCodeEnd + 1) : std::string_view();
    // A 200 that is not "OK" is some proxy's or portal's page, never the file.
    if (m_nStatus == 200 && !reason.starts_with("OK")) m_nStatus = 404;

    while (nLineEnd != std::string_view::npos) {
        std::size_t nStart = nLineEnd + 2;
        nLineEnd = text.find("\r\n", nStart);
        line = text.substr(nStart, nLineEnd == std::string_view::npos ? std::string_view::npos : nLineEnd - nStart);
        if (StartsWithNoCase(line, "ETag: \"")) {
            std::string_view value = line.substr(7);
            value = value.substr(0, value.find('"'));
            m_strEntityTag.assign(value.substr(0, WEB_ETAG_MAX));
        } else if (StartsWithNoCase(line, "Content-Length:")) {
            std::string_view value = line.substr(15);
            while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
            unsigned long long nValue = 0;
            std::size_t nDigits = 0;
            while (nDigits < value.size() && std::isdigit(static_cast<unsigned char>(value[nDigits])) && nValue <= 0xFFFFFFFFull)
                nValue = nValue * 10 + static_cast<unsigned>(value[nDigits++] - '0');
            if (nDigits > 0 && nValue <= 0xFFFFFFFFull) {
                m_bContentLength = true;
                m_dwContentLength = static_cast<DWORD>(nValue);
            }
        } else if (StartsWithNoCase(line, "Location: ")) {
            std::string_view value = line.substr(10);
            if (value.size() <= WEB_LOCATION_MAX) m_strLocation.assign(value);
        }
    }
    return true;
}

// ---- the download ------------------------------------------------------------------------------

struct CWebDownload::tagJob {
    DWORD dwGeneration = 0;
    std::string strHost;  // of the connection
    WORD wPort = 80;
    std::string strPath;
    std::string strHostName;
    DWORD dwRangeStart = 0, dwRangeEnd = 0;
    IWebDownloadSink* pSink = nullptr;
    // The response being read.
    std::array<char, WEB_HEADER_BUFFER> cbHeader{};
    std::size_t nHeader = 0;
    bool bBody = false;
    CHeadTranslate Head;
    int nRedirects = 0;
    std::string strRedirectUrl;
};

enum class CWebDownload::ReadEnd { Continue, Stale, Finished, Failed, Redirect };

CWebDownload::CWebDownload() {
    m_nWakeDescriptor = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_nWakeDescriptor < 0) throw CKernelError("SOCKET web create failure");
}

CWebDownload::~CWebDownload() {
    {
        std::lock_guard lock(m_Mutex);
        m_bQuit = true;
    }
    CloseDownLoad();
    m_JobReady.notify_all();
    if (m_Worker.joinable()) {
        if (OnWorkerThread()) {
            LvLog("qlog: web download destroyed on its own thread");
            m_Worker.detach();
        } else {
            m_Worker.join();
        }
    }
    ::close(m_nWakeDescriptor);
}

void* CWebDownload::QueryInterface(REFGUID Guid, DWORD dwQueryVer) {
    QUERYINTERFACE(IWebDownload, Guid, dwQueryVer);
    QUERYINTERFACE_IUNKNOWNEX(IWebDownload, Guid, dwQueryVer);
    return nullptr;
}

bool CWebDownload::IsCurrent(DWORD dwGeneration) {
    std::lock_guard lock(m_Mutex);
    return m_dwGeneration == dwGeneration && !m_bQuit;
}

void CWebDownload::Wake() {
    std::uint64_t nOne = 1;
    [[maybe_unused]] ssize_t n = ::write(m_nWakeDescriptor, &nOne, sizeof(nOne));
}

void CWebDownload::WaitForSinkCall() {
    std::lock_guard sinkLock(m_SinkMutex);
}

template <typename Call>
bool CWebDownload::Notify(const tagJob& Job, Call&& call) {
    std::lock_guard sinkLock(m_SinkMutex);
    if (!IsCurrent(Job.dwGeneration)) return false;
    try {
        call(Job.pSink);
    } catch (const std::exception& error) {
        LvLog("qlog: web download sink error: %s", error.what());
    }
    return true;
}

bool CWebDownload::CloseDownLoad() {
    m_dwTotalSize = 0;
    m_dwDownloadSize = 0;
    m_cbDownloadStatus = DOWNLOAD_STATUS_IDLE;
    CloseSocket(false);
    return true;
}

bool CWebDownload::PerformDownLoad(const char* pszUrl, IUnknownEx* pIUnknownEx, DWORD dwRangeStart, DWORD dwRangeEnd) {
    if (m_cbDownloadStatus.load() != DOWNLOAD_STATUS_IDLE) return false;
    auto* pSink = pIUnknownEx != nullptr
                      ? static_cast<IWebDownloadSink*>(pIUnknownEx->QueryInterface(IID_IWebDownloadSink, VER_IWebDownloadSink))
                      : nullptr;
    tagWebUrl Url;
    bool bUrl = ParseWebUrl(pszUrl, Url);
    {
        std::lock_guard lock(m_Mutex);
        m_pSink = pSink;
        m_dwRangeStart = dwRangeStart;
        m_dwRangeEnd = dwRangeEnd;
        if (bUrl) {
            m_strPath = Url.strPath;
            m_strHostName = Url.strHost;
        }
    }
    if (!bUrl) {
        LvLog("qlog: web download refuses the address %s", pszUrl != nullptr ? pszUrl : "(none)");
        CloseDownLoad();
        return false;
    }
    m_cbDownloadStatus = DOWNLOAD_STATUS_CONNECTING;
    if (pSink != nullptr) pSink->OnDownLoadStatus(DownLoadStatus_Connecting);
    if (Connect(Url.strHost.c_str(), Url.wPort) != CONNECT_SUCCESS) {
        CloseDownLoad();
        return false;
    }
    return true;
}

BYTE CWebDownload::GetSocketStatus() {
    std::lock_guard lock(m_Mutex);
    return m_cbSocketStatus;
}

void CWebDownload::CloseSocket(bool bNotify) {
    bool bWasConnected;
    IWebDownloadSink* pSink;
    {
        std::lock_guard lock(m_Mutex);
        bWasConnected = m_cbSocketStatus == SOCKET_STATUS_CONNECT;
        if (++m_dwGeneration == 0) m_dwGeneration = 1;
        m_cbSocketStatus = SOCKET_STATUS_IDLE;
        pSink = m_pSink;
    }
    Wake();
    if (!OnWorkerThread()) WaitForSinkCall();
    if (bNotify && bWasConnected) {
        // The close event of a connected download: it ends unfinished.
        std::lock_guard sinkLock(m_SinkMutex);
        CloseDownLoad();
        if (pSink != nullptr) pSink->OnDownLoadError(DownLoadError_Exception, 0);
    }
}

BYTE CWebDownload::Connect(DWORD dwServerIP, WORD wPort) {
    if (dwServerIP == 0xFFFFFFFF || wPort == 0) return CONNECT_BAD_ARGUMENT;
    char szAddress[16];
    std::snprintf(szAddress, sizeof(szAddress), "%u.%u.%u.%u", dwServerIP & 0xFF, (dwServerIP >> 8) & 0xFF,
                  (dwServerIP >> 16) & 0xFF, (dwServerIP >> 24) & 0xFF);
    return Connect(szAddress, wPort);
}

BYTE CWebDownload::Connect(const char* pszServerIP, WORD wPort) {
    if (pszServerIP == nullptr || wPort == 0) return CONNECT_BAD_ARGUMENT;
    std::size_t nLength = std::strlen(pszServerIP);
    if (nLength < 5 || nLength > WEB_HOST_LENGTH) return CONNECT_BAD_ARGUMENT;
    std::lock_guard lock(m_Mutex);
    if (m_bQuit) return CONNECT_BAD_ARGUMENT;
    if (m_cbSocketStatus == SOCKET_STATUS_WAIT) return CONNECT_NOT_IDLE;
    if (m_cbSocketStatus == SOCKET_STATUS_CONNECT) return CONNECT_DESCRIPTOR_OPEN;
    if (++m_dwGeneration == 0) m_dwGeneration = 1;
    m_cbSocketStatus = SOCKET_STATUS_WAIT;
    m_PendingConnect.emplace(pszServerIP, wPort);
    if (!m_Worker.joinable()) {
        m_Worker = std::thread([this] { RunWorker(); });
        m_WorkerId = m_Worker.get_id();
    }
    m_JobReady.notify_all();
    return CONNECT_SUCCESS;
}

void CWebDownload::RunWorker() {
    for (;;) {
        tagJob Job;
        {
            std::unique_lock lock(m_Mutex);
            m_JobReady.wait(lock, [this] { return m_bQuit || m_PendingConnect.has_value(); });
            if (m_bQuit) return;
            Job.dwGeneration = m_dwGeneration;
            Job.strHost = m_PendingConnect->first;
            Job.wPort = m_PendingConnect->second;
            Job.strPath = m_strPath;
            Job.strHostName = m_strHostName;
            Job.dwRangeStart = m_dwRangeStart;
            Job.dwRangeEnd = m_dwRangeEnd;
            Job.pSink = m_pSink;
            m_PendingConnect.reset();
        }
        try {
            RunJob(Job);
        } catch (const std::exception& error) {
            LvLog("qlog: web download thread error: %s", error.what());
        }
    }
}

void CWebDownload::RunJob(tagJob& Job) {
    auto setSocketStatus = [&](BYTE cbStatus) {
        std::lock_guard lock(m_Mutex);
        if (m_dwGeneration == Job.dwGeneration) m_cbSocketStatus = cbStatus;
    };
    for (;;) {
        int nDescriptor = -1;
        int nError = ConnectTo(Job, nDescriptor);
        if (!IsCurrent(Job.dwGeneration)) {
            if (nDescriptor >= 0) ::close(nDescriptor);
            return;
        }
        if (nError != 0) {
            setSocketStatus(SOCKET_STATUS_IDLE);
            Notify(Job, [&](IWebDownloadSink* pSink) {
                CloseDownLoad();
                if (pSink != nullptr) pSink->OnDownLoadError(DownLoadError_Connect, 0);
            });
            return;
        }
        setSocketStatus(SOCKET_STATUS_CONNECT);
        ReadEnd End = SendRequest(Job, nDescriptor) ? ReadResponse(Job, nDescriptor) : ReadEnd::Failed;
        ::close(nDescriptor);
        if (End != ReadEnd::Redirect) {
            setSocketStatus(SOCKET_STATUS_IDLE);
            return;
        }

        // Another URL: the download starts again from it.
        tagWebUrl Url;
        if (!ParseWebUrl(Job.strRedirectUrl.c_str(), Url) || Url.strHost.size() > WEB_HOST_LENGTH) {
            LvLog("qlog: web download refuses the redirect to %s", Job.strRedirectUrl.c_str());
            Notify(Job, [&](IWebDownloadSink* pSink) {
                CloseDownLoad();
                if (pSink != nullptr) pSink->OnDownLoadError(DownLoadError_Exception, 0);
            });
            return;
        }
        Job.strHost = Url.strHost;
        Job.wPort = Url.wPort;
        Job.strPath = Url.strPath;
        Job.strHostName = Url.strHost;
        Job.nHeader = 0;
        Job.bBody = false;
        Job.Head.Clear();
        setSocketStatus(SOCKET_STATUS_WAIT);
        m_cbDownloadStatus = DOWNLOAD_STATUS_CONNECTING;
        if (!Notify(Job, [&](IWebDownloadSink* pSink) {
                if (pSink != nullptr) pSink->OnDownLoadStatus(DownLoadStatus_Connecting);
            }))
            return;
    }
}

namespace {

void SetSocketOptions(int nDescriptor) {
    timeval timeout{1, 0};
    setsockopt(nDescriptor, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    int nSize = SOCKET_OS_BUFFER_SIZE;
    setsockopt(nDescriptor, SOL_SOCKET, SO_RCVBUF, &nSize, sizeof(nSize));
    setsockopt(nDescriptor, SOL_SOCKET, SO_SNDBUF, &nSize, sizeof(nSize));
}

}  // namespace

// Resolves and connects; 0 with the descriptor, or the error code. A connect waits in slices, so a
// close (the wake descriptor) or a new generation ends it at once.
int CWebDownload::ConnectTo(const tagJob& Job, int& nDescriptor) {
    const char* pszHost = Job.strHost.c_str();
    const unsigned nPort = Job.wPort;
    auto connectOne = [&](int nFamily, const sockaddr* pAddress, socklen_t nAddressLength, int& nOut) -> int {
        int fd = ::socket(nFamily, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
        if (fd < 0) return errno != 0 ? errno : CONNECT_ERROR_NO_ADDRESS;
        SetSocketOptions(fd);
        int nFlags = ::fcntl(fd, F_GETFL, 0);
        ::fcntl(fd, F_SETFL, nFlags | O_NONBLOCK);
        int nResult = ::connect(fd, pAddress, nAddressLength);
        int nError = nResult == 0 ? 0 : errno;
        if (nError == EINPROGRESS) {
            nError = CONNECT_ERROR_TIME_OUT;
            for (DWORD dwWaited = 0; dwWaited < WEB_CONNECT_TIMEOUT_MS && IsCurrent(Job.dwGeneration); dwWaited += 100) {
                pollfd fds[2] = {{fd, POLLOUT, 0}, {m_nWakeDescriptor, POLLIN, 0}};
                int nReady = ::poll(fds, 2, 100);
                if (nReady > 0 && (fds[0].revents & (POLLOUT | POLLERR | POLLHUP)) != 0) {
                    int nSocketError = 0;
                    socklen_t nLength = sizeof(nSocketError);
                    ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &nSocketError, &nLength);
                    nError = nSocketError;
                    break;
                }
                if (nReady > 0 && (fds[1].revents & POLLIN) != 0) {
                    std::uint64_t nCount;
                    [[maybe_unused]] ssize_t n = ::read(m_nWakeDescriptor, &nCount, sizeof(nCount));
                }
            }
        }
        if (nError != 0) {
            ::close(fd);
            return nError;
        }
        ::fcntl(fd, F_SETFL, nFlags & ~O_NONBLOCK);
        nOut = fd;
        return 0;
    };

    int nError = 0;
    sockaddr_in Address4{};
    sockaddr_in6 Address6{};
    if (::inet_pton(AF_INET, pszHost, &Address4.sin_addr) == 1) {
        Address4.sin_family = AF_INET;
        Address4.sin_port = htons(Job.wPort);
        nError = connectOne(AF_INET, reinterpret_cast<sockaddr*>(&Address4), sizeof(Address4), nDescriptor);
        if (nError != 0) LvLog("qlog: web socket AF_INET connect  %s:%u fail.", pszHost, nPort);
    } else if (::inet_pton(AF_INET6, pszHost, &Address6.sin6_addr) == 1) {
        Address6.sin6_family = AF_INET6;
        Address6.sin6_port = htons(Job.wPort);
        nError = connectOne(AF_INET6, reinterpret_cast<sockaddr*>(&Address6), sizeof(Address6), nDescriptor);
        if (nError != 0) LvLog("qlog: web socket AF_INET6 connect  %s:%u fail.", pszHost, nPort);
    } else {
        addrinfo Hints{};
        Hints.ai_flags = AI_CANONNAME;
        Hints.ai_family = AF_UNSPEC;
        Hints.ai_socktype = SOCK_STREAM;
        Hints.ai_protocol = IPPROTO_TCP;
        addrinfo* pResult = nullptr;
        char szPort[8];
        std::snprintf(szPort, sizeof(szPort), "%u", nPort);
        int nResolve = ::getaddrinfo(pszHost, szPort, &Hints, &pResult);
        if (nResolve != 0 || pResult == nullptr) {
            LvLog("qlog: web socket info null  %s:%u error %d", pszHost, nPort, nResolve);
            LvLog("web get addr info failure");
            if (pResult != nullptr) ::freeaddrinfo(pResult);
            return nResolve != 0 ? nResolve : CONNECT_ERROR_NO_ADDRESS;
        }
        nError = CONNECT_ERROR_NO_ADDRESS;
        for (addrinfo* p = pResult; p != nullptr && IsCurrent(Job.dwGeneration); p = p->ai_next) {
            if (p->ai_family != AF_INET && p->ai_family != AF_INET6) continue;
            nError = connectOne(p->ai_family, p->ai_addr, p->ai_addrlen, nDescriptor);
            if (nError == 0) break;
            LvLog("qlog: web socket connect  %s:%u fail.", pszHost, nPort);
        }
        ::freeaddrinfo(pResult);
    }
    if (nError != 0) {
        LvLog("SOCKET web Connect to server failure");
        return nError;
    }
    LvLog("qlog: web socket connect %s:%u succ", pszHost, nPort);
    return 0;
}

bool CWebDownload::SendRequest(tagJob& Job, int nDescriptor) {
    std::string strRequest = BuildWebRequest(Job.strPath, Job.strHostName, Job.dwRangeStart, Job.dwRangeEnd);
    std::size_t nSent = 0;
    while (nSent < strRequest.size()) {
        ssize_t n = ::send(nDescriptor, strRequest.data() + nSent, strRequest.size() - nSent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            LvLog("qlog: web socket send faild: %d", errno);
            m_cbCloseReason = SHUT_REASON_REMOTE;
            Notify(Job, [&](IWebDownloadSink* pSink) {
                CloseDownLoad();
                if (pSink != nullptr) pSink->OnDownLoadError(DownLoadError_Exception, 0);
            });
            return false;
        }
        nSent += static_cast<std::size_t>(n);
    }
    return true;
}

CWebDownload::ReadEnd CWebDownload::ReadResponse(tagJob& Job, int nDescriptor) {
    auto fail = [&](const char* pszLog) {
        LvLog("%s", pszLog);
        m_cbCloseReason = SHUT_REASON_EXCEPTION;
        Notify(Job, [&](IWebDownloadSink* pSink) {
            CloseDownLoad();
            if (pSink != nullptr) pSink->OnDownLoadError(DownLoadError_Exception, 0);
        });
        return ReadEnd::Failed;
    };
    std::array<char, WEB_READ_BLOCK> cbBlock;
    for (;;) {
        pollfd fds[2] = {{nDescriptor, POLLIN, 0}, {m_nWakeDescriptor, POLLIN, 0}};
        int nReady = ::poll(fds, 2, static_cast<int>(WEB_RECV_WAIT_MS));
        if ((fds[1].revents & POLLIN) != 0) {
            std::uint64_t nCount;
            [[maybe_unused]] ssize_t n = ::read(m_nWakeDescriptor, &nCount, sizeof(nCount));
        }
        if (!IsCurrent(Job.dwGeneration)) return ReadEnd::Stale;
        if (nReady < 0 && errno != EINTR) return fail("qlog: web select socket data retVal < 0");
        if (nReady <= 0 || (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;  // silence is allowed

        if (Job.bBody) {
            ssize_t n = ::recv(nDescriptor, cbBlock.data(), cbBlock.size(), 0);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (n <= 0) return fail("Network connection closed, failed to read data.");
            ReadEnd End = OnBody(Job, cbBlock.data(), static_cast<std::size_t>(n));
            if (End != ReadEnd::Continue) return End;
            continue;
        }

        if (Job.nHeader >= Job.cbHeader.size()) return fail("qlog: web response header too long");
        ssize_t n = ::recv(nDescriptor, Job.cbHeader.data() + Job.nHeader, Job.cbHeader.size() - Job.nHeader, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return fail("Network connection closed, failed to read data");
        Job.nHeader += static_cast<std::size_t>(n);

        // The response starts at "HTTP/": what comes before it (the dropped body of a redirect
        // answered on this connection) goes. Without one yet, keep a tail that may begin it.
        std::string_view text(Job.cbHeader.data(), Job.nHeader);
        std::size_t nStart = text.find("HTTP/");
        if (nStart == std::string_view::npos) nStart = Job.nHeader > 4 ? Job.nHeader - 4 : 0;
        if (nStart > 0) {
            std::memmove(Job.cbHeader.data(), Job.cbHeader.data() + nStart, Job.nHeader - nStart);
            Job.nHeader -= nStart;
            text = std::string_view(Job.cbHeader.data(), Job.nHeader);
        }
        std::size_t nEnd = text.find("\r\n\r\n");
        if (nEnd == std::string_view::npos) continue;
        std::size_t nHeaderLength = nEnd + 4;
        if (!Job.Head.Parse(Job.cbHeader.data(), nHeaderLength)) return fail("qlog: web response without a status line");
        std::string strRest(Job.cbHeader.data() + nHeaderLength, Job.nHeader - nHeaderLength);
        Job.nHeader = 0;
        ReadEnd End = OnHeader(Job, nDescriptor, strRest.data(), strRest.size());
        if (End != ReadEnd::Continue) return End;
    }
}

CWebDownload::ReadEnd CWebDownload::OnHeader(tagJob& Job, int nDescriptor, const char* pszRest, std::size_t nRest) {
    const int nStatus = Job.Head.GetStatus();
    auto stop = [&](INT nDetail) {
        Notify(Job, [&](IWebDownloadSink* pSink) {
            CloseDownLoad();
            if (pSink != nullptr) pSink->OnDownLoadError(DownLoadError_Exception, nDetail);
        });
        return ReadEnd::Failed;
    };
    switch (nStatus) {
        case 200:
        case 206: {
            m_cbDownloadStatus = DOWNLOAD_STATUS_RECEIVING;
            m_dwTotalSize = Job.Head.GetContentLength();
            m_dwDownloadSize = 0;
            Job.bBody = true;
            if (!Notify(Job, [&](IWebDownloadSink* pSink) {
                    if (pSink == nullptr) return;
                    pSink->OnDownLoadStatus(DownLoadStatus_Receiving);
                    pSink->OnDataInformation(Job.Head.GetContentLength(), Job.Head.GetEntityTag().c_str(), Job.strPath.c_str());
                }))
                return ReadEnd::Stale;
            if (Job.Head.HasContentLength() && Job.Head.GetContentLength() == 0) return OnBody(Job, nullptr, 0);
            return nRest > 0 ? OnBody(Job, pszRest, nRest) : ReadEnd::Continue;
        }
        case 301:
        case 302:
        case 303: {
            if (++Job.nRedirects > WEB_REDIRECT_LIMIT) {
                LvLog("qlog: web download gives up after %d redirects", WEB_REDIRECT_LIMIT);
                return stop(nStatus);
            }
            const std::string& strLocation = Job.Head.GetLocation();
            if (strLocation.empty()) {
                LvLog("qlog: web redirect without a usable location");
                m_cbCloseReason = SHUT_REASON_EXCEPTION;
                return stop(0);
            }
            if (strLocation.front() == '/') {
                // A new path on this host, asked for on the same connection.
                tagWebUrl Check;
                if (!ParseWebUrl(("http://" + Job.strHostName + strLocation).c_str(), Check)) return stop(0);
                Job.strPath = strLocation;
                Job.Head.Clear();
                return SendRequest(Job, nDescriptor) ? ReadEnd::Continue : ReadEnd::Failed;
            }
            Job.strRedirectUrl = strLocation;
            return ReadEnd::Redirect;
        }
        default:
            return stop(nStatus);
    }
}

CWebDownload::ReadEnd CWebDownload::OnBody(tagJob& Job, const char* pcbData, std::size_t nSize) {
    if (m_cbDownloadStatus.load() != DOWNLOAD_STATUS_RECEIVING) return ReadEnd::Stale;
    const bool bSized = Job.Head.HasContentLength();
    const DWORD dwTotal = Job.Head.GetContentLength();
    if (bSized) nSize = std::min<std::size_t>(nSize, dwTotal - m_dwDownloadSize.load());  // nothing past the body
    if (nSize > 0) {
        m_dwDownloadSize += static_cast<DWORD>(nSize);
        if (!Notify(Job, [&](IWebDownloadSink* pSink) {
                if (pSink != nullptr) pSink->OnDataStream(pcbData, static_cast<WORD>(nSize));
            }))
            return ReadEnd::Stale;
    }
    if (bSized && m_dwDownloadSize.load() == dwTotal) {
        Notify(Job, [&](IWebDownloadSink* pSink) {
            CloseDownLoad();
            if (pSink != nullptr) pSink->OnDownLoadStatus(DownLoadStatus_Finished);
        });
        return ReadEnd::Finished;
    }
    return ReadEnd::Continue;
}

void* CreateWebDownload(REFGUID Guid, DWORD dwInterfaceVer) {
    return CreateInterfaceObject<CWebDownload>(Guid, dwInterfaceVer);
}
