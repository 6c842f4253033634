// The script of screen actions that tarnwick follows with --script: one action per line,
//   press NAME | wait SCREEN | create KIND HANDS | join NUMBER | back | screenshot NAME |
//   sleep SECONDS | quit
// with '#' comments and blank lines. Parsing checks every line before the client starts.
#pragma once

#include <string>
#include <vector>

struct tagScriptStep {
    enum class Kind { Press, Wait, Create, Join, Back, Screenshot, Sleep, Quit } kind;
    std::string strArgument;  // press: the widget; wait: the screen; screenshot: the name
    unsigned uKind = 0;       // create: 316 or 324
    unsigned uHands = 0;      // create: 9 or 18
    unsigned uRoom = 0;       // join: the room number
    double dSeconds = 0;      // sleep
    int nLine = 0;
};

// The screens "wait" knows.
inline constexpr const char* SCRIPT_SCREENS[] = {"logon", "lobby", "table", "create", "join"};

// False with "FILE:LINE: reason" for the first line that is not an action.
bool ParseScreenScript(const std::string& strText, const std::string& strOrigin, std::vector<tagScriptStep>& steps,
                       std::string& strError);
bool LoadScreenScript(const std::string& strPath, std::vector<tagScriptStep>& steps, std::string& strError);
