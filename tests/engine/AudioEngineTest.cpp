#include "engine/services/AudioEngine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include <SDL_mixer.h>

#include "engine/services/FileUtils.h"

namespace fs = std::filesystem;
using engine::AudioEngine;
using State = engine::AudioEngine::AudioState;

namespace {

// A mono 16-bit tone.
void writeTone(const std::string& path, double seconds, int rate = 22050) {
    auto n = static_cast<std::uint32_t>(seconds * rate);
    std::vector<std::int16_t> s(n);
    for (std::uint32_t i = 0; i < n; ++i)
        s[i] = static_cast<std::int16_t>(8000 * std::sin(i * 0.05));
    auto le = [](std::ofstream& o, std::uint32_t v, int bytes) {
        for (int b = 0; b < bytes; ++b)
            o.put(static_cast<char>((v >> (8 * b)) & 0xFF));
    };
    std::ofstream o(path, std::ios::binary);
    o << "RIFF";
    le(o, 36 + n * 2, 4);
    o << "WAVEfmt ";
    le(o, 16, 4);
    le(o, 1, 2);
    le(o, 1, 2);
    le(o, static_cast<std::uint32_t>(rate), 4);
    le(o, static_cast<std::uint32_t>(rate * 2), 4);
    le(o, 2, 2);
    le(o, 16, 2);
    o << "data";
    le(o, n * 2, 4);
    o.write(reinterpret_cast<const char*>(s.data()), static_cast<std::streamsize>(n * 2));
}

class AudioEngineTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
        std::string pattern = (fs::temp_directory_path() / "tarnwick-audio-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        s_dir = pattern + "/";
        writeTone(s_dir + "short.wav", 0.05);
        writeTone(s_dir + "long.wav", 30.0, 8000);
        std::ofstream(s_dir + "garbage.wav", std::ios::binary) << "RIFF\x10\0\0\0WAVEjunkjunkjunk";
        std::ofstream(s_dir + "text.mp3", std::ios::binary) << "this is not a sound";
    }
    static void TearDownTestSuite() {
        AudioEngine::end();
        fs::remove_all(s_dir);
    }
    void SetUp() override { ASSERT_TRUE(AudioEngine::lazyInit()); }
    void TearDown() override {
        AudioEngine::stopAll();
        AudioEngine::update();
    }

    // Drives update() like the Director's frames until the condition holds or the deadline passes.
    static bool pumpUntil(const std::function<bool()>& done,
                          std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            AudioEngine::update();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    }

    // Waits until the mixer has no channel playing and has reported every end: its audio thread
    // clears a channel and reports it in one mixing pass, which a halt of the idle channels waits for.
    static bool mixerReportedEveryEnd(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (Mix_Playing(-1) != 0) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::yield();
        }
        Mix_HaltChannel(-1);
        return true;
    }

    static std::string path(const char* name) { return s_dir + name; }
    static inline std::string s_dir;
};

TEST_F(AudioEngineTest, ASoundPlaysAndItsEndIsDeliveredInUpdateOnTheCallingThread) {
    int id = AudioEngine::play2d(path("short.wav"), false, 0.5f);
    ASSERT_NE(id, AudioEngine::INVALID_AUDIO_ID);
    EXPECT_EQ(AudioEngine::getState(id), State::PLAYING);
    EXPECT_FLOAT_EQ(AudioEngine::getVolume(id), 0.5f);
    EXPECT_FALSE(AudioEngine::isLoop(id));
    EXPECT_NEAR(AudioEngine::getDuration(id), 0.05f, 0.005f);

    int calls = 0, calledId = -2;
    std::string calledPath;
    std::thread::id calledOn;
    AudioEngine::setFinishCallback(id, [&](int doneId, const std::string& file) {
        ++calls;
        calledId = doneId;
        calledPath = file;
        calledOn = std::this_thread::get_id();
    });
    // Without update() nothing is delivered, however long the sound has been over.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(AudioEngine::getState(id), State::PLAYING);

    ASSERT_TRUE(pumpUntil([&] { return calls > 0; }));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(calledId, id);
    EXPECT_EQ(calledPath, path("short.wav"));
    EXPECT_EQ(calledOn, std::this_thread::get_id());
    EXPECT_EQ(AudioEngine::getState(id), State::ERROR);
    AudioEngine::update();
    EXPECT_EQ(calls, 1);
}

TEST_F(AudioEngineTest, AFinishCallbackMayStartTheNextSound) {
    int second = AudioEngine::INVALID_AUDIO_ID;
    int first = AudioEngine::play2d(path("short.wav"));
    ASSERT_NE(first, AudioEngine::INVALID_AUDIO_ID);
    AudioEngine::setFinishCallback(
        first, [&](int, const std::string&) { second = AudioEngine::play2d(path("short.wav")); });
    ASSERT_TRUE(pumpUntil([&] { return second != AudioEngine::INVALID_AUDIO_ID; }));
    EXPECT_GT(second, first);  // ids are never reused
    bool secondDone = false;
    AudioEngine::setFinishCallback(second, [&](int, const std::string&) { secondDone = true; });
    EXPECT_TRUE(pumpUntil([&] { return secondDone; }));
}

TEST_F(AudioEngineTest, PauseResumeAndTheBackgroundRoundTrip) {
    int music = AudioEngine::play2d(path("long.wav"), true, 0.8f);
    int effect = AudioEngine::play2d(path("long.wav"));
    ASSERT_NE(music, AudioEngine::INVALID_AUDIO_ID);
    ASSERT_NE(effect, AudioEngine::INVALID_AUDIO_ID);
    EXPECT_TRUE(AudioEngine::isLoop(music));

    AudioEngine::pause(music);
    EXPECT_EQ(AudioEngine::getState(music), State::PAUSED);
    AudioEngine::resume(music);
    EXPECT_EQ(AudioEngine::getState(music), State::PLAYING);

    // Music held on its own (a voice message playing) stays held across background/foreground.
    AudioEngine::pause(music);
    AudioEngine::pauseAll();
    EXPECT_EQ(AudioEngine::getState(effect), State::PAUSED);
    AudioEngine::resumeAll();
    EXPECT_EQ(AudioEngine::getState(effect), State::PLAYING);
    EXPECT_EQ(AudioEngine::getState(music), State::PAUSED);
    AudioEngine::resume(music);
    EXPECT_EQ(AudioEngine::getState(music), State::PLAYING);

    AudioEngine::setVolume(music, 0.25f);
    EXPECT_FLOAT_EQ(AudioEngine::getVolume(music), 0.25f);
    AudioEngine::setVolume(music, 7.0f);
    EXPECT_FLOAT_EQ(AudioEngine::getVolume(music), 1.0f);
    AudioEngine::setVolume(music, -1.0f);
    EXPECT_FLOAT_EQ(AudioEngine::getVolume(music), 0.0f);
}

TEST_F(AudioEngineTest, StoppedSoundsAreForgottenAtOnceAndNeverCallBack) {
    int calls = 0;
    int a = AudioEngine::play2d(path("short.wav"));
    int b = AudioEngine::play2d(path("long.wav"));
    int c = AudioEngine::play2d(path("long.wav"));
    for (int id : {a, b, c}) {
        ASSERT_NE(id, AudioEngine::INVALID_AUDIO_ID);
        AudioEngine::setFinishCallback(id, [&](int, const std::string&) { ++calls; });
    }
    AudioEngine::stop(a);  // stopped before its end is seen, even if it is already over
    AudioEngine::stop(b);
    EXPECT_EQ(AudioEngine::getState(a), State::ERROR);
    EXPECT_EQ(AudioEngine::getState(b), State::ERROR);
    EXPECT_EQ(AudioEngine::getPlayingAudioCount(), 1);
    AudioEngine::stopAll();
    EXPECT_EQ(AudioEngine::getState(c), State::ERROR);
    EXPECT_EQ(AudioEngine::getPlayingAudioCount(), 0);
    for (int i = 0; i < 20; ++i) {
        AudioEngine::update();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(calls, 0);
    AudioEngine::stop(a);  // twice is harmless
}

// The mixer's report of an end may be taken in by a play2d before update() delivers it: the sound
// still reads as playing, and a stop in between forgets it with its callback (the callback used to
// run anyway, on a table voice freed by then). A callback that stops another sound ended in the
// same frame keeps that one from calling back too.
TEST_F(AudioEngineTest, AStopBeforeTheEndIsDeliveredForgetsTheCallbackWhateverTheMixerReported) {
    int calls = 0;
    int a = AudioEngine::play2d(path("short.wav"));
    ASSERT_NE(a, AudioEngine::INVALID_AUDIO_ID);
    AudioEngine::setFinishCallback(a, [&](int, const std::string&) { ++calls; });
    ASSERT_TRUE(mixerReportedEveryEnd());
    int b = AudioEngine::play2d(path("long.wav"));  // takes in the report of a's end
    ASSERT_NE(b, AudioEngine::INVALID_AUDIO_ID);
    EXPECT_EQ(AudioEngine::getState(a), State::PLAYING) << "its end is not delivered yet";
    AudioEngine::stop(a);
    EXPECT_EQ(AudioEngine::getState(a), State::ERROR);
    AudioEngine::stop(b);
    AudioEngine::update();
    EXPECT_EQ(calls, 0);

    std::vector<int> called;
    int first = AudioEngine::play2d(path("short.wav"));
    int second = AudioEngine::play2d(path("short.wav"));
    ASSERT_NE(first, AudioEngine::INVALID_AUDIO_ID);
    ASSERT_NE(second, AudioEngine::INVALID_AUDIO_ID);
    AudioEngine::setFinishCallback(first, [&](int id, const std::string&) {
        called.push_back(id);
        AudioEngine::stop(second);
    });
    AudioEngine::setFinishCallback(second, [&](int id, const std::string&) { called.push_back(id); });
    ASSERT_TRUE(mixerReportedEveryEnd());
    AudioEngine::update();
    EXPECT_EQ(called, std::vector<int>{first});
    EXPECT_EQ(AudioEngine::getState(second), State::ERROR);
    EXPECT_EQ(AudioEngine::getPlayingAudioCount(), 0);
}

TEST_F(AudioEngineTest, TheDefaultProfileHoldsFiftyInstances) {
    EXPECT_EQ(AudioEngine::getDefaultProfile().maxInstances, 50u);
    std::vector<int> ids;
    for (int i = 0; i < 50; ++i) {
        int id = AudioEngine::play2d(path("long.wav"), true);
        ASSERT_NE(id, AudioEngine::INVALID_AUDIO_ID) << "instance " << i;
        ids.push_back(id);
    }
    EXPECT_EQ(AudioEngine::getProfileInstanceCount(""), 50);
    EXPECT_EQ(AudioEngine::play2d(path("long.wav"), true), AudioEngine::INVALID_AUDIO_ID);
    AudioEngine::stop(ids[7]);
    int again = AudioEngine::play2d(path("long.wav"), true);
    EXPECT_NE(again, AudioEngine::INVALID_AUDIO_ID);
    EXPECT_EQ(AudioEngine::play2d(path("long.wav"), true), AudioEngine::INVALID_AUDIO_ID);
    for (int id : ids)
        EXPECT_EQ(AudioEngine::getState(id), id == ids[7] ? State::ERROR : State::PLAYING);

    // Another profile counts on its own.
    engine::AudioProfile pair{"pair", 2, 0.0};
    EXPECT_NE(AudioEngine::play2d(path("long.wav"), false, 1.0f, &pair), AudioEngine::INVALID_AUDIO_ID);
    EXPECT_NE(AudioEngine::play2d(path("long.wav"), false, 1.0f, &pair), AudioEngine::INVALID_AUDIO_ID);
    EXPECT_EQ(AudioEngine::play2d(path("long.wav"), false, 1.0f, &pair), AudioEngine::INVALID_AUDIO_ID);
    EXPECT_EQ(AudioEngine::getProfileInstanceCount("pair"), 2);
    EXPECT_EQ(AudioEngine::getPlayingAudioCount(), 52);

    engine::AudioProfile spaced{"spaced", 0, 60.0};
    EXPECT_NE(AudioEngine::play2d(path("short.wav"), false, 1.0f, &spaced), AudioEngine::INVALID_AUDIO_ID);
    EXPECT_EQ(AudioEngine::play2d(path("short.wav"), false, 1.0f, &spaced), AudioEngine::INVALID_AUDIO_ID);
}

TEST_F(AudioEngineTest, InvalidIdsAndUnplayableFilesFailCleanly) {
    for (int id : {AudioEngine::INVALID_AUDIO_ID, 123456, -77}) {
        EXPECT_EQ(AudioEngine::getState(id), State::ERROR);
        AudioEngine::pause(id);
        AudioEngine::resume(id);
        AudioEngine::setVolume(id, 0.5f);
        AudioEngine::stop(id);
        AudioEngine::setFinishCallback(id, [](int, const std::string&) {});
        EXPECT_EQ(AudioEngine::getVolume(id), 0.0f);
        EXPECT_EQ(AudioEngine::getDuration(id), AudioEngine::TIME_UNKNOWN);
    }
    EXPECT_EQ(AudioEngine::play2d(path("missing.wav")), AudioEngine::INVALID_AUDIO_ID);
    EXPECT_EQ(AudioEngine::play2d(path("garbage.wav")), AudioEngine::INVALID_AUDIO_ID);
    EXPECT_EQ(AudioEngine::play2d(path("text.mp3")), AudioEngine::INVALID_AUDIO_ID);
    EXPECT_EQ(AudioEngine::play2d(""), AudioEngine::INVALID_AUDIO_ID);
    bool result = true;
    AudioEngine::preload(path("garbage.wav"), [&](bool ok) { result = ok; });
    EXPECT_FALSE(result);
    EXPECT_EQ(AudioEngine::getPlayingAudioCount(), 0);
}

TEST_F(AudioEngineTest, UncacheStopsTheFileAndFreesIt) {
    bool loaded = false;
    AudioEngine::preload(path("long.wav"), [&](bool ok) { loaded = ok; });
    EXPECT_TRUE(loaded);
    EXPECT_TRUE(AudioEngine::isCached(path("long.wav")));
    int id = AudioEngine::play2d(path("long.wav"));
    int other = AudioEngine::play2d(path("short.wav"), true);
    int calls = 0;
    AudioEngine::setFinishCallback(id, [&](int, const std::string&) { ++calls; });
    AudioEngine::uncache(path("long.wav"));
    EXPECT_FALSE(AudioEngine::isCached(path("long.wav")));
    EXPECT_EQ(AudioEngine::getState(id), State::ERROR);
    EXPECT_EQ(AudioEngine::getState(other), State::PLAYING);
    AudioEngine::update();
    EXPECT_EQ(calls, 0);
    // Played again, the file is read again.
    int replay = AudioEngine::play2d(path("long.wav"));
    EXPECT_NE(replay, AudioEngine::INVALID_AUDIO_ID);
    EXPECT_TRUE(AudioEngine::isCached(path("long.wav")));
    AudioEngine::uncacheAll();
    EXPECT_EQ(AudioEngine::getState(replay), State::ERROR);
    EXPECT_EQ(AudioEngine::getState(other), State::ERROR);
    EXPECT_FALSE(AudioEngine::isCached(path("short.wav")));
}

// Decoded sounds are kept up to a budget: past it the ones asked for longest ago go, never one that
// is playing, and a dropped one plays again from its file.
TEST_F(AudioEngineTest, TheDecodedSoundsStayWithinTheirBudget) {
    AudioEngine::uncacheAll();
    writeTone(path("tone0.wav"), 12.0, 8000);
    ASSERT_TRUE(AudioEngine::play2d(path("tone0.wav"), true) != AudioEngine::INVALID_AUDIO_ID);  // stays playing
    const std::size_t nChunk = AudioEngine::getCachedBytes();
    ASSERT_GT(nChunk, 0u);
    const int nTones = static_cast<int>(AudioEngine::DECODED_CACHE_BYTES / nChunk) + 3;
    for (int i = 1; i <= nTones; ++i) {
        const std::string strTone = path(("tone" + std::to_string(i) + ".wav").c_str());
        writeTone(strTone, 12.0, 8000);
        AudioEngine::preload(strTone);
        EXPECT_LE(AudioEngine::getCachedBytes(), AudioEngine::DECODED_CACHE_BYTES) << i;
    }
    EXPECT_TRUE(AudioEngine::isCached(path("tone0.wav"))) << "playing, so kept";
    EXPECT_FALSE(AudioEngine::isCached(path("tone1.wav"))) << "asked for longest ago";
    EXPECT_TRUE(AudioEngine::isCached(path(("tone" + std::to_string(nTones) + ".wav").c_str())));
    const int nAgain = AudioEngine::play2d(path("tone1.wav"));
    EXPECT_NE(nAgain, AudioEngine::INVALID_AUDIO_ID);
    EXPECT_EQ(AudioEngine::getState(nAgain), State::PLAYING);
    AudioEngine::uncacheAll();
    EXPECT_EQ(AudioEngine::getCachedBytes(), 0u);
}

TEST_F(AudioEngineTest, GeneratedMp3sDecodeAndPlayThroughTheSearchPaths) {
    engine::FileUtils* files = engine::FileUtils::getInstance();
    auto saved = files->getSearchPaths();
    files->setSearchPaths({TARNWICK_RES_DIR});
    for (const char* rel : {"sounds/phz/1.mp3", "sounds/penghz/1/17.mp3", "sounds/bgm/music_main.mp3",
                            "Common/Chat/voice/gen/man_chat5.mp3", "sounds/effect/button.wav"}) {
        int id = AudioEngine::play2d(rel, false, 0.0f);
        ASSERT_NE(id, AudioEngine::INVALID_AUDIO_ID) << rel;
        EXPECT_GT(AudioEngine::getDuration(id), 0.02f) << rel;
        AudioEngine::stop(id);
    }
    files->setSearchPaths(saved);
}

TEST_F(AudioEngineTest, WithoutADeviceEveryCallFailsUntilEnd) {
    int before = AudioEngine::play2d(path("long.wav"), true);
    ASSERT_NE(before, AudioEngine::INVALID_AUDIO_ID);
    AudioEngine::end();
    EXPECT_EQ(AudioEngine::getState(before), State::ERROR);

    ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    EXPECT_FALSE(AudioEngine::lazyInit());
    EXPECT_EQ(AudioEngine::play2d(path("short.wav")), AudioEngine::INVALID_AUDIO_ID);
    bool ok = true;
    AudioEngine::preload(path("short.wav"), [&](bool r) { ok = r; });
    EXPECT_FALSE(ok);
    AudioEngine::pauseAll();
    AudioEngine::resumeAll();
    AudioEngine::stopAll();
    AudioEngine::uncacheAll();
    AudioEngine::update();

    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    EXPECT_EQ(AudioEngine::play2d(path("short.wav")), AudioEngine::INVALID_AUDIO_ID);  // still failed
    AudioEngine::end();
    int after = AudioEngine::play2d(path("short.wav"));
    EXPECT_NE(after, AudioEngine::INVALID_AUDIO_ID);
    EXPECT_GT(after, before);
}

}  // namespace
