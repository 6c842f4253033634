// tarnwick-store: moves the contents of a server store (every account with its credential, room
// cards and bar, every history entry, every live room, the operators' audit) into another, so that an operator can move
// from the SQLite file of a data folder to a PostgreSQL database and back. An export writes a new
// store file (a SQLite store, as a data folder's tarnwick.db); an import reads one into the
// server's store, which must be empty. Either runs in one transaction on each side: a move that
// fails leaves the target as it was.
#include <cstdio>
#include <filesystem>
#include <string>

#include "backend/store/OpenStore.h"
#include "backend/store/PostgresStore.h"
#include "backend/store/SqliteStore.h"
#include "kernel/CommandLine.h"

namespace {

void PrintUsage(std::FILE* pOut, const char* pszProgram) {
    std::fprintf(pOut,
                 "usage: %s --export FILE (--data DIR | --store URL)\n"
                 "       %s --import FILE (--data DIR | --store URL)\n"
                 "  --export FILE  copies every account (with its credential, room cards and bar), history\n"
                 "                 entry, live room and audit entry of the servers' store into FILE, a\n"
                 "                 new store file (SQLite, like a data folder's tarnwick.db)\n"
                 "  --import FILE  copies what a store file holds (a data folder's tarnwick.db, or an\n"
                 "                 export) into the servers' store, which must be empty\n"
                 "  --data DIR     the servers' store is DIR/tarnwick.db (as tarnwick-server --data)\n"
                 "  --store URL    the servers' store is this PostgreSQL database (as tarnwick-server\n"
                 "                 --store): postgresql://USER:PASSWORD@HOST:PORT/DATABASE\n"
                 "Stop the servers first: what they write meanwhile is not moved.\n",
                 pszProgram, pszProgram);
}

// Counts what passes on its way to the target.
class CCounting final : public backend::IServerStore::IRecordSink {
public:
    explicit CCounting(IRecordSink& target) : m_target(target) {}
    void Account(const backend::tagAccountInfo& account, const backend::tagCredential& credential) override {
        m_target.Account(account, credential);
        ++nAccounts;
    }
    void History(const backend::tagHistoryEntry& entry) override {
        m_target.History(entry);
        ++nHistory;
    }
    void Room(const backend::tagRoomInfo& room) override {
        m_target.Room(room);
        ++nRooms;
    }
    void Audit(const backend::tagAuditEntry& entry) override {
        m_target.Audit(entry);
        ++nAudit;
    }
    std::size_t nAccounts = 0, nHistory = 0, nRooms = 0, nAudit = 0;

private:
    IRecordSink& m_target;
};

}  // namespace

int main(int argc, char** argv) {
    const char* pszProgram = argc > 0 ? argv[0] : "tarnwick-store";
    cmdline::CArgs args(argc, argv);
    std::string strExport, strImport, strData, strStore;
    while (args.Next()) {
        if (args.IsHelp()) {
            PrintUsage(stdout, pszProgram);
            return 0;
        }
        bool bRead = true;
        if (args.Is("--export"))
            bRead = args.Value(strExport);
        else if (args.Is("--import"))
            bRead = args.Value(strImport);
        else if (args.Is("--data"))
            bRead = args.Value(strData);
        else if (args.Is("--store"))
            bRead = args.Value(strStore) && (backend::CPostgresStore::IsUrl(strStore) ||
                                             args.Fail("--store takes a postgresql:// URL"));
        else
            bRead = args.Unknown();
        if (!bRead) return cmdline::Refuse(pszProgram, args.Error(), PrintUsage);
    }
    if (strExport.empty() == strImport.empty())
        return cmdline::Refuse(pszProgram, "give one of --export FILE and --import FILE", PrintUsage);
    if (strData.empty() == strStore.empty())
        return cmdline::Refuse(pszProgram, "give one of --data DIR and --store URL", PrintUsage);

    const std::string file = strExport.empty() ? strImport : strExport;
    const std::string serverStore = backend::StoreName(strStore, strData);
    std::error_code ec;
    if (!strExport.empty() && std::filesystem::exists(file, ec)) {
        std::fprintf(stderr, "%s: %s exists: an export goes to a new file\n", pszProgram, file.c_str());
        return 1;
    }
    if (!strExport.empty() && strStore.empty() && !std::filesystem::is_regular_file(serverStore, ec)) {
        std::fprintf(stderr, "%s: %s holds no store to export\n", pszProgram, strData.c_str());
        return 1;
    }
    if (!strImport.empty() && !std::filesystem::is_regular_file(file, ec)) {
        std::fprintf(stderr, "%s: %s is no store file\n", pszProgram, file.c_str());
        return 1;
    }
    if (strStore.empty() && std::filesystem::equivalent(file, serverStore, ec)) {
        std::fprintf(stderr, "%s: %s is the servers' store itself\n", pszProgram, file.c_str());
        return 1;
    }
    try {
        const auto servers = backend::OpenStore(strStore, strData);
        const auto other = backend::CSqliteStore::Open(file);
        backend::IServerStore& from = strExport.empty() ? *other : *servers;
        backend::IServerStore& to = strExport.empty() ? *servers : *other;
        std::size_t nAccounts = 0, nHistory = 0, nRooms = 0, nAudit = 0;
        to.Import([&](backend::IServerStore::IRecordSink& sink) {
            CCounting counting(sink);
            from.Export(counting);
            nAccounts = counting.nAccounts;
            nHistory = counting.nHistory;
            nRooms = counting.nRooms;
            nAudit = counting.nAudit;
        });
        std::printf("%s: %zu accounts, %zu history entries, %zu live rooms and %zu audit entries moved from %s to %s\n",
                    pszProgram, nAccounts, nHistory, nRooms, nAudit, (strExport.empty() ? file : serverStore).c_str(),
                    (strExport.empty() ? serverStore : file).c_str());
    } catch (const backend::CStoreError& e) {
        std::fprintf(stderr, "%s: %s\n", pszProgram, e.what());
        if (!strExport.empty()) {
            // A failed export leaves no half file behind to be taken for a store.
            for (const char* pszSuffix : {"", "-wal", "-shm"}) std::filesystem::remove(file + pszSuffix, ec);
        }
        return 1;
    }
    return 0;
}
