#include "backend/store/SqliteStore.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

namespace backend {

namespace {

using sql::CParams;
using sql::IRows;
using sql::ISession;
using sql::Transaction;

// "TWNK": marks a database as this program's, so that another program's file is never taken.
constexpr int kApplicationID = 0x54574E4B;
// How long a statement waits for another process's transaction before it fails.
constexpr int kBusyTimeoutMs = 5000;

[[noreturn]] void Fail(sqlite3* db, int rc, const char* pszWhat) {
    if ((rc & 0xFF) == SQLITE_CONSTRAINT) throw sql::CConflict{};
    throw CStoreError(std::string("store: ") + pszWhat + ": " + (db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc)));
}

// The rows of one prepared statement, which is reset when they go.
class CSqliteRows final : public IRows {
public:
    CSqliteRows(sqlite3* db, sqlite3_stmt* pStatement, bool* pInUse)
        : m_db(db), m_pStatement(pStatement), m_pInUse(pInUse) {}
    ~CSqliteRows() override {
        sqlite3_reset(m_pStatement);
        sqlite3_clear_bindings(m_pStatement);
        *m_pInUse = false;
    }
    CSqliteRows(const CSqliteRows&) = delete;
    CSqliteRows& operator=(const CSqliteRows&) = delete;

    bool Next() override {
        const int rc = sqlite3_step(m_pStatement);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        Fail(m_db, rc, "query failed");
    }
    bool IsNull(int nColumn) const override { return sqlite3_column_type(m_pStatement, nColumn) == SQLITE_NULL; }
    std::int64_t Int(int nColumn) const override { return sqlite3_column_int64(m_pStatement, nColumn); }
    std::u16string Text(int nColumn) const override {
        const void* p = sqlite3_column_text16(m_pStatement, nColumn);
        const int n = sqlite3_column_bytes16(m_pStatement, nColumn);
        if (p == nullptr) return {};
        return std::u16string(static_cast<const char16_t*>(p), static_cast<std::size_t>(n) / 2);
    }
    std::string Bytes(int nColumn) const override {
        const void* p = sqlite3_column_blob(m_pStatement, nColumn);
        const int n = sqlite3_column_bytes(m_pStatement, nColumn);
        if (p == nullptr) return {};
        return std::string(static_cast<const char*>(p), static_cast<std::size_t>(n));
    }

private:
    sqlite3* m_db;
    sqlite3_stmt* m_pStatement;
    bool* m_pInUse;
};

// The one connection of a database, with its statements prepared once each.
class CSqliteSession final : public ISession {
public:
    explicit CSqliteSession(sqlite3* db) : m_db(db) {}
    ~CSqliteSession() override {
        for (const tagPrepared& prepared : m_prepared) sqlite3_finalize(prepared.pStatement);
        sqlite3_close(m_db);
    }
    CSqliteSession(const CSqliteSession&) = delete;
    CSqliteSession& operator=(const CSqliteSession&) = delete;

    std::unique_ptr<IRows> Query(const sql::tagStatement& statement, const CParams& params) override {
        tagPrepared& prepared = Prepared(statement);
        if (prepared.bInUse) throw CStoreError("store: a statement was run again while its rows were read");
        Bind(prepared.pStatement, params);
        prepared.bInUse = true;
        return std::make_unique<CSqliteRows>(m_db, prepared.pStatement, &prepared.bInUse);
    }
    std::int64_t Run(const sql::tagStatement& statement, const CParams& params) override {
        {
            auto rows = Query(statement, params);
            while (rows->Next()) {
            }
        }
        return sqlite3_changes(m_db);
    }
    void Script(std::string_view sql) override {
        const std::string text(sql);
        char* pszError = nullptr;
        if (sqlite3_exec(m_db, text.c_str(), nullptr, nullptr, &pszError) == SQLITE_OK) return;
        const std::string error = pszError != nullptr ? pszError : sqlite3_errmsg(m_db);
        sqlite3_free(pszError);
        throw CStoreError(error);
    }
    void Begin(Transaction kind) override {
        Script(kind == Transaction::Write       ? "BEGIN IMMEDIATE"
               : kind == Transaction::Exclusive ? "BEGIN EXCLUSIVE"
                                                : "BEGIN");
    }
    void Commit() override { Script("COMMIT"); }
    void Rollback() override {
        if (!sqlite3_get_autocommit(m_db)) Script("ROLLBACK");
    }

    sqlite3* Handle() const { return m_db; }

private:
    struct tagPrepared {
        sqlite3_stmt* pStatement = nullptr;
        bool bInUse = false;
    };

    tagPrepared& Prepared(const sql::tagStatement& statement) {
        if (statement.nID < 0) throw CStoreError("store: a statement without a number");
        if (m_prepared.size() <= static_cast<std::size_t>(statement.nID))
            m_prepared.resize(static_cast<std::size_t>(statement.nID) + 1);
        tagPrepared& prepared = m_prepared[static_cast<std::size_t>(statement.nID)];
        if (prepared.pStatement == nullptr) {
            const int rc = sqlite3_prepare_v3(m_db, statement.sql.data(), static_cast<int>(statement.sql.size()),
                                              SQLITE_PREPARE_PERSISTENT, &prepared.pStatement, nullptr);
            if (rc != SQLITE_OK) Fail(m_db, rc, "cannot prepare a query");
        }
        return prepared;
    }

    // $1, $2, ... are named parameters to SQLite; each is bound where the statement has it.
    void Bind(sqlite3_stmt* pStatement, const CParams& params) {
        const auto& values = params.Values();
        for (std::size_t i = 0; i < values.size(); ++i) {
            const std::string name = "$" + std::to_string(i + 1);
            const int index = sqlite3_bind_parameter_index(pStatement, name.c_str());
            if (index == 0) continue;
            const CParams::tagValue& value = values[i];
            int rc = SQLITE_OK;
            switch (value.kind) {
                case CParams::Kind::Int:
                    rc = sqlite3_bind_int64(pStatement, index, value.lInt);
                    break;
                case CParams::Kind::Text:
                    rc = sqlite3_bind_text16(pStatement, index, value.strText.data(),
                                             static_cast<int>(value.strText.size() * 2), SQLITE_TRANSIENT);
                    break;
                case CParams::Kind::Bytes:
                    // A zero-length blob rather than NULL: the columns are NOT NULL.
                    rc = value.strBytes.empty()
                             ? sqlite3_bind_zeroblob(pStatement, index, 0)
                             : sqlite3_bind_blob(pStatement, index, value.strBytes.data(),
                                                 static_cast<int>(value.strBytes.size()), SQLITE_TRANSIENT);
                    break;
                case CParams::Kind::Null:
                    rc = sqlite3_bind_null(pStatement, index);
                    break;
            }
            if (rc != SQLITE_OK) Fail(m_db, rc, "cannot bind a value");
        }
    }

    sqlite3* m_db;
    std::vector<tagPrepared> m_prepared;
};

// One connection for every thread, one at a time.
class CSqliteDatabase final : public sql::IDatabase {
public:
    CSqliteDatabase(std::unique_ptr<CSqliteSession> session, std::string path)
        : m_pSession(std::move(session)), m_name(std::move(path)) {}

    sql::Dialect GetDialect() const override { return sql::Dialect::Sqlite; }
    const std::string& Name() const override { return m_name; }
    CLease Lease() override {
        m_mutex.lock();
        return CLease(m_pSession.get(), tagGiveBack{this});
    }

protected:
    void GiveBack(ISession*) override { m_mutex.unlock(); }

private:
    std::unique_ptr<CSqliteSession> m_pSession;
    std::string m_name;
    std::mutex m_mutex;
};

// Reads one value of a pragma or query; SQLite's own message when it cannot.
bool QueryInt(sqlite3* db, const char* sql, std::int64_t& value, std::string& error) {
    sqlite3_stmt* statement = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_step(statement);
    if (rc == SQLITE_ROW) {
        value = sqlite3_column_int64(statement, 0);
        rc = SQLITE_OK;
    } else if (rc == SQLITE_DONE) {
        value = 0;
        rc = SQLITE_OK;
    }
    if (rc != SQLITE_OK) error = sqlite3_errmsg(db);
    sqlite3_finalize(statement);
    return rc == SQLITE_OK;
}

bool QueryText(sqlite3* db, const char* sql, std::string& value, std::string& error) {
    sqlite3_stmt* statement = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_step(statement);
    if (rc == SQLITE_ROW) {
        const unsigned char* p = sqlite3_column_text(statement, 0);
        value = p == nullptr ? "" : reinterpret_cast<const char*>(p);
        rc = SQLITE_OK;
    }
    if (rc != SQLITE_OK) error = sqlite3_errmsg(db);
    sqlite3_finalize(statement);
    return rc == SQLITE_OK;
}

// The tables of a new store, and its marks, in one transaction.
void CreateSchema(CSqliteSession& session, const sql::tagSchema& schema) {
    session.Script("PRAGMA encoding = 'UTF-16le'");
    sql::InTransaction(session, Transaction::Exclusive, [&] {
        schema.upgrade(session, 0);
        session.Script("PRAGMA application_id = " + std::to_string(kApplicationID) +
                       "; PRAGMA user_version = " + std::to_string(schema.nVersion) + ";");
        return true;
    });
}

// A new store is built under a name of its own beside the path and linked into place whole, so
// that processes starting at the same moment on a new folder all find the same complete file (one
// of them makes it; the others' copies go), and an empty file at the path can only be a damaged one.
bool MakeFileIfMissing(const std::string& path, const sql::tagSchema& schema, std::string& error) {
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) {
        if (S_ISREG(info.st_mode) && info.st_size == 0) {
            error = "it is empty, not a database (only a missing file is made anew)";
            return false;
        }
        return true;  // whatever it is, opening it says whether it can be used
    }
    if (errno != ENOENT) {
        error = std::strerror(errno);
        return false;
    }
    static std::atomic<unsigned> s_nextCopy{0};
    const std::string copy = path + ".new-" + std::to_string(::getpid()) + "-" + std::to_string(s_nextCopy++);
    auto removeCopy = [&] {
        for (const char* pszSuffix : {"", "-wal", "-shm", "-journal"}) ::unlink((copy + pszSuffix).c_str());
    };
    removeCopy();
    sqlite3* db = nullptr;
    bool bMade = sqlite3_open_v2(copy.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                 nullptr) == SQLITE_OK;
    if (bMade) {
        CSqliteSession session(db);
        try {
            session.Script("PRAGMA journal_mode = WAL");
            CreateSchema(session, schema);
        } catch (const CStoreError& e) {
            error = std::string("cannot create the tables: ") + e.what();
            bMade = false;
        }
    } else {
        error = "cannot be made: " + std::string(db != nullptr ? sqlite3_errmsg(db) : "out of memory");
        sqlite3_close(db);
    }
    if (bMade) {
        ::chmod(copy.c_str(), S_IRUSR | S_IWUSR);
        if (::link(copy.c_str(), path.c_str()) != 0 && errno != EEXIST) {
            // A file system without hard links: a rename that never replaces does the same.
            if (::renameat2(AT_FDCWD, copy.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) != 0 && errno != EEXIST) {
                error = "cannot be made: " + std::string(std::strerror(errno));
                bMade = false;
            }
        }
    }
    removeCopy();
    return bMade;
}

// Whether the file is a store of ours, upgrading one of an earlier schema version in place: in one
// exclusive transaction that looks at the version again, since another process may be upgrading it
// at the same moment.
bool CheckSchema(CSqliteSession& session, const sql::tagSchema& schema, std::string& error) {
    sqlite3* db = session.Handle();
    std::int64_t applicationID = 0, version = 0;
    // The first read of the file is where a file that is no database shows.
    if (!QueryInt(db, "PRAGMA application_id", applicationID, error) ||
        !QueryInt(db, "PRAGMA user_version", version, error))
        return false;
    if (applicationID != kApplicationID) {
        error = "it belongs to another program";
        return false;
    }
    if (version > schema.nVersion || version < 1) {
        error = "its schema version " + std::to_string(version) + " is not " + std::to_string(schema.nVersion);
        return false;
    }
    if (version < schema.nVersion) {
        try {
            sql::InTransaction(session, Transaction::Exclusive, [&] {
                std::string ignored;
                if (!QueryInt(db, "PRAGMA user_version", version, ignored)) throw CStoreError(ignored);
                if (version >= schema.nVersion) return true;  // another process upgraded it first
                schema.upgrade(session, static_cast<int>(version));
                session.Script("PRAGMA user_version = " + std::to_string(schema.nVersion));
                return true;
            });
        } catch (const CStoreError& e) {
            error = std::string("cannot upgrade its schema: ") + e.what();
            return false;
        } catch (const sql::CConflict&) {
            error = "cannot upgrade its schema: its rooms contradict each other";
            return false;
        }
    }
    std::string check;
    if (!QueryText(db, "PRAGMA quick_check", check, error)) return false;
    if (check != "ok") {
        error = "it is damaged (" + check + ")";
        return false;
    }
    return true;
}

// Accounts and their hashes are nobody else's business on a shared machine: the file and its
// companions (made with the file's own mode) are the owner's alone, whatever an earlier version
// left.
void KeepPrivate(const std::string& path) {
    for (const char* pszSuffix : {"", "-wal", "-shm"}) {
        struct stat info {};
        const std::string file = path + pszSuffix;
        if (::stat(file.c_str(), &info) == 0 && (info.st_mode & (S_IRWXG | S_IRWXO)) != 0)
            ::chmod(file.c_str(), info.st_mode & S_IRWXU);
    }
}

}  // namespace

std::unique_ptr<IServerStore> CSqliteStore::Open(const std::string& path, tagStoreOptions options) {
    const bool bInMemory = path == kInMemory;
    const sql::tagSchema schema = CSqlStore::Schema(sql::Dialect::Sqlite);
    auto refusal = [&](const std::string& why) {
        return CStoreError("store: the database " + path + " cannot be used: " + why);
    };
    if (!bInMemory) {
        std::string error;
        if (!MakeFileIfMissing(path, schema, error)) throw refusal(error);
    }
    sqlite3* db = nullptr;
    // A file is opened only once it exists whole: an empty one is never taken for a new store.
    const int nFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (bInMemory ? SQLITE_OPEN_CREATE : 0);
    const int rc = sqlite3_open_v2(path.c_str(), &db, nFlags, nullptr);
    if (rc != SQLITE_OK) {
        const std::string why = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close(db);
        throw refusal(why);
    }
    auto session = std::make_unique<CSqliteSession>(db);
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    sqlite3_extended_result_codes(db, 1);
    try {
        if (bInMemory) {
            CreateSchema(*session, schema);
        } else {
            std::string error;
            if (!CheckSchema(*session, schema, error)) throw refusal(error);
            // Several processes share the file: readers do not wait for a writer. New files are
            // born in this mode; files of earlier versions switch to it here.
            session->Script("PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL;");
            KeepPrivate(path);
        }
        session->Script("PRAGMA foreign_keys = ON;");
    } catch (const CStoreError& e) {
        if (std::string_view(e.what()).starts_with("store: the database ")) throw;
        throw refusal(e.what());
    }
    return std::make_unique<CSqlStore>(std::make_unique<CSqliteDatabase>(std::move(session), path), options);
}

}  // namespace backend
