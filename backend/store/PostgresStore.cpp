#include "backend/store/PostgresStore.h"

#include <libpq-fe.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "backend/store/Utf8Text.h"

namespace backend {

namespace {

using sql::CParams;
using sql::IRows;
using sql::ISession;
using sql::Transaction;

// The type of a bytea column, whose text form is escaped.
constexpr Oid kByteaOid = 17;
// "TWNK": the advisory lock under which a process makes or upgrades the schema.
constexpr long long kSchemaLock = 0x54574E4B;
// How long a connection attempt waits, and how long a statement waits for another process's
// transaction before it fails.
constexpr const char* kConnectTimeoutSeconds = "5";
// A database on another host can be cut off without a word (a partition drops every packet): what
// was sent and is not acknowledged fails after 5 s, and a connection waiting for an answer is
// probed after 5 s quiet, once a second, and given up after 3 probes, rather than waiting the 15
// minutes TCP takes to give up on its own, holding the tables and the heartbeat all that time.
constexpr const char* kTcpUserTimeoutMs = "5000";
constexpr const char* kKeepalivesIdleSeconds = "5";
constexpr const char* kKeepalivesIntervalSeconds = "1";
constexpr const char* kKeepalivesCount = "3";
constexpr const char* kLockTimeout = "SET lock_timeout = '5s'";

// libpq's message without its closing line break.
std::string MessageOf(const char* pszMessage) {
    std::string message = pszMessage != nullptr ? pszMessage : "";
    while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
    return message;
}

// The password of a URL as it stands in it (in the user part or as a parameter), so that no
// message of libpq's that quotes a part of the URL shows it.
std::vector<std::string> PasswordsOf(std::string_view url) {
    std::vector<std::string> passwords;
    const std::string redacted = CPostgresStore::Redacted(url);
    const std::size_t scheme = url.find("://");
    if (scheme == std::string_view::npos) return passwords;
    const std::size_t authorityEnd = std::min(url.find_first_of("/?", scheme + 3), url.size());
    const std::size_t at = url.substr(0, authorityEnd).rfind('@');
    const std::size_t colon = url.find(':', scheme + 3);
    if (at != std::string_view::npos && at > scheme && colon < at) passwords.emplace_back(url.substr(colon + 1, at - colon - 1));
    for (std::size_t start = url.find('?'); start != std::string_view::npos && start < url.size();) {
        const std::size_t end = std::min(url.find('&', start + 1), url.size());
        const std::string_view parameter = url.substr(start + 1, end - start - 1);
        if (parameter.starts_with("password=")) passwords.emplace_back(parameter.substr(9));
        start = end;
    }
    std::erase_if(passwords, [](const std::string& password) { return password.empty(); });
    return passwords;
}

std::string Scrubbed(std::string message, const std::vector<std::string>& passwords) {
    for (const std::string& password : passwords)
        for (std::size_t at = message.find(password); at != std::string::npos; at = message.find(password, at))
            message.replace(at, password.size(), "***");
    return message;
}

struct tagResultFree {
    void operator()(PGresult* pResult) const { PQclear(pResult); }
};
using CResult = std::unique_ptr<PGresult, tagResultFree>;

class CPostgresRows final : public IRows {
public:
    explicit CPostgresRows(CResult result) : m_result(std::move(result)), m_nRows(PQntuples(m_result.get())) {}

    bool Next() override { return ++m_nRow < m_nRows; }
    bool IsNull(int nColumn) const override { return PQgetisnull(m_result.get(), m_nRow, nColumn) != 0; }
    std::int64_t Int(int nColumn) const override {
        if (IsNull(nColumn)) return 0;
        return std::strtoll(PQgetvalue(m_result.get(), m_nRow, nColumn), nullptr, 10);
    }
    std::u16string Text(int nColumn) const override {
        return Utf16Of({PQgetvalue(m_result.get(), m_nRow, nColumn),
                        static_cast<std::size_t>(PQgetlength(m_result.get(), m_nRow, nColumn))});
    }
    std::string Bytes(int nColumn) const override {
        const char* pszValue = PQgetvalue(m_result.get(), m_nRow, nColumn);
        if (PQftype(m_result.get(), nColumn) != kByteaOid)
            return {pszValue, static_cast<std::size_t>(PQgetlength(m_result.get(), m_nRow, nColumn))};
        std::size_t nLength = 0;
        unsigned char* pBytes = PQunescapeBytea(reinterpret_cast<const unsigned char*>(pszValue), &nLength);
        if (pBytes == nullptr) throw CStoreError("store: a value cannot be read: out of memory");
        std::string bytes(reinterpret_cast<const char*>(pBytes), nLength);
        PQfreemem(pBytes);
        return bytes;
    }

private:
    CResult m_result;
    int m_nRows;
    int m_nRow = -1;
};

// One connection, its statements prepared the first time each is run on it.
class CPostgresSession final : public ISession {
public:
    explicit CPostgresSession(PGconn* pConnection) : m_pConnection(pConnection) {}
    ~CPostgresSession() override { PQfinish(m_pConnection); }
    CPostgresSession(const CPostgresSession&) = delete;
    CPostgresSession& operator=(const CPostgresSession&) = delete;

    std::unique_ptr<IRows> Query(const sql::tagStatement& statement, const CParams& params) override {
        return std::make_unique<CPostgresRows>(Execute(statement, params));
    }
    std::int64_t Run(const sql::tagStatement& statement, const CParams& params) override {
        const CResult result = Execute(statement, params);
        return std::strtoll(PQcmdTuples(result.get()), nullptr, 10);
    }
    void Script(std::string_view sql) override { Checked(PQexec(m_pConnection, std::string(sql).c_str())); }
    void Begin(Transaction kind) override {
        switch (kind) {
            case Transaction::Write:
                Script("BEGIN");
                break;
            case Transaction::Snapshot:
                Script("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
                break;
            case Transaction::Exclusive:
                Script("BEGIN; SELECT pg_advisory_xact_lock(" + std::to_string(kSchemaLock) + ")");
                break;
        }
    }
    void Commit() override { Script("COMMIT"); }
    void Rollback() override { Script("ROLLBACK"); }

    // Whether the connection can serve the next caller: up, and in no transaction.
    bool Reusable() {
        if (PQstatus(m_pConnection) != CONNECTION_OK) return false;
        if (PQtransactionStatus(m_pConnection) == PQTRANS_IDLE) return true;
        PQclear(PQexec(m_pConnection, "ROLLBACK"));
        return PQtransactionStatus(m_pConnection) == PQTRANS_IDLE;
    }
    // A query the store's statements do not hold (the schema's marks).
    CResult Plain(const std::string& sql) { return Checked(PQexec(m_pConnection, sql.c_str())); }

private:
    CResult Execute(const sql::tagStatement& statement, const CParams& params) {
        if (statement.nID < 0) throw CStoreError("store: a statement without a number");
        const std::string name = "s" + std::to_string(statement.nID);
        if (m_prepared.size() <= static_cast<std::size_t>(statement.nID))
            m_prepared.resize(static_cast<std::size_t>(statement.nID) + 1, false);
        if (!m_prepared[static_cast<std::size_t>(statement.nID)]) {
            Checked(PQprepare(m_pConnection, name.c_str(), std::string(statement.sql).c_str(), 0, nullptr));
            m_prepared[static_cast<std::size_t>(statement.nID)] = true;
        }
        const auto& values = params.Values();
        std::vector<std::string> texts(values.size());
        std::vector<const char*> pointers(values.size(), nullptr);
        std::vector<int> lengths(values.size(), 0), formats(values.size(), 0);
        for (std::size_t i = 0; i < values.size(); ++i) {
            const CParams::tagValue& value = values[i];
            switch (value.kind) {
                case CParams::Kind::Int:
                    texts[i] = std::to_string(value.lInt);
                    break;
                case CParams::Kind::Text:
                    texts[i] = Utf8Of(value.strText);
                    break;
                case CParams::Kind::Bytes:
                    texts[i] = value.strBytes;
                    formats[i] = 1;  // binary: the bytes as they are
                    break;
                case CParams::Kind::Null:
                    continue;
            }
            pointers[i] = texts[i].data();
            lengths[i] = static_cast<int>(texts[i].size());
        }
        return Checked(PQexecPrepared(m_pConnection, name.c_str(), static_cast<int>(values.size()), pointers.data(),
                                      lengths.data(), formats.data(), 0));
    }

    // The result when it is one; a refusal of a constraint, or a transaction the server gave up
    // for another, is a CConflict; anything else a CStoreError.
    CResult Checked(PGresult* pResult) {
        CResult result(pResult);
        const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
        if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return result;
        const char* pszState = result ? PQresultErrorField(result.get(), PG_DIAG_SQLSTATE) : nullptr;
        const std::string state = pszState != nullptr ? pszState : "";
        if (state.starts_with("23") || state == "40001" || state == "40P01") throw sql::CConflict{};
        throw CStoreError("store: query failed: " +
                          MessageOf(result ? PQresultErrorMessage(result.get()) : PQerrorMessage(m_pConnection)));
    }

    PGconn* m_pConnection;
    std::vector<bool> m_prepared;
};

// Connections opened as callers need them, at most nConnections at once.
class CPostgresDatabase final : public sql::IDatabase {
public:
    CPostgresDatabase(std::string url, std::size_t nConnections)
        : m_url(std::move(url)),
          m_name(CPostgresStore::Redacted(m_url)),
          m_passwords(PasswordsOf(m_url)),
          m_nMax(std::max<std::size_t>(nConnections, 1)) {}
    ~CPostgresDatabase() override {
        for (CPostgresSession* pSession : m_idle) delete pSession;
    }

    sql::Dialect GetDialect() const override { return sql::Dialect::Postgres; }
    const std::string& Name() const override { return m_name; }

    CLease Lease() override {
        std::unique_lock lock(m_mutex);
        m_free.wait(lock, [&] { return !m_idle.empty() || m_nOpen < m_nMax; });
        if (!m_idle.empty()) {
            CPostgresSession* pSession = m_idle.back();
            m_idle.pop_back();
            return CLease(pSession, tagGiveBack{this});
        }
        ++m_nOpen;
        lock.unlock();
        try {
            return CLease(Connect().release(), tagGiveBack{this});
        } catch (...) {
            lock.lock();
            --m_nOpen;
            m_free.notify_one();
            throw;
        }
    }

    // A new connection, its encoding and lock wait set.
    std::unique_ptr<CPostgresSession> Connect() {
        // The URL comes last, so that what it says overrides the defaults before it.
        const char* keywords[] = {"connect_timeout", "tcp_user_timeout", "keepalives", "keepalives_idle",
                                  "keepalives_interval", "keepalives_count", "application_name", "dbname", nullptr};
        const char* values[] = {kConnectTimeoutSeconds, kTcpUserTimeoutMs, "1", kKeepalivesIdleSeconds,
                                kKeepalivesIntervalSeconds, kKeepalivesCount, "tarnwick", m_url.c_str(), nullptr};
        PGconn* pConnection = PQconnectdbParams(keywords, values, 1);
        if (pConnection == nullptr) throw CStoreError("store: the database " + m_name + " cannot be used: out of memory");
        auto session = std::make_unique<CPostgresSession>(pConnection);
        if (PQstatus(pConnection) != CONNECTION_OK)
            throw CStoreError("store: the database " + m_name + " cannot be used: " +
                              Scrubbed(MessageOf(PQerrorMessage(pConnection)), m_passwords));
        PQsetNoticeProcessor(pConnection, [](void*, const char*) {}, nullptr);
        if (PQsetClientEncoding(pConnection, "UTF8") != 0)
            throw CStoreError("store: the database " + m_name + " cannot be used: it does not speak UTF-8");
        session->Script(kLockTimeout);
        return session;
    }

protected:
    void GiveBack(ISession* pGiven) override {
        auto* pSession = static_cast<CPostgresSession*>(pGiven);
        const bool bReusable = pSession->Reusable();
        std::lock_guard lock(m_mutex);
        if (bReusable) {
            m_idle.push_back(pSession);
        } else {
            delete pSession;
            --m_nOpen;
        }
        m_free.notify_one();
    }

private:
    std::string m_url;
    std::string m_name;
    std::vector<std::string> m_passwords;
    std::size_t m_nMax;
    std::mutex m_mutex;
    std::condition_variable m_free;
    std::vector<CPostgresSession*> m_idle;
    std::size_t m_nOpen = 0;
};

// Makes the schema in an empty database or upgrades one of an earlier version, under the schema's
// advisory lock: whoever comes second finds it done.
void PrepareSchema(CPostgresSession& session, const sql::tagSchema& schema) {
    sql::InTransaction(session, Transaction::Exclusive, [&] {
        CResult marks = session.Plain("SELECT to_regclass('tarnwick_schema') IS NOT NULL");
        if (std::string_view(PQgetvalue(marks.get(), 0, 0)) != "t") {
            CResult tables =
                session.Plain("SELECT count(*) FROM pg_catalog.pg_tables WHERE schemaname = current_schema()");
            if (std::strtoll(PQgetvalue(tables.get(), 0, 0), nullptr, 10) != 0)
                throw CStoreError("it holds tables of another program");
            schema.upgrade(session, 0);
            session.Script("CREATE TABLE tarnwick_schema (version INTEGER NOT NULL); INSERT INTO tarnwick_schema VALUES (" +
                           std::to_string(schema.nVersion) + ")");
            return true;
        }
        CResult version = session.Plain("SELECT version FROM tarnwick_schema");
        const long long nVersion = PQntuples(version.get()) == 1 ? std::strtoll(PQgetvalue(version.get(), 0, 0), nullptr, 10) : 0;
        if (nVersion > schema.nVersion || nVersion < 1)
            throw CStoreError("its schema version " + std::to_string(nVersion) + " is not " +
                              std::to_string(schema.nVersion));
        if (nVersion < schema.nVersion) {
            schema.upgrade(session, static_cast<int>(nVersion));
            session.Script("UPDATE tarnwick_schema SET version = " + std::to_string(schema.nVersion));
        }
        return true;
    });
}

}  // namespace

bool CPostgresStore::IsUrl(std::string_view text) {
    return text.starts_with("postgresql://") || text.starts_with("postgres://");
}

std::string CPostgresStore::Redacted(std::string_view url) {
    std::string text(url);
    const std::size_t scheme = text.find("://");
    if (scheme == std::string::npos) return text;
    const std::size_t authority = scheme + 3;
    const std::size_t authorityEnd = std::min(text.find_first_of("/?", authority), text.size());
    const std::size_t at = text.rfind('@', authorityEnd == 0 ? 0 : authorityEnd - 1);
    if (at != std::string::npos && at >= authority) {
        const std::size_t colon = text.find(':', authority);
        if (colon != std::string::npos && colon < at) text.erase(colon, at - colon);
    }
    // A password given as a parameter of the query part.
    const std::size_t query = text.find('?');
    if (query == std::string::npos) return text;
    std::string kept;
    std::size_t start = query + 1;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('&', start), text.size());
        const std::string_view parameter(text.data() + start, end - start);
        if (!parameter.starts_with("password=") && !parameter.empty())
            kept += (kept.empty() ? "" : "&") + std::string(parameter);
        start = end + 1;
    }
    return text.substr(0, query) + (kept.empty() ? "" : "?" + kept);
}

std::unique_ptr<IServerStore> CPostgresStore::Open(const std::string& url, tagStoreOptions options,
                                                   std::size_t nConnections) {
    auto database = std::make_unique<CPostgresDatabase>(url, nConnections);
    const std::string name = database->Name();
    try {
        std::unique_ptr<CPostgresSession> session = database->Connect();
        PrepareSchema(*session, CSqlStore::Schema(sql::Dialect::Postgres));
    } catch (const sql::CConflict&) {
        throw CStoreError("store: the database " + name + " cannot be used: its rooms contradict each other");
    } catch (const CStoreError& e) {
        if (std::string_view(e.what()).starts_with("store: the database ")) throw;
        throw CStoreError("store: the database " + name + " cannot be used: " + e.what());
    }
    return std::make_unique<CSqlStore>(std::move(database), options);
}

}  // namespace backend
