// One room of client-side players for the load harness. Each player goes through the client's own
// conversation: a WeChat registration at the log-on server (keeping the digest the reply gives),
// the plaza log-on, the room (the owner builds it, the others join it by number), then the game
// server: log-on, join, rule, sit-down, then, once every room of the run is seated (the start line),
// the game option. From there the game kind's bot strategy plays the chair on exactly the records
// the client receives, answering at once or after the think time. A room is over when every player
// has been stood up after the table played; a player's connections then close.
//
// A room's players and their connections run on the room's io_context, which one thread runs;
// the room's own state, which the harness reads from its own thread, is under its mutex.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// After a standard header: asio picks its allocator from the standard library's macros, and every
// file must pick the same one.
#include <asio.hpp>

#include "backend/logon/RoomRegistry.h"
#include "kernel/KernelTypes.h"

namespace load {

using Clock = std::chrono::steady_clock;

// Times from a player's action to the server's next packet on that connection, each with the
// moment the answer came, so that the figures of one stretch of the run can be told apart.
class CLatencyLog {
public:
    struct tagSample {
        Clock::time_point answeredAt;
        std::int64_t llMicroseconds = 0;
    };
    void Add(Clock::time_point answeredAt, std::int64_t llMicroseconds);
    std::vector<tagSample> Take();
    // Answers logged so far.
    std::size_t Count() const { return m_nCount.load(std::memory_order_relaxed); }

private:
    std::mutex m_mutex;
    std::vector<tagSample> m_samples;
    std::atomic<std::size_t> m_nCount{0};
};

class CLoadRoom;

// Holds every room's first hand until every room of the run is seated (or has failed), so that
// the rooms play together and the figures of the play are not those of the set-up.
class CStartLine {
public:
    explicit CStartLine(int nRooms) : m_nRooms(nRooms) {}
    // A room whose players all sit; go lets them start. A failed room arrives without one.
    void Arrive(std::function<void()> go);
    // When the rooms were let go; none before.
    std::optional<Clock::time_point> StartedAt() const;

private:
    mutable std::mutex m_mutex;
    int m_nRooms;
    int m_nArrived = 0;
    std::vector<std::function<void()>> m_waiting;
    std::optional<Clock::time_point> m_startedAt;
};

struct tagLoadSettings {
    std::string strLogonAddress = "127.0.0.1";  // numeric IPv4
    WORD wLogonPort = 0;
    WORD wKindID = 316;
    DWORD dwGameCount = 9;
    std::string strRegistrationDigest;
    // How long a player thinks before each action (0: it answers at once).
    std::chrono::milliseconds think{0};
    CStartLine* pStartLine = nullptr;  // none: every room starts as soon as it is seated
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
    // How far each player has come ("player 0 seated, player 1 sitting down, ...").
    std::string GetProgress() const;
    // Hands each player saw start (the most of them).
    DWORD GetHandsSeen() const;

    // From the players.
    void OnRoomNumber(WORD wServerID, DWORD dwRoomNumber);
    void OnJoined();
    // A player sits at the table; once all do, the room waits at the start line.
    void OnSeated();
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
    int m_nSeated = 0;
    bool m_bAtStartLine = false;
    int m_nDone = 0;
    std::string m_strFailure;
};

}  // namespace load
