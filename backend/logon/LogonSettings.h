// Settings of the reference log-on server: where it listens, which game servers it lists, the
// deployment's registration digest, what a new account starts with, where accounts are kept and
// how requests are handled. One struct with the deployment's defaults; the executable and tests
// override what they need.
#pragma once

#include <string>
#include <vector>

#include "backend/store/StoreRecords.h"
#include "kernel/KernelTypes.h"

namespace backend {

// Game kinds the client knows.
inline constexpr WORD KIND_PAOHUZI = 316;
inline constexpr WORD KIND_PENGHUZI = 324;

// Chairs at a table of the kind (0 for a kind nobody plays here).
constexpr WORD PlayersOfKind(WORD wKindID) {
    return wKindID == KIND_PAOHUZI ? 3 : wKindID == KIND_PENGHUZI ? 4 : 0;
}

// How often something may be done: a burst of attempts at once, then one more every refill
// interval. A burst of 0 is no limit at all.
struct tagRateLimit {
    DWORD dwBurst = 0;
    DWORD dwRefillMs = 0;
    bool IsLimited() const { return dwBurst != 0; }
};

struct tagLogonSettings {
    // The numeric IPv4 address the endpoint binds: loopback by default, the host's own address (or
    // 0.0.0.0) when clients or roles on other hosts reach it.
    std::string strListenHost = "127.0.0.1";
    // The address clients of other hosts are told for this server (its face pictures, its name
    // among the log-on servers following the audit); empty: the listen address.
    std::string strPublishHost;
    WORD wListenPort = 8200;  // 0 picks a free port

    std::vector<tagGameServerSetting> GameServers = {
        {KIND_PAOHUZI, 1, 1, "127.0.0.1", 8316, u"跑胡子", u"跑胡子房间"},
        {KIND_PENGHUZI, 2, 2, "127.0.0.1", 8324, u"碰胡子", u"碰胡子房间"},
    };

    // The digest every client build sends as the password of a WeChat registration; a new WeChat
    // account is created only for a request that carries it.
    std::string strRegistrationDigest = "9C10168F6E44661F1996192E6AA9A667";

    // Where the face server keeps the accounts' pictures ("http://host:port/face/"): an account
    // whose WeChat identity brings no face address gets this one with "<user id>.png". Empty: none.
    std::string strFaceAddressPrefix;

    DWORD dwInitialRoomCards = 10;
    // What opening a room costs its owner, by the number of hands.
    DWORD dwCardsFor9Games = 1;
    DWORD dwCardsFor18Games = 2;

    DWORD dwFirstUserID = 10001;
    DWORD dwFirstGameID = 200001;

    // Where the accounts, room cards and room history are kept ("tarnwick.db" in this folder);
    // empty keeps them in memory only.
    std::string strDataFolder;
    // A PostgreSQL database (a postgresql:// URL) that keeps them instead of the folder's file.
    std::string strStore;
    // List the game servers that are up in the store (each publishes itself with a heartbeat)
    // rather than GameServers; a server whose heartbeat has not moved for dwServerMaxAgeMs, timed on
    // this server's own clock, is left out.
    bool bListPublishedServers = false;
    // Keep the live rooms in the store too, so that game servers of other processes see them.
    bool bShareRooms = false;
    // Answer the plaza's replay requests (plaza/ReplayCommands.h); without, the server answers them
    // as one of a version before replays does (not at all), and clients show no replays.
    bool bOfferReplays = true;
    DWORD dwServerMaxAgeMs = 3000;
    // With the rooms in the store: the rooms of a game server whose heartbeat (one a second) has
    // not moved for this long end (three missed heartbeats; a server that was killed and did not
    // come back), each with its card back or its result kept. The log-on server times it on its own
    // steady clock, so that a jump of the wall clock ends no room.
    DWORD dwLapsedServerGraceMs = 3000;

    // What one source address may do, and every address together, so that throwaway accounts
    // can neither sweep the room numbers nor fill the store: registrations of new accounts (per
    // address, and overall), tries of room numbers and room openings (per address). Every client
    // of one machine comes from 127.0.0.1: tests and load runs set their own.
    tagRateLimit RegistrationsPerAddress{10, 30'000};
    tagRateLimit RegistrationsOverall{100, 100};
    tagRateLimit JoinsPerAddress{20, 2'000};
    tagRateLimit OpensPerAddress{10, 10'000};

    // How often the server reads the operators' audit in the store, to tell the players on the plaza
    // of a room an operator ended and of the cards given or taken (0: it does not follow it).
    DWORD dwAuditFollowMs = 1000;

    // Threads that handle requests, so that deriving password hashes never holds up the io thread.
    DWORD dwRequestThreads = 2;
    // Bytes of requests a connection may have waiting; past it the connection is closed.
    DWORD dwRequestQueueBytes = 64 * 1024;
};

}  // namespace backend
