// The reference face server, seen by an independent HTTP client (cpp-httplib's): whole files,
// byte ranges, redirects, 404, a folder that cannot be left, and the face pictures it draws.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>
#include <httplib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "backend/http/FaceServer.h"

namespace {

class FaceServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_Root = std::filesystem::temp_directory_path() / ("tarnwick-face-test-" + std::to_string(getpid()));
        std::filesystem::remove_all(m_Root);
        std::filesystem::create_directories(m_Root / "outside");
        std::ofstream(m_Root / "outside" / "secret.txt") << "not for the web";
        m_strFolder = (m_Root / "faces").string();
        m_pServer = std::make_unique<backend::CFaceServer>(m_strFolder);
        ASSERT_TRUE(m_pServer->Start());
        std::ofstream(m_strFolder + "/7.png", std::ios::binary) << m_strPicture;
        m_pClient = std::make_unique<httplib::Client>("127.0.0.1", m_pServer->GetPort());
    }
    void TearDown() override {
        m_pClient.reset();
        m_pServer.reset();
        std::filesystem::remove_all(m_Root);
    }

    std::filesystem::path m_Root;
    std::string m_strFolder;
    std::string m_strPicture = std::string(3000, 'p') + "end";
    std::unique_ptr<backend::CFaceServer> m_pServer;
    std::unique_ptr<httplib::Client> m_pClient;
};

TEST_F(FaceServerTest, ServesWholeFilesAndByteRanges) {
    auto whole = m_pClient->Get("/7.png");
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->status, 200);
    EXPECT_EQ(whole->body, m_strPicture);
    EXPECT_EQ(whole->get_header_value("Content-Length"), std::to_string(m_strPicture.size()));

    auto tail = m_pClient->Get("/7.png", {{"Range", "bytes=3000-"}});
    ASSERT_TRUE(tail);
    EXPECT_EQ(tail->status, 206);
    EXPECT_EQ(tail->body, "end");
    auto middle = m_pClient->Get("/7.png", {{"Range", "bytes=10-19"}});
    ASSERT_TRUE(middle);
    EXPECT_EQ(middle->status, 206);
    EXPECT_EQ(middle->body, m_strPicture.substr(10, 10));
    // A range without its unit is no range the server honours.
    auto unitless = m_pClient->Get("/7.png", {{"Range", "3000-"}});
    ASSERT_TRUE(unitless);
    EXPECT_NE(unitless->status, 206);
    EXPECT_NE(unitless->body, "end");
}

TEST_F(FaceServerTest, RedirectsAndNotFound) {
    m_pServer->AddRedirect("/old/7.png", "/7.png", 301);
    m_pServer->AddRedirect("/away.png", "http://127.0.0.1:1/7.png", 302);
    auto moved = m_pClient->Get("/old/7.png");
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->status, 301);
    EXPECT_EQ(moved->get_header_value("Location"), "/7.png");
    auto away = m_pClient->Get("/away.png");
    ASSERT_TRUE(away);
    EXPECT_EQ(away->status, 302);
    EXPECT_EQ(away->get_header_value("Location"), "http://127.0.0.1:1/7.png");

    for (const char* pszPath : {"/8.png", "/../outside/secret.txt", "/face/../../outside/secret.txt", "/%2e%2e/outside/secret.txt"}) {
        auto missing = m_pClient->Get(pszPath);
        ASSERT_TRUE(missing) << pszPath;
        EXPECT_EQ(missing->status, 404) << pszPath;
        EXPECT_EQ(missing->body.find("not for the web"), std::string::npos) << pszPath;
    }
}

TEST_F(FaceServerTest, DrawsAFacePictureForANewUserAndServesItAtItsAddress) {
    EXPECT_EQ(m_pServer->FaceAddress(1024),
              "http://127.0.0.1:" + std::to_string(m_pServer->GetPort()) + "/face/1024.png");
    ASSERT_TRUE(m_pServer->EnsureFacePicture(1024));
    auto face = m_pClient->Get("/face/1024.png");
    ASSERT_TRUE(face);
    ASSERT_EQ(face->status, 200);
    SDL_Surface* pSurface = IMG_Load_RW(SDL_RWFromConstMem(face->body.data(), static_cast<int>(face->body.size())), 1);
    ASSERT_NE(pSurface, nullptr) << IMG_GetError();
    EXPECT_EQ(pSurface->w, 132);
    EXPECT_EQ(pSurface->h, 132);
    SDL_FreeSurface(pSurface);
    // Drawn and kept as the owner's alone, whatever the process's umask (the client sets none).
    namespace fs = std::filesystem;
    EXPECT_EQ(fs::status(m_strFolder + "/face/1024.png").permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::status(m_strFolder + "/face").permissions(), fs::perms::owner_all);
    EXPECT_EQ(fs::status(m_strFolder).permissions(), fs::perms::owner_all);
    // A picture already there is kept.
    std::ofstream(m_strFolder + "/face/1025.png") << "own";
    EXPECT_TRUE(m_pServer->EnsureFacePicture(1025));
    EXPECT_EQ(m_pClient->Get("/face/1025.png")->body, "own");
}

TEST_F(FaceServerTest, StopsAndStartsAgain) {
    std::uint16_t wPort = m_pServer->GetPort();
    m_pClient.reset();
    m_pServer->Stop();
    EXPECT_FALSE(m_pServer->IsRunning());
    httplib::Client client("127.0.0.1", wPort);
    EXPECT_FALSE(client.Get("/7.png"));
    ASSERT_TRUE(m_pServer->Start("127.0.0.1", wPort));
    auto again = client.Get("/7.png");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 200);
    backend::CFaceServer other(m_strFolder);
    EXPECT_FALSE(other.Start("127.0.0.1", wPort));  // the port is taken
}

}  // namespace
