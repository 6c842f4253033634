#include "backend/metrics/ServerMetrics.h"

#include <array>
#include <cstddef>
#include <string>

namespace backend::metrics {

namespace {

constexpr std::size_t kRoles = 2;
constexpr const char* kRoleNames[kRoles] = {"logon", "game"};

// Each reason, and the roles that keep its limit (bit 0: the log-on server, bit 1: a game server):
// only those series are written.
constexpr unsigned kLogon = 1, kGame = 2, kBoth = kLogon | kGame;
struct tagReason {
    const char* pszName;
    unsigned uRoles;
};
constexpr tagReason kReasons[static_cast<std::size_t>(Refusal::Count)] = {
    {"registrations", kLogon}, {"registrations-all", kLogon}, {"joins", kBoth},         {"joins-connection", kBoth},
    {"opens", kLogon},         {"requests-waiting", kLogon},  {"account-requests", kLogon}, {"output", kBoth},
    {"timed-out", kBoth},      {"bad-packet", kBoth},         {"bad-record", kGame},    {"tables", kGame},
    {"logon-held", kGame},     {"voice-dropped", kGame},      {"voice-flood", kGame},   {"chat", kGame},
    {"log-lines", kBoth},      {"full", kGame},
};

constexpr const char* kRoomEndNames[static_cast<std::size_t>(RoomEnd::Count)] = {
    "completed", "dissolved", "unplayed", "server-gone", "operator",
};

// The game kinds a kind label names; any other kind (a test's) counts as "other".
constexpr std::array<std::uint16_t, 2> kKinds = {316, 324};
constexpr std::size_t kKindLabels = kKinds.size() + 1;
const char* KindLabel(std::size_t nIndex) {
    static const std::string labels[kKindLabels] = {std::to_string(kKinds[0]), std::to_string(kKinds[1]), "other"};
    return labels[nIndex].c_str();
}
std::size_t KindIndex(std::uint16_t wKindID) {
    for (std::size_t i = 0; i < kKinds.size(); ++i)
        if (kKinds[i] == wKindID) return i;
    return kKinds.size();
}

template <typename T, std::size_t N>
using Table = std::array<T*, N>;

// Every metric of the servers, made once: the hot paths only index these tables.
struct tagServerMetrics {
    Table<CCounter, kRoles * static_cast<std::size_t>(Refusal::Count)> refusals{};
    Table<CCounter, kRoles> opened{}, closed{};
    CCounter* pRegistrations = nullptr;
    Table<CCounter, static_cast<std::size_t>(RoomEnd::Count)> roomsEnded{};
    Table<CCounter, kKindLabels> hands{};
    CCounter* pStoreErrors = nullptr;
    Table<CHistogram, kKindLabels> answers{}, botDecisions{};
    CRegistration connections[kRoles];

    tagServerMetrics() {
        CRegistry& registry = Registry();
        for (std::size_t r = 0; r < kRoles; ++r) {
            for (std::size_t i = 0; i < static_cast<std::size_t>(Refusal::Count); ++i)
                if ((kReasons[i].uRoles & (1u << r)) != 0)
                    refusals[r * static_cast<std::size_t>(Refusal::Count) + i] = &registry.Counter(
                        "tarnwick_refusals_total", "Requests refused and connections cut short by a limit, by reason",
                        {{"role", kRoleNames[r]}, {"reason", kReasons[i].pszName}});
            opened[r] = &registry.Counter("tarnwick_connections_accepted_total", "Connections accepted",
                                          {{"role", kRoleNames[r]}});
            closed[r] = &registry.Counter("tarnwick_connections_closed_total", "Connections ended",
                                          {{"role", kRoleNames[r]}});
            connections[r] = registry.Gauge(
                "tarnwick_connections", "Connections open now",
                [pOpened = opened[r], pClosed = closed[r]] {
                    return static_cast<double>(pOpened->Value()) - static_cast<double>(pClosed->Value());
                },
                {{"role", kRoleNames[r]}});
        }
        pRegistrations = &registry.Counter("tarnwick_registrations_total", "New accounts written to the store");
        for (std::size_t i = 0; i < static_cast<std::size_t>(RoomEnd::Count); ++i)
            roomsEnded[i] = &registry.Counter("tarnwick_rooms_ended_total", "Rooms ended, by how they ended",
                                              {{"how", kRoomEndNames[i]}});
        for (std::size_t k = 0; k < kKindLabels; ++k) {
            hands[k] = &registry.Counter("tarnwick_hands_total", "Hands concluded, by game kind", {{"kind", KindLabel(k)}});
            answers[k] = &registry.Histogram(
                "tarnwick_action_answer_milliseconds",
                "From a player's game command arriving at the game server to the records it caused being sent",
                MillisecondBuckets(), {{"kind", KindLabel(k)}});
            botDecisions[k] = &registry.Histogram("tarnwick_bot_decision_milliseconds",
                                                  "Time a bot took to decide its answer to a record of its table",
                                                  MillisecondBuckets(), {{"kind", KindLabel(k)}});
        }
        pStoreErrors = &registry.Counter("tarnwick_store_errors_total", "Store operations that failed");
    }
};

tagServerMetrics& Metrics() {
    // Never destroyed, as the registry: servers torn down at exit may still count.
    static tagServerMetrics* pMetrics = new tagServerMetrics();
    return *pMetrics;
}

// Made before main: a gauge that raises a store error while a scrape holds the registry's lock must
// find the store error counter made already.
[[maybe_unused]] const tagServerMetrics& g_made = Metrics();

std::size_t RoleIndex(Role role) {
    return static_cast<std::size_t>(role);
}

}  // namespace

const char* RefusalName(Refusal reason) {
    return kReasons[static_cast<std::size_t>(reason)].pszName;
}

void CountRefusal(Role role, Refusal reason) {
    CCounter* pCounter =
        Metrics().refusals[RoleIndex(role) * static_cast<std::size_t>(Refusal::Count) + static_cast<std::size_t>(reason)];
    if (pCounter != nullptr) pCounter->Add();
}

void CountConnectionOpened(Role role) {
    Metrics().opened[RoleIndex(role)]->Add();
}

void CountConnectionClosed(Role role) {
    Metrics().closed[RoleIndex(role)]->Add();
}

void CountRegistration() {
    Metrics().pRegistrations->Add();
}

void CountRoomEnded(RoomEnd how) {
    Metrics().roomsEnded[static_cast<std::size_t>(how)]->Add();
}

void CountHand(std::uint16_t wKindID) {
    Metrics().hands[KindIndex(wKindID)]->Add();
}

void CountStoreError() {
    Metrics().pStoreErrors->Add();
}

void ObserveAnswer(std::uint16_t wKindID, double dMilliseconds) {
    Metrics().answers[KindIndex(wKindID)]->Observe(dMilliseconds);
}

void ObserveBotDecision(std::uint16_t wKindID, double dMilliseconds) {
    Metrics().botDecisions[KindIndex(wKindID)]->Observe(dMilliseconds);
}

}  // namespace backend::metrics
