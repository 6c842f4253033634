// The accounts of the reference servers, over the server store (backend/store): accounts, room
// cards and the history of finished rooms survive a restart when the store is a file. The password
// digest a client sends is its secret, so only a salted, stretched hash of it is kept and compared
// in constant time; no digest is ever stored, returned or logged. An account registered through
// WeChat gets a random digest of its own from IssueDigest, which the success reply hands to the
// client. Thread-safe: the log-on server's request threads and the game servers share it.
//
// Deriving a hash costs a few milliseconds on purpose: callers keep CheckDigest, Create and
// IssueDigest off threads that serve many connections.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backend/store/ServerStore.h"
#include "kernel/KernelTypes.h"

namespace backend {

struct tagRoomHistory;

// What a barred account is told at every log-on (account, plaza, game server).
inline constexpr std::u16string_view ACCOUNT_BARRED_TEXT = u"您的帐号已被封停，请联系客服。";

class CAccountStore {
public:
    using CreateResult = IServerStore::CreateResult;

    // Accounts in memory only, numbered from the given ids.
    CAccountStore(DWORD dwFirstUserID, DWORD dwFirstGameID, DWORD dwInitialRoomCards);
    // Accounts in the given store.
    CAccountStore(std::shared_ptr<IServerStore> store, DWORD dwInitialRoomCards);

    // Creates an account with the digest as its credential; the account on success.
    CreateResult Create(const tagNewAccount& account, std::string_view digest, tagAccountInfo* pCreated);
    // Gives the account a new random digest (32 upper-case hexadecimal characters) as its only
    // credential and returns it; none for an unknown user.
    std::optional<std::string> IssueDigest(DWORD dwUserID);

    std::optional<tagAccountInfo> Find(DWORD dwUserID) const;
    std::optional<tagAccountInfo> FindByAccounts(std::u16string_view accounts) const;
    std::optional<tagAccountInfo> FindByWeChat(std::u16string_view wechatID) const;

    // Whether the digest is the account's credential; false for an unknown user (user id 0 is none).
    bool CheckDigest(DWORD dwUserID, std::string_view digest) const;

    // Refreshes what a WeChat log-on reports about the user (nickname, gender, head image).
    void UpdateProfile(DWORD dwUserID, std::u16string_view nickName, BYTE cbGender, std::string_view headUrl);

    // Takes dwCount room cards when the user has that many; the count left in *pLeft either way.
    bool TakeRoomCards(DWORD dwUserID, DWORD dwCount, DWORD* pLeft = nullptr);
    // Gives cards back (a refund, or cards bought); false for an unknown user.
    bool AddRoomCards(DWORD dwUserID, DWORD dwCount);

    // Keeps the result of a finished room; RoomHistoryOfUser lists a user's rooms newest first.
    bool AppendRoomHistory(const tagRoomHistory& history);
    std::vector<tagRoomHistory> RoomHistoryOfUser(DWORD dwUserID, std::size_t nSkip, std::size_t nCount) const;

    std::size_t Count() const;
    IServerStore& Store() { return *m_store; }

private:
    static tagCredential MakeCredential(std::string_view digest);
    static bool Derive(std::string_view digest, const tagCredential& salted, std::array<BYTE, tagCredential::kHashSize>& hash);

    std::shared_ptr<IServerStore> m_store;
    DWORD m_dwInitialRoomCards;
};

}  // namespace backend
