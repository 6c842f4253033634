#include "PostgresServer.h"

#include <fcntl.h>
#include <glob.h>
#include <grp.h>
#include <libpq-fe.h>
#include <pwd.h>
#include <signal.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace testing_pg {

namespace {

constexpr int kPort = 5432;  // the socket's name only: the server listens on no network address
constexpr auto kStartTimeout = std::chrono::seconds(30);

// The folder of initdb and postgres.
std::string BinFolder() {
    if (FILE* pipe = ::popen("pg_config --bindir 2>/dev/null", "r")) {
        char szLine[512] = {};
        const bool bRead = std::fgets(szLine, sizeof(szLine), pipe) != nullptr;
        ::pclose(pipe);
        std::string folder = bRead ? szLine : "";
        while (!folder.empty() && (folder.back() == '\n' || folder.back() == ' ')) folder.pop_back();
        if (!folder.empty() && ::access((folder + "/postgres").c_str(), X_OK) == 0) return folder;
    }
    glob_t found{};
    std::string newest;
    if (::glob("/usr/lib/postgresql/*/bin/postgres", 0, nullptr, &found) == 0) {
        std::vector<std::string> paths(found.gl_pathv, found.gl_pathv + found.gl_pathc);
        std::sort(paths.begin(), paths.end(), [](const std::string& a, const std::string& b) {
            return std::stoi(a.substr(19)) < std::stoi(b.substr(19));  // after "/usr/lib/postgresql/"
        });
        newest = std::filesystem::path(paths.back()).parent_path().string();
    }
    ::globfree(&found);
    return newest;
}

// Runs a program as the user (uid, gid), its output to a log file, in the network namespace of the
// descriptor when one is given; its pid, or -1.
pid_t Spawn(const std::vector<std::string>& args, uid_t uid, gid_t gid, const std::string& strLog, int netns = -1) {
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const int log = ::open(strLog.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (log >= 0 && ::geteuid() == 0) (void)::fchown(log, uid, gid);
    const bool bRoot = ::geteuid() == 0;
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only what is safe between fork and exec.
        if (log >= 0) {
            ::dup2(log, STDOUT_FILENO);
            ::dup2(log, STDERR_FILENO);
        }
        const int null = ::open("/dev/null", O_RDONLY);
        if (null >= 0) ::dup2(null, STDIN_FILENO);
        ::setsid();
        if (netns >= 0 && ::setns(netns, CLONE_NEWNET) != 0) ::_exit(125);
        if (bRoot && (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)) ::_exit(126);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    if (log >= 0) ::close(log);
    return pid;
}

std::string TailOf(const std::string& strFile) {
    std::ifstream in(strFile);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return text.size() > 600 ? text.substr(text.size() - 600) : text;
}

std::string g_error;
std::once_flag g_started;
std::unique_ptr<CPostgresServer> g_server;

}  // namespace

CPostgresServer* CPostgresServer::Shared() {
    std::call_once(g_started, [] {
        std::unique_ptr<CPostgresServer> server(new CPostgresServer());
        if (server->Start(g_error))
            g_server = std::move(server);
        else
            server->Stop();
    });
    return g_server.get();
}

const std::string& CPostgresServer::Error() {
    return g_error;
}

std::unique_ptr<CPostgresServer> CPostgresServer::StartListening(const tagPostgresListen& listen,
                                                                 std::string& strError) {
    std::unique_ptr<CPostgresServer> server(new CPostgresServer());
    if (!server->Start(strError, &listen)) {
        server->Stop();
        return nullptr;
    }
    return server;
}

bool CPostgresServer::Start(std::string& strError, const tagPostgresListen* pListen) {
    const std::string bin = BinFolder();
    if (bin.empty()) {
        strError = "neither pg_config nor /usr/lib/postgresql/*/bin names the server's programs "
                   "(scripts/setup installs the postgresql package)";
        return false;
    }
    uid_t uid = ::geteuid();
    gid_t gid = ::getegid();
    if (uid == 0) {
        // PostgreSQL refuses to run as root.
        const passwd* pUser = ::getpwnam("nobody");
        if (pUser == nullptr) {
            strError = "running as root, and there is no user \"nobody\" to run the server as";
            return false;
        }
        uid = pUser->pw_uid;
        gid = pUser->pw_gid;
    }
    std::string folder = (pListen != nullptr && !pListen->strParent.empty() ? pListen->strParent : "/tmp") +
                         "/tarnwick-pg-XXXXXX";
    if (::mkdtemp(folder.data()) == nullptr) {
        strError = "no temporary folder";
        return false;
    }
    m_strFolder = folder;
    if (::chown(m_strFolder.c_str(), uid, gid) != 0 && ::geteuid() == 0) {
        strError = "the folder cannot be given to the server's user";
        return false;
    }
    std::mt19937_64 random(std::random_device{}());
    m_strPassword = "pw" + std::to_string(random());
    const std::string passwordFile = m_strFolder + "/password";
    std::ofstream(passwordFile) << m_strPassword << "\n";
    if (::geteuid() == 0) (void)::chown(passwordFile.c_str(), uid, gid);
    const std::string data = m_strFolder + "/data", log = m_strFolder + "/log";

    const pid_t initdb = Spawn({bin + "/initdb", "-D", data, "-U", "tarnwick", "--pwfile=" + passwordFile,
                                "--auth=scram-sha-256", "-E", "UTF8", "--locale=C", "--no-sync"},
                               uid, gid, log);
    int status = 0;
    if (initdb < 0 || ::waitpid(initdb, &status, 0) != initdb || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        strError = "initdb failed: " + TailOf(log);
        return false;
    }
    int netns = -1;
    if (pListen != nullptr) {
        // Password log-ons from the test network only; the socket stays the owner's way in.
        std::ofstream(data + "/pg_hba.conf", std::ios::app) << "host all all " << pListen->strSubnet << " scram-sha-256\n";
        netns = ::open(("/var/run/netns/" + pListen->strNetns).c_str(), O_RDONLY | O_CLOEXEC);
        if (netns < 0) {
            strError = "no network namespace " + pListen->strNetns;
            return false;
        }
        m_strAddress = pListen->strAddress;
    }
    m_nPid = Spawn({bin + "/postgres", "-D", data, "-k", m_strFolder, "-p", std::to_string(kPort), "-c",
                    "listen_addresses=" + m_strAddress, "-c", "fsync=off", "-c", "synchronous_commit=off", "-c",
                    "full_page_writes=off", "-c", "shared_buffers=16MB", "-c", "max_connections=200"},
                   uid, gid, log, netns);
    if (netns >= 0) ::close(netns);
    if (m_nPid < 0) {
        strError = "postgres cannot be started";
        return false;
    }
    const std::string conninfo = "host=" + m_strFolder + " port=" + std::to_string(kPort) +
                                 " dbname=postgres user=tarnwick connect_timeout=2";
    const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
    while (PQping(conninfo.c_str()) != PQPING_OK) {
        if (::waitpid(m_nPid, &status, WNOHANG) == m_nPid) {
            m_nPid = -1;
            strError = "postgres stopped at once: " + TailOf(log);
            return false;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            strError = "postgres did not answer within 30 s: " + TailOf(log);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

void CPostgresServer::Stop() {
    if (m_nPid > 0) {
        ::kill(m_nPid, SIGINT);  // a fast shutdown
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        int status = 0;
        while (::waitpid(m_nPid, &status, WNOHANG) != m_nPid) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(-m_nPid, SIGKILL);
                ::waitpid(m_nPid, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        m_nPid = -1;
    }
    if (!m_strFolder.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(m_strFolder, ignored);
        m_strFolder.clear();
    }
}

CPostgresServer::~CPostgresServer() {
    Stop();
}

std::string CPostgresServer::UrlOf(const std::string& strDatabase) const {
    return "postgresql://tarnwick:" + m_strPassword + "@/" + strDatabase + "?host=" + m_strFolder +
           "&port=" + std::to_string(kPort);
}

std::string CPostgresServer::NetworkUrlOf(const std::string& strDatabase) const {
    return "postgresql://tarnwick:" + m_strPassword + "@" + m_strAddress + ":" + std::to_string(kPort) + "/" +
           strDatabase;
}

std::string CPostgresServer::NewDatabase() {
    const std::string name = "t" + std::to_string(::getpid()) + "_" + std::to_string(++m_nDatabases);
    std::string error;
    if (!Execute(UrlOf("postgres"), "CREATE DATABASE " + name, &error)) {
        std::fprintf(stderr, "a database cannot be made: %s\n", error.c_str());
        return {};
    }
    return UrlOf(name);
}

bool CPostgresServer::Execute(const std::string& strUrl, const std::string& strSql, std::string* pError) const {
    PGconn* pConnection = PQconnectdb(strUrl.c_str());
    bool bDone = PQstatus(pConnection) == CONNECTION_OK;
    std::string error = bDone ? "" : PQerrorMessage(pConnection);
    if (bDone) {
        PQsetNoticeProcessor(pConnection, [](void*, const char*) {}, nullptr);
        PGresult* pResult = PQexec(pConnection, strSql.c_str());
        const ExecStatusType status = PQresultStatus(pResult);
        bDone = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
        if (!bDone) error = PQresultErrorMessage(pResult);
        PQclear(pResult);
    }
    PQfinish(pConnection);
    if (pError != nullptr) *pError = error;
    return bDone;
}

}  // namespace testing_pg
