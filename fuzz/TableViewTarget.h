// The table views' record decoders for the fuzz targets: a game engine (a CGameSink of one kind)
// with a client kernel that answers its own chair and drops what the view sends, its view in a
// headless scene (SDL's offscreen video and dummy audio, set up once per process), the writable
// folder a temporary one of this process.
//
// Input: the own chair (first byte, modulo 3), then records until the input ends: a byte choosing
// the channel (even: a game record, odd: a scene record), the sub command or game status, the size
// (little-endian word) and the record. The records arrive through the engine's two channels as the
// kernel delivers them, each decoded at once, and one frame runs after the last.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/Director.h"
#include "engine/Scene.h"
#include "engine/services/AudioEngine.h"
#include "engine/services/FileUtils.h"
#include "engine/testing/Harness.h"
#include "fuzz/QuietLog.h"
#include "notify/UINotificationCenter.h"
#include "tests/server/RecordingClientKernel.h"

namespace fuzz_support {

// The writable folder of this process: voice records land there, a file per sender and start.
inline const std::filesystem::path& WritableFolder() {
    static const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("tarnwick-fuzz-view-" + std::to_string(::getpid()));
    return folder;
}

// Empties the writable folder, so that the voice files of many inputs do not pile up.
inline void ClearWritableFolder() {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(WritableFolder(), ec))
        std::filesystem::remove_all(entry.path(), ec);
}

// The headless engine, once per process; false when it cannot be set up.
inline bool SetUpHeadlessTable() {
    fuzz_support::QuietLog();
    if (!engine::testing::setUpHeadless(960, 540)) return false;
    engine::FileUtils::getInstance()->setSearchPaths({TARNWICK_RES_DIR});
    std::filesystem::create_directories(WritableFolder());
    engine::FileUtils::getInstance()->setWritablePath(WritableFolder().string());
    // At exit, as the application ends: the audio device closes (its thread reports ended sounds
    // into the engine's globals) and the caches go before the leak check. The audio engine's state
    // is made first, so that it is destroyed after this handler has run.
    engine::AudioEngine::end();
    std::atexit([] {
        engine::AudioEngine::end();
        engine::testing::tearDown();
        std::error_code ec;
        std::filesystem::remove_all(WritableFolder(), ec);
    });
    return true;
}

// One engine and its view for the whole run, built at the first input and again only after the view
// has left its table (it then takes no more records, as the next room's view takes them): building a
// view (its layout, its art) costs far more than a record, and a table view lives through many
// records in play as well, so each input starts where the one before left the table. Frames
// advance the scheduler and the actions but draw nothing (the records' decoders are what is fuzzed,
// not the renderer). An input that fails alone on a fresh view reproduces as it is; one that needs
// what earlier inputs left still shows in the run's log.
template <typename Engine>
class TableView {
public:
    int Run(const BYTE* data, std::size_t size) {
        if (size < 1) return 0;
        if (m_pEngine == nullptr || m_kernel.nClosed != 0) Open();
        m_kernel.wMeChair = static_cast<WORD>(data[0] % 3);
        for (std::size_t at = 1; at + 4 <= size;) {
            const bool bScene = data[at] % 2 == 1;
            const BYTE cbCode = data[at + 1];
            const std::size_t nSize = std::min<std::size_t>(data[at + 2] | data[at + 3] << 8, size - at - 4);
            at += 4;
            const std::vector<BYTE> record(data + at, data + at + nSize);  // exact size
            at += nSize;
            const void* pData = record.empty() ? nullptr : record.data();
            if (bScene)
                m_pEngine->OnEventSceneMessage(cbCode, false, pData, static_cast<WORD>(record.size()));
            else
                m_pEngine->OnEventGameMessage(cbCode, pData, static_cast<WORD>(record.size()));
            CUINotificationCenter::getInstance()->tick(0);  // the view decodes it on the main thread
        }
        engine::testing::step(0.1f);  // one frame runs what the records scheduled
        m_kernel.sent.clear();        // what the view sent is not kept
        ClearVoiceFiles();
        return 0;
    }

private:
    void Open() {
        engine::Director::getInstance()->setDrawsFrames(false);
        if (m_pEngine != nullptr) m_pEngine->Release();
        CUINotificationCenter::getInstance()->tick(0);
        m_kernel.nClosed = 0;
        m_pEngine = new Engine();
        m_pEngine->OnInitClientKernel(&m_kernel);
        CUINotificationCenter::getInstance()->tick(0);
        engine::Scene* pScene = engine::Scene::create();
        engine::Node* pView = m_pEngine->InitGameView();
        if (pView == nullptr) __builtin_trap();
        pScene->addChild(pView, 10);
        engine::testing::runScene(pScene);
    }

    // The voice files of an input are removed after it, unless it wrote none (most write none).
    void ClearVoiceFiles() {
        std::error_code ec;
        if (std::filesystem::is_empty(WritableFolder(), ec) || ec) return;
        ClearWritableFolder();
    }

    kerneltest::RecordingClientKernel m_kernel;
    Engine* m_pEngine = nullptr;
};

}  // namespace fuzz_support
