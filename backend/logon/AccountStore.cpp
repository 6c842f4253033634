#include "backend/logon/AccountStore.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <stdexcept>
#include <string>

namespace backend {

namespace {

// PBKDF2-HMAC-SHA256 rounds over each digest; enough to make a leaked store costly to search,
// cheap enough for a log-on per request on the io thread.
constexpr int kDigestRounds = 4096;

std::u16string Widen(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

}  // namespace

CAccountStore::CAccountStore(DWORD dwFirstUserID, DWORD dwFirstGameID, DWORD dwInitialRoomCards)
    : m_dwNextUserID(dwFirstUserID == 0 ? 1 : dwFirstUserID),
      m_dwNextGameID(dwFirstGameID),
      m_dwInitialRoomCards(dwInitialRoomCards) {}

bool CAccountStore::Derive(std::string_view digest, const std::array<BYTE, kSaltSize>& salt,
                           std::array<BYTE, kHashSize>& hash) {
    return PKCS5_PBKDF2_HMAC(digest.data(), static_cast<int>(digest.size()), salt.data(),
                             static_cast<int>(salt.size()), kDigestRounds, EVP_sha256(),
                             static_cast<int>(hash.size()), hash.data()) == 1;
}

CAccountStore::CreateResult CAccountStore::Create(const tagNewAccount& account, std::string_view digest,
                                                  tagAccountInfo* pCreated) {
    if (digest.empty()) return CreateResult::BadRequest;
    Credential credential;
    if (RAND_bytes(credential.salt.data(), static_cast<int>(credential.salt.size())) != 1 ||
        !Derive(digest, credential.salt, credential.hash))
        throw std::runtime_error("account store: cannot derive a credential");

    std::lock_guard lock(m_mutex);
    if (!account.strWeChatID.empty() && m_byWeChat.contains(account.strWeChatID))
        return CreateResult::WeChatTaken;
    std::u16string accounts = account.strAccounts;
    if (accounts.empty()) {
        accounts = u"wx" + Widen(std::to_string(m_dwNextGameID));
        if (m_byAccounts.contains(accounts)) accounts += u"_" + Widen(std::to_string(m_dwNextUserID));
    }
    if (m_byAccounts.contains(accounts)) return CreateResult::AccountTaken;

    Entry entry;
    entry.info.dwUserID = m_dwNextUserID++;
    entry.info.dwGameID = m_dwNextGameID++;
    entry.info.strAccounts = accounts;
    entry.info.strNickName = account.strNickName.empty() ? accounts : account.strNickName;
    entry.info.strWeChatID = account.strWeChatID;
    entry.info.strHeadImageUrl = account.strHeadImageUrl;
    entry.info.cbGender = account.cbGender;
    entry.info.wFaceID = account.wFaceID;
    entry.info.dwRoomCards = m_dwInitialRoomCards;
    entry.credential = credential;

    const DWORD dwUserID = entry.info.dwUserID;
    m_byAccounts.emplace(accounts, dwUserID);
    if (!account.strWeChatID.empty()) m_byWeChat.emplace(account.strWeChatID, dwUserID);
    if (pCreated != nullptr) *pCreated = entry.info;
    m_accounts.emplace(dwUserID, std::move(entry));
    return CreateResult::Created;
}

std::optional<tagAccountInfo> CAccountStore::Find(DWORD dwUserID) const {
    std::lock_guard lock(m_mutex);
    auto it = m_accounts.find(dwUserID);
    if (it == m_accounts.end()) return std::nullopt;
    return it->second.info;
}

std::optional<tagAccountInfo> CAccountStore::FindByAccounts(std::u16string_view accounts) const {
    std::lock_guard lock(m_mutex);
    auto it = m_byAccounts.find(std::u16string(accounts));
    if (it == m_byAccounts.end()) return std::nullopt;
    return m_accounts.at(it->second).info;
}

std::optional<tagAccountInfo> CAccountStore::FindByWeChat(std::u16string_view wechatID) const {
    if (wechatID.empty()) return std::nullopt;
    std::lock_guard lock(m_mutex);
    auto it = m_byWeChat.find(std::u16string(wechatID));
    if (it == m_byWeChat.end()) return std::nullopt;
    return m_accounts.at(it->second).info;
}

bool CAccountStore::CheckDigest(DWORD dwUserID, std::string_view digest) const {
    Credential credential;
    bool bKnown = false;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_accounts.find(dwUserID);
        if (it != m_accounts.end()) {
            credential = it->second.credential;
            bKnown = true;
        }
    }
    // An unknown user costs the same work, so the answer's timing does not tell which users exist.
    std::array<BYTE, kHashSize> hash{};
    if (!Derive(digest, credential.salt, hash)) return false;
    return bKnown && CRYPTO_memcmp(hash.data(), credential.hash.data(), hash.size()) == 0;
}

void CAccountStore::UpdateProfile(DWORD dwUserID, std::u16string_view nickName, BYTE cbGender,
                                  std::string_view headUrl) {
    std::lock_guard lock(m_mutex);
    auto it = m_accounts.find(dwUserID);
    if (it == m_accounts.end()) return;
    if (!nickName.empty()) it->second.info.strNickName = nickName;
    if (cbGender != 0) it->second.info.cbGender = cbGender;
    if (!headUrl.empty()) it->second.info.strHeadImageUrl = headUrl;
}

bool CAccountStore::TakeRoomCards(DWORD dwUserID, DWORD dwCount, DWORD* pLeft) {
    std::lock_guard lock(m_mutex);
    auto it = m_accounts.find(dwUserID);
    if (it == m_accounts.end()) {
        if (pLeft != nullptr) *pLeft = 0;
        return false;
    }
    DWORD& dwCards = it->second.info.dwRoomCards;
    const bool bEnough = dwCards >= dwCount;
    if (bEnough) dwCards -= dwCount;
    if (pLeft != nullptr) *pLeft = dwCards;
    return bEnough;
}

bool CAccountStore::AddRoomCards(DWORD dwUserID, DWORD dwCount) {
    std::lock_guard lock(m_mutex);
    auto it = m_accounts.find(dwUserID);
    if (it == m_accounts.end()) return false;
    DWORD& dwCards = it->second.info.dwRoomCards;
    dwCards = dwCards > 0xFFFFFFFFu - dwCount ? 0xFFFFFFFFu : dwCards + dwCount;
    return true;
}

std::size_t CAccountStore::Count() const {
    std::lock_guard lock(m_mutex);
    return m_accounts.size();
}

}  // namespace backend
