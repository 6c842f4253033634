// The store of the reference servers, behind one small interface so that a server database can
// take the place of the file one when the servers outgrow one machine: accounts with their
// credentials, room cards, the history of finished rooms, and the game servers that are up (each
// publishes itself with a heartbeat; the log-on server lists those whose heartbeat is recent).
// The live rooms too: when the servers run in several processes they are kept here so that every
// process sees the same rooms; in one process, so that a room and its owner's card are one fact
// (the room's row is written in the transaction that takes the card, and goes in the one that
// gives it back or keeps the result), and a killed process leaves nothing half done.
// Every operation is atomic and thread-safe, and several processes may share one store. A store
// that fails (a full disk, say) throws CStoreError.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "backend/store/StoreRecords.h"

namespace backend {

// A store that cannot be opened or used; the text says which file and why.
class CStoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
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

    // How a change of rooms came out: nothing written (fn answered false), written with its
    // effects, or nothing written because the payer had not the cards.
    enum class RoomWrite { Unchanged, Written, NotPaid };

    // The rooms in one transaction that no other process interleaves: fn sees them all and
    // answers whether it changed them; what it changed is written with the effects it asked for.
    // A read answers false.
    virtual RoomWrite UpdateSharedRooms(const std::function<bool(tagSharedRooms&, tagRoomEffects&)>& fn) = 0;
    // One room's row written (or, with none, removed) with its effects, in one transaction.
    virtual RoomWrite PutRoom(DWORD dwRoomNumber, const std::optional<tagRoomInfo>& row,
                              const tagRoomEffects& effects) = 0;
    // The progress of a live room; false when the store holds no live room of that number.
    virtual bool SetRoomProgress(DWORD dwRoomNumber, const tagRoomProgress& progress) = 0;
};

}  // namespace backend
