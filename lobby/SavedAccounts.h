// CSavedAccounts: the accounts remembered on this device, in the "users" element of
// "UserDefault.xml" (the user-default store's file), one child element per account with the
// scrambled account name ("acnt"), the scrambled password digest ("pswd") and the log-on time
// ("lltm", seconds since 1970). The key "lastLoginUserID" names the last account that logged on.
//
// An element cannot be named by the bare user id (an XML name cannot start with a digit, so such a
// file would not read back): each account's element is "u" followed by the decimal user id.
// The file holds a reversibly scrambled digest, so it is kept at mode 0600 in a folder of mode 0700.
//
// Threads. Any thread (the log-on sink saves on the log-on socket's thread); the store's lock
// serialises the edits.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kernel/KernelTypes.h"

inline constexpr const char* SAVED_ACCOUNTS_ELEMENT = "users";
inline constexpr const char* SAVED_ACCOUNT_PREFIX = "u";
inline constexpr const char* KEY_LAST_LOGIN_USER_ID = "lastLoginUserID";

struct tagSavedAccount {
    DWORD dwUserID = 0;
    std::string strAccount;   // UTF-8, unscrambled
    std::string strPassword;  // the password digest, unscrambled
    std::int64_t llLogonTime = 0;
};

class CSavedAccounts {
public:
    // The element name of an account ("u1234").
    static std::string ElementName(DWORD dwUserID);
    // The user id an element name stands for, or none for an element that is not an account.
    static std::optional<DWORD> UserIDOfElement(const char* pszName);

    // Writes (or rewrites) the account and sets "lastLoginUserID"; false when the texts cannot be
    // scrambled or the file cannot be written.
    static bool Save(DWORD dwUserID, const std::string& strAccount, const std::string& strPassword,
                     std::int64_t llLogonTime);
    // Replaces the stored password digest of an account that is already saved.
    static bool UpdatePassword(DWORD dwUserID, const std::string& strPassword);
    // Every account that reads back, in file order.
    static std::vector<tagSavedAccount> LoadAll();
    static std::optional<tagSavedAccount> Find(DWORD dwUserID);
    // The last account that logged on, or none ("" or "0").
    static std::optional<tagSavedAccount> LastLogon();
    // Forgets the last log-on (logging out): "lastLoginUserID" becomes "".
    static void ClearLastLogon();

    // Mode 0700 on the store's folder and 0600 on its file.
    static void ProtectFile();
};
