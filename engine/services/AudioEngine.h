// The audio engine: sound effects and background music on SDL2_mixer.
//
// Every sound is decoded into memory (WAV, MP3, OGG, FLAC: whatever SDL_mixer reads), kept in a
// cache by full path (up to DECODED_CACHE_BYTES: past it the sounds asked for longest ago that are
// not playing are dropped, and decoded again when next played), and played on a mixer channel of
// its own; background music is simply a
// looping sound. play2d answers an audio id (0, 1, 2, ... never reused while the process runs) or
// INVALID_AUDIO_ID when it cannot play: no audio device, a missing or undecodable file, or the
// profile's instance limit reached.
//
// An id lives from play2d until it ends: when a non-looping sound reaches its end, update() (on the
// main thread, once per frame, driven by the Director) calls its finish callback and forgets it;
// stop(), stopAll(), uncache() and end() forget it at once, without calling the callback. A forgotten
// id reads as AudioState::ERROR. A sound that has ended but whose end update() has not yet delivered
// still reads as PLAYING, whatever the mixer has reported and whichever call saw the report, so the
// state and the callback always agree: an id stopped before its callback ran never calls back.
//
// The device opens on first use (play2d or preload). If it cannot be opened every call fails cleanly
// (play2d gives INVALID_AUDIO_ID, getState gives ERROR) until end() is called, after which the next
// use tries again. Under SDL's dummy driver (SDL_AUDIODRIVER=dummy) sounds advance in real time and
// finish as on a real device.
//
// All methods are meant for the main thread, but they are safe from any thread; finish callbacks
// only ever run inside update().
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace engine {

class AudioProfile {
public:
    std::string name;
    // At most this many instances of the profile play at once; 0 means no limit.
    unsigned int maxInstances = 0;
    // Least time in seconds between two starts of the profile; 0 means none.
    double minDelay = 0.0;
};

class AudioEngine {
public:
    enum class AudioState { ERROR = -1, INITIALIZING = 0, PLAYING = 1, PAUSED = 2 };

    static constexpr int INVALID_AUDIO_ID = -1;
    static constexpr float TIME_UNKNOWN = -1.0f;
    // The profile used when none is given.
    static constexpr unsigned int DEFAULT_MAX_INSTANCES = 50;
    // The decoded sounds kept at most, in bytes: the two music loops and a table's worth of calls.
    static constexpr std::size_t DECODED_CACHE_BYTES = 8u << 20;

    // Opens the device now (play2d does it on demand); false when it cannot be opened.
    static bool lazyInit();
    // Stops everything, frees every sound, closes the device.
    static void end();

    // volume in 0..1 (clamped); profile nullptr means the default profile (at most 50 instances).
    static int play2d(const std::string& filePath, bool loop = false, float volume = 1.0f,
                      const AudioProfile* profile = nullptr);

    // Whether the id was started looping (SDL_mixer fixes this when a sound starts).
    static bool isLoop(int audioID);
    static void setVolume(int audioID, float volume);
    static float getVolume(int audioID);

    static void pause(int audioID);
    static void pauseAll();
    static void resume(int audioID);
    // Resumes only what pauseAll paused: a sound paused on its own (say, music held while a voice
    // message plays) stays paused across a background/foreground round trip.
    static void resumeAll();
    static void stop(int audioID);
    static void stopAll();

    // Length of the sound in seconds, or TIME_UNKNOWN.
    static float getDuration(int audioID);
    static AudioState getState(int audioID);

    // fn(audioID, filePath) runs in update() when the sound ends on its own.
    static void setFinishCallback(int audioID, const std::function<void(int, const std::string&)>& callback);

    // Number of ids currently alive (playing or paused).
    static int getPlayingAudioCount();

    // The default profile (a copy); setDefaultProfile is not offered: make your own profile instead.
    static AudioProfile getDefaultProfile();
    // Number of live instances of a profile, by its name ("" = the default profile).
    static int getProfileInstanceCount(const std::string& profileName);

    // Decodes a file into the cache ahead of use; callback(ok) is called before this returns.
    static void preload(const std::string& filePath, const std::function<void(bool)>& callback = {});
    static bool isCached(const std::string& filePath);
    // Stops every instance of the file (no finish callbacks) and frees its data.
    static void uncache(const std::string& filePath);
    static void uncacheAll();
    // The bytes of the decoded sounds kept now.
    static std::size_t getCachedBytes();

    // Delivers finish callbacks; call once per frame on the main thread.
    static void update();
};

}  // namespace engine
