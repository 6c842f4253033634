// CWebDownload: one file over HTTP/1.1 with a plain GET on its own socket. It follows redirects
// (a path on the same host is asked for again on the same connection; another URL is connected to
// afresh), asks for a byte range when resuming ("Range:bytes=start-end"), and streams the body to
// one IWebDownloadSink. Only "http://" addresses are fetched.
//
// Threads. One worker thread per object, started by the first connection and kept until the
// object is destroyed. It resolves, connects, sends and reads, one connection attempt after the
// other; every attempt runs under a generation, and a close moves the generation on, so the work
// of a closed attempt stops without reaching the sink again.
//
// Sink calls run on the worker thread, except OnDownLoadStatus(0) of PerformDownLoad (on the
// caller's thread) and the close event of a CloseSocket(true) (on the caller's thread). A sink may
// call every operation from inside its callbacks, PerformDownLoad included (a download queue
// starts its next entry there). CloseDownLoad and CloseSocket from another thread wait for a sink
// call in progress, so once they return the closed download reaches its sink no more; an owner
// must therefore not hold a lock that its sink callbacks take while it calls them. The destructor
// must not run on the worker thread (from inside a sink call).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "kernel/KernelTypes.h"
#include "kernel/TCPSocket.h"  // socket status and Connect results, shared with the TCP socket
#include "kernel/Unknown.h"

// Download status.
inline constexpr BYTE DOWNLOAD_STATUS_CONNECTING = 0;
inline constexpr BYTE DOWNLOAD_STATUS_RECEIVING = 1;
inline constexpr BYTE DOWNLOAD_STATUS_IDLE = 2;  // idle or finished

enum enDownLoadError : int {
    DownLoadError_Exception = 0,  // a failed or broken transfer, or a bad status (detail: the status)
    DownLoadError_Connect = 1,    // the server could not be reached
};

enum enDownLoadStatus : int {
    DownLoadStatus_Connecting = 0,
    DownLoadStatus_Receiving = 1,  // the body starts
    DownLoadStatus_Finished = 2,
};

// Limits and waits.
inline constexpr std::size_t WEB_HEADER_BUFFER = 1024;  // the whole response header must fit
inline constexpr std::size_t WEB_READ_BLOCK = 4096;     // one read of the body
inline constexpr std::size_t WEB_HOST_LENGTH = 45;      // characters of the connection's host kept
inline constexpr std::size_t WEB_TEXT_FIELD = 260;      // path and host name fields
inline constexpr std::size_t WEB_LOCATION_MAX = 259;    // characters of a redirect's location
inline constexpr std::size_t WEB_ETAG_MAX = 31;
inline constexpr DWORD WEB_RECV_WAIT_MS = 1200;         // one wait for readable data; silence never ends a download
inline constexpr DWORD WEB_CONNECT_TIMEOUT_MS = 22000;  // a connection not made by then fails
// Redirects followed for one download; a longer chain (a loop) ends with OnDownLoadError(0, status).
inline constexpr int WEB_REDIRECT_LIMIT = 16;

inline constexpr IID IID_IWebDownloadSink = {
    0x0b8f3c62, 0x51d4, 0x4e7a, {0x93, 0x2e, 0x6c, 0x15, 0xa8, 0x4f, 0xd0, 0x27}};
inline constexpr DWORD VER_IWebDownloadSink = INTERFACE_VERSION;

struct IWebDownloadSink : public IUnknownEx {
    // The download stops without finishing.
    virtual bool OnDownLoadError(enDownLoadError DownLoadError, INT nErrorCode) = 0;
    virtual bool OnDownLoadStatus(enDownLoadStatus DownLoadStatus) = 0;
    // One block of body bytes.
    virtual bool OnDataStream(const void* pcbMailData, WORD wStreamSize) = 0;
    // After a good status line, before any body byte.
    virtual bool OnDataInformation(DWORD dwTotalFileSize, const char* pszEntityTag, const char* pszLocation) = 0;
};

inline constexpr IID IID_IWebDownload = {
    0x7a41e0d9, 0x2c6b, 0x4f58, {0xb1, 0x0a, 0x3e, 0x87, 0x5d, 0x92, 0xc4, 0x6f}};
inline constexpr DWORD VER_IWebDownload = INTERFACE_VERSION;

struct IWebDownload : public IUnknownEx {
    virtual DWORD GetTotalSize() = 0;
    virtual DWORD GetDownLoadSize() = 0;
    virtual BYTE GetDownLoadStatus() = 0;
    virtual bool CloseDownLoad() = 0;
    // False unless idle (status 2), or when the URL is refused or cannot be connected to.
    virtual bool PerformDownLoad(const char* pszUrl, IUnknownEx* pIUnknownEx, DWORD dwRangeStart, DWORD dwRangeEnd) = 0;
    virtual BYTE GetSocketStatus() = 0;
    virtual void CloseSocket(bool bNotify) = 0;
    // Results as the TCP socket's Connect (0 started, 2 bad argument, 5 open, 6 connecting).
    virtual BYTE Connect(DWORD dwServerIP, WORD wPort) = 0;
    virtual BYTE Connect(const char* pszServerIP, WORD wPort) = 0;
};

// The parsed response header: its text, the status line's code and reason, Content-Length, ETag
// and Location.
class CHeadTranslate {
public:
    // Parses a complete header (status line and header lines, ending with "\r\n\r\n"); false when
    // the status line is not "HTTP/... code reason".
    bool Parse(const char* pszHeader, std::size_t nLength);
    void Clear() { *this = CHeadTranslate(); }

    // The status code; 200 with a reason other than "OK..." reads as 404.
    int GetStatus() const { return m_nStatus; }
    bool HasContentLength() const { return m_bContentLength; }
    DWORD GetContentLength() const { return m_dwContentLength; }
    const std::string& GetEntityTag() const { return m_strEntityTag; }
    // The Location value; empty when missing or longer than WEB_LOCATION_MAX.
    const std::string& GetLocation() const { return m_strLocation; }
    const std::string& GetText() const { return m_strText; }

private:
    std::string m_strText;
    int m_nStatus = 0;
    bool m_bContentLength = false;
    DWORD m_dwContentLength = 0;
    std::string m_strEntityTag;
    std::string m_strLocation;
};

// The parts of an "http://host[:port]/path" address; false for anything else.
struct tagWebUrl {
    std::string strHost;
    WORD wPort = 80;
    std::string strPath;
};
bool ParseWebUrl(const char* pszUrl, tagWebUrl& Url);

// The request for a path, host and range, as sent in one write.
std::string BuildWebRequest(const std::string& strPath, const std::string& strHost, DWORD dwRangeStart,
                            DWORD dwRangeEnd);

class CWebDownload : public IWebDownload {
public:
    CWebDownload();
    ~CWebDownload() override;
    CWebDownload(const CWebDownload&) = delete;
    CWebDownload& operator=(const CWebDownload&) = delete;

    void Release() override { delete this; }
    void* QueryInterface(REFGUID Guid, DWORD dwQueryVer) override;

    DWORD GetTotalSize() override { return m_dwTotalSize.load(); }
    DWORD GetDownLoadSize() override { return m_dwDownloadSize.load(); }
    BYTE GetDownLoadStatus() override { return m_cbDownloadStatus.load(); }
    bool CloseDownLoad() override;
    bool PerformDownLoad(const char* pszUrl, IUnknownEx* pIUnknownEx, DWORD dwRangeStart, DWORD dwRangeEnd) override;
    BYTE GetSocketStatus() override;
    void CloseSocket(bool bNotify) override;
    BYTE Connect(DWORD dwServerIP, WORD wPort) override;
    BYTE Connect(const char* pszServerIP, WORD wPort) override;

private:
    struct tagJob;
    enum class ReadEnd;

    void RunWorker();
    void RunJob(tagJob& Job);
    int ConnectTo(const tagJob& Job, int& nDescriptor);
    ReadEnd ReadResponse(tagJob& Job, int nDescriptor);
    ReadEnd OnHeader(tagJob& Job, int nDescriptor, const char* pszRest, std::size_t nRest);
    ReadEnd OnBody(tagJob& Job, const char* pcbData, std::size_t nSize);
    bool SendRequest(tagJob& Job, int nDescriptor);
    // Runs a sink call on the worker while the job's generation is current; false when it is not.
    template <typename Call>
    bool Notify(const tagJob& Job, Call&& call);
    bool IsCurrent(DWORD dwGeneration);
    bool OnWorkerThread() const { return std::this_thread::get_id() == m_WorkerId.load(); }
    void WaitForSinkCall();
    void Wake();

    std::mutex m_Mutex;  // the fields below marked so
    std::condition_variable m_JobReady;
    std::optional<std::pair<std::string, WORD>> m_PendingConnect;  // under m_Mutex
    DWORD m_dwGeneration = 0;                                        // under m_Mutex
    BYTE m_cbSocketStatus = 0;                                       // under m_Mutex
    bool m_bQuit = false;                                            // under m_Mutex
    // What PerformDownLoad hands to the next connection: path, host name, range, sink.
    std::string m_strPath, m_strHostName;  // under m_Mutex
    DWORD m_dwRangeStart = 0, m_dwRangeEnd = 0;
    IWebDownloadSink* m_pSink = nullptr;  // under m_Mutex

    std::atomic<BYTE> m_cbDownloadStatus{DOWNLOAD_STATUS_IDLE};
    std::atomic<DWORD> m_dwTotalSize{0};
    std::atomic<DWORD> m_dwDownloadSize{0};
    std::atomic<BYTE> m_cbCloseReason{0};

    std::recursive_mutex m_SinkMutex;  // held by the worker for each sink call
    int m_nWakeDescriptor = -1;        // an eventfd that ends the worker's waits
    std::thread m_Worker;
    std::atomic<std::thread::id> m_WorkerId{};
};

// Factory: the download's face for the requested interface, or null (logged).
void* CreateWebDownload(REFGUID Guid, DWORD dwInterfaceVer);
