// Sound: the one owner of background music and sound effects. It maps the effect numbers of both
// games to their files, plays them at the stored volumes through the engine's audio engine, keeps
// the two switches ("Music", "MusicEffect") and the two volumes ("BgMusicVol", "EffectsVol") in the
// user-default store, and lets voice messages silence music and effects while one is recorded or
// played.
//
// Main thread only.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "engine/services/AudioEngine.h"

// Background tracks by type; any other value is the lobby's track.
enum MUSIC_TYPE : int {
    MUSIC_TYPE_BGM1 = 50,
    MUSIC_TYPE_BGM2 = 51,
};

// PaoHuZi effects: 1..20 are the card values (small 1..10, big 11..20).
enum EFFECT_PHZ : int {
    EFFECT_PHZ_CARD_FIRST = 1,
    EFFECT_PHZ_CARD_LAST = 20,
    EFFECT_PHZ_CHI = 21,
    EFFECT_PHZ_BI = 22,
    EFFECT_PHZ_PENG = 23,
    EFFECT_PHZ_WEI = 24,
    EFFECT_PHZ_PAO = 25,
    EFFECT_PHZ_CHONGPAO = 26,
    EFFECT_PHZ_TI = 27,
    EFFECT_PHZ_HU = 28,
    EFFECT_PHZ_HUANGZHUANG = 29,
    EFFECT_PHZ_FAPAI = 30,
};

// PengHuZi effects, spoken in the voice folder of the player's gender (0 or 1): 1..10 the small
// cards, 11..20 the big ones (files 17..26), then the operation and hu words.
enum EFFECT_PengHZ : int {
    EFFECT_PengHZ_CARD_FIRST = 1,
    EFFECT_PengHZ_CARD_LAST = 20,
    EFFECT_PengHZ_CHI = 21,
    EFFECT_PengHZ_CHILUO = 22,
    EFFECT_PengHZ_PENG = 23,
    EFFECT_PengHZ_SAO = 24,
    EFFECT_PengHZ_PAO = 25,
    EFFECT_PengHZ_TILONG = 26,
    EFFECT_PengHZ_PENGSANDA = 27,
    EFFECT_PengHZ_PENGSIQING = 28,
    EFFECT_PengHZ_SAOSANDA = 29,
    EFFECT_PengHZ_SAOSIQING = 30,
    EFFECT_PengHZ_HU = 31,
    EFFECT_PengHZ_TIANHU = 32,
    EFFECT_PengHZ_DIHU = 33,
    EFFECT_PengHZ_PENGHU = 34,
    EFFECT_PengHZ_PAOHU = 35,
    EFFECT_PengHZ_SAOHU = 36,
    EFFECT_PengHZ_RUNCARD = 37,
    EFFECT_PengHZ_SPECIAL_ALERT = 38,
};

class Sound {
public:
    using FinishCallback = std::function<void(int nAudioID, const std::string& strPath)>;

    // The stored settings.
    static constexpr const char* KEY_MUSIC = "Music";
    static constexpr const char* KEY_EFFECT = "MusicEffect";
    static constexpr const char* KEY_MUSIC_VOLUME = "BgMusicVol";
    static constexpr const char* KEY_EFFECTS_VOLUME = "EffectsVol";
    static constexpr float DEFAULT_MUSIC_VOLUME = 0.8f;
    static constexpr float DEFAULT_EFFECTS_VOLUME = 1.0f;
    static constexpr int INVALID_ID = engine::AudioEngine::INVALID_AUDIO_ID;

    // Card voices by card value 0..20: entry i holds effect number i.
    static const int m_EffectOutCard[21];
    static const int m_EffectPengOutCard[21];

    static Sound* getInstance();
    // Destroys the instance and shuts the audio engine down.
    static void freeInstance();

    static std::string getMusic(int nType);
    // The file of an effect number, "" for a number without one.
    static std::string getEffect(EFFECT_PHZ nEffect);
    static std::string getEffect(EFFECT_PengHZ nEffect, int nFolder);

    void playBgMusic(int nType, const FinishCallback& callback = {});
    void stopBgMusic();
    void pauseMusic();
    void resumeMusic();

    // Numbered effects: once at the effects volume, unless switched off or muted. The audio id, or
    // INVALID_ID when nothing plays.
    int playEffect(EFFECT_PHZ nEffect);
    int playEffect(EFFECT_PengHZ nEffect, int nFolder);
    // Any file once at the effects volume, switches not consulted.
    int playEffect(const std::string& strPath, const FinishCallback& callback = {});
    // Stops every sound started by path except the background track, and mutes numbered effects
    // until resumeEffect.
    void stopAllEffect();
    void resumeEffect();
    bool isPlaying(int nAudioID) const;

    float getBgMusicVolume() const { return m_fMusicVolume; }
    void setBgMusicVolume(float fVolume);
    float getEffectsVolume() const { return m_fEffectsVolume; }
    void setEffectsVolume(float fVolume);
    static bool getMusicStatue();
    static bool getEffectStatue();

    // What tests and diagnostics read.
    int getBgMusicID() const { return m_nBgMusicID; }
    const std::string& getBgMusicPath() const { return m_strBgMusicPath; }
    bool isMusicPaused() const { return m_bMusicPaused; }
    bool isEffectMuted() const { return m_bEffectMuted; }
    const std::map<std::string, int>& getEffectMap() const { return m_EffectMap; }

private:
    Sound();
    ~Sound() = default;
    int playNumbered(const std::string& strPath);
    int startOnce(const std::string& strPath, float fVolume, bool bLoop);

    engine::AudioProfile m_Profile;
    std::map<std::string, int> m_EffectMap;  // path -> audio id of the latest start
    int m_nBgMusicID = INVALID_ID;
    std::string m_strBgMusicPath;
    float m_fMusicVolume = DEFAULT_MUSIC_VOLUME;
    float m_fEffectsVolume = DEFAULT_EFFECTS_VOLUME;
    bool m_bMusicPaused = false;
    bool m_bEffectMuted = false;
};
