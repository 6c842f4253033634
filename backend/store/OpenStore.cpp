#include "backend/store/OpenStore.h"

#include <sys/stat.h>
#include <unistd.h>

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

std::string StoreProblem(const IServerStore& store, const std::string& strStore, const std::string& strDataFolder) {
    try {
        (void)store.AccountCount();
    } catch (const CStoreError& e) {
        return e.what();
    }
    if (strStore.empty() && !strDataFolder.empty()) {
        const std::string strFile = StoreName(strStore, strDataFolder);
        struct stat info {};
        if (::stat(strFile.c_str(), &info) != 0) return "the database file " + strFile + " is gone";
        if (::access(strDataFolder.c_str(), W_OK) != 0) return "the data folder " + strDataFolder + " cannot be written";
    }
    return {};
}

std::string StoreName(const std::string& strStore, const std::string& strDataFolder) {
    if (!strStore.empty()) return CPostgresStore::Redacted(strStore);
    if (strDataFolder.empty()) return "memory";
    return (std::filesystem::path(strDataFolder) / CSqliteStore::kFileName).string();
}

}  // namespace backend
