// tarnwick-arena: hands of one game between bot strategies, in one process, through the real table
// handlers and the records a client gets (Arena.h), and the figures of each strategy.
#include <cstdio>
#include <string>
#include <thread>

#include "kernel/CommandLine.h"
#include "kernel/LvLog.h"
#include "tools/arena/Arena.h"

namespace {

void PrintUsage(std::FILE* pFile, const char* pszProgram) {
    std::fprintf(pFile,
                 "usage: %s --kind 316|324 --hands N --seats A,B,C[,D] [--seed S] [--jobs N]\n"
                 "Plays N hands (rooms of 9) between bot strategies, one named per chair, through the real\n"
                 "table handlers, with the seats rotated from room to room so that each strategy sits in\n"
                 "every chair; reports per strategy the hands won, drawn hands, the mean score per hand\n"
                 "with its 95 %% confidence interval, pao given, hu kinds and the time per decision.\n"
                 "  --kind KIND     316 (PaoHuZi, 3 seats) or 324 (PengHuZi, 4 seats)\n"
                 "  --hands N       hands to play (default 900)\n"
                 "  --seats LIST    a strategy per chair, comma-separated: easy, normal, strong\n"
                 "                  (default: strong and the others normal)\n"
                 "  --seed S        the deals of the run: the same seed plays the same hands (default 1)\n"
                 "  --jobs N        threads that play rooms side by side (default 1); the figures do not\n"
                 "                  change with it, the decision times may\n",
                 pszProgram);
}

std::vector<std::string> SplitList(const std::string& strText) {
    std::vector<std::string> items;
    std::size_t nAt = 0;
    for (;;) {
        const std::size_t nComma = strText.find(',', nAt);
        items.push_back(strText.substr(nAt, nComma == std::string::npos ? std::string::npos : nComma - nAt));
        if (nComma == std::string::npos) return items;
        nAt = nComma + 1;
    }
}

enum class Parsed { Run, Help, Error };

Parsed ParseOptions(int argc, char** argv, arena::tagArenaOptions& options, std::string& strError) {
    cmdline::CArgs args(argc, argv);
    auto fail = [&] {
        strError = args.Error();
        return Parsed::Error;
    };
    std::string strSeats;
    while (args.Next()) {
        long lValue = 0;
        std::string strValue;
        if (args.IsHelp()) return Parsed::Help;
        if (args.Is("--kind")) {
            if (!args.Choice({"316", "324"}, strValue)) return fail();
            options.wKindID = static_cast<WORD>(std::stoi(strValue));
        } else if (args.Is("--hands")) {
            if (!args.Number(1, 100'000'000, lValue)) return fail();
            options.qwHands = static_cast<std::uint64_t>(lValue);
        } else if (args.Is("--seats")) {
            if (!args.Value(strSeats)) return fail();
        } else if (args.Is("--seed")) {
            if (!args.Number(0, 0x7FFFFFFFFFFFFFFFL, lValue)) return fail();
            options.qwSeed = static_cast<std::uint64_t>(lValue);
        } else if (args.Is("--jobs")) {
            if (!args.Number(1, 256, lValue)) return fail();
            options.nJobs = static_cast<unsigned>(lValue);
        } else {
            args.Unknown();
            return fail();
        }
    }
    const std::size_t nChairs = options.wKindID == 316 ? 3 : 4;
    if (strSeats.empty()) {
        options.Seats.assign(nChairs, "normal");
        options.Seats[0] = "strong";
    } else {
        options.Seats = SplitList(strSeats);
    }
    if (options.Seats.size() != nChairs) {
        strError = "--seats names " + std::to_string(nChairs) + " strategies for kind " +
                   std::to_string(options.wKindID) + ", not " + std::to_string(options.Seats.size());
        return Parsed::Error;
    }
    for (const std::string& seat : options.Seats) {
        backend::BotStrategyFactory factory;
        if (!arena::StrategyOfName(options.wKindID, seat, factory)) {
            strError = "--seats takes easy, normal or strong, not \"" + seat + "\"";
            return Parsed::Error;
        }
    }
    return Parsed::Run;
}

}  // namespace

int main(int argc, char** argv) {
    arena::tagArenaOptions options;
    std::string strError;
    switch (ParseOptions(argc, argv, options, strError)) {
        case Parsed::Help:
            PrintUsage(stdout, argv[0]);
            return 0;
        case Parsed::Error:
            return cmdline::Refuse(argv[0], strError, PrintUsage);
        case Parsed::Run:
            break;
    }
    // The handlers log every hand; the report is what the run is for.
    lvlog::SetLineHook([](std::string_view) { return false; });
    const arena::tagArenaReport report = arena::RunArena(options);
    std::fputs(arena::FormatReport(options, report).c_str(), stdout);
    return report.strError.empty() ? 0 : 1;
}
