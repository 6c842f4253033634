// The download queue and its slots.
#include "lobby/DownloadManager.h"

#include <cerrno>
#include <cstring>

#include "engine/services/FileUtils.h"
#include "kernel/LvLog.h"
#include "kernel/TickCount.h"

// ---- one slot ----------------------------------------------------------------------------------

CDownloadSink::CDownloadSink(int nSlot) : m_nSlot(nSlot) {
    m_pWebDownload = static_cast<IWebDownload*>(CreateWebDownload(IID_IWebDownload, VER_IWebDownload));
}

CDownloadSink::~CDownloadSink() {
    if (m_pWebDownload != nullptr) m_pWebDownload->Release();  // waits for its thread
    CloseFile(false);
}

void* CDownloadSink::QueryInterface(REFGUID Guid, DWORD dwQueryVer) {
    QUERYINTERFACE(IWebDownloadSink, Guid, dwQueryVer);
    QUERYINTERFACE_IUNKNOWNEX(IWebDownloadSink, Guid, dwQueryVer);
    return nullptr;
}

_DownloadInfo CDownloadSink::GetInfo() const {
    std::lock_guard lock(m_InfoMutex);
    return m_Info;
}

std::string CDownloadSink::TemporaryPath() const { return m_strPath + ".part" + std::to_string(m_nSlot); }

void CDownloadSink::SetStatus(BYTE cbStatus) {
    std::lock_guard lock(m_InfoMutex);
    m_Info.cbStatus = cbStatus;
    m_cbStatus = cbStatus;
}

void CDownloadSink::Announce() {
    if (!m_Callback) return;
    _DownloadInfo Info = GetInfo();
    m_Callback(Info);
}

// Closes the temporary file; with bKeep it becomes the target, otherwise it is deleted.
void CDownloadSink::CloseFile(bool bKeep) {
    if (m_pFile == nullptr) return;
    bool bWritten = std::fflush(m_pFile) == 0;
    bWritten = std::fclose(m_pFile) == 0 && bWritten;
    m_pFile = nullptr;
    std::string strTemporary = TemporaryPath();
    if (bKeep && bWritten && std::rename(strTemporary.c_str(), m_strPath.c_str()) == 0) return;
    if (bKeep) LvLog("qlog: download could not complete %s: %s", m_strPath.c_str(), std::strerror(errno));
    std::remove(strTemporary.c_str());
}

bool CDownloadSink::PerformDownLoad(const DownloadItem& Item, CDownloadManager* pManager) {
    BYTE cbStatus = GetStatus();
    if (cbStatus == DOWNLOAD_INFO_STARTING || cbStatus == DOWNLOAD_INFO_RECEIVING) return false;
    m_pManager = pManager;
    {
        std::lock_guard lock(m_InfoMutex);
        m_Info = _DownloadInfo{};
        m_Info.strName = Item.strName;
        m_Info.wID = Item.wID;
    }
    m_dwSampleReceived = 0;
    m_dwSampleTick = GetTickCount();
    m_Callback = Item.Callback;
    m_strPath = Item.strPath;
    SetStatus(DOWNLOAD_INFO_STARTING);
    Announce();
    if (m_pWebDownload == nullptr || !m_pWebDownload->PerformDownLoad(Item.strAddress.c_str(), this, 0, 0)) {
        SetStatus(DOWNLOAD_INFO_FAILED);
        Announce();
        SetStatus(DOWNLOAD_INFO_IDLE);
        return false;
    }
    return true;
}

void CDownloadSink::CloseDownLoad(bool bNotify) {
    // Once the web download is closed no event of it runs any more (or this is its own thread).
    if (m_pWebDownload != nullptr) m_pWebDownload->CloseDownLoad();
    CloseFile(false);
    BYTE cbStatus = GetStatus();
    if (cbStatus == DOWNLOAD_INFO_STARTING || cbStatus == DOWNLOAD_INFO_RECEIVING) {
        SetStatus(DOWNLOAD_INFO_FAILED);
        if (bNotify) Announce();
        if (m_pManager != nullptr) m_pManager->DowloadFinishItem(this);
    } else {
        SetStatus(DOWNLOAD_INFO_IDLE);
    }
}

bool CDownloadSink::OnDataInformation(DWORD dwTotalFileSize, const char*, const char*) {
    {
        std::lock_guard lock(m_InfoMutex);
        m_Info.dwTotalSize += dwTotalFileSize;
    }
    CloseFile(false);
    std::string strTemporary = TemporaryPath();
    m_pFile = engine::FileUtils::openPrivateFile(strTemporary, "wb+");
    if (m_pFile == nullptr) {
        LvLog("qlog: download cannot write %s: %s", strTemporary.c_str(), std::strerror(errno));
        CloseDownLoad(true);
    }
    return true;
}

bool CDownloadSink::OnDataStream(const void* pcbMailData, WORD wStreamSize) {
    DWORD dwReceived;
    {
        std::lock_guard lock(m_InfoMutex);
        m_Info.dwReceived += wStreamSize;
        dwReceived = m_Info.dwReceived;
    }
    if (m_pFile == nullptr) return true;
    bool bWritten = std::fwrite(pcbMailData, 1, wStreamSize, m_pFile) == wStreamSize && std::fflush(m_pFile) == 0;
    if (!bWritten) {
        LvLog("qlog: download cannot write %s: %s", TemporaryPath().c_str(), std::strerror(errno));
        CloseDownLoad(true);
        return true;
    }
    DWORD dwNow = GetTickCount();
    if (dwNow - m_dwSampleTick >= SPEED_SAMPLE_MS) {
        {
            std::lock_guard lock(m_InfoMutex);
            m_Info.lSpeed = static_cast<LONG>((dwReceived - m_dwSampleReceived) / (dwNow - m_dwSampleTick));
        }
        m_dwSampleReceived = dwReceived;
        m_dwSampleTick = dwNow;
        Announce();
    }
    return true;
}

bool CDownloadSink::OnDownLoadStatus(enDownLoadStatus DownLoadStatus) {
    if (DownLoadStatus == DownLoadStatus_Receiving) {
        SetStatus(DOWNLOAD_INFO_RECEIVING);
        Announce();
    } else if (DownLoadStatus == DownLoadStatus_Finished) {
        bool bHadFile = m_pFile != nullptr;
        CloseFile(true);
        SetStatus(bHadFile ? DOWNLOAD_INFO_FINISHED : DOWNLOAD_INFO_FAILED);
        Announce();
        if (m_pManager != nullptr) m_pManager->DowloadFinishItem(this);
    }
    return true;
}

bool CDownloadSink::OnDownLoadError(enDownLoadError, INT nErrorCode) {
    if (nErrorCode == 404) LvLog("object Not Found");
    CloseFile(false);
    SetStatus(DOWNLOAD_INFO_FAILED);
    Announce();
    if (m_pManager != nullptr) m_pManager->DowloadFinishItem(this);
    return true;
}

// ---- the queue ---------------------------------------------------------------------------------

CDownloadManager::CDownloadManager() {
    for (std::size_t i = 0; i < m_Slots.size(); ++i) m_Slots[i] = std::make_unique<CDownloadSink>(static_cast<int>(i));
}

CDownloadManager::~CDownloadManager() {
    {
        std::lock_guard lock(m_Mutex);
        m_bClosing = true;
        m_Queue.clear();
    }
    // Without the lock: closing waits for a slot event in progress, which may want the lock.
    for (auto& pSlot : m_Slots) pSlot->CloseDownLoad(false);
}

std::size_t CDownloadManager::SlotIndex(const CDownloadSink* pSink) const {
    for (std::size_t i = 0; i < m_Slots.size(); ++i)
        if (m_Slots[i].get() == pSink) return i;
    return m_Slots.size();
}

bool CDownloadManager::PerformDownLoad(const std::string& strName, const std::string& strAddress,
                                       const std::string& strPath, DownloadCallback Callback, WORD wID) {
    std::size_t nSlot = m_Slots.size();
    {
        std::lock_guard lock(m_Mutex);
        if (m_bClosing) return false;
        for (const DownloadItem& Item : m_Queue)
            if (Item.strName == strName) return false;
        m_Queue.push_back({strName, strAddress, strPath, wID, std::move(Callback)});
        for (std::size_t i = 0; i < m_Slots.size(); ++i) {
            if (!m_State[i].bClaimed) {
                m_State[i].bClaimed = true;
                nSlot = i;
                break;
            }
        }
    }
    if (nSlot < m_Slots.size()) StartWaiting(nSlot);
    return true;
}

void CDownloadManager::StartWaiting(std::size_t nSlot, bool bCloser) {
    tagSlotState& State = m_State[nSlot];
    for (;;) {
        DownloadItem Item;
        {
            std::lock_guard lock(m_Mutex);
            // The thread inside the start (or the closer) takes the next entry when it is done.
            if (State.bStarting) {
                State.bEndedMeanwhile = true;
                return;
            }
            State.strRunning.clear();
            if (State.bStopping && !bCloser) return;
            if (m_Queue.empty() || m_bClosing) {
                State.bClaimed = false;
                return;
            }
            Item = std::move(m_Queue.front());
            m_Queue.pop_front();
            State.strRunning = Item.strName;
            State.bStarting = true;
        }
        const bool bStarted = m_Slots[nSlot]->PerformDownLoad(Item, this);
        bool bClose = false;
        {
            std::lock_guard lock(m_Mutex);
            State.bStarting = false;
            bClose = bStarted && State.bCloseWanted && !State.bEndedMeanwhile;
            State.bCloseWanted = false;
            if (bStarted && !State.bEndedMeanwhile && !bClose) return;  // it runs
            State.bEndedMeanwhile = false;
            if (bClose) State.bStopping = true;
        }
        if (bClose) {
            m_Slots[nSlot]->CloseDownLoad(true);
            std::lock_guard lock(m_Mutex);
            State.bStopping = false;
        }
        bCloser = false;  // the next entry is started as any other
    }
}

void CDownloadManager::StopSlot(std::size_t nSlot) {
    // Once the web download is closed no event of the entry runs any more; an event that ended it
    // meanwhile has left the slot idle and the next entry to this thread.
    m_Slots[nSlot]->CloseDownLoad(true);
    {
        std::lock_guard lock(m_Mutex);
        m_State[nSlot].bStopping = false;
    }
    StartWaiting(nSlot, true);
}

void CDownloadManager::CloseDownload(const std::string& strName) {
    std::size_t nSlot = m_Slots.size();
    {
        std::lock_guard lock(m_Mutex);
        for (auto it = m_Queue.begin(); it != m_Queue.end(); ++it) {
            if (it->strName == strName) {
                m_Queue.erase(it);
                return;
            }
        }
        for (std::size_t i = 0; i < m_Slots.size(); ++i) {
            tagSlotState& State = m_State[i];
            if (!State.bClaimed || State.strRunning != strName || State.bStopping) continue;
            if (State.bStarting) {
                State.bCloseWanted = true;  // closed by the starting thread once the start returns
                return;
            }
            State.bStopping = true;
            nSlot = i;
            break;
        }
    }
    // Without the lock, as in the destructor.
    if (nSlot < m_Slots.size()) StopSlot(nSlot);
}

void CDownloadManager::DowloadFinishItem(CDownloadSink* pSink) {
    std::size_t nSlot = SlotIndex(pSink);
    if (nSlot >= m_Slots.size()) return;
    pSink->CloseDownLoad(false);  // idle again; the slot stays claimed for the next entry
    StartWaiting(nSlot);
}

std::size_t CDownloadManager::GetWaitingCount() const {
    std::lock_guard lock(m_Mutex);
    return m_Queue.size();
}

std::size_t CDownloadManager::GetRunningCount() const {
    std::lock_guard lock(m_Mutex);
    std::size_t n = 0;
    for (const tagSlotState& State : m_State) n += !State.strRunning.empty();
    return n;
}
