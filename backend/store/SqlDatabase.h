// What the store's one logic (CSqlStore) needs of a SQL database, so that the same queries, the
// same transactions and so the same answers serve SQLite in a file and a PostgreSQL server:
// sessions (one connection each, for one thread at a time), statements named by a number and
// prepared once per connection, values bound as $1, $2, ..., rows read one at a time, and the
// transactions the logic asks for. Texts cross as UTF-16, 8-bit texts and blobs as bytes.
// Each database's own file is SqliteDatabase.cpp or PostgresDatabase.cpp; nothing here knows
// the schema.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace backend::sql {

enum class Dialect { Sqlite, Postgres };

// Values for $1, $2, ... in order.
class CParams {
public:
    enum class Kind { Int, Text, Bytes, Null };
    struct tagValue {
        Kind kind = Kind::Null;
        std::int64_t lInt = 0;
        std::u16string strText;
        std::string strBytes;
    };

    CParams& Int(std::int64_t value) {
        m_values.push_back({Kind::Int, value, {}, {}});
        return *this;
    }
    CParams& Text(std::u16string_view text) {
        m_values.push_back({Kind::Text, 0, std::u16string(text), {}});
        return *this;
    }
    CParams& Bytes(std::string_view bytes) {
        m_values.push_back({Kind::Bytes, 0, {}, std::string(bytes)});
        return *this;
    }
    CParams& Null() {
        m_values.push_back({});
        return *this;
    }
    const std::vector<tagValue>& Values() const { return m_values; }

private:
    std::vector<tagValue> m_values;
};

// The rows a query answered; Next moves to the first, then to each further one.
class IRows {
public:
    virtual ~IRows() = default;
    virtual bool Next() = 0;
    virtual bool IsNull(int nColumn) const = 0;
    virtual std::int64_t Int(int nColumn) const = 0;
    virtual std::u16string Text(int nColumn) const = 0;
    virtual std::string Bytes(int nColumn) const = 0;
};

// A uniqueness or check constraint refused a change, or the database gave up a transaction that
// met another (a deadlock): the transaction is lost, and running it again may well pass.
struct CConflict {};

// A statement of the store: its number (the same in every session) and its text for this database.
struct tagStatement {
    int nID;
    std::string_view sql;
};

enum class Transaction {
    Write,      // reads and writes; no other writer interleaves with the rows it touched
    Snapshot,   // reads only, all of them at one moment
    Exclusive,  // the schema's: no other session does anything meanwhile
};

// One connection. Every failure but a CConflict throws CStoreError.
class ISession {
public:
    virtual ~ISession() = default;
    virtual std::unique_ptr<IRows> Query(const tagStatement& statement, const CParams& params) = 0;
    // Runs a statement that answers no rows: how many rows it changed.
    virtual std::int64_t Run(const tagStatement& statement, const CParams& params) = 0;
    // Runs a script of statements without values (the schema's).
    virtual void Script(std::string_view sql) = 0;
    virtual void Begin(Transaction kind) = 0;
    virtual void Commit() = 0;
    virtual void Rollback() = 0;
};

// The connections of one store.
class IDatabase {
public:
    virtual ~IDatabase() = default;
    virtual Dialect GetDialect() const = 0;
    // The database as a log line and an error may name it (never with a password).
    virtual const std::string& Name() const = 0;

    // A session for the caller alone until the lease goes.
    struct tagGiveBack {
        IDatabase* pDatabase = nullptr;
        void operator()(ISession* pSession) const { pDatabase->GiveBack(pSession); }
    };
    using CLease = std::unique_ptr<ISession, tagGiveBack>;
    virtual CLease Lease() = 0;

protected:
    virtual void GiveBack(ISession* pSession) = 0;
};

// The schema a database is opened with: its version, and how to bring the tables of an earlier
// version (0 for none) up to it inside the database's exclusive transaction, where the database
// itself keeps the version number.
struct tagSchema {
    int nVersion = 0;
    std::function<void(ISession&, int nFromVersion)> upgrade;
};

// Runs fn inside a transaction of the kind: committed when fn answers true, rolled back when it
// answers false or throws.
template <typename Fn>
bool InTransaction(ISession& session, Transaction kind, Fn&& fn) {
    session.Begin(kind);
    bool bDone = false;
    try {
        bDone = fn();
    } catch (...) {
        try {
            session.Rollback();
        } catch (...) {
            // the connection is gone; the database ends the transaction itself
        }
        throw;
    }
    if (bDone)
        session.Commit();
    else
        session.Rollback();
    return bDone;
}

}  // namespace backend::sql
