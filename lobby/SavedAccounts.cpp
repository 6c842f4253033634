// The saved accounts in "UserDefault.xml", edited through the user-default store.
#include "lobby/SavedAccounts.h"

#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include <tinyxml2.h>

#include "engine/services/UserDefault.h"
#include "kernel/DataEncrypt.h"
#include "kernel/LvLog.h"

namespace {

// XorEncrypt takes texts below 256 bytes and gives four digits per byte, rounded up to 8 bytes.
constexpr int SCRAMBLED_SIZE = 4 * 256 + 1;

bool Scramble(const std::string& strText, std::string& strOut) {
    char szBuffer[SCRAMBLED_SIZE] = {};
    if (!CDataEncrypt::XorEncrypt(strText.c_str(), szBuffer, SCRAMBLED_SIZE)) return false;
    strOut = szBuffer;
    return true;
}

std::optional<std::string> Unscramble(const char* pszText) {
    if (pszText == nullptr) return std::nullopt;
    char szBuffer[SCRAMBLED_SIZE] = {};
    if (!CDataEncrypt::XorCrevasse(pszText, szBuffer, SCRAMBLED_SIZE)) return std::nullopt;
    return std::string(szBuffer);
}

std::optional<tagSavedAccount> ReadAccount(const tinyxml2::XMLElement* pElement) {
    const auto userID = CSavedAccounts::UserIDOfElement(pElement->Name());
    if (!userID) return std::nullopt;
    auto account = Unscramble(pElement->Attribute("acnt"));
    auto password = Unscramble(pElement->Attribute("pswd"));
    if (!account || !password) return std::nullopt;
    tagSavedAccount saved;
    saved.dwUserID = *userID;
    saved.strAccount = std::move(*account);
    saved.strPassword = std::move(*password);
    saved.llLogonTime = pElement->Int64Attribute("lltm", 0);
    return saved;
}

}  // namespace

std::string CSavedAccounts::ElementName(DWORD dwUserID) { return SAVED_ACCOUNT_PREFIX + std::to_string(dwUserID); }

std::optional<DWORD> CSavedAccounts::UserIDOfElement(const char* pszName) {
    if (pszName == nullptr) return std::nullopt;
    const std::size_t nPrefix = std::strlen(SAVED_ACCOUNT_PREFIX);
    if (std::strncmp(pszName, SAVED_ACCOUNT_PREFIX, nPrefix) != 0) return std::nullopt;
    const char* pszDigits = pszName + nPrefix;
    const char* pszEnd = pszDigits + std::strlen(pszDigits);
    if (pszDigits == pszEnd) return std::nullopt;
    DWORD dwUserID = 0;
    const auto [ptr, ec] = std::from_chars(pszDigits, pszEnd, dwUserID);
    if (ec != std::errc() || ptr != pszEnd) return std::nullopt;
    // The id is kept exactly: "u007" is not account 7.
    if (ElementName(dwUserID) != pszName) return std::nullopt;
    return dwUserID;
}

bool CSavedAccounts::Save(DWORD dwUserID, const std::string& strAccount, const std::string& strPassword,
                          std::int64_t llLogonTime) {
    std::string strScrambledAccount, strScrambledPassword;
    if (!Scramble(strAccount, strScrambledAccount) || !Scramble(strPassword, strScrambledPassword)) {
        LvLog("qlog: account %u not saved: text too long", dwUserID);
        return false;
    }
    auto* pStore = engine::UserDefault::getInstance();
    const std::string strName = ElementName(dwUserID);
    const bool bSaved = pStore->editDocument([&](tinyxml2::XMLDocument& doc) {
        tinyxml2::XMLElement* pRoot = doc.RootElement();
        tinyxml2::XMLElement* pUsers = pRoot->FirstChildElement(SAVED_ACCOUNTS_ELEMENT);
        if (pUsers == nullptr) pUsers = pRoot->InsertNewChildElement(SAVED_ACCOUNTS_ELEMENT);
        tinyxml2::XMLElement* pAccount = pUsers->FirstChildElement(strName.c_str());
        if (pAccount == nullptr) pAccount = pUsers->InsertNewChildElement(strName.c_str());
        pAccount->SetAttribute("acnt", strScrambledAccount.c_str());
        pAccount->SetAttribute("pswd", strScrambledPassword.c_str());
        char szTime[24];
        std::snprintf(szTime, sizeof(szTime), "%" PRId64, llLogonTime);
        pAccount->SetAttribute("lltm", szTime);
        return true;
    });
    if (!bSaved) return false;
    const bool bLast = pStore->setStringForKey(KEY_LAST_LOGIN_USER_ID, std::to_string(dwUserID));
    ProtectFile();
    return bLast;
}

bool CSavedAccounts::UpdatePassword(DWORD dwUserID, const std::string& strPassword) {
    std::string strScrambled;
    if (strPassword.empty() || !Scramble(strPassword, strScrambled)) return false;
    const std::string strName = ElementName(dwUserID);
    bool bFound = false;
    const bool bWritten = engine::UserDefault::getInstance()->editDocument([&](tinyxml2::XMLDocument& doc) {
        tinyxml2::XMLElement* pUsers = doc.RootElement()->FirstChildElement(SAVED_ACCOUNTS_ELEMENT);
        tinyxml2::XMLElement* pAccount = pUsers ? pUsers->FirstChildElement(strName.c_str()) : nullptr;
        if (pAccount == nullptr) return false;
        pAccount->SetAttribute("pswd", strScrambled.c_str());
        bFound = true;
        return true;
    });
    ProtectFile();
    return bFound && bWritten;
}

std::vector<tagSavedAccount> CSavedAccounts::LoadAll() {
    std::vector<tagSavedAccount> accounts;
    engine::UserDefault::getInstance()->readDocument([&](const tinyxml2::XMLDocument& doc) {
        const tinyxml2::XMLElement* pUsers =
            doc.RootElement() ? doc.RootElement()->FirstChildElement(SAVED_ACCOUNTS_ELEMENT) : nullptr;
        if (pUsers == nullptr) return;
        for (const auto* pElement = pUsers->FirstChildElement(); pElement; pElement = pElement->NextSiblingElement())
            if (auto account = ReadAccount(pElement)) accounts.push_back(std::move(*account));
    });
    return accounts;
}

std::optional<tagSavedAccount> CSavedAccounts::Find(DWORD dwUserID) {
    for (auto& account : LoadAll())
        if (account.dwUserID == dwUserID) return account;
    return std::nullopt;
}

std::optional<tagSavedAccount> CSavedAccounts::LastLogon() {
    const std::string strLast = engine::UserDefault::getInstance()->getStringForKey(KEY_LAST_LOGIN_USER_ID);
    DWORD dwUserID = 0;
    const auto [ptr, ec] = std::from_chars(strLast.data(), strLast.data() + strLast.size(), dwUserID);
    if (strLast.empty() || ec != std::errc() || ptr != strLast.data() + strLast.size() || dwUserID == 0)
        return std::nullopt;
    return Find(dwUserID);
}

void CSavedAccounts::ClearLastLogon() {
    engine::UserDefault::getInstance()->setStringForKey(KEY_LAST_LOGIN_USER_ID, "");
    ProtectFile();
}

void CSavedAccounts::ProtectFile() {
    const std::string& strPath = engine::UserDefault::getInstance()->getXMLFilePath();
    const std::filesystem::path path(strPath);
    // Only the store's own folder is closed: never a shared one such as a sticky temporary folder.
    struct stat st {};
    if (path.has_parent_path() && ::stat(path.parent_path().c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
        (st.st_mode & S_ISVTX) == 0 && st.st_uid == ::geteuid() && path.parent_path() != path.root_path())
        ::chmod(path.parent_path().c_str(), S_IRWXU);
    ::chmod(strPath.c_str(), S_IRUSR | S_IWUSR);
}
