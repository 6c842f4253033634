// Sound: effect tables, music and effects on the engine's audio engine, settings in the store.
#include "media/Sound.h"

#include <iterator>

#include "engine/services/UserDefault.h"

namespace {

using engine::AudioEngine;

Sound* g_pSound = nullptr;  // main thread only

constexpr const char* PHZ_ACTION_NAMES[] = {"chi",      "bi", "peng", "wei",         "pao",
                                            "chongpao", "ti", "hu",   "huangzhuang", "fapai"};
constexpr const char* PENGHZ_ACTION_NAMES[] = {
    "chi",      "chiluo",    "peng", "sao",    "pao",     "tilong",    "pengsanda", "pengsiqing",
    "saosanda", "saosiqing", "hu",   "tianhu", "hu_dihu", "hu_penghu", "hu_paohu",  "hu_saohu"};
static_assert(std::size(PHZ_ACTION_NAMES) == EFFECT_PHZ_FAPAI - EFFECT_PHZ_CHI + 1);
static_assert(std::size(PENGHZ_ACTION_NAMES) == EFFECT_PengHZ_SAOHU - EFFECT_PengHZ_CHI + 1);

}  // namespace

// Entry i of the card-voice tables holds effect number i.
const int Sound::m_EffectOutCard[21] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9, 10,
                                        11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
const int Sound::m_EffectPengOutCard[21] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9, 10,
                                            11, 12, 13, 14, 15, 16, 17, 18, 19, 20};

Sound* Sound::getInstance() {
    if (g_pSound == nullptr) g_pSound = new Sound();
    return g_pSound;
}

void Sound::freeInstance() {
    delete g_pSound;
    g_pSound = nullptr;
    AudioEngine::end();
}

Sound::Sound() {
    m_Profile.name = "Sound";
    m_Profile.maxInstances = 50;
    m_Profile.minDelay = 0.0;
    engine::UserDefault* pStore = engine::UserDefault::getInstance();
    m_fMusicVolume = pStore->getFloatForKey(KEY_MUSIC_VOLUME, DEFAULT_MUSIC_VOLUME);
    m_fEffectsVolume = pStore->getFloatForKey(KEY_EFFECTS_VOLUME, DEFAULT_EFFECTS_VOLUME);
}

std::string Sound::getMusic(int nType) {
    switch (nType) {
        case MUSIC_TYPE_BGM1:
            return "sounds/bgm/bgm1.mp3";
        case MUSIC_TYPE_BGM2:
            return "sounds/bgm/bgm2.mp3";
        default:
            return "sounds/bgm/music_main.mp3";
    }
}

std::string Sound::getEffect(EFFECT_PHZ nEffect) {
    if (nEffect >= EFFECT_PHZ_CARD_FIRST && nEffect <= EFFECT_PHZ_CARD_LAST)
        return "sounds/phz/" + std::to_string(static_cast<int>(nEffect)) + ".mp3";
    if (nEffect >= EFFECT_PHZ_CHI && nEffect <= EFFECT_PHZ_FAPAI)
        return std::string("sounds/phz/") + PHZ_ACTION_NAMES[nEffect - EFFECT_PHZ_CHI] + ".mp3";
    return {};
}

std::string Sound::getEffect(EFFECT_PengHZ nEffect, int nFolder) {
    if (nEffect == EFFECT_PengHZ_RUNCARD) return "sounds/penghz/runcard.mp3";
    if (nEffect == EFFECT_PengHZ_SPECIAL_ALERT) return "sounds/penghz/Special_alert.mp3";
    // The gender a user item reports: 1 has its own voice, anything else speaks with voice 0.
    const std::string strFolder = "sounds/penghz/" + std::to_string(nFolder == 1 ? 1 : 0) + "/";
    if (nEffect >= 1 && nEffect <= 10) return strFolder + std::to_string(static_cast<int>(nEffect)) + ".mp3";
    if (nEffect >= 11 && nEffect <= EFFECT_PengHZ_CARD_LAST)
        return strFolder + std::to_string(static_cast<int>(nEffect) + 6) + ".mp3";
    if (nEffect >= EFFECT_PengHZ_CHI && nEffect <= EFFECT_PengHZ_SAOHU)
        return strFolder + PENGHZ_ACTION_NAMES[nEffect - EFFECT_PengHZ_CHI] + ".mp3";
    return {};
}

bool Sound::getMusicStatue() {
    return engine::UserDefault::getInstance()->getBoolForKey(KEY_MUSIC, true);
}

bool Sound::getEffectStatue() {
    return engine::UserDefault::getInstance()->getBoolForKey(KEY_EFFECT, true);
}

int Sound::startOnce(const std::string& strPath, float fVolume, bool bLoop) {
    return AudioEngine::play2d(strPath, bLoop, fVolume, &m_Profile);
}

void Sound::playBgMusic(int nType, const FinishCallback& callback) {
    if (!getMusicStatue() || m_bMusicPaused) return;
    if (m_nBgMusicID != INVALID_ID) stopBgMusic();
    const std::string strPath = getMusic(nType);
    const int nID = startOnce(strPath, m_fMusicVolume, true);
    if (nID == INVALID_ID) return;
    m_nBgMusicID = nID;
    m_strBgMusicPath = strPath;
    m_EffectMap[strPath] = nID;
    if (callback) AudioEngine::setFinishCallback(nID, callback);
}

void Sound::stopBgMusic() {
    if (m_nBgMusicID == INVALID_ID) return;
    AudioEngine::stop(m_nBgMusicID);
    m_EffectMap.erase(m_strBgMusicPath);
    m_nBgMusicID = INVALID_ID;
    m_strBgMusicPath.clear();
}

void Sound::pauseMusic() {
    m_bMusicPaused = true;
    if (m_nBgMusicID != INVALID_ID) AudioEngine::pause(m_nBgMusicID);
}

void Sound::resumeMusic() {
    m_bMusicPaused = false;
    if (getMusicStatue() && m_nBgMusicID != INVALID_ID) AudioEngine::resume(m_nBgMusicID);
}

int Sound::playNumbered(const std::string& strPath) {
    if (strPath.empty() || !getEffectStatue() || m_bEffectMuted) return INVALID_ID;
    return playEffect(strPath);
}

int Sound::playEffect(EFFECT_PHZ nEffect) {
    return playNumbered(getEffect(nEffect));
}

int Sound::playEffect(EFFECT_PengHZ nEffect, int nFolder) {
    return playNumbered(getEffect(nEffect, nFolder));
}

int Sound::playEffect(const std::string& strPath, const FinishCallback& callback) {
    const int nID = startOnce(strPath, m_fEffectsVolume, false);
    if (nID == INVALID_ID) return INVALID_ID;
    m_EffectMap[strPath] = nID;
    if (callback) AudioEngine::setFinishCallback(nID, callback);
    return nID;
}

void Sound::stopAllEffect() {
    for (const auto& [strPath, nID] : m_EffectMap) {
        if (nID != m_nBgMusicID) AudioEngine::stop(nID);
    }
    m_bEffectMuted = true;
}

void Sound::resumeEffect() {
    m_bEffectMuted = false;
}

bool Sound::isPlaying(int nAudioID) const {
    return AudioEngine::getState(nAudioID) == AudioEngine::AudioState::PLAYING;
}

void Sound::setBgMusicVolume(float fVolume) {
    engine::UserDefault::getInstance()->setFloatForKey(KEY_MUSIC_VOLUME, fVolume);
    if (getEffectStatue() && !m_bMusicPaused && m_nBgMusicID != INVALID_ID) {
        AudioEngine::setVolume(m_nBgMusicID, fVolume);
        m_fMusicVolume = fVolume;
    }
}

void Sound::setEffectsVolume(float fVolume) {
    engine::UserDefault::getInstance()->setFloatForKey(KEY_EFFECTS_VOLUME, fVolume);
    m_fEffectsVolume = fVolume;
}
