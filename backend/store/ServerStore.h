// The store of the reference servers, behind one small interface so that a server database can
// take the place of the file one when the servers outgrow one machine: accounts with their
// credentials, room cards, the history of finished rooms, and the game servers that are up (each
// publishes itself with a heartbeat; the log-on server lists those whose heartbeat is recent).
// The live rooms too, when the servers run in several processes and must see the same rooms.
// Every operation is atomic and thread-safe, and several processes may share one store.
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

    // The shared rooms in one transaction that no other process interleaves: fn sees them all and
    // answers whether it changed them; what it changed is written. A read answers false.
    virtual void UpdateSharedRooms(const std::function<bool(tagSharedRooms&)>& fn) = 0;
};

}  // namespace backend
