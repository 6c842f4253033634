// The accounts of the log-on server, in memory. The password digest a client sends is its secret,
// so the store keeps only a salted, stretched hash of it and compares in constant time; no digest
// is ever stored, returned or logged. Thread-safe: the log-on server's io thread and the game
// servers share it.
#pragma once

#include <array>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "kernel/KernelTypes.h"

namespace backend {

// What the servers know about a user (never the credential).
struct tagAccountInfo {
    DWORD dwUserID = 0;
    DWORD dwGameID = 0;
    std::u16string strAccounts;
    std::u16string strNickName;
    std::u16string strWeChatID;  // empty for an account registered by name
    std::string strHeadImageUrl;
    BYTE cbGender = 0;
    WORD wFaceID = 0;
    SCORE lScore = 0;
    DWORD dwRoomCards = 0;
};

// A new account as a registration asks for it.
struct tagNewAccount {
    std::u16string strAccounts;  // empty: the store names the account after its game id
    std::u16string strNickName;
    std::u16string strWeChatID;
    std::string strHeadImageUrl;
    BYTE cbGender = 0;
    WORD wFaceID = 0;
};

class CAccountStore {
public:
    enum class CreateResult { Created, AccountTaken, WeChatTaken, BadRequest };

    CAccountStore(DWORD dwFirstUserID, DWORD dwFirstGameID, DWORD dwInitialRoomCards);

    // Creates an account with the digest as its credential; the account on success.
    CreateResult Create(const tagNewAccount& account, std::string_view digest, tagAccountInfo* pCreated);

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

    std::size_t Count() const;

private:
    static constexpr std::size_t kSaltSize = 16;
    static constexpr std::size_t kHashSize = 32;
    struct Credential {
        std::array<BYTE, kSaltSize> salt{};
        std::array<BYTE, kHashSize> hash{};
    };
    struct Entry {
        tagAccountInfo info;
        Credential credential;
    };

    static bool Derive(std::string_view digest, const std::array<BYTE, kSaltSize>& salt,
                       std::array<BYTE, kHashSize>& hash);

    mutable std::mutex m_mutex;
    std::map<DWORD, Entry> m_accounts;
    std::unordered_map<std::u16string, DWORD> m_byAccounts;
    std::unordered_map<std::u16string, DWORD> m_byWeChat;
    DWORD m_dwNextUserID;
    DWORD m_dwNextGameID;
    DWORD m_dwInitialRoomCards;
};

}  // namespace backend
