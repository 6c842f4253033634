// The two kinds of store every store test runs against, as a parameter of its fixture: a SQLite
// file in a temporary folder, and a database of its own on the program's private PostgreSQL
// server. A CStoreHome is one empty store of its kind; Open gives a new store object on it each
// time, as another process opening the same store would.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <tuple>

#include "PostgresServer.h"
#include "backend/logon/RoomRegistry.h"
#include "backend/store/OpenStore.h"
#include "backend/store/PostgresStore.h"
#include "backend/store/SqliteStore.h"

// Whether the PostgreSQL cases can run: a skipped test (TARNWICK_NO_POSTGRES=1) or a failed one
// when no server can be had.
#define REQUIRE_POSTGRES()                                                                           \
    do {                                                                                             \
        if (::testing_pg::CPostgresServer::Shared() == nullptr) {                                    \
            const char* pszNo = std::getenv("TARNWICK_NO_POSTGRES");                                 \
            if (pszNo != nullptr && std::string(pszNo) == "1") GTEST_SKIP() << "TARNWICK_NO_POSTGRES=1"; \
            FAIL() << "no PostgreSQL server: " << ::testing_pg::CPostgresServer::Error();            \
        }                                                                                            \
    } while (false)

namespace testing_store {

enum class StoreKind { Sqlite, Postgres };

inline std::string KindName(const ::testing::TestParamInfo<StoreKind>& info) {
    return info.param == StoreKind::Sqlite ? "SQLite" : "PostgreSQL";
}

#define TW_BOTH_STORES ::testing::Values(::testing_store::StoreKind::Sqlite, ::testing_store::StoreKind::Postgres)

// The rooms in one process's memory (their rows kept for their cards) or in the store, on each kind.
#define TW_BOTH_PLACES_AND_STORES                                                                       \
    ::testing::Combine(::testing::Values(backend::RoomsLive::InThisProcess, backend::RoomsLive::InTheStore), \
                       TW_BOTH_STORES)

inline std::string PlaceAndKindName(const ::testing::TestParamInfo<std::tuple<backend::RoomsLive, StoreKind>>& info) {
    return std::string(std::get<0>(info.param) == backend::RoomsLive::InThisProcess ? "InThisProcess" : "InTheStore") +
           (std::get<1>(info.param) == StoreKind::Sqlite ? "OfSQLite" : "OfPostgreSQL");
}

class CStoreHome {
public:
    // An empty store of the kind; for PostgreSQL, Ready() is false when no server is to be had
    // (the test calls REQUIRE_POSTGRES first).
    explicit CStoreHome(StoreKind kind) : m_kind(kind) {
        std::string folder = (std::filesystem::temp_directory_path() / "tarnwick-store-XXXXXX").string();
        if (::mkdtemp(folder.data()) != nullptr) m_strFolder = folder;
        if (kind == StoreKind::Sqlite) {
            m_strWhere = m_strFolder;
        } else if (testing_pg::CPostgresServer* pServer = testing_pg::CPostgresServer::Shared()) {
            m_strWhere = pServer->NewDatabase();
        }
    }
    ~CStoreHome() {
        std::error_code ignored;
        if (!m_strFolder.empty()) std::filesystem::remove_all(m_strFolder, ignored);
    }
    CStoreHome(const CStoreHome&) = delete;
    CStoreHome& operator=(const CStoreHome&) = delete;

    StoreKind Kind() const { return m_kind; }
    // What a server's --store takes (PostgreSQL) or its --data (SQLite): the store's place.
    const std::string& Where() const { return m_strWhere; }
    // A temporary folder of the test's, the SQLite file's too.
    const std::string& Folder() const { return m_strFolder; }
    // The SQLite file.
    std::string File() const { return m_strFolder + "/" + backend::CSqliteStore::kFileName; }
    // The tarnwick-server options that put its store here.
    std::vector<std::string> ServerOptions() const {
        if (m_kind == StoreKind::Sqlite) return {"--data", m_strFolder};
        return {"--data", m_strFolder, "--store", m_strWhere};
    }

    std::shared_ptr<backend::IServerStore> Open(backend::tagStoreOptions options = {}) const {
        return backend::OpenStore(m_kind == StoreKind::Postgres ? m_strWhere : std::string(), m_strFolder, options);
    }

private:
    StoreKind m_kind;
    std::string m_strFolder;
    std::string m_strWhere;
};

}  // namespace testing_store
