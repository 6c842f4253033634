// cmdline::CArgs: reads a program's options one at a time, so that every program of the project answers a
// bad option alike: the reason (which option, what it takes, what it was given), then the usage, exit
// code 2. A value that is missing, or another option standing where the value should be ("--data
// --headless"), is refused rather than taken. Header-only; no state beyond the arguments.
#pragma once

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cmdline {

inline constexpr int EXIT_USAGE = 2;

class CArgs {
public:
    CArgs(int argc, char** argv) : m_args(argv + (argc > 0 ? 1 : 0), argv + argc) {}
    // The options left after another reader took its own (the deployment settings' parser).
    explicit CArgs(std::vector<std::string> args) : m_args(std::move(args)) {}

    // Moves to the next option; false once none is left.
    bool Next() {
        if (m_nNext >= m_args.size()) return false;
        m_strOption = m_args[m_nNext++];
        return true;
    }
    const std::string& Option() const { return m_strOption; }
    bool Is(std::string_view strName) const { return m_strOption == strName; }
    bool IsHelp() const { return Is("--help") || Is("-h"); }

    // The argument after the option.
    bool Value(std::string& strValue) {
        if (m_nNext >= m_args.size() || m_args[m_nNext].empty() || m_args[m_nNext].starts_with("--")) {
            m_strError = "option " + m_strOption + " needs a value";
            return false;
        }
        strValue = m_args[m_nNext++];
        return true;
    }

    // A whole number from lMin to lMax.
    bool Number(long lMin, long lMax, long& lValue) {
        std::string strValue;
        if (!Value(strValue)) return false;
        char* pszEnd = nullptr;
        errno = 0;
        const long lRead = std::strtol(strValue.c_str(), &pszEnd, 10);
        if (strValue.empty() || *pszEnd != '\0' || errno != 0 || lRead < lMin || lRead > lMax) {
            m_strError = m_strOption + " takes a whole number from " + std::to_string(lMin) + " to " +
                         std::to_string(lMax) + ", not \"" + strValue + "\"";
            return false;
        }
        lValue = lRead;
        return true;
    }

    // One of the words listed.
    bool Choice(std::initializer_list<std::string_view> choices, std::string& strValue) {
        if (!Value(strValue)) return false;
        std::string strList;
        for (std::string_view choice : choices) {
            if (strValue == choice) return true;
            strList += (strList.empty() ? "" : "|") + std::string(choice);
        }
        m_strError = m_strOption + " takes " + strList + ", not \"" + strValue + "\"";
        return false;
    }

    // The current option is none of the program's.
    bool Unknown() {
        m_strError = "unknown option " + m_strOption;
        return false;
    }
    // Sets a reason of the program's own (options that exclude each other, a bad file).
    bool Fail(std::string strReason) {
        m_strError = std::move(strReason);
        return false;
    }
    const std::string& Error() const { return m_strError; }

private:
    std::vector<std::string> m_args;
    std::size_t m_nNext = 0;
    std::string m_strOption;
    std::string m_strError;
};

// A settings file of a program: one option a line, "name = value" (or a bare "name" for a flag), the
// option's name without its dashes; '#' starts a comment. Read into the options they stand for
// ("--name", "value"), in order, for a program to put before its command line, which then wins.
// False with the file and line in strError when the file cannot be read or a line is no option.
inline bool ReadSettingsFile(const std::string& strPath, std::vector<std::string>& args, std::string& strError) {
    std::FILE* pFile = std::fopen(strPath.c_str(), "r");
    if (pFile == nullptr) {
        strError = "cannot read the settings file " + strPath;
        return false;
    }
    auto trim = [](std::string text) {
        const std::size_t first = text.find_first_not_of(" \t\r\n");
        if (first == std::string::npos) return std::string();
        return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
    };
    char szLine[4096];
    bool bOk = true;
    for (int nLine = 1; bOk && std::fgets(szLine, sizeof(szLine), pFile) != nullptr; ++nLine) {
        std::string line = szLine;
        if (const std::size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        line = trim(line);
        if (line.empty()) continue;
        const std::size_t equals = line.find('=');
        const std::string name = trim(line.substr(0, equals));
        if (name.empty() || name.starts_with("-") || name.find_first_of(" \t") != std::string::npos) {
            strError = strPath + " line " + std::to_string(nLine) + ": \"" + line + "\" is no \"name = value\"";
            bOk = false;
            break;
        }
        args.push_back("--" + name);
        if (equals != std::string::npos) args.push_back(trim(line.substr(equals + 1)));
    }
    std::fclose(pFile);
    return bOk;
}

// "<program>: <reason>" and the usage on stderr; the exit code of a bad command line.
inline int Refuse(const char* pszProgram, const std::string& strReason, void (*pUsage)(std::FILE*, const char*)) {
    std::fprintf(stderr, "%s: %s\n", pszProgram, strReason.c_str());
    pUsage(stderr, pszProgram);
    return EXIT_USAGE;
}

}  // namespace cmdline
