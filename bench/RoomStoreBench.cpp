// What opening a room costs with the rooms in the store (the split roles' registry), as the live
// rooms grow: 10, 1,000 and 10,000 of them, in each kind of store (a SQLite file; a database on a
// private PostgreSQL server started for the run, as the tests start theirs). The live rooms are
// put in place in one import before the timing; each timed step opens one room (its number drawn,
// its owner checked, its row written) and, untimed, ends it again, so that the count stays.
//
//   BM_Anchor_FindAccount/K    one account read by its id in store K: the anchor of K's figures
//   BM_OpenRoom/K/N            opening a room among N live rooms
//   BM_CountRooms/K/N          the live rooms per server, as the log-on server asks before each
//                              opening to give the room to the server with the fewest
//
// Each figure is reported with its ratio to the anchor of its store ("x_anchor").
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "backend/logon/AccountStore.h"
#include "backend/logon/RoomRegistry.h"
#include "backend/store/OpenStore.h"
#include "kernel/LvLog.h"
#include "tests/backend/PostgresServer.h"

namespace {

using namespace backend;

enum Kind { kSqlite = 0, kPostgres = 1 };

std::map<int, double> g_anchorNs;  // by kind

// A fresh store of the kind, with N live rooms of two servers and one account.
struct tagBenchStore {
    std::string strFolder;
    std::shared_ptr<IServerStore> store;
    DWORD dwUserID = 0;
    ~tagBenchStore() {
        store.reset();
        std::error_code ignored;
        if (!strFolder.empty()) std::filesystem::remove_all(strFolder, ignored);
    }
};

std::unique_ptr<tagBenchStore> MakeStore(int nKind, int nRooms, std::string& strError) {
    auto bench = std::make_unique<tagBenchStore>();
    char szFolder[] = "/tmp/tarnwick-bench-XXXXXX";
    if (::mkdtemp(szFolder) == nullptr) {
        strError = "no temporary folder";
        return nullptr;
    }
    bench->strFolder = szFolder;
    std::string url;
    if (nKind == kPostgres) {
        testing_pg::CPostgresServer* pServer = testing_pg::CPostgresServer::Shared();
        if (pServer == nullptr) {
            strError = "no PostgreSQL server: " + testing_pg::CPostgresServer::Error();
            return nullptr;
        }
        url = pServer->NewDatabase();
    }
    bench->store = OpenStore(url, bench->strFolder);
    // The live rooms, all in one import.
    bench->store->Import([&](IServerStore::IRecordSink& sink) {
        for (int i = 0; i < nRooms; ++i) {
            tagRoomInfo room;
            room.dwRoomNumber = ROOM_NUMBER_MIN + static_cast<DWORD>(i) * 37 % (ROOM_NUMBER_MAX - ROOM_NUMBER_MIN);
            room.wServerID = static_cast<WORD>(11 + i % 2);
            room.Rules = {316, 9, 0, 0};
            room.wMaxPlayers = 3;
            room.dwOwnerID = 1'000'000 + static_cast<DWORD>(i);
            room.Members = {room.dwOwnerID, room.dwOwnerID + 500'000};
            sink.Room(room);
        }
    });
    CAccountStore accounts(bench->store, 10);
    tagNewAccount account;
    account.strAccounts = u"bench";
    tagAccountInfo created;
    accounts.Create(account, "0123456789ABCDEF0123456789ABCDEF", &created);
    bench->dwUserID = created.dwUserID;
    return bench;
}

const char* KindName(int nKind) {
    return nKind == kSqlite ? "SQLite" : "PostgreSQL";
}

void Report(benchmark::State& state, int nKind) {
    state.SetLabel(KindName(nKind));
}

void BM_Anchor_FindAccount(benchmark::State& state) {
    const int nKind = static_cast<int>(state.range(0));
    std::string error;
    auto bench = MakeStore(nKind, 0, error);
    if (!bench) {
        state.SkipWithError(error.c_str());
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) benchmark::DoNotOptimize(bench->store->FindAccount(bench->dwUserID));
    const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() /
                      static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    g_anchorNs[nKind] = ns;
    state.counters["us"] = ns / 1000.0;
    Report(state, nKind);
}

// The time of the timed part of each step, against the anchor of the kind.
template <typename Step, typename Untimed>
void Measure(benchmark::State& state, int nKind, Step step, Untimed untimed) {
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        step();
        total += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        untimed();
        state.ResumeTiming();
    }
    const double ns = total / static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["us"] = ns / 1000.0;
    if (g_anchorNs.contains(nKind) && g_anchorNs[nKind] > 0) state.counters["x_anchor"] = ns / g_anchorNs[nKind];
    Report(state, nKind);
}

// The store of a benchmark's kind and live rooms; none (the benchmark skipped) when it cannot be had.
std::unique_ptr<tagBenchStore> StoreOf(benchmark::State& state) {
    std::string error;
    auto bench = MakeStore(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), error);
    if (!bench) state.SkipWithError(error.c_str());
    return bench;
}

void BM_OpenRoom(benchmark::State& state) {
    const int nKind = static_cast<int>(state.range(0));
    auto bench = StoreOf(state);
    if (!bench) return;
    CRoomRegistry rooms(bench->store, RoomsLive::InTheStore);
    DWORD dwOwner = 5'000'000;
    std::optional<tagRoomInfo> opened;
    Measure(
        state, nKind, [&] { opened = rooms.CreateRoom(11, {316, 9, 0, 0}, 3, ++dwOwner, 0); },
        [&] {
            if (!opened) {
                state.SkipWithError("a room did not open");
                return;
            }
            rooms.EndRoom(opened->dwRoomNumber);
        });
}

void BM_CountRooms(benchmark::State& state) {
    const int nKind = static_cast<int>(state.range(0));
    auto bench = StoreOf(state);
    if (!bench) return;
    CRoomRegistry rooms(bench->store, RoomsLive::InTheStore);
    Measure(
        state, nKind, [&] { benchmark::DoNotOptimize(rooms.LiveRoomCounts()); }, [] {});
}

BENCHMARK(BM_Anchor_FindAccount)->Arg(kSqlite)->Arg(kPostgres)->MinTime(0.3);
BENCHMARK(BM_OpenRoom)->ArgsProduct({{kSqlite, kPostgres}, {10, 1000, 10000}})->MinTime(0.5);
BENCHMARK(BM_CountRooms)->ArgsProduct({{kSqlite, kPostgres}, {10, 1000, 10000}})->MinTime(0.3);

}  // namespace

int main(int argc, char** argv) {
    lvlog::SetLineHook([](std::string_view) { return false; });  // the registry's lines are not figures
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
