// A private PostgreSQL server for the tests of one program: made with initdb in a temporary
// folder the first time a test asks for a database, run as an unprivileged user (PostgreSQL
// refuses root: as root the server runs as "nobody"), listening on a socket in that folder only
// and taking a password, stopped and removed when the program ends. Each NewDatabase is an empty
// database of its own on it. The server's programs are found through pg_config, else the newest
// /usr/lib/postgresql/*/bin.
//
// A server can also be had that listens on a network address inside a network namespace (a test
// host of tests/deploy), taking password log-ons from one subnet; its socket in the folder stays
// open to the test's own process, wherever that runs.
//
// When no server can be started the PostgreSQL cases fail with the reason; with
// TARNWICK_NO_POSTGRES=1 they are skipped instead (REQUIRE_POSTGRES in StoreKinds.h). The
// benchmarks start theirs the same way.
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace testing_pg {

// Where a server of its own listens besides its socket: inside the network namespace of that name
// (under /var/run/netns), at the address, with password log-ons from the subnet ("10.77.0.0/24");
// its folder inside strParent when one is given (a folder the server's user may pass through).
struct tagPostgresListen {
    std::string strNetns;
    std::string strAddress;
    std::string strSubnet;
    std::string strParent;
};

class CPostgresServer {
public:
    // The server of this program, started on first use; none (and Error says why) when it cannot
    // start.
    static CPostgresServer* Shared();
    static const std::string& Error();
    // A server of the caller's own, listening as the argument says; none (and why in strError)
    // when it cannot start. Stopped and removed when the object goes.
    static std::unique_ptr<CPostgresServer> StartListening(const tagPostgresListen& listen, std::string& strError);

    // The URL of a new empty database, with the password in it; empty (and why on stderr) when
    // none can be made.
    std::string NewDatabase();
    // The URL of a database (the password in it).
    std::string UrlOf(const std::string& strDatabase) const;
    // The URL of a database over the network address a listening server has (the password in it).
    std::string NetworkUrlOf(const std::string& strDatabase) const;
    const std::string& Password() const { return m_strPassword; }
    // Runs SQL in a database as the server's owner; false (with the message) when it fails.
    bool Execute(const std::string& strUrl, const std::string& strSql, std::string* pError = nullptr) const;

    ~CPostgresServer();
    CPostgresServer(const CPostgresServer&) = delete;
    CPostgresServer& operator=(const CPostgresServer&) = delete;

private:
    CPostgresServer() = default;
    bool Start(std::string& strError, const tagPostgresListen* pListen = nullptr);
    void Stop();

    std::string m_strFolder;
    std::string m_strPassword;
    std::string m_strAddress;  // the network address it listens at, if any
    int m_nPid = -1;
    int m_nDatabases = 0;
};

}  // namespace testing_pg
