// The reference game server of one game kind: the game-server log-on, the private rooms of the
// log-on server's registry played at its tables, seating and statuses, system messages, and the
// pass-through of frame and game commands to one ITableHandler per table.
//
// Only users that the log-on server knows log on (their digest is checked against the account
// store), and only members of a room, as the registry lists them, are seated at its table. A player
// whose connection drops keeps the chair; logging on again puts them back at it. A member who
// stands up before the first hand gives the place back. Chairs still empty a while after a player
// sat down are filled by bots (GameServerBots.cpp), and a room that nobody is connected to for a
// while ends (GameServerRooms.cpp), its card given back when no hand was played.
//
// Threads: the connections are spread over the endpoint's io threads, and the server holds no lock
// for all of it. Each table is its own: one lock (re-entrant, so a handler may call its frame from
// inside its callbacks) covers the table, its handler, its bots, its timers (which run on one io
// thread of the table's) and the seats of the players at it; a player's action takes that lock
// only, so that tables on different threads never wait for each other. What the whole server
// shares (who is logged on, which room has which table, join offers) is in a directory under a
// lock of its own, taken briefly for log-ons, joins, seats and closes, after the table's lock when
// both are needed, and never held while a handler, a bot or the store is called. A connection's
// packets are handled on its io thread, in order. A log-on's digest check (a deliberately slow
// hash) runs on log-on threads of its own, so that a burst of log-ons never holds up the tables;
// what the connection sends meanwhile waits and is handled, in order, once the log-on is decided.
// A strong bot's decision is thought out on the bots' thinking threads (CBotThinkers) without any
// lock, and what it decided goes back to its table under the table's lock.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "backend/game/BotStrategy.h"
#include "backend/game/BotThinkers.h"
#include "backend/game/GameServerWire.h"
#include "backend/game/RelayLimits.h"
#include "backend/game/TableHandler.h"
#include "backend/game/TimerSchedule.h"
#include "backend/logon/AccountStore.h"
#include "backend/logon/AttemptLimiter.h"
#include "backend/logon/LogonSettings.h"
#include "backend/logon/RoomRegistry.h"
#include "backend/metrics/ServerMetrics.h"
#include "backend/net/RequestQueue.h"
#include "backend/net/ServerEndpoint.h"

namespace backend {

// Codes of the log-on failure reply.
enum GameLogonFailureCode : LONG {
    GAME_LOGON_FAILURE_MALFORMED = 1,
    GAME_LOGON_FAILURE_CREDENTIALS = 2,
    GAME_LOGON_FAILURE_KIND = 3,  // the log-on names another game kind
    GAME_LOGON_FAILURE_STORE = 4,  // the store failed (a full disk, say)
    GAME_LOGON_FAILURE_BARRED = 5,  // an operator barred the account
    GAME_LOGON_FAILURE_FULL = 6,  // the server has no room for another connection
};

struct tagGameServerOptions {
    tagGameServerSetting Server;  // kind, server id, port (0 picks a free one), names
    // The address the server listens at; Server.strHost is the one the game list tells clients
    // (they differ when it listens at 0.0.0.0, or behind a forwarded address).
    std::string strListenHost = "127.0.0.1";
    WORD wTableCount = 64;
    // Server type of the config reply; 1 would make the client take table scores as its own.
    WORD wServerType = 2;
    // Server rule bits of the config reply. Users' details are shown to their table, and the room
    // password travels in the user rule.
    DWORD dwServerRule = 0;
    // Makes the handler of each table; empty: TableHandlerFactoryOfKind (the kind's rules).
    TableHandlerFactory HandlerFactory;

    // io threads the connections and the tables are spread over (0: one per core).
    DWORD dwThreads = 0;
    // Connections served at once; a log-on past it is told the server is full (0: as many as the
    // process has descriptors for).
    DWORD dwMaxConnections = 0;

    // Bots take the chairs still empty this long after a player sat down at a table whose game has
    // not started (0: at once), and answer each record after the think time.
    bool bBots = true;
    DWORD dwBotWaitMs = 3000;
    DWORD dwBotThinkMs = 800;
    // Makes the strategy of each bot; empty: BotStrategyFactoryOfKind.
    BotStrategyFactory BotFactory;

    // A room that no player is connected to (at its table, or on its way to it) ends after this.
    DWORD dwIdleRoomMs = 10 * 60 * 1000;
    // The same for a room that has played no hand: one never entered (counted from its opening) or
    // one whose players all went before the first hand. It ends with its card given back, so that
    // rooms opened and abandoned hold no table and no number for long.
    DWORD dwUnplayedRoomMs = 60 * 1000;
    // Join attempts a connection may make at once, and how fast they come back.
    DWORD dwJoinBurst = 10;
    DWORD dwJoinRefillMs = 1000;
    // Join attempts of all the connections of one source address (the log-on server's "joins" limit:
    // a room's number must not be found here either by sweeping with many accounts). Unlimited: {}.
    tagRateLimit JoinsPerAddress{20, 2'000};

    // What one player may have relayed to the table: voice messages, and quick chat (messages at
    // once, and how fast they come back).
    tagVoiceLimits Voice;
    DWORD dwChatBurst = 5;
    DWORD dwChatRefillMs = 1000;

    // Threads that check log-on digests (0: each check runs where its message is handled, as the
    // fuzz driver, which calls every event itself, needs), and the bytes a connection may send
    // while its log-on is being checked (past it the connection is closed).
    DWORD dwLogonThreads = 2;
    DWORD dwLogonHeldBytes = 64 * 1024;
    // Checks a user's digest; empty: the account store's check. Called on the log-on threads.
    std::function<bool(DWORD dwUserID, std::string_view digest)> CheckDigest;
};

class CGameServer {
public:
    CGameServer(tagGameServerOptions options, CAccountStore& accounts, CRoomRegistry& rooms);
    ~CGameServer();  // ends the rooms it plays and stops
    CGameServer(const CGameServer&) = delete;
    CGameServer& operator=(const CGameServer&) = delete;

    // Listens at the options' address and port. False when they cannot be bound.
    bool Start();
    // Closes every connection; players keep their chairs until the server is destroyed.
    void Stop();
    WORD GetPort() const;
    WORD GetKindID() const { return m_options.Server.wKindID; }
    WORD GetServerID() const { return m_options.Server.wServerID; }
    WORD GetChairCount() const { return m_wChairCount; }
    // The io threads it runs on.
    std::size_t GetThreadCount() const;

    // A system message (1000, 1) to the user's connection, or to every logged-on connection for
    // user id 0. Returns how many connections it went to.
    std::size_t SendSystemMessage(DWORD dwUserID, WORD wType, std::u16string_view text);
    // The same to every connected player seated in the room.
    std::size_t SendRoomSystemMessage(DWORD dwRoomNumber, WORD wType, std::u16string_view text);
    // The action-message form (1000, 3), to a user or (user id 0) everyone.
    std::size_t SendActionMessage(DWORD dwUserID, WORD wType, std::u16string_view text);

    // Players logged on now (bots are not counted).
    std::size_t GetOnlineCount() const;

private:
    class CTable;
    friend class CTable;
    class CTableScope;
    // The fuzz target of the handlers (fuzz/FuzzGameServer.cpp) calls the endpoint's three events
    // itself, without a socket.
    friend struct GameServerFuzzDriver;

    class CBotSeat;
    // A packet that came while the connection's log-on was being checked.
    struct tagHeldPacket {
        WORD wMainCmdID = 0;
        WORD wSubCmdID = 0;
        Bytes data;
    };
    // What the log-on threads found of a log-on message.
    struct tagLogonCheck {
        LONG lFailureCode = 0;  // 0: the account and its digest are good
        std::u16string_view text;
        const char* pszWhy = "";
        tagAccountInfo Account;
    };
    // A record a bot has decided to send, waiting for its think time.
    struct tagBotMessage {
        WORD wMainCmdID = 0;
        WORD wSubCmdID = 0;
        Bytes data;
    };
    // A user of the server. Where a field may be read and written:
    //  - the seat (wTableID, wChairID) and Connection change only with the directory lock held and,
    //    while the user is seated, the table's too: holding either is enough to read them (the
    //    seat is atomic, so that a packet can find the table to lock);
    //  - the account changes the same way, only at a log-on;
    //  - the join offer is the directory's;
    //  - status, score, game view and the bot's parts are the table's while seated.
    struct tagServerUser {
        explicit tagServerUser(DWORD dwID) : dwUserID(dwID) {}
        const DWORD dwUserID;
        tagAccountInfo Account;
        std::optional<ConnectionId> Connection;  // none: seated, connection gone
        CServerEndpoint::CPeer Peer;             // the same connection, to send on
        std::atomic<WORD> wTableID{INVALID_TABLE};
        std::atomic<WORD> wChairID{INVALID_CHAIR};
        BYTE cbUserStatus = US_FREE;
        BYTE cbStatusBeforeOffline = US_FREE;
        SCORE lScore = 0;
        // The chair offered by the last join result, until the sit-down takes it.
        DWORD dwJoinRoom = 0;
        WORD wJoinTable = INVALID_TABLE;
        WORD wJoinChair = INVALID_CHAIR;
        // The game view asked for the scene since the user sat down: seat records go to it.
        bool bGameReady = false;
        // A bot: no connection, a strategy, and what it is about to send.
        bool bBot = false;
        std::unique_ptr<IBotStrategy> pBotStrategy;
        std::unique_ptr<IBotSeat> pBotSeat;
        std::deque<tagBotMessage> BotOutbox;
    };
    using UserPtr = std::shared_ptr<tagServerUser>;

    // One connection. Its packets and its close are handled on its io thread only, which alone
    // touches the log-on fields; the lock guards the user, which a newer log-on of the same user
    // (on another thread) takes away, and which messages to everyone read.
    struct tagSession {
        explicit tagSession(std::uint64_t qwAddr) : qwAddress(qwAddr) {}
        std::mutex mutex;
        const std::uint64_t qwAddress;  // hash of the source address, for the limits per address
        DWORD dwUserID = 0;  // 0 until the log-on succeeded, and once another connection took over
        UserPtr pUser;
        bool bClosing = false;  // refused: nothing more of it is handled
        bool bLogonPending = false;
        std::vector<tagHeldPacket> Held;
        std::size_t nHeldBytes = 0;
    };
    using SessionPtr = std::shared_ptr<tagSession>;
    // The sessions by connection, in buckets of their own locks: a packet finds its session
    // without touching anything another connection's packet touches.
    class CSessions {
    public:
        SessionPtr Add(ConnectionId id, std::uint64_t qwAddress);
        SessionPtr Find(ConnectionId id) const;
        SessionPtr Remove(ConnectionId id);
        // Every session, as they are now.
        std::vector<std::pair<ConnectionId, SessionPtr>> All() const;

    private:
        static constexpr std::size_t kBuckets = 64;
        struct Bucket {
            mutable std::mutex mutex;
            std::unordered_map<ConnectionId, SessionPtr> map;
        };
        std::array<Bucket, kBuckets> m_buckets;
    };

    // The directory's lock, as a parameter: a function that takes one needs it held.
    using DirectoryLock = std::unique_lock<std::mutex>;
    DirectoryLock LockDirectory() const { return DirectoryLock(m_directoryMutex); }

    void OnAccept(ConnectionId id);
    void OnPacket(ConnectionId id, WORD wMainCmdID, WORD wSubCmdID, std::span<const BYTE> data);
    void OnClose(ConnectionId id, CloseCause cause, const std::string& text);
    // A log-on the endpoint has no room for.
    void OnFull(ConnectionId id, WORD wMainCmdID, WORD wSubCmdID, std::span<const BYTE> data);

    // Handles one packet of a connection, on its io thread.
    void HandlePacket(ConnectionId id, tagSession& session, WORD wMainCmdID, WORD wSubCmdID,
                      std::span<const BYTE> data);
    void OnLogonMobile(ConnectionId id, tagSession& session, std::span<const BYTE> data);
    // On a log-on thread, without any lock: decodes the message and checks the account's digest.
    tagLogonCheck CheckLogon(std::span<const BYTE> data) const;
    // On the connection's io thread: the log-on is decided, then what the connection sent
    // meanwhile is handled.
    void FinishLogon(ConnectionId id, const tagLogonCheck& check);
    void OnUserCommand(ConnectionId id, const UserPtr& pUser, WORD wSubCmdID, std::span<const BYTE> data);
    void HandleUserCommand(ConnectionId id, const UserPtr& pUser, WORD wSubCmdID, std::span<const BYTE> data);
    void OnJoinRoom(ConnectionId id, const UserPtr& pUser, std::span<const BYTE> data);
    void OnSitDown(ConnectionId id, const UserPtr& pUser, std::span<const BYTE> data);
    void OnStandUp(ConnectionId id, const UserPtr& pUser, std::span<const BYTE> data);
    void OnUserInfoRequest(ConnectionId id, const UserPtr& pUser, std::span<const BYTE> data);
    // A frame or game command of a seated player, from its connection or (none) from its bot.
    void OnTableCommand(std::optional<ConnectionId> from, const UserPtr& pUser, WORD wMainCmdID, WORD wSubCmdID,
                        std::span<const BYTE> data);

    void SendLogonReplies(ConnectionId id, const tagServerUser& user, const CTable* pTable);
    void RefuseLogon(ConnectionId id, LONG lCode, std::u16string_view text, const char* pszWhy);
    void RequestFailure(ConnectionId id, LONG lCode, std::u16string_view text, const char* pszWhy);
    // Closes a connection that sent a record of the wrong size, or a command out of turn.
    void Refuse(ConnectionId id, WORD wMainCmdID, WORD wSubCmdID, std::size_t nSize, const char* pszWhy,
                metrics::Refusal reason = metrics::Refusal::BadRecord);
    // Nothing more of the connection is handled; it closes once what was sent to it is out.
    void CloseConnection(ConnectionId id);

    // Locks the table the user sits at, when it still does: scope holds it then. False (nothing
    // held) for a user at no table.
    bool LockTableOf(const tagServerUser& user, std::optional<CTableScope>& scope, CTable*& pTable);
    // Locks the user's table (when seated) and then the directory, so that the seat cannot change
    // while both are held; pTable is the table, or null.
    void LockUserHome(const tagServerUser& user, std::optional<CTableScope>& scope, DirectoryLock& directory,
                      CTable*& pTable);
    // The table of the room, locked in scope; null when the room has none.
    CTable* LockTableOfRoom(DWORD dwRoomNumber, std::optional<CTableScope>& scope);
    // A table bound to the room, locked in scope: the room's own, or one the sit-down takes (the
    // offered one when it is still free, else another, else one taken back). Null when every table
    // is taken.
    CTable* AcquireTable(const tagRoomInfo& room, WORD wOfferedTableID, std::optional<CTableScope>& scope);
    // The table a join into a room that has none yet offers: the one offered to the room's other
    // players on their way, else a free one no other room was offered, else any free one.
    // INVALID_TABLE when there is none (FindReclaimable may have one).
    WORD TableToOffer(DWORD dwRoomNumber, const DirectoryLock&) const;
    // A table BindTable may take back, or INVALID_TABLE.
    WORD FindReclaimable();
    // A table no room can use any more, or that its room holds without anybody at it or coming
    // (the table's lock held).
    bool IsReclaimable(const CTable& table);
    // A chair of the room (at its table, when it has one, whose lock is held) for the user to be
    // offered.
    WORD FreeChairFor(DWORD dwRoomNumber, const CTable* pTable, DWORD dwUserID, WORD wChairs,
                      const DirectoryLock&) const;
    // A join result offered the chair of the room to another user who is still connected (or, at a
    // table, a member who stood up in a room under way holds it).
    bool IsChairOffered(DWORD dwRoomNumber, const CTable* pTable, WORD wChairID, DWORD dwExceptUserID,
                        const DirectoryLock&) const;
    void SetJoinOffer(tagServerUser& user, DWORD dwRoomNumber, WORD wTableID, WORD wChairID, const DirectoryLock&);
    void ClearJoinOffer(tagServerUser& user, const DirectoryLock&);
    // The table's lock held, not the directory's.
    void SeatUser(const UserPtr& pUser, CTable& table, WORD wChairID);
    void UnseatUser(tagServerUser& user, CTable& table);
    // Unseats everybody at the table; a player whose connection is gone is forgotten as well.
    void VacateTable(CTable& table);
    // The room of the table finished: its table goes back to the free ones (the outermost scope of
    // the table, when nothing of its handler runs any more).
    void ReleaseTable(CTable& table);
    void SetUserStatus(tagServerUser& user, CTable& table, BYTE cbUserStatus);
    // Seat records (200, 114) of every chair, to one user or to every player at the table whose
    // game view is up.
    void SendSeatRecords(const CTable& table, const tagServerUser* pOnly = nullptr);
    // The table has a connected player, or one who has been offered a chair there.
    bool IsAttended(const CTable& table) const;
    // Starts or stops the idle count of the table, after a player came or went.
    void UpdateAttendance(CTable& table);
    void ReportOnline();

    tagUserEnterData EnterDataOf(const tagServerUser& user) const;
    tagTableUser TableUserOf(const tagServerUser& user) const;
    UserPtr FindUser(DWORD dwUserID, const DirectoryLock&) const;
    // Sends to the user's connection (its bot, for a bot); false for a user who is offline.
    bool SendToUser(tagServerUser& user, WORD wMainCmdID, WORD wSubCmdID, std::span<const BYTE> data);
    // Sends to every online player at the table, except one user id.
    void SendToTable(const CTable& table, WORD wMainCmdID, WORD wSubCmdID, std::span<const BYTE> data,
                     DWORD dwExceptUserID = 0);
    void BroadcastUserStatus(const tagServerUser& user, const CTable& table);
    void BroadcastTableStatus(const CTable& table);

    // Timers of a table (the table's lock held), on the table's io thread. A key holds what the
    // timer is for (bits 40..47) and its id (0..31).
    enum class TimerKind : BYTE { Table = 1, BotSeating = 2, BotAction = 3, IdleRoom = 4 };
    static std::uint64_t TimerKey(TimerKind kind, DWORD dwID);
    void SetTimer(CTable& table, std::uint64_t qwKey, DWORD dwElapseMs);
    void KillTimer(CTable& table, std::uint64_t qwKey);
    // The endpoint is asked to run the table's timers when the earliest is due.
    void WakeTableAt(CTable& table, CTimerSchedule::Clock::time_point due);
    void OnTableWake(CTable& table, CTimerSchedule::Clock::time_point due);
    void OnTimer(CTable& table, std::uint64_t qwKey);
    // The periodic look at the rooms (SweepRooms), on io thread 0.
    void ScheduleSweep();

    // Rooms (GameServerRooms.cpp): a room with nobody connected ends; rooms opened but never
    // entered end after the time of a room that played nothing.
    DWORD IdleTimeOf(const CTable& table) const;
    void OnIdleRoom(CTable& table);
    // One look at this server's rooms in the store: tables whose room was ended elsewhere stop, and
    // rooms that never came to a table end once they are old enough. On io thread 0, periodically
    // and at once when the registry hears of a room ended elsewhere.
    void SweepRooms();
    // The unfinished rooms of this server, none when the store cannot be read now (the next
    // sweep looks again).
    std::vector<tagRoomInfo> LiveRoomsHere() const;
    // The tables whose room is not among the live ones any more (an operator ended it in the store)
    // stop, their players told. No lock held.
    void StopRoomsEndedElsewhere(const std::vector<tagRoomInfo>& live);
    void EndUnvisitedRooms(const std::vector<tagRoomInfo>& live);
    // Ends a room that has no table here and that nobody can play (any more), giving the owner's
    // card back; pszWhy goes to the log.
    void EndRoomWithCardBack(const tagRoomInfo& room, const char* pszWhy);
    // At start: the rooms a killed earlier run of this server left live in a shared store.
    void EndRoomsOfEarlierRun();
    // The server goes away with its rooms (they live in its memory): each one ends as if dissolved,
    // its card back when no hand was played, its result kept when one was.
    void EndRoomsAtShutdown();
    // The players and scores of the room at the table after the hands it concluded; kept after
    // every hand, and with the room's end (its result, or its card back when none was played).
    tagRoomProgress ProgressOf(const CTable& table) const;
    void RecordRoomProgress(const CTable& table);
    void EndRoomOfTable(const CTable& table);
    // Join attempts of a connection and its account.
    bool AllowJoinAttempt(ConnectionId id, DWORD dwUserID);
    // A voice record of a seated player to the others, as far as the player's voice limits let it.
    void RelayVoice(std::optional<ConnectionId> from, const tagServerUser& user, const CTable& table,
                    std::span<const BYTE> data);
    // A quick chat of a card game: false when it names no face or phrase, or comes too fast.
    bool AdmitQuickChat(const tagServerUser& user, std::span<const BYTE> data);

    // Bots (GameServerBots.cpp), the table's lock held.
    void FillWithBots(CTable& table);
    tagServerUser* CreateBot(CTable& table, WORD wChairID);
    // A record the table sends to a bot: its strategy sees it.
    void DeliverToBot(tagServerUser& bot, WORD wMainCmdID, WORD wSubCmdID, std::span<const BYTE> data);
    void QueueBotMessage(tagServerUser& bot, WORD wMainCmdID, WORD wSubCmdID, std::span<const BYTE> data);
    void OnBotAction(CTable& table, WORD wChairID);
    // On a thinking thread, no lock held: what a bot decided goes to its table, under the table's
    // lock, when the bot still sits there.
    void HandBackBotRecords(DWORD dwBotID, const std::vector<tagBotRecord>& records);
    DWORD NextBotID(const DirectoryLock&);

    tagGameServerOptions m_options;
    CAccountStore& m_accounts;
    CRoomRegistry& m_rooms;
    WORD m_wChairCount = 0;

    std::vector<std::unique_ptr<CTable>> m_tables;  // fixed for the server's life
    CSessions m_sessions;
    std::atomic<std::size_t> m_nOnline{0};  // sessions with a user

    // The directory.
    mutable std::mutex m_directoryMutex;
    std::unordered_map<DWORD, UserPtr> m_users;  // logged on, seated with the connection gone, and bots
    std::unordered_map<DWORD, WORD> m_roomTables;  // room number -> its table
    std::set<WORD> m_freeTables;                   // tables no room holds
    std::set<WORD> m_freeUnoffered;                // of those, the ones no join offer names
    std::vector<DWORD> m_tableOffers;              // per table: join offers that name it
    std::unordered_map<DWORD, std::vector<DWORD>> m_joiners;  // room number -> users offered a chair in it
    DWORD m_dwBotSerial = 0;

    std::mutex m_joinMutex;
    CAttemptLimiter m_joinLimiter;
    std::optional<CAttemptLimiter> m_addressJoinLimiter;  // under m_joinMutex too
    std::mutex m_relayMutex;
    CVoiceLimiter m_voiceLimiter;
    CAttemptLimiter m_chatLimiter;

    int m_nEndListener = 0;  // the registry tells of rooms ended elsewhere: the rooms are looked at at once

    std::unique_ptr<CRequestQueue> m_logonChecks;  // stopped first when the server goes
    std::unique_ptr<CServerEndpoint> m_endpoint;  // last: stopped before the state goes
    // The bots' thinking threads: the first member to go, before the state their answers go into.
    CBotThinkers m_botThinkers;
};

}  // namespace backend
