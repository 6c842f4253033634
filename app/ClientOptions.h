// The command line of tarnwick, the graphical client: where the servers are (embedded unless
// --server names others), how the window runs (windowed, headless), where screenshots go, which
// screen to quit at, the script of screen actions to follow, and the autoplayer's rooms.
#pragma once

#include <string>
#include <vector>

#include "backend/game/BotStrategy.h"
#include "device/DeviceSettings.h"
#include "plaza/PlazaSettings.h"

struct tagClientOptions {
    tagPlazaSettings plaza;
    device::tagDeviceSettings device;
    bool bExternalServer = false;  // --server: use that log-on server, start none here
    bool bHeadless = false;
    std::string strScreenshotDir;  // --screenshot DIR
    std::string strQuitAt;         // --quit-at logon|lobby|table
    double dTimeoutSeconds = 60;   // --timeout SECONDS: for --quit-at and the script
    std::string strScriptFile;     // --script FILE
    bool bListWidgets = false;     // --list-widgets: print the pressable widgets of every screen
    std::string strResourceDir;    // --resources DIR (default: the build's res/)
    std::string strDataDir;        // --data DIR (default: the user's data folder)
    bool bVerbose = false;
    // --autoplay: the client plays rooms by itself through the screens.
    bool bAutoplay = false;
    WORD wAutoplayKind = 0;       // --kind 316|324: only that game (0: one room of each)
    DWORD dwJoinRoom = 0;         // --join NUMBER: join that room instead of creating one
    bool bCreateOnly = false;     // --create-only: a room without server bots, waiting for people
    // --autoplay-level: how well the autoplayer plays (the server bots' strategy of that level).
    backend::BotLevel autoplayLevel = backend::BotLevel::Normal;
    bool bAutoplayLevelGiven = false;
    bool bTimeoutGiven = false;   // autoplay's own default timeout applies otherwise
};

// How long a whole autoplay run may take unless --timeout says otherwise.
inline constexpr double AUTOPLAY_DEFAULT_TIMEOUT = 900;

// "help" (print the usage, exit 0), "walkthrough" (hand the rest to the terminal walk-through),
// "run", or "error" with a reason.
enum class ClientCommand { Run, Help, Walkthrough, Error };

ClientCommand ParseClientOptions(int argc, char** argv, tagClientOptions& options, std::string& strError);
void PrintClientUsage(std::FILE* pFile, const char* pszProgram);
