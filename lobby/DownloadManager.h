// The download queue: at most five downloads at a time, each in a CDownloadSink slot that wraps
// one web download (CWebDownload) and writes one file; later requests wait in order. Progress and
// completion reach the requester through its callback with the slot's _DownloadInfo.
//
// A slot writes to a temporary file beside the target ("<target>.part<slot>") and renames it over
// the target only when the whole body has arrived; a failed or closed download deletes it. So a
// file at the target path is always complete, whatever happened to the download.
//
// Threads. Requests come from any thread; slot events, and so the callbacks, run on the web
// downloads' worker threads. The queue and the slots' claims are guarded by the manager's mutex,
// which is never held while a slot or its web download is called: a web download calls its sink
// under a lock of its own, so holding the queue lock across such a call would take the two locks
// in both orders. A slot is claimed by whoever starts an entry on it and stays claimed until the
// queue has nothing more for it, so no two threads ever start entries on one slot. A callback may
// queue further downloads; it must not call CloseDownload (it would wait for itself).
#pragma once

#include <array>
#include <atomic>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "kernel/KernelTypes.h"
#include "kernel/WebDownload.h"

// Slot status.
inline constexpr BYTE DOWNLOAD_INFO_IDLE = 0;
inline constexpr BYTE DOWNLOAD_INFO_STARTING = 1;
inline constexpr BYTE DOWNLOAD_INFO_RECEIVING = 2;
inline constexpr BYTE DOWNLOAD_INFO_FAILED = 3;  // failed or closed
inline constexpr BYTE DOWNLOAD_INFO_FINISHED = 4;

struct _DownloadInfo {
    std::string strName;  // the download's key
    WORD wID = 0;         // given by the requester
    BYTE cbStatus = DOWNLOAD_INFO_IDLE;
    DWORD dwReceived = 0;
    DWORD dwTotalSize = 0;
    LONG lSpeed = -1;  // bytes per millisecond; -1 while no time has passed
};

using DownloadCallback = std::function<void(const _DownloadInfo& Info)>;

struct DownloadItem {
    std::string strName;
    std::string strAddress;
    std::string strPath;  // the target file
    WORD wID = 0;
    DownloadCallback Callback;
};

class CDownloadManager;

class CDownloadSink : public IWebDownloadSink {
public:
    // Least time between two speed samples.
    static constexpr DWORD SPEED_SAMPLE_MS = 2000;

    explicit CDownloadSink(int nSlot);
    ~CDownloadSink() override;
    CDownloadSink(const CDownloadSink&) = delete;
    CDownloadSink& operator=(const CDownloadSink&) = delete;

    void Release() override {}  // owned by its manager
    void* QueryInterface(REFGUID Guid, DWORD dwQueryVer) override;

    // Starts one entry; false when the slot is busy or the web download refuses the address
    // (after a callback with status 3).
    bool PerformDownLoad(const DownloadItem& Item, CDownloadManager* pManager);
    // Stops the slot; a running download ends with status 3 (announced when bNotify is set) and
    // the manager's next entry; an idle or ended one becomes idle.
    void CloseDownLoad(bool bNotify);

    bool OnDownLoadError(enDownLoadError DownLoadError, INT nErrorCode) override;
    bool OnDownLoadStatus(enDownLoadStatus DownLoadStatus) override;
    bool OnDataStream(const void* pcbMailData, WORD wStreamSize) override;
    bool OnDataInformation(DWORD dwTotalFileSize, const char* pszEntityTag, const char* pszLocation) override;

    _DownloadInfo GetInfo() const;
    BYTE GetStatus() const { return m_cbStatus.load(); }
    // The temporary file this slot writes before the rename.
    std::string TemporaryPath() const;

private:
    void SetStatus(BYTE cbStatus);
    void Announce();  // the callback with a copy of the info
    void CloseFile(bool bKeep);

    const int m_nSlot;
    mutable std::mutex m_InfoMutex;
    _DownloadInfo m_Info;  // under m_InfoMutex (cbStatus mirrored in m_cbStatus)
    std::atomic<BYTE> m_cbStatus{DOWNLOAD_INFO_IDLE};
    std::string m_strPath;
    std::FILE* m_pFile = nullptr;
    DownloadCallback m_Callback;
    DWORD m_dwSampleReceived = 0;
    DWORD m_dwSampleTick = 0;
    CDownloadManager* m_pManager = nullptr;
    IWebDownload* m_pWebDownload = nullptr;
};

class CDownloadManager {
public:
    static constexpr std::size_t MAX_DOWNLOADS = 5;

    CDownloadManager();
    ~CDownloadManager();  // closes every slot without callbacks
    CDownloadManager(const CDownloadManager&) = delete;
    CDownloadManager& operator=(const CDownloadManager&) = delete;

    // Queues a download; false when an entry of that name is already waiting.
    bool PerformDownLoad(const std::string& strName, const std::string& strAddress, const std::string& strPath,
                         DownloadCallback Callback, WORD wID);
    // Removes a waiting entry of that name, or else closes the running slot of that name.
    void CloseDownload(const std::string& strName);
    // A slot has ended: it becomes idle and takes the next waiting entry.
    void DowloadFinishItem(CDownloadSink* pSink);

    std::size_t GetWaitingCount() const;
    std::size_t GetRunningCount() const;

private:
    // Starts waiting entries on a slot the caller has claimed, until one runs; with none left the
    // claim is given up. Called without m_Mutex. While another thread is inside the slot's start,
    // or a close of the slot is under way, the call leaves the next entry to that thread
    // (bCloser: the closing thread itself).
    void StartWaiting(std::size_t nSlot, bool bCloser = false);
    // Stops the running entry of a slot for CloseDownload, then lets it take the next entry.
    void StopSlot(std::size_t nSlot);
    std::size_t SlotIndex(const CDownloadSink* pSink) const;

    // Per slot, under m_Mutex.
    struct tagSlotState {
        bool bClaimed = false;      // some thread owns starting entries on it
        std::string strRunning;     // the entry it runs ("" while idle or between entries)
        bool bStarting = false;     // a thread is inside the slot's PerformDownLoad
        bool bEndedMeanwhile = false;  // the entry ended while it was being started
        bool bCloseWanted = false;  // CloseDownload came while it was being started
        bool bStopping = false;     // a CloseDownload is stopping it
    };

    mutable std::mutex m_Mutex;
    std::deque<DownloadItem> m_Queue;  // under m_Mutex, in request order
    std::array<std::unique_ptr<CDownloadSink>, MAX_DOWNLOADS> m_Slots;
    std::array<tagSlotState, MAX_DOWNLOADS> m_State;  // under m_Mutex
    bool m_bClosing = false;  // under m_Mutex
};
