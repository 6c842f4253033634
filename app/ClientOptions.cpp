#include "app/ClientOptions.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kernel/CommandLine.h"

namespace {

// "--wechat-nickname" -> "wechat_nickname".
std::string KeyOfOption(const std::string& strOption) {
    std::string key = strOption.substr(2);
    for (char& c : key)
        if (c == '-') c = '_';
    return key;
}

const char* const QUIT_SCREENS[] = {"logon", "lobby", "table"};

// The autoplayer's options go together with --autoplay and not with the script's.
bool CheckAutoplayOptions(tagClientOptions& options, std::string& strError) {
    if (!options.bAutoplay) {
        if (options.wAutoplayKind != 0 || options.dwJoinRoom != 0 || options.bCreateOnly ||
            options.bAutoplayLevelGiven) {
            strError = "--kind, --join, --create-only and --autoplay-level need --autoplay";
            return false;
        }
        return true;
    }
    if (options.dwJoinRoom != 0 && options.bCreateOnly) {
        strError = "--join and --create-only exclude each other: one joins a room, the other creates it";
        return false;
    }
    if (!options.strScriptFile.empty() || !options.strQuitAt.empty()) {
        strError = "--autoplay plays by itself: it does not take --script or --quit-at";
        return false;
    }
    if (!options.bTimeoutGiven) options.dTimeoutSeconds = AUTOPLAY_DEFAULT_TIMEOUT;
    return true;
}

}  // namespace

void PrintClientUsage(std::FILE* pFile, const char* pszProgram) {
    std::fprintf(pFile,
                 "usage: %s [options]\n"
                 "The PaoHuZi and PengHuZi client. Without --server it starts the reference log-on and game\n"
                 "servers in this process; it opens a window, or renders offscreen without a display.\n"
                 "\n"
                 "  --server HOST:PORT        use this log-on server instead of starting the local ones\n"
                 "  --logon-server-port N     port of the local log-on server (default 8200; a free one\n"
                 "                            when it is taken)\n"
                 "  --settings FILE           deployment settings (key = value lines)\n"
                 "  --wechat-nickname NAME    who the desktop's WeChat says you are (also --wechat-sex 1|2,\n"
                 "                            --wechat-unionid ID, --wechat-headimgurl URL)\n"
                 "  --microphone-file WAV     record voice from this file instead of the microphone\n"
                 "  --headless                render offscreen even with a display\n"
                 "  --windowed                open a window even when it would be headless\n"
                 "  --screenshot DIR          write a PNG at every screen change and panel opening,\n"
                 "                            numbered in order and named by the screen (0001-logon.png ...);\n"
                 "                            with --autoplay at every deal, offer, round end and final\n"
                 "                            settlement (0001-316-hand1-deal.png ... NNNN-324-hand9-final.png)\n"
                 "  --quit-at logon|lobby|table  leave with code 0 once that screen is shown and settled\n"
                 "  --timeout SECONDS         how long --quit-at and the script may take (default 60), or\n"
                 "                            the whole --autoplay run (default 900); past it the client\n"
                 "                            leaves with code 3 and says why\n"
                 "  --script FILE             follow the screen actions of the file, one per line:\n"
                 "                              press NAME         tap the visible widget named NAME\n"
                 "                              wait SCREEN        until logon, lobby, table, create or join\n"
                 "                                                 is shown and settled\n"
                 "                              create KIND HANDS  open a room: 316 or 324, 9 or 18 hands\n"
                 "                              join NUMBER        type the six-digit room number\n"
                 "                              back               the back key\n"
                 "                              screenshot NAME    a screenshot named NAME now\n"
                 "                              sleep SECONDS      let the screens run that long\n"
                 "                              quit               leave with code 0\n"
                 "                            '#' starts a comment; a step that cannot be done within\n"
                 "                            --timeout ends the client with code 3 and the line number\n"
                 "  --list-widgets            print the names `press` can tap on every screen as it comes\n"
                 "                            to rest (\"tarnwick: widgets on lobby: Button_create ...\")\n"
                 "  --autoplay                play by itself through the screens: log on, create a 9-hand\n"
                 "                            room, play every hand to the final settlement; one PaoHuZi\n"
                 "                            room, then one PengHuZi room (bots fill the chairs), a summary\n"
                 "                            at the end; exit 0 when every room reached its final settlement,\n"
                 "                            3 on timeout (--timeout, default 900 for the whole run).\n"
                 "                            Headless it plays as fast as it can; a window plays in real\n"
                 "                            time. Without a display, scripts/run starts it with --headless\n"
                 "                            --screenshot <data folder>/autoplay-shots\n"
                 "  --kind 316|324            with --autoplay: only that game\n"
                 "  --join NUMBER             with --autoplay: join that six-digit room instead of creating one\n"
                 "  --autoplay-level LEVEL    with --autoplay: play easy, normal (default) or strong, as\n"
                 "                            the server bots of that level do\n"
                 "  --create-only             with --autoplay: create a room without server bots and wait\n"
                 "                            for other players to join it\n"
                 "  --resources DIR           the resource folder (default: the build's res/)\n"
                 "  --data DIR                the writable folder (settings, saved accounts, server data)\n"
                 "  --frames N                stop after N frames\n"
                 "  --verbose                 show the diagnostic log\n"
                 "  --walkthrough [options]   the terminal walk-through of one log-on conversation\n"
                 "                            (its own options: --walkthrough --help)\n",
                 pszProgram);
}

ClientCommand ParseClientOptions(int argc, char** argv, tagClientOptions& options, std::string& strError) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--walkthrough") == 0) return ClientCommand::Walkthrough;
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) return ClientCommand::Help;
        if (std::strcmp(argv[i], "--server") == 0) options.bExternalServer = true;
    }
    std::vector<std::string> rest;
    if (!plazasettings::ParseCommandLine(options.plaza, argc, argv, rest, strError)) return ClientCommand::Error;

    cmdline::CArgs args(std::move(rest));
    auto fail = [&] {
        strError = args.Error();
        return ClientCommand::Error;
    };
    while (args.Next()) {
        std::string value;
        long lValue = 0;
        if (args.Is("--headless")) {
            options.bHeadless = true;
        } else if (args.Is("--windowed")) {
            options.bHeadless = false;
        } else if (args.Is("--verbose")) {
            options.bVerbose = true;
        } else if (args.Is("--list-widgets")) {
            options.bListWidgets = true;
        } else if (args.Is("--frames")) {
            if (!args.Number(1, 1000000000, lValue)) return fail();  // the engine's own option
        } else if (args.Is("--screenshot") || args.Is("--script") || args.Is("--resources") || args.Is("--data")) {
            if (!args.Value(value)) return fail();
            (args.Is("--screenshot") ? options.strScreenshotDir
             : args.Is("--script")   ? options.strScriptFile
             : args.Is("--resources") ? options.strResourceDir
                                      : options.strDataDir) = value;
        } else if (args.Is("--quit-at")) {
            if (!args.Choice({QUIT_SCREENS[0], QUIT_SCREENS[1], QUIT_SCREENS[2]}, options.strQuitAt)) return fail();
        } else if (args.Is("--timeout")) {
            if (!args.Value(value)) return fail();
            char* pszEnd = nullptr;
            const double dSeconds = std::strtod(value.c_str(), &pszEnd);
            if (pszEnd == value.c_str() || *pszEnd != 0 || !(dSeconds > 0) || dSeconds > 86400) {
                strError = "--timeout takes a number of seconds above 0, not \"" + value + "\"";
                return ClientCommand::Error;
            }
            options.dTimeoutSeconds = dSeconds;
            options.bTimeoutGiven = true;
        } else if (args.Is("--autoplay")) {
            options.bAutoplay = true;
        } else if (args.Is("--create-only")) {
            options.bCreateOnly = true;
        } else if (args.Is("--autoplay-level")) {
            if (!args.Choice({"easy", "normal", "strong"}, value)) return fail();
            options.autoplayLevel = *backend::ParseBotLevel(value);
            options.bAutoplayLevelGiven = true;
        } else if (args.Is("--kind")) {
            if (!args.Choice({"316", "324"}, value)) return fail();
            options.wAutoplayKind = static_cast<WORD>(std::stoi(value));
        } else if (args.Is("--join")) {
            if (!args.Value(value)) return fail();
            const bool bSixDigits =
                value.size() == 6 && value.find_first_not_of("0123456789") == std::string::npos;
            if (!bSixDigits || value == "000000") {
                strError = "--join takes a six-digit room number, not \"" + value + "\"";
                return ClientCommand::Error;
            }
            options.dwJoinRoom = static_cast<DWORD>(std::stoul(value));
        } else if (args.Option().starts_with("--") && device::devicesettings::IsKey(KeyOfOption(args.Option()))) {
            if (!args.Value(value)) return fail();
            if (!device::devicesettings::SetValue(options.device, KeyOfOption(args.Option()), value, strError))
                return ClientCommand::Error;
        } else {
            args.Unknown();
            return fail();
        }
    }
    return CheckAutoplayOptions(options, strError) ? ClientCommand::Run : ClientCommand::Error;
}
