// The metrics the servers keep, each named once here (backend/README.md, "Metrics and health", lists
// them for operators): what every role counts as it goes (connections, refusals and limits hit,
// accounts made, rooms ended, hands played, store errors) and the times it measures (a player's
// action to its answer, a bot's decision). Every call is a few relaxed atomic operations on metrics
// looked up once per process: no lock, no allocation, fit for the path of every action.
//
// The gauges read from a server's own state (rooms live, players logged on) and the health checks
// are registered by whoever owns that state (tarnwick-server's main, the log-on server).
#pragma once

#include <chrono>
#include <cstdint>

#include "backend/metrics/Metrics.h"

namespace backend::metrics {

// The role label: which server of the process counted.
enum class Role : std::uint8_t { Logon, Game };

// Why a client was refused or a limit cut it short: the reason label of tarnwick_refusals_total,
// one for each limit the servers keep.
enum class Refusal : std::uint8_t {
    Registrations,     // new accounts of one address
    RegistrationsAll,  // new accounts of every address together
    Joins,             // room numbers tried from one address
    JoinsConnection,   // room numbers tried by one connection or one account
    Opens,             // rooms opened from one address
    RequestsWaiting,   // more requests waiting than a connection may have (closed)
    AccountRequests,   // a second account request in one log-on conversation (closed)
    Output,            // more bytes waiting for a client than it may have (closed)
    TimedOut,          // no first packet in time, or silent after the detects (closed)
    BadPacket,         // a packet the endpoint could not take (closed)
    BadRecord,         // a record of the wrong size, or out of turn (closed)
    Tables,            // a sit-down while every table is taken
    LogonHeld,         // too much sent while a game-server log-on was checked (closed)
    VoiceDropped,      // voice over its rate or message size, dropped at the sender
    VoiceFlood,        // voice far over its limits, or a bad chunk flag (closed)
    Chat,              // a quick chat naming no face or phrase, or too fast
    LogLines,          // log lines held back by the throttle
    Full,              // a log-on past the connections a game server has room for (closed)
    Count
};
const char* RefusalName(Refusal reason);

void CountRefusal(Role role, Refusal reason);

// A connection accepted, and one ended: tarnwick_connections is the difference.
void CountConnectionOpened(Role role);
void CountConnectionClosed(Role role);

// A new account written to the store.
void CountRegistration();

// How a room ended: the how label of tarnwick_rooms_ended_total.
enum class RoomEnd : std::uint8_t {
    Completed,   // every hand of its rules played
    Dissolved,   // ended after some hands: a vote, an idle room, a server that stops
    Unplayed,    // ended before its first hand, its cards given back
    ServerGone,  // its game server was killed: ended by the sweep, or by the server's next start
    Operator,    // ended by an operator (tarnwick-admin)
    Count
};
void CountRoomEnded(RoomEnd how);

// A hand concluded at a table of the game kind.
void CountHand(std::uint16_t wKindID);

// Store operations that failed (every CStoreError raised).
void CountStoreError();

// Milliseconds since a steady time point, for the histograms.
inline double MillisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// A player's game command at a game server of the kind, from its arrival (before the table's lock)
// to the records it caused being handed to the connections; and the time a bot of the kind took
// to decide what to answer a record.
void ObserveAnswer(std::uint16_t wKindID, double dMilliseconds);
void ObserveBotDecision(std::uint16_t wKindID, double dMilliseconds);

// Times one packet from its arrival to the end of its handling, when it is a game command (the
// main command given): declared before the handler takes its lock, it observes once everything the
// packet caused has been sent. Other packets cost a comparison.
class CAnswerTimer {
public:
    CAnswerTimer(std::uint16_t wKindID, bool bGameCommand)
        : m_wKindID(wKindID), m_bTimed(bGameCommand) {
        if (m_bTimed) m_start = std::chrono::steady_clock::now();
    }
    ~CAnswerTimer() {
        if (m_bTimed) ObserveAnswer(m_wKindID, MillisecondsSince(m_start));
    }
    CAnswerTimer(const CAnswerTimer&) = delete;
    CAnswerTimer& operator=(const CAnswerTimer&) = delete;

private:
    std::uint16_t m_wKindID;
    bool m_bTimed;
    std::chrono::steady_clock::time_point m_start;
};

}  // namespace backend::metrics
