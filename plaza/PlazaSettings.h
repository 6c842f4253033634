// The deployment's settings of the plaza services: where the log-on server is, how the client build
// introduces itself, the registration password digest and the download page of updates. One struct
// with the deployment defaults, overridable by a settings file ("key = value" lines) and by the
// command line; the process installs the result once at start-up and every reader takes a copy.
#pragma once

#include <string>
#include <vector>

#include "kernel/KernelTypes.h"

struct tagPlazaSettings {
    std::string strLogonHost = "127.0.0.1";
    WORD wLogonPort = 8200;
    // Identifies the client build to the log-on server; sent with log-on and registration.
    std::string strClientGID = "D5B9B24E-2BBF-40A4-ACA0-C9D2D5DA31EE";
    std::string strApplicationID = "TWv1.0.0";
    // The fixed log-on and bank password digest of accounts registered through WeChat.
    std::string strRegisterPassword = "9C10168F6E44661F1996192E6AA9A667";
    // Where an update is fetched when the server names no address of its own.
    std::string strDownloadPage = "http://127.0.0.1:8280/download/";
};

namespace plazasettings {

// The keys of the settings file; the command line takes the same names as "--key value" with
// dashes for underscores ("--logon-server-port 8300"), and "--server host:port" for both parts.
inline constexpr const char* KEY_LOGON_HOST = "logon_server_host";
inline constexpr const char* KEY_LOGON_PORT = "logon_server_port";
inline constexpr const char* KEY_CLIENT_GID = "client_gid";
inline constexpr const char* KEY_APPLICATION_ID = "application_id";
inline constexpr const char* KEY_REGISTER_PASSWORD = "registration_password_digest";
inline constexpr const char* KEY_DOWNLOAD_PAGE = "download_page_address";

// Sets one value by its file key after checking it; false with a reason for an unknown key or a
// value the client cannot use (a host that does not fit the 45-character address field, a port
// outside 1..65535, a GID that is not 8-4-4-4-12 upper-case hexadecimal, a digest that is not 32
// upper-case hexadecimal digits, a download address that is not http:// or longer than 99
// characters).
bool SetValue(tagPlazaSettings& settings, const std::string& strKey, const std::string& strValue,
              std::string& strError);

// Reads "key = value" lines ('#' starts a comment line, blank lines are skipped) over the settings.
// False with a reason (naming the file and line) when the file cannot be read or a line is bad; the
// settings then keep the values of the lines before it.
bool LoadFile(tagPlazaSettings& settings, const std::string& strPath, std::string& strError);

// "host:port" -> both parts, checked as above.
bool ParseServer(const std::string& strText, std::string& strHost, WORD& wPort, std::string& strError);

// Applies the command line over the settings: "--settings FILE" first (wherever it stands), then
// the other plaza options in order, so the command line wins over the file. Arguments that are not
// plaza options are left in order in `rest` for the program (argv[0] is skipped). False with a
// reason for a bad file, a bad value or an option missing its value.
bool ParseCommandLine(tagPlazaSettings& settings, int argc, const char* const* argv,
                      std::vector<std::string>& rest, std::string& strError);

// The settings in force for this process (the defaults until Install is called). Thread-safe.
tagPlazaSettings Current();
void Install(const tagPlazaSettings& settings);

}  // namespace plazasettings
