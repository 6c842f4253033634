#include "backend/store/SqliteStore.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>

namespace backend {

namespace {

// "TWNK": marks a database as this program's, so that another program's file is never taken.
constexpr int kApplicationID = 0x54574E4B;
constexpr int kSchemaVersion = 3;
// How long a statement waits for another process's transaction before it fails.
constexpr int kBusyTimeoutMs = 5000;

constexpr const char* kSchema = R"sql(
CREATE TABLE accounts (
    user_id    INTEGER PRIMARY KEY,
    game_id    INTEGER NOT NULL UNIQUE,
    accounts   TEXT NOT NULL UNIQUE,
    nickname   TEXT NOT NULL,
    wechat_id  TEXT UNIQUE,
    head_url   BLOB NOT NULL,
    gender     INTEGER NOT NULL,
    face_id    INTEGER NOT NULL,
    score      INTEGER NOT NULL,
    room_cards INTEGER NOT NULL CHECK (room_cards >= 0),
    salt       BLOB NOT NULL,
    hash       BLOB NOT NULL
);
CREATE TABLE room_history (
    history_id  INTEGER PRIMARY KEY AUTOINCREMENT,
    room_number INTEGER NOT NULL,
    kind_id     INTEGER NOT NULL,
    game_count  INTEGER NOT NULL,
    time_text   BLOB NOT NULL
);
CREATE TABLE room_history_seats (
    history_id INTEGER NOT NULL REFERENCES room_history(history_id),
    seat       INTEGER NOT NULL,
    user_id    INTEGER NOT NULL,
    nickname   TEXT NOT NULL,
    score      INTEGER NOT NULL,
    PRIMARY KEY (history_id, seat)
);
CREATE INDEX room_history_seats_user ON room_history_seats(user_id, history_id);
CREATE TABLE game_servers (
    server_id   INTEGER PRIMARY KEY,
    kind_id     INTEGER NOT NULL,
    sort_id     INTEGER NOT NULL,
    host        BLOB NOT NULL,
    port        INTEGER NOT NULL,
    kind_name   TEXT NOT NULL,
    server_name TEXT NOT NULL,
    heartbeat   INTEGER NOT NULL
);
)sql";

// Version 2: the live rooms the processes of one data folder share.
constexpr const char* kSharedRoomsSchema = R"sql(
CREATE TABLE shared_rooms (
    room_number  INTEGER PRIMARY KEY,
    server_id    INTEGER NOT NULL,
    kind_id      INTEGER NOT NULL,
    game_count   INTEGER NOT NULL,
    reserved     INTEGER NOT NULL,
    rule         INTEGER NOT NULL,
    max_players  INTEGER NOT NULL,
    owner_id     INTEGER NOT NULL,
    card_cost    INTEGER NOT NULL,
    members      BLOB NOT NULL,
    finished_seq INTEGER NOT NULL,
    opened_ms    INTEGER NOT NULL
);
CREATE TABLE shared_online (
    server_id INTEGER PRIMARY KEY,
    players   INTEGER NOT NULL
);
)sql";

// Version 3: how far each live room has played, so that a room whose server dies keeps its result.
constexpr const char* kProgressSchema = R"sql(
ALTER TABLE shared_rooms ADD COLUMN played INTEGER NOT NULL DEFAULT 0;
ALTER TABLE shared_rooms ADD COLUMN result BLOB NOT NULL DEFAULT x'';
)sql";

constexpr const char* kAccountColumns =
    "user_id, game_id, accounts, nickname, wechat_id, head_url, gender, face_id, score, room_cards";

std::u16string WideText(std::u16string_view text, std::size_t nUnits) {
    return std::u16string(text.substr(0, nUnits));
}

// The players of a room's progress as one blob: per chair the user id, the score, the nickname's
// length in units and its units, all little-endian.
std::string EncodeProgress(const tagRoomProgress& progress) {
    std::string bytes;
    auto put = [&](std::uint32_t value, int nBytes) {
        for (int i = 0; i < nBytes; ++i) bytes.push_back(static_cast<char>(value >> (8 * i)));
    };
    for (std::size_t seat = 0; seat < STORE_HISTORY_PLAYERS; ++seat) {
        const std::u16string name = WideText(progress.strNickName[seat], STORE_NAME_UNITS);
        put(progress.dwUserID[seat], 4);
        put(static_cast<std::uint32_t>(progress.lScore[seat]), 4);
        put(static_cast<std::uint32_t>(name.size()), 2);
        for (char16_t unit : name) put(unit, 2);
    }
    return bytes;
}

// What EncodeProgress wrote; a blob that ends early leaves the chairs after it empty.
void DecodeProgress(const std::string& bytes, tagRoomProgress& progress) {
    std::size_t at = 0;
    auto get = [&](int nBytes, std::uint32_t& value) {
        if (at + static_cast<std::size_t>(nBytes) > bytes.size()) return false;
        value = 0;
        for (int i = 0; i < nBytes; ++i) value |= std::uint32_t{static_cast<unsigned char>(bytes[at++])} << (8 * i);
        return true;
    };
    for (std::size_t seat = 0; seat < STORE_HISTORY_PLAYERS; ++seat) {
        std::uint32_t userID = 0, score = 0, units = 0;
        if (!get(4, userID) || !get(4, score) || !get(2, units) || units > STORE_NAME_UNITS) return;
        std::u16string name;
        for (std::uint32_t i = 0; i < units; ++i) {
            std::uint32_t unit = 0;
            if (!get(2, unit)) return;
            name.push_back(static_cast<char16_t>(unit));
        }
        progress.dwUserID[seat] = userID;
        progress.lScore[seat] = static_cast<LONG>(score);
        progress.strNickName[seat] = std::move(name);
    }
}

}  // namespace

// One prepared statement, reset after every use.
class CSqliteStore::CStatement {
public:
    CStatement(sqlite3* pDatabase, const std::string& sql) : m_pDatabase(pDatabase) {
        if (sqlite3_prepare_v3(pDatabase, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &m_pStatement, nullptr) !=
            SQLITE_OK)
            throw CStoreError(std::string("store: cannot prepare a query: ") + sqlite3_errmsg(pDatabase));
    }
    ~CStatement() { sqlite3_finalize(m_pStatement); }
    CStatement(const CStatement&) = delete;
    CStatement& operator=(const CStatement&) = delete;

    CStatement& Int(int index, std::int64_t value) {
        Check(sqlite3_bind_int64(m_pStatement, index, value));
        return *this;
    }
    CStatement& Text(int index, std::u16string_view text) {
        Check(sqlite3_bind_text16(m_pStatement, index, text.data(), static_cast<int>(text.size() * 2),
                                  SQLITE_TRANSIENT));
        return *this;
    }
    CStatement& Blob(int index, const void* pData, std::size_t nSize) {
        // A zero-length blob rather than NULL: the columns are NOT NULL.
        Check(nSize == 0 ? sqlite3_bind_zeroblob(m_pStatement, index, 0)
                         : sqlite3_bind_blob(m_pStatement, index, pData, static_cast<int>(nSize), SQLITE_TRANSIENT));
        return *this;
    }
    CStatement& Null(int index) {
        Check(sqlite3_bind_null(m_pStatement, index));
        return *this;
    }

    // True for a row, false when done; throws on an error.
    bool Step() {
        const int rc = sqlite3_step(m_pStatement);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        const std::string text = sqlite3_errmsg(m_pDatabase);
        Reset();
        if ((rc & 0xFF) == SQLITE_CONSTRAINT) throw Constraint{};
        throw CStoreError("store: query failed: " + text);
    }
    void Run() {
        Step();
        Reset();
    }
    void Reset() {
        sqlite3_reset(m_pStatement);
        sqlite3_clear_bindings(m_pStatement);
    }

    std::int64_t ColumnInt(int column) const { return sqlite3_column_int64(m_pStatement, column); }
    std::u16string ColumnText(int column) const {
        const void* p = sqlite3_column_text16(m_pStatement, column);
        const int n = sqlite3_column_bytes16(m_pStatement, column);
        if (p == nullptr) return {};
        return std::u16string(static_cast<const char16_t*>(p), static_cast<std::size_t>(n) / 2);
    }
    std::string ColumnBytes(int column) const {
        const void* p = sqlite3_column_blob(m_pStatement, column);
        const int n = sqlite3_column_bytes(m_pStatement, column);
        if (p == nullptr) return {};
        return std::string(static_cast<const char*>(p), static_cast<std::size_t>(n));
    }

    // A uniqueness or check constraint refused the change.
    struct Constraint {};

private:
    void Check(int rc) const {
        if (rc != SQLITE_OK) throw CStoreError(std::string("store: cannot bind a value: ") + sqlite3_errmsg(m_pDatabase));
    }

    sqlite3* m_pDatabase;
    sqlite3_stmt* m_pStatement = nullptr;
};

struct CSqliteStore::Statements {
    explicit Statements(sqlite3* db)
        : begin(db, "BEGIN IMMEDIATE"),
          commit(db, "COMMIT"),
          rollback(db, "ROLLBACK"),
          nextIDs(db, "SELECT max(user_id), max(game_id) FROM accounts"),
          insertAccount(db,
                        "INSERT INTO accounts (user_id, game_id, accounts, nickname, wechat_id, head_url, gender, "
                        "face_id, score, room_cards, salt, hash) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, 0, ?9, ?10, ?11)"),
          nameTaken(db, "SELECT 1 FROM accounts WHERE accounts = ?1"),
          wechatTaken(db, "SELECT 1 FROM accounts WHERE wechat_id = ?1"),
          findByID(db, std::string("SELECT ") + kAccountColumns + " FROM accounts WHERE user_id = ?1"),
          findByName(db, std::string("SELECT ") + kAccountColumns + " FROM accounts WHERE accounts = ?1"),
          findByWeChat(db, std::string("SELECT ") + kAccountColumns + " FROM accounts WHERE wechat_id = ?1"),
          credential(db, "SELECT salt, hash FROM accounts WHERE user_id = ?1"),
          setCredential(db, "UPDATE accounts SET salt = ?2, hash = ?3 WHERE user_id = ?1"),
          updateNick(db, "UPDATE accounts SET nickname = ?2 WHERE user_id = ?1"),
          updateGender(db, "UPDATE accounts SET gender = ?2 WHERE user_id = ?1"),
          updateHead(db, "UPDATE accounts SET head_url = ?2 WHERE user_id = ?1"),
          count(db, "SELECT count(*) FROM accounts"),
          takeCards(db, "UPDATE accounts SET room_cards = room_cards - ?2 WHERE user_id = ?1 AND room_cards >= ?2"),
          addCards(db, "UPDATE accounts SET room_cards = min(room_cards + ?2, 4294967295) WHERE user_id = ?1"),
          cards(db, "SELECT room_cards FROM accounts WHERE user_id = ?1"),
          insertHistory(db,
                        "INSERT INTO room_history (room_number, kind_id, game_count, time_text) VALUES (?1, ?2, ?3, ?4)"),
          insertSeat(db,
                     "INSERT INTO room_history_seats (history_id, seat, user_id, nickname, score) "
                     "VALUES (?1, ?2, ?3, ?4, ?5)"),
          historyOfUser(db,
                        "SELECT h.history_id, h.room_number, h.kind_id, h.game_count, h.time_text "
                        "FROM room_history_seats s JOIN room_history h ON h.history_id = s.history_id "
                        "WHERE s.user_id = ?1 GROUP BY h.history_id ORDER BY h.history_id DESC LIMIT ?3 OFFSET ?2"),
          seatsOf(db, "SELECT seat, user_id, nickname, score FROM room_history_seats WHERE history_id = ?1"),
          publishServer(db,
                        "INSERT INTO game_servers (server_id, kind_id, sort_id, host, port, kind_name, server_name, "
                        "heartbeat) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8) ON CONFLICT (server_id) DO UPDATE SET "
                        "kind_id = ?2, sort_id = ?3, host = ?4, port = ?5, kind_name = ?6, server_name = ?7, "
                        "heartbeat = ?8"),
          withdrawServer(db, "DELETE FROM game_servers WHERE server_id = ?1"),
          serversUp(db,
                    "SELECT server_id, kind_id, sort_id, host, port, kind_name, server_name, heartbeat "
                    "FROM game_servers WHERE heartbeat >= ?1 ORDER BY sort_id, server_id"),
          sharedRooms(db,
                      "SELECT room_number, server_id, kind_id, game_count, reserved, rule, max_players, owner_id, "
                      "card_cost, members, finished_seq, opened_ms, played, result FROM shared_rooms"),
          putSharedRoom(db,
                        "INSERT OR REPLACE INTO shared_rooms (room_number, server_id, kind_id, game_count, reserved, "
                        "rule, max_players, owner_id, card_cost, members, finished_seq, opened_ms, played, result) "
                        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14)"),
          dropSharedRoom(db, "DELETE FROM shared_rooms WHERE room_number = ?1"),
          setProgress(db,
                      "UPDATE shared_rooms SET played = ?2, result = ?3 WHERE room_number = ?1 AND finished_seq = 0"),
          sharedOnline(db, "SELECT server_id, players FROM shared_online"),
          putSharedOnline(db, "INSERT OR REPLACE INTO shared_online (server_id, players) VALUES (?1, ?2)") {}

    CStatement begin, commit, rollback;
    CStatement nextIDs, insertAccount, nameTaken, wechatTaken;
    CStatement findByID, findByName, findByWeChat, credential, setCredential;
    CStatement updateNick, updateGender, updateHead, count;
    CStatement takeCards, addCards, cards;
    CStatement insertHistory, insertSeat, historyOfUser, seatsOf;
    CStatement publishServer, withdrawServer, serversUp;
    CStatement sharedRooms, putSharedRoom, dropSharedRoom, setProgress, sharedOnline, putSharedOnline;
};

namespace {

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

bool Exec(sqlite3* db, const char* sql, std::string& error) {
    char* pszError = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &pszError) == SQLITE_OK) return true;
    error = pszError != nullptr ? pszError : sqlite3_errmsg(db);
    sqlite3_free(pszError);
    return false;
}

}  // namespace

std::unique_ptr<CSqliteStore> CSqliteStore::Open(const std::string& path, tagStoreOptions options) {
    const bool bInMemory = path == kInMemory;
    auto refusal = [&](const std::string& why) {
        return CStoreError("store: the database " + path + " cannot be used: " + why);
    };
    if (!bInMemory) {
        std::string error;
        if (!MakeFileIfMissing(path, error)) throw refusal(error);
    }
    sqlite3* db = nullptr;
    // A file is opened only once it exists whole: an empty one is never taken for a new store.
    const int nFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (bInMemory ? SQLITE_OPEN_CREATE : 0);
    const int rc = sqlite3_open_v2(path.c_str(), &db, nFlags, nullptr);
    auto refuse = [&](const std::string& why) -> CStoreError {
        sqlite3_close(db);
        return refusal(why);
    };
    if (rc != SQLITE_OK) throw refuse(db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    sqlite3_extended_result_codes(db, 1);

    std::string error;
    if (bInMemory) {
        if (!CreateSchema(db, error)) throw refuse("cannot create the tables: " + error);
    } else {
        if (!CheckSchema(db, error)) throw refuse(error);
        // Several processes share the file: readers do not wait for a writer. New files are born in
        // this mode; files of earlier versions switch to it here.
        if (!Exec(db, "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL;", error)) throw refuse(error);
        KeepPrivate(path);
    }
    if (!Exec(db, "PRAGMA foreign_keys = ON;", error)) throw refuse(error);

    std::unique_ptr<CSqliteStore> store(new CSqliteStore(db, path, options));
    try {
        store->Prepare();
    } catch (const CStoreError& e) {
        throw refusal(e.what());
    }
    return store;
}

// A new store is built under a name of its own beside the path and linked into place whole, so
// that processes starting at the same moment on a new folder all find the same complete file (one
// of them makes it; the others' copies go), and an empty file at the path can only be a damaged one.
bool CSqliteStore::MakeFileIfMissing(const std::string& path, std::string& error) {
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
        bMade = Exec(db, "PRAGMA encoding = 'UTF-16le'; PRAGMA journal_mode = WAL;", error) && CreateSchema(db, error);
        if (!bMade) error = "cannot create the tables: " + error;
    } else {
        error = "cannot be made: " + std::string(db != nullptr ? sqlite3_errmsg(db) : "out of memory");
    }
    sqlite3_close(db);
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

bool CSqliteStore::CreateSchema(sqlite3* db, std::string& error) {
    const std::string create = std::string("PRAGMA encoding = 'UTF-16le'; BEGIN; ") + kSchema + kSharedRoomsSchema +
                               kProgressSchema + "PRAGMA application_id = " + std::to_string(kApplicationID) +
                               "; PRAGMA user_version = " + std::to_string(kSchemaVersion) + "; COMMIT;";
    if (Exec(db, create.c_str(), error)) return true;
    Exec(db, "ROLLBACK;", error);
    return false;
}

// Whether the file is a store of ours, upgrading one of an earlier schema version in place: in one
// exclusive transaction that looks at the version again, since another process may be upgrading it
// at the same moment.
bool CSqliteStore::CheckSchema(sqlite3* db, std::string& error) {
    std::int64_t applicationID = 0, version = 0;
    // The first read of the file is where a file that is no database shows.
    if (!QueryInt(db, "PRAGMA application_id", applicationID, error) ||
        !QueryInt(db, "PRAGMA user_version", version, error))
        return false;
    if (applicationID != kApplicationID) {
        error = "it belongs to another program";
        return false;
    }
    if (version > kSchemaVersion || version < 1) {
        error = "its schema version " + std::to_string(version) + " is not " + std::to_string(kSchemaVersion);
        return false;
    }
    if (version < kSchemaVersion) {
        std::string upgrade;
        bool bDone = Exec(db, "BEGIN EXCLUSIVE;", error) && QueryInt(db, "PRAGMA user_version", version, error);
        if (bDone && version < kSchemaVersion) {
            if (version == 1) upgrade += kSharedRoomsSchema;  // the first version had no shared rooms
            upgrade += kProgressSchema;
            upgrade += "PRAGMA user_version = " + std::to_string(kSchemaVersion) + ";";
            bDone = Exec(db, upgrade.c_str(), error);
            if (!bDone) error = "cannot upgrade its schema: " + error;
        }
        // At the version now, whoever upgraded it.
        bDone = bDone && Exec(db, "COMMIT;", error);
        if (!bDone) {
            std::string ignored;
            Exec(db, "ROLLBACK;", ignored);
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
void CSqliteStore::KeepPrivate(const std::string& path) {
    for (const char* pszSuffix : {"", "-wal", "-shm"}) {
        struct stat info {};
        const std::string file = path + pszSuffix;
        if (::stat(file.c_str(), &info) == 0 && (info.st_mode & (S_IRWXG | S_IRWXO)) != 0)
            ::chmod(file.c_str(), info.st_mode & S_IRWXU);
    }
}

CSqliteStore::CSqliteStore(sqlite3* pDatabase, std::string path, tagStoreOptions options)
    : m_pDatabase(pDatabase), m_path(std::move(path)), m_options(options) {}

CSqliteStore::~CSqliteStore() {
    m_pStatements.reset();
    sqlite3_close(m_pDatabase);
}

void CSqliteStore::Prepare() {
    m_pStatements = std::make_unique<Statements>(m_pDatabase);
}

template <typename Fn>
bool CSqliteStore::InTransaction(Fn fn) {
    Statements& s = *m_pStatements;
    s.begin.Run();
    bool bDone = false;
    try {
        bDone = fn();
    } catch (...) {
        s.rollback.Run();
        throw;
    }
    if (bDone)
        s.commit.Run();
    else
        s.rollback.Run();
    return bDone;
}

IServerStore::CreateResult CSqliteStore::CreateAccount(const tagNewAccount& wanted, const tagCredential& credential,
                                                       DWORD dwRoomCards, tagAccountInfo* pCreated) {
    const tagNewAccount account = FitToStore(wanted);
    std::lock_guard lock(m_mutex);
    Statements& s = *m_pStatements;
    CreateResult result = CreateResult::BadRequest;
    tagAccountInfo created;
    try {
    InTransaction([&] {
        if (!account.strWeChatID.empty()) {
            const bool bTaken = s.wechatTaken.Text(1, account.strWeChatID).Step();
            s.wechatTaken.Reset();
            if (bTaken) {
                result = CreateResult::WeChatTaken;
                return false;
            }
        }
        s.nextIDs.Step();
        const std::int64_t maxUser = s.nextIDs.ColumnInt(0), maxGame = s.nextIDs.ColumnInt(1);
        s.nextIDs.Reset();
        const std::int64_t userID = std::max<std::int64_t>(maxUser + 1, std::max<DWORD>(m_options.dwFirstUserID, 1));
        const std::int64_t gameID = std::max<std::int64_t>(maxGame + 1, m_options.dwFirstGameID);
        if (userID > std::numeric_limits<DWORD>::max() || gameID > std::numeric_limits<DWORD>::max()) {
            result = CreateResult::BadRequest;
            return false;
        }
        std::u16string name = account.strAccounts;
        if (name.empty()) {
            const std::string digits = "wx" + std::to_string(gameID);
            name.assign(digits.begin(), digits.end());
        }
        const bool bNameTaken = s.nameTaken.Text(1, name).Step();
        s.nameTaken.Reset();
        if (bNameTaken) {
            result = CreateResult::AccountTaken;
            return false;
        }
        const std::u16string nick = account.strNickName.empty() ? name : account.strNickName;
        s.insertAccount.Int(1, userID).Int(2, gameID).Text(3, name).Text(4, nick);
        if (account.strWeChatID.empty())
            s.insertAccount.Null(5);
        else
            s.insertAccount.Text(5, account.strWeChatID);
        s.insertAccount.Blob(6, account.strHeadImageUrl.data(), account.strHeadImageUrl.size())
            .Int(7, account.cbGender)
            .Int(8, account.wFaceID)
            .Int(9, dwRoomCards)
            .Blob(10, credential.salt.data(), credential.salt.size())
            .Blob(11, credential.hash.data(), credential.hash.size());
        s.insertAccount.Run();

        created.dwUserID = static_cast<DWORD>(userID);
        created.dwGameID = static_cast<DWORD>(gameID);
        created.strAccounts = name;
        created.strNickName = nick;
        created.strWeChatID = account.strWeChatID;
        created.strHeadImageUrl = account.strHeadImageUrl;
        created.cbGender = account.cbGender;
        created.wFaceID = account.wFaceID;
        created.dwRoomCards = dwRoomCards;
        result = CreateResult::Created;
        return true;
    });
    } catch (const CStatement::Constraint&) {
        result = CreateResult::AccountTaken;  // another process took the name or ids first
    }
    if (result == CreateResult::Created && pCreated != nullptr) *pCreated = created;
    return result;
}

std::optional<tagAccountInfo> CSqliteStore::FindWhere(CStatement& query) const {
    if (!query.Step()) {
        query.Reset();
        return std::nullopt;
    }
    tagAccountInfo info;
    info.dwUserID = static_cast<DWORD>(query.ColumnInt(0));
    info.dwGameID = static_cast<DWORD>(query.ColumnInt(1));
    info.strAccounts = query.ColumnText(2);
    info.strNickName = query.ColumnText(3);
    info.strWeChatID = query.ColumnText(4);
    info.strHeadImageUrl = query.ColumnBytes(5);
    info.cbGender = static_cast<BYTE>(query.ColumnInt(6));
    info.wFaceID = static_cast<WORD>(query.ColumnInt(7));
    info.lScore = query.ColumnInt(8);
    info.dwRoomCards = static_cast<DWORD>(query.ColumnInt(9));
    query.Reset();
    return info;
}

std::optional<tagAccountInfo> CSqliteStore::FindAccount(DWORD dwUserID) const {
    std::lock_guard lock(m_mutex);
    return FindWhere(m_pStatements->findByID.Int(1, dwUserID));
}

std::optional<tagAccountInfo> CSqliteStore::FindAccountByName(std::u16string_view accounts) const {
    if (accounts.empty() || accounts.size() > STORE_NAME_UNITS) return std::nullopt;
    std::lock_guard lock(m_mutex);
    return FindWhere(m_pStatements->findByName.Text(1, accounts));
}

std::optional<tagAccountInfo> CSqliteStore::FindAccountByWeChat(std::u16string_view wechatID) const {
    if (wechatID.empty() || wechatID.size() > STORE_WECHAT_UNITS) return std::nullopt;
    std::lock_guard lock(m_mutex);
    return FindWhere(m_pStatements->findByWeChat.Text(1, wechatID));
}

std::optional<tagCredential> CSqliteStore::CredentialOf(DWORD dwUserID) const {
    std::lock_guard lock(m_mutex);
    CStatement& query = m_pStatements->credential;
    if (!query.Int(1, dwUserID).Step()) {
        query.Reset();
        return std::nullopt;
    }
    tagCredential credential;
    const std::string salt = query.ColumnBytes(0), hash = query.ColumnBytes(1);
    query.Reset();
    if (salt.size() != credential.salt.size() || hash.size() != credential.hash.size()) return std::nullopt;
    std::memcpy(credential.salt.data(), salt.data(), salt.size());
    std::memcpy(credential.hash.data(), hash.data(), hash.size());
    return credential;
}

bool CSqliteStore::SetCredential(DWORD dwUserID, const tagCredential& credential) {
    std::lock_guard lock(m_mutex);
    m_pStatements->setCredential.Int(1, dwUserID)
        .Blob(2, credential.salt.data(), credential.salt.size())
        .Blob(3, credential.hash.data(), credential.hash.size())
        .Run();
    return sqlite3_changes(m_pDatabase) == 1;
}

void CSqliteStore::UpdateProfile(DWORD dwUserID, std::u16string_view nickName, BYTE cbGender,
                                 std::string_view headUrl) {
    std::lock_guard lock(m_mutex);
    Statements& s = *m_pStatements;
    if (!nickName.empty()) s.updateNick.Int(1, dwUserID).Text(2, WideText(nickName, STORE_NAME_UNITS)).Run();
    if (cbGender != 0) s.updateGender.Int(1, dwUserID).Int(2, cbGender).Run();
    if (!headUrl.empty() && headUrl.size() <= STORE_HEAD_URL_BYTES)
        s.updateHead.Int(1, dwUserID).Blob(2, headUrl.data(), headUrl.size()).Run();
}

std::size_t CSqliteStore::AccountCount() const {
    std::lock_guard lock(m_mutex);
    CStatement& query = m_pStatements->count;
    query.Step();
    const std::int64_t n = query.ColumnInt(0);
    query.Reset();
    return static_cast<std::size_t>(n);
}

bool CSqliteStore::TakeRoomCards(DWORD dwUserID, DWORD dwCount, DWORD* pLeft) {
    std::lock_guard lock(m_mutex);
    Statements& s = *m_pStatements;
    bool bTaken = false;
    std::int64_t left = 0;
    InTransaction([&] {
        s.takeCards.Int(1, dwUserID).Int(2, dwCount).Run();
        bTaken = sqlite3_changes(m_pDatabase) == 1;
        if (s.cards.Int(1, dwUserID).Step()) left = s.cards.ColumnInt(0);
        s.cards.Reset();
        return true;
    });
    if (pLeft != nullptr) *pLeft = static_cast<DWORD>(left);
    return bTaken;
}

bool CSqliteStore::AddRoomCards(DWORD dwUserID, DWORD dwCount) {
    std::lock_guard lock(m_mutex);
    m_pStatements->addCards.Int(1, dwUserID).Int(2, dwCount).Run();
    return sqlite3_changes(m_pDatabase) == 1;
}

bool CSqliteStore::AppendRoomHistory(const tagHistoryEntry& entry) {
    std::lock_guard lock(m_mutex);
    return InTransaction([&] {
        WriteHistory(entry);
        return true;
    });
}

void CSqliteStore::WriteHistory(const tagHistoryEntry& entry) {
    Statements& s = *m_pStatements;
    const std::string time = entry.strTime.substr(0, STORE_TIME_TEXT_BYTES);
    s.insertHistory.Int(1, entry.dwRoomNumber)
        .Int(2, entry.wKindID)
        .Int(3, entry.dwGameCount)
        .Blob(4, time.data(), time.size())
        .Run();
    const std::int64_t historyID = sqlite3_last_insert_rowid(m_pDatabase);
    for (std::size_t seat = 0; seat < STORE_HISTORY_PLAYERS; ++seat) {
        if (entry.dwUserID[seat] == 0 && entry.strNickName[seat].empty() && entry.lScore[seat] == 0) continue;
        s.insertSeat.Int(1, historyID)
            .Int(2, static_cast<std::int64_t>(seat))
            .Int(3, entry.dwUserID[seat])
            .Text(4, WideText(entry.strNickName[seat], STORE_NAME_UNITS))
            .Int(5, entry.lScore[seat])
            .Run();
    }
}

bool CSqliteStore::ApplyEffects(const tagRoomEffects& effects) {
    Statements& s = *m_pStatements;
    if (effects.dwPayment != 0) {
        s.takeCards.Int(1, effects.dwPayerID).Int(2, effects.dwPayment).Run();
        if (sqlite3_changes(m_pDatabase) != 1) return false;
    }
    for (const auto& [dwUserID, dwCards] : effects.Refunds) {
        if (dwCards != 0) s.addCards.Int(1, dwUserID).Int(2, dwCards).Run();
    }
    for (const tagHistoryEntry& entry : effects.Results) WriteHistory(entry);
    return true;
}

std::vector<tagHistoryEntry> CSqliteStore::RoomHistoryOfUser(DWORD dwUserID, std::size_t nSkip,
                                                             std::size_t nCount) const {
    std::vector<tagHistoryEntry> found;
    if (dwUserID == 0 || nCount == 0) return found;
    constexpr std::size_t kMax = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
    std::lock_guard lock(m_mutex);
    Statements& s = *m_pStatements;
    std::vector<std::int64_t> ids;
    s.historyOfUser.Int(1, dwUserID)
        .Int(2, static_cast<std::int64_t>(std::min(nSkip, kMax)))
        .Int(3, static_cast<std::int64_t>(std::min(nCount, kMax)));
    while (s.historyOfUser.Step()) {
        ids.push_back(s.historyOfUser.ColumnInt(0));
        tagHistoryEntry entry;
        entry.dwRoomNumber = static_cast<DWORD>(s.historyOfUser.ColumnInt(1));
        entry.wKindID = static_cast<WORD>(s.historyOfUser.ColumnInt(2));
        entry.dwGameCount = static_cast<DWORD>(s.historyOfUser.ColumnInt(3));
        entry.strTime = s.historyOfUser.ColumnBytes(4);
        found.push_back(std::move(entry));
    }
    s.historyOfUser.Reset();
    for (std::size_t i = 0; i < ids.size(); ++i) {
        s.seatsOf.Int(1, ids[i]);
        while (s.seatsOf.Step()) {
            const std::int64_t seat = s.seatsOf.ColumnInt(0);
            if (seat < 0 || seat >= static_cast<std::int64_t>(STORE_HISTORY_PLAYERS)) continue;
            const auto at = static_cast<std::size_t>(seat);
            found[i].dwUserID[at] = static_cast<DWORD>(s.seatsOf.ColumnInt(1));
            found[i].strNickName[at] = s.seatsOf.ColumnText(2);
            found[i].lScore[at] = static_cast<LONG>(s.seatsOf.ColumnInt(3));
        }
        s.seatsOf.Reset();
    }
    return found;
}

bool CSqliteStore::PublishGameServer(const tagGameServerSetting& server, std::uint64_t qwNowMs) {
    if (server.wServerID == 0) return false;
    std::lock_guard lock(m_mutex);
    const std::string host = server.strHost.substr(0, STORE_HOST_BYTES);
    m_pStatements->publishServer.Int(1, server.wServerID)
        .Int(2, server.wKindID)
        .Int(3, server.wSortID)
        .Blob(4, host.data(), host.size())
        .Int(5, server.wPort)
        .Text(6, WideText(server.strKindName, STORE_NAME_UNITS))
        .Text(7, WideText(server.strServerName, STORE_NAME_UNITS))
        .Int(8, static_cast<std::int64_t>(qwNowMs))
        .Run();
    return true;
}

void CSqliteStore::WithdrawGameServer(WORD wServerID) {
    std::lock_guard lock(m_mutex);
    m_pStatements->withdrawServer.Int(1, wServerID).Run();
}

std::vector<tagGameServerSetting> CSqliteStore::GameServersUp(std::uint64_t qwNowMs, std::uint64_t qwMaxAgeMs) const {
    std::vector<tagGameServerSetting> servers;
    std::lock_guard lock(m_mutex);
    CStatement& query = m_pStatements->serversUp;
    query.Int(1, static_cast<std::int64_t>(qwNowMs - std::min(qwNowMs, qwMaxAgeMs)));
    while (query.Step()) {
        tagGameServerSetting server;
        server.wServerID = static_cast<WORD>(query.ColumnInt(0));
        server.wKindID = static_cast<WORD>(query.ColumnInt(1));
        server.wSortID = static_cast<WORD>(query.ColumnInt(2));
        server.strHost = query.ColumnBytes(3);
        server.wPort = static_cast<WORD>(query.ColumnInt(4));
        server.strKindName = query.ColumnText(5);
        server.strServerName = query.ColumnText(6);
        server.qwHeartbeatMs = static_cast<std::uint64_t>(query.ColumnInt(7));
        servers.push_back(std::move(server));
    }
    query.Reset();
    return servers;
}

void CSqliteStore::WriteRoomRow(const tagRoomInfo& room) {
    Statements& s = *m_pStatements;
    std::string members(room.Members.size() * 4, '\0');
    for (std::size_t i = 0; i < room.Members.size(); ++i) std::memcpy(members.data() + i * 4, &room.Members[i], 4);
    const std::string result = EncodeProgress(room.Progress);
    s.putSharedRoom.Int(1, room.dwRoomNumber)
        .Int(2, room.wServerID)
        .Int(3, room.Rules.wKindID)
        .Int(4, room.Rules.dwGameCount)
        .Int(5, room.Rules.dwReserved)
        .Int(6, room.Rules.dwRule)
        .Int(7, room.wMaxPlayers)
        .Int(8, room.dwOwnerID)
        .Int(9, room.dwCardCost)
        .Blob(10, members.data(), members.size())
        .Int(11, room.bFinished ? static_cast<std::int64_t>(std::max<std::uint64_t>(room.qwFinishedSeq, 1)) : 0)
        .Int(12, static_cast<std::int64_t>(room.qwOpenedMs))
        .Int(13, room.Progress.dwPlayedCount)
        .Blob(14, result.data(), result.size())
        .Run();
}

IServerStore::RoomWrite CSqliteStore::UpdateSharedRooms(
    const std::function<bool(tagSharedRooms&, tagRoomEffects&)>& fn) {
    std::lock_guard lock(m_mutex);
    Statements& s = *m_pStatements;
    RoomWrite outcome = RoomWrite::Unchanged;
    InTransaction([&] {
        tagSharedRooms before;
        while (s.sharedRooms.Step()) {
            tagRoomInfo room;
            room.dwRoomNumber = static_cast<DWORD>(s.sharedRooms.ColumnInt(0));
            room.wServerID = static_cast<WORD>(s.sharedRooms.ColumnInt(1));
            room.Rules.wKindID = static_cast<WORD>(s.sharedRooms.ColumnInt(2));
            room.Rules.dwGameCount = static_cast<DWORD>(s.sharedRooms.ColumnInt(3));
            room.Rules.dwReserved = static_cast<DWORD>(s.sharedRooms.ColumnInt(4));
            room.Rules.dwRule = static_cast<DWORD>(s.sharedRooms.ColumnInt(5));
            room.wMaxPlayers = static_cast<WORD>(s.sharedRooms.ColumnInt(6));
            room.dwOwnerID = static_cast<DWORD>(s.sharedRooms.ColumnInt(7));
            room.dwCardCost = static_cast<DWORD>(s.sharedRooms.ColumnInt(8));
            const std::string members = s.sharedRooms.ColumnBytes(9);
            for (std::size_t i = 0; i + 4 <= members.size(); i += 4) {
                DWORD dwMember = 0;
                std::memcpy(&dwMember, members.data() + i, 4);
                room.Members.push_back(dwMember);
            }
            room.qwFinishedSeq = static_cast<std::uint64_t>(s.sharedRooms.ColumnInt(10));
            room.bFinished = room.qwFinishedSeq != 0;
            room.qwOpenedMs = static_cast<std::uint64_t>(s.sharedRooms.ColumnInt(11));
            room.Progress.dwPlayedCount = static_cast<DWORD>(s.sharedRooms.ColumnInt(12));
            DecodeProgress(s.sharedRooms.ColumnBytes(13), room.Progress);
            before.Rooms.emplace(room.dwRoomNumber, std::move(room));
        }
        s.sharedRooms.Reset();
        while (s.sharedOnline.Step())
            before.Online[static_cast<WORD>(s.sharedOnline.ColumnInt(0))] =
                static_cast<DWORD>(s.sharedOnline.ColumnInt(1));
        s.sharedOnline.Reset();

        tagSharedRooms after = before;
        tagRoomEffects effects;
        if (!fn(after, effects)) return false;
        if (!ApplyEffects(effects)) {
            outcome = RoomWrite::NotPaid;
            return false;
        }
        // Only what changed is written.
        for (const auto& [dwNumber, room] : before.Rooms) {
            if (!after.Rooms.contains(dwNumber)) s.dropSharedRoom.Int(1, dwNumber).Run();
        }
        for (const auto& [dwNumber, room] : after.Rooms) {
            const auto old = before.Rooms.find(dwNumber);
            if (old == before.Rooms.end() || !(old->second == room)) WriteRoomRow(room);
        }
        for (const auto& [wServerID, dwPlayers] : after.Online) {
            const auto old = before.Online.find(wServerID);
            if (old == before.Online.end() || old->second != dwPlayers)
                s.putSharedOnline.Int(1, wServerID).Int(2, dwPlayers).Run();
        }
        outcome = RoomWrite::Written;
        return true;
    });
    return outcome;
}

IServerStore::RoomWrite CSqliteStore::PutRoom(DWORD dwRoomNumber, const std::optional<tagRoomInfo>& row,
                                              const tagRoomEffects& effects) {
    std::lock_guard lock(m_mutex);
    RoomWrite outcome = RoomWrite::NotPaid;
    InTransaction([&] {
        if (!ApplyEffects(effects)) return false;
        if (row) {
            tagRoomInfo room = *row;
            room.dwRoomNumber = dwRoomNumber;
            WriteRoomRow(room);
        } else {
            m_pStatements->dropSharedRoom.Int(1, dwRoomNumber).Run();
        }
        outcome = RoomWrite::Written;
        return true;
    });
    return outcome;
}

bool CSqliteStore::SetRoomProgress(DWORD dwRoomNumber, const tagRoomProgress& progress) {
    std::lock_guard lock(m_mutex);
    const std::string result = EncodeProgress(progress);
    m_pStatements->setProgress.Int(1, dwRoomNumber)
        .Int(2, progress.dwPlayedCount)
        .Blob(3, result.data(), result.size())
        .Run();
    return sqlite3_changes(m_pDatabase) == 1;
}

}  // namespace backend
