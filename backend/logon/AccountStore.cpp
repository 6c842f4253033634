#include "backend/logon/AccountStore.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <stdexcept>

#include "backend/logon/RoomRegistry.h"
#include "backend/metrics/ServerMetrics.h"
#include "backend/store/SqliteStore.h"

namespace backend {

namespace {

// PBKDF2-HMAC-SHA256 rounds over each digest: enough to make a leaked store costly to search.
constexpr int kDigestRounds = 4096;
// Random bytes of an issued digest (shown as twice as many hexadecimal characters).
constexpr std::size_t kIssuedDigestBytes = 16;

std::shared_ptr<IServerStore> InMemoryStore(DWORD dwFirstUserID, DWORD dwFirstGameID) {
    tagStoreOptions options;
    options.dwFirstUserID = dwFirstUserID == 0 ? 1 : dwFirstUserID;
    options.dwFirstGameID = dwFirstGameID;
    return CSqliteStore::Open(CSqliteStore::kInMemory, options);
}

tagHistoryEntry ToEntry(const tagRoomHistory& history) {
    tagHistoryEntry entry;
    entry.dwRoomNumber = history.dwRoomNumber;
    entry.wKindID = history.wKindID;
    entry.dwGameCount = history.dwGameCount;
    for (std::size_t i = 0; i < STORE_HISTORY_PLAYERS && i < ROOM_MAX_PLAYERS; ++i) {
        entry.dwUserID[i] = history.dwUserID[i];
        entry.strNickName[i] = history.strNickName[i];
        entry.lScore[i] = history.lScore[i];
    }
    entry.strTime = history.strTime;
    return entry;
}

tagRoomHistory FromEntry(const tagHistoryEntry& entry) {
    tagRoomHistory history;
    history.dwRoomNumber = entry.dwRoomNumber;
    history.wKindID = entry.wKindID;
    history.dwGameCount = entry.dwGameCount;
    for (std::size_t i = 0; i < STORE_HISTORY_PLAYERS && i < ROOM_MAX_PLAYERS; ++i) {
        history.dwUserID[i] = entry.dwUserID[i];
        history.strNickName[i] = entry.strNickName[i];
        history.lScore[i] = entry.lScore[i];
    }
    history.strTime = entry.strTime;
    return history;
}

}  // namespace

CAccountStore::CAccountStore(DWORD dwFirstUserID, DWORD dwFirstGameID, DWORD dwInitialRoomCards)
    : CAccountStore(InMemoryStore(dwFirstUserID, dwFirstGameID), dwInitialRoomCards) {}

CAccountStore::CAccountStore(std::shared_ptr<IServerStore> store, DWORD dwInitialRoomCards)
    : m_store(std::move(store)), m_dwInitialRoomCards(dwInitialRoomCards) {
    if (!m_store) throw std::invalid_argument("account store: no store");
}

bool CAccountStore::Derive(std::string_view digest, const tagCredential& salted,
                           std::array<BYTE, tagCredential::kHashSize>& hash) {
    return PKCS5_PBKDF2_HMAC(digest.data(), static_cast<int>(digest.size()), salted.salt.data(),
                             static_cast<int>(salted.salt.size()), kDigestRounds, EVP_sha256(),
                             static_cast<int>(hash.size()), hash.data()) == 1;
}

tagCredential CAccountStore::MakeCredential(std::string_view digest) {
    tagCredential credential;
    if (RAND_bytes(credential.salt.data(), static_cast<int>(credential.salt.size())) != 1 ||
        !Derive(digest, credential, credential.hash))
        throw std::runtime_error("account store: cannot derive a credential");
    return credential;
}

CAccountStore::CreateResult CAccountStore::Create(const tagNewAccount& account, std::string_view digest,
                                                  tagAccountInfo* pCreated) {
    if (digest.empty()) return CreateResult::BadRequest;
    const CreateResult result = m_store->CreateAccount(account, MakeCredential(digest), m_dwInitialRoomCards, pCreated);
    if (result == CreateResult::Created) metrics::CountRegistration();
    return result;
}

std::optional<std::string> CAccountStore::IssueDigest(DWORD dwUserID) {
    BYTE cbRandom[kIssuedDigestBytes];
    if (RAND_bytes(cbRandom, sizeof(cbRandom)) != 1) throw std::runtime_error("account store: no random bytes");
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string digest;
    for (BYTE b : cbRandom) {
        digest.push_back(kHex[b >> 4]);
        digest.push_back(kHex[b & 0x0F]);
    }
    OPENSSL_cleanse(cbRandom, sizeof(cbRandom));
    if (!m_store->SetCredential(dwUserID, MakeCredential(digest))) return std::nullopt;
    return digest;
}

std::optional<tagAccountInfo> CAccountStore::Find(DWORD dwUserID) const {
    return m_store->FindAccount(dwUserID);
}

std::optional<tagAccountInfo> CAccountStore::FindByAccounts(std::u16string_view accounts) const {
    return m_store->FindAccountByName(accounts);
}

std::optional<tagAccountInfo> CAccountStore::FindByWeChat(std::u16string_view wechatID) const {
    return m_store->FindAccountByWeChat(wechatID);
}

bool CAccountStore::CheckDigest(DWORD dwUserID, std::string_view digest) const {
    const std::optional<tagCredential> credential = dwUserID == 0 ? std::nullopt : m_store->CredentialOf(dwUserID);
    // An unknown user costs the same work, so the answer's timing does not tell which users exist.
    const tagCredential salted = credential.value_or(tagCredential{});
    std::array<BYTE, tagCredential::kHashSize> hash{};
    if (!Derive(digest, salted, hash)) return false;
    return credential.has_value() && !digest.empty() &&
           CRYPTO_memcmp(hash.data(), credential->hash.data(), hash.size()) == 0;
}

void CAccountStore::UpdateProfile(DWORD dwUserID, std::u16string_view nickName, BYTE cbGender,
                                  std::string_view headUrl) {
    m_store->UpdateProfile(dwUserID, nickName, cbGender, headUrl);
}

bool CAccountStore::TakeRoomCards(DWORD dwUserID, DWORD dwCount, DWORD* pLeft) {
    DWORD dwLeft = 0;
    const bool bTaken = m_store->TakeRoomCards(dwUserID, dwCount, &dwLeft);
    if (pLeft != nullptr) *pLeft = dwLeft;
    return bTaken;
}

bool CAccountStore::AddRoomCards(DWORD dwUserID, DWORD dwCount) {
    return m_store->AddRoomCards(dwUserID, dwCount);
}

bool CAccountStore::AppendRoomHistory(const tagRoomHistory& history) {
    if (history.dwRoomNumber < ROOM_NUMBER_MIN || history.dwRoomNumber > ROOM_NUMBER_MAX) return false;
    return m_store->AppendRoomHistory(ToEntry(history));
}

std::vector<tagRoomHistory> CAccountStore::RoomHistoryOfUser(DWORD dwUserID, std::size_t nSkip,
                                                             std::size_t nCount) const {
    std::vector<tagRoomHistory> found;
    for (const tagHistoryEntry& entry : m_store->RoomHistoryOfUser(dwUserID, nSkip, nCount))
        found.push_back(FromEntry(entry));
    return found;
}

std::size_t CAccountStore::Count() const {
    return m_store->AccountCount();
}

}  // namespace backend
