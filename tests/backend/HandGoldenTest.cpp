// The golden capture of the hands the table handlers play: rooms of both kinds, each from a seeded
// deal, played by the kind's bots through the real table handler on the fuzz targets' table
// (fuzz/BotTable.h), with the disturbances a real table sees: game views that come up again in the
// middle of a hand, chairs that drop and come back, the table turning up for a chair that is slow
// to, dissolve votes that are refused or carried. Every record each chair receives (main, sub,
// bytes) goes into a digest per hand; the digests must be those in golden/HandDigests.txt.
//
// The digests fix the records to the byte: a change to the hand engines, the handlers or the bots
// that alters what any chair receives in any of these hands shows up here, with the first hand that
// differs. The seconds a dissolve vote has left follow the clock and are left out of the digest.
// When a change of the records is intended, the test writes the digests it computed to a file in
// the temporary folder and names it; that file replaces golden/HandDigests.txt.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/BotTable.h"
#include "kernel/LvLog.h"

namespace {

using fuzz_support::Table;
using namespace backend;

constexpr unsigned kRooms = 64;  // rooms of each kind
// The table timer that turns up for a chair, the same in both handlers.
constexpr DWORD kContinueTimer = 2;
static_assert(paohuzi::CPaoHuZiTableHandler::TIMER_CONTINUE == kContinueTimer &&
              penghuzi::CPengHuZiTableHandler::TIMER_CONTINUE == kContinueTimer);

// FNV-1a, 64 bits.
class CDigest {
public:
    void Add(std::span<const BYTE> data) {
        for (BYTE b : data)
            m_qwHash = (m_qwHash ^ b) * 0x100000001B3ull;
    }
    void Add(WORD w) {
        const BYTE bytes[2] = {static_cast<BYTE>(w), static_cast<BYTE>(w >> 8)};
        Add(bytes);
    }
    std::string Hex() const {
        char text[17];
        std::snprintf(text, sizeof(text), "%016llx", static_cast<unsigned long long>(m_qwHash));
        return text;
    }

private:
    std::uint64_t m_qwHash = 0xCBF29CE484222325ull;
};

// Where the seconds left of a running vote stand in the kind's records, by (main, sub, size).
struct tagClockField {
    WORD wMainCmdID, wSubCmdID;
    std::size_t nSize, nOffset;
};
template <class Game>
std::vector<tagClockField> ClockFieldsOf() {
    using Result = typename Game::CMD_S_DissolveResult;
    using Free = typename Game::CMD_S_StatusFree;
    using Play = typename Game::CMD_S_StatusPlay;
    return {{GF_GAME, NS_PaoHuZ::DISSOLVE_RESULT, sizeof(Result), offsetof(Result, nSecondsLeft)},
            {GF_FRAME, SUB_GF_GAME_SCENE, sizeof(Free), offsetof(Free, nDissolveSecondsLeft)},
            {GF_FRAME, SUB_GF_GAME_SCENE, sizeof(Play), offsetof(Play, nDissolveSecondsLeft)}};
}
std::vector<tagClockField> ClockFields(WORD wKindID) {
    return wKindID == KIND_PAOHUZI ? ClockFieldsOf<paohuzi::PaoHuZiGame>()
                                   : ClockFieldsOf<penghuzi::PengHuZiGame>();
}

struct tagHandDigest {
    CDigest digest;
    std::size_t nRecords = 0;
};

std::vector<BYTE> GameOption() {
    return std::vector<BYTE>(GAME_OPTION_SIZE, 0);
}

// One room of the kind from the seed, played to its end; the digests of its hands, index 0 for what
// came before the first deal.
std::vector<tagHandDigest> PlayRoom(WORD wKindID, unsigned seed, std::string& error) {
    Table table(wKindID, seed);
    const WORD wChairs = table.Chairs();
    const std::vector<tagClockField> clock = ClockFields(wKindID);
    std::vector<tagHandDigest> hands(1);
    table.SetTap([&](WORD wChairID, WORD wMain, WORD wSub, std::span<const BYTE> data) {
        if (hands.size() <= table.HandsStarted()) hands.resize(table.HandsStarted() + 1);
        tagHandDigest& hand = hands[table.HandsStarted()];
        std::vector<BYTE> bytes(data.begin(), data.end());
        for (const tagClockField& field : clock)
            if (field.wMainCmdID == wMain && field.wSubCmdID == wSub && field.nSize == bytes.size())
                std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(field.nOffset), 4, BYTE{0});
        hand.digest.Add(wChairID);
        hand.digest.Add(wMain);
        hand.digest.Add(wSub);
        hand.digest.Add(static_cast<WORD>(bytes.size()));
        hand.digest.Add(bytes);
        ++hand.nRecords;
    });

    // What happens besides the bots' moves, from the seed as well.
    std::mt19937 rng(seed * 7919u + wKindID);
    const DWORD dwVoteHand = seed % 3 == 0 ? 1 + seed % 8 : 0;  // a vote in this hand, 0 none
    const bool bVoteRefused = seed % 6 == 0;
    bool bVoted = false;

    for (WORD c = 0; c < wChairs; ++c)
        table.FromChair(c, GF_FRAME, SUB_GF_GAME_OPTION, GameOption());
    WORD wNext = 0;
    for (int step = 0; step < 50000 && !table.IsOver(); ++step) {
        const unsigned r = rng() % 100;
        const WORD wChair = static_cast<WORD>(rng() % wChairs);
        if (r < 2) {
            // The chair's game view comes up again: the scene of the moment.
            table.FromChair(wChair, GF_FRAME, SUB_GF_GAME_OPTION, GameOption());
            continue;
        }
        if (r < 4 && table.Timers().contains(kContinueTimer)) {
            // The chair is slow to turn up: the table does it.
            const auto& timers = table.Timers();
            table.FireTimer(static_cast<BYTE>(std::distance(timers.begin(), timers.find(kContinueTimer))));
            continue;
        }
        if (r < 5 && table.IsGameStarted() && !table.IsOffline(wChair)) {
            // A connection drops during a hand (between hands the chair would just stay ready).
            table.ToggleOffline(wChair);
            continue;
        }
        if (dwVoteHand != 0 && !bVoted && table.HandsStarted() == dwVoteHand && r < 8) {
            bVoted = true;
            const WORD wApplicant = static_cast<WORD>(seed % wChairs);
            const BYTE apply[] = {3, static_cast<BYTE>(wApplicant), 0};
            table.FromChair(wApplicant, GF_GAME, 4, apply);
            if (bVoteRefused) {
                const WORD wRefuser = static_cast<WORD>((wApplicant + 1) % wChairs);
                const BYTE refuse[] = {5, static_cast<BYTE>(wRefuser), 0};
                table.FromChair(wRefuser, GF_GAME, 4, refuse);
            }
            continue;
        }
        // The bots in turn; a chair that is away comes back at its next turn, and its view asks for
        // the scene, as a client logging on again does.
        bool bMoved = false;
        for (WORD k = 0; k < wChairs && !bMoved; ++k) {
            const WORD c = static_cast<WORD>((wNext + k) % wChairs);
            if (table.IsOffline(c)) {
                table.ToggleOffline(c);
                table.FromChair(c, GF_FRAME, SUB_GF_GAME_OPTION, GameOption());
                bMoved = true;
            } else {
                bMoved = table.BotMove(c);
            }
        }
        wNext = static_cast<WORD>((wNext + 1) % wChairs);
        if (bMoved) continue;
        if (!table.Timers().empty()) {
            table.FireTimer(0);
            continue;
        }
        error = "the table stalled at step " + std::to_string(step);
        break;
    }
    if (error.empty() && !table.IsOver()) error = "the room did not end";
    return hands;
}

std::string Digests() {
    std::ostringstream out;
    for (WORD wKindID : {KIND_PAOHUZI, KIND_PENGHUZI}) {
        for (unsigned seed = 1; seed <= kRooms; ++seed) {
            std::string error;
            const std::vector<tagHandDigest> hands = PlayRoom(wKindID, seed, error);
            EXPECT_EQ(error, "") << "kind " << wKindID << " seed " << seed;
            for (std::size_t h = 0; h < hands.size(); ++h)
                out << wKindID << ' ' << seed << ' ' << h << ' ' << hands[h].nRecords << ' '
                    << hands[h].digest.Hex() << '\n';
        }
    }
    return out.str();
}

std::vector<std::string> Lines(std::istream& in) {
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#') lines.push_back(line);
    return lines;
}

TEST(HandGolden, EveryChairReceivesTheRecordsOfTheGoldenHands) {
    // Twelve hundred hands' log lines would bury a failure's own.
    const lvlog::LineHook previous = lvlog::SetLineHook([](std::string_view) { return false; });
    const std::string actual = Digests();
    lvlog::SetLineHook(previous);
    std::istringstream actualIn(actual);
    const std::vector<std::string> got = Lines(actualIn);
    std::ifstream goldenIn(TARNWICK_HAND_DIGESTS);
    ASSERT_TRUE(goldenIn) << "no golden file " << TARNWICK_HAND_DIGESTS;
    const std::vector<std::string> want = Lines(goldenIn);

    // Both kinds play every hand of most rooms; some rooms end early by a vote.
    std::map<std::string, int> hands;
    for (const std::string& line : got)
        ++hands[line.substr(0, 3)];
    EXPECT_GT(hands["316"], int{kRooms} * 7);
    EXPECT_GT(hands["324"], int{kRooms} * 7);

    if (got == want) return;
    const std::filesystem::path written = std::filesystem::temp_directory_path() / "HandDigests.txt";
    std::ofstream(written) << "# kind seed hand records digest\n" << actual;
    for (std::size_t i = 0; i < std::max(got.size(), want.size()); ++i) {
        const std::string g = i < got.size() ? got[i] : "(none)";
        const std::string w = i < want.size() ? want[i] : "(none)";
        if (g != w) {
            ADD_FAILURE() << "first hand that differs: got \"" << g << "\", golden \"" << w
                          << "\"; the digests of "
                          << "this build are in " << written.string();
            break;
        }
    }
}

}  // namespace
