#include "app/ScreenScript.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

bool ParseUnsigned(const std::string& strText, unsigned& uValue) {
    if (strText.empty() || strText.size() > 9) return false;
    for (char c : strText)
        if (c < '0' || c > '9') return false;
    uValue = static_cast<unsigned>(std::strtoul(strText.c_str(), nullptr, 10));
    return true;
}

bool IsScreen(const std::string& strName) {
    for (const char* pszScreen : SCRIPT_SCREENS)
        if (strName == pszScreen) return true;
    return false;
}

// Screenshot names become file names: letters, digits, '-' and '_' only.
bool IsFileNamePart(const std::string& strName) {
    if (strName.empty() || strName.size() > 64) return false;
    for (char c : strName) {
        const bool bOk = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!bOk) return false;
    }
    return true;
}

}  // namespace

bool ParseScreenScript(const std::string& strText, const std::string& strOrigin, std::vector<tagScriptStep>& steps,
                       std::string& strError) {
    steps.clear();
    std::istringstream lines(strText);
    std::string strLine;
    int nLine = 0;
    while (std::getline(lines, strLine)) {
        ++nLine;
        if (const auto at = strLine.find('#'); at != std::string::npos) strLine.resize(at);
        std::istringstream words(strLine);
        std::vector<std::string> w;
        for (std::string word; words >> word;) w.push_back(word);
        if (w.empty()) continue;
        auto fail = [&](const std::string& strWhy) {
            strError = strOrigin + ":" + std::to_string(nLine) + ": " + strWhy;
            return false;
        };
        tagScriptStep step{};
        step.nLine = nLine;
        const std::string& verb = w[0];
        const std::size_t nArgs = w.size() - 1;
        if (verb == "press") {
            if (nArgs != 1) return fail("press takes one widget name");
            step.kind = tagScriptStep::Kind::Press;
            step.strArgument = w[1];
        } else if (verb == "wait") {
            if (nArgs != 1 || !IsScreen(w[1])) return fail("wait takes logon, lobby, table, create or join");
            step.kind = tagScriptStep::Kind::Wait;
            step.strArgument = w[1];
        } else if (verb == "create") {
            if (nArgs != 2 || !ParseUnsigned(w[1], step.uKind) || !ParseUnsigned(w[2], step.uHands) ||
                (step.uKind != 316 && step.uKind != 324) || (step.uHands != 9 && step.uHands != 18))
                return fail("create takes the game (316 or 324) and the hands (9 or 18)");
            step.kind = tagScriptStep::Kind::Create;
        } else if (verb == "join") {
            if (nArgs != 1 || w[1].size() != 6 || !ParseUnsigned(w[1], step.uRoom) || w[1][0] == '0')
                return fail("join takes a six-digit room number that does not start with 0");
            step.kind = tagScriptStep::Kind::Join;
        } else if (verb == "back") {
            if (nArgs != 0) return fail("back takes nothing");
            step.kind = tagScriptStep::Kind::Back;
        } else if (verb == "screenshot") {
            if (nArgs != 1 || !IsFileNamePart(w[1])) return fail("screenshot takes a name of letters, digits, - and _");
            step.kind = tagScriptStep::Kind::Screenshot;
            step.strArgument = w[1];
        } else if (verb == "sleep") {
            char* pszEnd = nullptr;
            if (nArgs == 1) step.dSeconds = std::strtod(w[1].c_str(), &pszEnd);
            if (nArgs != 1 || pszEnd == w[1].c_str() || *pszEnd != 0 || !(step.dSeconds >= 0) || step.dSeconds > 3600)
                return fail("sleep takes a number of seconds");
            step.kind = tagScriptStep::Kind::Sleep;
        } else if (verb == "quit") {
            if (nArgs != 0) return fail("quit takes nothing");
            step.kind = tagScriptStep::Kind::Quit;
        } else {
            return fail("unknown action \"" + verb + "\"");
        }
        steps.push_back(step);
    }
    return true;
}

bool LoadScreenScript(const std::string& strPath, std::vector<tagScriptStep>& steps, std::string& strError) {
    std::ifstream file(strPath);
    if (!file) {
        strError = strPath + ": cannot be read";
        return false;
    }
    std::ostringstream text;
    text << file.rdbuf();
    return ParseScreenScript(text.str(), strPath, steps, strError);
}
