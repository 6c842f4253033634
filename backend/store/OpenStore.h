// The store a server is given: the PostgreSQL database of a postgresql:// URL (--store), or the
// SQLite file "tarnwick.db" of its data folder (--data), or, with neither, a store in memory.
#pragma once

#include <memory>
#include <string>

#include "backend/store/SqlStore.h"

namespace backend {

// Opens the store; a data folder is made when missing and kept private to its owner. Throws
// CStoreError with a clear text (never a password).
std::shared_ptr<IServerStore> OpenStore(const std::string& strStore, const std::string& strDataFolder,
                                        tagStoreOptions options = {});
// What keeps the store from serving now, for a health check: empty when it answers a query and,
// for a data folder's store, its database file is still where it was opened (a folder removed
// under a running server leaves it writing to a file nobody will find again). Never throws.
std::string StoreProblem(const IServerStore& store, const std::string& strStore, const std::string& strDataFolder);
// How a log line names that store: the URL without its password, or the SQLite file.
std::string StoreName(const std::string& strStore, const std::string& strDataFolder);

}  // namespace backend
