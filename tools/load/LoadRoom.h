// One room of client-side players for the load harness. Each player goes through the client's own
// conversation: a WeChat registration at the log-on server (keeping the digest the reply gives),
// the plaza log-on, the room (the owner builds it, the others join it by number), then the game
// server: log-on, join, rule, sit-down, game option. From there the game kind's bot strategy plays
// the chair on exactly the records the client receives, answering at once. A room is over when
// every player has been stood up after the table played; a player's connections then close.
//
// Everything runs on the connections' strands; the room's own state is under its mutex.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// After a standard header: asio picks its allocator from the standard library's macros, and every
// file must pick the same one.
#include <asio.hpp>

#include "backend/logon/RoomRegistry.h"
#include "kernel/KernelTypes.h"

namespace load {

// Times from a player's action to the server's next packet on that connection, in microseconds.
class CLatencyLog {
public:
    void Add(std::int64_t llMicroseconds);
    std::vector<std::int64_t> Take();

private:
    std::mutex m_mutex;
    std::vector<std::int64_t> m_samples;
};

struct tagLoadSettings {
    std::string strLogonAddress = "127.0.0.1";  // numeric IPv4
    WORD wLogonPort = 0;
    WORD wKindID = 316;
    DWORD dwGameCount = 9;
    std::string strRegistrationDigest;
    // How long a player thinks before each action (0: it answers at once).
    std::chrono::milliseconds think{0};
};

class CLoadPlayer;

class CLoadRoom : public std::enable_shared_from_this<CLoadRoom> {
public:
    enum class State { Opening, Playing, Finished, Failed };

    CLoadRoom(asio::io_context& io, const tagLoadSettings& settings, int nIndex, CLatencyLog& latencies,
              std::function<void(CLoadRoom&)> onEnd);
    ~CLoadRoom();
    void Start();
    // Closes every connection of its players (the harness is done with the room).
    void Shutdown();

    State GetState() const { return m_eState.load(); }
    DWORD GetRoomNumber() const;
    int GetIndex() const { return m_nIndex; }
    std::string GetFailure() const;
    std::vector<DWORD> GetUserIDs() const;
    // Hands each player saw start (the most of them).
    DWORD GetHandsSeen() const;

    // From the players.
    void OnRoomNumber(WORD wServerID, DWORD dwRoomNumber);
    void OnJoined();
    void OnPlayerDone();
    void Fail(const std::string& strWhy);
    bool GetRoom(WORD& wServerID, DWORD& dwRoomNumber) const;
    const tagLoadSettings& Settings() const { return m_settings; }
    asio::io_context& Io() { return m_io; }
    CLatencyLog& Latencies() { return m_latencies; }
    WORD GetGamePort() const { return m_wGamePort; }
    void SetGamePort(WORD wPort);
    // The address the game list gives the room's game server.
    std::string GetGameAddress() const;
    void SetGameAddress(std::string strAddress);

private:
    asio::io_context& m_io;
    tagLoadSettings m_settings;
    int m_nIndex;
    CLatencyLog& m_latencies;
    std::function<void(CLoadRoom&)> m_onEnd;
    std::vector<std::shared_ptr<CLoadPlayer>> m_players;
    std::atomic<State> m_eState{State::Opening};
    mutable std::mutex m_mutex;
    WORD m_wServerID = 0;
    DWORD m_dwRoomNumber = 0;
    WORD m_wGamePort = 0;
    std::string m_strGameAddress;
    int m_nJoined = 0;
    int m_nDone = 0;
    std::string m_strFailure;
};

}  // namespace load
