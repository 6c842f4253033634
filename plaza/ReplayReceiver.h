// CReplayReceiver: the client's side of the plaza's replay replies (ReplayCommands.h): it reads the
// offer, a room's hands and a share code, puts the data packets of one replay back together (in
// order, each at the offset it names, never past the whole size it announced, which is bounded by
// the largest replay a hand makes), and tells its sink. Called on the plaza socket's receive thread,
// so the sink is called there too (the lobby posts what it hears to the main thread).
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "kernel/KernelTypes.h"

class IReplaySink {
public:
    virtual ~IReplaySink() = default;
    // The server offers replays (of the file version given).
    virtual void OnReplayOffer(WORD wVersion) = 0;
    // The hands kept of a room of the history, by the room's number and time.
    virtual void OnReplayHands(DWORD dwRoomNumber, const std::string& strTime, DWORD dwReplayRoom,
                               WORD wKindID, const std::vector<WORD>& hands) = 0;
    virtual void OnReplayShared(DWORD dwReplayRoom, WORD wHand, const std::string& strCode) = 0;
    // A whole replay file (not read yet: the receiver only puts it together).
    virtual void OnReplayData(std::vector<BYTE> replay) = 0;
};

class CReplayReceiver {
public:
    void SetSink(IReplaySink* pSink) { m_pSink.store(pSink); }
    // Whether the server offered replays since the plaza last logged on.
    bool IsOffered() const { return m_bOffered.load(); }
    void Forget() {
        m_bOffered.store(false);
        std::lock_guard lock(m_mutex);
        m_data.clear();
    }
    // A reply of the sub-command; false for one that breaks its record (dropped).
    bool OnReply(WORD wSubCmdID, const BYTE* pData, WORD wDataSize);

private:
    std::atomic<IReplaySink*> m_pSink{nullptr};
    std::atomic<bool> m_bOffered{false};
    std::mutex m_mutex;
    std::vector<BYTE> m_data;  // the replay being received
    DWORD m_dwWhole = 0;
};
