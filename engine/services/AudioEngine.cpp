#include "engine/services/AudioEngine.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "engine/services/FileUtils.h"
#include "kernel/LvLog.h"

namespace engine {

namespace {

constexpr int kInitialChannels = 32;
constexpr int kMaxChannels = 1024;

using Clock = std::chrono::steady_clock;
using FinishCallback = std::function<void(int, const std::string&)>;

struct Instance {
    int channel = -1;
    std::string requestedPath;  // as given to play2d, handed back to the finish callback
    std::string fullPath;
    float volume = 1.0f;
    bool loop = false;
    bool paused = false;
    bool pausedByAll = false;
    // The mixer reported the end: the channel is free again (channel -1), the id lives on until
    // update() delivers the end, and stop() may still forget it without a callback.
    bool ended = false;
    std::string profile;
    FinishCallback onFinish;
};

struct Engine {
    std::recursive_mutex mutex;
    bool ready = false;
    bool failed = false;
    std::map<std::string, Mix_Chunk*> cache;  // full path -> decoded sound
    std::map<std::string, std::uint64_t> lastUse;  // full path -> when it was last asked for
    std::uint64_t useCount = 0;
    std::size_t cachedBytes = 0;
    std::map<int, Instance> instances;
    // Per mixer channel: the id that last played on it, and whether the mixer may still report its
    // end. A channel is reused only after update() has seen that end, so a late report can never be
    // taken for the end of a newer sound.
    std::vector<int> channelOwner;
    std::vector<bool> channelBusy;
    int nextId = 0;
    std::map<std::string, Clock::time_point> lastStart;
    std::map<std::string, int> profileCount;
    AudioProfile defaultProfile{"", AudioEngine::DEFAULT_MAX_INSTANCES, 0.0};
    // Ids whose end has been seen, in order, waiting for update() to call back and forget them.
    std::vector<int> endedIds;
};

Engine& engineState() {
    static Engine e;
    return e;
}

// Channels whose sound ended, reported by SDL_mixer from its audio thread (or from inside
// Mix_HaltChannel). The lock is a leaf: nothing else is taken while it is held. Never destroyed:
// in a program that leaves without AudioEngine::end, the audio thread may still report an end
// while the statics are being torn down.
struct DoneChannels {
    std::mutex mutex;
    std::vector<int> channels;
};

DoneChannels& doneChannels() {
    static DoneChannels* const s_pDone = new DoneChannels();
    return *s_pDone;
}

void onChannelDone(int channel) {
    DoneChannels& done = doneChannels();
    std::lock_guard lock(done.mutex);
    done.channels.push_back(channel);
}

std::vector<int> takeDoneChannels() {
    DoneChannels& done = doneChannels();
    std::lock_guard lock(done.mutex);
    std::vector<int> out;
    out.swap(done.channels);
    return out;
}

int mixVolume(float volume) {
    return static_cast<int>(std::clamp(volume, 0.0f, 1.0f) * MIX_MAX_VOLUME + 0.5f);
}

Instance* findInstance(Engine& e, int id) {
    auto it = e.instances.find(id);
    return it == e.instances.end() ? nullptr : &it->second;
}

// Forgets an id; its channel stays busy until its end is reported.
void forget(Engine& e, int id) {
    auto it = e.instances.find(id);
    if (it == e.instances.end()) return;
    auto count = e.profileCount.find(it->second.profile);
    if (count != e.profileCount.end() && --count->second <= 0) e.profileCount.erase(count);
    e.instances.erase(it);
}

bool initLocked(Engine& e) {
    if (e.ready) return true;
    if (e.failed) return false;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        LvLog("qlog: audio unavailable: %s", SDL_GetError());
        e.failed = true;
        return false;
    }
    Mix_Init(MIX_INIT_MP3 | MIX_INIT_OGG);
    if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
        LvLog("qlog: audio device cannot be opened: %s", Mix_GetError());
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        e.failed = true;
        return false;
    }
    int channels = Mix_AllocateChannels(kInitialChannels);
    e.channelOwner.assign(static_cast<std::size_t>(channels), AudioEngine::INVALID_AUDIO_ID);
    e.channelBusy.assign(static_cast<std::size_t>(channels), false);
    Mix_ChannelFinished(onChannelDone);
    e.ready = true;
    return true;
}

bool IsPlaying(const Engine& e, const std::string& fullPath) {
    for (const auto& [id, inst] : e.instances)
        if (inst.fullPath == fullPath && inst.channel >= 0) return true;
    return false;
}

void dropChunk(Engine& e, std::map<std::string, Mix_Chunk*>::iterator it) {
    e.cachedBytes -= std::min<std::size_t>(e.cachedBytes, it->second->alen);
    e.lastUse.erase(it->first);
    Mix_FreeChunk(it->second);
    e.cache.erase(it);
}

// Decoded sounds are large (a second of the mixer's stereo is 172 KiB): past the budget, the ones
// asked for longest ago that are not playing go, and are decoded again when they are next wanted.
void trimCache(Engine& e, const std::string& keep) {
    while (e.cachedBytes > AudioEngine::DECODED_CACHE_BYTES) {
        auto victim = e.cache.end();
        for (auto it = e.cache.begin(); it != e.cache.end(); ++it) {
            if (it->first == keep || IsPlaying(e, it->first)) continue;
            if (victim == e.cache.end() || e.lastUse[it->first] < e.lastUse[victim->first]) victim = it;
        }
        if (victim == e.cache.end()) return;  // everything left is playing
        dropChunk(e, victim);
    }
}

Mix_Chunk* chunkFor(Engine& e, const std::string& fullPath) {
    e.lastUse[fullPath] = ++e.useCount;
    auto it = e.cache.find(fullPath);
    if (it != e.cache.end()) return it->second;
    Mix_Chunk* chunk = Mix_LoadWAV(fullPath.c_str());
    if (!chunk) {
        e.lastUse.erase(fullPath);
        LvLog("qlog: sound %s cannot be decoded: %s", fullPath.c_str(), Mix_GetError());
        return nullptr;
    }
    e.cache.emplace(fullPath, chunk);
    e.cachedBytes += chunk->alen;
    trimCache(e, fullPath);
    return chunk;
}

int freeChannel(Engine& e) {
    for (std::size_t i = 0; i < e.channelBusy.size(); ++i) {
        if (!e.channelBusy[i]) return static_cast<int>(i);
    }
    int have = static_cast<int>(e.channelBusy.size());
    if (have >= kMaxChannels) return -1;
    int want = std::min(kMaxChannels, std::max(kInitialChannels, have * 2));
    int got = Mix_AllocateChannels(want);
    if (got <= have) return -1;
    e.channelOwner.resize(static_cast<std::size_t>(got), AudioEngine::INVALID_AUDIO_ID);
    e.channelBusy.resize(static_cast<std::size_t>(got), false);
    return have;
}

// Ends reported by the mixer: frees their channels and marks the sounds that ended on their own
// (stopped ones have already been forgotten). A marked id stays known, and reads as playing, until
// update() delivers its end: a stop before then forgets it, and its callback with it.
void collectFinished(Engine& e) {
    for (int channel : takeDoneChannels()) {
        if (channel < 0 || static_cast<std::size_t>(channel) >= e.channelBusy.size()) continue;
        int id = e.channelOwner[static_cast<std::size_t>(channel)];
        e.channelBusy[static_cast<std::size_t>(channel)] = false;
        e.channelOwner[static_cast<std::size_t>(channel)] = AudioEngine::INVALID_AUDIO_ID;
        Instance* inst = findInstance(e, id);
        if (!inst || inst->channel != channel) continue;
        inst->channel = -1;
        inst->ended = true;
        e.endedIds.push_back(id);
    }
}

// Halts the channel of a live sound; one whose end was reported has none (-1 means every channel
// to the mixer).
void haltChannelOf(int channel) {
    if (channel >= 0) Mix_HaltChannel(channel);
}

void haltAllLocked(Engine& e) {
    if (!e.ready) return;
    std::vector<int> ids;
    for (const auto& [id, inst] : e.instances)
        ids.push_back(id);
    for (int id : ids)
        forget(e, id);
    Mix_HaltChannel(-1);
    collectFinished(e);  // all ids are forgotten, so this only frees channels
}

}  // namespace

bool AudioEngine::lazyInit() {
    Engine& e = engineState();
    std::lock_guard lock(e.mutex);
    return initLocked(e);
}

void AudioEngine::end() {
    Engine& e = engineState();
    std::lock_guard lock(e.mutex);
    if (e.ready) {
        haltAllLocked(e);
        for (auto& [path, chunk] : e.cache)
            Mix_FreeChunk(chunk);
        e.cache.clear();
        e.lastUse.clear();
        e.cachedBytes = 0;
        Mix_ChannelFinished(nullptr);
        Mix_CloseAudio();
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    takeDoneChannels();
    e.endedIds.clear();
    e.instances.clear();
    e.profileCount.clear();
    e.lastStart.clear();
    e.channelOwner.clear();
    e.channelBusy.clear();
    e.ready = false;
    e.failed = false;
}

int AudioEngine::play2d(const std::string& filePath, bool loop, float volume, const AudioProfile* profile) {
    Engine& e = engineState();
    std::lock_guard lock(e.mutex);
    if (!initLocked(e)) return INVALID_AUDIO_ID;
    const AudioProfile& p = profile ? *profile : e.defaultProfile;

    auto count = e.profileCount.find(p.name);
    if (p.maxInstances > 0 && count != e.profileCount.end() &&
        static_cast<unsigned int>(count->second) >= p.maxInstances) {
        return INVALID_AUDIO_ID;
    }
    Clock::time_point now = Clock::now();
    auto last = e.lastStart.find(p.name);
    if (p.minDelay > 0.0 && last != e.lastStart.end() &&
        std::chrono::duration<double>(now - last->second).count() < p.minDelay) {
        return INVALID_AUDIO_ID;
    }

    std::string fullPath = FileUtils::getInstance()->fullPathForFilename(filePath);
    if (fullPath.empty()) {
        LvLog("qlog: sound %s not found", filePath.c_str());
        return INVALID_AUDIO_ID;
    }
    Mix_Chunk* chunk = chunkFor(e, fullPath);
    if (!chunk) return INVALID_AUDIO_ID;

    // Ends already reported free their channels before we look for one.
    collectFinished(e);
    int channel = freeChannel(e);
    if (channel < 0) {
        LvLog("qlog: no mixer channel left for %s", filePath.c_str());
    } else {
        Mix_Volume(channel, mixVolume(volume));
        if (Mix_PlayChannel(channel, chunk, loop ? -1 : 0) != channel) {
            LvLog("qlog: sound %s cannot be played: %s", filePath.c_str(), Mix_GetError());
            channel = -1;
        }
    }
    int id = INVALID_AUDIO_ID;
    if (channel >= 0) {
        id = e.nextId++;
        e.channelBusy[static_cast<std::size_t>(channel)] = true;
        e.channelOwner[static_cast<std::size_t>(channel)] = id;
        Instance inst;
        inst.channel = channel;
        inst.requestedPath = filePath;
        inst.fullPath = fullPath;
        inst.volume = std::clamp(volume, 0.0f, 1.0f);
        inst.loop = loop;
        inst.profile = p.name;
        e.instances.emplace(id, std::move(inst));
        ++e.profileCount[p.name];
        e.lastStart[p.name] = now;
    }
    return id;
}

bool AudioEngine::isLoop(int audioID) {
    Engine& e = engineState();
    std::lock_guard lock(e.mutex);
    Instance* inst = findInstance(e, audioID);
    return inst && inst->loop;
}

void AudioEngine::setVolume(int audioID, float volume) {
    Engine& e = engineState();
    std::lock_guard lock(e.mutex);
    Instance* inst = findInstance(e, audioID);
    if (!inst) return;
    inst->volume = std::clamp(volume, 0.0f, 1.0f);
    if (inst->channel >= 0) Mix_Volume(inst->channel, mixVolume(inst->volume));
}

float AudioEngine::getVolume(int audioID) {
    Engine& e = engineState();
    std::lock_guard lock(e.mutex);
    Instance* inst = findInstance(e, audioID);
    return inst ? inst->volume : 0.0f;
}

void AudioEngine::pause(int audioID) {
    Engine& e = engineState();
    std::lock_guard lock(e.mutex);
    Instance* inst = findInstance(e, audioID);
    if (!inst || inst->paused || inst->ended) return;
    Mix_Pause(inst->channel);
    inst->paused = true;
    inst->pausedByAll = false;
}

void AudioEngine::pauseAll() {
    Engine& e = engineState();
    std::lock_guard lock(e.mutex);
    for (auto& [id, inst] : e.instances) {
        if (inst.paused || inst.ended) continue;
        Mix_Pause(inst.channel);
        inst.paused = true;
        inst.pausedByAll = true;
    }
}

void AudioEngine::resume(int audioID) {
    Engine& e = engineState();
    std::lock_guard lock(e.mutex);
    Instance* inst = findInstance(e, audioID);
    if (!inst || !inst->paused || inst->ended) return;
    Mix_Resume(inst->channel);
    inst->paused = false;
    inst->pausedByAll = false;
}

void AudioEngine::resumeAll() {
    Engine& e = engineState();
    std::lock_guard lock(e.mutex);
    for (auto& [id, inst] : e.instances) {
        if (!inst.pausedByAll || inst.ended) continue;
        Mix_Resume(inst.channel);
        inst.paused = false;
        inst.pausedByAll = false;
    }
}

void AudioEngine::stop(int audioID) {
    Engine& e = engineState();
    std::lock_guard lock(e.mutex);
    Instance* inst = findInstance(e, audioID);
    if (!inst) return;
    int channel = inst->channel;
    forget(e, audioID);
    haltChannelOf(channel);
}

void AudioEngine::stopAll() {
    Engine& e = engineState();
    std::lock_guard lock(e.mutex);
    std::vector<std::pair<int, int>> live;
    for (const auto& [id, inst] : e.instances)
        live.push_back({id, inst.channel});
    for (auto [id, channel] : live) {
        forget(e, id);
        haltChannelOf(channel);
    }
}

float AudioEngine::getDuration(int audioID) {
    Engine& e = engineState();
    std::lock_guard lock(e.mutex);
    Instance* inst = findInstance(e, audioID);
    if (!inst) return TIME_UNKNOWN;
    auto it = e.cache.find(inst->fullPath);
    int frequency = 0, channels = 0;
    Uint16 format = 0;
    if (it == e.cache.end() || !Mix_QuerySpec(&frequency, &format, &channels)) return TIME_UNKNOWN;
    int bytesPerFrame = (SDL_AUDIO_BITSIZE(format) / 8) * channels;
    if (bytesPerFrame <= 0 || frequency <= 0) return TIME_UNKNOWN;
    return static_cast<float>(it->second->alen) / static_cast<float>(bytesPerFrame) /
           static_cast<float>(frequency);
}

AudioEngine::AudioState AudioEngine::getState(int audioID) {
    Engine& e = engineState();
    std::lock_guard lock(e.mutex);
    Instance* inst = findInstance(e, audioID);
    if (!inst) return AudioState::ERROR;
    return inst->paused ? AudioState::PAUSED : AudioState::PLAYING;
}

void AudioEngine::setFinishCallback(int audioID,
                                    const std::function<void(int, const std::string&)>& callback) {
    Engine& e = engineState();
    std::lock_guard lock(e.mutex);
    Instance* inst = findInstance(e, audioID);
    if (inst) inst->onFinish = callback;
}

int AudioEngine::getPlayingAudioCount() {
    Engine& e = engineState();
    std::lock_guard lock(e.mutex);
    return static_cast<int>(e.instances.size());
}

AudioProfile AudioEngine::getDefaultProfile() {
    Engine& e = engineState();
    std::lock_guard lock(e.mutex);
    return e.defaultProfile;
}

int AudioEngine::getProfileInstanceCount(const std::string& profileName) {
    Engine& e = engineState();
    std::lock_guard lock(e.mutex);
    auto it = e.profileCount.find(profileName);
    return it == e.profileCount.end() ? 0 : it->second;
}

void AudioEngine::preload(const std::string& filePath, const std::function<void(bool)>& callback) {
    bool ok = false;
    {
        Engine& e = engineState();
        std::lock_guard lock(e.mutex);
        if (initLocked(e)) {
            std::string fullPath = FileUtils::getInstance()->fullPathForFilename(filePath);
            if (fullPath.empty()) {
                LvLog("qlog: sound %s not found", filePath.c_str());
            } else {
                ok = chunkFor(e, fullPath) != nullptr;
            }
        }
    }
    if (callback) callback(ok);
}

bool AudioEngine::isCached(const std::string& filePath) {
    Engine& e = engineState();
    std::lock_guard lock(e.mutex);
    std::string fullPath = FileUtils::getInstance()->fullPathForFilename(filePath);
    return e.cache.count(fullPath.empty() ? filePath : fullPath) != 0;
}

void AudioEngine::uncache(const std::string& filePath) {
    Engine& e = engineState();
    std::lock_guard lock(e.mutex);
    if (!e.ready) return;
    std::string fullPath = FileUtils::getInstance()->fullPathForFilename(filePath);
    // The file may be gone from disk by now: match what was played under that name, too.
    std::vector<std::pair<int, int>> victims;
    std::vector<std::string> paths;
    if (!fullPath.empty()) paths.push_back(fullPath);
    for (const auto& [id, inst] : e.instances) {
        if (inst.fullPath == fullPath || inst.requestedPath == filePath || inst.fullPath == filePath) {
            victims.push_back({id, inst.channel});
            paths.push_back(inst.fullPath);
        }
    }
    for (auto [id, channel] : victims) {
        forget(e, id);
        haltChannelOf(channel);
    }
    for (const auto& path : paths) {
        auto it = e.cache.find(path);
        if (it == e.cache.end()) continue;
        dropChunk(e, it);  // halts any channel still on it
    }
}

std::size_t AudioEngine::getCachedBytes() {
    Engine& e = engineState();
    std::lock_guard lock(e.mutex);
    return e.cachedBytes;
}

void AudioEngine::uncacheAll() {
    Engine& e = engineState();
    std::lock_guard lock(e.mutex);
    if (!e.ready) return;
    haltAllLocked(e);
    for (auto& [path, chunk] : e.cache)
        Mix_FreeChunk(chunk);
    e.cache.clear();
    e.lastUse.clear();
    e.cachedBytes = 0;
}

void AudioEngine::update() {
    Engine& e = engineState();
    std::vector<int> ended;
    {
        std::lock_guard lock(e.mutex);
        if (!e.ready) return;
        collectFinished(e);
        ended.swap(e.endedIds);
    }
    // One end at a time, each looked up again: a callback may stop a sound whose end came in the
    // same frame, and a stopped sound never calls back.
    for (int id : ended) {
        FinishCallback callback;
        std::string path;
        {
            std::lock_guard lock(e.mutex);
            Instance* inst = findInstance(e, id);
            if (!inst || !inst->ended) continue;
            callback = std::move(inst->onFinish);
            path = inst->requestedPath;
            forget(e, id);
        }
        if (callback) callback(id, path);
    }
}

}  // namespace engine
