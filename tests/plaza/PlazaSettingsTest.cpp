// The deployment settings: defaults, settings file, command line, and the checks on each value.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "plaza/PlazaSettings.h"

namespace {

std::string WriteFile(const std::string& name, const std::string& text) {
    std::string path = testing::TempDir() + name;
    std::ofstream(path) << text;
    return path;
}

bool Parse(tagPlazaSettings& settings, std::vector<const char*> args, std::vector<std::string>& rest,
           std::string& error) {
    args.insert(args.begin(), "tarnwick");
    return plazasettings::ParseCommandLine(settings, static_cast<int>(args.size()), args.data(), rest, error);
}

TEST(PlazaSettings, DefaultsAreTheDeploymentValues) {
    tagPlazaSettings settings;
    EXPECT_EQ(settings.strLogonHost, "127.0.0.1");
    EXPECT_EQ(settings.wLogonPort, 8200);
    EXPECT_EQ(settings.strClientGID, "D5B9B24E-2BBF-40A4-ACA0-C9D2D5DA31EE");
    EXPECT_EQ(settings.strApplicationID, "TWv1.0.0");
    EXPECT_EQ(settings.strRegisterPassword, "9C10168F6E44661F1996192E6AA9A667");
    EXPECT_EQ(settings.strDownloadPage, "http://127.0.0.1:8280/download/");
}

TEST(PlazaSettings, CommandLineOverridesTheFileAndLeavesOtherArguments) {
    std::string path = WriteFile("plaza_settings.conf",
                                 "# deployment\n"
                                 "logon_server_host = files.example\n"
                                 "logon_server_port=8300\n"
                                 "\n"
                                 "application_id = ABv2.0.0\n");
    tagPlazaSettings settings;
    std::vector<std::string> rest;
    std::string error;
    ASSERT_TRUE(Parse(settings,
                      {"--nickname", "Bo", "--logon-server-port", "8400", "--settings", path.c_str(),
                       "--client-gid", "0123ABCD-0000-1111-2222-333344445555"},
                      rest, error))
        << error;
    EXPECT_EQ(settings.strLogonHost, "files.example");
    EXPECT_EQ(settings.wLogonPort, 8400);
    EXPECT_EQ(settings.strApplicationID, "ABv2.0.0");
    EXPECT_EQ(settings.strClientGID, "0123ABCD-0000-1111-2222-333344445555");
    EXPECT_EQ(rest, (std::vector<std::string>{"--nickname", "Bo"}));

    ASSERT_TRUE(Parse(settings, {"--server", "10.0.0.2:9100"}, rest, error)) << error;
    EXPECT_EQ(settings.strLogonHost, "10.0.0.2");
    EXPECT_EQ(settings.wLogonPort, 9100);
    std::remove(path.c_str());
}

TEST(PlazaSettings, BadValuesAreRefusedWithAReason) {
    struct Case {
        std::vector<const char*> args;
        const char* reasonPart;
    };
    const Case cases[] = {
        {{"--server", "nohost"}, "host:port"},
        {{"--server", "127.0.0.1:0"}, "port"},
        {{"--server", "127.0.0.1:65536"}, "port"},
        {{"--logon-server-host", "a host"}, "host"},
        {{"--logon-server-host", "0123456789012345678901234567890123456789012345"}, "host"},
        {{"--client-gid", "d5b9b24e-2bbf-40a4-aca0-c9d2d5da31ee"}, "GID"},
        {{"--client-gid", "D5B9B24E2BBF40A4ACA0C9D2D5DA31EE"}, "GID"},
        {{"--registration-password-digest", "9C10168F"}, "digest"},
        {{"--download-page-address", "ftp://x/"}, "http://"},
        {{"--application-id"}, "needs a value"},
        {{"--settings", "/nonexistent/plaza.conf"}, "cannot read"},
    };
    for (const Case& c : cases) {
        tagPlazaSettings settings;
        std::vector<std::string> rest;
        std::string error;
        EXPECT_FALSE(Parse(settings, c.args, rest, error)) << c.args[0];
        EXPECT_NE(error.find(c.reasonPart), std::string::npos) << error;
    }
    // The reason for a bad digest never repeats the value.
    tagPlazaSettings settings;
    std::string error;
    EXPECT_FALSE(plazasettings::SetValue(settings, "registration_password_digest", "SECRET-VALUE", error));
    EXPECT_EQ(error.find("SECRET"), std::string::npos);
}

TEST(PlazaSettings, ABadFileLineNamesTheLine) {
    std::string path = WriteFile("plaza_bad.conf", "logon_server_port = 8300\nno equals sign\n");
    tagPlazaSettings settings;
    std::string error;
    EXPECT_FALSE(plazasettings::LoadFile(settings, path, error));
    EXPECT_NE(error.find(":2:"), std::string::npos) << error;
    EXPECT_EQ(settings.wLogonPort, 8300);  // lines before the bad one stay applied
    std::remove(path.c_str());
}

TEST(PlazaSettings, InstalledSettingsAreWhatReadersGet) {
    tagPlazaSettings settings;
    settings.wLogonPort = 9999;
    plazasettings::Install(settings);
    EXPECT_EQ(plazasettings::Current().wLogonPort, 9999);
    plazasettings::Install(tagPlazaSettings{});
    EXPECT_EQ(plazasettings::Current().wLogonPort, 8200);
}

}  // namespace
