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
// Packets are handled on the endpoint's io thread; the public operations may be called from any
// thread. One recursive lock guards the state, so a table handler may call its frame from inside
// its callbacks. A log-on's digest check (a deliberately slow hash) runs on log-on threads of its
// own without the lock, so that a burst of log-ons never holds up the tables; what the connection
// sends meanwhile waits and is handled, in order, once the log-on is decided.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <deque>
#include <functional>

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
    struct tagConnection {
        DWORD dwUserID = 0;  // 0 until the log-on succeeded
        std::uint64_t qwAddress = 0;  // hash of the source address, for the limits per address
        bool bLogonPending = false;
        std::vector<tagHeldPacket> Held;
        std::size_t nHeldBytes = 0;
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
    struct tagServerUser {
        tagAccountInfo Account;
        std::optional<ConnectionId> Connection;  // none: seated, connection gone
        WORD wTableID = INVALID_TABLE;
        WORD wChairID = INVALID_CHAIR;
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

    void OnAccept(ConnectionId id);
    void OnPacket(ConnectionId id, WORD wMainCmdID, WORD wSubCmdID, std::span<const BYTE> data);
    void OnClose(ConnectionId id, CloseCause cause, const std::string& text);

    // Handles one packet of a connection, with the lock held.
    void HandlePacket(ConnectionId id, WORD wMainCmdID, WORD wSubCmdID, std::span<const BYTE> data);
    void OnLogonMobile(ConnectionId id, std::span<const BYTE> data);
    // On a log-on thread, without the lock: decodes the message and checks the account's digest.
    tagLogonCheck CheckLogon(std::span<const BYTE> data) const;
    // Back under the lock: the log-on is decided, then what the connection sent meanwhile is handled.
    void FinishLogon(ConnectionId id, const tagLogonCheck& check);
    void OnUserCommand(ConnectionId id, tagServerUser& user, WORD wSubCmdID, std::span<const BYTE> data);
    void HandleUserCommand(ConnectionId id, tagServerUser& user, WORD wSubCmdID, std::span<const BYTE> data);
    void OnJoinRoom(ConnectionId id, tagServerUser& user, std::span<const BYTE> data);
    void OnSitDown(ConnectionId id, tagServerUser& user, std::span<const BYTE> data);
    void OnStandUp(ConnectionId id, tagServerUser& user, std::span<const BYTE> data);
    void OnUserInfoRequest(ConnectionId id, tagServerUser& user, std::span<const BYTE> data);
    // A frame or game command of a seated player, from its connection or (none) from its bot.
    void OnTableCommand(std::optional<ConnectionId> from, tagServerUser& user, WORD wMainCmdID, WORD wSubCmdID,
                        std::span<const BYTE> data);

    void SendLogonReplies(ConnectionId id, const tagServerUser& user);
    void RefuseLogon(ConnectionId id, LONG lCode, std::u16string_view text, const char* pszWhy);
    void RequestFailure(ConnectionId id, LONG lCode, std::u16string_view text, const char* pszWhy);
    // Closes a connection that sent a record of the wrong size, or a command out of turn.
    void Refuse(ConnectionId id, WORD wMainCmdID, WORD wSubCmdID, std::size_t nSize, const char* pszWhy);
    // Closes once the packet being handled is done, so that no close handler runs midway.
    void CloseLater(ConnectionId id);

    // A room takes a table when its first player sits down: the table the join offered when it is
    // still free, else another one. None when every table is taken.
    CTable* BindTable(const tagRoomInfo& room, WORD wOfferedTableID);
    // The table a join into a room that has none yet offers: the one offered to the room's other
    // players on their way, else a free one no other room was offered, else any free one (or one
    // BindTable may take back). INVALID_TABLE when there is none.
    WORD TableToOffer(DWORD dwRoomNumber) const;
    // A table no room can use any more, or that its room holds without anybody at it or coming.
    bool IsReclaimable(const CTable& table) const;
    CTable* TableOfRoom(DWORD dwRoomNumber);
    CTable* TableOf(const tagServerUser& user);
    // A chair of the room (at its table, when it has one) for the user to be offered.
    WORD FreeChairFor(DWORD dwRoomNumber, const CTable* pTable, DWORD dwUserID, WORD wChairs) const;
    // A join result offered the chair of the room to another user who is still connected (or, at a
    // table, a member who stood up in a room under way holds it).
    bool IsChairOffered(DWORD dwRoomNumber, const CTable* pTable, WORD wChairID, DWORD dwExceptUserID) const;
    void SeatUser(tagServerUser& user, CTable& table, WORD wChairID);
    void UnseatUser(tagServerUser& user, CTable& table);
    // Unseats everybody at the table; a player whose connection is gone is forgotten as well.
    void VacateTable(CTable& table);
    void SetUserStatus(tagServerUser& user, BYTE cbUserStatus);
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
    tagServerUser* FindUser(DWORD dwUserID);
    // Sends to the user's connection; false for user id 0, an unknown user or one who is offline.
    bool SendToUser(DWORD dwUserID, WORD wMainCmdID, WORD wSubCmdID, std::span<const BYTE> data);
    // Sends to every online player at the table, except one user id.
    void SendToTable(const CTable& table, WORD wMainCmdID, WORD wSubCmdID, std::span<const BYTE> data,
                     DWORD dwExceptUserID = 0);
    void SendToAll(WORD wMainCmdID, WORD wSubCmdID, std::span<const BYTE> data);
    void BroadcastUserStatus(const tagServerUser& user, const CTable& table);
    void BroadcastTableStatus(const CTable& table);

    // Runs what packet handling left for its end: tables whose room finished are freed, then
    // pending closes happen.
    void FinishDispatch();

    // Timers of the tables, all on one thread that takes the state lock to run them. A key holds
    // the table (bits 48..63), what the timer is for (40..47) and its id (0..31), so that a
    // table's timers are one key range.
    enum class TimerKind : BYTE { Table = 1, BotSeating = 2, BotAction = 3, IdleRoom = 4, Sweep = 5 };
    static std::uint64_t TimerKey(WORD wTableID, TimerKind kind, DWORD dwID);
    void SetTimer(std::uint64_t qwKey, DWORD dwElapseMs);
    void KillTimer(std::uint64_t qwKey);
    void KillTableTimers(WORD wTableID);
    void TimerLoop();
    void OnTimer(std::uint64_t qwKey);

    // Rooms (GameServerRooms.cpp): a room with nobody connected ends; rooms opened but never
    // entered end after the time of a room that played nothing.
    DWORD IdleTimeOf(const CTable& table) const;
    void OnIdleRoom(CTable& table);
    void SweepUnvisitedRooms();
    // The unfinished rooms of this server, none when the store cannot be read now (the next
    // sweep looks again).
    std::vector<tagRoomInfo> LiveRoomsHere() const;
    // The tables whose room is not among the live ones any more (an operator ended it in the store)
    // stop, their players told.
    void StopRoomsEndedElsewhere(const std::vector<tagRoomInfo>& live);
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

    // Bots (GameServerBots.cpp).
    void FillWithBots(CTable& table);
    tagServerUser* CreateBot(CTable& table, WORD wChairID);
    // A record the table sends to a bot: its strategy sees it.
    void DeliverToBot(tagServerUser& bot, WORD wMainCmdID, WORD wSubCmdID, std::span<const BYTE> data);
    void QueueBotMessage(tagServerUser& bot, WORD wMainCmdID, WORD wSubCmdID, std::span<const BYTE> data);
    void OnBotAction(CTable& table, WORD wChairID);
    DWORD NextBotID();

    tagGameServerOptions m_options;
    CAccountStore& m_accounts;
    CRoomRegistry& m_rooms;
    WORD m_wChairCount = 0;

    mutable std::recursive_mutex m_mutex;
    std::map<ConnectionId, tagConnection> m_connections;
    std::map<DWORD, tagServerUser> m_users;  // logged on, or seated with the connection gone
    std::vector<std::unique_ptr<CTable>> m_tables;
    std::map<DWORD, WORD> m_roomTables;  // room number -> table
    std::vector<ConnectionId> m_pendingCloses;
    int m_nDispatchDepth = 0;
    DWORD m_dwBotSerial = 0;
    CAttemptLimiter m_joinLimiter;
    std::optional<CAttemptLimiter> m_addressJoinLimiter;
    CVoiceLimiter m_voiceLimiter;
    CAttemptLimiter m_chatLimiter;

    int m_nEndListener = 0;  // the registry tells of rooms ended elsewhere: the sweep runs at once
    CTimerSchedule m_timers;
    std::condition_variable_any m_timerWake;
    bool m_bTimersStop = false;
    std::thread m_timerThread;  // joined first when the server goes

    std::unique_ptr<CRequestQueue> m_logonChecks;  // stopped first when the server goes
    std::unique_ptr<CServerEndpoint> m_endpoint;  // last: stopped before the state goes
    // The bots' thinking threads: the first member to go, before the state their answers go into.
    CBotThinkers m_botThinkers;
};

}  // namespace backend
