// Checks and applies the deployment settings from their three sources: defaults, file, command line.
#include "plaza/PlazaSettings.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <fstream>
#include <mutex>

namespace plazasettings {

namespace {

std::mutex g_Mutex;
tagPlazaSettings g_Settings;

// Characters of the log-on server address the user record and the mission manager keep.
constexpr std::size_t MAX_HOST_LENGTH = 45;
// The update address is kept in a 100-unit text with its terminator.
constexpr std::size_t MAX_DOWNLOAD_LENGTH = 99;
constexpr std::size_t MAX_APPLICATION_ID_LENGTH = 32;

std::string Trim(const std::string& text) {
    auto notSpace = [](unsigned char c) { return !std::isspace(c); };
    auto first = std::find_if(text.begin(), text.end(), notSpace);
    auto last = std::find_if(text.rbegin(), text.rend(), notSpace).base();
    return first < last ? std::string(first, last) : std::string();
}

bool IsUpperHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

bool IsGuidText(const std::string& text) {
    if (text.size() != 36) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        bool bDash = i == 8 || i == 13 || i == 18 || i == 23;
        if (bDash ? text[i] != '-' : !IsUpperHex(text[i])) return false;
    }
    return true;
}

bool IsDigestText(const std::string& text) {
    return text.size() == 32 && std::all_of(text.begin(), text.end(), IsUpperHex);
}

bool IsPlainText(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return c > 0x20 && c < 0x7F; });
}

bool ParsePort(const std::string& text, WORD& wPort) {
    unsigned value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value == 0 || value > 0xFFFF) return false;
    wPort = static_cast<WORD>(value);
    return true;
}

bool CheckHost(const std::string& strHost, std::string& strError) {
    if (strHost.empty() || strHost.size() > MAX_HOST_LENGTH || !IsPlainText(strHost)) {
        strError = "log-on server host must be 1 to 45 printable characters: \"" + strHost + "\"";
        return false;
    }
    return true;
}

// The file key for a command-line option ("--logon-server-port" -> "logon_server_port").
std::string KeyOfOption(const std::string& option) {
    std::string key = option.substr(2);
    std::replace(key.begin(), key.end(), '-', '_');
    return key;
}

bool IsSettingKey(const std::string& key) {
    for (const char* known : {KEY_LOGON_HOST, KEY_LOGON_PORT, KEY_CLIENT_GID, KEY_APPLICATION_ID,
                              KEY_REGISTER_PASSWORD, KEY_DOWNLOAD_PAGE})
        if (key == known) return true;
    return false;
}

}  // namespace

bool SetValue(tagPlazaSettings& settings, const std::string& strKey, const std::string& strValue,
              std::string& strError) {
    if (strKey == KEY_LOGON_HOST) {
        if (!CheckHost(strValue, strError)) return false;
        settings.strLogonHost = strValue;
    } else if (strKey == KEY_LOGON_PORT) {
        if (!ParsePort(strValue, settings.wLogonPort)) {
            strError = "log-on server port must be 1 to 65535: \"" + strValue + "\"";
            return false;
        }
    } else if (strKey == KEY_CLIENT_GID) {
        if (!IsGuidText(strValue)) {
            strError = "client GID must be 8-4-4-4-12 upper-case hexadecimal: \"" + strValue + "\"";
            return false;
        }
        settings.strClientGID = strValue;
    } else if (strKey == KEY_APPLICATION_ID) {
        if (strValue.empty() || strValue.size() > MAX_APPLICATION_ID_LENGTH || !IsPlainText(strValue)) {
            strError = "application id must be 1 to 32 printable characters";
            return false;
        }
        settings.strApplicationID = strValue;
    } else if (strKey == KEY_REGISTER_PASSWORD) {
        // The value is a credential: the reason never repeats it.
        if (!IsDigestText(strValue)) {
            strError = "registration password digest must be 32 upper-case hexadecimal digits";
            return false;
        }
        settings.strRegisterPassword = strValue;
    } else if (strKey == KEY_DOWNLOAD_PAGE) {
        if (strValue.rfind("http://", 0) != 0 || strValue.size() > MAX_DOWNLOAD_LENGTH ||
            !IsPlainText(strValue)) {
            strError = "download page address must be an http:// address of at most 99 characters";
            return false;
        }
        settings.strDownloadPage = strValue;
    } else {
        strError = "unknown setting \"" + strKey + "\"";
        return false;
    }
    return true;
}

bool LoadFile(tagPlazaSettings& settings, const std::string& strPath, std::string& strError) {
    std::ifstream file(strPath);
    if (!file) {
        strError = "cannot read settings file " + strPath;
        return false;
    }
    std::string line;
    for (int nLine = 1; std::getline(file, line); ++nLine) {
        std::string text = Trim(line);
        if (text.empty() || text[0] == '#') continue;
        auto equal = text.find('=');
        std::string reason;
        if (equal == std::string::npos) {
            reason = "expected key = value";
        } else if (SetValue(settings, Trim(text.substr(0, equal)), Trim(text.substr(equal + 1)), reason)) {
            continue;
        }
        strError = strPath + ":" + std::to_string(nLine) + ": " + reason;
        return false;
    }
    return true;
}

bool ParseServer(const std::string& strText, std::string& strHost, WORD& wPort, std::string& strError) {
    auto colon = strText.rfind(':');
    if (colon == std::string::npos) {
        strError = "server must be host:port: \"" + strText + "\"";
        return false;
    }
    std::string host = strText.substr(0, colon);
    WORD port = 0;
    if (!CheckHost(host, strError)) return false;
    if (!ParsePort(strText.substr(colon + 1), port)) {
        strError = "server port must be 1 to 65535: \"" + strText + "\"";
        return false;
    }
    strHost = host;
    wPort = port;
    return true;
}

bool ParseCommandLine(tagPlazaSettings& settings, int argc, const char* const* argv,
                      std::vector<std::string>& rest, std::string& strError) {
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
    auto valueAfter = [&](std::size_t i, std::string& value) {
        if (i + 1 >= args.size()) {
            strError = "option " + args[i] + " needs a value";
            return false;
        }
        value = args[i + 1];
        return true;
    };

    // The file first, so that every other option overrides it.
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] != "--settings") continue;
        std::string path;
        if (!valueAfter(i, path) || !LoadFile(settings, path, strError)) return false;
        ++i;
    }
    rest.clear();
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        std::string value;
        if (arg == "--settings") {
            ++i;
        } else if (arg == "--server") {
            if (!valueAfter(i++, value) ||
                !ParseServer(value, settings.strLogonHost, settings.wLogonPort, strError))
                return false;
        } else if (arg.rfind("--", 0) == 0 && IsSettingKey(KeyOfOption(arg))) {
            if (!valueAfter(i++, value) || !SetValue(settings, KeyOfOption(arg), value, strError))
                return false;
        } else {
            rest.push_back(arg);
        }
    }
    return true;
}

tagPlazaSettings Current() {
    std::lock_guard lock(g_Mutex);
    return g_Settings;
}

void Install(const tagPlazaSettings& settings) {
    std::lock_guard lock(g_Mutex);
    g_Settings = settings;
}

}  // namespace plazasettings
