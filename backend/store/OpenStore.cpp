#include "backend/store/OpenStore.h"

#include <sys/stat.h>

#include <filesystem>

#include "backend/store/PostgresStore.h"
#include "backend/store/SqliteStore.h"

namespace backend {

std::shared_ptr<IServerStore> OpenStore(const std::string& strStore, const std::string& strDataFolder,
                                        tagStoreOptions options) {
    options.dwFirstUserID = options.dwFirstUserID == 0 ? 1 : options.dwFirstUserID;
    if (!strStore.empty()) {
        if (!CPostgresStore::IsUrl(strStore))
            throw CStoreError("store: " + CPostgresStore::Redacted(strStore) +
                              " is no postgresql:// URL (a SQLite store is a data folder's)");
        return CPostgresStore::Open(strStore, options);
    }
    if (strDataFolder.empty()) return CSqliteStore::Open(CSqliteStore::kInMemory, options);
    std::error_code ec;
    std::filesystem::create_directories(strDataFolder, ec);
    if (ec) throw CStoreError("store: the data folder " + strDataFolder + " cannot be made: " + ec.message());
    // Accounts are nobody else's business on a shared machine.
    ::chmod(strDataFolder.c_str(), S_IRWXU);
    return CSqliteStore::Open((std::filesystem::path(strDataFolder) / CSqliteStore::kFileName).string(), options);
}

std::string StoreName(const std::string& strStore, const std::string& strDataFolder) {
    if (!strStore.empty()) return CPostgresStore::Redacted(strStore);
    if (strDataFolder.empty()) return "memory";
    return (std::filesystem::path(strDataFolder) / CSqliteStore::kFileName).string();
}

}  // namespace backend
