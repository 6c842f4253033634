// The game server's table handler under load: N tables (1, 100, 1,000) in one process, each a room of
// the kind's own handler with the kind's own bots in every chair, all driven from one thread pinned to
// one core. Handlers and bots come from the framework's factories for the kind
// (TableHandlerFactoryOfKind, BotStrategyFactoryOfKind), so every game kind is benched the same way
// once its handler exists; a kind whose handler plays no hand is reported as such.
//
// An action is one record a bot sends (a throw, an answer, a continue, ready, the game option) or a
// table timer. It waits in one queue shared by all tables, in the order the bots sent them, so the
// tables' states interleave as they would on a busy server. The time to answer an action is measured
// around the handler's call alone: from handing it the record to its return, with every record it
// sends copied out of it. Delivering those records to the bots (what the network and the clients do)
// is not timed.
//
//   BM_Anchor_EchoTable/N   a handler that answers every action with one 3-byte record to the table,
//                           and bots that pass the turn on: the harness's own cost, the anchor
//   BM_TableHandler/K/N     kind K's handler and bots
//
// Figures: actions/s (on the one core, handler time only), p50/p99/max answer time in microseconds,
// and each of them against the anchor with the same N.
#include <benchmark/benchmark.h>

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "backend/game/BotStrategy.h"
#include "backend/game/TableHandler.h"
#include "backend/logon/LogonSettings.h"
#include "kernel/LvLog.h"
#include "server/GameServerRecords.h"
#include "server/UserRecords.h"

namespace {

using namespace backend;
using Bytes = std::vector<BYTE>;
using Clock = std::chrono::steady_clock;

class CBenchTable;

struct tagAction {
    CBenchTable* pTable = nullptr;
    DWORD dwRoomSerial = 0;  // the room of the table it was sent in; a later room drops it
    WORD wChairID = 0;
    WORD wMainCmdID = 0;  // 0: a table timer, its id in wSubCmdID
    WORD wSubCmdID = 0;
    Bytes data;
};

// Everything the bench runs: the tables and the one queue of their actions.
struct tagWorld {
    std::deque<tagAction> queue;
    std::uint64_t qwGameRecords = 0;  // game records the handlers sent
    std::uint64_t qwRefused = 0;
    std::uint64_t qwRooms = 0;        // rooms played to their end
};

class CBenchSeat final : public IBotSeat {
public:
    CBenchSeat(tagWorld& world, CBenchTable& table, WORD wChairID) : m_world(world), m_table(table), m_wChairID(wChairID) {}
    WORD GetChairID() const override { return m_wChairID; }
    const tagRoomInfo& GetRoomInfo() const override;
    void SendGameMessage(WORD wSub, std::span<const BYTE> data) override { Queue(GF_GAME, wSub, data); }
    void SendFrameMessage(WORD wSub, std::span<const BYTE> data) override { Queue(GF_FRAME, wSub, data); }

private:
    void Queue(WORD wMain, WORD wSub, std::span<const BYTE> data);
    tagWorld& m_world;
    CBenchTable& m_table;
    WORD m_wChairID;
};

// One table and its room, as the game server keeps it: chairs, statuses, the hands played, timers.
class CBenchTable final : public ITableFrame {
public:
    CBenchTable(tagWorld& world, WORD wKindID, WORD wTableID, TableHandlerFactory handlers, BotStrategyFactory bots)
        : m_world(world), m_wKindID(wKindID), m_wTableID(wTableID), m_handlers(std::move(handlers)),
          m_bots(std::move(bots)), m_wChairs(PlayersOfKind(wKindID) != 0 ? PlayersOfKind(wKindID) : 3) {}

    // A new room at the table: a fresh handler, bots in every chair, each game view asking for the scene.
    void Open() {
        ++m_dwRoomSerial;
        m_room = {};
        m_room.dwRoomNumber = 100000 + m_wTableID * 100 + m_dwRoomSerial % 100;
        m_room.Rules = {m_wKindID, 9, 0, m_dwRoomSerial % 2};
        m_room.wMaxPlayers = m_wChairs;
        for (WORD c = 0; c < m_wChairs; ++c) m_room.Members.push_back(BOT_USER_ID_FIRST + m_wTableID * 8 + c);
        m_room.dwOwnerID = m_room.Members[0];
        m_users.assign(m_wChairs, {});
        m_cbStatus = GAME_STATUS_FREE;
        m_bStarted = false;
        m_dwPlayed = 0;
        m_bFinished = false;
        m_timers.clear();
        m_handler = m_handlers(m_room);
        m_handler->OnTableCreated(*this);
        m_seats.clear();
        m_strategies.clear();
        for (WORD c = 0; c < m_wChairs; ++c) {
            tagTableUser& user = m_users[c];
            user.dwUserID = m_room.Members[c];
            user.dwGameID = 900000 + c;
            user.strNickName = u"bench";
            user.cbUserStatus = US_SIT;
            user.bBot = true;
            m_seats.push_back(std::make_unique<CBenchSeat>(m_world, *this, c));
            m_strategies.push_back(m_bots(m_room, c));
            m_handler->OnUserSitDown(c);
        }
        m_outbox.clear();  // sit-down records: seen by nobody yet
        for (WORD c = 0; c < m_wChairs; ++c)
            m_world.queue.push_back({this, m_dwRoomSerial, c, GF_FRAME, SUB_GF_GAME_OPTION, Bytes(GAME_OPTION_SIZE, 0)});
    }

    // The action, as the game server hands it to the handler; the part that is timed.
    void Handle(const tagAction& action) {
        if (action.wMainCmdID == 0) {
            m_timers.erase(action.wSubCmdID);
            m_handler->OnTableTimer(action.wSubCmdID);
        } else if (action.wMainCmdID == GF_GAME) {
            if (!m_handler->OnGameMessage(action.wChairID, action.wSubCmdID, action.data)) ++m_world.qwRefused;
        } else if (action.wSubCmdID == SUB_GF_GAME_OPTION) {
            m_handler->OnGameOption(action.wChairID, false);
        } else if (action.wSubCmdID == SUB_GF_USER_READY) {
            if (m_bStarted || m_users[action.wChairID].cbUserStatus != US_SIT) return;
            m_users[action.wChairID].cbUserStatus = US_READY;
            m_handler->OnUserReady(action.wChairID, action.data);
        } else if (!m_handler->OnFrameMessage(action.wChairID, action.wSubCmdID, action.data)) {
            ++m_world.qwRefused;
        }
    }

    // After the timed part: the records go to the bots, a finished room makes way for a new one.
    void AfterHandle() {
        std::vector<tagOut> out;
        out.swap(m_outbox);
        if (m_bFinished) {
            // The room is over and its players have left the table; a new room sits down.
            ++m_world.qwRooms;
            Open();
            return;
        }
        for (const tagOut& o : out) {
            for (WORD c = 0; c < m_wChairs; ++c) {
                if (o.wChairID != INVALID_CHAIR && o.wChairID != c) continue;
                m_strategies[c]->OnTableMessage(o.wMainCmdID, o.wSubCmdID, o.data, *m_seats[c]);
            }
        }
    }

    // The earliest timer, as an action; false when none is set.
    bool TakeTimer(tagAction& action) {
        if (m_timers.empty()) return false;
        auto first = std::min_element(m_timers.begin(), m_timers.end(),
                                      [](const auto& a, const auto& b) { return a.second < b.second; });
        action = {this, m_dwRoomSerial, 0, 0, static_cast<WORD>(first->first), {}};
        return true;
    }

    const tagRoomInfo& Room() const { return m_room; }
    DWORD Serial() const { return m_dwRoomSerial; }

    // ITableFrame
    WORD GetTableID() const override { return m_wTableID; }
    WORD GetChairCount() const override { return m_wChairs; }
    const tagRoomInfo& GetRoomInfo() const override { return m_room; }
    std::optional<tagTableUser> GetTableUser(WORD c) const override {
        if (c >= m_wChairs) return std::nullopt;
        return m_users[c];
    }
    WORD GetSittingCount() const override { return m_wChairs; }
    bool SendTableData(WORD c, WORD wSub, std::span<const BYTE> data) override {
        ++m_world.qwGameRecords;
        return Out(c, GF_GAME, wSub, data);
    }
    bool SendFrameData(WORD c, WORD wSub, std::span<const BYTE> data) override { return Out(c, GF_FRAME, wSub, data); }
    bool SendGameStatus(WORD c) override {
        const BYTE status[2] = {m_cbStatus, 0};
        return Out(c, GF_FRAME, SUB_GF_GAME_STATUS, status);
    }
    bool SendGameScene(WORD c, std::span<const BYTE> data) override { return Out(c, GF_FRAME, SUB_GF_GAME_SCENE, data); }
    bool SendTableMessage(WORD, std::u16string_view) override { return true; }
    BYTE GetGameStatus() const override { return m_cbStatus; }
    void SetGameStatus(BYTE cbStatus) override { m_cbStatus = cbStatus; }
    bool IsGameStarted() const override { return m_bStarted; }
    bool StartGame() override {
        if (m_bStarted) return false;
        m_bStarted = true;
        m_cbStatus = GAME_STATUS_PLAY;
        for (tagTableUser& user : m_users) user.cbUserStatus = US_PLAYING;
        return true;
    }
    bool ConcludeGame() override {
        if (!m_bStarted) return false;
        m_bStarted = false;
        m_cbStatus = GAME_STATUS_FREE;
        ++m_dwPlayed;
        for (tagTableUser& user : m_users) user.cbUserStatus = US_SIT;
        return true;
    }
    bool WriteUserScore(WORD c, SCORE lScore) override {
        if (c >= m_wChairs) return false;
        m_users[c].lScore = lScore;
        return true;
    }
    void FinishRoom() override { m_bFinished = true; }
    void SetTableTimer(DWORD dwID, DWORD dwMs) override { m_timers[dwID] = dwMs; }
    void KillTableTimer(DWORD dwID) override { m_timers.erase(dwID); }
    DWORD GetPlayedCount() const override { return m_dwPlayed; }

private:
    struct tagOut {
        WORD wChairID, wMainCmdID, wSubCmdID;
        Bytes data;
    };
    bool Out(WORD c, WORD wMain, WORD wSub, std::span<const BYTE> data) {
        m_outbox.push_back({c, wMain, wSub, Bytes(data.begin(), data.end())});
        return true;
    }

    tagWorld& m_world;
    WORD m_wKindID;
    WORD m_wTableID;
    TableHandlerFactory m_handlers;
    BotStrategyFactory m_bots;
    WORD m_wChairs;
    DWORD m_dwRoomSerial = 0;
    tagRoomInfo m_room;
    std::vector<tagTableUser> m_users;
    BYTE m_cbStatus = GAME_STATUS_FREE;
    bool m_bStarted = false;
    DWORD m_dwPlayed = 0;
    bool m_bFinished = false;
    std::map<DWORD, DWORD> m_timers;
    std::unique_ptr<ITableHandler> m_handler;
    std::vector<std::unique_ptr<CBenchSeat>> m_seats;
    std::vector<std::unique_ptr<IBotStrategy>> m_strategies;
    std::vector<tagOut> m_outbox;
};

const tagRoomInfo& CBenchSeat::GetRoomInfo() const {
    return m_table.Room();
}

void CBenchSeat::Queue(WORD wMain, WORD wSub, std::span<const BYTE> data) {
    m_world.queue.push_back({&m_table, m_table.Serial(), m_wChairID, wMain, wSub, Bytes(data.begin(), data.end())});
}

// ---- the anchor: a table that only passes the turn round -------------------------------------------

constexpr WORD ECHO_TURN = 107;  // (turn chair WORD, 1 byte), to the table
constexpr WORD ECHO_MOVE = 1;    // one byte, from the chair whose turn it is
constexpr int ECHO_MOVES_PER_HAND = 60;

class CEchoTableHandler final : public CDefaultTableHandler {
public:
    void OnUserReady(WORD, std::span<const BYTE>) override {
        for (WORD c = 0; c < m_pFrame->GetChairCount(); ++c)
            if (m_pFrame->GetTableUser(c)->cbUserStatus != US_READY) return;
        m_pFrame->StartGame();
        m_wTurn = 0;
        m_nMoves = 0;
        Turn();
    }
    bool OnGameMessage(WORD wChairID, WORD wSubCmdID, std::span<const BYTE> data) override {
        if (wSubCmdID != ECHO_MOVE || data.size() != 1 || wChairID != m_wTurn || !m_pFrame->IsGameStarted()) return false;
        m_wTurn = static_cast<WORD>((m_wTurn + 1) % m_pFrame->GetChairCount());
        if (++m_nMoves < ECHO_MOVES_PER_HAND) {
            Turn();
            return true;
        }
        m_pFrame->ConcludeGame();
        if (m_pFrame->GetPlayedCount() >= m_pFrame->GetRoomInfo().Rules.dwGameCount) {
            m_pFrame->FinishRoom();
            return true;
        }
        const BYTE cbEnd = 0;
        m_pFrame->SendTableData(INVALID_CHAIR, ECHO_TURN + 1, std::span(&cbEnd, 1));
        return true;
    }

private:
    void Turn() {
        const BYTE record[3] = {static_cast<BYTE>(m_wTurn), static_cast<BYTE>(m_wTurn >> 8), 1};
        m_pFrame->SendTableData(INVALID_CHAIR, ECHO_TURN, record);
    }
    WORD m_wTurn = 0;
    int m_nMoves = 0;
};

class CEchoBot final : public CDefaultBotStrategy {
public:
    void OnTableMessage(WORD wMain, WORD wSub, std::span<const BYTE> data, IBotSeat& seat) override {
        if (wMain == GF_GAME && wSub == ECHO_TURN && data.size() == 3 && (data[0] | data[1] << 8) == seat.GetChairID()) {
            const BYTE cbMove = 1;
            seat.SendGameMessage(ECHO_MOVE, std::span(&cbMove, 1));
        } else if (wMain == GF_GAME && wSub == ECHO_TURN + 1) {
            seat.SendFrameMessage(SUB_GF_USER_READY, {});
        } else {
            CDefaultBotStrategy::OnTableMessage(wMain, wSub, data, seat);
        }
    }
};

// ---- the run ----------------------------------------------------------------------------------------

constexpr std::size_t kMeasuredActions = 300'000;

// Keeps the bench on the core it started on.
void PinToOneCore() {
    static const bool bPinned = [] {
        const int nCpu = sched_getcpu();
        if (nCpu < 0) return false;
        cpu_set_t set;
        CPU_ZERO(&set);
        CPU_SET(nCpu, &set);
        return sched_setaffinity(0, sizeof(set), &set) == 0;
    }();
    (void)bPinned;
}

struct tagFigures {
    double dActionsPerSecond = 0;
    double dP50us = 0, dP99us = 0, dMaxUs = 0;
    bool bPlayed = false;
};

// The next action: the queue's first, else the earliest timer of some table.
bool NextAction(tagWorld& world, std::vector<std::unique_ptr<CBenchTable>>& tables, tagAction& action) {
    while (!world.queue.empty()) {
        action = std::move(world.queue.front());
        world.queue.pop_front();
        if (action.dwRoomSerial == action.pTable->Serial()) return true;
    }
    for (auto& table : tables)
        if (table->TakeTimer(action)) return true;
    return false;
}

tagFigures Run(WORD wKindID, std::size_t nTables, TableHandlerFactory handlers, BotStrategyFactory bots) {
    PinToOneCore();
    tagWorld world;
    std::vector<std::unique_ptr<CBenchTable>> tables;
    for (std::size_t i = 0; i < nTables; ++i) {
        tables.push_back(std::make_unique<CBenchTable>(world, wKindID, static_cast<WORD>(i), handlers, bots));
        tables.back()->Open();
    }
    // Warm up: every table into its play, the queue in its steady mix.
    tagAction action;
    for (std::size_t n = 0; n < nTables * 200 && NextAction(world, tables, action); ++n) {
        action.pTable->Handle(action);
        action.pTable->AfterHandle();
    }
    const std::uint64_t qwRecordsBefore = world.qwGameRecords;

    std::vector<double> samples;
    samples.reserve(kMeasuredActions);
    double dTotalUs = 0;
    while (samples.size() < kMeasuredActions && NextAction(world, tables, action)) {
        const auto t0 = Clock::now();
        action.pTable->Handle(action);
        const auto t1 = Clock::now();
        const double dUs = std::chrono::duration<double, std::micro>(t1 - t0).count();
        samples.push_back(dUs);
        dTotalUs += dUs;
        action.pTable->AfterHandle();
    }
    tagFigures figures;
    // A kind whose handler sends no game record over a whole run plays no hand.
    figures.bPlayed = world.qwGameRecords > qwRecordsBefore && samples.size() == kMeasuredActions;
    if (samples.empty()) return figures;
    std::sort(samples.begin(), samples.end());
    auto at = [&](double q) { return samples[std::min(samples.size() - 1, static_cast<std::size_t>(q * samples.size()))]; };
    figures.dActionsPerSecond = samples.size() / (dTotalUs / 1e6);
    figures.dP50us = at(0.50);
    figures.dP99us = at(0.99);
    figures.dMaxUs = samples.back();
    if (world.qwRefused != 0) std::fprintf(stderr, "kind %u: %llu action(s) refused\n", wKindID,
                                           static_cast<unsigned long long>(world.qwRefused));
    return figures;
}

void Report(benchmark::State& state, const tagFigures& figures) {
    state.counters["actions/s"] = figures.dActionsPerSecond;
    state.counters["p50_us"] = figures.dP50us;
    state.counters["p99_us"] = figures.dP99us;
    state.counters["max_us"] = figures.dMaxUs;
}

void BM_Anchor_EchoTable(benchmark::State& state) {
    const auto nTables = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        const tagFigures figures = Run(
            KIND_PAOHUZI, nTables, [](const tagRoomInfo&) { return std::make_unique<CEchoTableHandler>(); },
            [](const tagRoomInfo&, WORD) { return std::make_unique<CEchoBot>(); });
        Report(state, figures);
    }
}

void BM_TableHandler(benchmark::State& state) {
    const auto wKindID = static_cast<WORD>(state.range(0));
    const auto nTables = static_cast<std::size_t>(state.range(1));
    for (auto _ : state) {
        const tagFigures figures =
            Run(wKindID, nTables, TableHandlerFactoryOfKind(wKindID), BotStrategyFactoryOfKind(wKindID));
        if (!figures.bPlayed) {
            state.SkipWithError(("kind " + std::to_string(wKindID) + ": its table handler plays no hand").c_str());
            return;
        }
        Report(state, figures);
    }
}

// After the usual table, each handler's figures against the anchor with the same number of tables.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : benchmark::ConsoleReporter(OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate || run.error_occurred) continue;
            for (const auto& [name, counter] : run.counters) m_figures[run.benchmark_name()][name] = counter.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override {
        auto& out = GetOutputStream();
        out << "\nAgainst the echo table (the harness alone) with the same number of tables:\n";
        for (const auto& [name, figures] : m_figures) {
            if (name.rfind("BM_TableHandler/", 0) != 0) continue;
            std::string base = name.substr(0, name.find("/iterations"));
            const std::string tables = base.substr(base.rfind('/') + 1);
            const auto anchor = m_figures.find("BM_Anchor_EchoTable/" + tables + name.substr(base.size()));
            if (anchor == m_figures.end()) continue;
            const auto& a = anchor->second;
            out << "  " << name << ": " << figures.at("actions/s") << " actions/s = "
                << figures.at("actions/s") / a.at("actions/s") << " x echo; p99 " << figures.at("p99_us")
                << " us = " << figures.at("p99_us") / a.at("p99_us") << " x echo (" << a.at("p99_us")
                << " us); max " << figures.at("max_us") << " us\n";
        }
        ConsoleReporter::Finalize();
    }

private:
    std::map<std::string, std::map<std::string, double>> m_figures;
};

}  // namespace

BENCHMARK(BM_Anchor_EchoTable)->Arg(1)->Arg(100)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TableHandler)
    ->ArgsProduct({{KIND_PAOHUZI, KIND_PENGHUZI}, {1, 100, 1000}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // The rooms' diagnostics would drown the table.
    lvlog::SetLineHook([](std::string_view) { return false; });
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
