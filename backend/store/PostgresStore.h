// The server store in a PostgreSQL database (libpq): CSqlStore's logic, the same answers as the
// SQLite file, for servers on several hosts. Sessions come from a small pool of connections
// (opened as callers need them, at most nConnections at once), each with the store's statements
// prepared once; a connection the server dropped is left and a new one opened for the next call.
// Every change is one transaction; a change of rooms locks the rows it reads (FOR UPDATE), and the
// database's own constraints keep one live room per player and one room per number whatever
// process writes. Texts are kept as UTF-8, 8-bit texts as bytea.
//
// The schema is made once, by whichever process comes first: every opening takes one advisory
// lock inside its transaction and looks again at what it finds. A database that holds tables of
// another program, or a schema of a newer version, is refused; one of an earlier version is
// upgraded in that transaction. A URL's password is never shown: Redacted gives the URL to log.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "backend/store/SqlStore.h"

namespace backend {

class CPostgresStore {
public:
    static constexpr std::size_t kDefaultConnections = 8;

    // A postgresql:// or postgres:// URL.
    static bool IsUrl(std::string_view text);
    // The URL without its password (in the user part or as a parameter), for logs and errors.
    static std::string Redacted(std::string_view url);

    // Connects to the database of the URL, making or upgrading the schema. Throws CStoreError,
    // naming the redacted URL and the reason.
    static std::unique_ptr<IServerStore> Open(const std::string& url, tagStoreOptions options = {},
                                              std::size_t nConnections = kDefaultConnections);
};

}  // namespace backend
