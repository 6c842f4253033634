// Fuzz target: the XML files the client reads — the language table, the user-default store and
// the layout files. The first input byte picks the reader; the rest is the file.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "engine/Ref.h"
#include "engine/services/Dictionary.h"
#include "engine/services/UserDefault.h"
#include "engine/ui/LayoutLoader.h"
#include "fuzz/QuietLog.h"

namespace {

std::string g_userDefaultPath;

void ReadUserDefault(std::string_view text) {
    if (FILE* file = std::fopen(g_userDefaultPath.c_str(), "wb")) {
        std::fwrite(text.data(), 1, text.size(), file);
        std::fclose(file);
    }
    engine::UserDefault store(g_userDefaultPath);
    (void)store.getStringForKey("lastLoginUserID");
    (void)store.getIntegerForKey("CreateRoom_GroundCount", 8);
    (void)store.getFloatForKey("BgMusicVol", 1.0f);
    store.setIntegerForKey("Music", 1);  // a write after a read of a hostile file
    std::remove((g_userDefaultPath + ".corrupt").c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_support::QuietLog();
    // A scratch folder of this run under the temporary folder ($TMPDIR), gone when the run ends.
    static std::string folder = (std::filesystem::temp_directory_path() / "tarnwick-fuzz-XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr) return 1;
    g_userDefaultPath = folder + "/UserDefault.xml";
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    if (size < 1) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 3) {
        case 0: {
            engine::Dictionary::Map map;
            engine::Dictionary::parse(text, map);
            break;
        }
        case 1: ReadUserDefault(text); break;
        default: {
            // The tree is autoreleased: draining the pool frees it before the next input.
            (void)engine::LayoutLoader::createNodeFromString(text, "fuzz");
            engine::AutoreleasePool::getInstance()->drain();
            break;
        }
    }
    return 0;
}
