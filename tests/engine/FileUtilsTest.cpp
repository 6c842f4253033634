#include "engine/services/FileUtils.h"

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;
using engine::FileUtils;

namespace {

std::string makeTempDir() {
    std::string pattern = (fs::temp_directory_path() / "tarnwick-files-XXXXXX").string();
    char* made = ::mkdtemp(pattern.data());
    return std::string(made ? made : "") + "/";
}

void writeRaw(const std::string& path, const std::string& data) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << data;
}

// Keeps the process-wide FileUtils as it found it.
class FileUtilsTest : public ::testing::Test {
protected:
    void SetUp() override {
        files = FileUtils::getInstance();
        savedPaths = files->getSearchPaths();
        savedRoot = files->getDefaultResourceRootPath();
        dir = makeTempDir();
        ASSERT_NE(dir, "/");
        files->setDefaultResourceRootPath(dir);
        files->setSearchPaths({});
        files->setWritablePath(dir + "writable");
    }
    void TearDown() override {
        files->setDefaultResourceRootPath(savedRoot);
        files->setSearchPaths(savedPaths);
        files->setWritablePath("");
        fs::remove_all(dir);
    }
    FileUtils* files = nullptr;
    std::vector<std::string> savedPaths;
    std::string savedRoot;
    std::string dir;
};

TEST_F(FileUtilsTest, SearchPathsAreTriedInOrderThenTheRoot) {
    writeRaw(dir + "a/x.txt", "a");
    writeRaw(dir + "b/x.txt", "b");
    writeRaw(dir + "b/y.txt", "by");
    writeRaw(dir + "z.txt", "root");

    files->setSearchPaths({"a", "b"});
    EXPECT_EQ(files->getSearchPaths(), (std::vector<std::string>{dir + "a/", dir + "b/"}));
    EXPECT_EQ(files->fullPathForFilename("x.txt"), dir + "a/x.txt");
    EXPECT_EQ(files->fullPathForFilename("y.txt"), dir + "b/y.txt");
    EXPECT_EQ(files->fullPathForFilename("z.txt"), dir + "z.txt");
    EXPECT_EQ(files->fullPathForFilename("a/x.txt"), dir + "a/x.txt");
    EXPECT_EQ(files->fullPathForFilename("missing.txt"), "");
    EXPECT_EQ(files->fullPathForFilename(""), "");
    // A folder is not a file.
    EXPECT_EQ(files->fullPathForFilename("a"), "");

    files->setSearchPaths({"b", "a"});
    EXPECT_EQ(files->getStringFromFile("x.txt"), "b");

    // Duplicates are kept once; front insertion wins the look-up.
    files->addSearchPath("b");
    files->addSearchPath(dir + "b/");
    EXPECT_EQ(files->getSearchPaths().size(), 2u);
    files->addSearchPath("a", true);
    EXPECT_EQ(files->getSearchPaths().front(), dir + "b/");  // "a" was already there: order unchanged
    EXPECT_EQ(files->getStringFromFile("x.txt"), "b");

    files->setSearchPaths({"b"});
    files->addSearchPath("a", true);
    EXPECT_EQ(files->getStringFromFile("x.txt"), "a");
}

TEST_F(FileUtilsTest, AbsolutePathsPassThrough) {
    writeRaw(dir + "abs.bin", "1");
    EXPECT_EQ(files->fullPathForFilename(dir + "abs.bin"), dir + "abs.bin");
    EXPECT_EQ(files->fullPathForFilename(dir + "nope.bin"), "");
    EXPECT_TRUE(files->isFileExist(dir + "abs.bin"));
    EXPECT_FALSE(files->isFileExist(dir + "nope.bin"));
    EXPECT_TRUE(files->isDirectoryExist(dir));
    EXPECT_FALSE(files->isDirectoryExist(dir + "abs.bin"));
}

TEST_F(FileUtilsTest, ReadsWholeFilesByteForByte) {
    std::string binary("\0\x01\xff\n\r\0end", 9);
    writeRaw(dir + "data/bin.dat", binary);
    files->addSearchPath("data");
    std::vector<unsigned char> data = files->getDataFromFile("bin.dat");
    ASSERT_EQ(data.size(), binary.size());
    EXPECT_TRUE(std::equal(data.begin(), data.end(), binary.begin(),
                           [](unsigned char a, char b) { return a == static_cast<unsigned char>(b); }));
    EXPECT_EQ(files->getStringFromFile("bin.dat"), binary);
    EXPECT_EQ(files->getFileSize("bin.dat"), 9);

    writeRaw(dir + "empty.txt", "");
    EXPECT_TRUE(files->isFileExist("empty.txt"));
    EXPECT_TRUE(files->getDataFromFile("empty.txt").empty());
    EXPECT_TRUE(files->getDataFromFile("missing").empty());
    EXPECT_EQ(files->getStringFromFile(dir), "");  // a folder reads as nothing
    EXPECT_EQ(files->getFileSize("missing"), -1);
}

TEST_F(FileUtilsTest, WritesAreWholeAndLeaveNoTemporaryFiles) {
    std::string target = dir + "out/file.txt";
    EXPECT_FALSE(files->writeStringToFile("x", target));  // the folder does not exist yet
    EXPECT_TRUE(files->createDirectory(dir + "out/deeper/still"));
    EXPECT_TRUE(files->isDirectoryExist(dir + "out/deeper/still"));
    EXPECT_TRUE(files->createDirectory(dir + "out"));  // existing is fine

    EXPECT_TRUE(files->writeStringToFile("first", target));
    EXPECT_TRUE(files->writeStringToFile("second", target));
    EXPECT_EQ(files->getStringFromFile(target), "second");
    std::vector<unsigned char> bytes{0, 1, 2, 250};
    EXPECT_TRUE(files->writeDataToFile(bytes, dir + "out/b.bin"));
    EXPECT_EQ(files->getDataFromFile(dir + "out/b.bin"), bytes);
    EXPECT_TRUE(files->writeStringToFile("", dir + "out/empty"));
    EXPECT_EQ(files->getFileSize(dir + "out/empty"), 0);
    EXPECT_FALSE(files->writeStringToFile("x", dir + "out/"));

    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir + "out"))
        names.insert(entry.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"file.txt", "b.bin", "empty", "deeper"}));

    EXPECT_TRUE(files->renameFile(target, dir + "out/renamed.txt"));
    EXPECT_TRUE(files->removeFile(dir + "out/renamed.txt"));
    EXPECT_FALSE(files->removeFile(dir + "out/renamed.txt"));
    EXPECT_FALSE(files->removeFile(dir + "out/deeper"));  // removeFile never takes a folder
    EXPECT_TRUE(files->isDirectoryExist(dir + "out/deeper"));
    EXPECT_TRUE(files->removeDirectory(dir + "out"));
    EXPECT_FALSE(files->isDirectoryExist(dir + "out"));
}

// Saved accounts, voice messages, downloaded faces and the log are the user's business alone.
TEST_F(FileUtilsTest, WhatTheClientWritesIsItsOwnersAlone) {
    const mode_t previous = ::umask(022);
    auto mode = [](const std::string& path) {
        struct stat info {};
        return ::stat(path.c_str(), &info) == 0 ? static_cast<unsigned>(info.st_mode & 0777) : 0u;
    };
    files->setWritablePath(dir + "made/writable");
    const std::string writable = files->getWritablePath();
    EXPECT_EQ(mode(dir + "made"), 0700u);
    EXPECT_EQ(mode(writable), 0700u);
    EXPECT_TRUE(files->createDirectory(writable + "ThirdLoginHead/deeper"));
    EXPECT_EQ(mode(writable + "ThirdLoginHead"), 0700u);
    EXPECT_EQ(mode(writable + "ThirdLoginHead/deeper"), 0700u);
    ::mkdir((dir + "shared").c_str(), 0755);
    EXPECT_TRUE(files->createDirectory(dir + "shared"));
    EXPECT_EQ(mode(dir + "shared"), 0755u) << "a folder that was there keeps its mode";

    EXPECT_TRUE(files->writeStringToFile("x", writable + "a.txt"));
    EXPECT_TRUE(files->writeDataToFile(std::vector<unsigned char>{1, 2}, writable + "b.bin"));
    EXPECT_EQ(mode(writable + "a.txt"), 0600u);
    EXPECT_EQ(mode(writable + "b.bin"), 0600u);
    for (const char* pszMode : {"wb", "ab", "w+", "wb+", "a"}) {
        SCOPED_TRACE(pszMode);
        const std::string path = writable + "opened-" + std::string(pszMode) + ".dat";
        std::FILE* pFile = FileUtils::openPrivateFile(path, pszMode);
        ASSERT_NE(pFile, nullptr);
        EXPECT_EQ(std::fputs("data", pFile), 1);
        std::fclose(pFile);
        EXPECT_EQ(mode(path), 0600u);
        EXPECT_EQ(files->getStringFromFile(path), "data");
    }
    std::FILE* pAppend = FileUtils::openPrivateFile(writable + "opened-ab.dat", "ab");
    ASSERT_NE(pAppend, nullptr);
    std::fputs("+more", pAppend);
    std::fclose(pAppend);
    EXPECT_EQ(files->getStringFromFile(writable + "opened-ab.dat"), "data+more");
    EXPECT_EQ(FileUtils::openPrivateFile(writable + "missing", "r"), nullptr);
    EXPECT_EQ(FileUtils::openPrivateFile(writable + "x", "q"), nullptr);
    ::umask(previous);
}

TEST_F(FileUtilsTest, WritableDirectoryFollowsXdgThenHomeAndIsCreated) {
    const char* oldXdg = std::getenv("XDG_DATA_HOME");
    const char* oldHome = std::getenv("HOME");
    std::string savedXdg = oldXdg ? oldXdg : "", savedHome = oldHome ? oldHome : "";

    files->setWritablePath("");
    ::setenv("XDG_DATA_HOME", (dir + "xdg").c_str(), 1);
    EXPECT_EQ(files->getWritablePath(), dir + "xdg/tarnwick/");
    EXPECT_TRUE(fs::is_directory(dir + "xdg/tarnwick"));

    files->setWritablePath("");
    ::unsetenv("XDG_DATA_HOME");
    ::setenv("HOME", (dir + "home").c_str(), 1);
    EXPECT_EQ(files->getWritablePath(), dir + "home/.local/share/tarnwick/");
    EXPECT_TRUE(fs::is_directory(dir + "home/.local/share/tarnwick"));

    files->setWritablePath(dir + "custom");
    EXPECT_EQ(files->getWritablePath(), dir + "custom/");
    EXPECT_TRUE(fs::is_directory(dir + "custom"));

    if (oldXdg) ::setenv("XDG_DATA_HOME", savedXdg.c_str(), 1);
    if (oldHome) ::setenv("HOME", savedHome.c_str(), 1);
}

TEST_F(FileUtilsTest, LookUpsStaySaneWhileSearchPathsChange) {
    writeRaw(dir + "a/x.txt", "a");
    writeRaw(dir + "b/x.txt", "b");
    files->setSearchPaths({"b"});
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i) {
        readers.emplace_back([&] {
            while (!stop.load()) {
                std::string full = files->fullPathForFilename("x.txt");
                if (full != dir + "a/x.txt" && full != dir + "b/x.txt") {
                    if (bad++ == 0) ADD_FAILURE() << "looked up " << full;
                }
            }
        });
    }
    for (int i = 0; i < 500; ++i) {
        files->setSearchPaths(i % 2 ? std::vector<std::string>{"a", "b"} : std::vector<std::string>{"b"});
        files->addSearchPath("a");
    }
    stop = true;
    for (auto& t : readers)
        t.join();
    EXPECT_EQ(bad.load(), 0);
}

// ---------------------------------------------------------------- generated resources

class GeneratedResources : public ::testing::Test {
protected:
    static void SetUpTestSuite() { IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG); }
    static std::string res(const std::string& rel) { return std::string(TARNWICK_RES_DIR) + "/" + rel; }

    struct Rgba {
        Uint8 r, g, b, a;
    };
    static std::vector<Rgba> pixels(SDL_Surface* s) {
        std::vector<Rgba> out;
        SDL_Surface* argb = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
        if (!argb) return out;
        for (int y = 0; y < argb->h; ++y) {
            const Uint8* row = static_cast<const Uint8*>(argb->pixels) + y * argb->pitch;
            for (int x = 0; x < argb->w; ++x)
                out.push_back({row[4 * x], row[4 * x + 1], row[4 * x + 2], row[4 * x + 3]});
        }
        SDL_FreeSurface(argb);
        return out;
    }
    static int countRed(const std::vector<Rgba>& px) {
        int n = 0;
        for (const Rgba& p : px)
            n += (p.a > 200 && p.r > 150 && p.g < 90 && p.b < 90) ? 1 : 0;
        return n;
    }
};

TEST_F(GeneratedResources, EveryListedFileExistsAndCardsNamedByThePartsAreThere) {
    std::ifstream manifest(res("resgen-manifest.txt"));
    ASSERT_TRUE(manifest) << "resources were not generated";
    std::set<std::string> listed;
    for (std::string line; std::getline(manifest, line);) {
        if (line.empty()) continue;
        listed.insert(line);
        EXPECT_TRUE(fs::is_regular_file(res(line))) << line;
        EXPECT_GT(fs::file_size(res(line)), 0u) << line;
    }
    for (const char* folder : {"card/1/", "card/2/", "card/3/"}) {
        for (int v = 0; v <= 20; ++v)
            EXPECT_TRUE(listed.count(folder + std::to_string(v) + ".png")) << folder << v;
    }
    for (const char* rel : {"card/card_N.png",
                            "315/card_cen.png",
                            "315/card_sel.png",
                            "315/card_sel_ex.png",
                            "315/card_shenyupai.png",
                            "324/card_shenyupai.png",
                            "pop.png",
                            "msgbox_bg.png",
                            "confirm_normal.png",
                            "confirm_hover.png",
                            "cancle_normal.png",
                            "cancle_hover.png",
                            "common/MsgBox/msgbox_btn_ok_nor.png",
                            "face/face_1.png",
                            "face/face.plist",
                            "Chat/Face/chatface_18.png",
                            "315/end_sim.png",
                            "324/GameTip/numEffect_.png",
                            "sounds/phz/20.mp3",
                            "sounds/phz/fapai.mp3",
                            "sounds/penghz/1/26.mp3",
                            "sounds/penghz/0/hu_saohu.mp3",
                            "sounds/penghz/Special_alert.mp3",
                            "sounds/bgm/music_main.mp3",
                            "Common/Chat/voice/lady/woman_chat12.mp3",
                            "sounds/effect/button.wav",
                            "Share/share_img.jpg",
                            "324/GameTip/endTip/EndTip_pengSiQinDiHu.png"}) {
        EXPECT_TRUE(listed.count(rel)) << rel;
    }
    // The text sources are copied next to the generated files.
    EXPECT_TRUE(fs::is_regular_file(res("string.xml")));
}

TEST_F(GeneratedResources, CardsHaveTheirSizesAndRedNumbersAreRed) {
    struct Case {
        const char* folder;
        int w, h;
    };
    for (Case c : {Case{"card/1/", 56, 60}, Case{"card/2/", 104, 300}, Case{"card/3/", 116, 344}}) {
        for (int v : {1, 2, 7, 10, 11, 12, 17, 20, 0}) {
            std::string rel = c.folder + std::to_string(v) + ".png";
            SDL_Surface* s = IMG_Load(res(rel).c_str());
            ASSERT_NE(s, nullptr) << rel << ": " << IMG_GetError();
            EXPECT_EQ(s->w, c.w) << rel;
            EXPECT_EQ(s->h, c.h) << rel;
            int number = v > 10 ? v - 10 : v;
            int red = countRed(pixels(s));
            if (v != 0 && (number == 2 || number == 7 || number == 10)) {
                EXPECT_GT(red, 10) << rel << " should carry a red numeral";
            } else {
                EXPECT_EQ(red, 0) << rel << " should have no red";
            }
            SDL_FreeSurface(s);
        }
    }
    // Small and big forms of a number are different pictures.
    EXPECT_NE(FileUtils::getInstance()->getDataFromFile(res("card/2/3.png")),
              FileUtils::getInstance()->getDataFromFile(res("card/2/13.png")));
    // The hand-card touch cover is fully transparent.
    SDL_Surface* cover = IMG_Load(res("315/card_cen.png").c_str());
    ASSERT_NE(cover, nullptr);
    for (const Rgba& p : pixels(cover))
        ASSERT_EQ(p.a, 0);
    SDL_FreeSurface(cover);
}

TEST_F(GeneratedResources, DigitAtlasesHoldTwelveGlyphsFromDot) {
    struct Case {
        const char* rel;
        int gw, gh;
    };
    for (Case c : {Case{"315/end_sim.png", 25, 37}, Case{"324/GameTip/numEffect.png", 22, 28},
                   Case{"324/GameTip/numEffect_.png", 22, 28}, Case{"common/num/num_white.png", 24, 34}}) {
        SDL_Surface* s = IMG_Load(res(c.rel).c_str());
        ASSERT_NE(s, nullptr) << c.rel;
        EXPECT_EQ(s->w, c.gw * 12) << c.rel;
        EXPECT_EQ(s->h, c.gh) << c.rel;
        // Every glyph cell has ink: '.' (plus), '/' (minus) and 0..9.
        std::vector<Rgba> px = pixels(s);
        for (int g = 0; g < 12; ++g) {
            int ink = 0;
            for (int y = 0; y < s->h; ++y) {
                for (int x = g * c.gw; x < (g + 1) * c.gw; ++x)
                    ink += px[y * s->w + x].a > 128;
            }
            EXPECT_GT(ink, 10) << c.rel << " glyph " << g;
        }
        SDL_FreeSurface(s);
    }
}

TEST_F(GeneratedResources, FaceAtlasFramesLieInsideItsImage) {
    tinyxml2::XMLDocument doc;
    ASSERT_EQ(doc.LoadFile(res("face/face.plist").c_str()), tinyxml2::XML_SUCCESS);
    const tinyxml2::XMLElement* atlas = doc.RootElement();
    ASSERT_NE(atlas, nullptr);
    EXPECT_STREQ(atlas->Name(), "atlas");
    ASSERT_NE(atlas->Attribute("image"), nullptr);
    SDL_Surface* sheet = IMG_Load(res(std::string("face/") + atlas->Attribute("image")).c_str());
    ASSERT_NE(sheet, nullptr);
    std::set<std::string> names;
    for (const auto* f = atlas->FirstChildElement("frame"); f; f = f->NextSiblingElement("frame")) {
        int x = f->IntAttribute("x", -1), y = f->IntAttribute("y", -1), w = f->IntAttribute("w"),
            h = f->IntAttribute("h");
        EXPECT_TRUE(x >= 0 && y >= 0 && w > 0 && h > 0 && x + w <= sheet->w && y + h <= sheet->h)
            << f->Attribute("name");
        names.insert(f->Attribute("name"));
    }
    EXPECT_TRUE(names.count("face/face_1.png"));
    for (int n = 1; n <= 18; ++n)
        EXPECT_TRUE(names.count("Chat/Face/chatface_" + std::to_string(n) + ".png")) << n;
    SDL_FreeSurface(sheet);
}

}  // namespace
