// The store of the reference servers, behind one small interface so that a server database can
// take the place of the file one when the servers outgrow one machine: accounts with their
// credentials, room cards, the history of finished rooms, and the game servers that are up (each
// publishes itself with a heartbeat; the log-on server lists those whose heartbeat is recent).
// The live rooms too, one row each: when the servers run in several processes they are kept here
// so that every process sees the same rooms; in one process, so that a room and its owner's card
// are one fact (the room's row is written in the transaction that takes the card, and goes in the
// one that gives it back or keeps the result), and a killed process leaves nothing half done.
// What the operators change (tarnwick-admin: room cards, barred accounts, rooms ended) is written
// with an entry of the audit in the change's own transaction; the servers follow the audit.
// Every operation is atomic and thread-safe, and several processes may share one store. A store
// that fails (a full disk, a database gone) throws CStoreError.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "backend/metrics/ServerMetrics.h"
#include "backend/store/StoreRecords.h"

namespace backend {

// A store that cannot be opened or used; the text says which file and why. Each one made is counted
// (tarnwick_store_errors_total), wherever it is raised.
class CStoreError : public std::runtime_error {
public:
    explicit CStoreError(const std::string& strWhat) : std::runtime_error(strWhat) { metrics::CountStoreError(); }
    explicit CStoreError(const char* pszWhat) : std::runtime_error(pszWhat) { metrics::CountStoreError(); }
};

class IServerStore {
public:
    enum class CreateResult { Created, AccountTaken, WeChatTaken, BadRequest };

    virtual ~IServerStore() = default;

    // Creates an account (its fields bounded by FitToStore) with the next user and game ids. An
    // empty account name becomes "wx" and the game id.
    virtual CreateResult CreateAccount(const tagNewAccount& account, const tagCredential& credential,
                                       DWORD dwRoomCards, tagAccountInfo* pCreated) = 0;
    virtual std::optional<tagAccountInfo> FindAccount(DWORD dwUserID) const = 0;
    virtual std::optional<tagAccountInfo> FindAccountByName(std::u16string_view accounts) const = 0;
    virtual std::optional<tagAccountInfo> FindAccountByWeChat(std::u16string_view wechatID) const = 0;
    // By the game id, the number players are shown.
    virtual std::optional<tagAccountInfo> FindAccountByGameID(DWORD dwGameID) const = 0;
    virtual std::optional<tagCredential> CredentialOf(DWORD dwUserID) const = 0;
    virtual bool SetCredential(DWORD dwUserID, const tagCredential& credential) = 0;
    // Empty or zero values leave the field as it is; values are bounded like a new account's.
    virtual void UpdateProfile(DWORD dwUserID, std::u16string_view nickName, BYTE cbGender,
                               std::string_view headUrl) = 0;
    virtual std::size_t AccountCount() const = 0;

    // Takes dwCount cards when the user has that many; the count left in *pLeft either way.
    virtual bool TakeRoomCards(DWORD dwUserID, DWORD dwCount, DWORD* pLeft) = 0;
    // Adds cards, saturating; false for an unknown user.
    virtual bool AddRoomCards(DWORD dwUserID, DWORD dwCount) = 0;

    // ---- What an operator changes of an account, with its audit ----

    // What one change of an account sees and does, inside its one transaction.
    class IAccountChange {
    public:
        // The account as it is now; no other change writes it until this one ends.
        virtual const tagAccountInfo& Account() const = 0;
        virtual void SetRoomCards(DWORD dwCards) = 0;
        virtual void SetBarred(bool bBarred) = 0;
        // The entry of the audit the change writes with it (its id and time given by the store
        // when left 0).
        virtual void Audit(const tagAuditEntry& entry) = 0;

    protected:
        ~IAccountChange() = default;
    };
    // Runs fn on the account in one transaction; what it did is written when it answers true.
    // False, and nothing written, for an unknown account or when fn answers false.
    virtual bool ChangeAccount(DWORD dwUserID, const std::function<bool(IAccountChange&)>& fn) = 0;

    // The audit, newest first: at most nCount entries, of one account and of one room when they
    // are not 0.
    virtual std::vector<tagAuditEntry> AuditTrail(DWORD dwUserID, DWORD dwRoomNumber, std::size_t nCount) const = 0;
    // The entries after an id, oldest first, at most nCount: what a server following the audit
    // has not seen yet.
    virtual std::vector<tagAuditEntry> AuditSince(std::uint64_t qwAfterID, std::size_t nCount) const = 0;
    // A server following the audit notes how far it has read (qwNowMs: wall clock), so that the
    // operators' tool can tell whether one heard of its change.
    virtual void NoteAuditRead(std::u16string_view reader, std::uint64_t qwAuditID, std::uint64_t qwNowMs) = 0;
    virtual std::vector<tagAuditReader> AuditReaders() const = 0;

    virtual bool AppendRoomHistory(const tagHistoryEntry& entry) = 0;
    // The rooms the user played, newest first, skipping nSkip and giving at most nCount.
    virtual std::vector<tagHistoryEntry> RoomHistoryOfUser(DWORD dwUserID, std::size_t nSkip,
                                                           std::size_t nCount) const = 0;

    // Registers the game server or renews its heartbeat (wall-clock milliseconds).
    virtual bool PublishGameServer(const tagGameServerSetting& server, std::uint64_t qwNowMs) = 0;
    virtual void WithdrawGameServer(WORD wServerID) = 0;
    // The servers whose heartbeat is at most qwMaxAgeMs old, by sort id then server id.
    virtual std::vector<tagGameServerSetting> GameServersUp(std::uint64_t qwNowMs,
                                                            std::uint64_t qwMaxAgeMs) const = 0;

    // ---- The live rooms, one row each (and the newest finished ones, while they are kept) ----

    // How a change of rooms came out: nothing written (fn answered false), written with its
    // effects, nothing written because the payer had not the cards, or nothing written because
    // another change came first (a member it gave a room is in another live room, or a row it made
    // anew was made meanwhile): run the change again, and it sees what the other one wrote.
    enum class RoomWrite { Unchanged, Written, NotPaid, Conflict };

    // A room's row; none when no row holds the number.
    virtual std::optional<tagRoomInfo> FindRoom(DWORD dwRoomNumber) const = 0;
    // The live room a player (an account, not a bot) is a member of.
    virtual std::optional<tagRoomInfo> FindRoomOfPlayer(DWORD dwUserID) const = 0;
    // The live rooms of one game server, or of every server, by number.
    virtual std::vector<tagRoomInfo> LiveRooms(std::optional<WORD> wServerID) const = 0;
    // How many live rooms each game server that has any holds.
    virtual std::map<WORD, std::size_t> LiveRoomCounts() const = 0;
    // The players a game server reports it serves; OnlineOf answers with the report, or, for a
    // server that never reported, with the players of its live rooms.
    virtual void ReportOnline(WORD wServerID, DWORD dwPlayers) = 0;
    virtual DWORD OnlineOf(WORD wServerID) const = 0;

    // What one change of rooms sees and does, inside its one transaction.
    class IRoomChange {
    public:
        // The room's row, which no other change writes until this one ends; none when no row
        // holds the number.
        virtual std::optional<tagRoomInfo> Room(DWORD dwRoomNumber) = 0;
        // The number of the live room the player is a member of; 0 for none.
        virtual DWORD RoomOfPlayer(DWORD dwUserID) = 0;
        // Writes a room's row: the row Room gave for its number, or a new one. A room that
        // finishes is numbered after every other finished room (qwFinishedSeq 0 asks for that).
        virtual void Put(const tagRoomInfo& room) = 0;
        // Forgets the finished rooms older than the newest nKept.
        virtual void ForgetFinished(std::size_t nKept) = 0;
        // The cards and results that go with the change: false, and nothing of the change is
        // written, when the payer has not the cards.
        virtual bool Apply(const tagRoomEffects& effects) = 0;

    protected:
        ~IRoomChange() = default;
    };
    // Runs fn in one transaction that no other process interleaves with what it reads and
    // writes; what fn wrote stays when it answers true and Apply did not refuse.
    virtual RoomWrite ChangeRooms(const std::function<bool(IRoomChange&)>& fn) = 0;
    // One room's row written (or, with none, removed) with its effects, in one transaction. For the
    // rows of rooms that live in one process: the row's members are its players whatever the
    // rows left by an earlier run say. A removal finds the row live or writes nothing (Unchanged):
    // a room another process ended (an operator, say) has had its effects already.
    virtual RoomWrite PutRoom(DWORD dwRoomNumber, const std::optional<tagRoomInfo>& row,
                              const tagRoomEffects& effects) = 0;
    // The progress of a live room; false when the store holds no live room of that number.
    virtual bool SetRoomProgress(DWORD dwRoomNumber, const tagRoomProgress& progress) = 0;
    // The members of a live room that lives in one process, whose joins and leaves its row shows
    // too (the row's players are claimed for it, as PutRoom does); false when the store holds no
    // live room of that number.
    virtual bool SetRoomMembers(DWORD dwRoomNumber, const std::vector<DWORD>& members) = 0;

    // ---- Moving a store's contents to another store ----

    // What a move carries, one record at a time.
    class IRecordSink {
    public:
        virtual void Account(const tagAccountInfo& account, const tagCredential& credential) = 0;
        virtual void History(const tagHistoryEntry& entry) = 0;
        virtual void Room(const tagRoomInfo& room) = 0;
        virtual void Audit(const tagAuditEntry& entry) = 0;

    protected:
        ~IRecordSink() = default;
    };
    // Every account with its credential, every history entry (oldest first), every live room and
    // the whole audit (oldest first), as one consistent view of the store.
    virtual void Export(IRecordSink& sink) const = 0;
    // Fills an empty store in one transaction with what fill hands the sink (audit entries keep
    // their time and order, and take new ids). Throws CStoreError, and writes nothing, when the
    // store holds an account, a history entry, a live room or an audit entry already, or when fill
    // throws.
    virtual void Import(const std::function<void(IRecordSink&)>& fill) = 0;
};

}  // namespace backend
