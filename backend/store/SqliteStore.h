// The server store in one SQLite file (or in memory): CSqlStore's logic over a SQLite database.
// Every query is a prepared statement with bound values, made once per store. Texts are kept as
// UTF-16 exactly as the wire carries them; 8-bit texts (code page 936) as blobs. Changes that
// read before they write (a new account's ids, taking room cards, a room) run in one immediate
// transaction, so processes sharing the file never see each other's half-done work. One
// connection per store, guarded by its own mutex.
//
// Opening refuses, with a CStoreError that names the file and the reason, a file that is not a
// SQLite database (an empty one too), a database of another program or of a newer schema, and a
// damaged one: the server stops rather than start on an empty store in its place. Only a missing
// file is made, whole, and readable by its owner alone; any number of processes may open the same
// path at the same moment. A file of an earlier schema version is upgraded in one exclusive
// transaction that reads the version again, since another process may be upgrading it too.
#pragma once

#include <memory>
#include <string>

#include "backend/store/SqlStore.h"

namespace backend {

class CSqliteStore {
public:
    // The file in a server's data folder.
    static constexpr const char* kFileName = "tarnwick.db";
    // What Open takes for a store that lives in memory only.
    static constexpr const char* kInMemory = ":memory:";

    // Opens the database at the path, creating it when missing. Throws CStoreError.
    static std::unique_ptr<IServerStore> Open(const std::string& path, tagStoreOptions options = {});
};

}  // namespace backend
