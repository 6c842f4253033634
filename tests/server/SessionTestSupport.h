// Test support for the game-server session and the client kernel: an event log that the test
// thread waits on with deadlines, recording sinks for the session's owner and the game engine, and
// a scripted game server on the backend endpoint that can send any record (also broken ones).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "backend/game/GameServerWire.h"
#include "backend/net/ServerEndpoint.h"
#include "kernel/TextConvert.h"
#include "server/ClientKernel.h"
#include "server/GameServerItem.h"

namespace sessiontest {

using namespace std::chrono_literals;
using Bytes = std::vector<BYTE>;

// Sized from the text itself: texts read to the end of a record can be far longer than a name.
inline std::string Utf8(const TCHAR* pszText) {
    if (pszText == nullptr) return "(null)";
    const int nNeeded = TChar2Utf8(pszText, nullptr, 0);
    std::string text(static_cast<std::size_t>(nNeeded) + 1, '\0');
    const int nWritten = TChar2Utf8(pszText, text.data(), nNeeded + 1);
    text.resize(static_cast<std::size_t>(nWritten));
    return text;
}

// Events as lines, in order; every wait has a deadline.
class EventLog {
public:
    void Add(std::string event) {
        std::lock_guard lock(m_mutex);
        m_events.push_back(std::move(event));
        m_cv.notify_all();
    }
    // Waits until the event has been recorded nCount times in all.
    bool WaitFor(const std::string& event, std::size_t nCount = 1, std::chrono::milliseconds timeout = 5s) {
        std::unique_lock lock(m_mutex);
        return m_cv.wait_for(lock, timeout, [&] { return CountLocked(event) >= nCount; });
    }
    // Waits until an event starting with the prefix is recorded; that event.
    std::optional<std::string> WaitPrefix(const std::string& prefix, std::chrono::milliseconds timeout = 5s) {
        std::unique_lock lock(m_mutex);
        std::optional<std::string> found;
        m_cv.wait_for(lock, timeout, [&] {
            for (const std::string& event : m_events)
                if (event.rfind(prefix, 0) == 0) {
                    found = event;
                    return true;
                }
            return false;
        });
        return found;
    }
    std::size_t Count(const std::string& event) {
        std::lock_guard lock(m_mutex);
        return CountLocked(event);
    }
    std::size_t CountPrefix(const std::string& prefix) {
        std::lock_guard lock(m_mutex);
        return static_cast<std::size_t>(std::count_if(
            m_events.begin(), m_events.end(), [&](const std::string& e) { return e.rfind(prefix, 0) == 0; }));
    }
    std::vector<std::string> Events() {
        std::lock_guard lock(m_mutex);
        return m_events;
    }
    // Events recorded from index nFrom on.
    std::vector<std::string> Since(std::size_t nFrom) {
        std::lock_guard lock(m_mutex);
        if (nFrom >= m_events.size()) return {};
        return {m_events.begin() + static_cast<std::ptrdiff_t>(nFrom), m_events.end()};
    }
    std::size_t Size() {
        std::lock_guard lock(m_mutex);
        return m_events.size();
    }
    void Clear() {
        std::lock_guard lock(m_mutex);
        m_events.clear();
    }

private:
    std::size_t CountLocked(const std::string& event) const {
        return static_cast<std::size_t>(std::count(m_events.begin(), m_events.end(), event));
    }
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<std::string> m_events;
};

inline std::string N(long long v) {
    return std::to_string(v);
}

// The session's owner: records every report.
class RecordingRoomSink : public IGameServerItemSink {
public:
    explicit RecordingRoomSink(EventLog& log) : m_log(log) {}
    void Release() override {}
    void* QueryInterface(REFGUID Guid, DWORD dwQueryVer) override {
        QUERYINTERFACE(IGameServerItemSink, Guid, dwQueryVer);
        QUERYINTERFACE_IUNKNOWNEX(IGameServerItemSink, Guid, dwQueryVer);
        return nullptr;
    }

    void OnUserItemAcitve(IClientUserItem* p) override { m_log.Add("active " + N(p->GetUserID())); }
    void OnUserItemDelete(IClientUserItem* p) override {
        if (onDelete) onDelete(p);
        m_log.Add("delete " + N(p->GetUserID()));
    }
    void OnUserFaceUpdate(IClientUserItem* p) override { m_log.Add("face " + N(p->GetUserID())); }
    void OnUserItemUpdate(IClientUserItem* p, const tagMobileUserScore&) override {
        m_log.Add("score " + N(p->GetUserID()) + " " + N(p->GetUserScore()));
    }
    void OnUserItemUpdate(IClientUserItem* p, const tagUserStatus& last) override {
        m_log.Add("status " + N(p->GetUserID()) + " from " + N(last.wTableID) + "," + N(last.wChairID) + "," +
                  N(last.cbUserStatus) + " to " + N(p->GetTableID()) + "," + N(p->GetChairID()) + "," +
                  N(p->GetUserStatus()));
    }

    DWORD GetGameVersion() override { return 0x07000001; }
    WORD GetBehaviorFlags() override { return m_wBehaviorFlags; }

    // Called on the socket's thread as a delete is reported (set before the session opens).
    std::function<void(IClientUserItem*)> onDelete;
    WORD GetPageTableCount() override { return 0; }

    void OnEventTCPSocketLink(INT nErrorCode) override { m_log.Add("link " + N(nErrorCode)); }
    void OnEventTCPSocketShut(BYTE cbShutReason) override { m_log.Add("shut " + N(cbShutReason)); }
    bool OnEventTCPSocketRead(WORD wMain, WORD wSub, const void*, WORD wSize) override {
        m_log.Add("read " + N(wMain) + " " + N(wSub) + " " + N(wSize));
        return true;
    }
    void OnSystemMessage(WORD wType, const TCHAR* psz) override {
        m_log.Add("system " + N(wType) + " " + Utf8(psz));
    }
    void OnActionMessage(WORD wType, DWORD dwParam, const TCHAR* psz, const void* pData,
                         WORD wSize) override {
        // The whole data block must be readable.
        const BYTE* pcb = static_cast<const BYTE*>(pData);
        unsigned nSum = 0;
        for (WORD i = 0; i < wSize; ++i)
            nSum += pcb[i];
        m_log.Add("action " + N(wType) + " " + N(dwParam) + " " + Utf8(psz) + " " + N(wSize) +
                  (nSum > 0 ? "" : " empty"));
    }
    void OnConfigFinish() override { m_log.Add("config finish"); }
    void OnConfigUserRight(DWORD dwRight) override { m_log.Add("user right " + N(dwRight)); }
    void OnGameLogonSuccess(WORD w, const TCHAR* psz) override {
        m_log.Add("logon success " + N(w) + " " + Utf8(psz));
    }
    void OnGameLogonFailure(WORD w, const TCHAR* psz) override {
        m_log.Add("logon failure " + N(w) + " " + Utf8(psz));
    }
    void OnGameLogonFinish(WORD w, const TCHAR* psz) override {
        m_log.Add("logon finish " + N(w) + " " + Utf8(psz));
    }
    void OnUpdateNotify(BYTE a, BYTE b, BYTE c) override {
        m_log.Add("update " + N(a) + " " + N(b) + " " + N(c));
    }
    void OnUserInvite(IClientUserItem* p, WORD wTable) override {
        m_log.Add("invite " + N(p->GetUserID()) + " " + N(wTable));
    }
    void OnInsureInfo(const CMD_GR_S_UserInsureInfo& info) override {
        m_log.Add("insure info " + N(info.lUserInsure));
    }
    void OnInsureSuccess(const void*, WORD wSize) override { m_log.Add("insure success " + N(wSize)); }
    void OnInsureFailure(WORD w, const TCHAR* psz) override {
        m_log.Add("insure failure " + N(w) + " " + Utf8(psz));
    }
    void OnInsureTransferUserInfo(DWORD dw, const TCHAR* psz) override {
        m_log.Add("transfer " + N(dw) + " " + Utf8(psz));
    }
    void OnInsureExchangeResult(const CMD_GR_S_InsureExchangeResult& r) override {
        m_log.Add("exchange " + N(r.dwResult));
    }
    void OnStartGameClient() override { m_log.Add("start client"); }
    void OnRankingResult(INT n, const void*) override { m_log.Add("ranking " + N(n)); }
    void OnRankingFinish() override { m_log.Add("ranking finish"); }
    void OnValidateSMSCode() override { m_log.Add("sms"); }
    void OnTimer(DWORD id, DWORD param) override {
        m_log.Add("timer " + N(id) + " " + N(param));
        if (m_onTimer) m_onTimer(id);
    }
    void OnUserTrumpet(const TCHAR* n, const TCHAR* t, DWORD c) override {
        m_log.Add("trumpet " + Utf8(n) + " " + Utf8(t) + " " + N(c));
    }
    void OnUserTyphon(const TCHAR* n, const TCHAR* t, DWORD c) override {
        m_log.Add("typhon " + Utf8(n) + " " + Utf8(t) + " " + N(c));
    }
    void OnUserSuperTyphon(const TCHAR* n, const TCHAR* t, DWORD c) override {
        m_log.Add("super typhon " + Utf8(n) + " " + Utf8(t) + " " + N(c));
    }
    void RoomOperatorFailure(LONG l, const TCHAR* psz) override {
        m_log.Add("room failure " + N(l) + " " + Utf8(psz));
    }

    WORD m_wBehaviorFlags = 0;
    // Runs inside OnTimer (set it before the timer).
    std::function<void(DWORD)> m_onTimer;

private:
    EventLog& m_log;
};

// The game engine: records every call, keeps the kernel it was given.
class RecordingEngine : public IClientKernelSink {
public:
    explicit RecordingEngine(EventLog& log) : m_log(log) {}
    void Release() override {}
    void* QueryInterface(REFGUID Guid, DWORD dwQueryVer) override {
        QUERYINTERFACE(IClientKernelSink, Guid, dwQueryVer);
        QUERYINTERFACE_IUNKNOWNEX(IClientKernelSink, Guid, dwQueryVer);
        return nullptr;
    }

    engine::Node* InitGameView() override { return nullptr; }
    engine::Node* GetGameView() override { return nullptr; }
    DWORD GetGameVersion() override { return 0x07000001; }
    bool OnInitClientKernel(IClientKernel* pKernel) override {
        m_pKernel = pKernel;
        m_log.Add("k init");
        return true;
    }
    void OnCloseClientKernel() override { m_log.Add("k close"); }
    bool OnEventLookonMode(bool b, const void*, WORD w) override {
        m_log.Add("k lookon " + N(b) + " " + N(w));
        return true;
    }
    bool OnEventFrameMessage(WORD sub, const void*, WORD w) override {
        m_log.Add("k frame " + N(sub) + " " + N(w));
        return true;
    }
    bool OnEventGameMessage(WORD sub, const void* pData, WORD w) override {
        // Reads every byte it was given: an over-long size would show under ASan.
        const BYTE* pcb = static_cast<const BYTE*>(pData);
        unsigned nSum = 0;
        for (WORD i = 0; i < w; ++i)
            nSum += pcb[i];
        m_log.Add("k game " + N(sub) + " " + N(w) + " " + N(nSum % 251));
        return true;
    }
    bool OnEventSceneMessage(BYTE cbStatus, bool bLookon, const void*, WORD w) override {
        m_log.Add("k scene " + N(cbStatus) + " " + N(bLookon) + " " + N(w));
        return true;
    }
    bool OnSystemMessage(WORD wType, const TCHAR* psz) override {
        m_log.Add("k system " + N(wType) + " " + Utf8(psz));
        return true;
    }
    bool OnActionMessage(WORD wType, DWORD dw, const TCHAR* psz, const void*, WORD w) override {
        m_log.Add("k action " + N(wType) + " " + N(dw) + " " + Utf8(psz) + " " + N(w));
        return true;
    }
    void OnGetAlmsResult(BYTE b) override { m_log.Add("k alms " + N(b)); }
    void AddGameTableMessage(const TCHAR* psz, WORD wType) override {
        m_log.Add("k table message " + N(wType) + " " + Utf8(psz));
    }
    bool OnEventMatchMessage(WORD sub, const void*, WORD w) override {
        m_log.Add("k match " + N(sub) + " " + N(w));
        return true;
    }
    void OnEventUserEnter(const tagUserInfo* p, WORD c, bool b) override {
        m_log.Add("k enter " + N(p->dwUserID) + " " + N(c) + " " + N(b));
    }
    void OnEventUserLeave(const tagUserInfo* p, WORD c, bool b) override {
        m_log.Add("k leave " + N(p->dwUserID) + " " + N(c) + " " + N(b));
    }
    void OnEventUserScore(const tagUserInfo* p, WORD c, bool b) override {
        m_log.Add("k score " + N(p->dwUserID) + " " + N(c) + " " + N(b) + " " + N(p->lScore));
    }
    void OnEventUserStatus(const tagUserInfo* p, WORD c, bool b) override {
        m_log.Add("k status " + N(p->dwUserID) + " " + N(c) + " " + N(b) + " " + N(p->cbUserStatus));
    }
    void OnEventUserMemberOrder(const tagUserInfo* p, WORD c, bool) override {
        m_log.Add("k member " + N(p->dwUserID) + " " + N(c));
    }
    void OnEventTableStatus(BYTE b) override { m_log.Add("k table status " + N(b)); }
    void OnShowWaitDistribute(bool b) override { m_log.Add("k wait " + N(b)); }
    void ResetGameFrame() override { m_log.Add("k reset"); }
    void OnMessage(WORD w, const char* psz) override { m_log.Add("k message " + N(w) + " " + psz); }
    bool GetAllowLookon() override { return m_bAllowLookon; }
    bool OnTimer(DWORD id, DWORD param) override {
        if (m_onTimer) m_onTimer(id);
        m_log.Add("k timer " + N(id) + " " + N(param));
        return true;
    }
    void OnUserTrumpet(const TCHAR* n, const TCHAR* t, DWORD c) override {
        m_log.Add("k trumpet " + Utf8(n) + " " + Utf8(t) + " " + N(c));
    }
    void OnUserTyphon(const TCHAR* n, const TCHAR* t, DWORD c) override {
        m_log.Add("k typhon " + Utf8(n) + " " + Utf8(t) + " " + N(c));
    }
    void OnUserSuperTyphon(const TCHAR* n, const TCHAR* t, DWORD c) override {
        m_log.Add("k super typhon " + Utf8(n) + " " + Utf8(t) + " " + N(c));
    }
    void ShowPokerID(int) override {}
    bool IsLookonMode() override { return false; }
    WORD SwitchViewChairID(WORD w) override { return w; }
    void CloseGameView() override {}

    IClientKernel* m_pKernel = nullptr;
    bool m_bAllowLookon = true;
    // Runs inside OnTimer (set it before the timer).
    std::function<void(DWORD)> m_onTimer;

private:
    EventLog& m_log;
};

// A game server whose every packet the test writes, on the backend endpoint (which can also
// misbehave). Received packets are kept for the test to wait on.
class ScriptedServer {
public:
    struct Packet {
        WORD wMain = 0, wSub = 0;
        Bytes data;
    };

    ScriptedServer() {
        backend::CServerEndpoint::Handlers handlers;
        handlers.onAccept = [this](backend::ConnectionId id) {
            std::lock_guard lock(m_mutex);
            m_connection = id;
            ++m_nAccepted;
            m_cv.notify_all();
        };
        handlers.onPacket = [this](backend::ConnectionId id, WORD wMain, WORD wSub,
                                   std::span<const BYTE> data) {
            if (wMain == 0) return;  // kernel commands
            std::function<void(backend::ConnectionId, const Packet&)> reply;
            Packet packet{wMain, wSub, Bytes(data.begin(), data.end())};
            {
                std::lock_guard lock(m_mutex);
                m_packets.push_back(packet);
                reply = m_onPacket;
                m_cv.notify_all();
            }
            if (reply) reply(id, packet);
        };
        handlers.onClose = [this](backend::ConnectionId, backend::CloseCause, const std::string&) {
            std::lock_guard lock(m_mutex);
            ++m_nClosed;
            m_cv.notify_all();
        };
        m_pEndpoint = std::make_unique<backend::CServerEndpoint>(std::move(handlers));
    }
    ~ScriptedServer() { m_pEndpoint->Stop(); }

    bool Start() { return m_pEndpoint->Start(0); }
    WORD GetPort() const { return m_pEndpoint->GetPort(); }
    backend::CServerEndpoint& Endpoint() { return *m_pEndpoint; }

    // Runs on the endpoint's io thread for each received packet.
    void OnPacket(std::function<void(backend::ConnectionId, const Packet&)> reply) {
        std::lock_guard lock(m_mutex);
        m_onPacket = std::move(reply);
    }

    backend::ConnectionId Connection() {
        std::lock_guard lock(m_mutex);
        return m_connection;
    }
    void Send(WORD wMain, WORD wSub, const Bytes& data = {}) {
        m_pEndpoint->Send(Connection(), wMain, wSub, data);
    }
    void Close() { m_pEndpoint->Close(Connection()); }

    // The next received packet of (main, sub) after those already taken; none at the deadline.
    std::optional<Packet> Take(WORD wMain, WORD wSub, std::chrono::milliseconds timeout = 5s) {
        std::unique_lock lock(m_mutex);
        std::optional<Packet> found;
        m_cv.wait_for(lock, timeout, [&] {
            for (auto it = m_packets.begin(); it != m_packets.end(); ++it)
                if (it->wMain == wMain && it->wSub == wSub) {
                    found = *it;
                    m_packets.erase(it);
                    return true;
                }
            return false;
        });
        return found;
    }
    // Packets received and not taken.
    std::vector<Packet> Pending() {
        std::lock_guard lock(m_mutex);
        return m_packets;
    }
    bool WaitClosed(int nCount = 1, std::chrono::milliseconds timeout = 5s) {
        std::unique_lock lock(m_mutex);
        return m_cv.wait_for(lock, timeout, [&] { return m_nClosed >= nCount; });
    }
    bool WaitAccepted(int nCount = 1, std::chrono::milliseconds timeout = 5s) {
        std::unique_lock lock(m_mutex);
        return m_cv.wait_for(lock, timeout, [&] { return m_nAccepted >= nCount; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<Packet> m_packets;
    std::function<void(backend::ConnectionId, const Packet&)> m_onPacket;
    backend::ConnectionId m_connection = 0;
    int m_nAccepted = 0;
    int m_nClosed = 0;
    std::unique_ptr<backend::CServerEndpoint> m_pEndpoint;
};

}  // namespace sessiontest
