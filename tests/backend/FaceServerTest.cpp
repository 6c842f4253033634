// The reference face server, seen by an independent HTTP client (cpp-httplib's): whole files,
// byte ranges, redirects, 404, a folder that cannot be left, and the face pictures it draws.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>
#include <httplib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "backend/http/FacePortrait.h"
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

// The players of one table tell each other apart by their faces: four ids in a row (as the accounts
// of one table often are) never share a background or a hair style, and any two of them differ in
// a good part of their pictures. A sheet of the first twenty-four is kept to look at.
TEST(FacePortraits, PlayersInARowGetFacesThatTellThemApart) {
    for (std::uint32_t dwFirst : {1u, 10001u, 200001u, 4294967290u}) {
        SCOPED_TRACE(dwFirst);
        std::vector<std::vector<std::uint32_t>> faces;
        for (std::uint32_t i = 0; i < 4; ++i) {
            const backend::tagFaceFeatures a = backend::FaceFeaturesOf(dwFirst + i);
            for (std::uint32_t j = 0; j < i; ++j) {
                const backend::tagFaceFeatures b = backend::FaceFeaturesOf(dwFirst + j);
                EXPECT_NE(a.nBackground, b.nBackground);
                if (i == j + 1) {
                    EXPECT_NE(a.nHairStyle, b.nHairStyle);
                }
            }
            faces.push_back(backend::DrawFacePortrait(dwFirst + i));
            ASSERT_EQ(faces.back().size(), static_cast<std::size_t>(backend::kFaceSize * backend::kFaceSize));
        }
        for (std::size_t i = 0; i < faces.size(); ++i)
            for (std::size_t j = 0; j < i; ++j) {
                std::size_t nDiffer = 0;
                for (std::size_t p = 0; p < faces[i].size(); ++p) nDiffer += faces[i][p] != faces[j][p];
                EXPECT_GT(nDiffer, faces[i].size() / 3) << i << " and " << j;
            }
        EXPECT_EQ(backend::DrawFacePortrait(dwFirst), faces.front()) << "the same user, the same face";
    }
#ifdef TARNWICK_TEST_ARTEFACTS
    constexpr int kPerRow = 8, kRows = 3, kSide = backend::kFaceSize;
    SDL_Surface* pSheet = SDL_CreateRGBSurfaceWithFormat(0, kSide * kPerRow, kSide * kRows, 32, SDL_PIXELFORMAT_RGBA32);
    ASSERT_NE(pSheet, nullptr);
    for (int n = 0; n < kPerRow * kRows; ++n) {
        const std::vector<std::uint32_t> face = backend::DrawFacePortrait(10001u + static_cast<std::uint32_t>(n));
        for (int y = 0; y < kSide; ++y) {
            auto* pRow = reinterpret_cast<Uint32*>(static_cast<Uint8*>(pSheet->pixels) + (n / kPerRow * kSide + y) * pSheet->pitch);
            for (int x = 0; x < kSide; ++x) {
                const std::uint32_t c = face[static_cast<std::size_t>(y * kSide + x)];
                pRow[n % kPerRow * kSide + x] = SDL_MapRGBA(pSheet->format, c >> 24, (c >> 16) & 0xFF, (c >> 8) & 0xFF, 0xFF);
            }
        }
    }
    std::filesystem::create_directories(std::filesystem::path(TARNWICK_TEST_ARTEFACTS) / "backend");
    IMG_SavePNG(pSheet, (std::filesystem::path(TARNWICK_TEST_ARTEFACTS) / "backend" / "faces.png").c_str());
    SDL_FreeSurface(pSheet);
#endif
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
