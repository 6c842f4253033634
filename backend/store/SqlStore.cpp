#include "backend/store/SqlStore.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <limits>
#include <set>

namespace backend {

namespace {

using sql::CConflict;
using sql::CParams;
using sql::Dialect;
using sql::IRows;
using sql::ISession;
using sql::Transaction;

// Schema versions: 1 the accounts, the history and the game servers; 2 the live rooms the processes
// share; 3 how far each room has played; 4 the index of the players of the live rooms (one live
// room per player, kept by the database itself) and of the live rooms by server; 5 barred
// accounts, the audit of the operators' changes and the servers that follow it; 6 the replays of
// the hands of rooms, kept with their history, and the codes they are shared by.
constexpr int kSchemaVersion = 6;

// Each version's tables, as SQLite and as PostgreSQL write them. SQLite keeps texts as UTF-16 and
// 8-bit texts as blobs; PostgreSQL texts as UTF-8 (compared byte for byte) and 8-bit texts as bytea.
constexpr std::array<const char*, kSchemaVersion + 1> kSqliteSteps = {
    "",
    R"sql(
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
)sql",
    R"sql(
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
)sql",
    R"sql(
ALTER TABLE shared_rooms ADD COLUMN played INTEGER NOT NULL DEFAULT 0;
ALTER TABLE shared_rooms ADD COLUMN result BLOB NOT NULL DEFAULT x'';
)sql",
    R"sql(
CREATE TABLE shared_room_players (
    user_id     INTEGER PRIMARY KEY,
    room_number INTEGER NOT NULL
);
CREATE INDEX shared_room_players_room ON shared_room_players(room_number);
CREATE INDEX shared_rooms_live ON shared_rooms(finished_seq, server_id);
)sql",
    R"sql(
ALTER TABLE accounts ADD COLUMN barred INTEGER NOT NULL DEFAULT 0;
CREATE TABLE admin_audit (
    audit_id    INTEGER PRIMARY KEY AUTOINCREMENT,
    at_ms       INTEGER NOT NULL,
    operator    TEXT NOT NULL,
    action      TEXT NOT NULL,
    user_id     INTEGER NOT NULL,
    room_number INTEGER NOT NULL,
    detail      TEXT NOT NULL
);
CREATE INDEX admin_audit_user ON admin_audit(user_id, audit_id);
CREATE INDEX admin_audit_room ON admin_audit(room_number, audit_id);
CREATE TABLE audit_readers (
    reader   TEXT PRIMARY KEY,
    audit_id INTEGER NOT NULL,
    seen_ms  INTEGER NOT NULL
);
)sql",
    R"sql(
CREATE TABLE room_hands (
    room_number INTEGER NOT NULL,
    opened_ms   INTEGER NOT NULL,
    hand_no     INTEGER NOT NULL,
    kind_id     INTEGER NOT NULL,
    history_id  INTEGER REFERENCES room_history(history_id) ON DELETE CASCADE,
    data        BLOB NOT NULL,
    PRIMARY KEY (room_number, opened_ms, hand_no)
);
CREATE INDEX room_hands_history ON room_hands(history_id, hand_no);
CREATE TABLE replay_shares (
    code       BLOB PRIMARY KEY,
    history_id INTEGER NOT NULL REFERENCES room_history(history_id) ON DELETE CASCADE,
    hand_no    INTEGER NOT NULL,
    user_id    INTEGER NOT NULL,
    created_ms INTEGER NOT NULL
);
CREATE UNIQUE INDEX replay_shares_hand ON replay_shares(history_id, hand_no);
)sql",
};

constexpr std::array<const char*, kSchemaVersion + 1> kPostgresSteps = {
    "",
    R"sql(
CREATE TABLE accounts (
    user_id    BIGINT PRIMARY KEY,
    game_id    BIGINT NOT NULL UNIQUE,
    accounts   TEXT COLLATE "C" NOT NULL UNIQUE,
    nickname   TEXT COLLATE "C" NOT NULL,
    wechat_id  TEXT COLLATE "C" UNIQUE,
    head_url   BYTEA NOT NULL,
    gender     INTEGER NOT NULL,
    face_id    INTEGER NOT NULL,
    score      BIGINT NOT NULL,
    room_cards BIGINT NOT NULL CHECK (room_cards >= 0),
    salt       BYTEA NOT NULL,
    hash       BYTEA NOT NULL
);
CREATE TABLE room_history (
    history_id  BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,
    room_number BIGINT NOT NULL,
    kind_id     INTEGER NOT NULL,
    game_count  BIGINT NOT NULL,
    time_text   BYTEA NOT NULL
);
CREATE TABLE room_history_seats (
    history_id BIGINT NOT NULL REFERENCES room_history(history_id),
    seat       INTEGER NOT NULL,
    user_id    BIGINT NOT NULL,
    nickname   TEXT COLLATE "C" NOT NULL,
    score      BIGINT NOT NULL,
    PRIMARY KEY (history_id, seat)
);
CREATE INDEX room_history_seats_user ON room_history_seats(user_id, history_id);
CREATE TABLE game_servers (
    server_id   INTEGER PRIMARY KEY,
    kind_id     INTEGER NOT NULL,
    sort_id     INTEGER NOT NULL,
    host        BYTEA NOT NULL,
    port        INTEGER NOT NULL,
    kind_name   TEXT COLLATE "C" NOT NULL,
    server_name TEXT COLLATE "C" NOT NULL,
    heartbeat   BIGINT NOT NULL
);
)sql",
    R"sql(
CREATE TABLE shared_rooms (
    room_number  BIGINT PRIMARY KEY,
    server_id    INTEGER NOT NULL,
    kind_id      INTEGER NOT NULL,
    game_count   BIGINT NOT NULL,
    reserved     BIGINT NOT NULL,
    rule         BIGINT NOT NULL,
    max_players  INTEGER NOT NULL,
    owner_id     BIGINT NOT NULL,
    card_cost    BIGINT NOT NULL,
    members      BYTEA NOT NULL,
    finished_seq BIGINT NOT NULL,
    opened_ms    BIGINT NOT NULL
);
CREATE TABLE shared_online (
    server_id INTEGER PRIMARY KEY,
    players   BIGINT NOT NULL
);
)sql",
    R"sql(
ALTER TABLE shared_rooms ADD COLUMN played BIGINT NOT NULL DEFAULT 0;
ALTER TABLE shared_rooms ADD COLUMN result BYTEA NOT NULL DEFAULT ''::bytea;
)sql",
    R"sql(
CREATE TABLE shared_room_players (
    user_id     BIGINT PRIMARY KEY,
    room_number BIGINT NOT NULL
);
CREATE INDEX shared_room_players_room ON shared_room_players(room_number);
CREATE INDEX shared_rooms_live ON shared_rooms(finished_seq, server_id);
CREATE SEQUENCE shared_rooms_finished_seq;
SELECT setval('shared_rooms_finished_seq', coalesce(max(finished_seq), 0) + 1, false) FROM shared_rooms;
)sql",
    R"sql(
ALTER TABLE accounts ADD COLUMN barred INTEGER NOT NULL DEFAULT 0;
CREATE TABLE admin_audit (
    audit_id    BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,
    at_ms       BIGINT NOT NULL,
    operator    TEXT COLLATE "C" NOT NULL,
    action      TEXT COLLATE "C" NOT NULL,
    user_id     BIGINT NOT NULL,
    room_number BIGINT NOT NULL,
    detail      TEXT COLLATE "C" NOT NULL
);
CREATE INDEX admin_audit_user ON admin_audit(user_id, audit_id);
CREATE INDEX admin_audit_room ON admin_audit(room_number, audit_id);
CREATE TABLE audit_readers (
    reader   TEXT COLLATE "C" PRIMARY KEY,
    audit_id BIGINT NOT NULL,
    seen_ms  BIGINT NOT NULL
);
)sql",
    R"sql(
CREATE TABLE room_hands (
    room_number BIGINT NOT NULL,
    opened_ms   BIGINT NOT NULL,
    hand_no     INTEGER NOT NULL,
    kind_id     INTEGER NOT NULL,
    history_id  BIGINT REFERENCES room_history(history_id) ON DELETE CASCADE,
    data        BYTEA NOT NULL,
    PRIMARY KEY (room_number, opened_ms, hand_no)
);
CREATE INDEX room_hands_history ON room_hands(history_id, hand_no);
CREATE TABLE replay_shares (
    code       BYTEA PRIMARY KEY,
    history_id BIGINT NOT NULL REFERENCES room_history(history_id) ON DELETE CASCADE,
    hand_no    INTEGER NOT NULL,
    user_id    BIGINT NOT NULL,
    created_ms BIGINT NOT NULL
);
CREATE UNIQUE INDEX replay_shares_hand ON replay_shares(history_id, hand_no);
)sql",
};

// The statements of the store, by number; a PostgreSQL text where its SQL differs from SQLite's,
// and an empty text where a database needs no such statement.
enum class Sql : int {
    NextIDs, LockAccountIDs, InsertAccount, NameTaken, WeChatTaken,
    FindByID, FindByName, FindByWeChat, FindByGameID, Credential, SetCredential,
    UpdateNick, UpdateGender, UpdateHead, CountAccounts, TakeCards, AddCards, Cards,
    LockAccount, SetCards, SetBarred, LockAudit, InsertAudit, AuditTrail, AuditSince, ExportAudit,
    NoteReader, ForgetReaders, AuditReaders,
    InsertHistory, InsertSeat, HistoryOfUser,
    PublishServer, WithdrawServer, ServersUp,
    FindRoom, LockRoom, FindRoomOfPlayer, RoomOfPlayer, LiveRooms, LiveRoomsOf, LiveRoomCounts,
    InsertRoom, UpdateRoom, UpsertRoom, DeleteRoom, DropPlayersOfRoom, InsertPlayer, ClaimPlayer,
    SetProgress, SetMembers, ReportOnline, ReportedOnline, PlayersOf, NextFinishedSeq, NewestFinishedSeq, ForgetFinished,
    ExportAccounts, ExportHistory, LockForImport, HeldRecords,
    PutHand, LinkHands, ReplayRoomOfUser, HandsOfHistory, HandData, HistoryMember, ShareOfHand, ShareByCode,
    InsertShare,
    Count
};

#define TW_ACCOUNT_COLUMNS \
    "user_id, game_id, accounts, nickname, wechat_id, head_url, gender, face_id, score, room_cards, barred"
#define TW_AUDIT_COLUMNS "audit_id, at_ms, operator, action, user_id, room_number, detail"
#define TW_ROOM_COLUMNS                                                                                           \
    "room_number, server_id, kind_id, game_count, reserved, rule, max_players, owner_id, card_cost, members, " \
    "finished_seq, opened_ms, played, result"
#define TW_ROOM_COLUMNS_OF_R                                                                                       \
    "r.room_number, r.server_id, r.kind_id, r.game_count, r.reserved, r.rule, r.max_players, r.owner_id, "         \
    "r.card_cost, r.members, r.finished_seq, r.opened_ms, r.played, r.result"

struct tagStatementText {
    Sql id;
    const char* pszSqlite;
    const char* pszPostgres;  // null: the same as SQLite's
};

constexpr tagStatementText kStatements[] = {
    {Sql::NextIDs, "SELECT max(user_id), max(game_id) FROM accounts", nullptr},
    // SQLite's write transactions are one at a time already; PostgreSQL's new accounts wait for
    // each other here, so that two never draw the same ids.
    {Sql::LockAccountIDs, "", "SELECT pg_advisory_xact_lock(1414941259)"},
    {Sql::InsertAccount,
     "INSERT INTO accounts (" TW_ACCOUNT_COLUMNS ", salt, hash) "
     "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13)",
     nullptr},
    {Sql::NameTaken, "SELECT 1 FROM accounts WHERE accounts = $1", nullptr},
    {Sql::WeChatTaken, "SELECT 1 FROM accounts WHERE wechat_id = $1", nullptr},
    {Sql::FindByID, "SELECT " TW_ACCOUNT_COLUMNS " FROM accounts WHERE user_id = $1", nullptr},
    {Sql::FindByName, "SELECT " TW_ACCOUNT_COLUMNS " FROM accounts WHERE accounts = $1", nullptr},
    {Sql::FindByWeChat, "SELECT " TW_ACCOUNT_COLUMNS " FROM accounts WHERE wechat_id = $1", nullptr},
    {Sql::FindByGameID, "SELECT " TW_ACCOUNT_COLUMNS " FROM accounts WHERE game_id = $1", nullptr},
    {Sql::Credential, "SELECT salt, hash FROM accounts WHERE user_id = $1", nullptr},
    {Sql::SetCredential, "UPDATE accounts SET salt = $2, hash = $3 WHERE user_id = $1", nullptr},
    {Sql::UpdateNick, "UPDATE accounts SET nickname = $2 WHERE user_id = $1", nullptr},
    {Sql::UpdateGender, "UPDATE accounts SET gender = $2 WHERE user_id = $1", nullptr},
    {Sql::UpdateHead, "UPDATE accounts SET head_url = $2 WHERE user_id = $1", nullptr},
    {Sql::CountAccounts, "SELECT count(*) FROM accounts", nullptr},
    {Sql::TakeCards, "UPDATE accounts SET room_cards = room_cards - $2 WHERE user_id = $1 AND room_cards >= $2",
     nullptr},
    {Sql::AddCards, "UPDATE accounts SET room_cards = min(room_cards + $2, 4294967295) WHERE user_id = $1",
     "UPDATE accounts SET room_cards = LEAST(room_cards + $2, 4294967295) WHERE user_id = $1"},
    {Sql::Cards, "SELECT room_cards FROM accounts WHERE user_id = $1", nullptr},
    // An account an operator changes is the change's until it ends.
    {Sql::LockAccount, "SELECT " TW_ACCOUNT_COLUMNS " FROM accounts WHERE user_id = $1",
     "SELECT " TW_ACCOUNT_COLUMNS " FROM accounts WHERE user_id = $1 FOR UPDATE"},
    {Sql::SetCards, "UPDATE accounts SET room_cards = $2 WHERE user_id = $1", nullptr},
    {Sql::SetBarred, "UPDATE accounts SET barred = $2 WHERE user_id = $1", nullptr},
    // A server follows the audit by its ids, so they must come in the order the changes are
    // committed: PostgreSQL's entries wait for each other here (SQLite's writes are one at a time
    // already). Taken last in a change, after every row it locks.
    {Sql::LockAudit, "", "SELECT pg_advisory_xact_lock(1096107348)"},
    {Sql::InsertAudit,
     "INSERT INTO admin_audit (at_ms, operator, action, user_id, room_number, detail) VALUES ($1, $2, $3, $4, $5, $6)",
     nullptr},
    {Sql::AuditTrail,
     "SELECT " TW_AUDIT_COLUMNS " FROM admin_audit WHERE ($1 = 0 OR user_id = $1) AND ($2 = 0 OR room_number = $2) "
     "ORDER BY audit_id DESC LIMIT $3",
     "SELECT " TW_AUDIT_COLUMNS " FROM admin_audit WHERE ($1::bigint = 0 OR user_id = $1::bigint) "
     "AND ($2::bigint = 0 OR room_number = $2::bigint) ORDER BY audit_id DESC LIMIT $3"},
    {Sql::AuditSince, "SELECT " TW_AUDIT_COLUMNS " FROM admin_audit WHERE audit_id > $1 ORDER BY audit_id LIMIT $2",
     nullptr},
    {Sql::ExportAudit, "SELECT " TW_AUDIT_COLUMNS " FROM admin_audit ORDER BY audit_id", nullptr},
    {Sql::NoteReader,
     "INSERT INTO audit_readers (reader, audit_id, seen_ms) VALUES ($1, $2, $3) "
     "ON CONFLICT (reader) DO UPDATE SET audit_id = excluded.audit_id, seen_ms = excluded.seen_ms",
     nullptr},
    {Sql::ForgetReaders, "DELETE FROM audit_readers WHERE seen_ms < $1", nullptr},
    {Sql::AuditReaders, "SELECT reader, audit_id, seen_ms FROM audit_readers ORDER BY reader", nullptr},
    {Sql::InsertHistory,
     "INSERT INTO room_history (room_number, kind_id, game_count, time_text) VALUES ($1, $2, $3, $4) "
     "RETURNING history_id",
     nullptr},
    {Sql::InsertSeat,
     "INSERT INTO room_history_seats (history_id, seat, user_id, nickname, score) VALUES ($1, $2, $3, $4, $5)",
     nullptr},
    // One page of a user's rooms, newest first, with every seat of each.
    {Sql::HistoryOfUser,
     "SELECT h.history_id, h.room_number, h.kind_id, h.game_count, h.time_text, s.seat, s.user_id, s.nickname, "
     "s.score FROM (SELECT history_id FROM room_history_seats WHERE user_id = $1 GROUP BY history_id "
     "ORDER BY history_id DESC LIMIT $3 OFFSET $2) page "
     "JOIN room_history h ON h.history_id = page.history_id "
     "JOIN room_history_seats s ON s.history_id = h.history_id ORDER BY h.history_id DESC, s.seat",
     nullptr},
    {Sql::PublishServer,
     "INSERT INTO game_servers (server_id, kind_id, sort_id, host, port, kind_name, server_name, heartbeat) "
     "VALUES ($1, $2, $3, $4, $5, $6, $7, $8) ON CONFLICT (server_id) DO UPDATE SET kind_id = excluded.kind_id, "
     "sort_id = excluded.sort_id, host = excluded.host, port = excluded.port, kind_name = excluded.kind_name, "
     "server_name = excluded.server_name, heartbeat = excluded.heartbeat",
     nullptr},
    {Sql::WithdrawServer, "DELETE FROM game_servers WHERE server_id = $1", nullptr},
    {Sql::ServersUp,
     "SELECT server_id, kind_id, sort_id, host, port, kind_name, server_name, heartbeat FROM game_servers "
     "WHERE heartbeat >= $1 ORDER BY sort_id, server_id",
     nullptr},
    {Sql::FindRoom, "SELECT " TW_ROOM_COLUMNS " FROM shared_rooms WHERE room_number = $1", nullptr},
    // A room a change reads is the change's until it ends.
    {Sql::LockRoom, "SELECT " TW_ROOM_COLUMNS " FROM shared_rooms WHERE room_number = $1",
     "SELECT " TW_ROOM_COLUMNS " FROM shared_rooms WHERE room_number = $1 FOR UPDATE"},
    {Sql::FindRoomOfPlayer,
     "SELECT " TW_ROOM_COLUMNS_OF_R " FROM shared_room_players p JOIN shared_rooms r "
     "ON r.room_number = p.room_number WHERE p.user_id = $1 AND r.finished_seq = 0",
     nullptr},
    {Sql::RoomOfPlayer, "SELECT room_number FROM shared_room_players WHERE user_id = $1", nullptr},
    {Sql::LiveRooms, "SELECT " TW_ROOM_COLUMNS " FROM shared_rooms WHERE finished_seq = 0 ORDER BY room_number",
     nullptr},
    {Sql::LiveRoomsOf,
     "SELECT " TW_ROOM_COLUMNS " FROM shared_rooms WHERE finished_seq = 0 AND server_id = $1 ORDER BY room_number",
     nullptr},
    {Sql::LiveRoomCounts, "SELECT server_id, count(*) FROM shared_rooms WHERE finished_seq = 0 GROUP BY server_id",
     nullptr},
    {Sql::InsertRoom,
     "INSERT INTO shared_rooms (" TW_ROOM_COLUMNS ") "
     "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14)",
     nullptr},
    {Sql::UpdateRoom,
     "UPDATE shared_rooms SET server_id = $2, kind_id = $3, game_count = $4, reserved = $5, rule = $6, "
     "max_players = $7, owner_id = $8, card_cost = $9, members = $10, finished_seq = $11, opened_ms = $12, "
     "played = $13, result = $14 WHERE room_number = $1",
     nullptr},
    {Sql::UpsertRoom,
     "INSERT INTO shared_rooms (" TW_ROOM_COLUMNS ") "
     "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14) ON CONFLICT (room_number) DO UPDATE SET "
     "server_id = excluded.server_id, kind_id = excluded.kind_id, game_count = excluded.game_count, "
     "reserved = excluded.reserved, rule = excluded.rule, max_players = excluded.max_players, "
     "owner_id = excluded.owner_id, card_cost = excluded.card_cost, members = excluded.members, "
     "finished_seq = excluded.finished_seq, opened_ms = excluded.opened_ms, played = excluded.played, "
     "result = excluded.result",
     nullptr},
    {Sql::DeleteRoom, "DELETE FROM shared_rooms WHERE room_number = $1", nullptr},
    {Sql::DropPlayersOfRoom, "DELETE FROM shared_room_players WHERE room_number = $1", nullptr},
    {Sql::InsertPlayer, "INSERT INTO shared_room_players (user_id, room_number) VALUES ($1, $2)", nullptr},
    {Sql::ClaimPlayer,
     "INSERT INTO shared_room_players (user_id, room_number) VALUES ($1, $2) "
     "ON CONFLICT (user_id) DO UPDATE SET room_number = excluded.room_number",
     nullptr},
    {Sql::SetProgress, "UPDATE shared_rooms SET played = $2, result = $3 WHERE room_number = $1 AND finished_seq = 0",
     nullptr},
    {Sql::SetMembers, "UPDATE shared_rooms SET members = $2 WHERE room_number = $1 AND finished_seq = 0", nullptr},
    {Sql::ReportOnline,
     "INSERT INTO shared_online (server_id, players) VALUES ($1, $2) "
     "ON CONFLICT (server_id) DO UPDATE SET players = excluded.players",
     nullptr},
    {Sql::ReportedOnline, "SELECT players FROM shared_online WHERE server_id = $1", nullptr},
    {Sql::PlayersOf,
     "SELECT count(*) FROM shared_room_players p JOIN shared_rooms r ON r.room_number = p.room_number "
     "WHERE r.server_id = $1 AND r.finished_seq = 0",
     nullptr},
    {Sql::NextFinishedSeq, "SELECT coalesce(max(finished_seq), 0) + 1 FROM shared_rooms",
     "SELECT nextval('shared_rooms_finished_seq')"},
    {Sql::NewestFinishedSeq, "SELECT max(finished_seq) FROM shared_rooms", nullptr},
    {Sql::ForgetFinished, "DELETE FROM shared_rooms WHERE finished_seq > 0 AND finished_seq <= $1", nullptr},
    {Sql::ExportAccounts, "SELECT " TW_ACCOUNT_COLUMNS ", salt, hash FROM accounts ORDER BY user_id", nullptr},
    {Sql::ExportHistory,
     "SELECT h.history_id, h.room_number, h.kind_id, h.game_count, h.time_text, s.seat, s.user_id, s.nickname, "
     "s.score FROM room_history h LEFT JOIN room_history_seats s ON s.history_id = h.history_id "
     "ORDER BY h.history_id, s.seat",
     nullptr},
    // SQLite's write transaction holds the whole file already.
    {Sql::LockForImport, "",
     "LOCK TABLE accounts, room_history, room_history_seats, shared_rooms, shared_room_players, admin_audit "
     "IN EXCLUSIVE MODE"},
    {Sql::HeldRecords,
     "SELECT (SELECT count(*) FROM accounts), (SELECT count(*) FROM room_history), "
     "(SELECT count(*) FROM shared_rooms WHERE finished_seq = 0), (SELECT count(*) FROM admin_audit)",
     nullptr},    // The replays of a room's hands wait for the room's history entry, which takes them when it is written.
    {Sql::PutHand,
     "INSERT INTO room_hands (room_number, opened_ms, hand_no, kind_id, data) VALUES ($1, $2, $3, $4, $5) "
     "ON CONFLICT (room_number, opened_ms, hand_no) DO UPDATE SET kind_id = excluded.kind_id, data = excluded.data",
     nullptr},
    {Sql::LinkHands,
     "UPDATE room_hands SET history_id = $1 WHERE room_number = $2 AND opened_ms = $3 AND history_id IS NULL",
     nullptr},
    // The newest room of the user's history with that number and time.
    {Sql::ReplayRoomOfUser,
     "SELECT h.history_id, h.kind_id FROM room_history h JOIN room_history_seats s ON s.history_id = h.history_id "
     "WHERE s.user_id = $1 AND h.room_number = $2 AND h.time_text = $3 ORDER BY h.history_id DESC LIMIT 1",
     nullptr},
    {Sql::HandsOfHistory, "SELECT hand_no FROM room_hands WHERE history_id = $1 ORDER BY hand_no", nullptr},
    {Sql::HandData, "SELECT data FROM room_hands WHERE history_id = $1 AND hand_no = $2", nullptr},
    {Sql::HistoryMember, "SELECT count(*) FROM room_history_seats WHERE history_id = $1 AND user_id = $2", nullptr},
    {Sql::ShareOfHand, "SELECT code FROM replay_shares WHERE history_id = $1 AND hand_no = $2", nullptr},
    {Sql::ShareByCode, "SELECT history_id, hand_no FROM replay_shares WHERE code = $1", nullptr},
    {Sql::InsertShare,
     "INSERT INTO replay_shares (code, history_id, hand_no, user_id, created_ms) VALUES ($1, $2, $3, $4, $5)",
     nullptr},
};
static_assert(std::size(kStatements) == static_cast<std::size_t>(Sql::Count), "a statement without its text");
constexpr bool InOrderOfTheirNumbers() {
    for (std::size_t i = 0; i < std::size(kStatements); ++i)
        if (static_cast<std::size_t>(kStatements[i].id) != i) return false;
    return true;
}
static_assert(InOrderOfTheirNumbers(), "the statements are looked up by their number: keep the table in that order");

#undef TW_ACCOUNT_COLUMNS
#undef TW_AUDIT_COLUMNS
#undef TW_ROOM_COLUMNS
#undef TW_ROOM_COLUMNS_OF_R

// The statements of one session, in its database's SQL.
class CStatements {
public:
    CStatements(ISession& session, Dialect dialect) : m_session(session), m_dialect(dialect) {}

    std::unique_ptr<IRows> Rows(Sql id, const CParams& params = {}) { return m_session.Query(Of(id), params); }
    std::int64_t Run(Sql id, const CParams& params = {}) { return m_session.Run(Of(id), params); }
    // The one value of a query of one row and column (0 for none or NULL).
    std::int64_t Value(Sql id, const CParams& params = {}) {
        auto rows = Rows(id, params);
        return rows->Next() ? rows->Int(0) : 0;
    }
    bool Has(Sql id) const { return !Of(id).sql.empty(); }
    ISession& Session() { return m_session; }

private:
    sql::tagStatement Of(Sql id) const {
        const tagStatementText& text = kStatements[static_cast<int>(id)];
        const char* pszSql = m_dialect == Dialect::Postgres && text.pszPostgres != nullptr ? text.pszPostgres
                                                                                          : text.pszSqlite;
        return {static_cast<int>(id), pszSql};
    }

    ISession& m_session;
    Dialect m_dialect;
};

// The players of a room's progress as one blob: per chair the user id, the score, the nickname's
// length in units and its units, all little-endian.
std::string EncodeProgress(const tagRoomProgress& progress) {
    std::string bytes;
    auto put = [&](std::uint32_t value, int nBytes) {
        for (int i = 0; i < nBytes; ++i) bytes.push_back(static_cast<char>(value >> (8 * i)));
    };
    for (std::size_t seat = 0; seat < STORE_HISTORY_PLAYERS; ++seat) {
        const std::u16string name = FitUnits(progress.strNickName[seat], STORE_NAME_UNITS);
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

// A room's members as one blob: four bytes each, little-endian, in order of joining.
std::string EncodeMembers(const std::vector<DWORD>& members) {
    std::string bytes;
    for (DWORD dwMember : members)
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>(dwMember >> (8 * i)));
    return bytes;
}

std::vector<DWORD> DecodeMembers(const std::string& bytes) {
    std::vector<DWORD> members;
    for (std::size_t at = 0; at + 4 <= bytes.size(); at += 4) {
        DWORD dwMember = 0;
        for (int i = 0; i < 4; ++i) dwMember |= DWORD{static_cast<unsigned char>(bytes[at + i])} << (8 * i);
        members.push_back(dwMember);
    }
    return members;
}

tagAccountInfo AccountFrom(const IRows& rows) {
    tagAccountInfo info;
    info.dwUserID = static_cast<DWORD>(rows.Int(0));
    info.dwGameID = static_cast<DWORD>(rows.Int(1));
    info.strAccounts = rows.Text(2);
    info.strNickName = rows.Text(3);
    info.strWeChatID = rows.IsNull(4) ? std::u16string() : rows.Text(4);
    info.strHeadImageUrl = rows.Bytes(5);
    info.cbGender = static_cast<BYTE>(rows.Int(6));
    info.wFaceID = static_cast<WORD>(rows.Int(7));
    info.lScore = rows.Int(8);
    info.dwRoomCards = static_cast<DWORD>(rows.Int(9));
    info.bBarred = rows.Int(10) != 0;
    return info;
}

std::optional<tagAccountInfo> OneAccount(std::unique_ptr<IRows> rows) {
    if (!rows->Next()) return std::nullopt;
    return AccountFrom(*rows);
}

tagRoomInfo RoomFrom(const IRows& rows) {
    tagRoomInfo room;
    room.dwRoomNumber = static_cast<DWORD>(rows.Int(0));
    room.wServerID = static_cast<WORD>(rows.Int(1));
    room.Rules.wKindID = static_cast<WORD>(rows.Int(2));
    room.Rules.dwGameCount = static_cast<DWORD>(rows.Int(3));
    room.Rules.dwReserved = static_cast<DWORD>(rows.Int(4));
    room.Rules.dwRule = static_cast<DWORD>(rows.Int(5));
    room.wMaxPlayers = static_cast<WORD>(rows.Int(6));
    room.dwOwnerID = static_cast<DWORD>(rows.Int(7));
    room.dwCardCost = static_cast<DWORD>(rows.Int(8));
    room.Members = DecodeMembers(rows.Bytes(9));
    room.qwFinishedSeq = static_cast<std::uint64_t>(rows.Int(10));
    room.bFinished = room.qwFinishedSeq != 0;
    room.qwOpenedMs = static_cast<std::uint64_t>(rows.Int(11));
    room.Progress.dwPlayedCount = static_cast<DWORD>(rows.Int(12));
    DecodeProgress(rows.Bytes(13), room.Progress);
    return room;
}

std::vector<tagRoomInfo> AllRooms(std::unique_ptr<IRows> rows) {
    std::vector<tagRoomInfo> rooms;
    while (rows->Next()) rooms.push_back(RoomFrom(*rows));
    return rooms;
}

// The values of a room's row, $1 to $14 in the order of its columns.
CParams RoomParams(const tagRoomInfo& room, std::uint64_t qwFinishedSeq) {
    CParams params;
    params.Int(room.dwRoomNumber)
        .Int(room.wServerID)
        .Int(room.Rules.wKindID)
        .Int(room.Rules.dwGameCount)
        .Int(room.Rules.dwReserved)
        .Int(room.Rules.dwRule)
        .Int(room.wMaxPlayers)
        .Int(room.dwOwnerID)
        .Int(room.dwCardCost)
        .Bytes(EncodeMembers(room.Members))
        .Int(static_cast<std::int64_t>(qwFinishedSeq))
        .Int(static_cast<std::int64_t>(room.qwOpenedMs))
        .Int(room.Progress.dwPlayedCount)
        .Bytes(EncodeProgress(room.Progress));
    return params;
}

// A room's place among the finished: its own, or the next one for a room that finishes now.
std::uint64_t FinishedSeqOf(CStatements& q, const tagRoomInfo& room) {
    if (!room.bFinished) return 0;
    if (room.qwFinishedSeq != 0) return room.qwFinishedSeq;
    return static_cast<std::uint64_t>(q.Value(Sql::NextFinishedSeq));
}

// The index of the players of a live room: a player already in another live room is a CConflict,
// unless bClaim takes the player for this room (rows of rooms that live in one process, whose
// registry alone says who plays where).
void IndexPlayers(CStatements& q, const tagRoomInfo& room, bool bClaim) {
    q.Run(Sql::DropPlayersOfRoom, CParams().Int(room.dwRoomNumber));
    if (room.bFinished) return;
    std::set<DWORD> indexed;
    for (DWORD dwMember : room.Members) {
        if (IsBotUserID(dwMember) || !indexed.insert(dwMember).second) continue;
        q.Run(bClaim ? Sql::ClaimPlayer : Sql::InsertPlayer, CParams().Int(dwMember).Int(room.dwRoomNumber));
    }
}

void WriteHistory(CStatements& q, const tagHistoryEntry& entry) {
    const std::string time = entry.strTime.substr(0, STORE_TIME_TEXT_BYTES);
    const std::int64_t historyID = q.Value(
        Sql::InsertHistory, CParams().Int(entry.dwRoomNumber).Int(entry.wKindID).Int(entry.dwGameCount).Bytes(time));
    for (std::size_t seat = 0; seat < STORE_HISTORY_PLAYERS; ++seat) {
        if (entry.dwUserID[seat] == 0 && entry.strNickName[seat].empty() && entry.lScore[seat] == 0) continue;
        q.Run(Sql::InsertSeat, CParams()
                                   .Int(historyID)
                                   .Int(static_cast<std::int64_t>(seat))
                                   .Int(entry.dwUserID[seat])
                                   .Text(FitUnits(entry.strNickName[seat], STORE_NAME_UNITS))
                                   .Int(entry.lScore[seat]));
    }
    if (entry.qwOpenedMs != 0)
        q.Run(Sql::LinkHands, CParams()
                                  .Int(historyID)
                                  .Int(entry.dwRoomNumber)
                                  .Int(static_cast<std::int64_t>(entry.qwOpenedMs)));
}

std::uint64_t WallClockMs() {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count());
}

// An entry of the audit, its time now when it has none; its texts bounded as every text is.
void WriteAudit(CStatements& q, const tagAuditEntry& entry) {
    if (q.Has(Sql::LockAudit)) q.Rows(Sql::LockAudit);
    const std::string action = entry.strAction.substr(0, 32);
    q.Run(Sql::InsertAudit, CParams()
                                .Int(static_cast<std::int64_t>(entry.qwTimeMs != 0 ? entry.qwTimeMs : WallClockMs()))
                                .Text(FitUnits(entry.strOperator, STORE_OPERATOR_UNITS))
                                .Text(std::u16string(action.begin(), action.end()))
                                .Int(entry.dwUserID)
                                .Int(entry.dwRoomNumber)
                                .Text(FitUnits(entry.strDetail, STORE_AUDIT_DETAIL_UNITS)));
}

std::vector<tagAuditEntry> AuditFrom(std::unique_ptr<IRows> rows) {
    std::vector<tagAuditEntry> entries;
    while (rows->Next()) {
        tagAuditEntry entry;
        entry.qwAuditID = static_cast<std::uint64_t>(rows->Int(0));
        entry.qwTimeMs = static_cast<std::uint64_t>(rows->Int(1));
        entry.strOperator = rows->Text(2);
        const std::u16string action = rows->Text(3);
        for (char16_t unit : action) entry.strAction.push_back(unit < 0x80 ? static_cast<char>(unit) : '?');
        entry.dwUserID = static_cast<DWORD>(rows->Int(4));
        entry.dwRoomNumber = static_cast<DWORD>(rows->Int(5));
        entry.strDetail = rows->Text(6);
        entries.push_back(std::move(entry));
    }
    return entries;
}

// History rows of the form (history_id, room_number, kind_id, game_count, time_text, seat,
// user_id, nickname, score), one per seat, grouped by entry: each entry handed to fn once.
template <typename Fn>
void ForEachEntry(IRows& rows, Fn&& fn) {
    std::optional<std::int64_t> current;
    tagHistoryEntry entry;
    while (rows.Next()) {
        const std::int64_t id = rows.Int(0);
        if (current != id) {
            if (current) fn(entry);
            current = id;
            entry = {};
            entry.dwRoomNumber = static_cast<DWORD>(rows.Int(1));
            entry.wKindID = static_cast<WORD>(rows.Int(2));
            entry.dwGameCount = static_cast<DWORD>(rows.Int(3));
            entry.strTime = rows.Bytes(4);
        }
        if (rows.IsNull(5)) continue;  // an entry without seats
        const std::int64_t seat = rows.Int(5);
        if (seat < 0 || seat >= static_cast<std::int64_t>(STORE_HISTORY_PLAYERS)) continue;
        const auto at = static_cast<std::size_t>(seat);
        entry.dwUserID[at] = static_cast<DWORD>(rows.Int(6));
        entry.strNickName[at] = rows.Text(7);
        entry.lScore[at] = static_cast<LONG>(rows.Int(8));
    }
    if (current) fn(entry);
}

// Cards paid, given back and results kept with a change of rooms; false when the payer has not
// the cards (the caller rolls the change back).
bool ApplyEffects(CStatements& q, const tagRoomEffects& effects) {
    if (effects.dwPayment != 0 &&
        q.Run(Sql::TakeCards, CParams().Int(effects.dwPayerID).Int(effects.dwPayment)) != 1)
        return false;
    for (const auto& [dwUserID, dwCards] : effects.Refunds)
        if (dwCards != 0) q.Run(Sql::AddCards, CParams().Int(dwUserID).Int(dwCards));
    for (const tagHistoryEntry& entry : effects.Results) WriteHistory(q, entry);
    for (const tagAuditEntry& entry : effects.Audit) WriteAudit(q, entry);
    return true;
}

}  // namespace

// ---- the schema ------------------------------------------------------------------------------------

sql::tagSchema CSqlStore::Schema(Dialect dialect) {
    sql::tagSchema schema;
    schema.nVersion = kSchemaVersion;
    schema.upgrade = [dialect](ISession& session, int nFromVersion) {
        const auto& steps = dialect == Dialect::Postgres ? kPostgresSteps : kSqliteSteps;
        for (int nVersion = std::max(nFromVersion, 0) + 1; nVersion <= kSchemaVersion; ++nVersion) {
            session.Script(steps[static_cast<std::size_t>(nVersion)]);
            if (nVersion == 4) {
                // The players of the rooms an earlier version kept live.
                CStatements q(session, dialect);
                for (const tagRoomInfo& room : AllRooms(q.Rows(Sql::LiveRooms))) IndexPlayers(q, room, true);
            }
        }
    };
    return schema;
}

CSqlStore::CSqlStore(std::unique_ptr<sql::IDatabase> database, tagStoreOptions options)
    : m_pDatabase(std::move(database)), m_options(options) {}

CSqlStore::~CSqlStore() = default;

// ---- accounts --------------------------------------------------------------------------------------

IServerStore::CreateResult CSqlStore::CreateAccount(const tagNewAccount& wanted, const tagCredential& credential,
                                                    DWORD dwRoomCards, tagAccountInfo* pCreated) {
    const tagNewAccount account = FitToStore(wanted);
    auto lease = Lease();
    CStatements q(*lease, m_pDatabase->GetDialect());
    CreateResult result = CreateResult::BadRequest;
    tagAccountInfo created;
    try {
        sql::InTransaction(*lease, Transaction::Write, [&] {
            if (q.Has(Sql::LockAccountIDs)) q.Rows(Sql::LockAccountIDs);
            if (!account.strWeChatID.empty() && q.Rows(Sql::WeChatTaken, CParams().Text(account.strWeChatID))->Next()) {
                result = CreateResult::WeChatTaken;
                return false;
            }
            auto ids = q.Rows(Sql::NextIDs);
            ids->Next();
            const std::int64_t maxUser = ids->Int(0), maxGame = ids->Int(1);
            ids.reset();
            const std::int64_t userID =
                std::max<std::int64_t>(maxUser + 1, std::max<DWORD>(m_options.dwFirstUserID, 1));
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
            if (q.Rows(Sql::NameTaken, CParams().Text(name))->Next()) {
                result = CreateResult::AccountTaken;
                return false;
            }
            const std::u16string nick = account.strNickName.empty() ? name : account.strNickName;
            CParams insert;
            insert.Int(userID).Int(gameID).Text(name).Text(nick);
            if (account.strWeChatID.empty())
                insert.Null();
            else
                insert.Text(account.strWeChatID);
            insert.Bytes(account.strHeadImageUrl)
                .Int(account.cbGender)
                .Int(account.wFaceID)
                .Int(0)
                .Int(dwRoomCards)
                .Int(0)
                .Bytes({reinterpret_cast<const char*>(credential.salt.data()), credential.salt.size()})
                .Bytes({reinterpret_cast<const char*>(credential.hash.data()), credential.hash.size()});
            q.Run(Sql::InsertAccount, insert);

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
    } catch (const CConflict&) {
        result = CreateResult::AccountTaken;  // another process took the name or ids first
    }
    if (result == CreateResult::Created && pCreated != nullptr) *pCreated = created;
    return result;
}

std::optional<tagAccountInfo> CSqlStore::FindAccount(DWORD dwUserID) const {
    auto lease = Lease();
    return OneAccount(CStatements(*lease, m_pDatabase->GetDialect()).Rows(Sql::FindByID, CParams().Int(dwUserID)));
}

std::optional<tagAccountInfo> CSqlStore::FindAccountByName(std::u16string_view accounts) const {
    if (accounts.empty() || accounts.size() > STORE_NAME_UNITS) return std::nullopt;
    auto lease = Lease();
    return OneAccount(CStatements(*lease, m_pDatabase->GetDialect())
                          .Rows(Sql::FindByName, CParams().Text(FitUnits(accounts, STORE_NAME_UNITS))));
}

std::optional<tagAccountInfo> CSqlStore::FindAccountByWeChat(std::u16string_view wechatID) const {
    if (wechatID.empty() || wechatID.size() > STORE_WECHAT_UNITS) return std::nullopt;
    auto lease = Lease();
    return OneAccount(CStatements(*lease, m_pDatabase->GetDialect())
                          .Rows(Sql::FindByWeChat, CParams().Text(FitUnits(wechatID, STORE_WECHAT_UNITS))));
}

std::optional<tagAccountInfo> CSqlStore::FindAccountByGameID(DWORD dwGameID) const {
    auto lease = Lease();
    return OneAccount(CStatements(*lease, m_pDatabase->GetDialect()).Rows(Sql::FindByGameID, CParams().Int(dwGameID)));
}

std::optional<tagCredential> CSqlStore::CredentialOf(DWORD dwUserID) const {
    auto lease = Lease();
    auto rows = CStatements(*lease, m_pDatabase->GetDialect()).Rows(Sql::Credential, CParams().Int(dwUserID));
    if (!rows->Next()) return std::nullopt;
    tagCredential credential;
    const std::string salt = rows->Bytes(0), hash = rows->Bytes(1);
    if (salt.size() != credential.salt.size() || hash.size() != credential.hash.size()) return std::nullopt;
    std::memcpy(credential.salt.data(), salt.data(), salt.size());
    std::memcpy(credential.hash.data(), hash.data(), hash.size());
    return credential;
}

bool CSqlStore::SetCredential(DWORD dwUserID, const tagCredential& credential) {
    auto lease = Lease();
    return CStatements(*lease, m_pDatabase->GetDialect())
               .Run(Sql::SetCredential,
                    CParams()
                        .Int(dwUserID)
                        .Bytes({reinterpret_cast<const char*>(credential.salt.data()), credential.salt.size()})
                        .Bytes({reinterpret_cast<const char*>(credential.hash.data()), credential.hash.size()})) == 1;
}

void CSqlStore::UpdateProfile(DWORD dwUserID, std::u16string_view nickName, BYTE cbGender, std::string_view headUrl) {
    auto lease = Lease();
    CStatements q(*lease, m_pDatabase->GetDialect());
    if (!nickName.empty()) q.Run(Sql::UpdateNick, CParams().Int(dwUserID).Text(FitUnits(nickName, STORE_NAME_UNITS)));
    if (cbGender != 0) q.Run(Sql::UpdateGender, CParams().Int(dwUserID).Int(cbGender));
    if (!headUrl.empty() && headUrl.size() <= STORE_HEAD_URL_BYTES)
        q.Run(Sql::UpdateHead, CParams().Int(dwUserID).Bytes(headUrl));
}

std::size_t CSqlStore::AccountCount() const {
    auto lease = Lease();
    return static_cast<std::size_t>(CStatements(*lease, m_pDatabase->GetDialect()).Value(Sql::CountAccounts));
}

bool CSqlStore::TakeRoomCards(DWORD dwUserID, DWORD dwCount, DWORD* pLeft) {
    auto lease = Lease();
    CStatements q(*lease, m_pDatabase->GetDialect());
    bool bTaken = false;
    std::int64_t left = 0;
    sql::InTransaction(*lease, Transaction::Write, [&] {
        bTaken = q.Run(Sql::TakeCards, CParams().Int(dwUserID).Int(dwCount)) == 1;
        left = q.Value(Sql::Cards, CParams().Int(dwUserID));
        return true;
    });
    if (pLeft != nullptr) *pLeft = static_cast<DWORD>(left);
    return bTaken;
}

bool CSqlStore::AddRoomCards(DWORD dwUserID, DWORD dwCount) {
    auto lease = Lease();
    return CStatements(*lease, m_pDatabase->GetDialect()).Run(Sql::AddCards, CParams().Int(dwUserID).Int(dwCount)) == 1;
}

// ---- what operators change, and the audit ---------------------------------------------------------

// One account an operator changes, written as it goes inside the change's transaction.
class CSqlStore::CAccountChange final : public IAccountChange {
public:
    CAccountChange(CStatements& q, tagAccountInfo account) : m_q(q), m_account(std::move(account)) {}

    const tagAccountInfo& Account() const override { return m_account; }
    void SetRoomCards(DWORD dwCards) override {
        m_q.Run(Sql::SetCards, CParams().Int(m_account.dwUserID).Int(dwCards));
        m_account.dwRoomCards = dwCards;
    }
    void SetBarred(bool bBarred) override {
        m_q.Run(Sql::SetBarred, CParams().Int(m_account.dwUserID).Int(bBarred ? 1 : 0));
        m_account.bBarred = bBarred;
    }
    void Audit(const tagAuditEntry& entry) override { m_audit.push_back(entry); }
    // The audit goes last, once every row the change touches is locked.
    void WriteAuditEntries() {
        for (const tagAuditEntry& entry : m_audit) WriteAudit(m_q, entry);
    }

private:
    CStatements& m_q;
    tagAccountInfo m_account;
    std::vector<tagAuditEntry> m_audit;
};

bool CSqlStore::ChangeAccount(DWORD dwUserID, const std::function<bool(IAccountChange&)>& fn) {
    auto lease = Lease();
    CStatements q(*lease, m_pDatabase->GetDialect());
    return sql::InTransaction(*lease, Transaction::Write, [&] {
        auto account = OneAccount(q.Rows(Sql::LockAccount, CParams().Int(dwUserID)));
        if (!account) return false;
        CAccountChange change(q, std::move(*account));
        if (!fn(change)) return false;
        change.WriteAuditEntries();
        return true;
    });
}

std::vector<tagAuditEntry> CSqlStore::AuditTrail(DWORD dwUserID, DWORD dwRoomNumber, std::size_t nCount) const {
    if (nCount == 0) return {};
    constexpr std::size_t kMax = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
    auto lease = Lease();
    return AuditFrom(CStatements(*lease, m_pDatabase->GetDialect())
                         .Rows(Sql::AuditTrail, CParams()
                                                    .Int(dwUserID)
                                                    .Int(dwRoomNumber)
                                                    .Int(static_cast<std::int64_t>(std::min(nCount, kMax)))));
}

std::vector<tagAuditEntry> CSqlStore::AuditSince(std::uint64_t qwAfterID, std::size_t nCount) const {
    if (nCount == 0) return {};
    constexpr std::size_t kMax = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
    auto lease = Lease();
    return AuditFrom(CStatements(*lease, m_pDatabase->GetDialect())
                         .Rows(Sql::AuditSince, CParams()
                                                    .Int(static_cast<std::int64_t>(std::min<std::uint64_t>(
                                                        qwAfterID, std::numeric_limits<std::int64_t>::max())))
                                                    .Int(static_cast<std::int64_t>(std::min(nCount, kMax)))));
}

void CSqlStore::NoteAuditRead(std::u16string_view reader, std::uint64_t qwAuditID, std::uint64_t qwNowMs) {
    // Readers unheard of for a day (a server that moved to another port) are forgotten.
    constexpr std::uint64_t kForgetAfterMs = 24ull * 60 * 60 * 1000;
    auto lease = Lease();
    CStatements q(*lease, m_pDatabase->GetDialect());
    sql::InTransaction(*lease, Transaction::Write, [&] {
        q.Run(Sql::NoteReader, CParams()
                                   .Text(FitUnits(reader, STORE_OPERATOR_UNITS))
                                   .Int(static_cast<std::int64_t>(qwAuditID))
                                   .Int(static_cast<std::int64_t>(qwNowMs)));
        q.Run(Sql::ForgetReaders, CParams().Int(static_cast<std::int64_t>(qwNowMs - std::min(qwNowMs, kForgetAfterMs))));
        return true;
    });
}

std::vector<tagAuditReader> CSqlStore::AuditReaders() const {
    std::vector<tagAuditReader> readers;
    auto lease = Lease();
    auto rows = CStatements(*lease, m_pDatabase->GetDialect()).Rows(Sql::AuditReaders);
    while (rows->Next())
        readers.push_back({rows->Text(0), static_cast<std::uint64_t>(rows->Int(1)), static_cast<std::uint64_t>(rows->Int(2))});
    return readers;
}

// ---- history ---------------------------------------------------------------------------------------

bool CSqlStore::AppendRoomHistory(const tagHistoryEntry& entry) {
    auto lease = Lease();
    CStatements q(*lease, m_pDatabase->GetDialect());
    return sql::InTransaction(*lease, Transaction::Write, [&] {
        WriteHistory(q, entry);
        return true;
    });
}

std::vector<tagHistoryEntry> CSqlStore::RoomHistoryOfUser(DWORD dwUserID, std::size_t nSkip,
                                                          std::size_t nCount) const {
    std::vector<tagHistoryEntry> found;
    if (dwUserID == 0 || nCount == 0) return found;
    constexpr std::size_t kMax = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
    auto lease = Lease();
    auto rows = CStatements(*lease, m_pDatabase->GetDialect())
                    .Rows(Sql::HistoryOfUser, CParams()
                                                  .Int(dwUserID)
                                                  .Int(static_cast<std::int64_t>(std::min(nSkip, kMax)))
                                                  .Int(static_cast<std::int64_t>(std::min(nCount, kMax))));
    ForEachEntry(*rows, [&](const tagHistoryEntry& entry) { found.push_back(entry); });
    return found;
}

// ---- replays ---------------------------------------------------------------------------------------

bool CSqlStore::PutHandReplay(DWORD dwRoomNumber, std::uint64_t qwOpenedMs, WORD wKindID, WORD wHandNumber,
                              std::string_view replay) {
    if (replay.empty() || replay.size() > STORE_REPLAY_MAX_BYTES || wHandNumber == 0 ||
        wHandNumber > STORE_REPLAY_MAX_HANDS)
        return false;
    auto lease = Lease();
    CStatements q(*lease, m_pDatabase->GetDialect());
    return sql::InTransaction(*lease, Transaction::Write, [&] {
        q.Run(Sql::PutHand, CParams()
                                .Int(dwRoomNumber)
                                .Int(static_cast<std::int64_t>(qwOpenedMs))
                                .Int(wHandNumber)
                                .Int(wKindID)
                                .Bytes(replay));
        return true;
    });
}

std::optional<tagReplayRoom> CSqlStore::ReplayRoomOfUser(DWORD dwUserID, DWORD dwRoomNumber,
                                                         std::string_view time) const {
    if (dwUserID == 0) return std::nullopt;
    auto lease = Lease();
    CStatements q(*lease, m_pDatabase->GetDialect());
    std::optional<tagReplayRoom> found;
    sql::InTransaction(*lease, Transaction::Snapshot, [&] {
        auto rows = q.Rows(Sql::ReplayRoomOfUser,
                           CParams().Int(dwUserID).Int(dwRoomNumber).Bytes(time.substr(0, STORE_TIME_TEXT_BYTES)));
        if (!rows->Next()) return true;
        tagReplayRoom room;
        room.qwHistoryID = static_cast<std::uint64_t>(rows->Int(0));
        room.wKindID = static_cast<WORD>(rows->Int(1));
        rows.reset();
        auto hands = q.Rows(Sql::HandsOfHistory, CParams().Int(static_cast<std::int64_t>(room.qwHistoryID)));
        while (hands->Next()) room.Hands.push_back(static_cast<WORD>(hands->Int(0)));
        found = std::move(room);
        return true;
    });
    return found;
}

std::optional<std::string> CSqlStore::HandReplay(std::uint64_t qwHistoryID, WORD wHandNumber) const {
    auto lease = Lease();
    auto rows = CStatements(*lease, m_pDatabase->GetDialect())
                    .Rows(Sql::HandData, CParams().Int(static_cast<std::int64_t>(qwHistoryID)).Int(wHandNumber));
    if (!rows->Next()) return std::nullopt;
    return rows->Bytes(0);
}

bool CSqlStore::IsHistoryMember(std::uint64_t qwHistoryID, DWORD dwUserID) const {
    if (dwUserID == 0) return false;
    auto lease = Lease();
    return CStatements(*lease, m_pDatabase->GetDialect())
               .Value(Sql::HistoryMember, CParams().Int(static_cast<std::int64_t>(qwHistoryID)).Int(dwUserID)) > 0;
}

std::optional<std::string> CSqlStore::ShareHandReplay(std::uint64_t qwHistoryID, WORD wHandNumber, DWORD dwUserID,
                                                      std::string_view code, std::uint64_t qwNowMs) {
    auto lease = Lease();
    CStatements q(*lease, m_pDatabase->GetDialect());
    std::optional<std::string> shared;
    const auto history = CParams().Int(static_cast<std::int64_t>(qwHistoryID)).Int(wHandNumber);
    try {
        sql::InTransaction(*lease, Transaction::Write, [&] {
            if (auto rows = q.Rows(Sql::ShareOfHand, history); rows->Next()) {
                shared = rows->Bytes(0);  // a hand keeps the code it was first shared by
                return true;
            }
            if (auto rows = q.Rows(Sql::HandData, history); !rows->Next()) return false;
            if (auto rows = q.Rows(Sql::ShareByCode, CParams().Bytes(code)); rows->Next()) return false;
            q.Run(Sql::InsertShare, CParams()
                                        .Bytes(code)
                                        .Int(static_cast<std::int64_t>(qwHistoryID))
                                        .Int(wHandNumber)
                                        .Int(dwUserID)
                                        .Int(static_cast<std::int64_t>(qwNowMs)));
            shared = std::string(code);
            return true;
        });
    } catch (const CConflict&) {
        shared.reset();  // another process took the code (or shared the hand) meanwhile
    }
    return shared;
}

std::optional<std::pair<std::uint64_t, WORD>> CSqlStore::FindReplayShare(std::string_view code) const {
    auto lease = Lease();
    auto rows = CStatements(*lease, m_pDatabase->GetDialect()).Rows(Sql::ShareByCode, CParams().Bytes(code));
    if (!rows->Next()) return std::nullopt;
    return std::pair{static_cast<std::uint64_t>(rows->Int(0)), static_cast<WORD>(rows->Int(1))};
}

// ---- game servers ----------------------------------------------------------------------------------

bool CSqlStore::PublishGameServer(const tagGameServerSetting& server, std::uint64_t qwNowMs) {
    if (server.wServerID == 0) return false;
    auto lease = Lease();
    CStatements(*lease, m_pDatabase->GetDialect())
        .Run(Sql::PublishServer, CParams()
                                     .Int(server.wServerID)
                                     .Int(server.wKindID)
                                     .Int(server.wSortID)
                                     .Bytes(server.strHost.substr(0, STORE_HOST_BYTES))
                                     .Int(server.wPort)
                                     .Text(FitUnits(server.strKindName, STORE_NAME_UNITS))
                                     .Text(FitUnits(server.strServerName, STORE_NAME_UNITS))
                                     .Int(static_cast<std::int64_t>(qwNowMs)));
    return true;
}

void CSqlStore::WithdrawGameServer(WORD wServerID) {
    auto lease = Lease();
    CStatements(*lease, m_pDatabase->GetDialect()).Run(Sql::WithdrawServer, CParams().Int(wServerID));
}

std::vector<tagGameServerSetting> CSqlStore::GameServersUp(std::uint64_t qwNowMs, std::uint64_t qwMaxAgeMs) const {
    std::vector<tagGameServerSetting> servers;
    auto lease = Lease();
    auto rows = CStatements(*lease, m_pDatabase->GetDialect())
                    .Rows(Sql::ServersUp, CParams().Int(static_cast<std::int64_t>(qwNowMs - std::min(qwNowMs, qwMaxAgeMs))));
    while (rows->Next()) {
        tagGameServerSetting server;
        server.wServerID = static_cast<WORD>(rows->Int(0));
        server.wKindID = static_cast<WORD>(rows->Int(1));
        server.wSortID = static_cast<WORD>(rows->Int(2));
        server.strHost = rows->Bytes(3);
        server.wPort = static_cast<WORD>(rows->Int(4));
        server.strKindName = rows->Text(5);
        server.strServerName = rows->Text(6);
        server.qwHeartbeatMs = static_cast<std::uint64_t>(rows->Int(7));
        servers.push_back(std::move(server));
    }
    return servers;
}

// ---- rooms -----------------------------------------------------------------------------------------

std::optional<tagRoomInfo> CSqlStore::FindRoom(DWORD dwRoomNumber) const {
    auto lease = Lease();
    auto rows = CStatements(*lease, m_pDatabase->GetDialect()).Rows(Sql::FindRoom, CParams().Int(dwRoomNumber));
    if (!rows->Next()) return std::nullopt;
    return RoomFrom(*rows);
}

std::optional<tagRoomInfo> CSqlStore::FindRoomOfPlayer(DWORD dwUserID) const {
    auto lease = Lease();
    auto rows = CStatements(*lease, m_pDatabase->GetDialect()).Rows(Sql::FindRoomOfPlayer, CParams().Int(dwUserID));
    if (!rows->Next()) return std::nullopt;
    return RoomFrom(*rows);
}

std::vector<tagRoomInfo> CSqlStore::LiveRooms(std::optional<WORD> wServerID) const {
    auto lease = Lease();
    CStatements q(*lease, m_pDatabase->GetDialect());
    return AllRooms(wServerID ? q.Rows(Sql::LiveRoomsOf, CParams().Int(*wServerID)) : q.Rows(Sql::LiveRooms));
}

std::map<WORD, std::size_t> CSqlStore::LiveRoomCounts() const {
    std::map<WORD, std::size_t> counts;
    auto lease = Lease();
    auto rows = CStatements(*lease, m_pDatabase->GetDialect()).Rows(Sql::LiveRoomCounts);
    while (rows->Next()) counts[static_cast<WORD>(rows->Int(0))] = static_cast<std::size_t>(rows->Int(1));
    return counts;
}

void CSqlStore::ReportOnline(WORD wServerID, DWORD dwPlayers) {
    auto lease = Lease();
    CStatements(*lease, m_pDatabase->GetDialect()).Run(Sql::ReportOnline, CParams().Int(wServerID).Int(dwPlayers));
}

DWORD CSqlStore::OnlineOf(WORD wServerID) const {
    auto lease = Lease();
    CStatements q(*lease, m_pDatabase->GetDialect());
    auto reported = q.Rows(Sql::ReportedOnline, CParams().Int(wServerID));
    if (reported->Next()) return static_cast<DWORD>(reported->Int(0));
    reported.reset();
    return static_cast<DWORD>(q.Value(Sql::PlayersOf, CParams().Int(wServerID)));
}

// The rows one change of rooms read (a row it read is the change's to update; any other is new)
// and whether it was refused for want of cards.
class CSqlStore::CRoomChange final : public IRoomChange {
public:
    explicit CRoomChange(CStatements& q) : m_q(q) {}

    std::optional<tagRoomInfo> Room(DWORD dwRoomNumber) override {
        auto rows = m_q.Rows(Sql::LockRoom, CParams().Int(dwRoomNumber));
        const bool bFound = rows->Next();
        m_read[dwRoomNumber] = bFound;
        if (!bFound) return std::nullopt;
        return RoomFrom(*rows);
    }
    DWORD RoomOfPlayer(DWORD dwUserID) override {
        return static_cast<DWORD>(m_q.Value(Sql::RoomOfPlayer, CParams().Int(dwUserID)));
    }
    void Put(const tagRoomInfo& room) override {
        const auto read = m_read.find(room.dwRoomNumber);
        const bool bExists = read != m_read.end() && read->second;
        // A row this change did not find is made anew: when another change made it meanwhile,
        // the database refuses this one rather than let it replace the other's room.
        m_q.Run(bExists ? Sql::UpdateRoom : Sql::InsertRoom, RoomParams(room, FinishedSeqOf(m_q, room)));
        m_read[room.dwRoomNumber] = true;
        IndexPlayers(m_q, room, false);
    }
    void ForgetFinished(std::size_t nKept) override {
        const std::int64_t newest = m_q.Value(Sql::NewestFinishedSeq);
        if (newest > static_cast<std::int64_t>(nKept))
            m_q.Run(Sql::ForgetFinished, CParams().Int(newest - static_cast<std::int64_t>(nKept)));
    }
    bool Apply(const tagRoomEffects& effects) override {
        if (ApplyEffects(m_q, effects)) return true;
        m_bRefused = true;
        return false;
    }
    bool Refused() const { return m_bRefused; }

private:
    CStatements& m_q;
    std::map<DWORD, bool> m_read;
    bool m_bRefused = false;
};

IServerStore::RoomWrite CSqlStore::ChangeRooms(const std::function<bool(IRoomChange&)>& fn) {
    auto lease = Lease();
    CStatements q(*lease, m_pDatabase->GetDialect());
    CRoomChange change(q);
    bool bWritten = false;
    try {
        bWritten = sql::InTransaction(*lease, Transaction::Write, [&] { return fn(change) && !change.Refused(); });
    } catch (const CConflict&) {
        return RoomWrite::Conflict;
    }
    if (change.Refused()) return RoomWrite::NotPaid;
    return bWritten ? RoomWrite::Written : RoomWrite::Unchanged;
}

IServerStore::RoomWrite CSqlStore::PutRoom(DWORD dwRoomNumber, const std::optional<tagRoomInfo>& row,
                                           const tagRoomEffects& effects) {
    auto lease = Lease();
    CStatements q(*lease, m_pDatabase->GetDialect());
    bool bPaid = true, bLive = true;
    try {
        sql::InTransaction(*lease, Transaction::Write, [&] {
            if (!row) {
                // A room ended elsewhere meanwhile (an operator) has had its cards and result then.
                auto held = q.Rows(Sql::LockRoom, CParams().Int(dwRoomNumber));
                bLive = held->Next() && !RoomFrom(*held).bFinished;
                if (!bLive) return false;
            }
            if (!ApplyEffects(q, effects)) {
                bPaid = false;
                return false;
            }
            if (row) {
                tagRoomInfo room = *row;
                room.dwRoomNumber = dwRoomNumber;
                q.Run(Sql::UpsertRoom, RoomParams(room, FinishedSeqOf(q, room)));
                IndexPlayers(q, room, true);
            } else {
                q.Run(Sql::DropPlayersOfRoom, CParams().Int(dwRoomNumber));
                q.Run(Sql::DeleteRoom, CParams().Int(dwRoomNumber));
            }
            return true;
        });
    } catch (const CConflict&) {
        return RoomWrite::Conflict;
    }
    if (!bLive) return RoomWrite::Unchanged;
    return bPaid ? RoomWrite::Written : RoomWrite::NotPaid;
}

bool CSqlStore::SetRoomProgress(DWORD dwRoomNumber, const tagRoomProgress& progress) {
    auto lease = Lease();
    return CStatements(*lease, m_pDatabase->GetDialect())
               .Run(Sql::SetProgress,
                    CParams().Int(dwRoomNumber).Int(progress.dwPlayedCount).Bytes(EncodeProgress(progress))) == 1;
}

bool CSqlStore::SetRoomMembers(DWORD dwRoomNumber, const std::vector<DWORD>& members) {
    auto lease = Lease();
    CStatements q(*lease, m_pDatabase->GetDialect());
    try {
        return sql::InTransaction(*lease, Transaction::Write, [&] {
            if (q.Run(Sql::SetMembers, CParams().Int(dwRoomNumber).Bytes(EncodeMembers(members))) != 1) return false;
            tagRoomInfo room;
            room.dwRoomNumber = dwRoomNumber;
            room.Members = members;
            IndexPlayers(q, room, true);
            return true;
        });
    } catch (const CConflict&) {
        return false;  // another process wrote the room meanwhile: its next change writes the members
    }
}

// ---- moving the store ------------------------------------------------------------------------------

void CSqlStore::Export(IRecordSink& sink) const {
    auto lease = Lease();
    CStatements q(*lease, m_pDatabase->GetDialect());
    sql::InTransaction(*lease, Transaction::Snapshot, [&] {
        auto accounts = q.Rows(Sql::ExportAccounts);
        while (accounts->Next()) {
            tagCredential credential;
            const std::string salt = accounts->Bytes(11), hash = accounts->Bytes(12);
            std::memcpy(credential.salt.data(), salt.data(), std::min(salt.size(), credential.salt.size()));
            std::memcpy(credential.hash.data(), hash.data(), std::min(hash.size(), credential.hash.size()));
            sink.Account(AccountFrom(*accounts), credential);
        }
        accounts.reset();
        auto history = q.Rows(Sql::ExportHistory);
        ForEachEntry(*history, [&](const tagHistoryEntry& entry) { sink.History(entry); });
        history.reset();
        for (const tagRoomInfo& room : AllRooms(q.Rows(Sql::LiveRooms))) sink.Room(room);
        for (const tagAuditEntry& entry : AuditFrom(q.Rows(Sql::ExportAudit))) sink.Audit(entry);
        return true;
    });
}

// Writes what an import is handed, inside the import's transaction.
class CSqlStore::CImportSink final : public IRecordSink {
public:
    explicit CImportSink(CStatements& q) : m_q(q) {}

    void Account(const tagAccountInfo& info, const tagCredential& credential) override {
        const std::u16string wechat = FitUnits(info.strWeChatID, STORE_WECHAT_UNITS);
        CParams insert;
        insert.Int(info.dwUserID)
            .Int(info.dwGameID)
            .Text(FitUnits(info.strAccounts, STORE_NAME_UNITS))
            .Text(FitUnits(info.strNickName, STORE_NAME_UNITS));
        if (wechat.empty())
            insert.Null();
        else
            insert.Text(wechat);
        insert.Bytes(info.strHeadImageUrl.size() <= STORE_HEAD_URL_BYTES ? info.strHeadImageUrl : std::string())
            .Int(info.cbGender)
            .Int(info.wFaceID)
            .Int(info.lScore)
            .Int(info.dwRoomCards)
            .Int(info.bBarred ? 1 : 0)
            .Bytes({reinterpret_cast<const char*>(credential.salt.data()), credential.salt.size()})
            .Bytes({reinterpret_cast<const char*>(credential.hash.data()), credential.hash.size()});
        m_q.Run(Sql::InsertAccount, insert);
    }
    void History(const tagHistoryEntry& entry) override { WriteHistory(m_q, entry); }
    void Room(const tagRoomInfo& room) override {
        if (room.bFinished) return;
        m_q.Run(Sql::InsertRoom, RoomParams(room, 0));
        IndexPlayers(m_q, room, false);
    }
    void Audit(const tagAuditEntry& entry) override { WriteAudit(m_q, entry); }

private:
    CStatements& m_q;
};

void CSqlStore::Import(const std::function<void(IRecordSink&)>& fill) {
    auto lease = Lease();
    CStatements q(*lease, m_pDatabase->GetDialect());
    try {
        sql::InTransaction(*lease, Transaction::Write, [&] {
            if (q.Has(Sql::LockForImport)) q.Run(Sql::LockForImport);
            auto held = q.Rows(Sql::HeldRecords);
            held->Next();
            const std::int64_t accounts = held->Int(0), history = held->Int(1), rooms = held->Int(2),
                               audit = held->Int(3);
            held.reset();
            if (accounts + history + rooms + audit != 0)
                throw CStoreError("store: " + m_pDatabase->Name() + " is not empty (" + std::to_string(accounts) +
                                  " accounts, " + std::to_string(history) + " history entries, " +
                                  std::to_string(rooms) + " live rooms, " + std::to_string(audit) +
                                  " audit entries): it takes no import");
            CImportSink sink(q);
            fill(sink);
            return true;
        });
    } catch (const CConflict&) {
        throw CStoreError("store: " + m_pDatabase->Name() +
                          ": the records to import contradict each other (an account or a player twice)");
    }
}

}  // namespace backend
