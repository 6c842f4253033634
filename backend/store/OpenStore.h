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
// How a log line names that store: the URL without its password, or the SQLite file.
std::string StoreName(const std::string& strStore, const std::string& strDataFolder);

}  // namespace backend
